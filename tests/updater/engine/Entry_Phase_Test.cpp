// The entry phase in virtual time: finding the loader on either boot port,
// identification, the protection reads and check, the reset record at
// 0x7A00, the sender check and the 32-bit tick count.

#include "Engine_Test_Support.h"

#include "support/Virtual_Clock.h"
#include "updater/engine/Engine_Context.h"
#include "updater/engine/Entry_Phase.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <limits>

namespace {

constexpr std::int64_t Interval = 251;  // "more than 250 ms" on a millisecond tick
// The requests asserted below, field by field. Classic form: memory type,
// address (24 bits), command, data length, data.
const QByteArray Identify = QByteArray("00"       // memory type
                                       "000000"   // address
                                       "50"       // identify
                                       "0000");   // no data
const QByteArray After_Identify_Head = QByteArray("00"       // memory type
                                                  "000000"   // address
                                                  "42"       // after identify
                                                  "0000");   // no data
const QByteArray Protection_Read = QByteArray("00"       // memory type
                                              "078000"   // the job's protection address
                                              "03"       // read
                                              "0080");   // 128 bytes
const QByteArray Protection_Read_Sec = QByteArray("00"       // memory type
                                                  "007800"   // the second protection address
                                                  "03"       // read
                                                  "0080");   // 128 bytes

class Entry_Phase : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    Configuration_File = Dir.filePath("bank.bin");
    ASSERT_TRUE(Write_File(Configuration_File, Random_Image(Configuration_Size, 7)));
  }
  // A configuration-only job: no firmware, so no reset record.
  TJob Job() const { return Configurator_Job({}, Configuration_File, false, false); }

  QTemporaryDir Dir;
  QString Configuration_File;
};

std::vector<TSent_Request> Identifies(const TEngine_Harness &H) {
  return Sent_Where(H, [](const TSent_Request &R) { return R.Bytes == Identify; });
}

TEST_F(Entry_Phase, Loader_On_The_Second_Boot_Port_Only) {
  TDevice_Options Options;
  Options.Boot_Ports = {2007};
  TEngine_Harness H(Job(), Options);
  H.Max_Step_Ms = 1;
  const std::int64_t T0 = H.Time.Now;
  ASSERT_TRUE(H.Run());

  const std::vector<TSent_Request> Ids = Identifies(H);
  ASSERT_EQ(Ids.size(), 52u);
  for (std::size_t I = 0; I < 51; ++I) {
    EXPECT_EQ(Ids[I].Port, 2008);
    EXPECT_EQ(Ids[I].Time_Ms, T0 + static_cast<std::int64_t>(I) * Interval);
  }
  EXPECT_EQ(Ids[51].Port, 2007);
  EXPECT_EQ(Ids[51].Time_Ms, T0 + 51 * Interval);
  // After the switch every boot-port message goes to 2007, except the
  // after-identify request, which always goes to the first port.
  bool After_Switch = false;
  for (const TSent_Request &R : H.Sent) {
    if (&R == &H.Sent.front())
      continue;
    if (R.Time_Ms >= Ids[51].Time_Ms)
      After_Switch = true;
    if (!After_Switch)
      continue;
    if (R.Bytes == After_Identify_Head + QByteArray(1, '\0'))  // and its closing NUL
      EXPECT_EQ(R.Port, 2008);
    else
      EXPECT_EQ(R.Port, 2007) << R.Bytes.left(14).toStdString();
  }
  // The loader's replies to 2007 reached the engine's second socket.
  EXPECT_TRUE(H.Listening_On_Boot_Port);
  EXPECT_EQ(H.Undeliverable, 0);
  EXPECT_EQ(H.Engine->Status().Status_Project, Bank_Code::OK);
}

