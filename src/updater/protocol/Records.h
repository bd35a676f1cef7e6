#pragma once
// The small fixed records written around an image: the CSS record (start,
// end and checksum of a firmware write), the WID record (the job's internal
// data bytes) and the reset record that clears the old CSS place at 0x7A00.

#include "updater/protocol/Boot_Messages.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

// The CSS record is three 32-bit values, whichever form carries them.
constexpr std::uint16_t CSS_Record_Length = 12;

struct TCSS_Values {
  std::uint32_t Add_Start_FW = 0;
  std::uint32_t Add_Stop_FW = 0;
  std::uint32_t Calc_CRC = 0;
};

// The values at the start of a firmware write: Add_Start_FW is the low 32
// bits of StartAddress_Bank, Add_Stop_FW that plus the file size, or the
// file size alone for an expansion module (which counts from its own 0);
// Calc_CRC starts at 0. All modulo 2^32.
TCSS_Values Begin_CSS_Values(std::int64_t StartAddress_Bank, std::int64_t File_Size, bool Expansion);

// `Data_CSS`, the data text of the CSS record.
//   boot loader: the three values 32-bit little-endian as hex2 per byte,
//                then the check byte of the 12 bytes (26 characters);
//   expansion:   the three values as hex8 each, most significant digit
//                first, no check byte (24 characters).
QByteArray Build_Data_CSS(const TCSS_Values &Values, bool Expansion);

// `Data_WID`: the WID bytes in order, then their check byte. The command's
// length is WID_Data.size(), the check byte not counted.
QByteArray Build_Data_WID(QByteArrayView WID_Data);

// The reset record: twelve 0xFF bytes at 0x7A00, memory type 0, command
// 0x02, and, unlike every other write, no check byte.
constexpr std::int64_t Reset_Record_Address = 0x7A00;
constexpr std::uint16_t Reset_Record_Length = 12;
QByteArray Reset_Record_Data();
QByteArray Build_Reset_Record(const TBoot_Form &Form);
