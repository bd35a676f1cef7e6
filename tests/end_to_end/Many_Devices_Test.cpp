// A bench of simulated devices on loopback, one qd5120-sim process each,
// updated by one uplinda-cli --devices run. Each test picks a loopback
// block of its own (127.A.B.0, from the process id, probed free) and sends
// from its own local address in it, so that other checkouts' tests and
// the demo run beside it.

#include "updater/app/Device_List.h"
#include "updater/app/Run_Logs.h"
#include "updater/app/UBench.h"
#include "updater/app/Uplinda_Cli_Run.h"
#include "updater/job/Job_Reader.h"
#include "updater/job/Initial_Status.h"
#include "updater/job/Request_Array.h"
#include "updater/runner/UThreadUpdateUDP.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QLabel>
#include <QTableWidget>
#include <QTimer>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QUdpSocket>

#include "Stage_Fixture.h"
#include "support/Loopback_Address.h"
#include "support/Table_Resolver.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

using End_To_End::Configuration_Address;
using End_To_End::Dist;
using End_To_End::Firmware_Address;
using End_To_End::Read;
using End_To_End::Start_Limit_Ms;
using End_To_End::Write;

constexpr qint64 Full_Firmware_Size = 393'216;  // up to the configuration image
constexpr qint64 Small_Firmware_Size = 8 * 1024;
constexpr int First_Device = 10;
// Where the configuration image keeps the device's address and its sum.
constexpr int Net_IP_Offset = 0x28;
constexpr int Block_Sum_Offset = 0x7FC;