TEST_F(Entry_Phase, Silence_On_Both_Ports_Or_On_The_Only_One) {
  struct Case {
    std::uint16_t Boot_Port_Sec;
    std::size_t Tries;
  };
  for (const Case C : {Case{0, 51}, Case{2007, 102}}) {
    TJob J = Job();
    J.Job_Settings.Boot_Port_Sec = C.Boot_Port_Sec;
    TDevice_Options Options;
    Options.Silent = true;
    TEngine_Harness H(J, Options);
    H.Max_Step_Ms = 1;
    const std::int64_t T0 = H.Time.Now;
    ASSERT_TRUE(H.Run());
    const std::vector<TSent_Request> Ids = Identifies(H);
    EXPECT_EQ(Ids.size(), C.Tries) << C.Boot_Port_Sec;
    EXPECT_EQ(H.Sent.size(), C.Tries + 1) << "only the enter-boot request besides";
    if (C.Boot_Port_Sec == 0) {
      for (const TSent_Request &R : Ids)
        EXPECT_EQ(R.Port, 2008);
    }
    // The last expiry ends the run and reports it.
    EXPECT_EQ(H.Time.Now, T0 + static_cast<std::int64_t>(C.Tries) * Interval);
    ASSERT_EQ(H.Reports.size(), 1u);
    EXPECT_EQ(H.Reports.back().Status_Init, Init_Code::Device_Not_Found);
    EXPECT_EQ(H.Reports.back().Status_Project, Bank_Code::Waiting);
    EXPECT_FALSE(H.Engine->Loader_Identified());
  }
}

TEST_F(Entry_Phase, Protection_List_Decides) {
  struct Case {
    std::vector<std::int32_t> Protections;
    std::int32_t Device_Value;
    std::int32_t Init;
  };
  const Case Cases[] = {
      {{480}, 0x1E0, Init_Code::OK},
      {{7, 480}, 0x1E0, Init_Code::OK},
      {{}, 0x1E0, Init_Code::Protection},  // an empty list refuses every device
      {{481}, 0x1E0, Init_Code::Protection},
      // Erased flash reads FFFFFFFF, which is -1: negative entries never match.
      {{-1}, -1, Init_Code::Protection},
  };
  for (const Case &C : Cases) {
    TJob J = Job();
    J.Job_Settings.Protections = C.Protections;
    TDevice_Options Options;
    Options.Protection_Values = {{0x78000, C.Device_Value}};
    TEngine_Harness H(J, Options);
    ASSERT_TRUE(H.Run());
    ASSERT_FALSE(H.Reports.empty());
    EXPECT_EQ(H.Reports.front().Status_Init, C.Init) << C.Device_Value;
    if (C.Init == Init_Code::Protection) {
      EXPECT_EQ(H.Reports.size(), 1u);
      EXPECT_EQ(H.Sent.back().Bytes, Protection_Read) << "nothing after the protection read";
    } else {
      EXPECT_EQ(H.Reports.back().Status_Project, Bank_Code::OK);
    }
  }
}

TEST_F(Entry_Phase, Second_Protection_Read) {
  struct Case {
    std::vector<std::int32_t> Protections;
    bool Second_Answered;
    std::int32_t Init;
    std::int32_t Protection_Value;  // what the operations see afterwards
  };
  const Case Cases[] = {
      // Unanswered, the second value stays 0, and a list holding 0 passes.
      {{0}, false, Init_Code::OK, 0},
      {{5}, false, Init_Code::Protection, 0x1E0},
      // A second value that is found replaces the first.
      {{0x2A}, true, Init_Code::OK, 0x2A},
      {{0x1E0, 0x2A}, true, Init_Code::OK, 0x2A},
      {{0x1E0}, true, Init_Code::OK, 0x1E0},
  };
  for (const Case &C : Cases) {
    TJob J = Job();
    J.Job_Settings.Protections = C.Protections;
    J.Job_Settings.Address_Protection_Sec = 0x7800;
    TDevice_Options Options;
    Options.Protection_Values = {{0x78000, 0x1E0}, {0x7800, 0x2A}};
    TEngine_Harness H(J, Options);
    H.Reply_Script = [&C](const TSent_Request &R, QByteArray &) {
      return C.Second_Answered || R.Bytes != Protection_Read_Sec;
    };
    H.Run_Until([&H] { return !H.Reports.empty(); });
    ASSERT_FALSE(H.Reports.empty());
    EXPECT_EQ(H.Reports.front().Status_Init, C.Init);
    EXPECT_EQ(H.Engine->Protection_Value(), C.Protection_Value);
    const std::vector<TSent_Request> Reads =
        Sent_Where(H, [](const TSent_Request &R) { return R.Bytes.endsWith("030080"); });
    ASSERT_EQ(Reads.size(), 2u);
    EXPECT_EQ(Reads[1].Bytes, Protection_Read_Sec);
    if (!C.Second_Answered) {  // the check follows the 500 ms wait
      EXPECT_EQ(H.Time.Now, Reads[1].Time_Ms + 501);
    }
  }
}

