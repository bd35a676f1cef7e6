#include "updater/protocol/Data_Text.h"

#include "updater/protocol/Number_Forms.h"

namespace {
constexpr int Byte_Digits = 2;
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

std::uint32_t Update_Calc_CRC(std::uint32_t Calc_CRC, QByteArrayView Block) {
  for (const char B : Block)
    Calc_CRC += static_cast<std::uint8_t>(B);  // unsigned: wraps modulo 2^32
  return Calc_CRC;
}
