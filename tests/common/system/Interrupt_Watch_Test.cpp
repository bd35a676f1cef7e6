// Ctrl-C of a command-line program: while a watch lives the signal arrives
// as a Qt signal on the watch's thread and the program goes on (to save its
// flash file, to say what the device may hold); afterwards the system's
// default reaction is back.

#include "common/system/Interrupt_Watch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#ifndef _WIN32
#include <csignal>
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
#endif

}  // namespace
