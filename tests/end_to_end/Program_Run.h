#pragma once
// What the end-to-end tests share: files written and read whole, and one
// of the built programs run to its end with its output kept.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

namespace End_To_End {

inline void Write(const QString &File, const QByteArray &Bytes) {
  QFile F(File);
  ASSERT_TRUE(F.open(QIODevice::WriteOnly));
  F.write(Bytes);
}

inline QByteArray Read(const QString &File) {
  QFile F(File);
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

struct TProgram_Run {
  int Exit = -1;  // -1 when it did not end within the limit and was killed
  QByteArray Out;
  QByteArray Err;
};

// Runs a program to its end, Limit_Ms at most, gathering its stdout into
// Out as it comes; While_Running is called after each read, and may look at
// Out. A program that outlives the limit is killed and fails the test.
inline TProgram_Run Watch_Program(const QString &Path, const QStringList &Arguments, int Limit_Ms, QByteArray &Out,
                                  const std::function<void(QProcess &)> &While_Running = {}) {
  QProcess P;
  P.start(Path, Arguments);
  EXPECT_TRUE(P.waitForStarted(Limit_Ms)) << Path.toStdString();
  QElapsedTimer Waited;
  Waited.start();
  while (P.state() != QProcess::NotRunning && Waited.elapsed() < Limit_Ms) {
    P.waitForFinished(20);
    Out += P.readAllStandardOutput();
    if (While_Running)
      While_Running(P);
  }
  TProgram_Run Run;
  if (P.state() != QProcess::NotRunning) {
    P.kill();
    P.waitForFinished();
    ADD_FAILURE() << Path.toStdString() << " did not end within " << Limit_Ms << " ms";
    return Run;
  }
  Out += P.readAllStandardOutput();
  Run.Out = Out;
  Run.Err = P.readAllStandardError();
  Run.Exit = P.exitCode();
  return Run;
}

// Stdout_File: where the program's stdout goes instead of Out.
inline TProgram_Run Run_Program(const QString &Path, const QStringList &Arguments, int Limit_Ms,
                                const QString &Stdout_File = {}) {
  QProcess P;
  if (!Stdout_File.isEmpty())
    P.setStandardOutputFile(Stdout_File);
  P.start(Path, Arguments);
  TProgram_Run Run;
  if (!P.waitForFinished(Limit_Ms)) {
    P.kill();
    P.waitForFinished();
    return Run;
  }
  Run.Out = P.readAllStandardOutput();
  Run.Err = P.readAllStandardError();
  Run.Exit = P.exitCode();
  return Run;
}

}  // namespace End_To_End