class Many_Devices_Test : public End_To_End::TStage_Fixture {
protected:
  Many_Devices_Test() : TStage_Fixture(90'000) {}

  void SetUp() override {
    TStage_Fixture::SetUp();
    if (Not_Set_Up())
      return;
    // The first device's application port, and port 2007 on the block's two
    // local addresses, shared as older updaters share it on every address.
    Block = Pick_Loopback_Block({{First_Device, 10000, Loopback_Bind::Alone},
                                 {1, 2007, Loopback_Bind::Shared},
                                 {2, 2007, Loopback_Bind::Shared}});
    ASSERT_FALSE(Block.isEmpty()) << "no free block of loopback addresses for the simulated devices";
    Local = Block + QStringLiteral("1");
    ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("flash")));
  }

  QString Device(int I) const { return Block + QString::number(First_Device + I); }
  QString Flash_Of(int I) const { return Path(QStringLiteral("flash/") + Device(I) + QStringLiteral(".bin")); }

  // The job names Address (default: device 0).
  void Write_Job(qint64 Firmware_Size, const QStringList &Extra = {}, const QString &Address = {}) {
    Use_Firmware(Firmware_Size, 5120);
    // The job's own device is never contacted: --devices replaces it.
    ASSERT_EQ(Run_Tool(QStringLiteral("fenrik-cli"),
                       QStringList{QStringLiteral("write-job"), QStringLiteral("--address"),
                                   Address.isEmpty() ? Device(0) : Address,
                                   QStringLiteral("--config"), Path("PROJECTS/Stage"),
                                   QStringLiteral("--program-dir"), Dir.path()} +
                           Extra),
              0)
        << Tool_Err.constData();
  }

  // Devices 0 to Count - 1 in one simulator; Faults maps a device to its
  // own faults ("silent-after=40").
  void Start_Sims(int Count, const std::map<int, QStringList> &Faults = {}, int Latency_Ms = 0) {
    QStringList Arguments{QStringLiteral("--devices"), QString::number(Count), QStringLiteral("--address"), Device(0),
                          QStringLiteral("--flash-dir"), Path("flash"), QStringLiteral("--latency"),
                          QString::number(Latency_Ms), QStringLiteral("--run-for"), QStringLiteral("120")};
    for (const auto &[I, List] : Faults)
      for (const QString &Fault : List)
        Arguments << QStringLiteral("--fault") << QString::number(I) + u':' + Fault;
    Sim = std::make_unique<QProcess>();
    Sim->setProcessChannelMode(QProcess::MergedChannels);
    Sim->start(Dist + QStringLiteral("/qd5120-sim"), Arguments);
    ASSERT_TRUE(Sim->waitForStarted(Start_Limit_Ms));
    QByteArray Output;
    QElapsedTimer Waited;
    Waited.start();
    // Ready once the last device has said where its loader listens.
    const QByteArray Ready = ("listening on " + Device(Count - 1) + ":2008").toLatin1();
    while (!Output.contains(Ready) && Sim->state() == QProcess::Running && Waited.elapsed() < Start_Limit_Ms) {
      Sim->waitForReadyRead(50);
      Output += Sim->readAll();
    }
    ASSERT_TRUE(Output.contains(Ready)) << Output.constData();
  }

  // Device 0's flash as its file holds it once the configuration is in it
  // (the simulator writes its files four times a second), or when Limit
  // has passed; Pause waits between the looks.
  QByteArray Flash_Once_It_Holds_The_Bank(const std::function<void()> &Pause) {
    QElapsedTimer Waited;
    Waited.start();
    QByteArray Flash;
    while (Waited.elapsed() < Run_Limit_Ms) {
      Flash = Read(Flash_Of(0));
      if (Flash.mid(Configuration_Address, Bank.size()) == Bank)
        break;
      Pause();
    }
    return Flash;
  }

  // Stops the simulator so that every flash file is complete, and reads one.
  QByteArray Stop_Sim_And_Read_Flash(int I) {
    if (Sim) {
      Sim->terminate();
      EXPECT_TRUE(Sim->waitForFinished(Start_Limit_Ms));
      Sim.reset();
    }
    return Read(Flash_Of(I));
  }

  // Configuration: what goes into each device's configuration bank (empty:
  // no option).
  QStringList Cli_Arguments(const QString &Devices, const QString &Name,
                            const QString &Configuration = QStringLiteral("--same-configuration")) const {
    QStringList Arguments{QStringLiteral("--devices"), Devices, QStringLiteral("--parallel"), QStringLiteral("50"),
            QStringLiteral("--local-address"), Local, QStringLiteral("--json"), QStringLiteral("--report"),
            Path(Name + QStringLiteral(".json")), QStringLiteral("--trace"), Path(Name + QStringLiteral(".trace")),
            Path("Uplinda.xml")};
    if (!Configuration.isEmpty())
      Arguments.prepend(Configuration);
    return Arguments;
  }

  // The configuration image as device I must hold it with its own address.
  QByteArray Bank_With_Address_Of(int I) const {
    QByteArray Own = Bank;
    const QStringList Parts = Device(I).split(u'.');
    std::uint32_t Sum = 0;
    for (int P = 0; P < 4; ++P)
      Own[Net_IP_Offset + P] = static_cast<char>(Parts[P].toInt());
    for (int B = 0; B < Block_Sum_Offset; ++B)
      Sum += static_cast<std::uint8_t>(Own[B]);
    for (int P = 0; P < 4; ++P)
      Own[Block_Sum_Offset + P] = static_cast<char>(Sum >> (8 * P));
    return Own;
  }

  // Runs uplinda-cli to its end; While_Running sees its stdout so far.
  int Run_Cli(const QStringList &Arguments, const std::function<void(QProcess &)> &While_Running = {}) {
    return Run_Cli_Via(Dist + QStringLiteral("/uplinda-cli"), Arguments, While_Running);
  }

  // The same through another program (a shell) that starts it.
  int Run_Cli_Via(const QString &Program, const QStringList &Arguments,
                  const std::function<void(QProcess &)> &While_Running = {}) {
    Tool_Out.clear();
    const End_To_End::TProgram_Run Run =
        End_To_End::Watch_Program(Program, Arguments, Run_Limit_Ms, Tool_Out, While_Running);
    Tool_Err = Run.Err;
    return Run.Exit;
  }

  // Every stdout line as JSON; the last of each device by address.
  std::map<QString, QJsonObject> Last_Json_Lines() {
    std::map<QString, QJsonObject> Last;
    for (const QByteArray &Line : Tool_Out.split('\n')) {
      if (Line.isEmpty())
        continue;
      QJsonParseError Error;
      const QJsonDocument Document = QJsonDocument::fromJson(Line, &Error);
      EXPECT_EQ(Error.error, QJsonParseError::NoError) << Line.constData();
      EXPECT_TRUE(Document.isObject());
      Last[Document.object().value(QStringLiteral("device")).toString()] = Document.object();
    }
    return Last;
  }

  std::map<QString, QJsonObject> Report_Of(const QString &Name) {
    std::map<QString, QJsonObject> Devices;
    const QJsonDocument Report = QJsonDocument::fromJson(Read(Path(Name + QStringLiteral(".json"))));
    EXPECT_TRUE(Report.isObject()) << "no report " << Name.toStdString();
    for (const QJsonValue &Entry : Report.object().value(QStringLiteral("devices")).toArray())
      Devices[Entry.toObject().value(QStringLiteral("device")).toString()] = Entry.toObject();
    return Devices;
  }

  // The devices of Lost lost replies, and show it: expiries, the time
  // they cost and the share of round trips in the report and in the end
  // line, their names in the line at the end of the run. Every other device
  // shows none, and the devices not in Failed went through each phase in
  // turn, within their own start and end.
  void Expect_Losses_Shown(const std::map<QString, QJsonObject> &Report, const std::map<QString, QJsonObject> &Json,
                           const std::set<int> &Lost, const std::set<int> &Failed) {
    QString Summary;
    for (const QByteArray &Line : Tool_Err.split('\n'))
      if (Line.contains("lost replies"))
        Summary = QString::fromUtf8(Line);
    EXPECT_FALSE(Summary.isEmpty()) << Tool_Err.constData();
    for (const auto &[Address, Entry] : Report) {
      const int I = Address.section(u'.', 3).toInt() - First_Device;
      const qint64 Expiries = Entry.value(QStringLiteral("expiries")).toInteger();
      EXPECT_EQ(Entry.value(QStringLiteral("lossy")).toBool(), Lost.count(I) == 1) << Address.toStdString();
      EXPECT_EQ(Json.at(Address).value(QStringLiteral("lossy")), Entry.value(QStringLiteral("lossy")));
      EXPECT_EQ(Summary.contains(Address + QStringLiteral(" (")), Lost.count(I) == 1) << Summary.toStdString();
      qint64 Of_Operations = 0;
      for (const QJsonValue &Operation : Entry.value(QStringLiteral("operations")).toArray())
        Of_Operations += Operation.toObject().value(QStringLiteral("expiries")).toInteger();
      if (Lost.count(I) == 1) {
        EXPECT_GT(Expiries, 0) << Address.toStdString();
        EXPECT_GT(Of_Operations, 0) << Address.toStdString();
        EXPECT_GT(Entry.value(QStringLiteral("loss_percent")).toDouble(), 0.0);
        EXPECT_GE(Entry.value(QStringLiteral("expired_wait_ms")).toInteger(), Expiries * 3000);
      } else {
        EXPECT_EQ(Expiries, 0) << Address.toStdString();
        EXPECT_EQ(Entry.value(QStringLiteral("resends")).toInteger(), 0) << Address.toStdString();
      }
      if (Failed.count(I) == 1)
        continue;
      QStringList Kinds;
      qint64 Until = 0;
      for (const QJsonValue &Value : Entry.value(QStringLiteral("phases")).toArray()) {
        const QJsonObject Phase = Value.toObject();
        Kinds << Phase.value(QStringLiteral("phase")).toString();
        EXPECT_EQ(Phase.value(QStringLiteral("start_ms")).toInteger(), Until) << Address.toStdString();
        Until += Phase.value(QStringLiteral("time_ms")).toInteger();
      }
      EXPECT_GE(Kinds.size(), 4) << Kinds.join(u' ').toStdString();
      EXPECT_EQ(Kinds.mid(0, 2), QStringList({QStringLiteral("boot_entry"), QStringLiteral("identification")}));
      EXPECT_TRUE(Kinds.contains(QStringLiteral("operation")) && Kinds.contains(QStringLiteral("read_back")))
          << Kinds.join(u' ').toStdString();
      EXPECT_LE(Until, Entry.value(QStringLiteral("time_ms")).toInteger() + 1) << Address.toStdString();
      const QString Start = Entry.value(QStringLiteral("start_time")).toString();
      const QString End = Entry.value(QStringLiteral("end_time")).toString();
      EXPECT_FALSE(Start.isEmpty());
      EXPECT_LE(Start, End);
    }
  }

  // The addresses of every "got from" line of a trace.
  static QSet<QString> Senders_In(const QByteArray &Trace) {
    QSet<QString> Senders;
    for (const QByteArray &Line : Trace.split('\n')) {
      const qsizetype At = Line.indexOf("got from ");
      if (At >= 0)
        Senders.insert(QString::fromLatin1(Line.mid(At + 9).split(':').first()));
    }
    return Senders;
  }

  QString Block;
  QString Local;
};