TEST_F(Entry_Phase, Protection_Reply_Missing_Or_Too_Short) {
  for (const bool Truncated : {false, true}) {
    TEngine_Harness H(Job(), {});
    H.Reply_Script = [Truncated](const TSent_Request &R, QByteArray &Reply) {
      if (R.Bytes != Protection_Read)
        return true;
      Reply = Reply.left(8);  // eight digits and nothing more is no value
      return Truncated;
    };
    ASSERT_TRUE(H.Run());
    ASSERT_EQ(H.Reports.size(), 1u);
    EXPECT_EQ(H.Reports.back().Status_Init, Init_Code::Device_Not_Found);
    EXPECT_EQ(H.Time.Now, H.Sent.back().Time_Ms + 501);
  }
}

// A loader that is slow to answer, or that answers at once every copy of the
// identification queued while it started, still sends identification
// replies when the protection value is awaited. They are no protection
// value: taken as one (the value -1) they refused the device as another
// model.
TEST_F(Entry_Phase, A_Late_Identification_Is_No_Protection_Value) {
  {
    // Every reply 3 s late: the copies of the identification sent in the
    // first 3 s are answered into the protection wait.
    TEngine_Harness H(Job(), {});
    H.Link_Latency_Ms = 3000;
    ASSERT_TRUE(H.Run());
    ASSERT_FALSE(H.Reports.empty());
    EXPECT_EQ(H.Reports.back().Status_Init, Init_Code::Device_Not_Found)
        << "no protection value came within its wait; the device is not refused as another model";
    EXPECT_TRUE(H.Engine->Loader_Identified()) << "the loader did answer";
  }
  {
    // An identification just ahead of the protection value: the value decides.
    TEngine_Harness H(Job(), {});
    H.Reply_Script = [&H](const TSent_Request &R, QByteArray &) {
      if (R.Bytes == Protection_Read)
        H.Deliver_At(H.Time.Now, H.Device.Identification_Reply(), QHostAddress(Test_Device_Address));
      return true;
    };
    ASSERT_TRUE(H.Run());
    ASSERT_FALSE(H.Reports.empty());
    EXPECT_EQ(H.Reports.front().Status_Init, Init_Code::OK);
    EXPECT_EQ(H.Reports.back().Status_Project, Bank_Code::OK);
  }
}

class Reset_Record : public Entry_Phase {
protected:
  TJob Firmware_Job() {
    const QString Firmware = Dir.filePath("QF-5120.sim");
    EXPECT_TRUE(Write_File(Firmware, Random_Image(1000, 3)));
    return Configurator_Job(Firmware, Configuration_File, false, false);
  }
  static bool Is_Reset(const TSent_Request &R) {
    return R.Bytes == QByteArray("00"       // memory type
                                 "007A00"   // the old CSS place
                                 "02"       // write
                                 "000C") +  // 12 bytes
                          QByteArray(24, 'F');  // all 0xFF, without check byte
  }
};

