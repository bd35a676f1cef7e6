#pragma once
// The converter's 2048-byte parameter block: the first part of the
// configuration image at 0x68000, and the structure that a parameter
// change patches inside a device (an ESP32 keeps it at 0x9000 with the
// same offsets). Multi-byte fields are unsigned and little-endian; the
// last four bytes hold the sum of all the others.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr std::size_t Parameter_Block_Size = 2048;
// The whole configuration image: the block, then the 512 DMX defaults.
inline constexpr std::size_t Configuration_Image_Size = Parameter_Block_Size + 512;

using TParameter_Block = std::array<std::uint8_t, Parameter_Block_Size>;
using TBlock_Bytes = std::span<std::uint8_t, Parameter_Block_Size>;
using TConst_Block_Bytes = std::span<const std::uint8_t, Parameter_Block_Size>;

// Offsets of the fields within the block. The block is a general-purpose
// record: only the fields named here ever differ from zero, and only the
// EtherNet/IP and DMX settings change between configurations.
namespace Block_Offset {
inline constexpr std::size_t Serial_Baud = 0x00C;    // 32-bit, 9600, fixed
inline constexpr std::size_t Net_IP = 0x028;         // 4 octets, first octet lowest
inline constexpr std::size_t Net_Mask = 0x02C;       // 4 octets
inline constexpr std::size_t Net_Gateway = 0x030;    // 4 octets; 255.255.255.255 = none
inline constexpr std::size_t Net_Word_034 = 0x034;   // 16-bit, 10000, fixed
inline constexpr std::size_t Net_Port = 0x036;       // 16-bit, the EtherNet/IP port
// 16-bit: 10001 in a fresh block, 0 from a parameter file; a parameter
// change writes its UDP port here.
inline constexpr std::size_t Net_Word_038 = 0x038;
inline constexpr std::size_t Serial_Baud_2 = 0x03C;  // 32-bit, 9600, fixed
inline constexpr std::size_t In_Byte_Count = 0x074;  // 32-bit
inline constexpr std::size_t Out_Byte_Count = 0x078; // 32-bit
inline constexpr std::size_t DMX_In_Span = 0x268;    // 16-bit
inline constexpr std::size_t DMX_Out_Span = 0x26A;   // 16-bit
inline constexpr std::size_t DMX_First_Channel = 0x270;  // 32-bit, counted from 0
inline constexpr std::size_t Block_Sum = 0x7FC;      // 32-bit, over 0x000..0x7FB
}  // namespace Block_Offset

void Put_U16(TBlock_Bytes Block, std::size_t Offset, std::uint16_t Value);
void Put_U32(TBlock_Bytes Block, std::size_t Offset, std::uint32_t Value);
// Four octets of an address, first octet at the lowest offset.
void Put_Address(TBlock_Bytes Block, std::size_t Offset, const std::array<std::uint8_t, 4> &Octets);
std::uint16_t Get_U16(TConst_Block_Bytes Block, std::size_t Offset);
std::uint32_t Get_U32(TConst_Block_Bytes Block, std::size_t Offset);

// The unsigned sum of bytes 0x000..0x7FB; at most 2044 * 255, so it never wraps.
std::uint32_t Block_Sum(TConst_Block_Bytes Block);
// Block_Sum of the block into its last four bytes.
void Set_Block_Sum(TBlock_Bytes Block);
