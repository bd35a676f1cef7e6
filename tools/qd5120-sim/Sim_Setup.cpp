/*
 * Turns the command line into a TSim_Setup, or into an error or help text. Read_Sim_Setup parses
 * the arguments, then fills one shared TDevice_Options, copies it into a TSim_Device per address,
 * and last lays protection values and faults over those copies. That order is needed, because
 * faults name devices by their address or by their place in the list. Number_Of reads the numeric
 * options and gives nothing for bad text, and its callers check their own range before they narrow
 * the value. The first step that fails fills Error and ends the run of steps, so a partly filled
 * setup is not handed out.
 */
#include "Sim_Setup.h"

#include <QCommandLineParser>
#include <QDir>

#include <algorithm>
#include <array>
#include <set>

namespace {

// Several of these limits are also spelled out in the help texts and error messages below, so a
// changed limit needs its texts changed with it.
constexpr std::int64_t Max_Latency_Ms = 60'000;
constexpr std::int64_t Max_Poll_Us = 100'000;
constexpr std::int64_t Min_Flash_Size = 0x1000;
constexpr std::int64_t Max_Flash_Size = 0x10000000;
constexpr std::int64_t Max_Count = 1'000'000;
constexpr std::int64_t Max_Run_For_S = 86'400;
constexpr std::int64_t Max_Boot_Version = 99;
// The largest 32-bit signed value, so the cast in Protection_Of cannot change a value that passed
// the check.
constexpr std::int64_t Max_Protection_Value = 0x7FFFFFFF;
constexpr int Max_Port = 65535;
constexpr std::uint32_t Loopback_Net = 0x7F000000;
constexpr std::uint32_t Loopback_Mask = 0xFF000000;
constexpr std::int64_t Ms_Per_S = 1000;

// Reads a whole number of 0 or more, decimal or hex after 0x or 0X: "0x1E0" gives 480. The base is
// always passed, so "010" is ten and not octal eight.
std::optional<std::int64_t> Number_Of(const QString &Text) {
  bool Ok = false;
  const qlonglong Value = Text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)
                              ? Text.mid(2).toLongLong(&Ok, 16)
                              : Text.toLongLong(&Ok, 10);
  // Ok is false for empty text, stray characters and numbers beyond 64 bits. With negatives
  // refused here too, callers for which 0 is valid need to test only the upper bound.
  if (!Ok || Value < 0)
    return std::nullopt;
  return Value;
}

// A count of 1 to 1000000. The upper limit lets Apply_Fault store it in an int without loss, and 0
// is refused rather than taken as "off".
std::optional<std::int64_t> Count_Of(const QString &Text) {
  const auto N = Number_Of(Text);
  if (!N || *N < 1 || *N > Max_Count)
    return std::nullopt;
  return N;
}

// Four decimal parts of 0 to 255. A part typed with leading zeros is still
// decimal: 127.0.0.010 is 127.0.0.10, not the octal 127.0.0.8 of inet_aton.
std::optional<std::uint32_t> IPv4_Of(const QString &Text) {
  // Empty parts are kept, so "1..2.3" still has four parts and is refused below for its empty one.
  const QStringList Parts = Text.split(u'.');
  if (Parts.size() != 4)
    return std::nullopt;
  std::uint32_t Address = 0;
  for (const QString &Part : Parts) {
    // Checking for plain digits first bars signs and spaces that the number conversion might
    // accept, and three digits at most keep the value below 1000.
    const bool Digits = !Part.isEmpty() && Part.size() <= 3 &&
                        std::all_of(Part.begin(), Part.end(), [](QChar C) { return C >= u'0' && C <= u'9'; });
    // 256 marks a malformed part, so the one range check below refuses both bad text and numbers
    // such as 300.
    const uint Value = Digits ? Part.toUInt() : 256;
    if (Value > 255)
      return std::nullopt;
    Address = Address << 8 | Value;
  }
  return Address;
}

bool Is_Loopback(std::uint32_t Address) { return (Address & Loopback_Mask) == Loopback_Net; }