// Fifty devices, the full firmware and the configuration, both read back;
// each device's configuration carries its own address.
TEST_F(Many_Devices_Test, Fifty_Devices_Each_Hold_Both_Images_And_The_Report_Lists_Fifty_OK) {
  constexpr int Count = 50;
  Write_Job(Full_Firmware_Size);
  Start_Sims(Count);
  const QString List = Block + QString::number(First_Device) + u'-' + QString::number(First_Device + Count - 1);
  ASSERT_EQ(Run_Cli(Cli_Arguments(List, QStringLiteral("run"), QStringLiteral("--keep-addresses"))), Run_Exit::OK)
      << Tool_Err.constData();
  const auto Report = Report_Of(QStringLiteral("run"));
  const auto Json = Last_Json_Lines();
  ASSERT_EQ(Report.size(), static_cast<std::size_t>(Count));
  for (int I = 0; I < Count; ++I) {
    const QJsonObject Entry = Report.at(Device(I));
    EXPECT_EQ(Entry.value(QStringLiteral("result")).toString(), QStringLiteral("OK")) << Device(I).toStdString();
    EXPECT_EQ(Entry.value(QStringLiteral("bytes_written")).toInteger(), Full_Firmware_Size + Bank.size());
    EXPECT_EQ(Entry.value(QStringLiteral("bytes_read")).toInteger(), Full_Firmware_Size + Bank.size());
    // The last JSON line of each device carries the result of the report.
    EXPECT_EQ(Json.at(Device(I)).value(QStringLiteral("event")).toString(), QStringLiteral("end"));
    EXPECT_EQ(Json.at(Device(I)).value(QStringLiteral("result")), Entry.value(QStringLiteral("result")));
    EXPECT_EQ(Json.at(Device(I)).value(QStringLiteral("exit_code")), Entry.value(QStringLiteral("exit_code")));
    const QByteArray Flash = Stop_Sim_And_Read_Flash(I);
    EXPECT_EQ(Flash.mid(Firmware_Address, Full_Firmware_Size), Firmware) << Device(I).toStdString();
    EXPECT_EQ(Flash.mid(Configuration_Address, Bank.size()), Bank_With_Address_Of(I)) << Device(I).toStdString();
    EXPECT_EQ(Entry.value(QStringLiteral("configuration_address")).toString(), Device(I));
  }
  EXPECT_TRUE(Tool_Err.contains("50 of 50 devices OK")) << Tool_Err.right(600).constData();
  // Each device's read-back files had names of their own, and none is left.
  EXPECT_EQ(QDir(Path("MASTER")).entryList(QDir::Files), QStringList{QStringLiteral("QF-5120.sim")});
  EXPECT_EQ(QDir(Path("PROJECTS/Stage/bin")).entryList(QDir::Files), QStringList{QStringLiteral("bank.bin")});
}

// A configuration image into many devices without saying which address
// each takes: refused before anything is sent. A firmware-only job needs no
// such word.
TEST_F(Many_Devices_Test, A_Configuration_For_Many_Without_An_Option_Is_Refused_And_Firmware_Alone_Runs) {
  Write_Job(Small_Firmware_Size);
  Start_Sims(2);
  const QString List = Device(0) + u',' + Device(1);
  EXPECT_EQ(Run_Cli(Cli_Arguments(List, QStringLiteral("refused"), QString())), Run_Exit::Job_Refused);
  EXPECT_TRUE(Tool_Err.contains("holds the device's own IP address")) << Tool_Err.constData();
  EXPECT_TRUE(Tool_Err.contains("--keep-addresses") && Tool_Err.contains("--same-configuration"));
  EXPECT_FALSE(QFile::exists(Path("refused.trace")));
  EXPECT_FALSE(QFile::exists(Path("refused.json")));

  Write_Job(Small_Firmware_Size, {QStringLiteral("--no-configuration")});
  ASSERT_EQ(Run_Cli(Cli_Arguments(List, QStringLiteral("firmware"), QString())), Run_Exit::OK)
      << Tool_Err.constData();
  for (int I = 0; I < 2; ++I) {
    const QByteArray Flash = Stop_Sim_And_Read_Flash(I);
    EXPECT_EQ(Flash.mid(Firmware_Address, Small_Firmware_Size), Firmware);
    // Nothing reached the configuration bank, in either run.
    EXPECT_EQ(Flash.mid(Configuration_Address, Bank.size()), QByteArray(Bank.size(), '\xFF'));
    EXPECT_FALSE(Report_Of(QStringLiteral("firmware")).at(Device(I)).contains(QStringLiteral("configuration_address")));
  }
}

// One device falls silent mid-way, one has a protection value the job may
// not write, one loses every 7th reply: each reports its own end, the
// others are not disturbed. Only the configuration is written: every lost
// reply costs the engine's full reply wait, so the lossy device's run grows
// with the image.
TEST_F(Many_Devices_Test, Three_Faulty_Devices_Report_Their_Own_Errors_And_The_Rest_End_OK) {
  constexpr int Count = 12;
  constexpr int Silent = 3, Refusing = 5, Lossy = 8;
  Write_Job(Small_Firmware_Size, {QStringLiteral("--no-firmware")});
  // The silent one answers its entry and a few blocks, then nothing more.
  Start_Sims(Count, {{Silent, {QStringLiteral("silent-after=12")}},
                     {Refusing, {QStringLiteral("protection=0x78000=0x123")}},
                     {Lossy, {QStringLiteral("lose-every=7")}}});
  QStringList List;
  for (int I = 0; I < Count; ++I)
    List << Device(I);
  const int Exit = Run_Cli(Cli_Arguments(List.join(u','), QStringLiteral("run")));
  EXPECT_EQ(Exit, Run_Exit::Some_Devices_Failed) << Tool_Err.constData();
  const auto Report = Report_Of(QStringLiteral("run"));
  const auto Json = Last_Json_Lines();
  for (int I = 0; I < Count; ++I) {
    const QJsonObject Entry = Report.at(Device(I));
    const int Code = Entry.value(QStringLiteral("exit_code")).toInt();
    if (I == Silent) {
      EXPECT_EQ(Code, Run_Exit::Transfer_Error);
    } else if (I == Refusing) {
      EXPECT_EQ(Code, Run_Exit::Protection_Refused);
    } else if (I != Lossy) {
      EXPECT_EQ(Code, Run_Exit::OK) << Device(I).toStdString();
    }
    EXPECT_EQ(Json.at(Device(I)).value(QStringLiteral("exit_code")).toInt(), Code);
    if (Code != Run_Exit::OK) {
      EXPECT_TRUE(Tool_Err.contains((Device(I) + QStringLiteral(": ")).toLatin1())) << Device(I).toStdString();
    }
  }
  // The lossy device ends as its losses decide, but in its own words.
  const QString Lossy_Result = Report.at(Device(Lossy)).value(QStringLiteral("result")).toString();
  EXPECT_TRUE(Lossy_Result == QStringLiteral("OK") || Lossy_Result == QStringLiteral("failed"));
  EXPECT_TRUE(Tool_Err.contains("protection value is not one this job may write"));
  Expect_Losses_Shown(Report, Json, {Lossy, Silent}, {Silent, Refusing, Lossy});
  Stop_Sim_And_Read_Flash(0);
  for (int I = 0; I < Count; ++I) {
    if (I == Silent || I == Refusing || Report.at(Device(I)).value(QStringLiteral("exit_code")).toInt() != 0)
      continue;
    EXPECT_EQ(Read(Flash_Of(I)).mid(Configuration_Address, Bank.size()), Bank) << Device(I).toStdString();
  }
  EXPECT_EQ(Read(Flash_Of(Refusing)).mid(Configuration_Address, Bank.size()), QByteArray(Bank.size(), '\xFF'));
}

