/*
 * Turns numbers into the padded hexadecimal and decimal text that the command builders join
 * together. Hexadecimal comes either as a new text or written directly into the end of an existing
 * one; both give the same characters.
 */
#include "updater/protocol/Number_Forms.h"

namespace {
constexpr int Hex_Base = 16;
constexpr char Pad_Char = '0';
constexpr int Nibble_Bits = 4;
constexpr std::uint64_t Nibble_Mask = 0xF;
constexpr char Upper_Digits[] = "0123456789ABCDEF";
}  // namespace

void Append_Hex_N(QByteArray &Out, std::uint64_t Value, int Width) {
  // Starts at 1 because zero still takes one digit.
  int Digits = 1;
  for (std::uint64_t Rest = Value >> Nibble_Bits; Rest != 0; Rest >>= Nibble_Bits)
    ++Digits;
  const int Length = Digits > Width ? Digits : Width;
  const qsizetype Start = Out.size();
  Out.resize(Start + Length);
  // Filled from the back, since the low nibble comes off Value first; 0x1A at width 4 becomes "A",
  // "1", "0", "0" backwards, so "001A".
  char *End = Out.data() + Start + Length;
  for (int I = 0; I < Length; ++I) {
    *--End = I < Digits ? Upper_Digits[Value & Nibble_Mask] : Pad_Char;
    Value >>= Nibble_Bits;
  }
}

QByteArray Hex_N(std::uint64_t Value, int Width) {
  return QByteArray::number(static_cast<qulonglong>(Value), Hex_Base).toUpper().rightJustified(Width, Pad_Char);
}

QByteArray Zero_Pad(std::int64_t Number, int Width) {
  // The magnitude in unsigned arithmetic, so that the most negative number
  // has one too.
  const bool Negative = Number < 0;
  const std::uint64_t Magnitude = Negative ? std::uint64_t{0} - static_cast<std::uint64_t>(Number)
                                           : static_cast<std::uint64_t>(Number);
  const QByteArray Sign = Negative ? QByteArrayLiteral("-") : QByteArray();
  // The sign uses up one place: -5 at width 3 is "-" plus "05".
  return Sign + QByteArray::number(static_cast<qulonglong>(Magnitude))
                    .rightJustified(Width - static_cast<int>(Sign.size()), Pad_Char);
}
