#pragma once
// What an identification reply can name, and the loader families whose
// commands differ from the classic loaders.

#include <cstdint>

// The loader named by an identification reply.
enum class TLoader_Kind : std::uint8_t { MK64, MK6X, ESP32, STM32, IMXRT, Other };

// Family of the identified loader as the engine keeps it (`Loader_Family`):
// None for "MK64", "MK6X" and every other loader, and for any loader in a
// read-back job.
enum class TLoader_Family : std::uint8_t { None, ESP32, STM32, IMXRT };