// Two updaters on one PC against different devices: on one local address
// the second is refused at start; on two they run side by side. Either
// way each trace holds replies of its own devices only.
// Host names, in the job and in the device list, through uplinda-cli's run
// in this process, so that the names come from the test's own table: each
// name is resolved once for the whole run, every device is written at the
// address its name gave, and the trace, the table and the report show the
// name with its address. A name that resolves nowhere is "Device Not Found"
// and nothing is sent for it.
TEST_F(Many_Devices_Test, Named_Devices_Are_Written_At_The_Addresses_Their_Names_Gave_At_The_Start) {
  Write_Job(Small_Firmware_Size, {}, QStringLiteral("qd-bench"));
  Start_Sims(3);
  TJob_Read_Result Job = Read_Star_XML(Path("Uplinda.xml"));
  ASSERT_EQ(Job.Outcome, TJob_Outcome::Read);
  EXPECT_EQ(Job.Job->Job_Settings.IP_Address_Dev, QStringLiteral("qd-bench"));  // as it was given
  const auto Run = [&](Table_Resolver &Resolver, const QString &Devices, const QString &Name, QString &Out_Text,
                       QString &Err_Text) {
    TCli_Run_Options Options;
    Options.Hosts = std::make_shared<THost_Names>(Resolver);
    Options.Local_Address = Local;
    Options.Trace_File = Path(Name + QStringLiteral(".trace"));
    Options.Report_File = Path(Name + QStringLiteral(".json"));
    // The bench takes the configuration as it is.
    Options.Configuration = TConfiguration_Mode::Same;
    if (!Devices.isEmpty()) {
      QString Error;
      Options.Devices = Read_Device_List(Devices, *Options.Hosts, Error).value_or(QStringList());
      EXPECT_FALSE(Options.Devices.isEmpty()) << Error.toStdString();
    }
    QTextStream Out(&Out_Text), Err(&Err_Text);
    return Run_Job(*Job.Job, Dir.path() + u'/', Options, Out, Err);
  };

  Table_Resolver Bench{{"qd-bench", {Device(0)}}};
  QString Out_Text, Err_Text;
  ASSERT_EQ(Run(Bench, {}, QStringLiteral("one"), Out_Text, Err_Text), Run_Exit::OK) << Err_Text.toStdString();
  EXPECT_EQ(Bench.Asked, QStringList{"qd-bench"});
  const QString Label = QStringLiteral("qd-bench (%1)").arg(Device(0));
  const auto One = Report_Of(QStringLiteral("one"));
  ASSERT_EQ(One.count(Label), 1u) << Read(Path("one.json")).constData();
  EXPECT_EQ(One.at(Label).value(QStringLiteral("address")).toString(), Device(0));
  const QByteArray Trace = Read(Path("one.trace"));
  EXPECT_TRUE(Trace.contains("== device " + Label.toUtf8() + " ==")) << Trace.left(300).constData();
  EXPECT_EQ(Senders_In(Trace), QSet<QString>{Device(0)});

  Table_Resolver Line{{"qd-one", {Device(1)}}, {"qd-two", {Device(2)}}};
  Out_Text.clear();
  Err_Text.clear();
  EXPECT_EQ(Run(Line, QStringLiteral("qd-one, qd-two, qd-gone"), QStringLiteral("line"), Out_Text, Err_Text),
            Run_Exit::Some_Devices_Failed);
  // The list and the run share the table: nothing is asked twice.
  EXPECT_EQ(Line.Asked, QStringList({"qd-one", "qd-two", "qd-gone"}));
  const auto Devices = Report_Of(QStringLiteral("line"));
  for (int I = 1; I <= 2; ++I) {
    const QString Named = QStringLiteral("qd-%1 (%2)").arg(I == 1 ? "one" : "two", Device(I));
    ASSERT_EQ(Devices.count(Named), 1u) << Read(Path("line.json")).constData();
    EXPECT_EQ(Devices.at(Named).value(QStringLiteral("result")).toString(), QStringLiteral("OK"));
    EXPECT_TRUE(Out_Text.contains(Named)) << Out_Text.toStdString();  // the table
  }
  ASSERT_EQ(Devices.count(QStringLiteral("qd-gone")), 1u);
  const QJsonObject Gone = Devices.at(QStringLiteral("qd-gone"));
  EXPECT_EQ(Gone.value(QStringLiteral("exit_code")).toInt(), Run_Exit::Device_Not_Found);
  EXPECT_FALSE(Gone.contains(QStringLiteral("address")));
  EXPECT_TRUE(Gone.value(QStringLiteral("advice"))
                  .toString()
                  .startsWith(QStringLiteral("Nothing was sent, as the job names no device: element IP_Address_Dev: "
                                             "the name qd-gone does not resolve to an IPv4 address")))
      << Gone.value(QStringLiteral("advice")).toString().toStdString();
  EXPECT_TRUE(Err_Text.contains(QStringLiteral("qd-gone: Nothing was sent"))) << Err_Text.toStdString();
  EXPECT_TRUE(Read(Path("line.trace")).contains("== device qd-gone ==\n== nothing sent: element IP_Address_Dev"));
  EXPECT_EQ(Senders_In(Read(Path("line.trace"))), (QSet<QString>{Device(1), Device(2)}));

  for (int I = 0; I < 3; ++I) {
    SCOPED_TRACE(I);
    const QByteArray Flash = Stop_Sim_And_Read_Flash(I);
    EXPECT_EQ(Flash.mid(Firmware_Address, Small_Firmware_Size), Firmware);
    EXPECT_EQ(Flash.mid(Configuration_Address, Bank.size()), Bank);
  }
}

