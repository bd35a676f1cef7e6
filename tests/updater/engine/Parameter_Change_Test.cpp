// The parameter-change run against the simulated device: the patched
// structure, its checksum, what reaches the device's flash, and the ways
// the run fails.

#include "Engine_Test_Support.h"

#include "updater/engine/Parameter_Change.h"
#include "updater/job/Job_Reader.h"
#include "updater/job/Job_Text_Builder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Patches a 2048-byte parameter structure, directly and through whole engine runs, and checks the
// bytes that result. Job builds the job from text through the real reader, Device puts a known old
// structure into the simulated flash, and the harness runs the two against each other.
// Expected_Struct works out the wanted bytes independently of the code under test, and most runs
// compare the flash with it. Later tests refuse, cut, delay or repeat replies, where the structure
// must end up either exactly patched or, if the run fails before a block is accepted, unchanged.
constexpr std::int64_t Struct_At = 0x68000;
constexpr qsizetype Struct_Size = 2048;
constexpr qsizetype Block = 256;

// The structure's fields, written out here rather than taken from the unit.
constexpr qsizetype IP_At = 40;
// The twelve network bytes end at 52, so bytes 52 and 53 lie between them and the ports and belong
// to neither.
constexpr qsizetype Ports_At = 54;
// The last four bytes of the structure, 2048 - 4; the sum covers everything before them.
constexpr qsizetype Sum_At = 2044;

// The two ports differ, and so do the bytes within each, so swapped ports or a wrong byte order
// would show.
const QString New_Values = QStringLiteral(
    "<Change_Parameters_IP1>10</Change_Parameters_IP1><Change_Parameters_IP2>1</Change_Parameters_IP2>"
    "<Change_Parameters_IP3>2</Change_Parameters_IP3><Change_Parameters_IP4>3</Change_Parameters_IP4>"
    "<Change_Parameters_SM1>255</Change_Parameters_SM1><Change_Parameters_SM2>255</Change_Parameters_SM2>"
    "<Change_Parameters_SM3>0</Change_Parameters_SM3><Change_Parameters_SM4>0</Change_Parameters_SM4>"
    "<Change_Parameters_GAT1>10</Change_Parameters_GAT1><Change_Parameters_GAT2>1</Change_Parameters_GAT2>"
    "<Change_Parameters_GAT3>0</Change_Parameters_GAT3><Change_Parameters_GAT4>1</Change_Parameters_GAT4>"
    "<Change_Parameters_TCP_Port>502</Change_Parameters_TCP_Port>"
    "<Change_Parameters_UDP_Port>4660</Change_Parameters_UDP_Port>");
// Address, mask and gateway, four bytes each, in the order of the job's numbered values.
const QByteArray New_Network = QByteArray::fromHex("0A010203FFFF00000A010001");
// TCP port first, then UDP, each low byte first: 502 is 0x01F6 and gives F6 01, 4660 is 0x1234 and
// gives 34 12.
const QByteArray New_Ports = QByteArray::fromHex("F6013412");
// The values a job without any of them carries.
const QByteArray Default_Network = QByteArray::fromHex("C0A802CDFFFFFF00FFFFFFFF");
// Both ports default to 502.
const QByteArray Default_Ports = QByteArray::fromHex("F601F601");

// Old with the network fields and ports replaced and the sum of bytes 0
// to 2043 set, little-endian.
QByteArray Expected_Struct(QByteArray Old, const QByteArray &Network, const QByteArray &Ports) {
  // Old is a copy, so the caller's bytes stay as they were. Each replacement is as long as what it
  // replaces, which keeps the fields behind it at their offsets.
  Old.replace(IP_At, Network.size(), Network);
  Old.replace(Ports_At, Ports.size(), Ports);
  // The sum is taken after the fields are replaced, since it has to cover the new values. It
  // cannot overflow: 2044 bytes of 255 give 521220. The cast to an unsigned byte matters where
  // char is signed, as bytes from 0x80 up would otherwise be subtracted.
  std::uint32_t Sum = 0;
  for (qsizetype I = 0; I < Sum_At; ++I)
    Sum += static_cast<std::uint8_t>(Old[I]);
  for (int I = 0; I < 4; ++I)
    Old[Sum_At + I] = static_cast<char>(Sum >> (8 * I));
  return Old;
}

