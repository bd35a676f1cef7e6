// Ctrl-C of a command-line program: while a watch lives the signal arrives
// as a Qt signal on the watch's thread and the program goes on (to save its
// flash file, to say what the device may hold); afterwards the system's
// default reaction is back.

#include "common/system/Interrupt_Watch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>

#ifndef _WIN32
#include <QDir>

#include <csignal>
#include <fcntl.h>
#include <set>
#endif

namespace {

#ifndef _WIN32
TEST(Interrupt_Watch_Test, Turns_Sigint_And_Sigterm_Into_Its_Signal_And_Gives_The_Default_Back) {
  int Argc = 1;
  char Name[] = "interrupt_watch_test";
  char *Argv[] = {Name, nullptr};
  QCoreApplication App(Argc, Argv);
  for (const int Signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(Signal);
    {
      TInterrupt_Watch Watch;
      ASSERT_TRUE(Watch.Watching());
      // A second watch at the same time installs nothing.
      TInterrupt_Watch Second;
      EXPECT_FALSE(Second.Watching());
      int Seen = 0;
      QObject::connect(&Watch, &TInterrupt_Watch::Interrupted, [&] { ++Seen; });
      ASSERT_EQ(std::raise(Signal), 0);  // would end the test program without the watch
      QElapsedTimer Waited;
      Waited.start();
      while (Seen == 0 && Waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
      EXPECT_EQ(Seen, 1);
    }
    // The default is back: swap it for "ignore" to look, then put it back.
    const auto Previous = std::signal(Signal, SIG_IGN);
    EXPECT_EQ(Previous, SIG_DFL);
    std::signal(Signal, SIG_DFL);
  }
  // A new watch after the first has gone works again.
  TInterrupt_Watch Again;
  EXPECT_TRUE(Again.Watching());
}

// The call at once runs inside the handler, before the event loop has run,
// so it reaches a program whose main thread is stuck; a watch that has gone
// calls nothing.
TEST(Interrupt_Watch_Test, Calls_At_Once_In_The_Handler_And_Never_After_The_Watch) {
  int Argc = 1;
  char Name[] = "interrupt_watch_test";
  char *Argv[] = {Name, nullptr};
  QCoreApplication App(Argc, Argv);
  static std::atomic<int> Calls{0};
  int Data = 0;
  {
    TInterrupt_Watch Watch;
    ASSERT_TRUE(Watch.Watching());
    Watch.Call_At_Once(
        [](void *Seen) noexcept {
          ++*static_cast<int *>(Seen);
          ++Calls;
        },
        &Data);
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_EQ(Calls.load(), 1);
    EXPECT_EQ(Data, 1);
  }
  // A later watch that sets no call gets only its signal.
  TInterrupt_Watch Later;
  ASSERT_TRUE(Later.Watching());
  ASSERT_EQ(std::raise(SIGINT), 0);
  EXPECT_EQ(Calls.load(), 1);
}

// What the watch opens is closed in the programs that its program starts
// (uplinda-cli starts none today, a later one must not hand its pipe on).
TEST(Interrupt_Watch_Test, Opens_Nothing_That_A_Started_Program_Inherits) {
  int Argc = 1;
  char Name[] = "interrupt_watch_test";
  char *Argv[] = {Name, nullptr};
  QCoreApplication App(Argc, Argv);
  const auto Open_Files = [] {
    std::set<int> Fds;
    for (const QString &Entry : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System))
      Fds.insert(Entry.toInt());
    return Fds;
  };
  const std::set<int> Before = Open_Files();
  TInterrupt_Watch Watch;
  ASSERT_TRUE(Watch.Watching());
  int New = 0;
  for (const int Fd : Open_Files()) {
    if (Before.count(Fd) || fcntl(Fd, F_GETFD) < 0)
      continue;  // older, or the listing's own descriptor, closed by now
    ++New;
    EXPECT_TRUE(fcntl(Fd, F_GETFD) & FD_CLOEXEC) << "descriptor " << Fd;
  }
  EXPECT_GE(New, 2) << "the watch's pipe";
}
#endif

}  // namespace
