/*
 * Builds the boot loader's text commands from the identified loader form. Every builder ends in
 * Write_Boot_Command, which picks the header form, applies the write-command rule and appends the
 * data text as given. The sector builders split an address in two: copy and save send the sector's
 * base, while the write sends only the offset within the buffer.
 */
#include "updater/protocol/Boot_Messages.h"

#include "updater/protocol/Number_Forms.h"

namespace {
constexpr int Memory_Type_Digits = 2;
constexpr int Classic_Address_Digits = 6;
constexpr int Wide_Address_Digits = 8;
constexpr int Command_Digits = 2;
constexpr int Length_Digits = 4;
constexpr std::uint16_t No_Data = 0;
}  // namespace

bool Wide_Address_Form(const TBoot_Form &Form) {
  return Form.Loader_Family == TLoader_Family::STM32 || Form.Loader_Family == TLoader_Family::IMXRT;
}

std::uint8_t Write_Command_For(const TBoot_Form &Form, std::uint8_t Command, std::int64_t Address) {
  // An identified family leaves the command alone whatever the two flags say. Without one,
  // Limit_Comand_11_78000 is tested first and wins if both flags are set; with neither, 0x02
  // stays.
  if (Command != Boot_Command::Write_Block || Form.Loader_Family != TLoader_Family::None)
    return Command;
  bool Alternate = false;
  if (Form.Limit_Comand_11_78000)
    Alternate = Address >= Alternate_Write_From_MK;
  else if (Form.Other_Loader)
    Alternate = Address >= Alternate_Write_From_Other && Address < Alternate_Write_To_Other;
  return Alternate ? Boot_Command::Write_Block_Alternate : Command;
}

void Write_Boot_Command(QByteArray &Text, const TBoot_Form &Form, std::uint8_t Memory_Type, std::uint8_t Command,
                        QByteArrayView Data_Text, std::uint16_t Length, std::int64_t Address) {
  // Shrinking to zero keeps the allocated storage, which clear() would release. Data_Text must not
  // point into Text, because its contents are overwritten from here on.
  Text.resize(0);
  Text.reserve(Boot_Header_Length + Data_Text.size());
  if (Wide_Address_Form(Form)) {
    Append_Hex_N(Text, static_cast<std::uint64_t>(Address), Wide_Address_Digits);
  } else {
    Append_Hex_N(Text, Memory_Type, Memory_Type_Digits);
    Append_Hex_N(Text, static_cast<std::uint64_t>(Address & Classic_Address_Mask), Classic_Address_Digits);
  }
  // The rule needs the unmasked address: 0x1078000 is sent as 078000 in the classic form, yet is
  // compared here as 0x1078000.
  Append_Hex_N(Text, Write_Command_For(Form, Command, Address), Command_Digits);
  Append_Hex_N(Text, Length, Length_Digits);
  Text += Data_Text;
}

QByteArray Build_Boot_Command(const TBoot_Form &Form, std::uint8_t Memory_Type, std::uint8_t Command,
                              QByteArrayView Data_Text, std::uint16_t Length, std::int64_t Address) {
  QByteArray Text;
  Write_Boot_Command(Text, Form, Memory_Type, Command, Data_Text, Length, Address);
  return Text;
}

QByteArray Build_Protection_Read(const TBoot_Form &Form, std::int64_t Address) {
  return Build_Boot_Command(Form, Control_Memory_Type, Boot_Command::Read, {}, Protection_Read_Length, Address);
}

// For example, 0x08025000 has base 0x08020000 and offset 0x5000.
std::int64_t Sector_Base(std::int64_t Address) { return Address & ~Sector_Offset_Mask; }

std::int64_t Sector_Offset(std::int64_t Address) { return Address & Sector_Offset_Mask; }

QByteArray Build_Sector_Copy(const TBoot_Form &Form, std::int64_t Address) {
  return Build_Boot_Command(Form, Control_Memory_Type, Boot_Command::Sector_Copy, {}, No_Data,
                            Sector_Base(Address));
}

QByteArray Build_Sector_Save(const TBoot_Form &Form, std::int64_t Address) {
  return Build_Boot_Command(Form, Control_Memory_Type, Boot_Command::Sector_Save, {}, No_Data,
                            Sector_Base(Address));
}

QByteArray Build_Sector_Write(const TBoot_Form &Form, std::uint8_t Memory_Type, QByteArrayView Data_Text,
                              std::uint16_t Length, std::int64_t Address) {
  return Build_Boot_Command(Form, Memory_Type, Boot_Command::Sector_Write, Data_Text, Length,
                            Sector_Offset(Address));
}
