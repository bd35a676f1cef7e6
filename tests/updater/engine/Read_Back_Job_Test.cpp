// The read-back job against the simulated device: the protected-bank
// table, the bank's length from its header, the bank file and the
// one-byte control file, and the ways the job fails.

#include "Engine_Test_Support.h"

#include "updater/engine/Read_Back_Job.h"

#include "support/Full_Disk.h"
#include "updater/job/Job_Reader.h"
#include "updater/job/Job_Text_Builder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <limits>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

constexpr std::int64_t Bank_At = 0xE0000;
constexpr std::int32_t MK_Protection = 0x7800;
constexpr std::int32_t MK_Protection_Sec = 0x78000;
constexpr qsizetype Block = 256;

// A bank whose header gives Length bytes: code up to Bank_At + Length - 12 * Entries.
QByteArray Bank_Image(std::int64_t End_Address, std::int32_t Entries, qsizetype Size, quint32 Seed = 7) {
  QByteArray Bank = Random_Image(Size, Seed);
  qToLittleEndian(static_cast<std::int32_t>(End_Address), Bank.data() + 8);
  qToLittleEndian(Entries, Bank.data() + 12);
  return Bank;
}

class Read_Back_Job : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(Dir.isValid()); }

  // The job as the reader builds it from a job file.
  TJob Job(const QString &Bank_File, const QString &Control_File) {
    namespace J = Job_Text;
    const QString Extra = QStringLiteral("<Read_Back_PLC_Bank>1</Read_Back_PLC_Bank>"
                                         "<FileName_Read_Back_PLC_Bank>%1</FileName_Read_Back_PLC_Bank>"
                                         "<Control_FileName_Read_Back_PLC_Bank>%2"
                                         "</Control_FileName_Read_Back_PLC_Bank>")
                              .arg(Bank_File, Control_File);
    TJob_Read_Result R = Read_Job_Bytes(J::Job(QString(), {"Operations"}, {}, Extra).toUtf8(), "job.xml");
    EXPECT_EQ(R.Outcome, TJob_Outcome::Read);
    EXPECT_TRUE(R.Job && R.Job->Job_Settings.Read_Back_Job);
    return R.Job.value_or(TJob());
  }
  TJob Job() { return Job(Bank_File(), Control_File()); }

  // An "MK64" device with protection value Value at 0x7800 and the bank
  // in its flash.
  static TDevice_Options Device(std::int32_t Value, const QByteArray &Bank) {
    TDevice_Options Options;
    Options.Protection_Values = {{MK_Protection, Value}};
    Options.Flash_Contents = {{Bank_At, Bank}};
    return Options;
  }

  QString Bank_File() const { return Dir.filePath("bank.brb"); }
  QString Control_File() const { return Dir.filePath("bank.ctl"); }

  static std::vector<TSent_Request> Reads(const TEngine_Harness &H) { return Sent_Where(H, Is_Read); }

  QTemporaryDir Dir;
};

TEST(Protected_Bank_Table, Members_And_Their_Neighbours) {
  for (const std::int32_t Member : {110, 122, 255, 439, 477, 654, 773, 800, 1026, 1182, 1209})
    EXPECT_EQ(Protected_Bank_Address(Member), 0xE0000) << Member;
  for (const std::int32_t Other : {0, 109, 111, 480, 772, 1027, 1181, 1183, 1208, 1210, -110, -1,
                                   std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()})
    EXPECT_EQ(Protected_Bank_Address(Other), No_Protected_Bank) << Other;
  int Members = 0;
  for (std::int32_t Id = -5000; Id <= 5000; ++Id)
    Members += Protected_Bank_Address(Id) != No_Protected_Bank;
  EXPECT_EQ(Members, 262);
}

TEST(Bank_Header, Length_From_End_Address_And_Entries) {
  EXPECT_EQ(Bank_Length(Bank_Image(0xE1000, 10, Block), Bank_At), 4216);
  EXPECT_EQ(Bank_Length(Bank_Image(0xE0000, 0, Block), Bank_At), 0);
  EXPECT_EQ(Bank_Length(Bank_Image(0xDF000, 1, Block), Bank_At), -0x1000 + 12);
  EXPECT_EQ(Bank_Length(Bank_Image(0xE1000, -2, Block), Bank_At), 0x1000 - 24);
  EXPECT_EQ(Bank_Length(QByteArray(15, '\x10'), Bank_At), 0); // no whole header
}

