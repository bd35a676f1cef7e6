#pragma once
// A list of devices, one a line (text after "#" is a comment) or a comma
// list, as uplinda-cli --devices and the wizard's device list take it. A
// device is an address or a host name by the address rule
// (Address_Rule.h): a leading zero is decimal as in the job file ("010" is
// 10, never octal 8), and an address is kept in its plain form, a name as
// given. An entry "A-B" is a range of the last part of an address
// ("192.168.2.10-59").

#include "common/text/Address_Rule.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// How a name of the list is found; called once per entry that is no range.
using TDevice_Resolve = std::function<TResolved_Host(const QString &Entry)>;

// The devices in order, each once: two entries that give one address are
// one device listed twice. A name that does not resolve stays in the list
// (its run ends with "Device Not Found"). Nothing, with one sentence in
// Error, when an entry is neither an address nor a name, names no device (a
// multicast or broadcast address, 0.0.0.0, also as what a name resolves
// to), a range runs backwards, a device comes twice, or the list is empty.
std::optional<QStringList> Parse_Device_List(const QString &List, const TDevice_Resolve &Resolve, QString &Error);