TEST_F(Many_Devices_Test, Two_Updaters_On_One_PC_Never_Mix_Their_Devices) {
  Write_Job(Small_Firmware_Size);
  Start_Sims(4);
  const QString First = Device(0) + u',' + Device(1);
  const QString Second = Device(2) + u',' + Device(3);
  const auto Start = [&](const QString &Devices, const QString &From, const QString &Name) {
    auto P = std::make_unique<QProcess>();
    QStringList Arguments = Cli_Arguments(Devices, Name);
    Arguments[Arguments.indexOf(QStringLiteral("--local-address")) + 1] = From;
    P->start(Dist + QStringLiteral("/uplinda-cli"), Arguments);
    EXPECT_TRUE(P->waitForStarted(Start_Limit_Ms));
    return P;
  };
  const auto End = [&](QProcess &P) {
    EXPECT_TRUE(P.waitForFinished(Run_Limit_Ms));
    return P.exitCode();
  };

  // The same local address: the second one says why it does not run.
  {
    auto A = Start(First, Local, QStringLiteral("a"));
    QElapsedTimer Waited;
    Waited.start();
    QByteArray A_Out;
    while (!A_Out.contains("Write in Progress") && Waited.elapsed() < Start_Limit_Ms && A->waitForReadyRead(1000))
      A_Out += A->readAllStandardOutput();
    auto B = Start(Second, Local, QStringLiteral("b"));
    EXPECT_EQ(End(*B), Run_Exit::Cannot_Start);
    EXPECT_TRUE(B->readAllStandardError().contains("another updater on this PC is using UDP port 2007"));
    EXPECT_EQ(End(*A), Run_Exit::OK) << A->readAllStandardError().constData();
    EXPECT_EQ(Senders_In(Read(Path("a.trace"))), (QSet<QString>{Device(0), Device(1)}));
  }
  // Two local addresses: both run, and neither hears the other's devices.
  auto A = Start(First, Local, QStringLiteral("c"));
  auto B = Start(Second, Block + QStringLiteral("2"), QStringLiteral("d"));
  EXPECT_EQ(End(*A), Run_Exit::OK) << A->readAllStandardError().constData();
  EXPECT_EQ(End(*B), Run_Exit::OK) << B->readAllStandardError().constData();
  EXPECT_EQ(Senders_In(Read(Path("c.trace"))), (QSet<QString>{Device(0), Device(1)}));
  EXPECT_EQ(Senders_In(Read(Path("d.trace"))), (QSet<QString>{Device(2), Device(3)}));
  for (int I = 0; I < 4; ++I)
    EXPECT_EQ(Stop_Sim_And_Read_Flash(I).mid(Firmware_Address, Small_Firmware_Size), Firmware);
}

// Ctrl-C (SIGINT) and a pipe of a chosen size are Linux's: the Windows
// side of Ctrl-C is tested in tests/common/system.
// uplinda's bench window on the offscreen platform: three devices, one of
// which falls silent mid-way. The window runs uplinda-cli's engines, shows
// each device's end in its row, leaves the report beside the job and the
// trace and the report in LOGS, and its box names the failed device and
// where the log is. Each configuration carries its device's own address.
TEST_F(Many_Devices_Test, The_Bench_Window_Shows_Each_Device_And_Logs_The_Run) {
  constexpr int Count = 3, Silent = 1;
  Write_Job(Small_Firmware_Size);
  Start_Sims(Count, {{Silent, {QStringLiteral("silent-after=12")}}});
  TJob_Read_Result Job = Read_Star_XML(Path("Uplinda.xml"));
  ASSERT_TRUE(Job.Job);
  TCli_Run_Options Options;
  Options.Local_Address = Local;
  Options.Configuration = TConfiguration_Mode::Keep_Addresses;
  for (int I = 0; I < Count; ++I)
    Options.Devices << Device(I);
  TBench_Window Bench(std::move(*Job.Job), Dir.path() + u'/', Options);
  Bench.show();
  EXPECT_EQ(Bench.Run(), Run_Exit::Some_Devices_Failed) << Bench.Notes().toStdString();

  const auto Text = [&](int Row, int Column) { return Bench.Devices_Table->item(Row, Column)->text(); };
  for (int I = 0; I < Count; ++I) {
    EXPECT_EQ(Text(I, Bench_Column::Device), Device(I));
    auto *Bar = qobject_cast<QProgressBar *>(Bench.Devices_Table->cellWidget(I, Bench_Column::Progress));
    ASSERT_NE(Bar, nullptr);
    if (I == Silent) {
      EXPECT_TRUE(Text(I, Bench_Column::Result).startsWith(QStringLiteral("failed: The transfer stopped")))
          << Text(I, Bench_Column::Result).toStdString();
      EXPECT_EQ(Text(I, Bench_Column::Firmware), QStringLiteral("Error"));
      EXPECT_EQ(Bench.Devices_Table->item(I, Bench_Column::Firmware)->foreground().color(), QColor(255, 0, 0));
    } else {
      EXPECT_EQ(Text(I, Bench_Column::Result), QStringLiteral("OK"));
      EXPECT_EQ(Text(I, Bench_Column::Project), QStringLiteral("OK"));
      EXPECT_EQ(Bench.Devices_Table->item(I, Bench_Column::Project)->foreground().color(), QColor(0, 255, 0));
      EXPECT_EQ(Bar->value(), 100);
    }
  }
  EXPECT_TRUE(Bench.L_Summary->text().startsWith(QStringLiteral("Done 3 of 3: 2 OK, 1 failed")))
      << Bench.L_Summary->text().toStdString();
  EXPECT_EQ(Bench.Btn_Stop->text(), Bench_Close_Text);

  // The report beside the job, as uplinda-cli --report writes it, and the
  // same report with the trace in LOGS.
  const auto Report = Report_Of(QStringLiteral("Uplinda_report"));
  ASSERT_EQ(Report.size(), std::size_t(Count));
  EXPECT_EQ(Report.at(Device(Silent)).value(QStringLiteral("exit_code")).toInt(), Run_Exit::Transfer_Error);
  EXPECT_EQ(Report.at(Device(0)).value(QStringLiteral("configuration_address")).toString(), Device(0));
  const QStringList Runs = Logged_Runs(Path("LOGS"));
  ASSERT_EQ(Runs.size(), 1);
  EXPECT_TRUE(Runs.first().endsWith(u'_' + Device(0) + QStringLiteral("+2"))) << Runs.first().toStdString();
  EXPECT_EQ(Read(Bench.Log().Report), Read(Path("Uplinda_report.json")));
  EXPECT_TRUE(Senders_In(Read(Bench.Log().Trace)).contains(Device(Silent)));

  ASSERT_NE(Bench.Run_Error_Box, nullptr);
  const QString Box = Bench.Run_Error_Box->text();
  EXPECT_TRUE(Box.contains(Device(Silent) + QStringLiteral(": failed"))) << Box.toStdString();
  EXPECT_FALSE(Box.contains(Device(0) + QStringLiteral(": "))) << Box.toStdString();
  EXPECT_TRUE(Box.contains(QDir::toNativeSeparators(Bench.Log().Trace))) << Box.toStdString();

  for (int I = 0; I < Count; ++I) {
    if (I == Silent)
      continue;
    const QByteArray Flash = Stop_Sim_And_Read_Flash(I);
    EXPECT_EQ(Flash.mid(Firmware_Address, Small_Firmware_Size), Firmware) << Device(I).toStdString();
    EXPECT_EQ(Flash.mid(Configuration_Address, Bank.size()), Bank_With_Address_Of(I)) << Device(I).toStdString();
  }
}