TEST_F(Reset_Record, Sent_Only_When_The_Loader_Wants_It) {
  struct Case {
    QByteArray Loader;
    int Version;
    std::int32_t Address_CSS;
    bool IO_Disable_Erase_7A00;
    bool Sent;
  };
  const Case Cases[] = {
      {"MK64", 5, 0x78100, false, true},  {"MK6X", 7, 0x78100, false, true}, {"MK64", 4, 0x78100, false, false},
      {"MK64", 5, 0x7A00, false, false},  {"MK64", 5, 0x78100, true, false}, {"XYZ1", 9, 0x78100, false, false},
  };
  for (const Case &C : Cases) {
    TJob J = Firmware_Job();
    J.Operation_List[0].Address_CSS = C.Address_CSS;
    J.Job_Settings.IO_Disable_Erase_7A00 = C.IO_Disable_Erase_7A00;
    TDevice_Options Options;
    Options.Loader_Name = C.Loader;
    Options.Boot_Version = C.Version;
    TEngine_Harness H(J, Options);
    ASSERT_TRUE(H.Run());
    EXPECT_EQ(Sent_Where(H, Is_Reset).size(), C.Sent ? 1u : 0u) << C.Loader.toStdString() << " " << C.Version;
    EXPECT_EQ(H.Engine->Status().Status_Firmware, Bank_Code::OK);
  }
}

TEST_F(Reset_Record, Hundred_And_One_Negative_Replies) {
  TDevice_Options Options;
  Options.Refuse_Write_Every = 1;
  TEngine_Harness H(Firmware_Job(), Options);
  ASSERT_TRUE(H.Run());
  EXPECT_EQ(Sent_Where(H, Is_Reset).size(), 101u);
  EXPECT_TRUE(Is_Reset(H.Sent.back()));
  ASSERT_EQ(H.Reports.size(), 2u);
  EXPECT_EQ(H.Reports[0].Status_Init, Init_Code::OK);
  EXPECT_EQ(H.Reports[1], (TStatus_Report{Init_Code::OK, Bank_Code::Error, Bank_Code::Waiting, 0}));
}

// Six expiries end the run; the run must not end looking as if it went
// on, so the first operation's line shows the error.
TEST_F(Reset_Record, Six_Expiries) {
  TEngine_Harness H(Firmware_Job(), {});
  H.Max_Step_Ms = 1;
  H.Reply_Script = [](const TSent_Request &R, QByteArray &) { return !Is_Reset(R); };
  ASSERT_TRUE(H.Run());
  const std::vector<TSent_Request> Resets = Sent_Where(H, Is_Reset);
  ASSERT_EQ(Resets.size(), 6u);
  for (std::size_t I = 1; I < Resets.size(); ++I)
    EXPECT_EQ(Resets[I].Time_Ms - Resets[I - 1].Time_Ms, 3001);
  EXPECT_EQ(H.Time.Now, Resets.back().Time_Ms + 3001);
  ASSERT_EQ(H.Reports.size(), 2u);
  EXPECT_EQ(H.Reports[1].Status_Firmware, Bank_Code::Error);
}

TEST_F(Entry_Phase, Family_Loader_Without_Its_Section_Is_Not_Found) {
  TJob J = Job();
  J.Job_Settings.Boot_Port_Sec = 0;
  TDevice_Options Options;
  Options.Loader_Name = "ESP32";
  TEngine_Harness H(J, Options);
  ASSERT_TRUE(H.Run());
  EXPECT_EQ(Identifies(H).size(), 51u);
  EXPECT_EQ(H.Reports.back().Status_Init, Init_Code::Device_Not_Found);
}

TEST_F(Entry_Phase, Wide_Loader_Is_Asked_In_The_Wide_Form) {
  TJob J = Job();
  J.Job_Settings.STM32_Present = true;
  J.Job_Settings.Address_Protection_STM32 = 0x08020000;
  J.Job_Settings.Address_Protection_Sec = 0x7800;  // a family reads one value only
  J.Operation_List_STM32 = J.Operation_List;
  TDevice_Options Options;
  Options.Loader_Name = "STM32";
  TEngine_Harness H(J, Options);
  ASSERT_TRUE(H.Run_Until([&H] { return H.Engine->Current_Step() == Step::Protection_Check; }));
  EXPECT_EQ(H.Sent.back().Bytes, QByteArray("08020000"   // wide form: the 32-bit protection address
                                             "03"         // read
                                             "0080"));    // 128 bytes
  const std::vector<TOperation_Outcome> Operations = H.Engine->Operations();
  ASSERT_FALSE(Operations.empty());
  EXPECT_EQ(Operations.front().List, QLatin1String("STM32")) << "the family's own list runs";
}

