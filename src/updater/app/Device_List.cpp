#include "updater/app/Device_List.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <optional>

namespace {

constexpr int Largest_Part = 255;
// More devices than this in one run is a typing mistake (a range over a
// whole /16, say), not a bench.
constexpr qsizetype Most_Devices = 4096;

std::optional<int> Part_Of(const QString &Text) {
  if (Text.isEmpty() || Text.size() > 3)
    return std::nullopt;
  int Value = 0;
  for (const QChar C : Text) {
    if (C < u'0' || C > u'9')
      return std::nullopt;
    Value = Value * 10 + (C.unicode() - u'0');
  }
  if (Value > Largest_Part)
    return std::nullopt;
  return Value;
}

}  // namespace

std::optional<QStringList> Parse_Device_List(const QString &List, QString &Error) {
  QStringList Entries;
  for (const QString &Line : List.split(u'\n')) {
    const QString Text = Line.section(u'#', 0, 0);
    for (const QString &Entry : Text.split(u',')) {
      const QString Trimmed = Entry.trimmed();
      if (!Trimmed.isEmpty())
        Entries << Trimmed;
    }
  }
  QStringList Addresses;
  QSet<QString> Seen;
  for (const QString &Entry : Entries) {
    const QStringList Parts = Entry.split(u'.');
    const QString Last = Parts.value(3);
    const QString From_Text = Last.section(u'-', 0, 0);
    const bool Range = Last.contains(u'-');
    const QString To_Text = Range ? Last.section(u'-', 1) : From_Text;
    std::optional<int> First[3];
    for (int I = 0; I < 3; ++I)
      First[I] = Part_Of(Parts.value(I));
    const std::optional<int> From = Part_Of(From_Text);
    const std::optional<int> To = Part_Of(To_Text);
    if (Parts.size() != 4 || !First[0] || !First[1] || !First[2] || !From || !To) {
      Error = QStringLiteral("\"%1\" is no IPv4 address (four decimal parts of 0 to 255) "
                             "or range of the last part (A.B.C.D-E)")
                  .arg(Entry);
      return std::nullopt;
    }
    if (*To < *From) {
      Error = QStringLiteral("the range \"%1\" runs backwards").arg(Entry);
      return std::nullopt;
    }
    for (int Value = *From; Value <= *To; ++Value) {
      const QString Address = QStringLiteral("%1.%2.%3.%4").arg(*First[0]).arg(*First[1]).arg(*First[2]).arg(Value);
      if (Seen.contains(Address)) {
        Error = QStringLiteral("the device %1 is listed twice").arg(Address);
        return std::nullopt;
      }
      Seen.insert(Address);
      Addresses << Address;
    }
    if (Addresses.size() > Most_Devices) {
      Error = QStringLiteral("the list names more than %1 devices").arg(Most_Devices);
      return std::nullopt;
    }
  }
  if (Addresses.isEmpty()) {
    Error = QStringLiteral("the device list is empty");
    return std::nullopt;
  }
  return Addresses;
}

std::optional<QStringList> Read_Device_List(const QString &List, QString &Error) {
  // A pipe ("--devices <(...)") is read like a file.
  const QFileInfo Info(List);
  if (!Info.exists() || Info.isDir())
    return Parse_Device_List(List, Error);
  QFile File(List);
  const auto Cannot_Read = [&] {
    Error = QStringLiteral("cannot read the device list %1: %2").arg(List, File.errorString());
    return std::optional<QStringList>();
  };
  if (!File.open(QIODevice::ReadOnly | QIODevice::Text))
    return Cannot_Read();
  // At most one byte beyond the limit: neither a huge file nor a device
  // that never ends can take the memory.
  QByteArray Bytes;
  for (QByteArray Chunk; Bytes.size() <= Max_Device_List_Size &&
                         !(Chunk = File.read(Max_Device_List_Size + 1 - Bytes.size())).isEmpty();)
    Bytes += Chunk;
  if (Bytes.size() > Max_Device_List_Size) {
    Error = QStringLiteral("the device list %1 is larger than %2 bytes").arg(List).arg(Max_Device_List_Size);
    return std::nullopt;
  }
  if (File.error() != QFileDevice::NoError)
    return Cannot_Read();
  const std::optional<QStringList> Addresses = Parse_Device_List(QString::fromUtf8(Bytes), Error);
  if (!Addresses)
    Error = List + QStringLiteral(": ") + Error;
  return Addresses;
}
