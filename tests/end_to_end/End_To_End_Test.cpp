// The whole road on real sockets: fenrik-cli prepares the image and the job,
// qd5120-sim plays the device on a loopback address of the test's own,
// uplinda-cli runs the job, and the test reads the simulator's flash afterwards. Every process is bounded in
// time and killed at the end of its test.

#include "updater/app/Uplinda_Cli.h"
#include "updater/app/Uplinda_Cli_Run.h"
#include "updater/runner/Device_Lock.h"

#include "support/Full_Disk.h"
#include "support/Loopback_Address.h"
#include "Stage_Fixture.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>
#include <QtEndian>

#include <memory>
#include <ostream>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

using End_To_End::Configuration_Address;
using End_To_End::Dist;
using End_To_End::Firmware_Address;
using End_To_End::Read;
using End_To_End::Start_Limit_Ms;
using End_To_End::Write;

constexpr qint64 Firmware_Size = 64 * 1024;

class End_To_End_Test : public End_To_End::TStage_Fixture {
protected:
  End_To_End_Test() : TStage_Fixture(60'000) {}

  void SetUp() override {
    TStage_Fixture::SetUp();
    if (Not_Set_Up())
      return;
    Device_Address = Pick_Loopback_Address();
    ASSERT_FALSE(Device_Address.isEmpty()) << "no free loopback address for the simulated device";
    // The updater's own side: its port 2007 is the test's alone.
    Local_Address = Pick_Loopback_Address({2007}, 1);
    ASSERT_FALSE(Local_Address.isEmpty()) << "no loopback address with UDP port 2007 free";
    ASSERT_NE(Local_Address, Device_Address);
    Use_Firmware(Firmware_Size, 5120);
  }

  void Write_Job(const QStringList &Extra = {}) {
    ASSERT_EQ(Run_Tool(QStringLiteral("fenrik-cli"),
                       QStringList{QStringLiteral("write-job"), QStringLiteral("--address"), Device_Address,
                                   QStringLiteral("--config"), Path("PROJECTS/Stage"),
                                   QStringLiteral("--program-dir"), Dir.path()} +
                           Extra),
              0)
        << Tool_Err.constData();
  }

  void Start_Sim(const QStringList &Options = {}) {
    Sim = std::make_unique<QProcess>();
    Sim->setProcessChannelMode(QProcess::MergedChannels);
    Sim->start(Dist + QStringLiteral("/qd5120-sim"),
               QStringList{QStringLiteral("--address"), Device_Address, QStringLiteral("--flash"),
                           Path("flash.bin"), QStringLiteral("--latency"), QStringLiteral("0"),
                           QStringLiteral("--run-for"), QStringLiteral("120")} +
                   Options);
    ASSERT_TRUE(Sim->waitForStarted(Start_Limit_Ms));
    // Ready once it has said where it listens.
    QElapsedTimer Waited;
    Waited.start();
    const QByteArray Ready = "listening on " + Device_Address.toLatin1() + ":10000";
    while (!Sim_Output.contains(Ready) && Waited.elapsed() < Start_Limit_Ms) {
      Sim->waitForReadyRead(100);
      Sim_Output += Sim->readAll();
    }
    ASSERT_TRUE(Sim_Output.contains(Ready)) << Sim_Output.constData();
  }

  // Stops the simulator so that it writes its flash file, and returns it.
  QByteArray Stop_Sim_And_Read_Flash() {
    Sim->terminate();
    EXPECT_TRUE(Sim->waitForFinished(Start_Limit_Ms));
    Sim.reset();
    return Read(Path("flash.bin"));
  }

  int Run_Uplinda(const std::function<void(QProcess &)> &While_Running = {}) {
    Tool_Out.clear();
    const End_To_End::TProgram_Run Run = End_To_End::Watch_Program(
        Dist + QStringLiteral("/uplinda-cli"),
        QStringList{QStringLiteral("--local-address"), Local_Address} + Output_Options +
            QStringList{Path("Uplinda.xml")},
        Run_Limit_Ms, Tool_Out, While_Running);
    Tool_Err = Run.Err;
    return Run.Exit;
  }

  // Changes the job fenrik-cli wrote, as a hand-made job would differ.
  void Edit_Job(const QByteArray &From, const QByteArray &To) {
    QByteArray Job = Read(Path("Uplinda.xml"));
    ASSERT_TRUE(Job.contains(From)) << Job.constData();
    Write(Path("Uplinda.xml"), Job.replace(From, To));
  }

  QString Device_Address;
  QString Local_Address;
  QStringList Output_Options{QStringLiteral("--trace"), Path("trace.txt")};
  QByteArray Sim_Output;
};

// Every part written with leading zeros ("127.079.159.029"): the socket
// layer would read them as octal or as no address at all. The update goes to
// the device at the decimal address, and only there.
TEST_F(End_To_End_Test, An_Address_With_Leading_Zeros_Updates_The_Device_At_Its_Decimal_Address) {
  QStringList Padded;
  for (const QString &Part : Device_Address.split(u'.'))
    Padded << Part.rightJustified(3, u'0');
  const QString Device_Address_As_Given = Device_Address;
  Device_Address = Padded.join(u'.');
  Write_Job();
  Device_Address = Device_Address_As_Given;
  EXPECT_TRUE(Read(Path("Uplinda.xml")).contains("<IP_Address_Dev>" + Padded.join(u'.').toLatin1() + "<"));
  Start_Sim();
  ASSERT_EQ(Run_Uplinda(), Run_Exit::OK) << Tool_Out.constData() << Tool_Err.constData();
  const QByteArray Flash = Stop_Sim_And_Read_Flash();
  EXPECT_EQ(Flash.mid(Firmware_Address, Firmware_Size), Firmware);
  EXPECT_EQ(Flash.mid(Configuration_Address, Bank.size()), Bank);
  EXPECT_TRUE(Read(Path("trace.txt")).contains(Device_Address.toLatin1() + ":10000"));
}

TEST_F(End_To_End_Test, Fenriks_Job_Writes_Both_Images_With_Read_Back) {
  Write_Job();
  Start_Sim();
  ASSERT_EQ(Run_Uplinda(), Run_Exit::OK) << Tool_Out.constData() << Tool_Err.constData();
  EXPECT_TRUE(Tool_Out.contains("FIRMWARE: OK | PROJECT: OK")) << Tool_Out.constData();
  const QByteArray Flash = Stop_Sim_And_Read_Flash();
  EXPECT_EQ(Flash.mid(Firmware_Address, Firmware_Size), Firmware);
  EXPECT_EQ(Flash.mid(Configuration_Address, Bank.size()), Bank);
  const QByteArray Trace = Read(Path("trace.txt"));
  EXPECT_TRUE(Trace.contains("sent to  " + Device_Address.toLatin1() + ":10000")) << Trace.left(400).constData();
  EXPECT_TRUE(Trace.contains("got from " + Device_Address.toLatin1() + ":2008"));
}

// A simulator that polls after each request instead of sleeping answers
// the same, and the trace gives each send call's own length.
TEST_F(End_To_End_Test, A_Polling_Device_Takes_The_Same_Bytes_And_The_Trace_Times_Each_Send_Call) {
  Write_Job();
  Start_Sim({QStringLiteral("--poll-us"), QStringLiteral("500")});
  ASSERT_EQ(Run_Uplinda(), Run_Exit::OK) << Tool_Out.constData() << Tool_Err.constData();
  const QByteArray Flash = Stop_Sim_And_Read_Flash();
  EXPECT_EQ(Flash.mid(Firmware_Address, Firmware_Size), Firmware);
  EXPECT_EQ(Flash.mid(Configuration_Address, Bank.size()), Bank);
  const QString Trace = QString::fromLatin1(Read(Path("trace.txt")));
  const QRegularExpression Sent(QStringLiteral("sent to  %1:10000 .* \\[send call \\d+\\.\\d us\\]\\n")
                                    .arg(QRegularExpression::escape(Device_Address)));
  EXPECT_TRUE(Sent.match(Trace).hasMatch()) << qPrintable(Trace.left(600));
  EXPECT_FALSE(Trace.contains(QRegularExpression(QStringLiteral("got from [^\\n]*send call"))))
      << "a received datagram has no send call";
}

// The loader answers to port 2007 of the updater's address, here the
// test's own.
TEST_F(End_To_End_Test, A_Device_On_Its_Second_Boot_Port) {
  Write_Job({QStringLiteral("--no-firmware")});
  Start_Sim({QStringLiteral("--boot-ports"), QStringLiteral("2007")});
  ASSERT_EQ(Run_Uplinda(), Run_Exit::OK) << Tool_Out.constData() << Tool_Err.constData();
  EXPECT_EQ(Stop_Sim_And_Read_Flash().mid(Configuration_Address, Bank.size()), Bank);
}

// Fenrik's firmware-only job with a firmware of more than 448 KiB: from
// 0x8000 it runs across the protection address 0x78000 and is written as the
// job says. The blocks from 0x78000 on go out with 0x0B, and the run says
// at its start, on stderr and in the trace, that it writes over that address.
TEST_F(End_To_End_Test, A_Firmware_Across_The_Protection_Address_Is_Written_Whole) {
  constexpr qint64 Large_Size = 448 * 1024 + 200;  // ends before its CSS record at 0x78100
  Use_Firmware(Large_Size, 78000);
  Write_Job({QStringLiteral("--no-configuration")});
  Start_Sim();
  ASSERT_EQ(Run_Uplinda(), Run_Exit::OK) << Tool_Out.constData() << Tool_Err.constData();
  EXPECT_TRUE(Tool_Out.contains("FIRMWARE: OK")) << Tool_Out.constData();
  EXPECT_EQ(Stop_Sim_And_Read_Flash().mid(Firmware_Address, Large_Size), Firmware);

  const QByteArray Warning = "main list: the image of operation 1 covers the protection address 0x78000";
  EXPECT_TRUE(Tool_Err.contains("uplinda-cli: warning: " + Warning)) << Tool_Err.constData();
  const QByteArray Trace = Read(Path("trace.txt"));
  EXPECT_TRUE(Trace.startsWith("== warning: " + Warning)) << Trace.left(300).constData();
  // Each block's text as the trace shows it: address, command, 256 bytes.
  EXPECT_TRUE(Trace.contains("|00077F00020100")) << "the last block below 0x78000 goes out with 0x02";
  EXPECT_TRUE(Trace.contains("|000780000B0100")) << "the block at 0x78000 goes out with 0x0B";
  EXPECT_FALSE(Trace.contains("|00078000020100"));
}

TEST_F(End_To_End_Test, A_Refused_Protection_Value_Writes_Nothing) {
  Write_Job();
  Start_Sim({QStringLiteral("--protection"), QStringLiteral("0x78000=0x123")});
  EXPECT_EQ(Run_Uplinda(), Run_Exit::Protection_Refused) << Tool_Out.constData();
  EXPECT_TRUE(Tool_Err.contains("protection value")) << Tool_Err.constData();
  const QByteArray Flash = Stop_Sim_And_Read_Flash();
  EXPECT_EQ(Flash.mid(Firmware_Address, Firmware_Size), QByteArray(Firmware_Size, '\xFF'));
}

TEST_F(End_To_End_Test, A_Device_That_Goes_Silent_Mid_Transfer) {
  Write_Job();
  // It answers 200 requests, a few blocks into the firmware, then no more:
  // a kill from here came too late when the transfer was quick.
  Start_Sim({QStringLiteral("--silent-after"), QStringLiteral("200")});
  const int Exit = Run_Uplinda();
  EXPECT_EQ(Exit, Run_Exit::Transfer_Error) << Tool_Out.constData();
  EXPECT_TRUE(Tool_Out.contains("FIRMWARE: Error")) << Tool_Out.constData();
  EXPECT_TRUE(Tool_Err.contains("tries ran out")) << Tool_Err.constData();
}

TEST_F(End_To_End_Test, A_Missing_Image_File) {
  Write_Job({QStringLiteral("--no-configuration")});
  ASSERT_TRUE(QFile::remove(Path("MASTER/QF-5120.sim")));
  Start_Sim();
  EXPECT_EQ(Run_Uplinda(), Run_Exit::File_Not_Found) << Tool_Out.constData();
  EXPECT_TRUE(Tool_Out.contains("File Firmware not found")) << Tool_Out.constData();
}

// Strangers flood the port 2007 of this test's own uplinda-cli (on its own
// local address, not a 127.0.0.1:2007 that any updater may hold) while it
// writes: it drops them and the run ends as it would have.
TEST_F(End_To_End_Test, A_Flood_Of_Foreign_Datagrams_Changes_Nothing) {
  constexpr int Flood_Count = 100'000;
  Write_Job();
  // Slow enough that the run is still on when the flood has gone out.
  Start_Sim({QStringLiteral("--latency"), QStringLiteral("2")});
  QUdpSocket Stranger;
  ASSERT_TRUE(Stranger.bind(QHostAddress(QStringLiteral("127.0.0.3")), 0));
  int Sent = 0;
  const int Exit = Run_Uplinda([&](QProcess &) {
    if (Sent >= Flood_Count || !Tool_Out.contains("Write in Progress"))
      return;
    for (; Sent < Flood_Count; ++Sent)  // one burst, bounded in count
      Stranger.writeDatagram(QByteArray("O.K."), QHostAddress(Local_Address), 2007);
  });
  EXPECT_EQ(Exit, Run_Exit::OK) << Tool_Out.right(500).constData() << Tool_Err.constData();
  EXPECT_EQ(Sent, Flood_Count);
  // The flood reached the runner during the run, was dropped and counted.
  EXPECT_TRUE(Tool_Err.contains("came from no device of the run and were dropped")) << Tool_Err.constData();
  EXPECT_TRUE(Read(Path("trace.txt")).contains("== dropped "));
  const QByteArray Flash = Stop_Sim_And_Read_Flash();
  EXPECT_EQ(Flash.mid(Firmware_Address, Firmware_Size), Firmware);
  EXPECT_EQ(Flash.mid(Configuration_Address, Bank.size()), Bank);
}

// Another program holds the local port 2007 without sharing it: the run
// refuses at start instead of losing the loader's replies to it. The holder
// takes the port on the test's own local address only, so that updaters of
// other test runs on this machine go on undisturbed.
TEST_F(End_To_End_Test, A_Taken_Local_Boot_Port_Refuses_The_Run) {
  QUdpSocket Holder;
  ASSERT_TRUE(Holder.bind(QHostAddress(Local_Address), 2007, QAbstractSocket::DontShareAddress))
      << Holder.errorString().toStdString();
  Write_Job({QStringLiteral("--no-firmware")});
  Start_Sim();
  EXPECT_EQ(Run_Uplinda(), Run_Exit::Cannot_Start) << Tool_Err.constData();
  EXPECT_TRUE(Tool_Err.contains("another updater on this PC is using UDP port 2007")) << Tool_Err.constData();
  EXPECT_EQ(Stop_Sim_And_Read_Flash().mid(Configuration_Address, Bank.size()), QByteArray(Bank.size(), '\xFF'));
}

// A trace and a report on a full disk: the device is updated, but the run
// does not end as a success, says why, and leaves the earlier report whole.
TEST_F(End_To_End_Test, A_Trace_And_Report_On_A_Full_Disk_Are_No_Success) {
  TFull_Disk Disk;
  if (!Disk.Skip_Reason.isEmpty())
    GTEST_SKIP() << Disk.Skip_Reason.toStdString();
  const QByteArray Earlier_Report = "{\"devices\": [], \"exit_code\": 0}\n";
  Write(Disk.Path(QStringLiteral("report.json")), Earlier_Report);
  ASSERT_TRUE(Disk.Fill());
  Output_Options = {QStringLiteral("--trace"), Disk.Path(QStringLiteral("trace.txt")), QStringLiteral("--report"),
                    Disk.Path(QStringLiteral("report.json"))};
  Write_Job({QStringLiteral("--no-firmware")});
  Start_Sim();
  EXPECT_EQ(Run_Uplinda(), Run_Exit::Output_Not_Written) << Tool_Out.constData() << Tool_Err.constData();
  EXPECT_TRUE(Tool_Err.contains("the trace " + Disk.Path(QStringLiteral("trace.txt")).toUtf8() +
                                " could not be written whole: No space left on device"))
      << Tool_Err.constData();
  EXPECT_TRUE(Tool_Err.contains("cannot write the report")) << Tool_Err.constData();
  EXPECT_TRUE(Tool_Err.contains("the update ended without error, but the trace is not whole: exit code 13"))
      << Tool_Err.constData();
  EXPECT_EQ(Read(Disk.Path(QStringLiteral("report.json"))), Earlier_Report);
  EXPECT_EQ(Stop_Sim_And_Read_Flash().mid(Configuration_Address, Bank.size()), Bank);
}

// A loader that answers, but more slowly than the protection read may
// take: the run says so rather than that the device did not answer.
TEST_F(End_To_End_Test, A_Loader_Too_Slow_For_Its_Protection_Read_Is_Told_As_Such) {
  Write_Job({QStringLiteral("--no-firmware")});
  Start_Sim({QStringLiteral("--latency"), QStringLiteral("600")});
  EXPECT_EQ(Run_Uplinda(), Run_Exit::Device_Not_Found) << Tool_Err.constData();
  EXPECT_TRUE(Tool_Err.contains("answered, but gave no protection value within 500 ms")) << Tool_Err.constData();
}

// A report that could not be written after the run stops the run before it
// begins, when its folder is not there: nothing reaches the device.
TEST_F(End_To_End_Test, A_Report_Into_A_Missing_Folder_Stops_The_Run_Before_It_Begins) {
  Output_Options = {QStringLiteral("--report"), Path("no such folder/report.json")};
  Write_Job({QStringLiteral("--no-firmware")});
  Start_Sim();
  EXPECT_EQ(Run_Uplinda(), Run_Exit::Cannot_Start) << Tool_Err.constData();
  EXPECT_TRUE(Tool_Err.contains("cannot write the report")) << Tool_Err.constData();
  EXPECT_TRUE(Tool_Err.contains("does not exist")) << Tool_Err.constData();
  EXPECT_EQ(Stop_Sim_And_Read_Flash().mid(Configuration_Address, Bank.size()), QByteArray(Bank.size(), '\xFF'));
}

// The report is the proof of what went into each device: the run, the job
// it ran, and for each operation its image, where it went, whether it went
// in whole and how that is known. The JSON end line says the same.
TEST_F(End_To_End_Test, The_Report_Names_Each_Image_Its_Checksum_And_How_It_Was_Verified) {
  Write_Job({QStringLiteral("--no-read-configuration")});
  Output_Options = {QStringLiteral("--json"), QStringLiteral("--report"), Path("report.json")};
  Start_Sim();
  ASSERT_EQ(Run_Uplinda(), Run_Exit::OK) << Tool_Err.constData();
  const QJsonObject Report = QJsonDocument::fromJson(Read(Path("report.json"))).object();
  const auto Sha = [](const QByteArray &Bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(Bytes, QCryptographicHash::Sha256).toHex());
  };
  EXPECT_EQ(Report.value("program_version").toString(), "1.902");
  EXPECT_EQ(Report.value("job_file").toString(), QDir::toNativeSeparators(Path("Uplinda.xml")));
  EXPECT_EQ(Report.value("job_sha256").toString(), Sha(Read(Path("Uplinda.xml"))));
  const QRegularExpression Iso(QStringLiteral("\\A\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d\\z"));
  const QString Start = Report.value("start_time").toString();
  const QString End = Report.value("end_time").toString();
  EXPECT_TRUE(Iso.match(Start).hasMatch()) << Start.toStdString();
  EXPECT_TRUE(Iso.match(End).hasMatch()) << End.toStdString();
  EXPECT_LE(QDateTime::fromString(Start, Qt::ISODateWithMs), QDateTime::fromString(End, Qt::ISODateWithMs));