TEST_F(Entry_Phase, Replies_From_Other_Senders_Are_Dropped) {
  struct Case {
    const char *Sender;
    bool Taken;
  };
  const Case Cases[] = {
      {"127.0.0.9", false},
      {"192.168.2.205", false},
      {"127.0.0.2", true},
      {"::ffff:127.0.0.2", true},  // a dual-stack socket's form of the device
  };
  for (const Case &C : Cases) {
    TJob J = Job();
    J.Job_Settings.Check_Peer_IP_Address_in_Receive = false;  // checked whatever the job says
    TDevice_Options Options;
    Options.Silent = true;
    TEngine_Harness H(J, Options);
    TDevice_Model Other;
    H.Deliver_At(H.Time.Now + 5, Other.Identification_Reply(), QHostAddress(QString::fromLatin1(C.Sender)));
    H.Run_Until([&H] { return H.Engine->Current_Step() == Step::Identify_Hold; }, 1000);
    EXPECT_EQ(H.Engine->Current_Step() == Step::Identify_Hold, C.Taken) << C.Sender;
  }
}

TEST_F(Entry_Phase, Tick_Count_Wraps_During_The_Waits) {
  // The clock starts 1000 ms before the 32-bit tick count wraps.
  const std::int64_t Start = (std::int64_t{1} << 32) - 1000;
  {
    TDevice_Options Options;
    Options.Silent = true;
    TJob J = Job();
    J.Job_Settings.Boot_Port_Sec = 0;
    TEngine_Harness H(J, Options, Start);
    H.Max_Step_Ms = 1;
    ASSERT_TRUE(H.Run());
    const std::vector<TSent_Request> Ids = Identifies(H);
    ASSERT_EQ(Ids.size(), 51u);
    for (std::size_t I = 1; I < Ids.size(); ++I)
      EXPECT_EQ(Ids[I].Time_Ms - Ids[I - 1].Time_Ms, Interval);
    EXPECT_EQ(H.Time.Now, Start + 51 * Interval);
  }
  {
    // A whole run across the wrap, the 2 s hold right on it.
    TDevice_Options Options;
    Options.Boot_Entry_Ms = 500;
    TEngine_Harness H(Job(), Options, Start);
    H.Max_Step_Ms = 1;
    ASSERT_TRUE(H.Run());
    EXPECT_EQ(H.Engine->Status().Status_Project, Bank_Code::OK);
    const std::vector<TSent_Request> Reads =
        Sent_Where(H, [](const TSent_Request &R) { return R.Bytes == Protection_Read; });
    ASSERT_EQ(Reads.size(), 1u);
    const std::vector<TSent_Request> After =
        Sent_Where(H, [](const TSent_Request &R) { return R.Bytes.startsWith(After_Identify_Head); });
    ASSERT_EQ(After.size(), 1u);
    EXPECT_EQ(Reads[0].Time_Ms - After[0].Time_Ms, 2001);
    EXPECT_GT(Reads[0].Time_Ms, std::int64_t{std::numeric_limits<std::uint32_t>::max()});
  }
}

TEST_F(Entry_Phase, Endpoint_That_Cannot_Be_Bound) {
  TEngine_Harness H(Job(), {});
  H.Refuse_Open = true;
  ASSERT_TRUE(H.Run());
  EXPECT_TRUE(H.Sent.empty());
  ASSERT_EQ(H.Reports.size(), 1u);
  EXPECT_EQ(H.Reports[0].Status_Init, Init_Code::Device_Not_Found);
}