TEST_F(Read_Back_Job, Reads_The_Whole_Bank_And_Writes_The_Complete_Byte) {
  ASSERT_TRUE(Write_File(Control_File(), "old contents"));
  ASSERT_TRUE(Write_File(Bank_File(), "an earlier bank"));
  TEngine_Harness H(Job(), Device(800, Bank_Image(0xE1000, 10, 4352)));
  ASSERT_TRUE(H.Run());

  // 4216 bytes in 17 blocks of 256, all of them kept.
  const std::vector<TSent_Request> Read_Requests = Reads(H);
  ASSERT_EQ(Read_Requests.size(), 17u);
  for (std::size_t I = 0; I < Read_Requests.size(); ++I) {
    EXPECT_EQ(Address_Of(Read_Requests[I].Bytes), Bank_At + static_cast<std::int64_t>(I) * Block);
    EXPECT_EQ(Read_Requests[I].Host, Test_Device_Address);
    EXPECT_EQ(Read_Requests[I].Port, 2008);
  }
  EXPECT_EQ(Read_File(Bank_File()), H.Device.Read_Flash(Bank_At, 17 * Block));
  EXPECT_EQ(Read_File(Control_File()), QByteArray(1, '\x01'));
  EXPECT_TRUE(Sent_Where(H, Is_Block_Write).empty());
  EXPECT_TRUE(H.Device.Log_Of(TDevice_Verdict::Rejected).empty());

  const TStatus_Report &S = H.Engine->Status();
  EXPECT_EQ(S.Status_Init, Init_Code::OK);
  EXPECT_EQ(S.Status_Project, Bank_Code::OK);
  EXPECT_EQ(S.Status_Firmware, Bank_Code::Not_Used);
  EXPECT_EQ(S.Progress_Value, 103);
  EXPECT_EQ(H.Job.Operation_List[0].StartAddress_Bank, Bank_At);
  EXPECT_FALSE(H.Device.In_Boot_Loader()) << "the application is started after the read";

  // The application is asked on both of its ports, 10 ms apart.
  const auto Enter_Boot =
      Sent_Where(H, [](const TSent_Request &R) { return R.Bytes == QByteArray("\x02\x00\x00", 3); });  // enter boot
  ASSERT_EQ(Enter_Boot.size(), 2u);
  EXPECT_EQ(Enter_Boot[0].Port, 10000);
  EXPECT_EQ(Enter_Boot[1].Port, 5000);
  EXPECT_EQ(Enter_Boot[1].Time_Ms - Enter_Boot[0].Time_Ms, 10);
}

// Replies carry no address: a read answer repeated by the network shifts
// every block after it by one, and a late one can stand in for the next
// read's. The bank file must hold the device's bytes, or the job must not
// end OK; a lost reply only costs its wait.
TEST_F(Read_Back_Job, Duplicated_Late_Or_Lost_Replies_Never_Shift_The_Bank) {
  for (const TLink_Fault Fault : {TLink_Fault::Duplicate, TLink_Fault::Hold_Past_Read_Wait, TLink_Fault::Lose}) {
    for (int N = 2; N <= 13; ++N) {
      SCOPED_TRACE(testing::Message() << "fault " << static_cast<int>(Fault) << ", every " << N << "th reply");
      TEngine_Harness H(Job(), Device(800, Bank_Image(0xE1000, 10, 4352)));
      Fault_Every_Nth(H, Fault, N, Is_Read);
      ASSERT_TRUE(H.Run());
      EXPECT_EQ(H.Engine->Status().Status_Project, Bank_Code::OK);
      EXPECT_EQ(Read_File(Bank_File()), H.Device.Read_Flash(Bank_At, 17 * Block));
      EXPECT_EQ(Read_File(Control_File()), QByteArray(1, '\x01'));
    }
  }
}