  const QJsonObject Device = Report.value("devices").toArray().at(0).toObject();
  EXPECT_EQ(Device.value("result").toString(), "OK");
  EXPECT_EQ(Device.value("bytes_written").toInteger(), Firmware_Size + Bank.size());
  const QJsonArray Operations = Device.value("operations").toArray();
  ASSERT_EQ(Operations.size(), 2);
  const struct {
    const char *Image;
    QByteArray Bytes;
    const char *Start_Address;
    const char *Verified;
  } Expected[] = {{"MASTER/QF-5120.sim", Firmware, "0x8000", "read-back"},
                  {"PROJECTS/Stage/bin/bank.bin", Bank, "0x68000", "no"}};
  for (int I = 0; I < 2; ++I) {
    const QJsonObject Op = Operations.at(I).toObject();
    EXPECT_EQ(Op.value("list").toString(), "main");
    EXPECT_EQ(Op.value("operation").toInt(), I + 1);
    EXPECT_EQ(Op.value("image").toString(), QDir::toNativeSeparators(Path(Expected[I].Image)));
    EXPECT_EQ(Op.value("image_size").toInteger(), Expected[I].Bytes.size());
    EXPECT_EQ(Op.value("image_sha256").toString(), Sha(Expected[I].Bytes));
    EXPECT_EQ(Op.value("start_address").toString(), Expected[I].Start_Address);
    EXPECT_TRUE(Op.value("written").toBool());
    EXPECT_EQ(Op.value("verified").toString(), Expected[I].Verified);
  }
  const QJsonObject End_Line = QJsonDocument::fromJson(Tool_Out.trimmed().split('\n').last()).object();
  EXPECT_EQ(End_Line.value("event").toString(), "end");
  EXPECT_EQ(End_Line.value("operations"), QJsonValue(Operations));
}

