/*
 * Reads the arguments in one pass that gathers the device list, the configuration mode and the job
 * file, and leaves the checks that need several of them until the pass is over, so the options may
 * come in any order. The list text is parsed last, by Read_Device_List, which also gets the run's
 * Hosts.
 */
#include "updater/app/Bench_Arguments.h"

#include "updater/app/Device_List.h"

std::optional<TUplinda_Arguments> Read_Uplinda_Arguments(const QStringList &Arguments, QString &Error) {
  TUplinda_Arguments Read;
  Read.Run.Configuration = TConfiguration_Mode::Keep_Addresses;
  QString List;
  bool Mode_Given = false;
  for (int I = 0; I < Arguments.size(); ++I) {
    const QString &A = Arguments[I];
    if (A == QLatin1String("--devices")) {
      if (I + 1 >= Arguments.size()) {
        Error = QStringLiteral("--devices needs a list of devices");
        return std::nullopt;
      }
      // The index moves past the value, so the list is not taken for the job file as well. A
      // second --devices replaces the first list.
      List = Arguments[++I];
      Read.Bench = true;
    } else if (A == QLatin1String("--keep-addresses") || A == QLatin1String("--same-configuration")) {
      const TConfiguration_Mode Mode = A == QLatin1String("--keep-addresses") ? TConfiguration_Mode::Keep_Addresses
                                                                               : TConfiguration_Mode::Same;
      // Giving the same option twice is accepted; only the two different ones together are
      // refused, whichever comes first.
      if (Mode_Given && Mode != Read.Run.Configuration) {
        Error = QStringLiteral("--keep-addresses and --same-configuration exclude each other");
        return std::nullopt;
      }
      Mode_Given = true;
      Read.Run.Configuration = Mode;
    } else if (Read.Job.isEmpty()) {
      Read.Job << A;
    }
  }
  if (Mode_Given && !Read.Bench) {
    Error = QStringLiteral("--keep-addresses and --same-configuration go with --devices");
    return std::nullopt;
  }
  // Without a list the arguments are the window's as they always were.
  if (!Read.Bench && !Mode_Given)
    Read.Job = Arguments;
  if (Read.Bench) {
    const std::optional<QStringList> Devices = Read_Device_List(List, *Read.Run.Hosts, Error);
    if (!Devices)
      return std::nullopt;
    Read.Run.Devices = *Devices;
  }
  return Read;
}
