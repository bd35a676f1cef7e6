// Stands in for the updater in the test of the real Start_Program: writes
// its arguments and working folder into started.txt beside itself, stays a
// moment so that a caller that does not wait is caught, then notes its end.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <chrono>
#include <thread>

namespace {
constexpr auto Stay = std::chrono::milliseconds(300);
// Not 0: the caller must not care about it.
constexpr int Exit_Code = 7;
}  // namespace

int main(int argc, char *argv[]) {
  QCoreApplication App(argc, argv);
  QFile Record(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("started.txt")));
  if (!Record.open(QIODevice::WriteOnly | QIODevice::Text))
    return 1;
  QTextStream Out(&Record);
  const QStringList Arguments = QCoreApplication::arguments().mid(1);
  Out << "arguments: " << Arguments.size() << "\n";
  for (const QString &A : Arguments)
    Out << "argument: " << A << "\n";
  Out << "folder: " << QDir::currentPath() << "\n";
  Out.flush();
  Record.flush();
  std::this_thread::sleep_for(Stay);
  Out << "ended\n";
  return Exit_Code;
}