// Killed (kill -9) while the firmware is read back: the earlier trace and
// report stay whole, no new trace was begun, and what was read carries
// ".partial", never the name of a complete read-back.
TEST_F(End_To_End_Test, A_Killed_Run_Leaves_The_Earlier_Trace_And_Report_And_No_Whole_Looking_Read_Back) {
  const QByteArray Earlier_Trace = "== device 127.0.0.9 ==\nan earlier run\n";
  const QByteArray Earlier_Report = "{\"devices\": [], \"exit_code\": 0}\n";
  Write(Path("trace.txt"), Earlier_Trace);
  Write(Path("report.json"), Earlier_Report);
  Output_Options = {QStringLiteral("--trace"), Path("trace.txt"), QStringLiteral("--report"), Path("report.json")};
  Write_Job();
  Start_Sim({QStringLiteral("--latency"), QStringLiteral("1")});
  bool Killed = false;
  Run_Uplinda([&](QProcess &P) {
    if (!Killed && Tool_Out.contains("FIRMWARE: Read in Progress... | PROJECT: Waiting... | 2%")) {
      P.kill();
      Killed = true;
    }
  });
  ASSERT_TRUE(Killed) << Tool_Out.right(300).constData();
  EXPECT_EQ(Read(Path("trace.txt")), Earlier_Trace);
  EXPECT_EQ(Read(Path("report.json")), Earlier_Report);
  EXPECT_FALSE(QFile::exists(Path("MASTER/BankReadBack.brb")));
  const QByteArray Partial = Read(Path("MASTER/BankReadBack.brb.partial"));
  EXPECT_LT(Partial.size(), Firmware_Size);
  EXPECT_EQ(Partial, Firmware.left(Partial.size()));
  EXPECT_EQ(QDir(Dir.path()).entryList({QStringLiteral("*.ql-save-*")}, QDir::Files | QDir::Hidden), QStringList());
}

