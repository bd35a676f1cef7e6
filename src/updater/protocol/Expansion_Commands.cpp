/*
 * Builds the text that carries one write through the converter to an expansion module.
 * Number_Forms supplies the decimal fields and the hexadecimal ones, and the caller's data text is
 * appended unchanged.
 */
#include "updater/protocol/Expansion_Commands.h"

#include "updater/protocol/Number_Forms.h"

namespace {
constexpr char Prefix[] = "IOW.";
constexpr char Separator = '.';
constexpr int Field_Digits = 3;
constexpr int Nibble_Mask = 0x0F;
constexpr int Nibble_Shift = 16;
// The module's own header (command, address, length) ahead of the data.
constexpr int Module_Header_Bytes = 5;
constexpr int Second_Field = 0;
constexpr int Command_Digits = 2;
constexpr int Address_Digits = 6;
constexpr int Length_Digits = 2;
}  // namespace

QByteArray Build_IOW_Command(int Module_Group, std::int32_t Add_Expansion, std::uint8_t Command,
                             std::uint32_t Address, std::uint16_t Length, QByteArrayView Data_Text) {
  // Group 2 and module 3 give 2 * 16 + 3 = 35, sent as "035".
  const int Module = (Module_Group & Nibble_Mask) * Nibble_Shift + (Add_Expansion & Nibble_Mask);
  QByteArray Text = Prefix;
  Text += Zero_Pad(Module, Field_Digits);
  Text += Separator;
  Text += Zero_Pad(Second_Field, Field_Digits);
  Text += Separator;
  // Counts bytes, not characters: a 128-byte block gives 133, though its data takes 256
  // characters.
  Text += Zero_Pad(static_cast<std::int64_t>(Length) + Module_Header_Bytes, Field_Digits);
  Text += Separator;
  Text += Hex_N(Command, Command_Digits);
  Text += Hex_N(Address, Address_Digits);
  // A length above 255 needs a third digit and shifts the data after it.
  Text += Hex_N(Length, Length_Digits);
  Text += Data_Text;
  return Text;
}