// Gives each test a temporary folder of its own, which also receives the run's working file when
// its path is passed to the harness.
class Parameter_Change : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(Dir.isValid()); }

  // Goes through the job reader rather than filling the settings by hand, so the defaults for
  // values missing from the text are tested too. An empty Values therefore gives a job that
  // carries the default network and ports.
  static TJob Job(const QString &Values = New_Values) {
    namespace J = Job_Text;
    const QString Extra = QStringLiteral("<Change_Parameters_In_Struct_2k>1</Change_Parameters_In_Struct_2k>"
                                         "<Address_Protection_ESP32>0x7800</Address_Protection_ESP32>") +
                          Values;
    TJob_Read_Result R = Read_Job_Bytes(J::Job(QString(), {"Operations"}, {}, Extra).toUtf8(), "job.xml");
    EXPECT_EQ(R.Outcome, TJob_Outcome::Read);
    // If the reader gives no job, the expectation above has already failed the test; the empty job
    // only avoids reading a missing value.
    return R.Job.value_or(TJob());
  }

  // An "MK64" device with protection 0x1E0 at 0x78000 and Old at 0x68000.
  static TDevice_Options Device(const QByteArray &Old) {
    TDevice_Options Options;
    Options.Flash_Contents = {{Struct_At, Old}};
    return Options;
  }

  static constexpr std::int64_t Start = TEngine_Harness::Default_Start_Ms;
  // The run chooses the name of this file; a test sets only the folder.
  QString Work_File() const { return Dir.filePath("BankReadBack.brb"); }

  QTemporaryDir Dir;
};

// Calls the patch function alone, without a device: first on zeros, where each changed byte can be
// seen, then on random bytes, where a stray change or a wrong sum shows, and last on a buffer of
// the wrong size.
TEST(Parameter_Struct, Only_The_Six_Fields_And_The_Sum_Change) {
  TJob_Settings S;
  const std::uint8_t Values[12] = {10, 1, 2, 3, 255, 255, 0, 0, 10, 1, 0, 1};
  // Pointers in the order of the structure's bytes, so that Values[I] is the byte expected at
  // IP_At + I.
  std::uint8_t *Fields[12] = {&S.Change_Parameters_IP1,  &S.Change_Parameters_IP2,  &S.Change_Parameters_IP3,
                              &S.Change_Parameters_IP4,  &S.Change_Parameters_SM1,  &S.Change_Parameters_SM2,
                              &S.Change_Parameters_SM3,  &S.Change_Parameters_SM4,  &S.Change_Parameters_GAT1,
                              &S.Change_Parameters_GAT2, &S.Change_Parameters_GAT3, &S.Change_Parameters_GAT4};
  for (int I = 0; I < 12; ++I)
    *Fields[I] = Values[I];
  S.Change_Parameters_TCP_Port = 502;
  S.Change_Parameters_UDP_Port = 4660;

  QByteArray Zeros(Struct_Size, '\0');
  ASSERT_TRUE(Patch_Parameter_Struct(Zeros, S));
  EXPECT_EQ(Zeros.mid(IP_At, 12), New_Network);
  // The gap between the gateway and the ports must not be touched.
  EXPECT_EQ(Zeros.mid(52, 2), QByteArray(2, '\0'));
  EXPECT_EQ(Zeros.mid(Ports_At, 4), New_Ports);
  // The twelve network bytes add up to 538 and the four port bytes to 317, together 855 or 0x357,
  // stored low byte first.
  EXPECT_EQ(Zeros.mid(Sum_At), QByteArray::fromHex("57030000"));

  const QByteArray Garbage = Random_Image(Struct_Size, 99);
  QByteArray Patched = Garbage;
  ASSERT_TRUE(Patch_Parameter_Struct(Patched, S));
  EXPECT_EQ(Patched, Expected_Struct(Garbage, New_Network, New_Ports));

  // One byte too short: the patch must refuse it before changing anything, as the sum would not
  // fit at its place.
  QByteArray Short(Struct_Size - 1, '\0');
  EXPECT_FALSE(Patch_Parameter_Struct(Short, S));
  EXPECT_EQ(Short, QByteArray(Struct_Size - 1, '\0'));
}