#ifndef _WIN32

// Root's scripts: a job to a device node, to /dev/stdout or to a pipe; a
// configuration whose bin/bank.bin is a device node; a report to a full
// device and a trace to /dev/null. The devices take the bytes (or say why
// not) and are devices afterwards. The nodes are made on a private tmpfs,
// never in the real /dev.
TEST_F(End_To_End_Test, Device_Nodes_And_Pipes_In_Place_Of_Files_Stay_What_They_Are) {
  TFull_Disk Disk;
  if (!Disk.Skip_Reason.isEmpty())
    GTEST_SKIP() << Disk.Skip_Reason.toStdString();
  ASSERT_TRUE(QDir(Disk.Dir()).mkpath(QStringLiteral("PROJECTS/Dark/bin")));
  for (const QString &Why : {Disk.Make_Node(QStringLiteral("null"), true, 1, 3),
                             Disk.Make_Node(QStringLiteral("full"), true, 1, 7),
                             Disk.Make_Node(QStringLiteral("PROJECTS/Dark/bin/bank.bin"), true, 1, 3)})
    if (!Why.isEmpty())
      GTEST_SKIP() << Why.toStdString();
  const QString Null = Disk.Path(QStringLiteral("null"));
  const QString Full = Disk.Path(QStringLiteral("full"));
  const QString Dark_Bank = Disk.Path(QStringLiteral("PROJECTS/Dark/bin/bank.bin"));

  EXPECT_EQ(Run_Tool(QStringLiteral("fenrik-cli"), {QStringLiteral("build-image"), Disk.Path("PROJECTS/Dark")}), 0)
      << Tool_Err.constData();
  const QStringList Job_Arguments{QStringLiteral("write-job"), QStringLiteral("--address"), Device_Address,
                                  QStringLiteral("--config"), Path("PROJECTS/Stage"),
                                  QStringLiteral("--program-dir"), Dir.path(), QStringLiteral("--output")};
  EXPECT_EQ(Run_Tool(QStringLiteral("fenrik-cli"), Job_Arguments + QStringList{Null}), 0) << Tool_Err.constData();
  EXPECT_EQ(Run_Tool(QStringLiteral("fenrik-cli"), Job_Arguments + QStringList{QStringLiteral("/dev/stdout")}), 0)
      << Tool_Err.constData();
  EXPECT_TRUE(Tool_Out.startsWith("<Uplinda>")) << Tool_Out.left(200).constData();
  EXPECT_TRUE(Tool_Out.endsWith("</Uplinda>\n/dev/stdout\n")) << Tool_Out.right(200).constData();

  Write_Job({QStringLiteral("--no-firmware")});
  Output_Options = {QStringLiteral("--trace"), Null, QStringLiteral("--report"), Full};
  Start_Sim();
  EXPECT_EQ(Run_Uplinda(), Run_Exit::Output_Not_Written) << Tool_Err.constData();
  EXPECT_TRUE(Tool_Err.contains("uplinda-cli: cannot write the report " + Full.toUtf8() +
                                ": No space left on device\n"))
      << Tool_Err.constData();
  EXPECT_EQ(Stop_Sim_And_Read_Flash().mid(Configuration_Address, Bank.size()), Bank);
  for (const QString &Node : {Null, Full, Dark_Bank})
    EXPECT_EQ(TFull_Disk::Node_Kind(Node), 'c') << Node.toStdString();
}

