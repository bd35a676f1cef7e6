// The operation loop in virtual time: the protection filter, an empty list,
// go-to-boot and go-to-application with the status poll, the expansion
// boot sequence, the status lines of each bank type, and a stop from
// outside.

#include "Engine_Test_Support.h"

#include "updater/engine/Engine_Context.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <QTemporaryDir>

namespace {

// The requests asserted below, field by field. Classic form: memory type,
// address (24 bits), command, data length.
const QByteArray Run_Application = QByteArray("00"       // memory type
                                              "000000"   // address
                                              "41"       // run the application
                                              "0000");   // no data
const QByteArray Read_Status = "READSTATUS";  // to the application, plain text
const QByteArray Identify = QByteArray("00"       // memory type
                                       "000000"   // address
                                       "50"       // identify
                                       "0000");   // no data

class Operation_Loop : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    Configuration_File = Dir.filePath("bank.bin");
    Configuration = Random_Image(Configuration_Size, 11);
    ASSERT_TRUE(Write_File(Configuration_File, Configuration));
  }
  TJob Job() const { return Configurator_Job({}, Configuration_File, false, false); }

  QTemporaryDir Dir;
  QString Configuration_File;
  QByteArray Configuration;
};

TEST_F(Operation_Loop, Operation_Skipped_By_Its_Protection_Filter) {
  TJob J = Job();
  TOperation Skipped = J.Operation_List[0];
  Skipped.Protections_Enabled = {5, 7};  // the device has 480
  Skipped.StartAddress_Bank = 0x40000;
  Skipped.Bank_Type = Bank_Kind::Firmware;
  J.Operation_List.insert(J.Operation_List.begin(), Skipped);
  J.Operation_List[1].Protections_Enabled = {-480, 480};
  TEngine_Harness H(J, {});
  ASSERT_TRUE(H.Run());
  // Nothing of the skipped one is reported or sent; the next one runs.
  for (const TStatus_Report &R : H.Reports)
    EXPECT_EQ(R.Status_Firmware, Bank_Code::Waiting);
  EXPECT_EQ(H.Engine->Status().Status_Project, Bank_Code::OK);
  for (const TSent_Request &R : H.Sent)
    EXPECT_FALSE(Is_Block_Write(R) && Address_Of(R.Bytes) < 0x68000) << R.Bytes.left(14).toStdString();
  EXPECT_TRUE(H.Device.Read_Flash(0x68000, Configuration_Size) == Configuration);
}

TEST_F(Operation_Loop, Empty_Active_List_Ends_After_The_Protection_Check) {
  TJob J = Job();
  J.Operation_List.clear();
  TEngine_Harness H(J, {});
  ASSERT_TRUE(H.Run());
  ASSERT_EQ(H.Reports.size(), 1u);
  EXPECT_EQ(H.Reports[0], (TStatus_Report{Init_Code::OK, Bank_Code::Not_Used, Bank_Code::Not_Used, 0}));
  EXPECT_EQ(H.Sent.back().Bytes, QByteArray("00"       // memory type
                                             "078000"   // the protection address
                                             "03"       // read
                                             "0080"));  // 128 bytes
  EXPECT_EQ(H.Time.Now, H.Sent.back().Time_Ms + H.Device.Options().Reply_Latency_Ms);
  EXPECT_TRUE(H.Device.In_Boot_Loader());
}

TEST_F(Operation_Loop, Go_To_Boot_Before_The_Operation) {
  TJob J = Job();
  J.Operation_List[0].GoToBoot_Before = true;
  TEngine_Harness H(J, {});
  ASSERT_TRUE(H.Run());
  EXPECT_EQ(H.Engine->Status().Status_Project, Bank_Code::OK);
  // enter boot once more, then one identification answered with "BOOT_"
  const std::vector<TSent_Request> Ids = Sent_Where(H, [](const TSent_Request &R) { return R.Bytes == Identify; });
  ASSERT_EQ(Ids.size(), 2u);
  EXPECT_EQ(Sent_Where(H, [](const TSent_Request &R) { return R.Port == 10000; }).size(), 2u);
}

TEST_F(Operation_Loop, Go_To_Boot_Unanswered_Fails_The_Operation) {
  TJob J = Job();
  J.Operation_List[0].GoToBoot_Before = true;
  TEngine_Harness H(J, {});
  int Identifications = 0;
  H.Reply_Script = [&Identifications](const TSent_Request &R, QByteArray &) {
    return R.Bytes != Identify || ++Identifications == 1;
  };
  ASSERT_TRUE(H.Run());
  const std::vector<TSent_Request> Ids = Sent_Where(H, [](const TSent_Request &R) { return R.Bytes == Identify; });
  ASSERT_EQ(Ids.size(), 52u);  // one in the entry phase, 51 for the operation
  EXPECT_EQ(Ids.back().Time_Ms - Ids[1].Time_Ms, 50 * 251);
  EXPECT_EQ(H.Time.Now, Ids.back().Time_Ms + 251);
  EXPECT_EQ(H.Reports.back(), (TStatus_Report{Init_Code::OK, Bank_Code::Not_Used, Bank_Code::Error, 0}));
  EXPECT_FALSE(std::any_of(H.Sent.begin(), H.Sent.end(), [](const TSent_Request &R) { return Is_Block_Write(R); }));
}

