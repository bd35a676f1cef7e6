#pragma once
// The address an echo request goes to: the target as typed in the wizard's
// four boxes (joined with dots), or a host name the system's resolver knows.
// Shared by the echo clients of every system.

#include "configurator/update_wizard/Echo_Client.h"

#include <QString>

#include <cstdint>
#include <optional>

struct TEcho_Target {
  std::uint32_t Address = 0;  // IPv4, network byte order
  std::optional<TEcho_Error> Error;
};

// The target by the address rule (common/text/Address_Rule.h), as the
// wizard's own check reads it: a dotted address by its four parts ("010" is
// 10; the resolver would take it for octal 8), a host name through the
// system's resolver. Anything else (empty text, text holding a NUL) is
// refused without asking the resolver, and so is what names no device.
TEcho_Target Resolve_Echo_Target(const QString &Target);