// "ADDRESS=VALUE": a protection value and where the flash holds it.
std::optional<std::pair<std::int64_t, std::int32_t>> Protection_Of(const QString &Pair) {
  // Splits at the first equals sign: "0x78000=0x1E0" gives address 491520 and value 480. A second
  // equals sign would stay in the value and make Number_Of refuse it.
  const qsizetype At = Pair.indexOf(u'=');
  if (At < 0)
    return std::nullopt;
  const auto Where = Number_Of(Pair.left(At).trimmed());
  const auto Value = Number_Of(Pair.mid(At + 1).trimmed());
  if (!Where || !Value || *Value > Max_Protection_Value)
    return std::nullopt;
  return std::pair{*Where, static_cast<std::int32_t>(*Value)};
}

// One fault by its option's name, with the option's value: the same names
// serve the command line's own options and --fault.
bool Apply_Fault(TSim_Device &Device, const QString &Name, const QString &Value, QString &Error) {
  TDevice_Options &O = Device.Options;
  // Shared by all faults that take a count. Field is written only once the text has passed, so a
  // bad value leaves the device's setting as it was.
  const auto Count = [&](int &Field) {
    const auto N = Count_Of(Value);
    if (!N) {
      Error = QStringLiteral("%1 must be a count of 1 or more, not \"%2\"").arg(Name, Value);
      return false;
    }
    Field = static_cast<int>(*N);
    return true;
  };
  // The only fault without a value: Value is not looked at, and the command line's own option
  // passes an empty string.
  if (Name == QLatin1String("silent")) {
    O.Silent = true;
    return true;
  }
  if (Name == QLatin1String("silent-after"))
    return Count(O.Silent_After);
  if (Name == QLatin1String("lose-every"))
    return Count(O.Lose_Reply_Every);
  if (Name == QLatin1String("truncate-every"))
    return Count(O.Truncate_Reply_Every);
  if (Name == QLatin1String("refuse-write-every"))
    return Count(O.Refuse_Write_Every);
  if (Name == QLatin1String("duplicate-every"))
    return Count(O.Duplicate_Reply_Every);
  if (Name == QLatin1String("hold-every"))
    return Count(O.Hold_Reply_Every);
  // Unlike the counts, 0 is accepted here. It sets only the length of the hold; which replies are
  // held is set by hold-every.
  if (Name == QLatin1String("hold-ms")) {
    const auto Ms = Number_Of(Value);
    if (!Ms || *Ms > Max_Latency_Ms) {
      Error = QStringLiteral("%1 must be 0 to 60000 ms, not \"%2\"").arg(Name, Value);
      return false;
    }
    O.Hold_Reply_Ms = *Ms;
    return true;
  }
  if (Name == QLatin1String("protection")) {
    const auto Protection = Protection_Of(Value);
    if (!Protection) {
      Error = QStringLiteral("bad protection %1 (ADDRESS=VALUE)").arg(Value);
      return false;
    }
    // The first value named replaces the default; a later one at the same
    // address (a device's own, after the bench's) replaces the earlier.
    if (!Device.Protection_Given)
      O.Protection_Values.clear();
    // The flag is kept per device, so the defaults are dropped once for each device that is given
    // a value. With only "--fault 3:protection=..." device 3 loses its defaults and the others
    // keep theirs.
    Device.Protection_Given = true;
    std::erase_if(O.Protection_Values, [&](const auto &P) { return P.first == Protection->first; });
    O.Protection_Values.push_back(*Protection);
    return true;
  }
  Error = QStringLiteral("unknown fault \"%1\"").arg(Name);
  return false;
}

