// uplinda-cli's run side without a device: the device list, the job each
// device gets, the final hint, and what the log and JSON forms print.

#include "updater/app/Cli_Display.h"
#include "updater/app/Device_List.h"
#include "updater/app/Uplinda_Cli_Run.h"

#include "updater/job/Job_Reader.h"
#include "updater/job/Job_Text_Builder.h"

#include "common/system/File_Limit.h"
#include "common/text/File_Paths.h"

#include "support/Table_Resolver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <thread>
#ifndef _WIN32
#include <sys/stat.h>
#endif
#ifdef __linux__
#include <sys/resource.h>
#endif

namespace {

namespace J = Job_Text;

TEST(Device_List, Addresses_Ranges_Names_And_Comments) {
  struct TCase {
    const char *List;
    QStringList Expected;
  };
  const TCase Cases[] = {
      {"10.0.0.1", {"10.0.0.1"}},
      {" 10.0.0.1 , 10.0.0.3-5", {"10.0.0.1", "10.0.0.3", "10.0.0.4", "10.0.0.5"}},
      {"# bench A\n192.168.2.10-11  # left rack\n\n192.168.2.20\n", {"192.168.2.10", "192.168.2.11", "192.168.2.20"}},
      {"127.0.0.0-0", {"127.0.0.0"}},
      // A leading zero is decimal, as in the job file, never octal; "0x"
      // parts are hexadecimal, in ranges too.
      {"192.168.002.010-011", {"192.168.2.10", "192.168.2.11"}},
      {"192.168.2.0010", {"192.168.2.10"}},
      {"0x0A.0.0.0x10-0x11", {"10.0.0.16", "10.0.0.17"}},
      // A name stays as given; one the resolver does not know is left to
      // the run, which ends it with "Device Not Found".
      {"10.0.0.1, qd-line-1, QD-Spare", {"10.0.0.1", "qd-line-1", "QD-Spare"}},
      {"10.0.0.x", {"10.0.0.x"}},
  };
  for (const TCase &C : Cases) {
    Table_Resolver Resolver{{"qd-line-1", {"10.0.0.7"}}};
    THost_Names Hosts(Resolver);
    QString Error;
    const auto Got = Parse_Device_List(QString::fromLatin1(C.List), Hosts, Error);
    ASSERT_TRUE(Got) << C.List << ": " << Error.toStdString();
    EXPECT_EQ(*Got, C.Expected) << C.List;
  }
}

TEST(Device_List, Refuses_What_Is_No_Device_Once) {
  struct TCase {
    const char *List;
    const char *Error;
  };
  const TCase Cases[] = {
      {"10.0.0.256", "\"10.0.0.256\" is no IPv4 address"},
      {"10.0.0", "\"10.0.0\" is no IPv4 address"},
      {"10.0.0.1-", "\"10.0.0.1-\" is no IPv4 address"},
      {"10.0.0.0x100", "\"10.0.0.0x100\" is no IPv4 address"},
      {"qd line", "\"qd line\" is no IPv4 address (four parts of 0 to 255), host name or range"},
      {"10.0.0.9-3", "the range \"10.0.0.9-3\" runs backwards"},
      {"10.0.0.1,10.0.0.0-2", "the device 10.0.0.1 is listed twice"},
      {"# nothing\n , ", "the device list is empty"},
      // Addresses by the rule that are no device, alone or inside a range,
      // or as what a name resolves to.
      {"224.0.0.1", "\"224.0.0.1\" names no device: 224.0.0.1 is a multicast address"},
      {"10.0.0.1,255.255.255.250-255", "\"255.255.255.250-255\" names no device: 255.255.255.255 is the broadcast"},
      {"0.0.0.0-3", "\"0.0.0.0-3\" names no device: 0.0.0.0 is the unspecified address"},
      {"qd-group", "the name qd-group resolves to 239.1.1.1, which names no device: 239.1.1.1 is a multicast"},
      // Two names, or a name and an address, of one device are one device.
      {"qd-line-1,qd-line-1b", "the device 10.0.0.7 is listed twice, as qd-line-1 and as qd-line-1b"},
      {"10.0.0.5-9,qd-line-1", "the device 10.0.0.7 is listed twice, as 10.0.0.7 and as qd-line-1"},
      {"qd-gone,QD-GONE", "the device QD-GONE is listed twice, as qd-gone and as QD-GONE"},
  };
  for (const TCase &C : Cases) {
    Table_Resolver Resolver{{"qd-line-1", {"10.0.0.7"}}, {"qd-line-1b", {"10.0.0.7"}}, {"qd-group", {"239.1.1.1"}}};
    THost_Names Hosts(Resolver);
    QString Error;
    EXPECT_FALSE(Parse_Device_List(QString::fromLatin1(C.List), Hosts, Error)) << C.List;
    EXPECT_TRUE(Error.startsWith(QString::fromLatin1(C.Error))) << C.List << ": " << Error.toStdString();
  }
}

TEST(Device_List, A_File_Is_Read_When_One_Has_That_Name) {
  QTemporaryDir Dir;
  const QString Name = Dir.filePath(QStringLiteral("bench.txt"));
  QFile F(Name);
  ASSERT_TRUE(F.open(QIODevice::WriteOnly));
  F.write("10.1.1.1\n10.1.1.2 # spare\n");
  F.close();
  Table_Resolver Resolver;
  THost_Names Hosts(Resolver);
  QString Error;
  EXPECT_EQ(Read_Device_List(Name, Hosts, Error), (QStringList{"10.1.1.1", "10.1.1.2"}));
  ASSERT_TRUE(F.open(QIODevice::WriteOnly));
  F.write("10.1.1.1\n10.1.1.001\n");
  F.close();
  EXPECT_FALSE(Read_Device_List(Name, Hosts, Error));
  EXPECT_TRUE(Error.startsWith(Name + ": the device 10.1.1.1 is listed twice")) << Error.toStdString();
  EXPECT_TRUE(Resolver.Asked.isEmpty());
}

// A list file far larger than any bench is refused before it takes the
// memory; one that comes through a pipe is read like a file.
TEST(Device_List, A_File_Too_Large_Is_Refused_And_A_Pipe_Is_Read) {
  QTemporaryDir Dir;
  const QString Name = Dir.filePath(QStringLiteral("bench.txt"));
  QFile F(Name);
  ASSERT_TRUE(F.open(QIODevice::WriteOnly));
  F.write("10.1.1.1\n" + QByteArray(Max_Device_List_Size, '#'));
  F.close();
  Table_Resolver Resolver;
  THost_Names Hosts(Resolver);
  QString Error;
  EXPECT_FALSE(Read_Device_List(Name, Hosts, Error));
  EXPECT_EQ(Error, QStringLiteral("the device list ") + Name + QStringLiteral(" is larger than 262144 bytes"))
      << Error.toStdString();
#ifndef _WIN32
  const QString Pipe = Dir.filePath(QStringLiteral("list"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(Pipe).constData(), 0600), 0);
  std::thread Writer([&Pipe] {
    QFile W(Pipe);
    if (W.open(QIODevice::WriteOnly))
      W.write("10.1.1.7\n10.1.1.8\n");
  });
  EXPECT_EQ(Read_Device_List(Pipe, Hosts, Error), (QStringList{"10.1.1.7", "10.1.1.8"})) << Error.toStdString();
  Writer.join();
#endif
}

class Cli_Run_Test : public ::testing::Test {
protected:
  QString Image(const QString &Name, int Size) {
    const QString Path = Dir.filePath(Name);
    QFile F(Path);
    EXPECT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(QByteArray(Size, '\x5A'));
    return Path;
  }
  static TJob Job_Of(const QString &Xml) {
    const TJob_Read_Result R = Read_Job_Bytes(Xml.toUtf8(), QStringLiteral("job.xml"));
    EXPECT_EQ(R.Outcome, TJob_Outcome::Read);
    return R.Job.value_or(TJob());
  }
  QTemporaryDir Dir;
};

TEST_F(Cli_Run_Test, The_Not_Found_Hint_Names_Only_The_Ports_The_Job_Uses) {
  const TJob Two_Ports = Job_Of(J::Job({}, {}, {{"Boot_Port_Sec", "0"}}));
  const QString Hint = Failure_Advice(Run_Exit::Device_Not_Found, Two_Ports);
  EXPECT_TRUE(Hint.contains("that UDP ports 10000 and 2008 are not blocked")) << Hint.toStdString();
  EXPECT_FALSE(Hint.contains(" 0 ")) << Hint.toStdString();
  const TJob Three_Ports = Job_Of(J::Job({}));
  EXPECT_TRUE(Failure_Advice(Run_Exit::Device_Not_Found, Three_Ports).contains("UDP ports 10000, 2008 and 2007"));
  // On Windows a No to the firewall's question drops the replies on 2007
  // only: a job without that port is not told of it.
#ifdef Q_OS_WIN
  EXPECT_TRUE(Failure_Advice(Run_Exit::Device_Not_Found, Three_Ports).contains("allow uplinda.exe and uplinda-cli.exe"));
#else
  EXPECT_TRUE(Failure_Advice(Run_Exit::Device_Not_Found, Three_Ports).endsWith("the device is powered."));
#endif
  EXPECT_FALSE(Hint.contains("firewall and was answered No")) << Hint.toStdString();
  // A loader that answered, but too late for its protection read, is no
  // device that did not answer.
  TDevice_End Answered;
  Answered.Loader_Answered = true;
  const QString Slow = Failure_Advice(Run_Exit::Device_Not_Found, Three_Ports, Answered);
  EXPECT_TRUE(Slow.contains("answered, but gave no protection value within 500 ms")) << Slow.toStdString();
  EXPECT_FALSE(Slow.contains("did not answer")) << Slow.toStdString();
  // A name is shown with the address it resolved to; one that resolved
  // nowhere is told as such, not as a device that did not answer.
  TDevice_End Named;
  Named.Device = QStringLiteral("qd-bench (127.0.0.9)");
  const QString Silent = Failure_Advice(Run_Exit::Device_Not_Found, Three_Ports, Named);
  EXPECT_TRUE(Silent.startsWith("The device at qd-bench (127.0.0.9) did not answer")) << Silent.toStdString();
  Named.Unresolved = QStringLiteral("element IP_Address_Dev: the name qd-bench does not resolve");
  const QString Nowhere = Failure_Advice(Run_Exit::Device_Not_Found, Three_Ports, Named);
  EXPECT_TRUE(Nowhere.contains("the name qd-bench does not resolve")) << Nowhere.toStdString();
  EXPECT_FALSE(Nowhere.contains("did not answer")) << Nowhere.toStdString();
  // A loader of another model answered, and was ignored as the job asks.
  TDevice_End Foreign;
  Foreign.Foreign_Loader = QStringLiteral("ESP32");
  const QString Other_Model = Failure_Advice(Run_Exit::Device_Not_Found, Three_Ports, Foreign);
  EXPECT_EQ(Other_Model.toStdString(),
            "A boot loader answered at 127.0.0.2, but it identified itself as ESP32, and the job has no ESP32 "
            "section: the job is meant for devices of another model. Use the job made for this device, or check "
            "the address.");
}

// The engine's own reason for an operation it refused before writing any of
// it comes first.
TEST_F(Cli_Run_Test, The_Final_Hint_Gives_The_Reason_The_Engine_Refused_An_Operation) {
  const TJob Job = Job_Of(J::Job(J::Firmware_Operation()));
  TDevice_End Beyond;
  Beyond.Refusal = QStringLiteral("operation 1 of the main list writes beyond the addresses its commands can hold: "
                                  "the image at 0x1070000..0x10703FF lies beyond ...");
  EXPECT_EQ(Failure_Advice(Run_Exit::Transfer_Error, Job, Beyond).toStdString(),
            "Operation 1 of the main list writes beyond the addresses its commands can hold: the image at "
            "0x1070000..0x10703FF lies beyond ..., so nothing of it was written; correct the addresses in the job "
            "(uplinda-cli --check shows them).");
  TDevice_End Device_File;
  Device_File.Refusal = QStringLiteral("the image file /dev/zero is a character device, not a regular file");
  EXPECT_EQ(Failure_Advice(Run_Exit::File_Not_Found, Job, Device_File).toStdString(),
            "Nothing was written from this image: the image file /dev/zero is a character device, not a regular "
            "file; check the paths in the job (uplinda-cli --check shows them).");
}

// Ctrl-C in an update may leave half an image in the device; in a read-back
// job, which writes nothing, it leaves only half a bank on this PC.
TEST_F(Cli_Run_Test, The_Interrupted_Hint_Tells_Whether_The_Job_Writes) {
  const QString Update = Failure_Advice(Run_Exit::Interrupted, Job_Of(J::Job(J::Firmware_Operation())));
  EXPECT_TRUE(Update.contains("the device may hold a partly written image")) << Update.toStdString();
  const QString Read = Failure_Advice(Run_Exit::Interrupted, Job_Of(J::Job({}, {}, {}, QStringLiteral("<Read_Back_PLC_Bank>1</Read_Back_PLC_Bank>"))));
  EXPECT_TRUE(Read.contains("nothing was written to the device")) << Read.toStdString();
  EXPECT_FALSE(Read.contains("partly written image")) << Read.toStdString();
}

#ifndef _WIN32
// Without the engine's reason the hint looks at the images itself, and a
// FIFO among them must not hold it in open() for a writer.
TEST_F(Cli_Run_Test, The_Final_Hint_Never_Opens_A_FIFO) {
  const QString Fifo = Dir.filePath(QStringLiteral("QF-5120.sim"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(Fifo).constData(), 0600), 0);
  const TJob Job = Job_Of(J::Job(J::Operation(Fifo, "0x8000", "1")));
  EXPECT_TRUE(Failure_Advice(Run_Exit::File_Not_Found, Job)
                  .contains("the image file " + Fifo + " is a FIFO (named pipe), not a regular file"));
}
#endif

TEST_F(Cli_Run_Test, The_Final_Hint_Names_A_Local_Cause_With_Its_File_And_Reason) {
  // An image that cannot be read.
  const QString Missing = Dir.filePath(QStringLiteral("QF-5120.sim"));
  const TJob No_Image = Job_Of(J::Job(J::Operation(Missing, "0x8000", "1")));
#ifdef _WIN32
  const QString Reason = QStringLiteral("File not found");
#else
  const QString Reason = QStringLiteral("No such file or directory");
#endif
  EXPECT_EQ(Failure_Advice(Run_Exit::File_Not_Found, No_Image).toStdString(),
            ("Nothing was written from this image: the image file " + Missing + " cannot be read: " + Reason +
             "; check the paths in the job (uplinda-cli --check shows them).")
                .toStdString());

  // A read-back file that cannot be written: the transfer broke off on
  // this PC, and the hint says so instead of blaming the connection.
  const QString Firmware = Image(QStringLiteral("QF-5120.sim"), 1024);
  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("BankReadBack.brb")));
  const TJob Read_Back = Job_Of(J::Job(J::Operation(Firmware, "0x8000", "1", {}, {{"Ope_Read_Back", "1"}})));
  const QString Hint = Failure_Advice(Run_Exit::Transfer_Error, Read_Back);
  EXPECT_EQ(Hint.toStdString(), ("The run stopped on this PC, not at the device: the read-back file " +
                                 Dir.filePath(QStringLiteral("BankReadBack.brb")) +
                                 " cannot be written: a folder has this name; free the file or its folder "
                                 "(space, permissions) and run the job again.")
                                    .toStdString());
  // The engine's own word on the file, where it has one, comes first.
  TDevice_End Said_End;
  Said_End.File_Error = QStringLiteral("the read-back file /x/full cannot be written: No space left on device");
  const QString &Said = Said_End.File_Error;
  EXPECT_TRUE(Failure_Advice(Run_Exit::Transfer_Error, Read_Back, Said_End)
                  .startsWith(QStringLiteral("The run stopped on this PC, not at the device: ") + Said + u';'));
  // Without a local cause the hint stays with the connection.
  ASSERT_TRUE(QDir(Dir.path()).rmdir(QStringLiteral("BankReadBack.brb")));
  EXPECT_TRUE(Failure_Advice(Run_Exit::Transfer_Error, Read_Back).contains("the connection to the device was lost"));
  EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("BankReadBack.brb"))));
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("QF-5120.sim")});
}

