/*
 * Turns raw reply bytes into loader kinds, protection values, block data or a plain yes or no.
 * Each parser checks the reply's length before it reads at an offset, so a short reply ends as no
 * value or false. One name table serves both identification and the way back from kind to name,
 * and the text and binary read replies have separate parsers.
 */
#include "updater/protocol/Replies.h"

#include "common/text/Text_Rules.h"
#include "updater/protocol/Binary_Frames.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

struct TLoader_Name {
  QByteArrayView Name;
  TLoader_Kind Kind;
  qsizetype Version_Offset;  // 0: the loader sends no version
};

// Zero can mean "none" because a real version lies behind the "BOOT_" prefix.
constexpr qsizetype No_Version = 0;

// Searched in order, the first match winning. No name here is the beginning of another, so the
// order does not matter; a new name that extends an existing one must stand before it.
const std::array<TLoader_Name, 5> Loader_Names{{
    {"MK64", TLoader_Kind::MK64, MK64_Version_Offset},
    {"MK6X", TLoader_Kind::MK6X, MK6X_Version_Offset},
    {"ESP32", TLoader_Kind::ESP32, No_Version},
    {"STM32", TLoader_Kind::STM32, No_Version},
    {"IMXRT", TLoader_Kind::IMXRT, No_Version},
}};

constexpr qsizetype Version_Digits = 2;
constexpr int Decimal_Base = 10;
constexpr int Hex_Base = 16;
constexpr int First_Letter_Digit = 10;
// A reply of "FFFFFFFF" also reads as -1, so callers cannot tell that value from malformed digits.
constexpr std::int32_t Not_A_Protection_Value = -1;
const QString Hex_Prefix = QStringLiteral("$");

bool Is_Decimal_Digit(char C) { return C >= '0' && C <= '9'; }

// Two digits at Offset, or 0 when the reply is too short or they are not.
int Boot_Version(QByteArrayView Reply, qsizetype Offset) {
  // Both digits must be present: offset 27 needs at least 29 bytes.
  if (Reply.size() < Offset + Version_Digits)
    return 0;
  const char High = Reply[Offset];
  const char Low = Reply[Offset + 1];
  if (!Is_Decimal_Digit(High) || !Is_Decimal_Digit(Low))
    return 0;
  return (High - '0') * Decimal_Base + (Low - '0');
}

constexpr int Nibble(char C) {
  if (C >= '0' && C <= '9')
    return C - '0';
  if (C >= 'A' && C <= 'F')
    return C - 'A' + First_Letter_Digit;
  if (C >= 'a' && C <= 'f')
    return C - 'a' + First_Letter_Digit;
  return -1;
}

// Nibble of every byte, looked up: a block read back is 1,024 of them.
constexpr std::size_t Byte_Values = 256;
// Built at compile time. The entries are signed so that -1 can mark every byte that is no
// hexadecimal digit, those above 0x7F included.
constexpr std::array<std::int8_t, Byte_Values> Nibble_Table = [] {
  std::array<std::int8_t, Byte_Values> Table{};
  for (std::size_t B = 0; B < Byte_Values; ++B)
    Table[B] = static_cast<std::int8_t>(Nibble(static_cast<char>(B)));
  return Table;
}();

}  // namespace

bool Reply_Begins(QByteArrayView Reply, QByteArrayView Expected) { return Reply.startsWith(Expected); }

QByteArrayView Unlock_Ack(TLoader_Family Family) {
  if (Family == TLoader_Family::STM32 || Family == TLoader_Family::IMXRT)
    return Reply_Text::Programming_OK;
  return Reply_Text::OK;
}

std::optional<TIdentification> Parse_Identification(QByteArrayView Reply) {
  if (Reply.size() < Identification_Min_Length || !Reply_Begins(Reply, Reply_Text::Boot))
    return std::nullopt;
  const QByteArrayView After_Prefix = Reply.sliced(Loader_Name_Offset);
  TIdentification Result;
  for (const TLoader_Name &Loader : Loader_Names) {
    if (After_Prefix.startsWith(Loader.Name)) {
      Result.Kind = Loader.Kind;
      if (Loader.Version_Offset != No_Version)
        Result.Boot_Version = Boot_Version(Reply, Loader.Version_Offset);
      break;
    }
  }
  // An unknown name is still a successful identification, with kind Other and version 0.
  return Result;
}

QString Loader_Kind_Name(TLoader_Kind Kind) {
  for (const TLoader_Name &Loader : Loader_Names)
    if (Loader.Kind == Kind)
      return QString::fromLatin1(Loader.Name);
  return QStringLiteral("a loader of another kind");
}

std::optional<std::int32_t> Parse_Protection_Value(QByteArrayView Reply) {
  // Exactly eight bytes are not enough; at least one more must follow the digits.
  if (Reply.size() <= Protection_Text_Length)
    return std::nullopt;
  // The integer rule with a "$" in front reads exactly eight hexadecimal
  // digits: a sign, a blank or a prefix inside the reply makes it malformed.
  const QString Digits = QString::fromLatin1(Reply.first(Protection_Text_Length));
  return Str_To_Int_Def(Hex_Prefix + Digits, Not_A_Protection_Value);
}

bool Parse_Text_Data_Into(QByteArrayView Reply, qsizetype Count, QByteArray &Data) {
  // Halving the reply size, rather than doubling Count, cannot overflow. A reply of 5 characters
  // allows a Count of at most 2.
  if (Count < 0 || Count > Reply.size() / 2)
    return false;
  Data.resize(Count);
  char *To = Data.data();
  // Unsigned, so that bytes from 0x80 up index the table at 128 to 255 and not below its start.
  const auto *From = reinterpret_cast<const std::uint8_t *>(Reply.data());
  for (qsizetype I = 0; I < Count; ++I) {
    const int High = Nibble_Table[From[2 * I]];
    const int Low = Nibble_Table[From[2 * I + 1]];
    // Bytes before the bad pair are already in Data by now, so the caller must go by the result.
    if (High < 0 || Low < 0)
      return false;
    // "3F" gives 3 * 16 + 15 = 63.
    To[I] = static_cast<char>(High * Hex_Base + Low);
  }
  return true;
}

std::optional<QByteArray> Parse_Text_Data(QByteArrayView Reply, qsizetype Count) {
  QByteArray Data;
  if (!Parse_Text_Data_Into(Reply, Count, Data))
    return std::nullopt;
  return Data;
}

bool Is_Binary_Ack(QByteArrayView Reply) {
  // The empty check comes first because front() needs at least one byte.
  return !Reply.isEmpty() && static_cast<std::uint8_t>(Reply.front()) == Binary_Frame_Ack;
}

std::optional<QByteArray> Parse_Binary_Data(QByteArrayView Reply) {
  if (Reply.size() <= Binary_Block_Size || !Is_Binary_Ack(Reply))
    return std::nullopt;
  // Skips the acknowledge byte and copies the block, so the result does not depend on the reply's
  // buffer.
  return Reply.sliced(1, Binary_Block_Size).toByteArray();
}
