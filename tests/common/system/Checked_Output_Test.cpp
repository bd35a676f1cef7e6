#include "common/system/Checked_Output.h"

#include <gtest/gtest.h>

#include <QTextStream>

#include <cerrno>
#include <csignal>
#include <cstring>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
int Make_Pipe(int Ends[2]) { return ::_pipe(Ends, 4096, _O_BINARY); }
#else
int Make_Pipe(int Ends[2]) { return ::pipe(Ends); }
#endif

QByteArray Drain(int Fd) {
  QByteArray Got;
  char Buffer[256];
  for (int N; (N = static_cast<int>(::read(Fd, Buffer, sizeof Buffer))) > 0;)
    Got.append(Buffer, N);
  return Got;
}

// Names and paths reach the stream as they are; control characters (ESC,
// BEL, CSI as U+009B) go out escaped, a character split between two writes
// included, line breaks and tabs as they are.
TEST(Checked_Output, Printable_Escapes_Control_Characters_Only) {
  int Ends[2];
  ASSERT_EQ(Make_Pipe(Ends), 0);
  {
    TChecked_Output Out(Ends[1], TChecked_Output::TForm::Printable);
    QTextStream T(&Out);
    T << QStringLiteral("PROJECTS/\x1b]0;x\x07Hall\tb\u00e4nk\u009b2J\n");
    T.flush();
    Out.write("caf\xC3", 4);
    Out.write("\xA9\r\n", 3);
    EXPECT_FALSE(Out.Failed());
  }
  ::close(Ends[1]);
  EXPECT_EQ(Drain(Ends[0]), "PROJECTS/\\x1B]0;x\\x07Hall\tb\xC3\xA4nk\\x9B2J\ncaf\xC3\xA9\\x0D\n");
  ::close(Ends[0]);
}

#ifndef _WIN32

// A stream that takes nothing (here a closed one) is a failure with the
// system's reason; a reader that went away is none, and the rest is dropped.
// (Windows' runtime ends a program that writes to a closed descriptor.)
TEST(Checked_Output, A_Failed_Write_Is_Kept_A_Reader_That_Went_Away_Is_No_Failure) {
  int Ends[2];
  ASSERT_EQ(Make_Pipe(Ends), 0);
  ::close(Ends[0]);
  const auto Was = std::signal(SIGPIPE, SIG_IGN);
  TChecked_Output Gone(Ends[1], TChecked_Output::TForm::As_Is);
  EXPECT_EQ(Gone.write("INIT: OK\n"), 9);
  EXPECT_EQ(Gone.write("more\n"), 5);
  EXPECT_FALSE(Gone.Failed());
  std::signal(SIGPIPE, Was);
  ::close(Ends[1]);

  TChecked_Output Closed(Ends[1], TChecked_Output::TForm::As_Is);
  QTextStream T(&Closed);
  T << "INIT: OK\n";
  T.flush();
  EXPECT_TRUE(Closed.Failed());
  EXPECT_EQ(Closed.Reason(), QString::fromLocal8Bit(std::strerror(EBADF)));
}

#endif

}  // namespace
