// The real chain from the configurator: Update Device, the wizard's Execute
// starts the real uplinda (offscreen) from the program folder, uplinda writes
// qd5120-sim on a loopback address of the test's own, and the simulator's
// flash then holds bank.bin.

#include "support/Virtual_Clock.h"
#include "common/job_file/Converter_Map.h"
#include "configurator/state/Program_State.h"
#include "configurator/shell/UFenrikeFirmWare.h"
#include "configurator/widgets/ULb_Button.h"
#include "configurator/update_wizard/Process_Launcher.h"
#include "configurator/update_wizard/UBootTCP.h"

#include "support/Boot_Port_Lock.h"
#include "support/Canned_Version_Query.h"
#include "support/Loopback_Address.h"
#include "support/Modal_Closer.h"
#include "support/Recording_Prompt.h"
#include "support/Scripted_Echo.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <thread>

namespace {

const QString Dist = QStringLiteral(QL_DIST_DIR);
constexpr qint64 Configuration_Address = Converter_Map::Configuration_Address;
constexpr int Limit_Ms = 60'000;
constexpr int Poll_Ms = 100;

QByteArray Read(const QString &Path) {
  QFile F(Path);
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// Ends every process whose program is Program (uplinda keeps its window open
// after the run; a user would close it).
void Terminate_Program(const QString &Program) {
  QDirIterator It(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
  while (It.hasNext()) {
    It.next();
    bool Is_Pid = false;
    const int Pid = It.fileName().toInt(&Is_Pid);
    if (Is_Pid && QFileInfo(It.filePath() + QStringLiteral("/exe")).symLinkTarget() == Program)
      ::kill(Pid, SIGTERM);
  }
}

TEST(Wizard_To_Uplinda, Execute_Writes_The_Simulated_Device) {
  const TBoot_Port_Lock Lock;  // the window's uplinda listens on 127.0.0.1:2007
  const QString Device = Pick_Loopback_Address();
  ASSERT_FALSE(Device.isEmpty()) << "no free loopback address for the simulated device";
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  QDir Program(Dir.path());
  ASSERT_TRUE(Program.mkpath(QStringLiteral("PROJECTS/Stage/bin")));
  const QString Uplinda = Program.filePath(QStringLiteral("uplinda"));
  ASSERT_TRUE(QFile::copy(Dist + QStringLiteral("/uplinda"), Uplinda));
  {
    QFile Settings(Program.filePath(QStringLiteral("Fenrik.xml")));
    ASSERT_TRUE(Settings.open(QIODevice::WriteOnly));
    Settings.write("<Conf_Settings><lastproj><projectname>Stage</projectname></lastproj>"
                   "<lastipadd><ipaddress>" + Device.toLatin1() + "</ipaddress></lastipadd></Conf_Settings>");
  }

  const QString Flash = Program.filePath(QStringLiteral("flash.bin"));
  QProcess Sim;
  Sim.setProcessChannelMode(QProcess::MergedChannels);
  Sim.start(Dist + QStringLiteral("/qd5120-sim"),
            {QStringLiteral("--address"), Device, QStringLiteral("--flash"), Flash,
             QStringLiteral("--latency"), QStringLiteral("0"), QStringLiteral("--run-for"), QStringLiteral("90")});
  ASSERT_TRUE(Sim.waitForStarted());
  QByteArray Sim_Output;
  QElapsedTimer Waited;
  Waited.start();
  const QByteArray Ready = Device.toLatin1() + ":10000";
  while (!Sim_Output.contains(Ready) && Waited.elapsed() < Limit_Ms) {
    Sim.waitForReadyRead(Poll_Ms);
    Sim_Output += Sim.readAll();
  }
  ASSERT_TRUE(Sim_Output.contains(Ready)) << Sim_Output.constData();

  Virtual_Clock Ping_Time;
  Scripted_Echo Echo(Ping_Time);  // the ping check is the wizard's own; no ICMP here
  Echo.Otherwise = TScripted_Reply::Answer();
  Recording_Prompt Ask;
  Ask.Answers = {true};  // yes, the built-in settings: none were saved
  Recording_Links Links;
  Canned_Version_Query Query;
  TProcess_Launcher Launcher;
  TSteady_Clock Time;
  TProgram_State State;
  TFFenrikeFirmWare Window(State, Dir.path(), {Ask, Links, Echo, Launcher, Time, Query});
  Window.show();
  const QString Bank = State.Files.Bank_File;

  // Start_Program waits for uplinda (the windows take no input meanwhile);
  // this thread closes uplinda once the device holds the image, as the user
  // would.
  std::atomic<bool> Device_Written{false};
  std::thread Closer([&] {
    QElapsedTimer Clock;
    Clock.start();
    while (Clock.elapsed() < Limit_Ms) {
      const QByteArray Image = Read(Bank);
      if (Image.size() == 2560 && Read(Flash).mid(Configuration_Address, Image.size()) == Image) {
        Device_Written = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(Poll_Ms));
    }
    Terminate_Program(Uplinda);
  });

  When_Modal_Shows([&](QWidget *Modal) {
    auto *Wizard = qobject_cast<TFBootTCP *>(Modal);
    ASSERT_NE(Wizard, nullptr);
    QTest::mouseClick(Wizard->Btn_Ping, Qt::LeftButton);
    QTest::mouseClick(Wizard->Btn_Next, Qt::LeftButton);
    Wizard->CB_Firmware->setChecked(false);  // the configuration alone
    QTest::mouseClick(Wizard->Btn_Update, Qt::LeftButton);
  });
  QTest::mouseClick(Window.Btn_CreateBin, Qt::LeftButton);
  Closer.join();
  Sim.terminate();
  Sim.waitForFinished();

  EXPECT_TRUE(Ask.Errors.isEmpty()) << Ask.Errors.join(u'\n').toStdString();
  EXPECT_TRUE(Device_Written) << "the simulated device never held bin/bank.bin";
  EXPECT_EQ(Read(Flash).mid(Configuration_Address, 2560), Read(Bank));
}

}  // namespace