// The plain successful run, once with values from the job and once with the defaults. It checks
// the flash, the working file, the order and form of the requests, and the final status.
TEST_F(Parameter_Change, Device_Holds_Exactly_The_Patched_Structure) {
  struct Case {
    const char *Name;
    QString Values;
    QByteArray Network;
    QByteArray Ports;
  };
  for (const Case &C : {Case{"new values", New_Values, New_Network, New_Ports},
                        Case{"values missing from the job", QString(), Default_Network, Default_Ports}}) {
    SCOPED_TRACE(C.Name);
    const QByteArray Old = Random_Image(Struct_Size, 5);
    TEngine_Harness H(Job(C.Values), Device(Old), Start, Dir.path());
    // Taken before the run, as the reference for everything outside the structure.
    const QByteArray Flash_Before = H.Device.Flash();
    ASSERT_TRUE(H.Run());

    const QByteArray Expected = Expected_Struct(Old, C.Network, C.Ports);
    EXPECT_EQ(H.Device.Read_Flash(Struct_At, Struct_Size), Expected);
    // Nothing but the structure changed.
    QByteArray Flash_After = H.Device.Flash();
    // Puts the old structure back into the copy, so that any difference still left lies outside
    // it.
    Flash_After.replace(Struct_At, Struct_Size, Flash_Before.mid(Struct_At, Struct_Size));
    EXPECT_EQ(Flash_After, Flash_Before);
    EXPECT_EQ(Read_File(Work_File()), Expected);

    const auto Reads = Sent_Where(H, Is_Read);
    const auto Writes = Sent_Where(H, Is_Block_Write);
    // 2048 bytes in blocks of 256 make eight requests each way; the exact count also rules out
    // repeats in a run without faults.
    ASSERT_EQ(Reads.size(), 8u);
    ASSERT_EQ(Writes.size(), 8u);
    for (std::size_t I = 0; I < 8; ++I) {
      EXPECT_EQ(Address_Of(Reads[I].Bytes), Struct_At + static_cast<std::int64_t>(I) * Block);
      EXPECT_EQ(Address_Of(Writes[I].Bytes), Struct_At + static_cast<std::int64_t>(I) * Block);
      EXPECT_EQ(Command_Of(Writes[I].Bytes), 0x02);
      EXPECT_EQ(Writes[I].Port, 2008);
      EXPECT_EQ(Writes[I].Host, Test_Device_Address);
    }
    // The whole structure has to be read before the first block is written, because the sum in the
    // last block depends on all the others.
    EXPECT_LT(Reads.back().Time_Ms, Writes.front().Time_Ms);
    EXPECT_TRUE(H.Device.Log_Of(TDevice_Verdict::Rejected).empty());
    EXPECT_FALSE(H.Device.In_Boot_Loader()) << "the application is started";
    // No request may go to 0x7A00. The size is tested first, so that an address is taken only from
    // requests long enough to hold one.
    EXPECT_TRUE(Sent_Where(H, [](const TSent_Request &R) {
                  return R.Bytes.size() >= 14 && Address_Of(R.Bytes) == 0x7A00;
                }).empty());

    const TStatus_Report &S = H.Engine->Status();
    EXPECT_EQ(S.Status_Init, Init_Code::OK);
    EXPECT_EQ(S.Status_Project, Bank_Code::OK);
    EXPECT_EQ(S.Progress_Value, 100);
    // The run ends a second after the run request.
    EXPECT_EQ(H.Time.Now - H.Sent.back().Time_Ms, 1000);
  }
}