TEST_F(Cli_Run_Test, Each_Device_Gets_Its_Address_And_Read_Back_Files_Of_Its_Own) {
  const TJob Job = Job_Of(J::Job(J::Operation({}, "0x8000", "1")));
  const TJob Copy = Job_For_Device(Job, QStringLiteral("10.0.0.7"));
  EXPECT_EQ(Copy.Job_Settings.IP_Address_Dev, "10.0.0.7");
  EXPECT_EQ(Copy.Job_Settings.IP_Address_Dev_After_Start, "10.0.0.7");
  EXPECT_EQ(Copy.Read_Back_Tag, "10.0.0.7");
  EXPECT_EQ(Copy.Operation_List, Job.Operation_List);

  const QString Bank = Dir.filePath(QStringLiteral("bank.brb"));
  const TJob Read_Back = Job_Of(J::Job({}, {}, {},
                                       "<Read_Back_PLC_Bank>1</Read_Back_PLC_Bank><FileName_Read_Back_PLC_Bank>" + Bank +
                                           "</FileName_Read_Back_PLC_Bank><Control_FileName_Read_Back_PLC_Bank>" +
                                           Dir.filePath(QStringLiteral("done")) +
                                           "</Control_FileName_Read_Back_PLC_Bank>"));
  const TJob Tagged = Job_For_Device(Read_Back, QStringLiteral("10.0.0.8"));
  ASSERT_EQ(Tagged.Operation_List.size(), 1U);
  EXPECT_EQ(Tagged.Operation_List[0].FileName_Bank, Dir.filePath(QStringLiteral("bank_10.0.0.8.brb")));
  EXPECT_EQ(Tagged.Job_Settings.Control_FileName_Read_Back_PLC_Bank, Dir.filePath(QStringLiteral("done_10.0.0.8")));
}

