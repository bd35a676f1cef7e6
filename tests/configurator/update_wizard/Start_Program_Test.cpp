/*
 * Runs Start_Program against a recording launcher in virtual time, so a wait of minutes takes no
 * real time and moments can be compared exactly. The launcher is built on the same clock that
 * Start_Program pauses on, which ties the scripted run time to the waits. Each test starts one
 * program and then checks some of the result, the recorded launches, the number of polls and the
 * clock.
 */
#include "configurator/update_wizard/Start_Program.h"

#include "support/Virtual_Clock.h"

#include "support/Recording_Launcher.h"

#include <gtest/gtest.h>

#include <QDir>

#include <vector>

namespace {

const QString Program_Dir = QStringLiteral("/opt/ql-5120");
#ifdef Q_OS_WIN
const QString Updater_Name = QStringLiteral("uplinda.exe");
#else
const QString Updater_Name = QStringLiteral("uplinda");
#endif

struct TStart_Bench {
  TProgram_Wait Run() {
    return Start_Program(Launcher, Time, Updater_Program(Program_Dir), QStringList(), Program_Dir);
  }
  Virtual_Clock Time;
  // Declared after Time because members are initialised in that order and the launcher is built
  // from the clock.
  Recording_Launcher Launcher{Time};
};

TEST(Start_Program_Test, Starts_The_Updater_Beside_Fenrik_Without_Arguments) {
  EXPECT_EQ(Updater_Program(Program_Dir), QDir(Program_Dir).filePath(Updater_Name));
  TStart_Bench Bench;
  Bench.Run();
  ASSERT_EQ(Bench.Launcher.Launches.size(), 1u);
  const TLaunch &L = Bench.Launcher.Launches[0];
  EXPECT_EQ(L.Program, Updater_Program(Program_Dir));
  EXPECT_TRUE(L.Arguments.isEmpty());
  EXPECT_EQ(L.Working_Dir, Program_Dir);
}

TEST(Start_Program_Test, Waits_In_10_Ms_Steps_Until_The_Program_Ends_Then_10_Ms_More) {
  TStart_Bench Bench;
  Bench.Launcher.Runs_For_Ms = 35;
  EXPECT_EQ(Bench.Run(), TProgram_Wait::Ended);
  // Looks at 0, 10, 20, 30 (running) and 40 (ended), then waits once more.
  EXPECT_EQ(Bench.Launcher.Polls, 5);
  // Four waits lead to the look at 40 that finds the end; the closing wait makes it 50.
  EXPECT_EQ(Bench.Time.Now, 50);
}

TEST(Start_Program_Test, Hands_Control_Back_After_Every_Wait) {
  TStart_Bench Bench;
  Bench.Launcher.Runs_For_Ms = 35;
  std::vector<std::int64_t> Called_At;
  EXPECT_EQ(Start_Program(Bench.Launcher, Bench.Time, Updater_Program(Program_Dir), QStringList(), Program_Dir,
                          [&] { Called_At.push_back(Bench.Time.Now); }),
            TProgram_Wait::Ended);
  // After each wait while it runs: the last look finds it ended.
  EXPECT_EQ(Called_At, (std::vector<std::int64_t>{10, 20, 30, 40}));
}

TEST(Start_Program_Test, Gives_Up_After_150_Seconds_And_Leaves_It_Running) {
  TStart_Bench Bench;
  Bench.Launcher.Runs_For_Ms.reset();
  EXPECT_EQ(Bench.Run(), TProgram_Wait::Still_Running);
  EXPECT_EQ(Bench.Time.Now, Start_Program_Limits::Wait_Limit_Ms);
  // One look at the start and one after each step, the last at the limit itself: a limit of 30 in
  // steps of 10 would give four.
  EXPECT_EQ(Bench.Launcher.Polls, Start_Program_Limits::Wait_Limit_Ms / Start_Program_Limits::Poll_Ms + 1);
}

TEST(Start_Program_Test, A_Program_That_Does_Not_Start_Is_Not_Awaited) {
  TStart_Bench Bench;
  Bench.Launcher.Can_Start = false;
  EXPECT_EQ(Bench.Run(), TProgram_Wait::Not_Started);
  // A failed start also skips the closing wait, so the clock stays at 0.
  EXPECT_EQ(Bench.Launcher.Polls, 0);
  EXPECT_EQ(Bench.Time.Now, 0);
}

}  // namespace