// An ESP32 keeps the structure at 0x9000 and takes 512-byte blocks; the
// structure is read once more after the write.
TEST_F(Parameter_Change, ESP32_Reads_Writes_And_Reads_Again) {
  constexpr std::int64_t ESP32_Struct_At = 0x9000;
  constexpr qsizetype ESP32_Block = 512;
  const QByteArray Old = Random_Image(Struct_Size, 11);
  TDevice_Options Options;
  Options.Loader_Name = "ESP32";
  Options.Protection_Values = {{0x7800, 0x1E0}};
  // The same old bytes also lie at the address used for the MK64, so the test can tell that an
  // ESP32 run leaves that place alone.
  Options.Flash_Contents = {{ESP32_Struct_At, Old}, {Struct_At, Old}};
  TEngine_Harness H(Job(), Options, Start, Dir.path());
  ASSERT_TRUE(H.Run());

  const QByteArray Expected = Expected_Struct(Old, New_Network, New_Ports);
  EXPECT_EQ(H.Device.Read_Flash(ESP32_Struct_At, Struct_Size), Expected);
  EXPECT_EQ(H.Device.Read_Flash(Struct_At, Struct_Size), Old);
  EXPECT_EQ(Read_File(Work_File()), Expected) << "the check read replaces the working file";
  EXPECT_TRUE(H.Device.Log_Of(TDevice_Verdict::Rejected).empty());
  EXPECT_FALSE(H.Device.In_Boot_Loader());
  EXPECT_EQ(H.Engine->Status().Status_Project, Bank_Code::OK);

  // R R R R W W W W R R R R, every block at its place in the structure.
  QByteArray Order;
  // Keeps only requests whose characters 10 to 13 are 0200, which is 512 in hexadecimal, and so
  // leaves out the shorter reads and the other commands.
  for (const TSent_Request &R : H.Sent) {
    if (R.Bytes.size() < 14 || R.Bytes.mid(10, 4) != "0200")
      continue;
    const int Command = Command_Of(R.Bytes);
    const std::int64_t Offset = Address_Of(R.Bytes) - ESP32_Struct_At;
    EXPECT_EQ(Offset % ESP32_Block, 0);
    // Order grows by one letter for each request, so its size modulo 4 is the block due next. The
    // fifth request, for example, finds four letters and must be for block 0 again, as the writing
    // starts there.
    EXPECT_EQ(Offset / ESP32_Block, Order.size() % 4);
    // Any other command gives a question mark and fails the comparison below.
    Order.append(Command == 0x03 ? 'R' : Command == 0x02 ? 'W' : '?');
  }
  EXPECT_EQ(Order, "RRRRWWWWRRRR");
}

// A loader that answers but is of a family without this structure ends as Device_Not_Found, and no
// block is read from it.
TEST_F(Parameter_Change, Other_Families_Are_Not_Found) {
  for (const char *Loader : {"STM32", "IMXRT"}) {
    SCOPED_TRACE(Loader);
    TDevice_Options Options = Device(Random_Image(Struct_Size, 12));
    Options.Loader_Name = Loader;
    TEngine_Harness H(Job(), Options, Start, Dir.path());
    ASSERT_TRUE(H.Run());
    EXPECT_EQ(H.Engine->Status().Status_Init, Init_Code::Device_Not_Found);
    EXPECT_TRUE(Sent_Where(H, Is_Read).empty());
  }
}

// Behind an IO-Link channel the run opens the channel first, goes through
// it, and closes it at the end.
TEST_F(Parameter_Change, Through_An_IO_Link_Channel) {
  constexpr std::int32_t Channel = 3;
  TJob J = Job();
  // The job and the simulated device have to name the same channel.
  J.Job_Settings.Enable_Update_IO_Link_Device = true;
  J.Job_Settings.IO_Link_Update_Channel = Channel;
  J.Job_Settings.Boot_Port_Sec = 0;
  const QByteArray Old = Random_Image(Struct_Size, 13);
  TDevice_Options Options = Device(Old);
  Options.IO_Link_Channel = Channel;
  TEngine_Harness H(J, Options, Start, Dir.path());
  ASSERT_TRUE(H.Run());
  EXPECT_EQ(H.Engine->Status().Status_Init, Init_Code::OK);
  EXPECT_EQ(H.Engine->Status().Status_Project, Bank_Code::OK);
  EXPECT_EQ(H.Device.Read_Flash(Struct_At, Struct_Size), Expected_Struct(Old, New_Network, New_Ports));
  EXPECT_TRUE(H.Device.Log_Of(TDevice_Verdict::Rejected).empty());
  // The opening and the closing request must be two different ones, or front and back would look
  // at the same entry.
  ASSERT_GE(H.Sent.size(), 2u);
  // The text ends in the channel number and a switch: 3 and 1 open channel 3, 3 and 0 close it.
  EXPECT_EQ(H.Sent.front().Bytes, "ENABLE_PROGRAMMING_CHANNEL31");
  EXPECT_EQ(H.Sent.back().Bytes, "ENABLE_PROGRAMMING_CHANNEL30");
}

// The device listens on 2007 only, while the plain run reaches it on 2008, so the run has to find
// the other port and keep to it for the writes.
TEST_F(Parameter_Change, Runs_On_The_Second_Boot_Port) {
  TDevice_Options Options = Device(Random_Image(Struct_Size, 6));
  Options.Boot_Ports = {2007};
  TEngine_Harness H(Job(), Options, Start, Dir.path());
  ASSERT_TRUE(H.Run());
  EXPECT_EQ(H.Engine->Status().Status_Project, Bank_Code::OK);
  const auto Writes = Sent_Where(H, Is_Block_Write);
  ASSERT_EQ(Writes.size(), 8u);
  EXPECT_EQ(Writes.front().Port, 2007);
}