// Refused before anything starts (no event loop is needed for that).
TEST_F(Cli_Run_Test, Many_Devices_Refuse_Jobs_Meant_For_One) {
  QString Out_Text, Err_Text;
  QTextStream Out(&Out_Text), Err(&Err_Text);
  TCli_Run_Options Options;
  Options.Devices = {QStringLiteral("127.0.0.1")};
  TJob Moving = Job_Of(J::Job({}));
  Moving.Job_Settings.IP_Address_Dev_After_Start = QStringLiteral("127.0.0.9");
  EXPECT_EQ(Run_Job(Moving, Dir.path() + u'/', Options, Out, Err), Run_Exit::Cannot_Start);
  EXPECT_EQ(Err_Text.toStdString(), "uplinda-cli: the job moves its device to 127.0.0.9 after the start; with "
                                    "--devices every device would move there\n");
  Err_Text.clear();
  TJob Change = Job_Of(J::Job({}));
  Change.Job_Settings.Change_Parameters_In_Struct_2k = true;
  EXPECT_EQ(Run_Job(Change, Dir.path() + u'/', Options, Out, Err), Run_Exit::Cannot_Start);
  EXPECT_TRUE(Err_Text.contains("cannot run with --devices")) << Err_Text.toStdString();
  EXPECT_TRUE(Out_Text.isEmpty());
}