TEST_F(Read_Back_Job, Application_On_Another_Port_Gets_The_Second_Request_On_10000) {
  TJob J = Job();
  J.Job_Settings.Application_Port = 5000;
  TDevice_Options Options = Device(800, Bank_Image(0xE0200, 0, 512));
  Options.Application_Port = 10000; // the job's port is the wrong one
  TEngine_Harness H(J, Options);
  ASSERT_TRUE(H.Run());
  EXPECT_EQ(H.Engine->Status().Status_Project, Bank_Code::OK);
  EXPECT_EQ(Read_File(Bank_File()).size(), 512);
}

TEST_F(Read_Back_Job, Progress_Of_Each_Block_Against_The_Banks_Length) {
  struct Case {
    const char *Name;
    std::int64_t End_Address;
    std::int32_t Entries;
    std::size_t Blocks;
    std::vector<std::int32_t> Progress; // after each block
  };
  const std::vector<Case> Cases{
      {"512 bytes", 0xE0200, 0, 2, {50, 100}},
      {"exactly one block", 0xE0100, 0, 1, {100}},
      {"less than a block", 0xE0000, 3, 1, {711}},
      {"negative length", 0xD0000, 0, 1, {100}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    QFile::remove(Bank_File());
    TEngine_Harness H(Job(), Device(439, Bank_Image(C.End_Address, C.Entries, Block)));
    ASSERT_TRUE(H.Run());
    EXPECT_EQ(Reads(H).size(), C.Blocks);
    EXPECT_EQ(Read_File(Bank_File()).size(), static_cast<qsizetype>(C.Blocks) * Block);
    EXPECT_EQ(Read_File(Control_File()), QByteArray(1, '\x01'));
    // The read's own reports: progress 0, Read in Progress, then one per block.
    std::vector<std::int32_t> Progress;
    bool Reading = false;
    for (const TStatus_Report &R : H.Reports) {
      if (Reading && R.Status_Project == Bank_Code::Read_In_Progress)
        Progress.push_back(R.Progress_Value);
      Reading = Reading || R.Status_Project == Bank_Code::Read_In_Progress;
    }
    EXPECT_EQ(Progress, C.Progress);
  }
}

TEST_F(Read_Back_Job, Second_Protection_Value_Finds_The_Bank) {
  TDevice_Options Options = Device(0, Bank_Image(0xE0200, 0, 512));
  Options.Protection_Values = {{MK_Protection, 0}, {MK_Protection_Sec, 1182}};
  TEngine_Harness H(Job(), Options);
  ASSERT_TRUE(H.Run());
  EXPECT_EQ(H.Engine->Status().Status_Init, Init_Code::OK);
  ASSERT_EQ(Reads(H).size(), 2u);
  EXPECT_EQ(Address_Of(Reads(H)[0].Bytes), Bank_At);
  EXPECT_EQ(Read_File(Control_File()), QByteArray(1, '\x01'));
}

TEST_F(Read_Back_Job, Identifier_Outside_The_Table_Is_Refused) {
  for (const std::int32_t Value : {1027, 480}) {
    SCOPED_TRACE(Value);
    TDevice_Options Options = Device(Value, Bank_Image(0xE0200, 0, 512));
    Options.Protection_Values = {{MK_Protection, Value}, {MK_Protection_Sec, Value}};
    TEngine_Harness H(Job(), Options);
    ASSERT_TRUE(H.Run());
    EXPECT_EQ(H.Engine->Status().Status_Init, Init_Code::Protection);
    EXPECT_EQ(H.Engine->Status().Status_Project, Bank_Code::Waiting);
    EXPECT_TRUE(Reads(H).empty());
    EXPECT_FALSE(QFileInfo::exists(Bank_File()));
    EXPECT_FALSE(QFileInfo::exists(Control_File()));
  }
}

// The job's protection addresses are replaced by where each loader keeps
// its value; the classic command form carries 24 address bits only.
TEST_F(Read_Back_Job, Each_Loader_Is_Asked_Where_It_Keeps_Its_Value) {
  struct Case {
    QByteArray Loader;
    std::vector<std::int64_t> Asked_At;
  };
  const std::vector<Case> Cases{
      {"MK6X", {0x7800, 0x78000}}, {"ESP32", {0x7800}}, {"STM32", {0x020000}}, {"IMXRT", {0x030800}}};
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Loader.toStdString());
    TDevice_Options Options = Device(0, {});
    Options.Loader_Name = C.Loader;
    Options.Protection_Values = {};
    TEngine_Harness H(Job(), Options);
    H.Run();
    const auto Asked = Sent_Where(H, [](const TSent_Request &R) {
      return R.Bytes.size() == 14 && Command_Of(R.Bytes) == 0x03 && R.Bytes.mid(10, 4) == "0080";
    });
    std::vector<std::int64_t> At;
    for (const TSent_Request &R : Asked)
      At.push_back(Address_Of(R.Bytes));
    EXPECT_EQ(At, C.Asked_At);
    EXPECT_TRUE(Reads(H).empty());
    EXPECT_FALSE(QFileInfo::exists(Control_File()));
  }
}

