/*
 * Decodes a boot command in two steps: Parse_Boot_Request splits the fixed header into numbers and
 * keeps the rest as text, and Parse_Write_Data turns that text into bytes for commands that carry
 * data. Both return nullopt and set Fault on bad input; on success they leave Fault as it was.
 */
#include "device/Boot_Request.h"

#include "updater/protocol/Boot_Messages.h"
#include "updater/protocol/Data_Text.h"

namespace {

constexpr int Hex_Base = 16;
constexpr int First_Letter_Digit = 10;
constexpr qsizetype Digits_Per_Byte = 2;
constexpr qsizetype Memory_Type_Digits = 2;
constexpr qsizetype Classic_Address_Digits = 6;
constexpr qsizetype Wide_Address_Digits = 8;
constexpr qsizetype Command_Digits = 2;
constexpr qsizetype Length_Digits = 4;

// The loaders write upper-case digits and read nothing else.
int Upper_Nibble(char C) {
  if (C >= '0' && C <= '9')
    return C - '0';
  if (C >= 'A' && C <= 'F')
    return C - 'A' + First_Letter_Digit;
  return -1;
}

// The caller makes sure that Digits characters remain from At. At moves on just when the whole
// field was read. The first digit weighs most: "01A0" runs through 0, 1, 26 and 416.
std::optional<std::uint64_t> Hex_Field(QByteArrayView Text, qsizetype &At, qsizetype Digits) {
  std::uint64_t Value = 0;
  for (qsizetype I = 0; I < Digits; ++I) {
    const int Nibble = Upper_Nibble(Text[At + I]);
    if (Nibble < 0)
      return std::nullopt;
    Value = Value * Hex_Base + static_cast<std::uint64_t>(Nibble);
  }
  At += Digits;
  return Value;
}

}  // namespace

std::optional<TBoot_Request> Parse_Boot_Request(QByteArrayView Text, bool Wide_Form, QString &Fault) {
  if (Text.size() < Boot_Header_Length) {
    Fault = QStringLiteral("shorter than a command header");
    return std::nullopt;
  }
  TBoot_Request Request;
  qsizetype At = 0;
  // Starts as a present 0, so the wide form, which skips the field, still passes the test on
  // Memory_Type below.
  std::optional<std::uint64_t> Memory_Type = 0;
  if (!Wide_Form)
    Memory_Type = Hex_Field(Text, At, Memory_Type_Digits);
  // After a bad memory type At is still 0, so this read meets the same bad digit and fails too.
  const std::optional<std::uint64_t> Address =
      Hex_Field(Text, At, Wide_Form ? Wide_Address_Digits : Classic_Address_Digits);
  const std::optional<std::uint64_t> Command = Memory_Type && Address ? Hex_Field(Text, At, Command_Digits) : std::nullopt;
  const std::optional<std::uint64_t> Length = Command ? Hex_Field(Text, At, Length_Digits) : std::nullopt;
  // Each later field depends on the one before, so testing Length covers the whole header and the
  // dereferences below.
  if (!Length) {
    Fault = QStringLiteral("header is not upper-case hexadecimal in the loader's form");
    return std::nullopt;
  }
  Request.Memory_Type = static_cast<std::uint8_t>(*Memory_Type);
  Request.Address = static_cast<std::int64_t>(*Address);
  Request.Command = static_cast<std::uint8_t>(*Command);
  Request.Length = static_cast<std::uint16_t>(*Length);
  Request.Data_Text = Text.sliced(At).toByteArray();
  return Request;
}

std::optional<QByteArray> Parse_Write_Data(const TBoot_Request &Request, bool With_Check_Byte, QString &Fault) {
  const qsizetype Data_Digits = Digits_Per_Byte * Request.Length;
  const qsizetype Expected = Data_Digits + (With_Check_Byte ? Digits_Per_Byte : 0);
  // The exact match also rules out an odd number of digits, which keeps the pairwise reads below
  // inside the text. Length 2 with a check byte needs 2 * 2 + 2 = 6 characters.
  if (Request.Data_Text.size() != Expected) {
    Fault = QStringLiteral("data text of %1 characters for length %2").arg(Request.Data_Text.size()).arg(Request.Length);
    return std::nullopt;
  }
  QByteArray Bytes(Expected / Digits_Per_Byte, '\0');
  for (qsizetype I = 0; I < Bytes.size(); ++I) {
    const int High = Upper_Nibble(Request.Data_Text[Digits_Per_Byte * I]);
    const int Low = Upper_Nibble(Request.Data_Text[Digits_Per_Byte * I + 1]);
    if (High < 0 || Low < 0) {
      Fault = QStringLiteral("data is not upper-case hexadecimal");
      return std::nullopt;
    }
    Bytes[I] = static_cast<char>(High * Hex_Base + Low);
  }
  if (!With_Check_Byte)
    return Bytes;
  // Bytes holds Length + 1 bytes here, so back() exists even for Length 0.
  const QByteArray Data = Bytes.first(Request.Length);
  if (Check_Byte(Data) != static_cast<std::uint8_t>(Bytes.back())) {
    Fault = QStringLiteral("check byte does not match");
    return std::nullopt;
  }
  return Data;
}