// A trace or report that cannot be written stops the run before its first
// datagram, the trace looked at first; nothing goes to the output.
TEST_F(Cli_Run_Test, Outputs_That_Cannot_Be_Written_Stop_The_Run_Before_It_Starts) {
  const TJob Job = Job_Of(J::Job(J::Operation(Image(QStringLiteral("QF-5120.sim"), 1024), "0x8000", "1")));
  const QString Gone = Dir.filePath(QStringLiteral("gone"));
  const QString In_Gone = Gone + QStringLiteral("/trace.txt");
  const QString Folder = Dir.filePath(QStringLiteral("taken"));
  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("taken")));
  const QString Read_Only = Image(QStringLiteral("old.json"), 3);
  ASSERT_TRUE(QFile::setPermissions(Read_Only, QFileDevice::ReadOwner));
  const QString Trace_Gone = "cannot write the trace " + Native_Path(In_Gone) + ": the folder " + Native_Path(Gone) +
                             " does not exist";
  const struct {
    QString Trace;
    QString Report;
    QString Said;
  } Cases[] = {
      {In_Gone, {}, Trace_Gone},
      {{}, Read_Only, "cannot write the report " + Native_Path(Read_Only) + ": the file is read-only"},
      {Folder, {}, "cannot write the trace " + Native_Path(Folder) + ": a folder has this name"},
      {In_Gone, Read_Only, Trace_Gone},
  };
  for (const auto &C : Cases) {
    QString Out_Text, Err_Text;
    QTextStream Out(&Out_Text), Err(&Err_Text);
    TCli_Run_Options Options;
    Options.Trace_File = C.Trace;
    Options.Report_File = C.Report;
    TJob Copy = Job;
    EXPECT_EQ(Run_Job(Copy, Dir.path() + u'/', Options, Out, Err), Run_Exit::Cannot_Start) << C.Said.toStdString();
    EXPECT_EQ(Err_Text, "uplinda-cli: " + C.Said + u'\n');
    EXPECT_TRUE(Out_Text.isEmpty()) << Out_Text.toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(Gone));
  EXPECT_TRUE(QDir(Folder).isEmpty());
}