// Stop in the bench window ends the run as Ctrl-C ends uplinda-cli's: the
// devices left unfinished are named, and the log is kept all the same.
TEST_F(Many_Devices_Test, Stop_In_The_Bench_Window_Names_The_Unfinished_Devices) {
  constexpr int Count = 3;
  Write_Job(Full_Firmware_Size, {QStringLiteral("--no-configuration")});
  Start_Sims(Count);
  TJob_Read_Result Job = Read_Star_XML(Path("Uplinda.xml"));
  ASSERT_TRUE(Job.Job);
  TCli_Run_Options Options;
  Options.Local_Address = Local;
  for (int I = 0; I < Count; ++I)
    Options.Devices << Device(I);
  TBench_Window Bench(std::move(*Job.Job), Dir.path() + u'/', Options);
  Bench.show();
  // Stop once the first device writes; the run goes on meanwhile.
  QTimer Watch;
  QObject::connect(&Watch, &QTimer::timeout, [&] {
    QTableWidgetItem *Firmware = Bench.Devices_Table->item(0, Bench_Column::Firmware);
    if (Firmware && Firmware->text() == QStringLiteral("Write in Progress...") && Bench.Btn_Stop->isEnabled())
      Bench.Btn_Stop->click();
  });
  Watch.start(5);
  EXPECT_EQ(Bench.Run(), Run_Exit::Interrupted) << Bench.Notes().toStdString();
  ASSERT_NE(Bench.Run_Error_Box, nullptr);
  const QString Box = Bench.Run_Error_Box->text();
  EXPECT_TRUE(Box.contains(Device(0) + QStringLiteral(": unfinished"))) << Box.toStdString();
  EXPECT_TRUE(Box.contains(QStringLiteral("Interrupted: "))) << Box.toStdString();
  EXPECT_TRUE(Bench.L_Summary->text().endsWith(QStringLiteral("; stopped"))) << Bench.L_Summary->text().toStdString();
  EXPECT_EQ(Logged_Runs(Path("LOGS")).size(), 1);
  EXPECT_TRUE(QFile::exists(Bench.Log().Trace));

  // Closing the window mid-run stops it the same way; the window goes once
  // the run has ended and its log is written.
  delete Bench.Run_Error_Box;
  Bench.Run_Error_Box = nullptr;
  QObject::disconnect(&Watch, nullptr, nullptr, nullptr);
  QObject::connect(&Watch, &QTimer::timeout, [&] {
    QTableWidgetItem *Firmware = Bench.Devices_Table->item(0, Bench_Column::Firmware);
    if (Firmware && Firmware->text() == QStringLiteral("Write in Progress...") && Bench.Running() &&
        Bench.Btn_Stop->isEnabled())
      Bench.close();
  });
  EXPECT_EQ(Bench.Run(), Run_Exit::Interrupted) << Bench.Notes().toStdString();
  EXPECT_FALSE(Bench.isVisible());
  EXPECT_EQ(Logged_Runs(Path("LOGS")).size(), 2);
}

#ifndef _WIN32

// Ctrl-C while twenty devices are being written: every engine stops at
// once, the report names the unfinished devices, and no read-back file is
// left looking complete.
TEST_F(Many_Devices_Test, Ctrl_C_Mid_Run_Exits_130_Within_A_Second_And_Names_The_Unfinished) {
  constexpr int Count = 20;
  Write_Job(Full_Firmware_Size);
  Start_Sims(Count);
  QElapsedTimer Since_Interrupt;
  const int Exit = Run_Cli(Cli_Arguments(Block + QStringLiteral("10-29"), QStringLiteral("run")), [&](QProcess &P) {
    if (!Since_Interrupt.isValid() && Tool_Out.contains("Read in Progress")) {
      ::kill(static_cast<pid_t>(P.processId()), SIGINT);
      Since_Interrupt.start();
    }
  });
  ASSERT_TRUE(Since_Interrupt.isValid()) << "no device reached its read-back";
#ifdef QL_SANITIZED
  // The sanitizers' leak check at exit alone can take a good part of a second.
  constexpr qint64 Stop_Limit_Ms = 3000;
#else
  constexpr qint64 Stop_Limit_Ms = 1000;
#endif
  EXPECT_LT(Since_Interrupt.elapsed(), Stop_Limit_Ms);
  EXPECT_EQ(Exit, Run_Exit::Interrupted) << Tool_Err.constData();
  const auto Report = Report_Of(QStringLiteral("run"));
  ASSERT_EQ(Report.size(), static_cast<std::size_t>(Count));
  const QJsonDocument Whole = QJsonDocument::fromJson(Read(Path("run.json")));
  const QJsonArray Unfinished = Whole.object().value(QStringLiteral("unfinished")).toArray();
  EXPECT_FALSE(Unfinished.isEmpty());
  for (const QJsonValue &D : Unfinished)
    EXPECT_EQ(Report.at(D.toString()).value(QStringLiteral("result")).toString(), QStringLiteral("unfinished"));
  EXPECT_TRUE(Tool_Err.contains("unfinished: ")) << Tool_Err.right(400).constData();
  // A half-read file carries ".partial"; none keeps the read-back's name.
  for (const QString &Folder : {Path("MASTER"), Path("PROJECTS/Stage/bin")})
    for (const QString &File : QDir(Folder).entryList(QDir::Files))
      EXPECT_TRUE(File == QStringLiteral("QF-5120.sim") || File == QStringLiteral("bank.bin") ||
                  File.endsWith(QStringLiteral(".partial")))
          << File.toStdString();
}