// Identification straight on an engine context, for the cases the harness
// cannot reach.
class Identification_Rules : public ::testing::Test {
protected:
  class TNo_Io : public Datagram_Io {
  public:
    bool Open(bool) override { return true; }
    TSend_Result Send(const TRun_Address &, std::uint16_t, const QByteArray &) override { return {}; }
    void Close() override {}
  };
  Identification_Rules() : Status({}, {}), E(Job, Requests, Time, Io, Status, NotExit, Images) {
    Job.Job_Settings.ESP32_Present = true;
    Job.Job_Settings.IMXRT_Present = true;
  }
  TJob Job;
  TFixed_Requests Requests;
  Virtual_Clock Time;
  TNo_Io Io;
  TEngine_Status Status;
  std::atomic<bool> NotExit{true};
  TImage_Store Images;
  TEngine_Context E;
};

TEST_F(Identification_Rules, Each_Loader_Kind) {
  struct Case {
    TLoader_Kind Kind;
    bool IO_Link;
    bool Applied;
    std::int32_t Block_Size;
    TLoader_Family Family;
    TOperation_List TJob::*List;
    bool Limit_78000;
    bool Other_Loader;
    bool Reset_7A00;
  };
  const Case Cases[] = {
      {TLoader_Kind::MK64, false, true, 256, TLoader_Family::None, &TJob::Operation_List, true, false, false},
      {TLoader_Kind::Other, false, true, 256, TLoader_Family::None, &TJob::Operation_List, false, true, false},
      {TLoader_Kind::ESP32, false, true, 512, TLoader_Family::ESP32, &TJob::Operation_List_ESP32, false, false, true},
      {TLoader_Kind::ESP32, true, true, 256, TLoader_Family::ESP32, &TJob::Operation_List_ESP32, false, false, true},
      {TLoader_Kind::IMXRT, false, true, 512, TLoader_Family::IMXRT, &TJob::Operation_List_IMXRT, false, false, true},
      // no STM32 section: ignored, nothing changes
      {TLoader_Kind::STM32, false, false, 333, TLoader_Family::None, nullptr, false, false, false},
  };
  for (const Case &C : Cases) {
    Job.Job_Settings.Enable_Update_IO_Link_Device = C.IO_Link;
    E.Device.Block_Size = 333;
    E.Device.Boot_Form = {};
    E.Run.Active_List = nullptr;
    E.Device.New_Boot_Reset_SSC_7A00 = false;
    EXPECT_EQ(Apply_Identification(E, {C.Kind, 5}), C.Applied);
    EXPECT_EQ(E.Device.Block_Size, C.Block_Size);
    EXPECT_EQ(E.Device.Boot_Form.Loader_Family, C.Family);
    EXPECT_EQ(E.Run.Active_List, C.List ? &(Job.*C.List) : nullptr);
    EXPECT_EQ(E.Device.Boot_Form.Limit_Comand_11_78000, C.Limit_78000);
    EXPECT_EQ(E.Device.Boot_Form.Other_Loader, C.Other_Loader);
    EXPECT_EQ(E.Device.New_Boot_Reset_SSC_7A00, C.Reset_7A00);
  }
  // A later "MK64" identification clears what an earlier kind left.
  Apply_Identification(E, {TLoader_Kind::Other, 0});
  Apply_Identification(E, {TLoader_Kind::MK64, 5});
  EXPECT_FALSE(E.Device.Boot_Form.Other_Loader);
}

TEST(Check_Protection, First_Or_Second_Value) {
  struct Case {
    std::vector<std::int32_t> List;
    std::int32_t Address_Sec;
    std::int32_t First, Second;
    bool Passed;
    std::int32_t Value_After;
  };
  const Case Cases[] = {
      {{480}, -1, 480, 0, true, 480},
      {{480}, -1, 0, 480, false, 0},  // no second address: the second value is not looked at
      {{480}, 0x7800, 0, 480, true, 480},
      {{0, 480}, 0x7800, 480, 0, true, 0},
      {{-5}, 0x7800, -5, -5, false, -5},
      {{}, 0x7800, 0, 0, false, 0},
  };
  for (const Case &C : Cases) {
    std::int32_t Value = C.First;
    EXPECT_EQ(Check_Protection(C.List, C.Address_Sec, Value, C.Second), C.Passed);
    EXPECT_EQ(Value, C.Value_After);
  }
}

}  // namespace
