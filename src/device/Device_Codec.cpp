/*
 * Stateless conversions between the loader's messages and plain values. Loader_Of_Name sorts a
 * name into a kind; that kind decides the header form, the need to unlock and where
 * Identification_Text puts the version. Text commands go through Parse_Boot_Request and then, for
 * a write, Parse_Write_Data, which verifies the data with Device_Check_Byte. Binary frames take a
 * separate path through Parse_Binary_Frame, which reports no reason when it fails.
 */
#include "device/Device_Codec.h"

namespace {

constexpr int Hex_Base = 16;
constexpr int First_Letter_Digit = 10;
constexpr qsizetype Digits_Per_Byte = 2;
constexpr qsizetype Memory_Type_Digits = 2;
constexpr qsizetype Classic_Address_Digits = 6;
constexpr qsizetype Wide_Address_Digits = 8;
constexpr qsizetype Command_Digits = 2;
constexpr qsizetype Length_Digits = 4;
constexpr char Upper_Digits[] = "0123456789ABCDEF";

constexpr char Identification_Prefix[] = "BOOT_";
constexpr char Identification_Filler = '.';
constexpr qsizetype Identification_Length = 32;
// Both version places count from 0 and include the "BOOT_" prefix.
constexpr qsizetype MK64_Version_At = 27;
constexpr qsizetype MK6X_Version_At = 20;
constexpr int Version_Digits = 2;
constexpr int Version_Limit = 100;

// Byte offsets in a frame: the start byte at 0, memory type at 1, address at 2 to 9, type at 10,
// length at 11 and 12. Data follows at 13, which must stay equal to Binary_Frame_Header.
constexpr qsizetype Frame_Memory_At = 1;
constexpr qsizetype Frame_Address_At = 2;
constexpr qsizetype Frame_Address_Bytes = 8;
constexpr qsizetype Frame_Type_At = 10;
constexpr qsizetype Frame_Length_At = 11;
constexpr int Bits_Per_Byte = 8;

// The loaders write upper-case digits and read nothing else.
int Upper_Nibble(char C) {
  if (C >= '0' && C <= '9')
    return C - '0';
  if (C >= 'A' && C <= 'F')
    return C - 'A' + First_Letter_Digit;
  return -1;
}

// Reads no bounds itself: At + Digits must not pass the end of Text. On a bad digit At stays where
// it was.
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

// The comparison is case-sensitive and ignores what follows the prefix. No prefix here begins
// another, so the order of the tests does not matter.
TDevice_Loader Loader_Of_Name(QByteArrayView Name) {
  if (Name.startsWith("MK64"))
    return TDevice_Loader::MK64;
  if (Name.startsWith("MK6X"))
    return TDevice_Loader::MK6X;
  if (Name.startsWith("ESP32"))
    return TDevice_Loader::ESP32;
  if (Name.startsWith("STM32"))
    return TDevice_Loader::STM32;
  if (Name.startsWith("IMXRT"))
    return TDevice_Loader::IMXRT;
  return TDevice_Loader::Other;
}

// ESP32 is named apart because it wants the unlock word yet reads the classic header.
bool Wants_Unlock(TDevice_Loader Loader) {
  return Loader == TDevice_Loader::ESP32 || Reads_Wide_Form(Loader);
}

bool Reads_Wide_Form(TDevice_Loader Loader) {
  return Loader == TDevice_Loader::STM32 || Loader == TDevice_Loader::IMXRT;
}

// For "MK64" and version 5, "BOOT_MK64" has 9 characters; 18 dots bring it to 27, "05" follows,
// and 3 more dots make 32. A text already longer than 32 characters is returned uncut.
QByteArray Identification_Text(QByteArrayView Name, int Boot_Version) {
  QByteArray Text = QByteArray(Identification_Prefix) + Name.toByteArray();
  // 0 stands for a loader that shows no version.
  qsizetype Version_At = 0;
  const TDevice_Loader Loader = Loader_Of_Name(Name);
  if (Loader == TDevice_Loader::MK64)
    Version_At = MK64_Version_At;
  else if (Loader == TDevice_Loader::MK6X)
    Version_At = MK6X_Version_At;
  // A name so long that it covers the version's place leaves it out.
  if (Version_At > 0 && Text.size() <= Version_At) {
    Text.append(Version_At - Text.size(), Identification_Filler);
    // The remainder keeps the number within two digits, so 123 appears as "23".
    Text.append(QByteArray::number(Boot_Version % Version_Limit).rightJustified(Version_Digits, '0'));
  }
  if (Text.size() < Identification_Length)
    Text.append(Identification_Length - Text.size(), Identification_Filler);
  return Text;
}

// For 01 FF the result is FE; for no bytes it is 0.
std::uint8_t Device_Check_Byte(QByteArrayView Bytes) {
  std::uint8_t Check = 0;
  for (const char B : Bytes)
    Check = static_cast<std::uint8_t>(Check ^ static_cast<std::uint8_t>(B));
  return Check;
}

QByteArray Device_Hex_Text(QByteArrayView Bytes) {
  QByteArray Text(Digits_Per_Byte * Bytes.size(), Qt::Uninitialized);
  char *Out = Text.data();
  for (const char B : Bytes) {
    // char may be signed; without the cast a byte such as 0xA5 would be negative and its shift
    // would give an index outside the digit table.
    const auto Byte = static_cast<std::uint8_t>(B);
    *Out++ = Upper_Digits[Byte >> 4];
    *Out++ = Upper_Digits[Byte & 0xF];
  }
  return Text;
}

// The same 14 characters can be valid in both forms, so Wide_Form must match the loader.
// "02001000010010" is memory type 2, address 0x1000, command 1 and length 16 in the classic form,
// but address 0x02001000 with the same command and length in the wide one.
std::optional<TBoot_Request> Parse_Boot_Request(QByteArrayView Text, bool Wide_Form, QString &Fault) {
  // Both forms add up to this length, 2 + 6 + 2 + 4 and 8 + 2 + 4, so one test covers the reads
  // below.
  if (Text.size() < Command_Header_Length) {
    Fault = QStringLiteral("shorter than a command header");
    return std::nullopt;
  }
  TBoot_Request Request;
  qsizetype At = 0;
  std::optional<std::uint64_t> Memory_Type = 0;
  if (!Wide_Form)
    Memory_Type = Hex_Field(Text, At, Memory_Type_Digits);
  // A missing field makes the ones after it missing too, so the single test of Length below is
  // enough.
  const std::optional<std::uint64_t> Address =
      Memory_Type ? Hex_Field(Text, At, Wide_Form ? Wide_Address_Digits : Classic_Address_Digits) : std::nullopt;
  const std::optional<std::uint64_t> Command = Address ? Hex_Field(Text, At, Command_Digits) : std::nullopt;
  const std::optional<std::uint64_t> Length = Command ? Hex_Field(Text, At, Length_Digits) : std::nullopt;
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

// "01FFFE" with Length 1 + 1 = 2 and a check byte gives 01 FF, since 01 xor FF is FE. Without a
// check byte, Length 0 and an empty text give an empty array, which is a success and differs from
// nullopt.
std::optional<QByteArray> Parse_Write_Data(const TBoot_Request &Request, bool With_Check_Byte, QString &Fault) {
  const qsizetype Data_Digits = Digits_Per_Byte * Request.Length;
  const qsizetype Expected = Data_Digits + (With_Check_Byte ? Digits_Per_Byte : 0);
  // Surplus digits are refused as well as missing ones, and the equality guarantees whole pairs
  // for the loop below.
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
  const QByteArray Data = Bytes.first(Request.Length);
  if (Device_Check_Byte(Data) != static_cast<std::uint8_t>(Bytes.back())) {
    Fault = QStringLiteral("check byte does not match");
    return std::nullopt;
  }
  return Data;
}

// Data points into the caller's buffer, so that buffer must outlive the result. Type is passed on
// unchecked, and Data is empty when the frame ends with its header.
std::optional<TBinary_Frame> Parse_Binary_Frame(QByteArrayView Frame) {
  if (Frame.size() < Binary_Frame_Header || Frame.front() != Binary_Frame_Start)
    return std::nullopt;
  // The unsigned cast matters for bytes from 0x80 up: sign-extended, they would set the higher
  // bits of the address and the length.
  const auto Byte = [Frame](qsizetype At) { return static_cast<std::uint8_t>(Frame[At]); };
  TBinary_Frame Out;
  Out.Memory_Type_Less_One = Byte(Frame_Memory_At);
  // The highest byte comes first, so each step shifts the former ones up: a last pair of 01 02
  // after zeros gives 0x0102, or 258.
  for (qsizetype I = 0; I < Frame_Address_Bytes; ++I)
    Out.Address = (Out.Address << Bits_Per_Byte) | Byte(Frame_Address_At + I);
  Out.Type = Byte(Frame_Type_At);
  Out.Length = static_cast<std::uint16_t>((Byte(Frame_Length_At) << Bits_Per_Byte) | Byte(Frame_Length_At + 1));
  Out.Data = Frame.sliced(Binary_Frame_Header);
  return Out;
}