// The status tells how far the run came. A failure before the device is accepted sets Status_Init
// and leaves the project Waiting; a later one leaves Status_Init OK and sets the project to Error.
// The flash must hold the old structure in every case.
TEST_F(Parameter_Change, Failures_Leave_The_Structure_Unchanged) {
  struct Case {
    const char *Name;
    std::function<void(TDevice_Options &)> Setup;
    std::function<bool(const TSent_Request &, QByteArray &)> Script;
    std::int32_t Init;
    std::uint8_t Project;
    bool Writes_Sent;
  };
  const std::vector<Case> Cases{
      {"silent device", [](TDevice_Options &O) { O.Silent = true; }, nullptr, Init_Code::Device_Not_Found,
       Bank_Code::Waiting, false},
      {"protection not in the job",
       [](TDevice_Options &O) {
         // One more than the value the device normally has, so the job's list does not contain it.
         O.Protection_Values = {{0x78000, 0x1E1}};
       },
       nullptr, Init_Code::Protection, Bank_Code::Waiting, false},
      {"every write refused", [](TDevice_Options &O) { O.Refuse_Write_Every = 1; }, nullptr, Init_Code::OK,
       Bank_Code::Error, true},
      {"a read cut short", nullptr,
       [](const TSent_Request &R, QByteArray &Reply) {
         // Cuts the fourth block's answer each time it is asked for, so repeating the read cannot
         // help. The structure never becomes complete, and nothing may be written.
         if (Is_Read(R) && Address_Of(R.Bytes) == Struct_At + 3 * Block)
           Reply.chop(2);
         return true;
       },
       Init_Code::OK, Bank_Code::Error, false},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    // Each case starts without the working file an earlier one may have left.
    QFile::remove(Work_File());
    const QByteArray Old = Random_Image(Struct_Size, 8);
    TDevice_Options Options = Device(Old);
    // Setup and Script are null in some cases, and calling an empty std::function throws.
    if (C.Setup)
      C.Setup(Options);
    TEngine_Harness H(Job(), Options, Start, Dir.path());
    if (C.Script)
      H.Reply_Script = C.Script;
    ASSERT_TRUE(H.Run());
    EXPECT_EQ(H.Engine->Status().Status_Init, C.Init);
    EXPECT_EQ(H.Engine->Status().Status_Project, C.Project);
    EXPECT_EQ(H.Device.Read_Flash(Struct_At, Struct_Size), Old);
    EXPECT_EQ(Sent_Where(H, Is_Block_Write).empty(), !C.Writes_Sent);
    // Once the device was accepted, a failed run leaves it in the boot loader and does not start
    // the application on it.
    if (C.Init == Init_Code::OK) {
      EXPECT_TRUE(H.Device.In_Boot_Loader());
    }
  }
}

// Shows that a run broken off during the writing is not undone: the first block stays new in the
// device, and the working file still holds the whole patched structure.
TEST_F(Parameter_Change, Refused_Second_Write_Leaves_The_First_Block_Written) {
  const QByteArray Old = Random_Image(Struct_Size, 9);
  TDevice_Options Options = Device(Old);
  TEngine_Harness H(Job(), Options, Start, Dir.path());
  // The second block is refused for good.
  H.Reply_Script = [](const TSent_Request &R, QByteArray &Reply) {
    if (Is_Block_Write(R) && Address_Of(R.Bytes) == Struct_At + Block)
      Reply = "ERROR";
    return true;
  };
  ASSERT_TRUE(H.Run());
  EXPECT_EQ(H.Engine->Status().Status_Project, Bank_Code::Error);
  const QByteArray Patched = Expected_Struct(Old, New_Network, New_Ports);
  EXPECT_EQ(H.Device.Read_Flash(Struct_At, Block), Patched.left(Block));
  // The block goes out 101 times, the first try and 100 repeats, before the run gives up.
  EXPECT_EQ(Sent_Where(
                H, [](const TSent_Request &R) { return Is_Block_Write(R) && Address_Of(R.Bytes) == Struct_At + Block; })
                .size(),
            101u);
  EXPECT_EQ(Read_File(Work_File()), Patched);
}

