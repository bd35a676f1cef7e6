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

#include "common/system/File_Limit.h"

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

// Each device listens on a socket per port and keeps its flash file open;
// the loop itself holds its wait, its timers and its signal descriptor.
constexpr std::int64_t Loop_Files = 8;

std::int64_t Descriptors_Needed(const TSim_Setup &Setup) {
  std::int64_t Needed = Loop_Files;
  for (const TSim_Device &Device : Setup.Devices) {
    Needed += static_cast<std::int64_t>(Listen_Ports(Device.Options).size()) + (Device.Flash_File.isEmpty() ? 0 : 1);
  }
  return Needed;
}

}  // namespace

int main(int argc, char *argv[]) {
  Raise_Open_File_Limit();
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
  if (const QString Shortfall = File_Limit_Shortfall(Descriptors_Needed(*Setup)); !Shortfall.isEmpty())
    return Failed(QStringLiteral("%1 devices: the simulator %2 (ulimit -n); raise the limit or simulate fewer")
                      .arg(Setup->Devices.size())
                      .arg(Shortfall));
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
