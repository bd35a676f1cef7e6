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

// Four parts of decimal digits are read as decimal, leading zeros and all, as
// the wizard's own check reads them (the resolver would take "010" for octal
// 8); anything else goes to the resolver. Empty text and text holding a NUL
// are refused without asking it.
TEcho_Target Resolve_Echo_Target(const QString &Target);