// Which of the devices an element of a list names: an address of the
// bench, an index (0 is the first address) or a range of indexes A-B.
bool Devices_Named(const QString &List, const std::vector<TSim_Device> &Devices, std::set<std::size_t> &Chosen,
                   QString &Error) {
  // Adds to Chosen without clearing it, so several lists can be gathered in one set. Repeats and
  // overlaps do no harm: "0,2-3,3" chooses 0, 2 and 3.
  for (const QString &Raw : List.split(u',', Qt::SkipEmptyParts)) {
    const QString Item = Raw.trimmed();
    // A dot is what tells an address from an index or a range.
    if (Item.contains(u'.')) {
      const auto Address = IPv4_Of(Item);
      // A malformed address leaves Address empty and so matches no device, which gives it the same
      // error as a well-formed address outside the bench.
      const auto Found = std::find_if(Devices.begin(), Devices.end(),
                                      [&](const TSim_Device &D) { return Address && D.Address == *Address; });
      if (Found == Devices.end()) {
        Error = QStringLiteral("%1 is not the address of a simulated device").arg(Item);
        return false;
      }
      Chosen.insert(static_cast<std::size_t>(Found - Devices.begin()));
      continue;
    }
    // "5" has one end, which serves as first and last; "2-4" has two. "1-2-3" has three and leaves
    // First empty, and "-3" fails on its empty first end.
    const QStringList Ends = Item.split(u'-');
    const auto First = Ends.size() <= 2 ? Number_Of(Ends.front()) : std::nullopt;
    const auto Last = Ends.size() == 2 ? Number_Of(Ends.back()) : First;
    // The empty checks must come first, as the later tests read both values. With First not above
    // Last, testing Last against the number of devices bounds the whole range.
    if (!First || !Last || *First > *Last || *Last >= static_cast<std::int64_t>(Devices.size())) {
      Error = QStringLiteral("%1 names no device (indexes run from 0 to %2)").arg(Item).arg(Devices.size() - 1);
      return false;
    }
    for (std::int64_t I = *First; I <= *Last; ++I)
      Chosen.insert(static_cast<std::size_t>(I));
  }
  // Empty elements are skipped above, so a list such as "," gets through the loop without an error
  // and is caught here if nothing else was chosen.
  if (Chosen.empty()) {
    Error = QStringLiteral("no device named in \"%1\"").arg(List);
    return false;
  }
  return true;
}

