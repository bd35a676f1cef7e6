#include "updater/runner/Udp_Socket.h"

#include "common/text/Address_Rule.h"

#include <QHostAddress>

// The two conversions between an address text and its four bytes, the same
// on every system.

std::optional<TIpv4> Socket_Address_Of(const QString &Text) {
  // The address rule, never the socket layer's reading: it would take
  // "127.0.0.037" for 127.0.0.31 and "08" for no address.
  const std::optional<TDevice_Address> Address = Parse_Device_Address(Text);
  if (!Address)
    return std::nullopt;
  return Address->Value();
}

QString Dotted(TIpv4 Address) { return QHostAddress(Address).toString(); }
