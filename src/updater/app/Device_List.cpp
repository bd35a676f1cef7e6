/*
 * Turns the text given for the devices into a checked list, taking it from a file when one of that
 * name exists and from the text itself otherwise. Both ways end in the same parser, which resolves
 * names through the caller's table.
 */
#include "updater/app/Device_List.h"

#include "common/text/Device_List_Text.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

std::optional<QStringList> Parse_Device_List(const QString &List, THost_Names &Hosts, QString &Error) {
  return Parse_Device_List(List, [&Hosts](const QString &Entry) { return Hosts.Resolve(Entry); }, Error);
}

std::optional<QStringList> Read_Device_List(const QString &List, THost_Names &Hosts, QString &Error) {
  // A pipe ("--devices <(...)") is read like a file.
  const QFileInfo Info(List);
  if (!Info.exists() || Info.isDir())
    return Parse_Device_List(List, Hosts, Error);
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
  // Each read asks for what is left up to 262145 bytes, one more than the limit: a list of exactly
  // 262144 passes, one byte more is refused. An empty chunk means the end or a failed read, which
  // the error check below tells apart.
  for (QByteArray Chunk; Bytes.size() <= Max_Device_List_Size &&
                         !(Chunk = File.read(Max_Device_List_Size + 1 - Bytes.size())).isEmpty();)
    Bytes += Chunk;
  if (Bytes.size() > Max_Device_List_Size) {
    Error = QStringLiteral("the device list %1 is larger than %2 bytes").arg(List).arg(Max_Device_List_Size);
    return std::nullopt;
  }
  if (File.error() != QFileDevice::NoError)
    return Cannot_Read();
  const std::optional<QStringList> Addresses = Parse_Device_List(QString::fromUtf8(Bytes), Hosts, Error);
  if (!Addresses)
    Error = List + QStringLiteral(": ") + Error;
  return Addresses;
}