// The open-file limit of this PC. A soft limit below what the run needs is
// raised to the hard one, and the run goes on; a hard one below it refuses
// the run before its first datagram, with the count and the limit. The
// simulator refuses a bench beyond its limit in the same words.
TEST_F(Many_Devices_Test, A_Run_Beyond_The_Open_File_Limit_Is_Refused_Before_Anything_Is_Sent) {
  constexpr int Count = 30;
  constexpr int Low_Limit = 64;
  Write_Job(Small_Firmware_Size, {QStringLiteral("--no-configuration")});
  Start_Sims(Count);
  const QString List = Block + QString::number(First_Device) + u'-' + QString::number(First_Device + Count - 1);
  // The program under a shell that lowered the limit first.
  const auto Limited = [&](const char *Ulimit, const QString &Program, const QStringList &Arguments) {
    return QStringList{QStringLiteral("-c"),
                       QStringLiteral("ulimit %1 %2 && exec \"$0\" \"$@\"").arg(QLatin1String(Ulimit)).arg(Low_Limit),
                       Dist + u'/' + Program} +
           Arguments;
  };
  const QString Sh = QStringLiteral("/bin/sh");
  EXPECT_EQ(Run_Cli_Via(Sh, Limited("-n", QStringLiteral("uplinda-cli"), Cli_Arguments(List, QStringLiteral("low")))),
            Run_Exit::Cannot_Start);
  EXPECT_TRUE(Tool_Err.contains("needs ") && Tool_Err.contains("allows this program 64")) << Tool_Err.constData();
  EXPECT_FALSE(Read(Path("low.trace")).contains("sent to")) << "a datagram left before the refusal";

  const End_To_End::TProgram_Run Sim_Run = End_To_End::Run_Program(
      Sh,
      Limited("-n", QStringLiteral("qd5120-sim"),
              {QStringLiteral("--devices"), QStringLiteral("40"), QStringLiteral("--address"), Block + QStringLiteral("100"),
               QStringLiteral("--run-for"), QStringLiteral("1")}),
      Start_Limit_Ms);
  EXPECT_EQ(Sim_Run.Exit, 1);
  EXPECT_TRUE(Sim_Run.Err.contains("40 devices: the simulator needs") && Sim_Run.Err.contains("allows this program 64"))
      << Sim_Run.Err.constData();

  rlimit Limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &Limit), 0);
  if (Limit.rlim_max != RLIM_INFINITY && Limit.rlim_max < 1024)
    GTEST_SKIP() << "the hard limit here is " << Limit.rlim_max << ", too low for the rest";
  ASSERT_EQ(Run_Cli_Via(Sh, Limited("-S -n", QStringLiteral("uplinda-cli"), Cli_Arguments(List, QStringLiteral("soft")))),
            Run_Exit::OK)
      << Tool_Err.constData();
  for (int I = 0; I < Count; ++I)
    EXPECT_EQ(Stop_Sim_And_Read_Flash(I).mid(Firmware_Address, Small_Firmware_Size), Firmware) << I;
}

// A stdout that nobody reads: the devices are written all the same, and
// the run ends once the output is read.
TEST_F(Many_Devices_Test, A_Stdout_Nobody_Reads_Never_Stalls_The_Transfer) {
  Write_Job(Full_Firmware_Size);
  Start_Sims(1);
  int Pipe[2];
  ASSERT_EQ(::pipe(Pipe), 0);
  ::fcntl(Pipe[1], F_SETPIPE_SZ, 4096);
  QProcess P;
  P.setChildProcessModifier([Pipe] { ::dup2(Pipe[1], STDOUT_FILENO); });
  P.setStandardErrorFile(Path("err.txt"));
  P.start(Dist + QStringLiteral("/uplinda-cli"),
          {QStringLiteral("--json"), QStringLiteral("--local-address"), Local, Path("Uplinda.xml")});
  ::close(Pipe[1]);
  ASSERT_TRUE(P.waitForStarted(Start_Limit_Ms));
  // Nobody reads while the device is written: its flash fills all the same.
  const QByteArray Flash = Flash_Once_It_Holds_The_Bank([&P] { P.waitForFinished(100); });
  EXPECT_EQ(Flash.mid(Firmware_Address, Full_Firmware_Size), Firmware);
  EXPECT_EQ(Flash.mid(Configuration_Address, Bank.size()), Bank);
  // Now read: the run ends, with lines that parse.
  QByteArray Out;
  char Buffer[4096];
  for (ssize_t Got; (Got = ::read(Pipe[0], Buffer, sizeof Buffer)) > 0;)
    Out.append(Buffer, Got);
  ::close(Pipe[0]);
  ASSERT_TRUE(P.waitForFinished(Start_Limit_Ms));
  EXPECT_EQ(P.exitCode(), Run_Exit::OK) << Read(Path("err.txt")).constData();
  Tool_Out = Out;
  EXPECT_EQ(Last_Json_Lines().at(Device(0)).value(QStringLiteral("result")).toString(), QStringLiteral("OK"));
}

// A reader that goes away after the first line: the device is written to
// the end all the same.
TEST_F(Many_Devices_Test, A_Reader_That_Goes_Away_Never_Ends_The_Transfer) {
  Write_Job(Full_Firmware_Size);
  Start_Sims(1);
  QProcess P;
  P.start(QStringLiteral("/bin/sh"),
          {QStringLiteral("-c"), QStringLiteral("('%1' --local-address %2 '%3' 2>'%4'; echo $? >'%5') | head -n 1")
                                     .arg(Dist + QStringLiteral("/uplinda-cli"), Local, Path("Uplinda.xml"),
                                          Path("err.txt"), Path("exit.txt"))});
  // The shell waits for the whole pipeline: the run has ended.
  ASSERT_TRUE(P.waitForFinished(Run_Limit_Ms));
  EXPECT_EQ(Read(Path("exit.txt")), "0\n") << Read(Path("err.txt")).constData();
  EXPECT_EQ(P.readAllStandardOutput(), "INIT: Waiting... | FIRMWARE: Waiting... | PROJECT: Waiting... | 0%\n");
  const QByteArray Flash = Flash_Once_It_Holds_The_Bank([] { QThread::msleep(50); });
  EXPECT_EQ(Flash.mid(Firmware_Address, Full_Firmware_Size), Firmware);
  EXPECT_EQ(Flash.mid(Configuration_Address, Bank.size()), Bank);
}

// One device, stdout to a pipe: a line per status change and per whole
// percent. Ctrl-C during the read-back leaves the half-read file under a
// name that says so.
TEST_F(Many_Devices_Test, A_Piped_Run_Prints_A_Log_And_A_Stopped_Read_Back_Is_Named_Partial) {
  Write_Job(Full_Firmware_Size);
  // A device that answers after 2 ms: the read-back lasts long enough for
  // the test to stop it part-way even on a loaded machine.
  Start_Sims(1, {}, 2);
  const QStringList Arguments{QStringLiteral("--local-address"), Local, Path("Uplinda.xml")};
  ASSERT_EQ(Run_Cli(Arguments), Run_Exit::OK) << Tool_Err.constData();
  const QList<QByteArray> Lines = Tool_Out.split('\n');
  // Two images written and read back: four times 0 to 100 %, and the
  // status changes between.
  EXPECT_LE(Lines.size(), 4 * 101 + 12) << Tool_Out.left(2000).constData();
  for (qsizetype I = 1; I < Lines.size(); ++I)
    EXPECT_NE(Lines[I], Lines[I - 1]) << I;

  bool Interrupted = false;
  EXPECT_EQ(Run_Cli(Arguments,
                    [&](QProcess &P) {
                      if (!Interrupted && Tool_Out.contains("FIRMWARE: Read in Progress... | PROJECT: Waiting... | 5%")) {
                        ::kill(static_cast<pid_t>(P.processId()), SIGINT);
                        Interrupted = true;
                      }
                    }),
            Run_Exit::Interrupted);
  ASSERT_TRUE(Interrupted);
  EXPECT_FALSE(QFile::exists(Path("MASTER/BankReadBack.brb")));
  const QByteArray Partial = Read(Path("MASTER/BankReadBack.brb.partial"));
  EXPECT_GT(Partial.size(), 0);
  EXPECT_LT(Partial.size(), Full_Firmware_Size);
  EXPECT_EQ(Partial, Firmware.left(Partial.size()));
  EXPECT_TRUE(Tool_Err.contains("what was read is in " + Path("MASTER/BankReadBack.brb.partial").toUtf8()))
      << Tool_Err.constData();
}

