#pragma once
// The configuration image that the converter keeps in its flash: the
// 2048-byte parameter block, then the 512 DMX default values. Multi-byte
// fields are unsigned and little-endian.

#include <array>
#include <cstddef>
#include <cstdint>

constexpr std::size_t Parameter_Block_Size = 2048;
constexpr std::size_t DMX_Default_Table_Size = 512;
constexpr std::size_t Image_Size = Parameter_Block_Size + DMX_Default_Table_Size;

using TParameter_Block = std::array<std::uint8_t, Parameter_Block_Size>;
using TDMX_Default_Table = std::array<std::uint8_t, DMX_Default_Table_Size>;

// Offsets of the fields within the parameter block. The block is a
// general-purpose record: only the fields named here ever differ from zero,
// and only the EtherNet/IP and DMX settings change between configurations.
namespace Block_Offset {
constexpr std::size_t Serial_Baud = 0x00C;    // 32-bit, 9600, fixed
constexpr std::size_t Net_IP = 0x028;         // 4 octets, first octet lowest
constexpr std::size_t Net_Mask = 0x02C;       // 4 octets
constexpr std::size_t Net_Gateway = 0x030;    // 4 octets; 255.255.255.255 = none
constexpr std::size_t Net_Word_034 = 0x034;   // 16-bit, 10000, fixed
constexpr std::size_t Net_Port = 0x036;       // 16-bit
constexpr std::size_t Net_Word_038 = 0x038;   // 16-bit
constexpr std::size_t Serial_Baud_2 = 0x03C;  // 32-bit, 9600, fixed
constexpr std::size_t In_Byte_Count = 0x074;  // 32-bit
constexpr std::size_t Out_Byte_Count = 0x078; // 32-bit
constexpr std::size_t DMX_In_Span = 0x268;    // 16-bit
constexpr std::size_t DMX_Out_Span = 0x26A;   // 16-bit
constexpr std::size_t DMX_First_Channel = 0x270;  // 32-bit, counted from 0
constexpr std::size_t Block_Sum = 0x7FC;      // 32-bit, over 0x000..0x7FB
}  // namespace Block_Offset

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

void Put_U16(TParameter_Block &Block, std::size_t Offset, std::uint16_t Value);
void Put_U32(TParameter_Block &Block, std::size_t Offset, std::uint32_t Value);
std::uint16_t Get_U16(const TParameter_Block &Block, std::size_t Offset);
std::uint32_t Get_U32(const TParameter_Block &Block, std::size_t Offset);

// Every byte of the block to its initial value (Block_Sum not yet computed).
void Init_Parameter_Block(TParameter_Block &Block);

// The unsigned sum of bytes 0x000..0x7FB; at most 2044 * 255, so it never wraps.
std::uint32_t Block_Sum(const TParameter_Block &Block);
