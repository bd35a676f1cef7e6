#pragma once
// The UDP ports of the boot-loader protocol. Every address and most ports
// come from the job; these are the fixed ones and the defaults the job
// falls back to.

#include "common/job_file/Converter_Ports.h"

#include <QtGlobal>

#include <cstdint>

namespace Udp_Port {
// The running application listens here unless the job says otherwise.
constexpr std::uint16_t Application_Default = Converter_Port::Application;
// A read-back job repeats its enter-boot request to the other of the two
// application ports, 5000 when the job's port is 10000 and 10000 otherwise.
constexpr std::uint16_t Application_Alternate = 5000;
// The boot loader answers on one of these two.
constexpr std::uint16_t Boot_Primary = Converter_Port::Boot_Primary;
constexpr std::uint16_t Boot_Secondary = Converter_Port::Boot_Secondary;
// Loaders on port 2007 reply to port 2007 whatever the request came from, so
// a job that uses it gets a second socket bound to this local port.
constexpr std::uint16_t Boot_Listen = Boot_Secondary;
}  // namespace Udp_Port

// A datagram of up to this size is received whole.
constexpr qsizetype Max_Datagram_Size = 8192;