// The application is started after the last operation and polled until
// it answers, then given 5 s.
class Status_Poll : public Operation_Loop {
protected:
  TJob Poll_Job(const QString &Device_Address) const {
    TJob J = Job();
    J.Job_Settings.IP_Address_Dev = Device_Address;
    J.Job_Settings.IP_Address_Dev_After_Start = Device_Address;
    J.Job_Settings.Expansion_In_Job = true;  // GoToApp_After then waits for the application
    return J;
  }
  static std::vector<TSent_Request> Polls(const TEngine_Harness &H) {
    return Sent_Where(H, [](const TSent_Request &R) { return R.Bytes == Read_Status; });
  }
};

TEST_F(Status_Poll, Answered_Poll_Is_Followed_By_The_Start_Hold) {
  TDevice_Options Options;
  Options.Application_Start_Ms = 120;
  TEngine_Harness H(Poll_Job(Test_Device_Address), Options);
  H.Max_Step_Ms = 1;
  ASSERT_TRUE(H.Run());
  const std::vector<TSent_Request> P = Polls(H);
  ASSERT_EQ(P.size(), 4u);  // at 10, 61, 112 unanswered while it starts, at 163 answered
  const std::int64_t Run_At = H.Sent[H.Sent.size() - 5].Time_Ms;
  EXPECT_EQ(H.Sent[H.Sent.size() - 5].Bytes, Run_Application);
  EXPECT_EQ(P[0].Time_Ms, Run_At + 10);
  EXPECT_EQ(P[3].Time_Ms, Run_At + 10 + 3 * 51);
  EXPECT_EQ(P[0].Port, 10000);
  EXPECT_EQ(H.Time.Now, P[3].Time_Ms + 1 + 5001);
  EXPECT_EQ(H.Engine->Status().Status_Project, Bank_Code::OK);
}

TEST_F(Status_Poll, Unanswered_Poll_Depends_On_The_Device_Address) {
  struct Case {
    const char *Address;
    std::uint8_t Project;
  };
  // The factory address is never a target here: the device is simulated
  // in process.
  for (const Case C : {Case{Factory_Device_Address, Bank_Code::OK}, Case{"127.0.0.2", Bank_Code::Error}}) {
    TDevice_Options Options;
    Options.Answers_Read_Status = false;
    TEngine_Harness H(Poll_Job(QString::fromLatin1(C.Address)), Options);
    H.Max_Step_Ms = 1;
    ASSERT_TRUE(H.Run());
    const std::vector<TSent_Request> P = Polls(H);
    ASSERT_EQ(P.size(), 251u) << C.Address;
    EXPECT_EQ(P.back().Time_Ms - P.front().Time_Ms, 250 * 51);
    // no 5 s hold after the last poll
    EXPECT_EQ(H.Time.Now, P.back().Time_Ms + 51);
    EXPECT_EQ(H.Engine->Status().Status_Project, C.Project) << C.Address;
  }
}