#ifdef __linux__
// A run that would pass the open-file limit is refused before it starts,
// not left to lose devices half-way; with many devices the hint names
// --parallel.
TEST_F(Cli_Run_Test, A_Run_That_Needs_More_Open_Files_Than_Allowed_Does_Not_Start) {
  const TJob Job = Job_Of(J::Job(J::Operation(Image(QStringLiteral("QF-5120.sim"), 1024), "0x8000", "1")));
  rlimit Was{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &Was), 0);
  const auto Run_Under_Tight_Limit = [&](const QStringList &Devices, QString &Err_Text) {
    QString Out_Text;
    QTextStream Out(&Out_Text), Err(&Err_Text);
    TCli_Run_Options Options;
    Options.Devices = Devices;
    TJob Copy = Job;
    // A few to spare for what the run opens before it counts.
    rlimit Tight = Was;
    Tight.rlim_cur = static_cast<rlim_t>(Open_Descriptors() + 4);
    EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &Tight), 0);
    const int Code = Run_Job(Copy, Dir.path() + u'/', Options, Out, Err);
    EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &Was), 0);
    EXPECT_TRUE(Out_Text.isEmpty()) << Out_Text.toStdString();
    return Code;
  };
  const QRegularExpression Needs(QStringLiteral("^uplinda-cli: the run needs \\d+ open files, but the system allows "
                                                "this program \\d+ \\(ulimit -n\\); raise the limit(.*)\n$"));
  QString One;
  EXPECT_EQ(Run_Under_Tight_Limit({}, One), Run_Exit::Cannot_Start);
  const QRegularExpressionMatch Single = Needs.match(One);
  ASSERT_TRUE(Single.hasMatch()) << One.toStdString();
  EXPECT_TRUE(Single.captured(1).isEmpty()) << One.toStdString();
  QString Many;
  EXPECT_EQ(Run_Under_Tight_Limit({QStringLiteral("127.0.0.3"), QStringLiteral("127.0.0.4")}, Many),
            Run_Exit::Cannot_Start);
  const QRegularExpressionMatch Several = Needs.match(Many);
  ASSERT_TRUE(Several.hasMatch()) << Many.toStdString();
  EXPECT_EQ(Several.captured(1), " or run fewer devices at once with --parallel");
}
#endif