// Output that goes nowhere is no success: a full disk under stdout ends
// each program with its "could not be written" exit and one line on stderr.
TEST_F(End_To_End_Test, A_Stdout_That_Cannot_Be_Written_Is_No_Success) {
  TFull_Disk Disk;
  if (!Disk.Skip_Reason.isEmpty())
    GTEST_SKIP() << Disk.Skip_Reason.toStdString();
  Write_Job();
  ASSERT_TRUE(Disk.Fill());
  const QString Out_File = Disk.Path(QStringLiteral("out.txt"));
  const QByteArray No_Space = ": the output could not be written: No space left on device\n";
  EXPECT_EQ(Run_Tool(QStringLiteral("fenrik-cli"), {QStringLiteral("build-image"), Path("PROJECTS/Stage")}, Out_File),
            1);
  EXPECT_EQ(Tool_Err, "fenrik-cli" + No_Space);
  EXPECT_EQ(Run_Tool(QStringLiteral("uplinda-cli"), {QStringLiteral("--check"), Path("Uplinda.xml")}, Out_File),
            Run_Exit::Output_Not_Written);
  EXPECT_EQ(Tool_Err, "uplinda-cli" + No_Space);
}

#endif

// A name holding terminal control (a configuration named with ESC
// sequences, a job naming such a file) is printed escaped, on stdout and on
// stderr: it cannot drive the terminal.
TEST_F(End_To_End_Test, Names_With_Control_Characters_Are_Printed_Escaped) {
  const QString Name = QStringLiteral("PROJECTS/\x1b]0;owned\x07\x1b[2JStage");
  ASSERT_TRUE(QDir(Dir.path()).mkpath(Name + QStringLiteral("/bin")));
  ASSERT_EQ(Run_Tool(QStringLiteral("fenrik-cli"), {QStringLiteral("build-image"), Path(Name)}), 0)
      << Tool_Err.constData();
  const QByteArray Shown = "PROJECTS/\\x1B]0;owned\\x07\\x1B[2JStage";
  EXPECT_EQ(Tool_Out, (QDir::toNativeSeparators(Dir.path()).toUtf8() + '/' + Shown + "/bin/bank.bin\n"));
  EXPECT_EQ(Run_Tool(QStringLiteral("fenrik-cli"), {QStringLiteral("build-image"), Path(Name) + "x"}), 1);
  EXPECT_TRUE(Tool_Err.contains(Shown + "x is not a folder")) << Tool_Err.constData();

  // A job cannot carry ESC, but it can carry the one-character CSI, U+009B.
  const QString Csi_Name = Dir.filePath(QStringLiteral("PROJECTS/\u009b2JHall"));
  ASSERT_TRUE(QDir().mkpath(Csi_Name + QStringLiteral("/bin")));
  ASSERT_EQ(Run_Tool(QStringLiteral("fenrik-cli"),
                     {QStringLiteral("write-job"), QStringLiteral("--address"), Device_Address, QStringLiteral("--config"),
                      Csi_Name, QStringLiteral("--program-dir"), Dir.path()}),
            0)
      << Tool_Err.constData();
  EXPECT_EQ(Run_Tool(QStringLiteral("uplinda-cli"), {QStringLiteral("--check"), Path("Uplinda.xml")}), 0);
  EXPECT_TRUE(Tool_Out.contains("PROJECTS/\\x9B2JHall/bin/bank.bin")) << Tool_Out.constData();
  EXPECT_FALSE(Tool_Out.contains("\xC2\x9B"));
  // A folder is no job file.
  EXPECT_EQ(Run_Tool(QStringLiteral("uplinda-cli"), {QStringLiteral("--check"), Path(Name)}),
            Cli_Exit::No_Job_File);
  EXPECT_TRUE(Tool_Err.contains(Shown)) << Tool_Err.constData();
  for (const QByteArray &Output : {Tool_Out, Tool_Err})
    EXPECT_FALSE(Output.contains('\x1b'));
}

