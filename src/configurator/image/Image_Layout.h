#pragma once
// The configuration image that the converter keeps in its flash: the
// 2048-byte parameter block (its layout is shared with the updater's
// parameter change), then the 512 DMX default values. Multi-byte fields are
// unsigned and little-endian.

#include "common/parameter_block/Parameter_Block.h"

#include <array>
#include <cstddef>
#include <cstdint>

constexpr std::size_t DMX_Default_Table_Size = 512;
constexpr std::size_t Image_Size = Parameter_Block_Size + DMX_Default_Table_Size;

using TDMX_Default_Table = std::array<std::uint8_t, DMX_Default_Table_Size>;

// Values the fields start from in every build.
namespace Block_Initial {
constexpr std::uint32_t Serial_Baud = 9600;
constexpr std::array<std::uint8_t, 4> Net_IP{192, 168, 2, 205};
constexpr std::array<std::uint8_t, 4> Net_Mask{255, 255, 255, 0};
constexpr std::array<std::uint8_t, 4> Net_Gateway{255, 255, 255, 255};
constexpr std::uint16_t Net_Word_034 = 10000;
constexpr std::uint16_t Net_Port = 10001;
constexpr std::uint16_t Net_Word_038 = 10001;
}  // namespace Block_Initial

// What a parameter file puts into the block whatever it says.
constexpr std::uint16_t EtherNetIP_Port = 44818;
constexpr std::uint16_t Net_Word_038_With_File = 0;

// Every byte of the block to its initial value (Block_Sum not yet computed).
void Init_Parameter_Block(TParameter_Block &Block);