#ifndef _WIN32
// --keep-addresses makes each device's copy before anything else of the run
// and says so; the copies go with the run, also with one that then cannot
// start, and a copy that cannot be made stops the run.
TEST_F(Cli_Run_Test, Configuration_Copies_Are_Made_Said_And_Removed_Before_The_Run) {
  const QString Bank = Image(QStringLiteral("bank.bin"), 2560);
  const TJob Job = Job_Of(J::Job(J::Operation(Bank, "0x68000", "2")));
  const QString Temp = Dir.filePath(QStringLiteral("tmp"));
  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("tmp")));
  const QByteArray Was_Temp = qgetenv("TMPDIR");
  Table_Resolver Resolver{{"qd-group", {"239.1.1.1"}}};
  const auto Run_Keeping_Addresses = [&](const QStringList &Devices, QString &Err_Text) {
    QString Out_Text;
    QTextStream Out(&Out_Text), Err(&Err_Text);
    TCli_Run_Options Options;
    Options.Devices = Devices;
    Options.Hosts = std::make_shared<THost_Names>(Resolver);
    Options.Configuration = TConfiguration_Mode::Keep_Addresses;
    Options.Trace_File = Dir.filePath(QStringLiteral("gone/trace.txt"));
    TJob Copy = Job;
    qputenv("TMPDIR", QFile::encodeName(Temp));
    EXPECT_EQ(QDir::tempPath(), Temp);
    const int Code = Run_Job(Copy, Dir.path() + u'/', Options, Out, Err);
    qputenv("TMPDIR", Was_Temp);
    EXPECT_TRUE(Out_Text.isEmpty()) << Out_Text.toStdString();
    EXPECT_TRUE(QDir(Temp).isEmpty());
    return Code;
  };
  QString Made;
  EXPECT_EQ(Run_Keeping_Addresses({QStringLiteral("127.0.0.3"), QStringLiteral("127.0.0.4")}, Made),
            Run_Exit::Cannot_Start);
  EXPECT_EQ(Made.toStdString(),
            ("uplinda-cli: each device's configuration image carries that device's own address (the report names "
             "it)\nuplinda-cli: cannot write the trace " +
             Native_Path(Dir.filePath(QStringLiteral("gone/trace.txt"))) + ": the folder " +
             Native_Path(Dir.filePath(QStringLiteral("gone"))) + " does not exist\n")
                .toStdString());

  QString Not_Made;
  EXPECT_EQ(Run_Keeping_Addresses({QStringLiteral("127.0.0.3"), QStringLiteral("qd-group")}, Not_Made),
            Run_Exit::Cannot_Start);
  EXPECT_EQ(Not_Made.toStdString(), "uplinda-cli: qd-group is no IPv4 address that a configuration image can hold\n");
}
#endif

