#pragma once
// The converter's UDP ports, as the job names them: the running application
// listens on Application, its boot loader on Boot_Primary or Boot_Secondary.
// The wizard writes them into the job, the updater falls back to them.

#include <cstdint>

namespace Converter_Port {
inline constexpr std::uint16_t Application = 10000;
inline constexpr std::uint16_t Boot_Primary = 2008;
inline constexpr std::uint16_t Boot_Secondary = 2007;
}  // namespace Converter_Port