// The options as the parser knows them, built once and used both to register them and to look them
// up. Where a default is given here, the parser returns it as text when the option is absent, so
// defaults run through the same checks as typed values. An option without a value name is a plain
// switch, which Read_Faults relies on.
struct TParser_Options {
  QCommandLineOption Address{QStringLiteral("address"),
                             QStringLiteral("Loopback address to listen on, or the first of --devices (default "
                                            "127.0.0.2)."),
                             QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.2")};
  QCommandLineOption Devices{QStringLiteral("devices"),
                             QStringLiteral("Play N devices on N consecutive addresses from --address, in one "
                                            "process (default 1, at most 1024)."),
                             QStringLiteral("N"), QStringLiteral("1")};
  QCommandLineOption Boot_Ports{QStringLiteral("boot-ports"),
                                QStringLiteral("Ports the boot loader answers on (default 2008)."),
                                QStringLiteral("PORT,..."), QStringLiteral("2008")};
  QCommandLineOption Loader{QStringLiteral("loader"),
                            QStringLiteral("Loader name in the identification (default MK64)."),
                            QStringLiteral("NAME"), QStringLiteral("MK64")};
  QCommandLineOption Version{QStringLiteral("boot-version"), QStringLiteral("Boot version, 0 to 99 (default 5)."),
                             QStringLiteral("N"), QStringLiteral("5")};
  // No default value is set here although the help names one. P.values would return such a default
  // even when the option is absent, and every device would then count as having been given its
  // protection values.
  QCommandLineOption Protection{
      QStringLiteral("protection"),
      QStringLiteral("Protection value at an address, ADDRESS=VALUE (default 0x78000=0x1E0); repeatable. Every "
                     "device holds it; see --fault for one device."),
      QStringLiteral("ADDRESS=VALUE")};
  QCommandLineOption Flash{QStringLiteral("flash"),
                           QStringLiteral("File that keeps the flash (read at start if present); one device only."),
                           QStringLiteral("FILE")};
  QCommandLineOption Flash_Dir{QStringLiteral("flash-dir"),
                               QStringLiteral("Folder that keeps each device's flash in a file named by its "
                                              "address (DIR/127.0.0.10.bin), read at start if present."),
                               QStringLiteral("DIR")};
  QCommandLineOption Flash_Size{QStringLiteral("flash-size"),
                                QStringLiteral("Size of the flash in bytes, decimal or 0x hex, 4096 to 268435456 "
                                               "(default 1048576)."),
                                QStringLiteral("BYTES"), QStringLiteral("1048576")};
  QCommandLineOption Latency{QStringLiteral("latency"),
                             QStringLiteral("Milliseconds from a request to its reply, 0 to 60000 (default 1)."),
                             QStringLiteral("MS"), QStringLiteral("1")};
  QCommandLineOption Poll{QStringLiteral("poll-us"),
                          QStringLiteral("After a request, go on polling the sockets for this many microseconds "
                                         "before sleeping, 0 to 100000 (default 0). A device never sleeps: with "
                                         "polling the updater's send does not have to wake this process, which "
                                         "costs the sender several microseconds. It takes a core while it polls."),
                          QStringLiteral("US"), QStringLiteral("0")};
  QCommandLineOption Silent{QStringLiteral("silent"), QStringLiteral("Fault: never answer.")};
  QCommandLineOption Silent_After{QStringLiteral("silent-after"),
                                  QStringLiteral("Fault: fall silent after N requests (a device that dies mid-way)."), QStringLiteral("N")};
  QCommandLineOption Lose{QStringLiteral("lose-every"), QStringLiteral("Fault: lose every Nth reply."),
                          QStringLiteral("N")};
  QCommandLineOption Truncate{QStringLiteral("truncate-every"),
                              QStringLiteral("Fault: cut every Nth reply to half its length."), QStringLiteral("N")};
  QCommandLineOption Refuse{QStringLiteral("refuse-write-every"),
                            QStringLiteral("Fault: refuse every Nth write."), QStringLiteral("N")};
  // This text and that of --hold-ms take their number from TDevice_Options, so the help follows
  // when the value there changes.
  QCommandLineOption Duplicate{QStringLiteral("duplicate-every"),
                               QStringLiteral("Fault: send every Nth reply twice, the copy %1 ms after it (a link "
                                              "that repeats datagrams).")
                                   .arg(TDevice_Options::Duplicate_Gap_Ms),
                               QStringLiteral("N")};
  QCommandLineOption Hold{QStringLiteral("hold-every"),
                          QStringLiteral("Fault: hold every Nth reply for --hold-ms while answering the others, so "
                                         "that it arrives late and out of order."),
                          QStringLiteral("N")};
  QCommandLineOption Hold_Ms{QStringLiteral("hold-ms"),
                             QStringLiteral("How long --hold-every holds a reply, 0 to 60000 (default %1, past the "
                                            "updater's reply wait of 3000 ms).")
                                 .arg(TDevice_Options{}.Hold_Reply_Ms),
                             QStringLiteral("MS")};
  QCommandLineOption Faulty{QStringLiteral("faulty"),
                            QStringLiteral("The fault options above apply only to these devices: addresses, "
                                           "indexes (0 is --address) or index ranges A-B, comma-separated. "
                                           "Without it they apply to every device."),
                            QStringLiteral("LIST")};
  QCommandLineOption Fault{QStringLiteral("fault"),
                           QStringLiteral("One device's own faults, DEVICE:FAULT[=VALUE],...; DEVICE is an address "
                                          "or an index, FAULT one of silent, silent-after, lose-every, "
                                          "truncate-every, refuse-write-every, duplicate-every, hold-every, "
                                          "hold-ms, protection (e.g. "
                                          "3:silent-after=500, 127.0.0.7:protection=0x78000=0x123). Repeatable."),
                           QStringLiteral("DEVICE:FAULTS")};
  QCommandLineOption Run_For{QStringLiteral("run-for"), QStringLiteral("Stop by itself after this many seconds."),
                             QStringLiteral("SECONDS")};
  QCommandLineOption Verbose{QStringLiteral("verbose"),
                             QStringLiteral("Log every request received on stderr (otherwise only counts, at the "
                                            "end).")};
  QCommandLineOption Network{QStringLiteral("allow-network"),
                             QStringLiteral("Allow an address that is not loopback.")};
  QCommandLineOption Help{QStringList{QStringLiteral("h"), QStringLiteral("help")},
                          QStringLiteral("Show this help.")};
};

// The options every device shares.
bool Read_Device_Options(const QCommandLineParser &P, const TParser_Options &O, TDevice_Options &Options,
                         QString &Error) {
  // Fills the one set of options that Read_Addresses copies into every device. After a failure
  // Options may be partly filled, and the caller drops it.
  Options.Loader_Name = P.value(O.Loader).toLatin1();
  const auto Version = Number_Of(P.value(O.Version));
  if (!Version || *Version > Max_Boot_Version) {
    Error = QStringLiteral("--boot-version must be 0 to 99");
    return false;
  }
  Options.Boot_Version = static_cast<int>(*Version);
  // The ports named replace those the options start with; without the clear they would be added to
  // them.
  Options.Boot_Ports.clear();
  for (const QString &Text : P.value(O.Boot_Ports).split(u',', Qt::SkipEmptyParts)) {
    const auto Port = Number_Of(Text.trimmed());
    // Checked before the cast to 16 bits, which would turn 65536 into port 0.
    if (!Port || *Port == 0 || *Port > Max_Port) {
      Error = QStringLiteral("bad boot port %1").arg(Text);
      return false;
    }
    Options.Boot_Ports.push_back(static_cast<std::uint16_t>(*Port));
  }
  // Reached when the option holds nothing but commas, since empty elements are skipped.
  if (Options.Boot_Ports.empty()) {
    Error = QStringLiteral("--boot-ports names no port");
    return false;
  }
  const auto Flash_Size = Number_Of(P.value(O.Flash_Size));
  if (!Flash_Size || *Flash_Size < Min_Flash_Size || *Flash_Size > Max_Flash_Size) {
    Error = QStringLiteral("--flash-size must be 4096 to 268435456 bytes");
    return false;
  }
  Options.Flash_Size = *Flash_Size;
  const auto Latency = Number_Of(P.value(O.Latency));
  if (!Latency || *Latency > Max_Latency_Ms) {
    Error = QStringLiteral("--latency must be 0 to 60000");
    return false;
  }
  Options.Reply_Latency_Ms = *Latency;
  // Hours of requests must not fill the memory: counts only; the detail
  // goes to stderr as it comes with --verbose.
  Options.Keep_Log = false;
  return true;
}

// Checks the whole address range before it adds the first device. A device's place in Devices is
// its index for --faulty and --fault, so the order of the addresses must be kept.
bool Read_Addresses(const QCommandLineParser &P, const TParser_Options &O, std::vector<TSim_Device> &Devices,
                    const TDevice_Options &Options, QString &Error) {
  const auto First = IPv4_Of(P.value(O.Address));
  if (!First) {
    Error = QStringLiteral("--address must be an IPv4 address");
    return false;
  }
  const auto Count = Number_Of(P.value(O.Devices));
  if (!Count || *Count < 1 || *Count > Sim_Max_Devices) {
    Error = QStringLiteral("--devices must be 1 to %1").arg(Sim_Max_Devices);
    return false;
  }
  const std::uint64_t Last = static_cast<std::uint64_t>(*First) + static_cast<std::uint64_t>(*Count) - 1;
  if (!P.isSet(O.Network) && (!Is_Loopback(*First) || Last > 0x7FFFFFFF)) {
    Error = QStringLiteral("--address must be a loopback address (127.0.0.0/8), and so must the last of --devices, "
                           "unless --allow-network is given");
    return false;
  }
  // Can only be true with --allow-network, as the check above holds all other ranges below
  // 0x80000000.
  if (Last > 0xFFFFFFFF) {
    Error = QStringLiteral("--devices runs past the last IPv4 address");
    return false;
  }
  // Several devices would otherwise share a single file; --flash-dir gives each its own, named by
  // its address.
  if (P.isSet(O.Flash) && *Count > 1) {
    Error = QStringLiteral("--flash keeps one device's flash; use --flash-dir for --devices");
    return false;
  }
  if (P.isSet(O.Flash) && P.isSet(O.Flash_Dir)) {
    Error = QStringLiteral("--flash and --flash-dir exclude each other");
    return false;
  }
  for (std::int64_t I = 0; I < *Count; ++I) {
    TSim_Device Device;
    Device.Address = *First + static_cast<std::uint32_t>(I);
    // A copy for each device, so that a fault applied to one leaves the others alone.
    Device.Options = Options;
    // With neither option set Flash_File stays empty, and the flash lives in memory only.
    if (P.isSet(O.Flash))
      Device.Flash_File = P.value(O.Flash);
    else if (P.isSet(O.Flash_Dir))
      Device.Flash_File = Flash_File_In(P.value(O.Flash_Dir), Device.Address);
    Devices.push_back(std::move(Device));
  }
  return true;
}

// Applies settings from the general to the particular, a later one replacing an earlier one:
// --protection for every device, the fault options for the --faulty devices, then --fault. So
// "--lose-every 10 --fault 3:lose-every=2" gives device 3 a count of 2 and the others 10.
bool Read_Faults(const QCommandLineParser &P, const TParser_Options &O, std::vector<TSim_Device> &Devices,
                 QString &Error) {
  // Goes to every device whatever --faulty says, and comes before --fault so that a device's own
  // value at the same address wins.
  for (const QString &Pair : P.values(O.Protection))
    for (TSim_Device &Device : Devices)
      if (!Apply_Fault(Device, QStringLiteral("protection"), Pair, Error))
        return false;
  std::set<std::size_t> Faulty;
  if (P.isSet(O.Faulty)) {
    for (const QString &List : P.values(O.Faulty))
      if (!Devices_Named(List, Devices, Faulty, Error))
        return false;
  } else {
    for (std::size_t I = 0; I < Devices.size(); ++I)
      Faulty.insert(I);
  }
  // --hold-ms only says how long --hold-every holds (the last in the list):
  // it is no fault of its own.
  const std::array<const QCommandLineOption *, 8> Options = {
      &O.Silent, &O.Silent_After, &O.Lose, &O.Truncate, &O.Refuse, &O.Duplicate, &O.Hold, &O.Hold_Ms};
  // Runs in the order of the array, not that of the command line. If an option is repeated,
  // P.value gives its last value.
  for (const QCommandLineOption *Option : Options) {
    if (!P.isSet(*Option))
      continue;
    // The option's first name is also the fault's name in Apply_Fault, so the two must be renamed
    // together.
    const QString Name = Option->names().constFirst();
    const QString Value = Option->valueName().isEmpty() ? QString() : P.value(*Option);
    for (const std::size_t I : Faulty)
      if (!Apply_Fault(Devices[I], Name, Value, Error)) {
        // Apply_Fault's message starts with the bare fault name; the dashes turn "lose-every must
        // be..." into the option as it was typed.
        Error = QStringLiteral("--") + Error;
        return false;
      }
  }
  const auto Set = [&](const QCommandLineOption *Option) { return P.isSet(*Option); };
  // The end less one leaves out --hold-ms, which must therefore stay last in the array. "--faulty
  // 2 --hold-ms 500" alone is refused, because nothing would be held.
  if (P.isSet(O.Faulty) && std::none_of(Options.begin(), Options.end() - 1, Set)) {
    Error = QStringLiteral("--faulty names devices, but no fault option says what is wrong with them");
    return false;
  }
  for (const QString &Entry : P.values(O.Fault)) {
    const qsizetype Colon = Entry.indexOf(u':');
    // Covers both a missing colon (-1) and an entry with nothing before it (0).
    if (Colon <= 0) {
      Error = QStringLiteral("--fault %1: DEVICE:FAULT[=VALUE],... expected").arg(Entry);
      return false;
    }
    // A fresh set for each entry, so that its faults do not reach devices named by an earlier one.
    // Lists and ranges work here too, as in "1,4-6:silent".
    std::set<std::size_t> Chosen;
    if (!Devices_Named(Entry.left(Colon), Devices, Chosen, Error)) {
      // Both texts go in with one arg call, so a percent sign typed in Entry is not taken for a
      // place marker when Error is put in.
      Error = QStringLiteral("--fault %1: %2").arg(Entry, Error);
      return false;
    }
    for (const QString &Fault : Entry.mid(Colon + 1).split(u',', Qt::SkipEmptyParts)) {
      // Only the first equals sign splits, so "protection=0x78000=0x123" keeps "0x78000=0x123" as
      // its value for Protection_Of to split again.
      const qsizetype Equals = Fault.indexOf(u'=');
      // Without an equals sign the index is -1, for which left returns the whole text, so "silent"
      // is its own name.
      const QString Name = Fault.left(Equals).trimmed();
      const QString Value = Equals < 0 ? QString() : Fault.mid(Equals + 1).trimmed();
      for (const std::size_t I : Chosen)
        if (!Apply_Fault(Devices[I], Name, Value, Error)) {
          Error = QStringLiteral("--fault %1: %2").arg(Entry, Error);
          return false;
        }
    }
  }
  return true;
}

}  // namespace

