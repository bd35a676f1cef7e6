// qd5120-sim: a simulated QD-5120 on loopback UDP, for demos, training,
// end-to-end tests and benchmarks: one device, or a bench of them on
// consecutive addresses. Its application answers on the application port,
// its boot loader on the boot ports, and it keeps each flash in a file so
// that a script can read what an update wrote.
//
// It listens on loopback addresses only (127.0.0.0/8) unless told otherwise
// with --allow-network.

#include "Sim_Flash_File.h"
#include "Sim_Loop.h"
#include "Sim_Setup.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

constexpr int Exit_Failed = 1;
constexpr int Exit_Usage = 2;

int Usage(const QString &Why) {
  std::fprintf(stderr, "qd5120-sim: %s (see --help)\n", qPrintable(Why));
  return Exit_Usage;
}

int Failed(const QString &Why) {
  std::fprintf(stderr, "qd5120-sim: %s\n", qPrintable(Why));
  return Exit_Failed;
}

}  // namespace

int main(int argc, char *argv[]) {
  QCoreApplication App(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("qd5120-sim"));
  QString Error;
  QString Help;
  std::optional<TSim_Setup> Setup = Read_Sim_Setup(QCoreApplication::arguments(), Error, Help);
  if (!Help.isEmpty()) {
    std::fputs(qPrintable(Help), stdout);
    return 0;
  }
  if (!Setup)
    return Usage(Error);
  for (TSim_Device &Device : Setup->Devices)
    if (!Load_Flash_File(Device, Error))
      return Failed(Error);

  TSim_Loop Loop(std::move(*Setup));
  // Listen before any flash file is touched: a simulator refused because
  // its address is taken leaves the other one's files alone.
  if (!Loop.Listen(Error) || !Loop.Open_Flash_Files(Error))
    return Failed(Error);
  Loop.Announce();
  const bool Kept = Loop.Run();
  Loop.Print_Counts(stdout);
  return Kept ? 0 : Exit_Failed;
}
