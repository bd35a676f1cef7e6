/*
 * Prepares the data texts of the small records sent around an image. A firmware write starts with
 * Begin_CSS_Values, and Build_Data_CSS turns the values into text once Calc_CRC is filled in. Only
 * the reset record is built here as a whole boot command.
 */
#include "updater/protocol/Records.h"

#include "updater/protocol/Data_Text.h"
#include "updater/protocol/Number_Forms.h"

#include <QtEndian>

#include <array>

namespace {
constexpr int Value_Digits = 8;
constexpr char Erased_Byte = '\xFF';

QByteArray Little_Endian(std::uint32_t Value) {
  std::array<char, sizeof(Value)> Bytes{};
  // Fixes the byte order whatever the host's own: 0x00012000 becomes 00 20 01 00.
  qToLittleEndian(Value, Bytes.data());
  return QByteArray(Bytes.data(), Bytes.size());
}
}  // namespace

TCSS_Values Begin_CSS_Values(std::int64_t StartAddress_Bank, std::int64_t File_Size, bool Expansion) {
  TCSS_Values Values;
  Values.Add_Start_FW = static_cast<std::uint32_t>(StartAddress_Bank);
  const auto Size = static_cast<std::uint32_t>(File_Size);
  // The end is exclusive: start 0x10000 and size 0x200 give 0x10200, or 0x200 for an expansion
  // module.
  Values.Add_Stop_FW = Expansion ? Size : Values.Add_Start_FW + Size;
  return Values;
}

QByteArray Build_Data_CSS(const TCSS_Values &Values, bool Expansion) {
  if (Expansion)
    return Hex_N(Values.Add_Start_FW, Value_Digits) + Hex_N(Values.Add_Stop_FW, Value_Digits) +
           Hex_N(Values.Calc_CRC, Value_Digits);
  const QByteArray Record =
      Little_Endian(Values.Add_Start_FW) + Little_Endian(Values.Add_Stop_FW) + Little_Endian(Values.Calc_CRC);
  return Checked_Hex_Bytes(Record);
}

QByteArray Build_Data_WID(QByteArrayView WID_Data) { return Checked_Hex_Bytes(WID_Data); }

QByteArray Reset_Record_Data() { return Hex_Bytes(QByteArray(Reset_Record_Length, Erased_Byte)); }

QByteArray Build_Reset_Record(const TBoot_Form &Form) {
  // The length is the 12 record bytes, not the 24 characters of their text.
  return Build_Boot_Command(Form, Control_Memory_Type, Boot_Command::Write_Block, Reset_Record_Data(),
                            Reset_Record_Length, Reset_Record_Address);
}