// Takes the bytes from the top down, the reverse of IPv4_Of: 0x7F00000A gives 127.0.0.10.
QString Address_Text(std::uint32_t Address) {
  return QStringLiteral("%1.%2.%3.%4")
      .arg(Address >> 24)
      .arg((Address >> 16) & 0xFF)
      .arg((Address >> 8) & 0xFF)
      .arg(Address & 0xFF);
}

QString Flash_File_In(const QString &Flash_Dir, std::uint32_t Address) {
  return QDir(Flash_Dir).filePath(Address_Text(Address) + QStringLiteral(".bin"));
}

// A caller has to look at both texts when it gets nullopt: asking for help leaves Error untouched,
// and a usage error leaves Help untouched.
std::optional<TSim_Setup> Read_Sim_Setup(const QStringList &Arguments, QString &Error, QString &Help) {
  QCommandLineParser P;
  P.setApplicationDescription(QStringLiteral(
      "A simulated QD-5120 on loopback UDP: application and boot loader, with its flash kept in a file. "
      "With --devices N it plays a bench of N devices on consecutive addresses, in one process. It runs "
      "until it is interrupted (Ctrl-C) or --run-for has passed."));
  const TParser_Options O;
  P.addOptions({O.Address, O.Devices, O.Boot_Ports, O.Loader, O.Version, O.Protection, O.Flash, O.Flash_Dir,
                O.Flash_Size, O.Latency, O.Poll, O.Silent, O.Silent_After, O.Lose, O.Truncate, O.Refuse,
                O.Duplicate, O.Hold, O.Hold_Ms, O.Faulty, O.Fault, O.Run_For, O.Verbose, O.Network, O.Help});
  // parse reports a bad command line through its result, where the parser's process would print
  // the message and end the program itself.
  if (!P.parse(Arguments)) {
    Error = P.errorText();
    return std::nullopt;
  }
  // Comes before the values are checked, so --help works beside a bad value or a stray argument.
  // An unknown option has already failed in parse.
  if (P.isSet(O.Help)) {
    Help = P.helpText();
    return std::nullopt;
  }
  if (!P.positionalArguments().isEmpty()) {
    Error = QStringLiteral("unexpected argument %1").arg(P.positionalArguments().constFirst());
    return std::nullopt;
  }
  TSim_Setup Setup;
  TDevice_Options Options;
  // The calls run from left to right and stop at the first that fails. Read_Faults must be last,
  // since it changes the devices that Read_Addresses has added.
  if (!Read_Device_Options(P, O, Options, Error) || !Read_Addresses(P, O, Setup.Devices, Options, Error) ||
      !Read_Faults(P, O, Setup.Devices, Error))
    return std::nullopt;
  Setup.Verbose = P.isSet(O.Verbose);
  const auto Poll_Us = Number_Of(P.value(O.Poll));
  if (!Poll_Us || *Poll_Us > Max_Poll_Us) {
    Error = QStringLiteral("--poll-us must be 0 to 100000");
    return std::nullopt;
  }
  // From microseconds to the nanoseconds of Poll_Ns; the largest setting, 100000, becomes
  // 100000000.
  Setup.Poll_Ns = *Poll_Us * 1000;
  // This option has no default, so it is read only when given. Otherwise Run_For_Ms stays empty,
  // which means no time limit.
  if (P.isSet(O.Run_For)) {
    const auto Seconds = Number_Of(P.value(O.Run_For));
    if (!Seconds || *Seconds < 1 || *Seconds > Max_Run_For_S) {
      Error = QStringLiteral("--run-for must be 1 to 86400 seconds");
      return std::nullopt;
    }
    Setup.Run_For_Ms = *Seconds * Ms_Per_S;
  }
  return Setup;
}
