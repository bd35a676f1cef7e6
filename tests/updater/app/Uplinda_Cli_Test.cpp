#include "updater/app/Uplinda_Cli.h"
#include "updater/app/Uplinda_Cli_Run.h"

#include "updater/job/Job_Text_Builder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace J = Job_Text;

class Uplinda_Cli_Test : public ::testing::Test {
protected:
  QString Write(const QString &Name, const QByteArray &Bytes) {
    const QString Path = Dir.filePath(Name);
    QFile F(Path);
    EXPECT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Bytes);
    return Path;
  }
  QString Image(const QString &Name, int Size) { return Write(Name, QByteArray(Size, '\x5A')); }

  int Run(const QStringList &Arguments) {
    Out.clear();
    Err.clear();
    QTextStream O(&Out), E(&Err);
    return Uplinda_Cli(Arguments, Dir.path() + QLatin1Char('/'), O, E);
  }

  QTemporaryDir Dir;
  QString Out;
  QString Err;
};

TEST_F(Uplinda_Cli_Test, Unreadable_Missing_Job_And_Bad_Usage_Exit_Non_Zero) {
  const QString Bad = Write(QStringLiteral("bad.xml"), J::Job({}, {"Boot_Port"}).toUtf8());
  EXPECT_EQ(Run({QStringLiteral("--check"), Bad}), Cli_Exit::Unreadable);
  EXPECT_TRUE(Out.isEmpty());
  EXPECT_EQ(Err, "Cannot read the job file " + QDir::toNativeSeparators(Bad) + ": missing mandatory element Boot_Port\n");

  EXPECT_EQ(Run({QStringLiteral("--check")}), Cli_Exit::No_Job_File);
  EXPECT_TRUE(Err.contains(QDir::toNativeSeparators(Dir.filePath("Uplinda.xml"))));
  // Without --check it runs the job beside it, and there is none.
  EXPECT_EQ(Run({}), Cli_Exit::No_Job_File);
  EXPECT_EQ(Run({QStringLiteral("--run")}), Cli_Exit::Usage);
  EXPECT_EQ(Run({QStringLiteral("--trace")}), Cli_Exit::Usage);
  EXPECT_EQ(Run({QStringLiteral("--check"), Bad, Bad}), Cli_Exit::Usage);
  EXPECT_TRUE(Err.contains("usage: uplinda-cli [--trace FILE]")) << Err.toStdString();
  // What goes into many devices' configuration banks: one word, with --devices.
  EXPECT_EQ(Run({QStringLiteral("--keep-addresses"), Bad}), Cli_Exit::Usage);
  EXPECT_TRUE(Err.contains("go with --devices")) << Err.toStdString();
  EXPECT_EQ(Run({QStringLiteral("--devices"), QStringLiteral("127.0.0.5"), QStringLiteral("--keep-addresses"),
                 QStringLiteral("--same-configuration"), Bad}),
            Cli_Exit::Usage);
  EXPECT_TRUE(Err.contains("exclude each other")) << Err.toStdString();
}

// An option given twice or with an empty value is not understood: a script
// that builds "--devices $LIST" from an empty list runs nothing, rather than
// the job's own device alone; the second of two lists is no silent choice.
TEST_F(Uplinda_Cli_Test, Exit_Codes_Table_Names_Every_Code_The_Program_Ends_With_Once) {
  ASSERT_EQ(Run({QStringLiteral("--exit-codes")}), Cli_Exit::OK);
  const QStringList Lines = Out.split(u'\n', Qt::SkipEmptyParts);
  ASSERT_GE(Lines.size(), 2);
  EXPECT_EQ(Lines[0], "| exit code | meaning |");
  std::vector<int> Listed;
  const QRegularExpression Row(QStringLiteral("^\\| (\\d+) \\| [^|]+ \\|$"));
  for (qsizetype I = 2; I < Lines.size(); ++I) {
    const QRegularExpressionMatch M = Row.match(Lines[I]);
    ASSERT_TRUE(M.hasMatch()) << Lines[I].toStdString();
    Listed.push_back(M.captured(1).toInt());
  }
  const std::vector<int> Codes = {Run_Exit::OK,
                                  Cli_Exit::Unreadable,
                                  Cli_Exit::Usage,
                                  Cli_Exit::No_Job_File,
                                  Run_Exit::Device_Not_Found,
                                  Run_Exit::Protection_Refused,
                                  Run_Exit::File_Not_Found,
                                  Run_Exit::Transfer_Error,
                                  Run_Exit::Error_After_Read,
                                  Run_Exit::IO_Link_Error,
                                  Run_Exit::Not_Finished,
                                  Run_Exit::Some_Devices_Failed,
                                  Run_Exit::Cannot_Start,
                                  Run_Exit::Output_Not_Written,
                                  Run_Exit::Interrupted};
  EXPECT_EQ(Listed, Codes);
  EXPECT_EQ(Run_Exit::Job_Refused, Cli_Exit::Unreadable);

  // --help wraps each meaning under its code, within 79 columns.
  ASSERT_EQ(Run({QStringLiteral("--help")}), Cli_Exit::OK);
  EXPECT_TRUE(Out.contains("\n  4    device not found\n  5    protection value refused\n")) << Out.toStdString();
  EXPECT_TRUE(Out.endsWith("\n  130  interrupted by Ctrl-C\n")) << Out.toStdString();
  for (const QString &L : Out.mid(Out.indexOf("\nExit codes:\n")).split(u'\n'))
    EXPECT_LE(L.size(), 79) << L.toStdString();
  // Only alone: beside a job it is an option not understood.
  EXPECT_EQ(Run({QStringLiteral("--exit-codes"), QStringLiteral("job.xml")}), Cli_Exit::Usage);
}

