// The built programs, started as a user or a script starts them.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "updater/job/Job_Text_Builder.h"

namespace {

constexpr int Ends_At_Once_Ms = 10000;

class Uplinda_Program_Test : public ::testing::Test {
protected:
  // A copy of the program in a folder of its own, so that no job lies beside it.
  QString Copy_Of(const QString &Program) {
    const QString Copy = Dir.filePath(QFileInfo(Program).fileName());
    EXPECT_TRUE(QFile::copy(Program, Copy));
    return Copy;
  }

  QString Write_Job(const QString &Name, const QString &Xml) {
    const QString Path = Dir.filePath(Name);
    QFile F(Path);
    EXPECT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Xml.toUtf8());
    return Path;
  }

  // No display of any kind: a program that tried to open a window would fail.
  static QProcessEnvironment Headless() {
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.remove(QStringLiteral("DISPLAY"));
    Env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    Env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return Env;
  }

  QTemporaryDir Dir;
};

TEST_F(Uplinda_Program_Test, Without_A_Job_Beside_It_Uplinda_Ends_At_Once_With_Exit_Code_0) {
  QProcess P;
  P.setProcessEnvironment(Headless());
  P.setWorkingDirectory(Dir.path());
  P.start(Copy_Of(QStringLiteral(UPLINDA_EXE)), {});
  ASSERT_TRUE(P.waitForFinished(Ends_At_Once_Ms));
  EXPECT_EQ(P.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(P.exitCode(), 0);
}

TEST_F(Uplinda_Program_Test, A_Job_Argument_Naming_No_File_Ends_It_Too) {
  QProcess P;
  P.setProcessEnvironment(Headless());
  Write_Job(QStringLiteral("Uplinda.xml"), Job_Text::Job({}));  // beside it, but the argument counts
  P.start(Copy_Of(QStringLiteral(UPLINDA_EXE)), {Dir.filePath(QStringLiteral("elsewhere.xml"))});
  ASSERT_TRUE(P.waitForFinished(Ends_At_Once_Ms));
  EXPECT_EQ(P.exitCode(), 0);
}

TEST_F(Uplinda_Program_Test, With_A_Job_Uplinda_Keeps_Its_Window_Open) {
  QProcessEnvironment Env = Headless();
  Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  QProcess P;
  P.setProcessEnvironment(Env);
  P.start(QStringLiteral(UPLINDA_EXE), {Write_Job(QStringLiteral("job.xml"), Job_Text::Job({}))});
  ASSERT_TRUE(P.waitForStarted());
  // Still running: the window waits for the user to close it.
  EXPECT_FALSE(P.waitForFinished(500));
  P.kill();
  P.waitForFinished();
}

TEST_F(Uplinda_Program_Test, Uplinda_Cli_Check_Exit_Codes) {
  const QString Cli = Copy_Of(QStringLiteral(UPLINDA_CLI_EXE));
  QProcess P;
  P.setProcessEnvironment(Headless());
  P.start(Cli, {QStringLiteral("--check"), Write_Job(QStringLiteral("good.xml"), Job_Text::Job({}))});
  ASSERT_TRUE(P.waitForFinished(Ends_At_Once_Ms));
  EXPECT_EQ(P.exitCode(), 0);
  EXPECT_TRUE(P.readAllStandardOutput().contains("Kind: normal job"));

  P.start(Cli, {QStringLiteral("--check"), Write_Job(QStringLiteral("bad.xml"), QStringLiteral("<Uplinda>"))});
  ASSERT_TRUE(P.waitForFinished(Ends_At_Once_Ms));
  EXPECT_EQ(P.exitCode(), 1);
  EXPECT_TRUE(P.readAllStandardError().startsWith("Cannot read the job file "));
  EXPECT_TRUE(P.readAllStandardOutput().isEmpty());

  P.start(Cli, {QStringLiteral("--check")});  // no Uplinda.xml beside the copy
  ASSERT_TRUE(P.waitForFinished(Ends_At_Once_Ms));
  EXPECT_EQ(P.exitCode(), 3);
}

}  // namespace
