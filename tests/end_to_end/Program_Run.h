#pragma once
// What the end-to-end tests share: files written and read whole, and one
// of the built programs run to its end with its output kept.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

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

inline TProgram_Run Run_Program(const QString &Path, const QStringList &Arguments, int Limit_Ms) {
  QProcess P;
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