// Replies carry no block number: a device that stalls past the wait and
// then answers a block and its copy must not shift the structure by a
// block, neither while it is read nor while it is written back.
TEST_F(Parameter_Change, Stalling_Device_Gets_Exactly_The_Patched_Structure) {
  struct Case {
    const char *Name;
    // A plain function pointer, so the functions put here must not capture anything; they use only
    // constants.
    bool (*Stalls_After)(const TSent_Request &);
    std::int64_t Stall_Ms;  // past one wait, short of two
    int Refuse_Every;
  };
  const auto After_Read = [](const TSent_Request &R) { return Is_Read(R) && Address_Of(R.Bytes) == Struct_At + Block; };
  const auto After_Write = [](const TSent_Request &R) {
    return Is_Block_Write(R) && Address_Of(R.Bytes) == Struct_At + Block;
  };
  std::vector<Case> Cases = {{"read", After_Read, 7000, 0}};
  // Different refusal periods let the refusals fall on different blocks around the stall, so that
  // a refusal mixes with the late replies in several ways.
  for (int N = 3; N <= 9; ++N)
    Cases.push_back({"write", After_Write, 5000, N});
  for (const Case &C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Name << ", every " << C.Refuse_Every << "th write refused");
    const QByteArray Old = Random_Image(Struct_Size, 12);
    TDevice_Options Options = Device(Old);
    Options.Refuse_Write_Every = C.Refuse_Every;
    TEngine_Harness H(Job(), Options, Start, Dir.path());
    // The flag allows one stall in each run. Without it every resend of that block would match
    // again and push the end of the stall further out. C is held by reference, which is valid
    // because the harness ends within the same turn of the loop.
    H.On_Send = [&C, Stalled = false](TEngine_Harness &Harness, const TSent_Request &R) mutable {
      if (!Stalled && C.Stalls_After(R)) {
        Stalled = true;
        Harness.Device_Stalled_Until = Harness.Time.Now + C.Stall_Ms;
      }
    };
    ASSERT_TRUE(H.Run());
    EXPECT_EQ(H.Engine->Status().Status_Project, Bank_Code::OK);
    EXPECT_EQ(H.Device.Read_Flash(Struct_At, Struct_Size), Expected_Struct(Old, New_Network, New_Ports));
  }
}

// Replies carry no address: a read answer repeated by the network or come
// late shifts the blocks after it, and the structure patched from such a
// read would write one block's bytes over another's. Whatever came twice or
// late is read again before anything is written.
TEST_F(Parameter_Change, Duplicated_Or_Late_Read_Replies_Never_Reach_The_Device) {
  // Each fault runs with eight periods, from every second to every ninth reply, so it meets
  // different blocks of the structure.
  for (const TLink_Fault Fault : {TLink_Fault::Duplicate, TLink_Fault::Hold_Past_Read_Wait}) {
    for (int N = 2; N <= 9; ++N) {
      SCOPED_TRACE(testing::Message() << "fault " << static_cast<int>(Fault) << ", every " << N << "th reply");
      const QByteArray Old = Random_Image(Struct_Size, 13);
      TEngine_Harness H(Job(), Device(Old), Start, Dir.path());
      Fault_Every_Nth(H, Fault, N, [](const TSent_Request &R) { return Is_Read(R) || Is_Block_Write(R); });
      ASSERT_TRUE(H.Run());
      // The run has to recover and end OK; stopping with an error would keep the flash from harm
      // but fails here.
      EXPECT_EQ(H.Engine->Status().Status_Project, Bank_Code::OK);
      EXPECT_EQ(H.Device.Read_Flash(Struct_At, Struct_Size), Expected_Struct(Old, New_Network, New_Ports));
    }
  }
}

// The folder named here is never created, so the file cannot be either. Status_Init is still OK,
// since the device was accepted, and no block is read, which shows that the file is opened before
// the first read.
TEST_F(Parameter_Change, Working_File_That_Cannot_Be_Created) {
  const QByteArray Old = Random_Image(Struct_Size, 10);
  TEngine_Harness H(Job(), Device(Old), Start, Dir.filePath("missing"));
  ASSERT_TRUE(H.Run());
  EXPECT_EQ(H.Engine->Status().Status_Init, Init_Code::OK);
  EXPECT_EQ(H.Engine->Status().Status_Project, Bank_Code::Error);
  EXPECT_TRUE(Sent_Where(H, Is_Read).empty());
  EXPECT_EQ(H.Device.Read_Flash(Struct_At, Struct_Size), Old);
}

} // namespace
