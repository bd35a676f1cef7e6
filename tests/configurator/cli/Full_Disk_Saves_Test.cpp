// Every file Fenrik writes, written to a full disk: the old file stays whole
// and the failure reaches the user with the system's reason.

#include "common/job_file/Job_Writer.h"
#include "configurator/cli/Fenrik_Cli.h"
#include "configurator/parameters/DMX_Default_Values.h"
#include "configurator/parameters/Par_Gen_File.h"
#include "configurator/configurations/UNew_Project.h"
#include "configurator/shell/UFenrikeFirmWare.h"
#include "configurator/state/Program_State.h"
#include "configurator/state/Settings_File.h"
#include "configurator/widgets/ULb_Button.h"

#include "support/Fenrik_Doubles.h"
#include "support/Full_Disk.h"
#include "support/Recording_Prompt.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextStream>

#include <cerrno>
#include <cstring>
#include <functional>

namespace {

// Taken from the system and not spelled out, so the expected reason follows the platform's own
// wording.
const QString No_Space = QString::fromLocal8Bit(std::strerror(ENOSPC));
const QByteArray Old_Bytes = "<old>kept</old>";

// Unlike an empty result, the marker tells a lost or unreadable file from one that was cut to
// nothing, and it never equals Old_Bytes.
QByteArray Read(const QString &Path) {
  QFile F(Path);
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray("<unreadable>");
}

// Creates the missing folders first. The byte count is checked so that a file cut short is noticed
// while the test is being prepared, not later.
void Write(const QString &Path, const QByteArray &Bytes) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(Path).path()));
  QFile F(Path);
  ASSERT_TRUE(F.open(QIODevice::WriteOnly));
  ASSERT_EQ(F.write(Bytes), Bytes.size());
}

// What a save told its user (Error), and whether it said it had done the
// work (Ok).
using TSaid = TSave_Result;

// Gives the command line the same shape as the other saves: Ok is exit code 0, and Error holds the
// code and stderr, such as "exit 1: " and the message. Error is therefore filled even on success,
// so test Ok for the outcome.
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

// One way of saving. File must be the very path Save writes to, because the test puts the old
// bytes there and expects them back. Name labels a failure.
struct TSave_Case {
  const char *Name;
  const char *File;  // relative to the program folder on the full disk
  std::function<TSaid(const QString &Program_Dir)> Save;
};

QString Conf_Dir(const QString &Program_Dir) { return Program_Dir + QStringLiteral("/PROJECTS/Hall"); }

// A new kind of file needs just a row here. Uplinda.xml appears twice, since the command and
// Save_Job_File are separate ways to it. The values saved do not matter, as no save is meant to
// succeed.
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
       return Save_Job_File(Dir + QStringLiteral("/Uplinda.xml"), Job);
     }},
    {"ParGen.xml", "PROJECTS/Hall/ParGen.xml",
     [](const QString &Dir) {
       return Save_Par_Gen_File(Conf_Dir(Dir) + QStringLiteral("/ParGen.xml"), TPar_Gen_Texts{});
     }},
    {"DMX_Default_Values.xml", "PROJECTS/Hall/DMX_Default_Values.xml",
     [](const QString &Dir) {
       return Save_DMX_Default_Values(Conf_Dir(Dir) + QStringLiteral("/DMX_Default_Values.xml"), Default_DMX_Rows());
     }},
    {"Fenrik.xml", "Fenrik.xml",
     [](const QString &Dir) {
       TProgram_State State;
       State.Program_Dir = Dir;
       return Save_Setting(State);
     }},
};

