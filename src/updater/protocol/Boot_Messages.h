#pragma once
// The text commands of the boot loaders: a 14-character header (memory type,
// address, command, length) and an optional data text. Two header forms
// exist, and the identified loader decides which one is sent and whether a
// block write goes out as 0x02 or 0x0B. Pure functions; the engine passes in
// what its identification found.

#include "updater/protocol/Loader_Kinds.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

namespace Boot_Command {
constexpr std::uint8_t Write_Block = 0x02;
constexpr std::uint8_t Read = 0x03;
constexpr std::uint8_t Sector_Copy = 0x05;   // STM32: flash sector into the sector buffer
constexpr std::uint8_t Sector_Save = 0x06;   // STM32: sector buffer back into its sector
constexpr std::uint8_t Sector_Write = 0x07;  // STM32: block into the sector buffer
// The loaders want this code instead of 0x02 in part of the flash (see
// Write_Command_For); the job's CSS and WID records use it too.
constexpr std::uint8_t Write_Block_Alternate = 0x0B;
constexpr std::uint8_t Run_Application = 0x41;
constexpr std::uint8_t After_Identify = 0x42;
constexpr std::uint8_t Identify = 0x50;
}  // namespace Boot_Command

// Protection reads, sector copy and save and the reset record always go to
// memory type 0, whatever the operation says.
constexpr std::uint8_t Control_Memory_Type = 0;
constexpr std::uint16_t Protection_Read_Length = 128;

// Header length of either form when the address fits its field.
constexpr qsizetype Boot_Header_Length = 14;
// The classic form has room for 24 address bits; higher bits are dropped.
constexpr std::int64_t Classic_Address_Mask = 0xFFFFFF;

// The STM32 loader writes through a buffer of one 128 KiB sector.
constexpr std::int64_t Sector_Size = 0x20000;
constexpr std::int64_t Sector_Offset_Mask = Sector_Size - 1;

// Bounds of the write-command rule.
constexpr std::int64_t Alternate_Write_From_MK = 0x78000;     // "MK64", "MK6X": from here up
constexpr std::int64_t Alternate_Write_From_Other = 0x70000;  // other loaders: from here...
constexpr std::int64_t Alternate_Write_To_Other = 0x78000;    // ...up to, not including, here

// What the identification left for the command builders: the engine's own
// identification results, under the same names.
struct TBoot_Form {
  TLoader_Family Loader_Family = TLoader_Family::None;
  bool Limit_Comand_11_78000 = false;  // identified as "MK64" or "MK6X"
  bool Other_Loader = false;           // identified as none of the named kinds
};

// STM32 and IMXRT loaders take a full 32-bit address (8 digits) and no
// memory type; every other loader the classic form.
bool Wide_Address_Form(const TBoot_Form &Form);

// The code that is sent for Command at Address. Only 0x02 ever changes: to
// 0x0B at 0x78000 and above after "MK64"/"MK6X", from 0x70000 up to, not
// including, 0x78000 after any other unnamed loader, and never after an
// ESP32, STM32 or IMXRT identification. Address is the full block address.
std::uint8_t Write_Command_For(const TBoot_Form &Form, std::uint8_t Command, std::int64_t Address);

// A boot command text:
//   classic: hex2(Memory_Type) hex6(Address AND 0xFFFFFF) hex2(command) hex4(Length) Data_Text
//   wide:    hex8(Address) hex2(command) hex4(Length) Data_Text
// with the command after the write-command rule. Length counts data bytes,
// never the check byte. A wide address beyond 32 bits is written in full; a
// negative one as its 64-bit two's complement.
QByteArray Build_Boot_Command(const TBoot_Form &Form, std::uint8_t Memory_Type, std::uint8_t Command,
                              QByteArrayView Data_Text, std::uint16_t Length, std::int64_t Address);
// Build_Boot_Command into Text, which keeps its storage from request to
// request.
void Write_Boot_Command(QByteArray &Text, const TBoot_Form &Form, std::uint8_t Memory_Type, std::uint8_t Command,
                              QByteArrayView Data_Text, std::uint16_t Length, std::int64_t Address);

// Read of 128 bytes at Address, memory type 0.
QByteArray Build_Protection_Read(const TBoot_Form &Form, std::int64_t Address);

// Base address of the 128 KiB sector that holds Address, and the offset of
// Address within it.
std::int64_t Sector_Base(std::int64_t Address);
std::int64_t Sector_Offset(std::int64_t Address);

// STM32 sector buffer: copy or save the sector that holds Address (memory
// type 0, length 0), and write a block into the buffer at Address's offset.
QByteArray Build_Sector_Copy(const TBoot_Form &Form, std::int64_t Address);
QByteArray Build_Sector_Save(const TBoot_Form &Form, std::int64_t Address);
QByteArray Build_Sector_Write(const TBoot_Form &Form, std::uint8_t Memory_Type, QByteArrayView Data_Text,
                              std::uint16_t Length, std::int64_t Address);