// Two updaters writing one device from different local addresses would
// both end OK with the flash a mix of both images: the second refuses to
// start while the first runs, and the lock goes with the first's process.
TEST_F(End_To_End_Test, A_Second_Updater_For_The_Same_Device_Refuses_To_Start) {
  const QString Other_Local = Pick_Loopback_Address({2007}, 2);
  ASSERT_FALSE(Other_Local.isEmpty()) << "no second loopback address with UDP port 2007 free";
  ASSERT_NE(Other_Local, Local_Address);
  Write_Job({QStringLiteral("--no-firmware")});
  // The first run finds no device yet and goes on asking for it.
  QProcess First;
  First.start(Dist + QStringLiteral("/uplinda-cli"),
              {QStringLiteral("--local-address"), Local_Address, Path("Uplinda.xml")});
  ASSERT_TRUE(First.waitForStarted(Start_Limit_Ms));
  QElapsedTimer Waited;
  Waited.start();
  while (!QFileInfo::exists(Device_Lock_Path(Device_Address)) && Waited.elapsed() < Start_Limit_Ms)
    First.waitForFinished(20);
  ASSERT_TRUE(QFileInfo::exists(Device_Lock_Path(Device_Address)));

  QElapsedTimer Second_Run;
  Second_Run.start();
  const End_To_End::TProgram_Run Second = End_To_End::Run_Program(
      Dist + QStringLiteral("/uplinda-cli"), {QStringLiteral("--local-address"), Other_Local, Path("Uplinda.xml")},
      Run_Limit_Ms);
  EXPECT_EQ(Second.Exit, Run_Exit::Cannot_Start) << Second.Err.constData();
  EXPECT_LT(Second_Run.elapsed(), Start_Limit_Ms);
  EXPECT_TRUE(Second.Err.contains("uplinda-cli: another updater on this PC is updating the device " +
                                  Device_Address.toUtf8()))
      << Second.Err.constData();
  EXPECT_TRUE(Second.Out.isEmpty()) << Second.Out.constData();

  First.kill();
  ASSERT_TRUE(First.waitForFinished(Start_Limit_Ms));
  Start_Sim();
  Output_Options.clear();
  ASSERT_EQ(Run_Uplinda(), Run_Exit::OK) << Tool_Err.constData();
  EXPECT_EQ(Stop_Sim_And_Read_Flash().mid(Configuration_Address, Bank.size()), Bank);
}