TEST_F(Read_Back_Job, Silent_Device_Writes_Nothing) {
  TDevice_Options Options = Device(800, Bank_Image(0xE0200, 0, 512));
  Options.Silent = true;
  TEngine_Harness H(Job(), Options);
  ASSERT_TRUE(H.Run());
  EXPECT_EQ(H.Engine->Status().Status_Init, Init_Code::Device_Not_Found);
  EXPECT_FALSE(QFileInfo::exists(Bank_File()));
  EXPECT_FALSE(QFileInfo::exists(Control_File()));
}

TEST_F(Read_Back_Job, Short_Or_Missing_Blocks_Fail_The_Read_Without_Control_Byte) {
  struct Case {
    const char *Name;
    bool Silent_From_Second_Block;
  };
  for (const Case C : {Case{"cut short", false}, Case{"silent", true}}) {
    SCOPED_TRACE(C.Name);
    TEngine_Harness H(Job(), Device(800, Bank_Image(0xE0400, 0, 1024)));
    int Block_Reads = 0;
    H.Reply_Script = [&](const TSent_Request &R, QByteArray &Reply) {
      if (!Is_Read(R) || Address_Of(R.Bytes) == Bank_At)
        return true;
      ++Block_Reads;
      if (C.Silent_From_Second_Block)
        return false;
      Reply.truncate(Reply.size() - 2);
      return true;
    };
    ASSERT_TRUE(H.Run());
    EXPECT_EQ(H.Engine->Status().Status_Project, Bank_Code::Error);
    EXPECT_EQ(Block_Reads, C.Silent_From_Second_Block ? 6 : 101);
    // The partial bank stays, under a name that says so.
    EXPECT_EQ(Read_File(Bank_File() + ".partial"), H.Device.Read_Flash(Bank_At, Block));
    EXPECT_FALSE(QFileInfo::exists(Bank_File()));
    EXPECT_FALSE(QFileInfo::exists(Control_File()));
    EXPECT_TRUE(H.Device.In_Boot_Loader());
  }
}

TEST_F(Read_Back_Job, Bank_File_That_Cannot_Be_Created) {
  ASSERT_TRUE(QDir(Dir.path()).mkdir("bank.brb")); // a folder in its place
  TEngine_Harness H(Job(), Device(800, Bank_Image(0xE0200, 0, 512)));
  ASSERT_TRUE(H.Run());
  EXPECT_EQ(H.Engine->Status().Status_Project, Bank_Code::Error);
  EXPECT_TRUE(Reads(H).empty());
  EXPECT_FALSE(QFileInfo::exists(Control_File()));
}

#ifndef _WIN32

