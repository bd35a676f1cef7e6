/*
 * Reads a device list into the devices of a run, or stops at the first bad entry with its reason
 * in Error. The text is first cut into trimmed entries; each is then tried as a range and
 * otherwise as a single address or name, which goes through Resolve. Both paths end in Add, which
 * refuses a device whose address has been seen before, so a resolved name and an address cannot
 * stand for the same device twice.
 */
#include "common/text/Device_List_Text.h"

#include <QHash>

#include <optional>

namespace {

// More devices than this in one run is a typing mistake (a range over a
// whole /16, say), not a bench.
constexpr qsizetype Most_Devices = 4096;
constexpr QChar Range_Mark = u'-';

struct TRange {
  // Its last part is where the range starts; To is where it ends, inclusive.
  TDevice_Address First;
  int To = 0;
};

// "A.B.C.D-E": an address whose last part is a range, each part by the
// address rule. Nothing for any other entry (a name may hold "-" too).
std::optional<TRange> Range_Of(const QString &Entry) {
  const TAddress_Split Split = Split_Address(Entry);
  const QString &Last = Split.Parts[Address_Part_Count - 1];
  if (!Split.Complete || !Last.contains(Range_Mark))
    return std::nullopt;
  TRange Range;
  for (int I = 0; I < Address_Part_Count - 1; ++I) {
    const std::optional<std::uint8_t> Part = Address_Part_Value(Split.Parts[I]);
    if (!Part)
      return std::nullopt;
    Range.First.Parts[I] = *Part;
  }
  // Everything after the first mark is the end, so "1-2-3" gives "2-3", which is no part value and
  // makes the entry no range.
  const std::optional<std::uint8_t> From = Address_Part_Value(Last.section(Range_Mark, 0, 0).trimmed());
  const std::optional<std::uint8_t> To = Address_Part_Value(Last.section(Range_Mark, 1).trimmed());
  if (!From || !To)
    return std::nullopt;
  Range.First.Parts[Address_Part_Count - 1] = *From;
  Range.To = *To;
  return Range;
}

}  // namespace

std::optional<QStringList> Parse_Device_List(const QString &List, const TDevice_Resolve &Resolve, QString &Error) {
  QStringList Entries;
  for (const QString &Line : List.split(u'\n')) {
    // Comments go before the commas are cut, so a comma in a comment starts no entry.
    const QString Text = Line.section(u'#', 0, 0);
    for (const QString &Entry : Text.split(u',')) {
      const QString Trimmed = Entry.trimmed();
      if (!Trimmed.isEmpty())
        Entries << Trimmed;
    }
  }
  QStringList Devices;
  // The entry that named each device first, by its address (a name that
  // does not resolve: by the name).
  QHash<QString, QString> Seen;
  // Key decides what counts as the same device; Device is what the list returns and the message
  // quotes.
  const auto Add = [&](const QString &Device, const QString &Key, const QString &Shown) {
    if (const auto Found = Seen.constFind(Key); Found != Seen.constEnd()) {
      Error = *Found == Device ? QStringLiteral("the device %1 is listed twice").arg(Shown)
                               : QStringLiteral("the device %1 is listed twice, as %2 and as %3").arg(Shown, *Found, Device);
      return false;
    }
    Seen.insert(Key, Device);
    Devices << Device;
    return true;
  };
  for (const QString &Entry : Entries) {
    if (const std::optional<TRange> Range = Range_Of(Entry)) {
      const int From = Range->First.Parts[Address_Part_Count - 1];
      if (Range->To < From) {
        Error = QStringLiteral("the range \"%1\" runs backwards").arg(Entry);
        return std::nullopt;
      }
      // Value is an int because a byte counting up to 255 would wrap to 0 and never end.
      for (int Value = From; Value <= Range->To; ++Value) {
        TDevice_Address Device = Range->First;
        Device.Parts[Address_Part_Count - 1] = static_cast<std::uint8_t>(Value);
        if (const QString Reason = No_Device_Reason(Device); !Reason.isEmpty()) {
          Error = QStringLiteral("\"%1\" names no device: %2").arg(Entry, Reason);
          return std::nullopt;
        }
        if (!Add(Device.Text(), Device.Text(), Device.Text()))
          return std::nullopt;
      }
    } else {
      const TDevice_Host Host = Read_Device_Host(Entry);
      if (Host.Kind == TDevice_Host::TKind::Neither) {
        Error = QStringLiteral("\"%1\" is no IPv4 address (four parts of 0 to 255), host name or range of "
                               "the last part (A.B.C.D-E)")
                    .arg(Entry);
        return std::nullopt;
      }
      const TResolved_Host Found = Resolve(Entry);
      if (Found.State == TResolved_Host::TState::No_Device) {
        Error = Host.Kind == TDevice_Host::TKind::Name ? Found.Error
                                                        : QStringLiteral("\"%1\" names no device: %2")
                                                              .arg(Entry, No_Device_Reason(Host.Address));
        return std::nullopt;
      }
      const QString Device = Host.Kind == TDevice_Host::TKind::Name ? Host.Name : Host.Address.Text();
      // An unresolved name has no address to compare; lower case makes "QD-Bench" and "qd-bench"
      // the same key.
      const QString Key = Found.Address ? Found.Address->Text() : Host.Name.toLower();
      if (!Add(Device, Key, Found.Address ? Found.Address->Text() : Host.Name))
        return std::nullopt;
    }
    // Checked after each entry; a range adds at most 256 devices, so the list cannot grow far past
    // the limit.
    if (Devices.size() > Most_Devices) {
      Error = QStringLiteral("the list names more than %1 devices").arg(Most_Devices);
      return std::nullopt;
    }
  }
  if (Devices.isEmpty()) {
    Error = QStringLiteral("the device list is empty");
    return std::nullopt;
  }
  return Devices;
}

