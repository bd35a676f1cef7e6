#pragma once
// Where the QD-5120 keeps what the tool set writes, and what it is at the
// factory: the configurator writes its job from these, the updater reads
// jobs and checks devices by them, and the scripts ask fenrik-cli for them
// (fenrik-cli memory-map) instead of keeping their own copies. The simulated
// device keeps its own copy on purpose: it is the peer these are checked
// against.

#include <QString>

#include <cstdint>

namespace Converter_Map {
// The firmware image, and its check (CSS) record.
inline constexpr std::int64_t Firmware_Address = 0x8000;
inline constexpr std::int64_t Firmware_CSS_Address = 0x78100;
// The configuration image (the parameter block, then the DMX table), and
// the place its operation names for a CSS record it never writes.
inline constexpr std::int64_t Configuration_Address = 0x68000;
inline constexpr std::int64_t Configuration_CSS_Address = 0x50100;
// The loader's protection value, and where it keeps it.
inline constexpr std::int32_t Protection_Address = 0x78000;
inline constexpr std::int32_t Protection_Value = 0x1E0;
// The address a converter answers on as it leaves the factory.
inline constexpr const char *Factory_Address = "192.168.2.205";

// How the job file writes an address or value: "0x" and upper-case digits,
// no leading zeros ("0x8000", "0x1E0").
inline QString Hex_Text(std::int64_t Value) { return QStringLiteral("0x") + QString::number(Value, 16).toUpper(); }
}  // namespace Converter_Map
