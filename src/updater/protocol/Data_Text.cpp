/*
 * Turns data bytes into upper-case hex text with a trailing exclusive-or check byte, and keeps a
 * running additive checksum. Checked_Hex_Bytes and Write_Checked_Hex_Bytes give the same text; the
 * second does it in one pass into a reused buffer.
 */
#include "updater/protocol/Data_Text.h"

#include "updater/protocol/Number_Forms.h"

#include <array>
#include <cstddef>

namespace {
constexpr int Byte_Digits = 2;
constexpr int Nibble_Bits = 4;
constexpr std::uint8_t Nibble_Mask = 0xF;
constexpr char Upper_Digits[] = "0123456789ABCDEF";

// The two digits of every byte, looked up: a block is 512 of them.
constexpr std::size_t Byte_Values = 256;
constexpr std::array<std::array<char, Byte_Digits>, Byte_Values> Hex2_Table = [] {
  std::array<std::array<char, Byte_Digits>, Byte_Values> Table{};
  for (std::size_t B = 0; B < Byte_Values; ++B)
    Table[B] = {Upper_Digits[B >> Nibble_Bits], Upper_Digits[B & Nibble_Mask]};
  return Table;
}();

char *Put_Hex2(char *To, std::uint8_t Byte) {
  const std::array<char, Byte_Digits> &Digits = Hex2_Table[Byte];
  To[0] = Digits[0];
  To[1] = Digits[1];
  return To + Byte_Digits;
}
}  // namespace

QByteArray Hex_Bytes(QByteArrayView Bytes) {
  return Bytes.toByteArray().toHex().toUpper();
}

std::uint8_t Check_Byte(QByteArrayView Bytes) {
  std::uint8_t Check = 0;
  for (const char B : Bytes)
    Check ^= static_cast<std::uint8_t>(B);
  return Check;
}

QByteArray Checked_Hex_Bytes(QByteArrayView Bytes) {
  return Hex_Bytes(Bytes) + Hex_N(Check_Byte(Bytes), Byte_Digits);
}

void Write_Checked_Hex_Bytes(QByteArray &Out, QByteArrayView Bytes) {
  // Two digits per byte and two for the check: 512 bytes make 1026 characters. Bytes 0x12 0x34
  // give "123426", and empty input gives "00". Bytes must not view Out, which is overwritten.
  Out.resize(Byte_Digits * (Bytes.size() + 1));
  char *To = Out.data();
  std::uint8_t Check = 0;
  for (const char B : Bytes) {
    const auto Byte = static_cast<std::uint8_t>(B);
    Check ^= Byte;
    To = Put_Hex2(To, Byte);
  }
  Put_Hex2(To, Check);
}

std::uint32_t Update_Calc_CRC(std::uint32_t Calc_CRC, QByteArrayView Block) {
  // The cast matters where char is signed: 0xFF must add 255, not subtract 1.
  for (const char B : Block)
    Calc_CRC += static_cast<std::uint8_t>(B);  // unsigned: wraps modulo 2^32
  return Calc_CRC;
}