// Root copying a bank into /dev/null, into a full device or into a FIFO
// that nobody reads: the bank goes into the device as it comes, or the run
// says why not; the device stays a device, nothing is put beside it, and a
// FIFO never holds the run. The nodes are on a private tmpfs.
TEST_F(Read_Back_Job, A_Bank_File_That_Is_A_Device_Or_A_FIFO_Is_Written_Into) {
  TFull_Disk Disk;
  if (!Disk.Skip_Reason.isEmpty())
    GTEST_SKIP() << Disk.Skip_Reason.toStdString();
  ASSERT_EQ(::mkfifo(QFile::encodeName(Disk.Path("fifo")).constData(), 0600), 0);
  for (const QString &Why : {Disk.Make_Node("null", true, 1, 3), Disk.Make_Node("full", true, 1, 7)})
    if (!Why.isEmpty())
      GTEST_SKIP() << Why.toStdString();
  struct Case {
    const char *Name;
    char Kind;
    const char *Reason;  // empty: the read completes
  };
  for (const Case &C : {Case{"null", 'c', ""}, Case{"full", 'c', "No space left on device"},
                        Case{"fifo", 'p', "no process reads this FIFO"}}) {
    SCOPED_TRACE(C.Name);
    const QString Bank = Disk.Path(QString::fromLatin1(C.Name));
    QFile::remove(Control_File());
    TEngine_Harness H(Job(Bank, Control_File()), Device(800, Bank_Image(0xE0400, 0, 1024)));
    ASSERT_TRUE(H.Run());
    const QString Reason = QString::fromLatin1(C.Reason);
    EXPECT_EQ(H.Engine->Status().Status_Project, Reason.isEmpty() ? Bank_Code::OK : Bank_Code::Error);
    EXPECT_EQ(H.Engine->File_Error(),
              Reason.isEmpty() ? QString() : "the read-back file " + Bank + " cannot be written: " + Reason);
    EXPECT_EQ(Read_File(Control_File()), Reason.isEmpty() ? QByteArray(1, '\x01') : QByteArray());
    EXPECT_EQ(TFull_Disk::Node_Kind(Bank), C.Kind);
  }
  EXPECT_EQ(QDir(Disk.Dir()).entryList(QDir::Files | QDir::System, QDir::Name),
            (QStringList{"fifo", "full", "null"}));
}

#endif

TEST_F(Read_Back_Job, Control_File_That_Cannot_Be_Written_Stops_The_Run_In_The_Loader) {
  struct Case {
    const char *Name;
    QString Control;
  };
  ASSERT_TRUE(QDir(Dir.path()).mkdir("folder.ctl"));
  for (const Case &C : {Case{"no name", QString()}, Case{"a folder in its place", Dir.filePath("folder.ctl")},
                        Case{"missing folder", Dir.filePath("none/bank.ctl")}}) {
    SCOPED_TRACE(C.Name);
    TEngine_Harness H(Job(Bank_File(), C.Control), Device(800, Bank_Image(0xE0200, 0, 512)));
    ASSERT_TRUE(H.Run());
    // Shown as an error, not as a read that seems to go on.
    EXPECT_EQ(H.Engine->Status().Status_Project, Bank_Code::Error);
    EXPECT_EQ(H.Reports.back().Status_Project, Bank_Code::Error);
    EXPECT_EQ(Read_File(Bank_File()), H.Device.Read_Flash(Bank_At, 512));
    EXPECT_TRUE(
        Sent_Where(H, [&H](const TSent_Request &R) { return R.Bytes == H.Requests.Req_Run_Application; }).empty());
    EXPECT_TRUE(H.Device.In_Boot_Loader());
    EXPECT_TRUE(QFileInfo(Dir.filePath("folder.ctl")).isDir());
  }
}

TEST(Control_File, One_Byte_Replacing_Any_Old_File) {
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("c.ctl");
  ASSERT_TRUE(Write_File(Path, "longer old contents"));
  ASSERT_EQ(Write_Control_File(Path, Control_Incomplete), std::nullopt);
  EXPECT_EQ(Read_File(Path), QByteArray(1, '\x00'));
  ASSERT_TRUE(QFile::setPermissions(Path, QFileDevice::ReadOwner));
  // The message names the file in the system's own form.
  EXPECT_EQ(Write_Control_File(Path, Control_Complete),
            QDir::toNativeSeparators(Path) + QStringLiteral(": the file is read-only"));
  EXPECT_EQ(Read_File(Path), QByteArray(1, '\x00'));
}

// On a full disk the control file keeps its old byte and the write says so;
// an empty control file would read as neither state.
TEST(Control_File, Full_Disk_Keeps_The_Old_Byte) {
  TFull_Disk Disk;
  if (!Disk.Skip_Reason.isEmpty())
    GTEST_SKIP() << Disk.Skip_Reason.toStdString();
  const QString Path = Disk.Path(QStringLiteral("c.ctl"));
  ASSERT_EQ(Write_Control_File(Path, Control_Incomplete), std::nullopt);
  ASSERT_TRUE(Disk.Fill());
  EXPECT_TRUE(Write_Control_File(Path, Control_Complete).has_value());
  EXPECT_EQ(Read_File(Path), QByteArray(1, '\x00'));
}

} // namespace
