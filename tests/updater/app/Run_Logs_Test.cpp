// The LOGS folder of uplinda's window and uplinda's command line.

#include "updater/app/Bench_Arguments.h"
#include "updater/app/Run_Logs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Checks that a run's trace and report get paths in a LOGS folder beside the job file, that old
// runs make way for new ones there, and that a folder that cannot be made is reported. A table of
// command lines then checks which of them give a bench, a plain window start or an error. The
// folder tests work in a temporary directory of their own and use this helper to put empty files
// where a run, or something foreign, would leave them.
void Touch(const QString &Path) {
  QFile F(Path);
  // A failed ASSERT here returns from this helper only; the calling test goes on.
  ASSERT_TRUE(F.open(QIODevice::WriteOnly)) << Path.toStdString();
}

// Names sort as the runs were made; a new run makes room for itself so that
// Kept_Runs remain, and nothing in LOGS that the runs did not name is
// touched.
TEST(Run_Logs, Are_Named_By_Start_And_Device_And_The_Last_Fifty_Are_Kept) {
  QTemporaryDir Dir;
  const QString Job = Dir.filePath(QStringLiteral("Uplinda.xml"));
  const QDateTime First(QDate(2026, 12, 25), QTime(9, 5, 7, 12));
  TRun_Log Log = Begin_Run_Log(Job, First, {QStringLiteral("qd-bench (127.0.0.5)")});
  ASSERT_FALSE(Log.Folder.isEmpty()) << Log.Error.toStdString();
  EXPECT_EQ(Log.Folder, Dir.filePath(QStringLiteral("LOGS")));
  // Of the device label only the part before the address in brackets goes into the name.
  EXPECT_EQ(QFileInfo(Log.Trace).fileName(), QStringLiteral("2026-12-25_09-05-07-012_qd-bench.trace"));
  EXPECT_EQ(QFileInfo(Log.Report).fileName(), QStringLiteral("2026-12-25_09-05-07-012_qd-bench.json"));
  Touch(Dir.filePath(QStringLiteral("LOGS/notes.txt")));
  // Starts with a date but has no time part. It sorts before the runs of this test, so it would be
  // among the first to go if it counted as one.
  Touch(Dir.filePath(QStringLiteral("LOGS/2026-01-01_old.json")));
  for (int I = 0; I < Kept_Runs + 5; ++I) {
    Log = Begin_Run_Log(Job, First.addSecs(I), {QStringLiteral("127.0.0.10"), QStringLiteral("127.0.0.11")});
    Touch(Log.Trace);
    if (I % 2 == 0)
      Touch(Log.Report);  // a run stopped before its report still counts
  }
  // The last pass has I = 54, and 09:05:07 plus 54 s is 09:06:01. "+1" stands for the one device
  // after the first.
  EXPECT_EQ(QFileInfo(Log.Trace).fileName(), QStringLiteral("2026-12-25_09-06-01-012_127.0.0.10+1.trace"));
  const QStringList Runs = Logged_Runs(Log.Folder);
  ASSERT_EQ(Runs.size(), Kept_Runs);
  // 55 runs were begun and 50 stay, so those with I = 0 to 4 are gone and the oldest left began 5
  // s after First.
  EXPECT_EQ(Runs.first(), QStringLiteral("2026-12-25_09-05-12-012_127.0.0.10+1"));
  // The address in the name has dots, so only the last suffix may be cut; baseName() would stop at
  // the first dot.
  EXPECT_EQ(Runs.last(), QFileInfo(Log.Trace).completeBaseName());
  EXPECT_TRUE(QFile::exists(Dir.filePath(QStringLiteral("LOGS/notes.txt"))));
  EXPECT_TRUE(QFile::exists(Dir.filePath(QStringLiteral("LOGS/2026-01-01_old.json"))));
}

TEST(Run_Logs, A_Folder_That_Cannot_Be_Made_Is_Named) {
  QTemporaryDir Dir;
  // A file where the folder should be.
  Touch(Dir.filePath(QStringLiteral("LOGS")));
  const TRun_Log Log = Begin_Run_Log(Dir.filePath(QStringLiteral("Uplinda.xml")), QDateTime::currentDateTime(), {});
  EXPECT_TRUE(Log.Folder.isEmpty());
  EXPECT_TRUE(Log.Trace.isEmpty());
  // Folder is empty after the failure, yet the text for the user must still give the path that was
  // tried.
  EXPECT_TRUE(Log_Place_Text(Log).contains(QDir::toNativeSeparators(Dir.filePath(QStringLiteral("LOGS")))))
      << Log_Place_Text(Log).toStdString();
}

TEST(Uplinda_Arguments, A_List_Makes_A_Bench_And_Without_One_Nothing_Changes) {
  struct TCase {
    QStringList Arguments;
    bool Ok;
    bool Bench;
    QStringList Job;
    TConfiguration_Mode Mode;
    int Devices;
  };
  using M = TConfiguration_Mode;
  const TCase Cases[] = {
      {{}, true, false, {}, M::Keep_Addresses, 0},
      {{"job.xml"}, true, false, {"job.xml"}, M::Keep_Addresses, 0},
      // The window always took the first argument and left the rest.
      {{"job.xml", "other"}, true, false, {"job.xml", "other"}, M::Keep_Addresses, 0},
      {{"--devices", "127.0.0.10-12", "job.xml"}, true, true, {"job.xml"}, M::Keep_Addresses, 3},
      {{"--same-configuration", "--devices", "127.0.0.10,127.0.0.20"}, true, true, {}, M::Same, 2},
      {{"--devices", "127.0.0.10", "--keep-addresses", "job.xml"}, true, true, {"job.xml"}, M::Keep_Addresses, 1},
      {{"--devices"}, false, false, {}, M::Keep_Addresses, 0},
      {{"--devices", "127.0.0.9-3"}, false, false, {}, M::Keep_Addresses, 0},
      {{"--keep-addresses", "--same-configuration", "--devices", "127.0.0.1"}, false, false, {}, M::Keep_Addresses, 0},
      {{"--same-configuration", "job.xml"}, false, false, {}, M::Keep_Addresses, 0},
  };
  for (const TCase &C : Cases) {
    // Fresh for each row, so that a message left by an earlier row cannot satisfy the check for a
    // refused one.
    QString Error;
    const std::optional<TUplinda_Arguments> Read = Read_Uplinda_Arguments(C.Arguments, Error);
    const std::string Name = C.Arguments.join(u' ').toStdString();
    ASSERT_EQ(Read.has_value(), C.Ok) << Name << ": " << Error.toStdString();
    if (!Read) {
      EXPECT_FALSE(Error.isEmpty()) << Name;
      continue;
    }
    EXPECT_EQ(Read->Bench, C.Bench) << Name;
    EXPECT_EQ(Read->Job, C.Job) << Name;
    EXPECT_EQ(Read->Run.Devices.size(), C.Devices) << Name;
    // Without a bench the mode is not compared, so its value in those rows has no effect.
    if (C.Bench) {
      EXPECT_EQ(Read->Run.Configuration, C.Mode) << Name;
    }
  }
}

}  // namespace
