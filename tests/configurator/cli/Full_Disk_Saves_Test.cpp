// Every file Fenrik writes, written to a full disk: the old file stays whole
// and the failure reaches the user with the system's reason.

#include "common/job_file/Job_Writer.h"
#include "configurator/cli/Fenrik_Cli.h"
#include "configurator/parameters/DMX_Default_Values.h"
#include "configurator/parameters/Par_Gen_File.h"
#include "configurator/shell/UFenrikeFirmWare.h"
#include "configurator/state/Program_State.h"
#include "configurator/state/Settings_File.h"

#include "support/Fenrik_Doubles.h"
#include "support/Full_Disk.h"
#include "support/Recording_Prompt.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTextStream>

#include <cerrno>
#include <cstring>
#include <functional>

namespace {

const QString No_Space = QString::fromLocal8Bit(std::strerror(ENOSPC));
const QByteArray Old_Bytes = "<old>kept</old>";

QByteArray Read(const QString &Path) {
  QFile F(Path);
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray("<unreadable>");
}

void Write(const QString &Path, const QByteArray &Bytes) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(Path).path()));
  QFile F(Path);
  ASSERT_TRUE(F.open(QIODevice::WriteOnly));
  ASSERT_EQ(F.write(Bytes), Bytes.size());
}

// What a save told its user, and whether it said it had done the work.
struct TSaid {
  bool Claims_Success = true;
  QString Message;
};

TSaid Run_Cli(const QStringList &Arguments, const QString &Program_Dir) {
  QString Out_Text;
  QString Err_Text;
  QTextStream Out(&Out_Text);
  QTextStream Err(&Err_Text);
  const int Exit = Fenrik_Cli_Main(Arguments, Program_Dir, Out, Err);
  Out.flush();
  Err.flush();
  return {Exit == 0, QStringLiteral("exit %1: %2").arg(Exit).arg(Err_Text)};
}

TSaid From(const std::optional<QString> &Error) { return {!Error.has_value(), Error.value_or(QString())}; }

struct TSave_Case {
  const char *Name;
  const char *File;  // relative to the program folder on the full disk
  std::function<TSaid(const QString &Program_Dir)> Save;
};

QString Conf_Dir(const QString &Program_Dir) { return Program_Dir + QStringLiteral("/PROJECTS/Hall"); }

const TSave_Case Save_Cases[] = {
    {"fenrik-cli build-image", "PROJECTS/Hall/bin/bank.bin",
     [](const QString &Dir) { return Run_Cli({QStringLiteral("build-image"), Conf_Dir(Dir)}, Dir); }},
    {"fenrik-cli write-job", "Uplinda.xml",
     [](const QString &Dir) {
       return Run_Cli({QStringLiteral("write-job"), QStringLiteral("--address"), QStringLiteral("127.0.0.9"),
                       QStringLiteral("--config"), Conf_Dir(Dir)},
                      Dir);
     }},
    {"wizard job", "Uplinda.xml",
     [](const QString &Dir) {
       TFenrik_Job Job;
       Job.IP_Address_Dev = QStringLiteral("127.0.0.9");
       Job.Master_Dir = Dir + QStringLiteral("/MASTER");
       Job.Active_Conf_Dir = Conf_Dir(Dir);
       const TJob_Save_Result Saved = Save_Job_File(Dir + QStringLiteral("/Uplinda.xml"), Job);
       return TSaid{Saved.Ok, Saved.Error};
     }},
    {"ParGen.xml", "PROJECTS/Hall/ParGen.xml",
     [](const QString &Dir) {
       return From(Save_Par_Gen_File(Conf_Dir(Dir) + QStringLiteral("/ParGen.xml"), TPar_Gen_Texts{}));
     }},
    {"DMX_Default_Values.xml", "PROJECTS/Hall/DMX_Default_Values.xml",
     [](const QString &Dir) {
       const TDMX_File_Result Saved =
           Save_DMX_Default_Values(Conf_Dir(Dir) + QStringLiteral("/DMX_Default_Values.xml"), Default_DMX_Rows());
       return TSaid{Saved.Ok, Saved.Error};
     }},
    {"Fenrik.xml", "Fenrik.xml",
     [](const QString &Dir) {
       TProgram_State State;
       State.Program_Dir = Dir;
       const TSave_Result Saved = Save_Setting(State);
       return TSaid{Saved.Ok, Saved.Error};
     }},
};

TEST(Full_Disk, Every_Save_Keeps_The_Old_File_And_Says_Why) {
  for (const TSave_Case &Case : Save_Cases) {
    SCOPED_TRACE(Case.Name);
    TFull_Disk Disk;
    if (!Disk.Skip_Reason.isEmpty())
      GTEST_SKIP() << Disk.Skip_Reason.toStdString();
    const QString Target = Disk.Path(QString::fromLatin1(Case.File));
    Write(Disk.Path(QStringLiteral("PROJECTS/Hall/bin/.keep")), "");
    Write(Target, Old_Bytes);
    ASSERT_TRUE(Disk.Fill());
    const QStringList Before = QDir(QFileInfo(Target).path()).entryList(QDir::Files | QDir::Hidden);

    const TSaid Said = Case.Save(Disk.Dir());

    EXPECT_FALSE(Said.Claims_Success) << Said.Message.toStdString();
    EXPECT_TRUE(Said.Message.contains(QDir::toNativeSeparators(Target))) << Said.Message.toStdString();
    EXPECT_TRUE(Said.Message.contains(No_Space)) << Said.Message.toStdString();
    EXPECT_EQ(Read(Target), Old_Bytes);
    EXPECT_EQ(QDir(QFileInfo(Target).path()).entryList(QDir::Files | QDir::Hidden), Before);
  }
}

TEST(Full_Disk, Closing_Fenrik_Keeps_The_Settings_And_Says_So) {
  TFull_Disk Disk;
  if (!Disk.Skip_Reason.isEmpty())
    GTEST_SKIP() << Disk.Skip_Reason.toStdString();
  const QString Settings = Disk.Path(QStringLiteral("Fenrik.xml"));
  const QByteArray Old = "<Conf_Settings><lastipadd><ipaddress>127.0.0.9</ipaddress></lastipadd></Conf_Settings>";
  Write(Settings, Old);
  TProgram_State State;
  Fenrik_Doubles Doubles;
  TFFenrikeFirmWare Window(State, Disk.Dir(), Doubles.Seams());
  Window.show();
  ASSERT_TRUE(Disk.Fill());

  Window.close();

  EXPECT_FALSE(Window.isVisible());
  ASSERT_EQ(Doubles.Ask.Errors.size(), 1);
  EXPECT_TRUE(Doubles.Ask.Errors[0].startsWith(QStringLiteral("The program settings could not be saved.")));
  EXPECT_TRUE(Doubles.Ask.Errors[0].contains(No_Space)) << Doubles.Ask.Errors[0].toStdString();
  EXPECT_EQ(Read(Settings), Old);
}

}  // namespace
