#pragma once
// The devices of uplinda-cli --devices LIST: a file with one address a line
// (text after "#" is a comment), or a comma list. An entry "A-B" is a range
// of the last part of the address ("192.168.2.10-59"). Each address is four
// decimal parts of 0 to 255; a leading zero is decimal as in the job file
// ("010" is 10, never octal 8), and the address is kept in its plain form.

#include <QString>
#include <QtGlobal>
#include <QStringList>

#include <optional>

// The addresses in order, each once. Nothing, with one sentence in Error,
// when an entry is no address, a range runs backwards, an address comes
// twice, or the list is empty.
std::optional<QStringList> Parse_Device_List(const QString &List, QString &Error);

// A list file of many devices is a few kilobytes (4096 addresses of 16
// characters are 68 KiB); anything beyond this is refused before it is read.
inline constexpr qint64 Max_Device_List_Size = 256 * 1024;

// Reads List as a file (or a pipe) when one of that name exists, else as a
// comma list.
std::optional<QStringList> Read_Device_List(const QString &List, QString &Error);