TEST(Full_Disk, Every_Save_Keeps_The_Old_File_And_Says_Why) {
  for (const TSave_Case &Case : Save_Cases) {
    SCOPED_TRACE(Case.Name);
    // A new disk for each case, so that space used or freed by one save cannot help the next.
    TFull_Disk Disk;
    if (!Disk.Skip_Reason.isEmpty())
      GTEST_SKIP() << Disk.Skip_Reason.toStdString();
    const QString Target = Disk.Path(QString::fromLatin1(Case.File));
    // Creates the folders down to bin, which build-image needs. This and the old file must come
    // before Fill, as there is no room afterwards.
    Write(Disk.Path(QStringLiteral("PROJECTS/Hall/bin/.keep")), "");
    Write(Target, Old_Bytes);
    ASSERT_TRUE(Disk.Fill());
    // Listed after filling, so that anything Fill may have put there counts as present before the
    // save.
    const QStringList Before = QDir(QFileInfo(Target).path()).entryList(QDir::Files | QDir::Hidden);

    const TSaid Said = Case.Save(Disk.Dir());

    EXPECT_FALSE(Said.Ok) << Said.Error.toStdString();
    EXPECT_TRUE(Said.Error.contains(QDir::toNativeSeparators(Target))) << Said.Error.toStdString();
    EXPECT_TRUE(Said.Error.contains(No_Space)) << Said.Error.toStdString();
    EXPECT_EQ(Read(Target), Old_Bytes);
    // A save that writes to a second file first must remove it when it fails; a leftover would
    // lengthen this list, even under a hidden name.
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
  // Filled after the window is shown. On a disk that is full from the start, the notice about the
  // program folder would come as well, and the count of one error below would not hold.
  ASSERT_TRUE(Disk.Fill());

  Window.close();

  // The failure is reported but does not keep the window open.
  EXPECT_FALSE(Window.isVisible());
  ASSERT_EQ(Doubles.Ask.Errors.size(), 1);
  EXPECT_TRUE(Doubles.Ask.Errors[0].startsWith(QStringLiteral("The program settings could not be saved.")));
  EXPECT_TRUE(Doubles.Ask.Errors[0].contains(No_Space)) << Doubles.Ask.Errors[0].toStdString();
  EXPECT_EQ(Read(Settings), Old);
}

// A program folder that cannot be written (a full disk here, Program Files
// without administrator rights on a user's PC): Fenrik says so once, at
// start, naming the folder; a folder that can be written gets no word.
TEST(Full_Disk, A_Program_Folder_That_Cannot_Be_Written_Is_Told_Once_At_Start) {
  TFull_Disk Disk;
  if (!Disk.Skip_Reason.isEmpty())
    GTEST_SKIP() << Disk.Skip_Reason.toStdString();
  ASSERT_TRUE(Disk.Fill());
  TProgram_State State;
  Fenrik_Doubles Doubles;
  TFFenrikeFirmWare Window(State, Disk.Dir(), Doubles.Seams());
  // Shown twice, with the event loop run each time so that queued work is done too; the single
  // error expected below proves that the second showing stays silent.
  for (int Showing = 0; Showing < 2; ++Showing) {
    Window.show();
    QApplication::processEvents();
    Window.hide();
  }
  ASSERT_EQ(Doubles.Ask.Errors.size(), 1);
  EXPECT_EQ(Doubles.Ask.Errors[0], State.Str(85) + u'\n' + QDir::toNativeSeparators(Disk.Dir()) + u'\n' + State.Str(86));
  // The message text is fetched by number above, so that check would follow any change of wording.
  // This one pins the words: the sentence is 36 characters long.
  EXPECT_EQ(Doubles.Ask.Errors[0].left(36), QStringLiteral("Fenrik cannot write into its folder:"));

  // The counterpart, with doubles of its own so that the error collected above does not count
  // here.
  QTemporaryDir Writable;
  TProgram_State Other;
  Fenrik_Doubles Quiet;
  TFFenrikeFirmWare Fine(Other, Writable.path(), Quiet.Seams());
  Fine.show();
  QApplication::processEvents();
  EXPECT_TRUE(Quiet.Ask.Errors.isEmpty());
}

// New Configuration in a folder Fenrik may not write into blames the folder,
// not the name.
TEST(Read_Only_Disk, New_Configuration_Names_The_Folder_Not_The_Name) {
  // Fill is not called: this disk refuses writes from the start, as the notice expected below
  // shows.
  TFull_Disk Disk(256 * 1024, true);
  if (!Disk.Skip_Reason.isEmpty())
    GTEST_SKIP() << Disk.Skip_Reason.toStdString();
  TProgram_State State;
  Fenrik_Doubles Doubles;
  TFFenrikeFirmWare Window(State, Disk.Dir(), Doubles.Seams());
  Window.show();
  QApplication::processEvents();
  // Accounts for the notice at start, so that the error from New Configuration is the second one,
  // at index 1.
  ASSERT_EQ(Doubles.Ask.Errors.size(), 1) << "the notice at start";
  EXPECT_TRUE(Doubles.Ask.Errors[0].startsWith(State.Str(85)));
  TFNew_Project &New = *Window.FNew_Project;
  New.FormShow();
  New.show();
  New.E_New_Proj->setText(QStringLiteral("Hall"));
  New.Btn_OK->click();
  ASSERT_EQ(Doubles.Ask.Errors.size(), 2);
  // The folder named is the one that holds the configurations, not the program folder from the
  // first notice.
  EXPECT_EQ(Doubles.Ask.Errors[1], State.Str(131) + u'\n' + QDir::toNativeSeparators(State.Projects_Dir));
  EXPECT_FALSE(Doubles.Ask.Errors[1].contains(State.Str(105)));
  // After the failure no configuration is active, and the dialog stays open with the user's entry
  // still at hand.
  EXPECT_FALSE(State.Is_Conf_Active());
  EXPECT_TRUE(New.isVisible());
}

}  // namespace