TEST_F(Operation_Loop, Expansion_Boot_Sequence_Moves_The_Device_Address) {
  TJob J = Job();
  TOperation &O = J.Operation_List[0];
  O.Expansion = true;
  O.Expansion_GoToBoot = true;
  O.IP_Address = QStringLiteral("10.0.0.9");
  O.Port = 2007;
  J.Job_Settings.IP_Address_Dev_After_Start = QStringLiteral("127.0.0.3");
  TEngine_Harness H(J, {});
  H.Max_Step_Ms = 1;
  H.Run_Until([&H] { return H.Engine->Current_Step() == Step::Expansion_Write; });
  const std::vector<TSent_Request> To_Module =
      Sent_Where(H, [](const TSent_Request &R) { return R.Host == QLatin1String("10.0.0.9"); });
  ASSERT_EQ(To_Module.size(), 4u);
  for (int I = 0; I < 3; ++I) {
    EXPECT_EQ(To_Module[I].Bytes, QByteArray("IOW."  // a module command
                                             "047."  // the group of all modules
                                             "000."  // no module address: every module
                                             "001."  // one byte follows
                                             "42")); // go to boot
    EXPECT_EQ(To_Module[I].Port, 2007);
    EXPECT_EQ(To_Module[I].Time_Ms - To_Module[0].Time_Ms, I * 1010);
  }
  // From here on the device address is the operation's.
  EXPECT_EQ(To_Module[3].Bytes, "IOD.");  // the converter's IO disabled
  EXPECT_EQ(To_Module[3].Port, 10000);
  EXPECT_EQ(To_Module[3].Time_Ms - To_Module[0].Time_Ms, 2030);
  EXPECT_EQ(H.Engine->Device_Address(), QLatin1String("10.0.0.9"));
  // The device the job names is no peer any more, yet what it sends still
  // belongs to this run: the runner hands it here and the engine drops it.
  struct Case {
    const char *Sender;
    bool Peer;
    bool Of_Run;
  };
  for (const Case &C : {Case{"10.0.0.9", true, true}, Case{"127.0.0.3", true, true}, Case{"127.0.0.2", false, true},
                        Case{"127.0.0.4", false, false}}) {
    const std::uint32_t Sender = QHostAddress(QString::fromLatin1(C.Sender)).toIPv4Address();
    EXPECT_EQ(H.Engine->Is_Peer(Sender), C.Peer) << C.Sender;
    EXPECT_EQ(H.Engine->Is_Device_Of_Run(Sender), C.Of_Run) << C.Sender;
  }
}

TEST_F(Operation_Loop, Expansion_Run_After_The_Operation) {
  TJob J = Job();
  J.Operation_List[0].GoToApp_After = false;
  J.Operation_List[0].Expansion_GoToRun = true;
  TEngine_Harness H(J, {});
  ASSERT_TRUE(H.Run());
  ASSERT_GE(H.Sent.size(), 2u);
  const TSent_Request &Run = H.Sent[H.Sent.size() - 2];
  const TSent_Request &Enable = H.Sent.back();
  EXPECT_EQ(Run.Bytes, QByteArray("IOW."   // a module command
                                   "047."   // the group of all modules
                                   "000."   // every module
                                   "001."   // one byte follows
                                   "41"));  // run
  EXPECT_EQ(Enable.Bytes, "IOE.");  // the converter's IO enabled again
  EXPECT_EQ(Enable.Port, 10000);
  EXPECT_EQ(Enable.Time_Ms - Run.Time_Ms, 10);
  EXPECT_EQ(H.Time.Now, Enable.Time_Ms + 10);
}

// Bank type 3 shows its Waiting mark on the FIRMWARE line and every later
// state on the PROJECT line.
TEST_F(Operation_Loop, Status_Lines_Of_A_Bank_Type_Three) {
  TJob J = Job();
  J.Operation_List[0].Bank_Type = 3;
  TEngine_Harness H(J, {});
  ASSERT_TRUE(H.Run());
  ASSERT_GE(H.Reports.size(), 4u);
  EXPECT_EQ(H.Reports[1], (TStatus_Report{Init_Code::OK, Bank_Code::Waiting, Bank_Code::Not_Used, 0}));
  EXPECT_EQ(H.Reports[3].Status_Project, Bank_Code::Write_In_Progress);
  EXPECT_EQ(H.Reports.back(), (TStatus_Report{Init_Code::OK, Bank_Code::Waiting, Bank_Code::OK, 100}));
}

TEST_F(Operation_Loop, Stop_From_Outside_During_The_Read_Back) {
  TJob J = Configurator_Job({}, Configuration_File, false, true);
  TEngine_Harness H(J, {});
  H.Run_Until([&H] {
    return H.Engine->Current_Step() == Step::Wait_Read_Block && H.Engine->Transfer_Offset() == 3 * 256;
  });
  // The blocks wait in the file's buffer: no write to the disk per block.
  // Until it is complete the file has a name that says so: killed here, the
  // run leaves no file that looks whole.
  EXPECT_EQ(QFileInfo(Dir.filePath("BankReadBack.brb.partial")).size(), 0);
  EXPECT_FALSE(QFileInfo::exists(Dir.filePath("BankReadBack.brb")));
  H.Engine->NotExit = false;  // the window closes
  const std::size_t Sent_Before = H.Sent.size();
  ASSERT_TRUE(H.Run());
  EXPECT_EQ(H.Sent.size(), Sent_Before) << "nothing is sent after the stop";
  EXPECT_TRUE(H.Closed);
  EXPECT_TRUE(H.Device.In_Boot_Loader());
  EXPECT_EQ(H.Reports.back().Status_Project, Bank_Code::Read_In_Progress);
  // The read-back file keeps what was read so far, under that name.
  EXPECT_EQ(Read_File(Dir.filePath("BankReadBack.brb.partial")), Configuration.left(3 * 256));
  EXPECT_FALSE(QFileInfo::exists(Dir.filePath("BankReadBack.brb")));
}

}  // namespace