#endif

}  // namespace

// The runner in this process, its engines on three threads, four of nine
// devices at a time: every datagram of port 2007 reaches the engine of the
// device that sent it, whichever thread reads it. Each device's reports and
// its end come from one thread, one call at a time over all threads; no
// more than four engines run at once; every device holds both images.
class Runner_Threads_Test : public Many_Devices_Test {
protected:
  static constexpr int Count = 9;
  static constexpr int At_Once = 4;
  static constexpr int Threads = 3;

  // The runner over devices 0 to Count - 1 of the job in Uplinda.xml.
  void Make_Runner() {
    TJob_Read_Result Read = Read_Star_XML(Path("Uplinda.xml"));
    ASSERT_EQ(Read.Outcome, TJob_Outcome::Read);
    std::vector<TThreadUpdateUDP::TDevice> Devices;
    for (int I = 0; I < Count; ++I)
      Jobs.push_back(Job_For_Device(*Read.Job, Device(I)));
    for (TJob &J : Jobs)
      Devices.push_back({&J, Check_Operation_List(J)});
    Runner = std::make_unique<TThreadUpdateUDP>(std::move(Devices), Requests,
                                                [this](int D, const TStatus_Report &) { Called(D, false); }, At_Once);
    Runner->Set_Threads(Threads);
    Runner->Local_Address = Socket_Address_Of(Local);
    Runner->Device_Ended = [this](int D) { Called(D, true); };
    QString Error;
    ASSERT_TRUE(Runner->Prepare(Error)) << Error.toStdString();
  }

  void Called(int Device, bool End) {
    if (In_Call.fetch_add(1) != 0)
      Overlapping = true;
    {
      const std::lock_guard Lock(Guard);
      Threads_Of[Device].insert(std::this_thread::get_id());
      if (End)
        ++Ends[Device];
      else if (Ends[Device] > 0)
        Report_After_End = true;
    }
    In_Call.fetch_sub(1);
  }

  std::set<std::thread::id> All_Threads() {
    std::set<std::thread::id> All;
    for (const auto &[D, Ids] : Threads_Of)
      All.insert(Ids.begin(), Ids.end());
    return All;
  }

  const TFixed_Requests Requests = Set_Request_Array(QString());
  std::vector<TJob> Jobs;
  std::unique_ptr<TThreadUpdateUDP> Runner;
  std::mutex Guard;
  std::map<int, std::set<std::thread::id>> Threads_Of;
  std::map<int, int> Ends;
  std::atomic<int> In_Call{0};
  bool Overlapping = false;
  bool Report_After_End = false;
};

TEST_F(Runner_Threads_Test, Spread_Engines_Write_Every_Device_And_Keep_Each_On_Its_Thread) {
  Write_Job(Full_Firmware_Size / 4);
  Start_Sims(Count);
  Jobs.reserve(Count);
  Make_Runner();
  ASSERT_TRUE(Runner);
  ASSERT_EQ(Runner->Threads(), Threads);
  Runner->start();
  ASSERT_TRUE(Runner->wait(Run_Limit_Ms));

  EXPECT_FALSE(Overlapping) << "the caller's calls came from two threads at once";
  EXPECT_FALSE(Report_After_End);
  // A thread holds at most its share of the engines that run at once
  // (two of four here), so the run took at least two threads; which of the
  // three start the later devices depends on which frees a place first.
  EXPECT_GE(All_Threads().size(), 2U);
  EXPECT_LE(All_Threads().size(), static_cast<std::size_t>(Threads));
  EXPECT_EQ(Runner->Dropped_Datagrams(), 0);
  for (int I = 0; I < Count; ++I) {
    const TDevice_Outcome &O = Runner->Outcome(I);
    EXPECT_EQ(Ends[I], 1) << I;
    EXPECT_EQ(Threads_Of[I].size(), 1U) << I;
    EXPECT_EQ(Exit_Code_Of(O.Last), Run_Exit::OK) << I;
    // At its start no more than At_Once - 1 others were running.
    int Others = 0;
    for (int J = 0; J < Count; ++J) {
      const TDevice_Outcome &P = Runner->Outcome(J);
      Others += J != I && P.Start_Ms <= O.Start_Ms && O.Start_Ms < P.End_Ms;
    }
    EXPECT_LT(Others, At_Once) << I;
  }
  for (int I = 0; I < Count; ++I) {
    const QByteArray Flash = Stop_Sim_And_Read_Flash(I);
    EXPECT_EQ(Flash.mid(Firmware_Address, Firmware.size()), Firmware) << I;
    EXPECT_EQ(Flash.mid(Configuration_Address, Bank.size()), Bank) << I;
  }
}

// A stop reaches the wait of every thread: engines waiting on silent
// devices all end at once, and the devices never started end too.
TEST_F(Runner_Threads_Test, A_Stop_Ends_The_Engines_Of_Every_Thread_At_Once) {
  Write_Job(Small_Firmware_Size);
  std::map<int, QStringList> Silent;
  for (int I = 0; I < Count; ++I)
    Silent[I] = {QStringLiteral("silent")};
  Start_Sims(Count, Silent);
  Jobs.reserve(Count);
  Make_Runner();
  ASSERT_TRUE(Runner);
  Runner->start();
  // Every thread has engines waiting on their identification.
  QElapsedTimer Waited;
  Waited.start();
  while (Runner->Engines_Running() < At_Once && Waited.elapsed() < Start_Limit_Ms)
    QThread::msleep(5);
  ASSERT_EQ(Runner->Engines_Running(), At_Once);
  QElapsedTimer Since_Stop;
  Since_Stop.start();
  Runner->Stop();
  ASSERT_TRUE(Runner->wait(Run_Limit_Ms));
  // Well within the engines' next handshake (every 250 ms): the stop woke
  // each thread's wait.
  EXPECT_LT(Since_Stop.elapsed(), 200);
  EXPECT_FALSE(Overlapping);
  int Started = 0;
  for (int I = 0; I < Count; ++I) {
    EXPECT_EQ(Ends[I], 1) << I;
    EXPECT_NE(Exit_Code_Of(Runner->Outcome(I).Last), Run_Exit::OK) << I;
    Started += Runner->Outcome(I).Started;
  }
  EXPECT_EQ(Started, At_Once);
}