// A classic loader drops the top byte of an address: the firmware at
// 0x1070000 would land at 0x70000 and the run end OK. It is refused
// before a block goes out, and the flash there stays erased.
TEST_F(End_To_End_Test, An_Image_Beyond_The_Loaders_Addresses_Is_Not_Written) {
  Write_Job({QStringLiteral("--no-configuration")});
  Edit_Job("<Ope_Start_Address>0x8000</Ope_Start_Address>", "<Ope_Start_Address>0x1070000</Ope_Start_Address>");
  Start_Sim();
  EXPECT_EQ(Run_Uplinda(), Run_Exit::Transfer_Error) << Tool_Out.constData() << Tool_Err.constData();
  EXPECT_TRUE(Tool_Out.contains("FIRMWARE: Error")) << Tool_Out.constData();
  EXPECT_TRUE(Tool_Err.contains("uplinda-cli: Operation 1 of the main list writes beyond the addresses its commands "
                                "can hold: the image at 0x1070000..0x107FFFF lies beyond the 24-bit addresses"))
      << Tool_Err.constData();
  const QByteArray Flash = Stop_Sim_And_Read_Flash();
  // Where the loader would have put it, up to the protection value at 0x78000.
  EXPECT_EQ(Flash.mid(0x70000, 0x8000), QByteArray(0x8000, '\xFF'));
  EXPECT_EQ(Flash.mid(Firmware_Address, Firmware_Size), QByteArray(Firmware_Size, '\xFF'));
}

#ifndef _WIN32
// A FIFO as the image held the engine in open() for a writer that never
// came, beyond Ctrl-C and SIGTERM: the run ends at once and says what it is.
TEST_F(End_To_End_Test, A_FIFO_As_The_Image_Ends_The_Run_At_Once) {
  Write_Job({QStringLiteral("--no-configuration")});
  ASSERT_TRUE(QFile::remove(Path("MASTER/QF-5120.sim")));
  ASSERT_EQ(::mkfifo(QFile::encodeName(Path("MASTER/QF-5120.sim")).constData(), 0600), 0);
  Start_Sim();
  EXPECT_EQ(Run_Uplinda(), Run_Exit::File_Not_Found) << Tool_Out.constData();
  EXPECT_TRUE(Tool_Out.contains("File Firmware not found")) << Tool_Out.constData();
  EXPECT_TRUE(Tool_Err.contains("the image file " + Path("MASTER/QF-5120.sim").toUtf8() +
                                " is a FIFO (named pipe), not a regular file"))
      << Tool_Err.constData();
}
#endif

// A loader of another model answers, and the job has no section for it: the
// run ends as "Device Not Found", and the sentence says who answered. One
// boot port, so that the 51 identifications are asked once.
TEST_F(End_To_End_Test, A_Loader_Of_Another_Model_Is_Named) {
  Write_Job({QStringLiteral("--no-firmware")});
  Edit_Job("<Boot_Port_Sec>2007</Boot_Port_Sec>", "<Boot_Port_Sec>0</Boot_Port_Sec>");
  Start_Sim({QStringLiteral("--loader"), QStringLiteral("ESP32")});
  EXPECT_EQ(Run_Uplinda(), Run_Exit::Device_Not_Found) << Tool_Err.constData();
  EXPECT_TRUE(Tool_Err.contains("it identified itself as ESP32, and the job has no ESP32 section"))
      << Tool_Err.constData();
  EXPECT_FALSE(Tool_Err.contains("did not answer")) << Tool_Err.constData();
}

// A link that repeats or holds replies, or loses them, with writes refused
// right after: a repeated or late "O.K." taken for a refused block's would
// leave a hole in the flash. What such replies put in doubt is read back
// and written again before the device leaves its boot loader, and the run
// ends OK only with both images and the firmware's CSS record in the
// device. The job reads nothing back of its own.
struct TDoubt_Case {
  const char *Name;  // the test's own name
  QStringList Faults;
};