TStatus_Report Writing(int Percent) {
  return {Init_Code::OK, Bank_Code::Write_In_Progress, Bank_Code::Waiting, Percent};
}

// What a log gets for one transfer: a report per block, 18 of them per
// percent, and the same again.
std::vector<TStatus_Report> Transfer_Reports() {
  std::vector<TStatus_Report> Reports{{Init_Code::OK, Bank_Code::Waiting, Bank_Code::Waiting, 0}};
  for (int Percent = 0; Percent <= Progress_Full; ++Percent)
    for (int Block = 0; Block < 18; ++Block)
      Reports.push_back(Writing(Percent));
  Reports.push_back({Init_Code::OK, Bank_Code::OK, Bank_Code::Waiting, Progress_Full});
  return Reports;
}

TEST(Run_Display, A_Log_Gets_A_Line_Per_Status_Change_And_Whole_Percent) {
  QString Text;
  QTextStream Out(&Text);
  const TJob Job;
  TRun_Display Display(Out, TOutput_Form::Log, false, {QStringLiteral("10.0.0.1")}, {&Job});
  Display.Begin({TStatus_Report{}});
  for (const TStatus_Report &R : Transfer_Reports())
    Display.Report(0, R, 0);
  Display.Finish();
  const QStringList Lines = Text.split(u'\n', Qt::SkipEmptyParts);
  // The start, INIT OK, "Write in Progress" at 0 %, 1 % to 100 %, OK.
  ASSERT_EQ(Lines.size(), 1 + 1 + 1 + Progress_Full + 1) << Text.toStdString();
  for (qsizetype I = 1; I < Lines.size(); ++I)
    EXPECT_NE(Lines[I], Lines[I - 1]);
  EXPECT_EQ(Lines[3], "INIT: OK | FIRMWARE: Write in Progress... | PROJECT: Waiting... | 1%");
  EXPECT_EQ(Lines.last(), "INIT: OK | FIRMWARE: OK | PROJECT: Waiting... | 100%");
}

// On a terminal each phase leaves its full bar and then the next status
// line: no empty bar of the phase that starts again from 0 %, and no tail of
// a longer bar behind a shorter one.
TEST(Run_Display, A_Terminal_Keeps_No_Stale_Empty_Bar_Between_Phases) {
  QString Text;
  QTextStream Out(&Text);
  const TJob Job;
  TRun_Display Display(Out, TOutput_Form::Terminal, false, {QStringLiteral("10.0.0.1")}, {&Job});
  Display.Begin({TStatus_Report{}});
  const auto Phase = [&](std::uint8_t Firmware, std::uint8_t Project) {
    for (int Percent = 0; Percent <= Progress_Full; ++Percent)
      Display.Report(0, {Init_Code::OK, Firmware, Project, Percent}, 0);
    // The engine sets the progress back before it reports the next status.
    Display.Report(0, {Init_Code::OK, Firmware, Project, 0}, 0);
  };
  Display.Report(0, {Init_Code::OK, Bank_Code::Waiting, Bank_Code::Waiting, 0}, 0);
  Phase(Bank_Code::Write_In_Progress, Bank_Code::Waiting);
  Phase(Bank_Code::Read_In_Progress, Bank_Code::Waiting);
  Display.Report(0, {Init_Code::OK, Bank_Code::OK, Bank_Code::Waiting, 100}, 0);
  Display.Report(0, {Init_Code::OK, Bank_Code::OK, Bank_Code::Waiting, 0}, 0);
  Phase(Bank_Code::OK, Bank_Code::Write_In_Progress);
  Display.Report(0, {Init_Code::OK, Bank_Code::OK, Bank_Code::OK, 100}, 0);
  Display.Finish();
  Out.flush();
  // What a terminal shows of each line: what follows its last carriage return.
  QStringList Shown;
  for (const QString &Line : Text.split(u'\n', Qt::SkipEmptyParts))
    Shown << Line.mid(Line.lastIndexOf(u'\r') + 1);
  const QStringList Bars = Shown.filter(QStringLiteral("] "));
  ASSERT_EQ(Bars.size(), 3) << Text.toStdString();
  for (const QString &Bar : Bars)
    EXPECT_TRUE(Bar.startsWith(QStringLiteral("[") + QString(30, u'#') + QStringLiteral("] 100%"))) << Bar.toStdString();
  EXPECT_EQ(Shown.last(), "INIT: OK | FIRMWARE: OK | PROJECT: OK | 100%");
  for (const QString &Line : Shown)
    EXPECT_FALSE(Line.contains(QStringLiteral("]   0%"))) << Line.toStdString();
}