// A command line and the reason uplinda-cli gives for refusing it.
struct TUsage_Case {
  QStringList Arguments;
  const char *Reason;
};

TEST_F(Uplinda_Cli_Test, Repeated_Or_Empty_Options_Exit_2_With_The_Reason) {
  const QString Garbled = Dir.filePath(QStringLiteral("report")) + QChar(QChar::ReplacementCharacter);
  const TUsage_Case Cases[] = {
      {{"--devices", ""}, "--devices needs a value"},
      {{"--devices", "10.0.0.1", "--devices", "10.0.0.2"}, "--devices is given more than once"},
      {{"--trace", "", "job.xml"}, "--trace needs a value"},
      {{"--json", "--report", "r.json", "--json"}, "--json is given more than once"},
      {{"--report", Garbled}, "--report takes a value that is valid in the system's encoding"},
  };
  for (const auto &C : Cases) {
    EXPECT_EQ(Run(C.Arguments), Cli_Exit::Usage) << C.Reason;
    EXPECT_TRUE(Err.startsWith(QStringLiteral("uplinda-cli: ") + QString::fromLatin1(C.Reason) + u'\n'))
        << Err.toStdString();
  }
}

// Options that do not go together, or values that are no such thing, exit
// 2 with the first reason the command line gives, then the usage. A value
// is taken as it comes, even one that looks like an option.
TEST_F(Uplinda_Cli_Test, Options_That_Do_Not_Fit_Exit_2_With_The_First_Reason) {
  const QString Garbled = Dir.filePath(QStringLiteral("job")) + QChar(QChar::ReplacementCharacter);
  const TUsage_Case Cases[] = {
      {{"--run"}, "unknown option --run"},
      {{"-h"}, "unknown option -h"},
      {{"a.xml", "b.xml"}, "one job file at most"},
      {{Garbled}, "the job file's path is not valid in the system's encoding"},
      {{"--check", "--json"}, "--check takes only the job file"},
      {{"--check", "--trace", "t.txt"}, "--check takes only the job file"},
      {{"--report", "r.json", "--check"}, "--check takes only the job file"},
      {{"--check", "--devices", "10.0.0.1"}, "--check takes only the job file"},
      {{"--trace", "--check", "--check"}, "--check takes only the job file"},
      {{"--check", "--json", "a.xml", "b.xml"}, "one job file at most"},
      {{"--devices", "10.0.0.1", "--parallel", "0"}, "--parallel takes a count of 1 to 1024, with --devices"},
      {{"--devices", "10.0.0.1", "--parallel", "1025"}, "--parallel takes a count of 1 to 1024, with --devices"},
      {{"--devices", "10.0.0.1", "--parallel", "two"}, "--parallel takes a count of 1 to 1024, with --devices"},
      {{"--parallel", "4"}, "--parallel takes a count of 1 to 1024, with --devices"},
      {{"--parallel", "0", "--keep-addresses"}, "--parallel takes a count of 1 to 1024, with --devices"},
      {{"--same-configuration"}, "--keep-addresses and --same-configuration go with --devices"},
      {{"--keep-addresses", "--local-address", "x"}, "--keep-addresses and --same-configuration go with --devices"},
      {{"--local-address", "127.0.0"}, "--local-address takes an IPv4 address of four decimal parts"},
      {{"--local-address", "x", "--devices", "10.0.0.256"}, "--local-address takes an IPv4 address of four decimal parts"},
      {{"--devices", "10.0.0.256"}, "\"10.0.0.256\" is no IPv4 address"},
      {{"--devices", "10.0.0.1,10.0.0.1"}, "the device 10.0.0.1 is listed twice"},
  };
  for (const auto &C : Cases) {
    EXPECT_EQ(Run(C.Arguments), Cli_Exit::Usage) << C.Reason;
    EXPECT_TRUE(Err.startsWith(QStringLiteral("uplinda-cli: ") + QString::fromUtf8(C.Reason)))
        << Err.toStdString();
    EXPECT_EQ(Err.count(QStringLiteral("uplinda-cli: ")), 1) << Err.toStdString();
    EXPECT_TRUE(Err.contains(QStringLiteral("\nusage: uplinda-cli [--trace FILE]"))) << Err.toStdString();
    EXPECT_TRUE(Out.isEmpty()) << Out.toStdString();
  }
  // What the options allow goes on to the job, and there is none here.
  for (const QStringList &Fits : {QStringList{"--devices", "10.0.0.1", "--parallel", "1024", "--same-configuration"},
                                  QStringList{"--local-address", "127.0.0.1", "--json"},
                                  QStringList{"--trace", "--json", "--json"}}) {
    EXPECT_EQ(Run(Fits), Cli_Exit::No_Job_File) << Fits.join(u' ').toStdString() << Err.toStdString();
  }
}