void PrintTo(const TDoubt_Case &C, std::ostream *Out) { *Out << C.Faults.join(u' ').toStdString(); }

// Where the flash first differs from what it must hold: a message short
// enough to read.
::testing::AssertionResult Holds(const QByteArray &Flash, qint64 Address, const QByteArray &Expected) {
  const QByteArray Got = Flash.mid(Address, Expected.size());
  if (Got == Expected)
    return ::testing::AssertionSuccess();
  qsizetype At = 0;
  while (At < Got.size() && Got[At] == Expected[At])
    ++At;
  return ::testing::AssertionFailure() << "the flash differs from 0x" << QByteArray::number(Address + At, 16).data();
}

class Doubtful_Replies : public End_To_End_Test, public ::testing::WithParamInterface<TDoubt_Case> {
protected:
  // What the engine writes at 0x78100 after the firmware: start, end and
  // the sum of every byte sent, the zeros that fill the last block
  // included, each little-endian.
  QByteArray CSS_Record() const {
    std::uint32_t Sum = 0;
    for (const char C : Firmware)
      Sum += static_cast<std::uint8_t>(C);
    QByteArray Record(12, '\0');
    qToLittleEndian<quint32>(Firmware_Address, Record.data());
    qToLittleEndian<quint32>(static_cast<quint32>(Firmware_Address + Firmware.size()), Record.data() + 4);
    qToLittleEndian<quint32>(Sum, Record.data() + 8);
    return Record;
  }
};

TEST_P(Doubtful_Replies, Are_Read_Back_And_The_Device_Holds_Every_Byte) {
  constexpr qint64 CSS_Address = Converter_Map::Firmware_CSS_Address;
  // A last block that the zeros fill up.
  Use_Firmware(20 * 1024 - 100, 2026);
  Write_Job({QStringLiteral("--no-read-firmware"), QStringLiteral("--no-read-configuration")});
  Output_Options << QStringLiteral("--report") << Path("report.json");
  Start_Sim(GetParam().Faults);
  ASSERT_EQ(Run_Uplinda(), Run_Exit::OK) << Tool_Out.constData() << Tool_Err.constData();
  EXPECT_TRUE(Tool_Out.contains("FIRMWARE: OK | PROJECT: OK")) << Tool_Out.constData();
  // Said on stderr, in the trace and in the report.
  const QString Trace = QString::fromLatin1(Read(Path("trace.txt")));
  const QJsonObject Report = QJsonDocument::fromJson(Read(Path("report.json"))).object();
  const QJsonObject Device = Report.value(QStringLiteral("devices")).toArray().at(0).toObject();
  QString Reported;
  for (const QJsonValue &Warning : Device.value(QStringLiteral("warnings")).toArray())
    Reported += Warning.toString() + u'\n';
  for (const char *Said : {"doubtful acknowledgement", "what was in doubt was read back"}) {
    EXPECT_TRUE(Tool_Err.contains(QByteArray("uplinda-cli: warning: ") + Said)) << Tool_Err.constData();
    EXPECT_TRUE(Trace.contains(QStringLiteral("== warning: ") + QLatin1String(Said))) << Said;
    EXPECT_TRUE(Reported.contains(QLatin1String(Said))) << Said;
  }
  EXPECT_TRUE(Tool_Err.contains("the device holds every byte the run wrote")) << Tool_Err.constData();
  // The reads went out on the wire: a block read, address and length 256.
  EXPECT_TRUE(Trace.contains(QRegularExpression(QStringLiteral("sent to  [^\\n]*\\|00[0-9A-F]{6}030100\\|"))));
  const QByteArray Flash = Stop_Sim_And_Read_Flash();
  EXPECT_TRUE(Holds(Flash, Firmware_Address, Firmware));
  EXPECT_TRUE(Holds(Flash, Configuration_Address, Bank));
  EXPECT_EQ(Flash.mid(CSS_Address, 12).toHex(), CSS_Record().toHex());
}

// Each count chosen so that a refusal meets a reply taken for another
// block's, except for the lost replies, which only owe an answer.
INSTANTIATE_TEST_SUITE_P(
    Over_UDP, Doubtful_Replies,
    ::testing::Values(
        // The copy comes a millisecond later, ten blocks on at latency 0.
        TDoubt_Case{"Repeated_Then_Refused",
                    {QStringLiteral("--duplicate-every"), QStringLiteral("30"), QStringLiteral("--refuse-write-every"),
                     QStringLiteral("11")}},
        // Held just past the reply wait, it comes some twenty blocks after
        // the copy sent again, at 1 ms a reply.
        TDoubt_Case{"Held_Past_The_Wait_Then_Refused",
                    {QStringLiteral("--latency"), QStringLiteral("1"), QStringLiteral("--hold-every"),
                     QStringLiteral("60"), QStringLiteral("--hold-ms"), QStringLiteral("3020"),
                     QStringLiteral("--refuse-write-every"), QStringLiteral("11")}},
        TDoubt_Case{"Lost", {QStringLiteral("--lose-every"), QStringLiteral("90")}}),
    [](const ::testing::TestParamInfo<TDoubt_Case> &Info) { return std::string(Info.param.Name); });

}  // namespace
