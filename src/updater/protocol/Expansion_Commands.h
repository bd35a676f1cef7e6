#pragma once
// Writes into an IO expansion module go through the converter as "IOW."
// texts:
//   "IOW." dec3(group*16 + module) "." dec3(0) "." dec3(length + 5) "."
//   hex2(command) hex6(address) hex2(length) data
// The data is hex2 per byte, without a check byte.

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

namespace IOW_Command {
constexpr std::uint8_t Write_Block = 0x57;
constexpr std::uint8_t Write_CSS = 0x4D;
}  // namespace IOW_Command

// The converter's expansion modules all sit in group 2.
constexpr int Expansion_Module_Group = 2;
constexpr std::uint16_t Expansion_Block_Size = 128;

// Only the low four bits of group and module are sent. Fields longer than
// their width are written in full.
QByteArray Build_IOW_Command(int Module_Group, std::int32_t Add_Expansion, std::uint8_t Command,
                             std::uint32_t Address, std::uint16_t Length, QByteArrayView Data_Text);
