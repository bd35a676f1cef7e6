#pragma once
// The devices of uplinda-cli --devices LIST: a file with one device a line
// (text after "#" is a comment), or a comma list. A device is an address or
// a host name by the address rule (common/text/Address_Rule.h): a leading
// zero is decimal as in the job file ("010" is 10, never octal 8), and an
// address is kept in its plain form, a name as given. An entry "A-B" is a
// range of the last part of an address ("192.168.2.10-59").

#include "updater/job/Job_Hosts.h"

#include <QString>
#include <QtGlobal>
#include <QStringList>

#include <optional>

// The devices in order, each once. Names are resolved through Hosts, once
// for the list and the run: two entries that give one address are one
// device listed twice. A name that does not resolve stays in the list, and
// its run ends with "Device Not Found". Nothing, with one sentence in
// Error, when an entry is neither an address nor a name, names no device (a
// multicast or broadcast address, 0.0.0.0, also as what a name resolves
// to), a range runs backwards, a device comes twice, or the list is empty.
std::optional<QStringList> Parse_Device_List(const QString &List, THost_Names &Hosts, QString &Error);

// A list file of many devices is a few kilobytes (4096 addresses of 16
// characters are 68 KiB); anything beyond this is refused before it is read.
inline constexpr qint64 Max_Device_List_Size = 256 * 1024;

// Reads List as a file (or a pipe) when one of that name exists, else as a
// comma list.
std::optional<QStringList> Read_Device_List(const QString &List, THost_Names &Hosts, QString &Error);