TEST(Run_Display, Many_Devices_In_A_Log_Give_A_Line_Per_Status_Change_With_The_Address) {
  QString Text;
  QTextStream Out(&Text);
  const TJob Job;
  TRun_Display Display(Out, TOutput_Form::Log, true, {QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2")}, {&Job, &Job});
  Display.Begin({TStatus_Report{}, TStatus_Report{}});
  for (const TStatus_Report &R : Transfer_Reports()) {
    Display.Report(0, R, 0);
    Display.Report(1, R, 0);
  }
  const QStringList Lines = Text.split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(Lines.size(), 2 * 4) << Text.toStdString();
  EXPECT_EQ(Lines[5], "10.0.0.2  INIT: OK | FIRMWARE: Write in Progress... | PROJECT: Waiting... | 0%");
}

TEST(Run_Display, Json_Lines_Parse_And_End_With_The_Result) {
  QString Text;
  QTextStream Out(&Text);
  const TJob Job;
  TRun_Display Display(Out, TOutput_Form::Json, true, {QStringLiteral("10.0.0.1")}, {&Job});
  Display.Begin({TStatus_Report{}});
  for (const TStatus_Report &R : Transfer_Reports())
    Display.Report(0, R, 1234);
  const TStatus_Report Last{Init_Code::OK, Bank_Code::Error, Bank_Code::Waiting, 37};
  TDevice_End End_Of_Run;
  End_Of_Run.Result = QStringLiteral("failed");
  End_Of_Run.Exit_Code = Run_Exit::Transfer_Error;
  End_Of_Run.Time_Ms = 900;
  End_Of_Run.Bytes_Written = 4096;
  End_Of_Run.Operations = {QJsonObject{{"operation", 1}, {"written", false}}};
  Display.Ended(0, Last, End_Of_Run, 2000);
  const QStringList Lines = Text.split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(Lines.size(), 1 + 1 + 1 + Progress_Full + 1 + 1);
  QStringList Events;
  for (const QString &Line : Lines) {
    QJsonParseError Error;
    const QJsonObject O = QJsonDocument::fromJson(Line.toUtf8(), &Error).object();
    ASSERT_EQ(Error.error, QJsonParseError::NoError) << Line.toStdString();
    EXPECT_EQ(O.value("device").toString(), "10.0.0.1");
    Events << O.value("event").toString();
  }
  EXPECT_EQ(Events.count("status"), 4);
  EXPECT_EQ(Events.count("progress"), Progress_Full);
  const QJsonObject End = QJsonDocument::fromJson(Lines.last().toUtf8()).object();
  EXPECT_EQ(QJsonDocument(End).toJson(QJsonDocument::Compact),
            R"({"bytes_read":0,"bytes_written":4096,"device":"10.0.0.1","event":"end","exit_code":7,)"
            R"("firmware":{"state":5,"text":"Error"},"init":{"state":1,"text":"OK"},)"
            R"("operations":[{"operation":1,"written":false}],"percent":37,)"
            R"("project":{"state":1,"text":"Waiting..."},"result":"failed","time_ms":2000})");
}

}  // namespace
