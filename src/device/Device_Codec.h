#pragma once
// The device's own reading and writing of the boot-loader messages, as the
// converter's firmware sees them: it reads the commands the updater sends
// and writes the replies the updater reads. Written on purpose apart from
// the updater's builders and parsers: a wrong rule here and a wrong rule
// there do not agree with each other, so the engine's tests against this
// device see either fault.
//
// The loader is strict: upper-case hexadecimal only, a write carries exactly
// as many data digits as its length field says, its check byte must match.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

// What the loader is, by the name it gives in its identification.
enum class TDevice_Loader : std::uint8_t { MK64, MK6X, ESP32, STM32, IMXRT, Other };

// The name's first four ("MK64", "MK6X") or five ("ESP32", "STM32",
// "IMXRT") characters decide; any other name is a loader of the classic kind.
TDevice_Loader Loader_Of_Name(QByteArrayView Name);
// ESP32, STM32 and IMXRT want the unlock word before a write.
bool Wants_Unlock(TDevice_Loader Loader);
// STM32 and IMXRT read 8 address digits and no memory type.
bool Reads_Wide_Form(TDevice_Loader Loader);

// "BOOT_" + name, padded with '.' to 32 characters; an MK64 puts its
// two-digit boot version at characters 27-28, an MK6X at 20-21.
QByteArray Identification_Text(QByteArrayView Name, int Boot_Version);

// The exclusive-or of the bytes, from 0.
std::uint8_t Device_Check_Byte(QByteArrayView Bytes);
// Bytes as upper-case hexadecimal text, two digits a byte, high nibble
// first: how the loader answers a read.
QByteArray Device_Hex_Text(QByteArrayView Bytes);

inline constexpr qsizetype Command_Header_Length = 14;

// A boot command: the 14-character header and whatever follows it.
struct TBoot_Request {
  std::uint8_t Memory_Type = 0;  // classic form only; the wide form has none
  std::int64_t Address = 0;
  std::uint8_t Command = 0;
  std::uint16_t Length = 0;
  QByteArray Data_Text;  // everything after the header
};

// The header of Text in the classic form (hex2 memory type, hex6 address,
// hex2 command, hex4 length) or the wide form (hex8 address, hex2 command,
// hex4 length). Fault names what is wrong when there is no request.
std::optional<TBoot_Request> Parse_Boot_Request(QByteArrayView Text, bool Wide_Form, QString &Fault);

// The data bytes of a write: 2 * Length digits followed by the check byte
// of those bytes, or, when With_Check_Byte is false, the digits alone.
std::optional<QByteArray> Parse_Write_Data(const TBoot_Request &Request, bool With_Check_Byte, QString &Fault);

// A binary block frame: 0x14, memory type - 1, 64-bit big-endian address,
// 2 (write) or 3 (read), 16-bit big-endian length, then a write's data.
inline constexpr char Binary_Frame_Start = 0x14;
inline constexpr char Binary_Frame_Ack = 0x20;
inline constexpr qsizetype Binary_Frame_Header = 13;
struct TBinary_Frame {
  std::uint8_t Memory_Type_Less_One = 0;
  std::uint64_t Address = 0;
  std::uint8_t Type = 0;
  std::uint16_t Length = 0;
  QByteArrayView Data;  // a view into the frame given to Parse_Binary_Frame
};
// The frame's fields; nullopt when Frame is shorter than the header or does
// not begin with 0x14. Length and data are not checked against each other.
std::optional<TBinary_Frame> Parse_Binary_Frame(QByteArrayView Frame);