// What --check prints for each kind of job: Check_Golden_Test.cpp and the
// cases in tests/data/jobs.

// The run checks the images before it sends anything: a device listening at
// the job's address gets no datagram.
TEST_F(Uplinda_Cli_Test, A_Run_Whose_Images_Overlap_Exits_1_Before_Sending) {
  QUdpSocket Device;
  ASSERT_TRUE(Device.bind(QHostAddress(QStringLiteral("127.%1.0.9").arg(20 + getpid() % 200)), 0));
  const QString Port = QString::number(Device.localPort());
  const QString Firmware = Image(QStringLiteral("QF-5120.sim"), 393'216 + 1);
  const QString Bank = Image(QStringLiteral("bank.bin"), 2560);
  const QString Job = Write(QStringLiteral("Uplinda.xml"),
                            J::Job(J::Operation(Firmware, "0x8000", "1") + J::Operation(Bank, "0x68000", "2"), {},
                                   {{"IP_Address_Dev", Device.localAddress().toString()},
                                    {"Application_Port", Port},
                                    {"Boot_Port", Port},
                                    {"Boot_Port_Sec", "0"}})
                                .toUtf8());
  EXPECT_EQ(Run({Job}), Cli_Exit::Unreadable);
  EXPECT_TRUE(Err.startsWith("uplinda-cli: The job is not started")) << Err.toStdString();
  EXPECT_TRUE(Err.contains("uplinda-cli: main list: the images of operations 1 and 2 overlap in flash at "
                           "0x68000..0x68000\n"))
      << Err.toStdString();
  EXPECT_FALSE(Device.waitForReadyRead(100));
}

#ifndef _WIN32
// --check looks at an image without opening it: a FIFO would hold it for a
// writer, a device it would take for an image of no size.
TEST_F(Uplinda_Cli_Test, Check_Tells_An_Image_That_Is_No_Regular_File) {
  const QString Fifo = Dir.filePath(QStringLiteral("QF-5120.sim"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(Fifo).constData(), 0600), 0);
  const QString Job = Write(QStringLiteral("Uplinda.xml"),
                            J::Job(J::Operation(Fifo, "0x8000", "1") + J::Operation("/dev/zero", "0x68000", "2"))
                                .toUtf8());
  EXPECT_EQ(Run({QStringLiteral("--check"), Job}), Cli_Exit::OK);
  EXPECT_TRUE(Out.contains("    image: a FIFO (named pipe), not a regular file (a run refuses it)\n")) << Out.toStdString();
  EXPECT_TRUE(Out.contains("    image: a character device, not a regular file (a run refuses it)\n")) << Out.toStdString();
}
#endif

}  // namespace
