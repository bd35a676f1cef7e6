#pragma once
// A boot command as the device's loader reads it: the 14-character header
// in the loader's own form and whatever follows it. The loader is strict:
// upper-case hexadecimal only, a write must carry exactly as many data
// digits as its length field says, and its check byte must match.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

struct TBoot_Request {
  std::uint8_t Memory_Type = 0;  // classic form only; the wide form has none
  std::int64_t Address = 0;
  std::uint8_t Command = 0;
  std::uint16_t Length = 0;
  QByteArray Data_Text;  // everything after the header
};

// The header of Text in the classic form (memory type, 24-bit address) or
// the wide form (32-bit address). Fault names what is wrong when there is
// no request.
std::optional<TBoot_Request> Parse_Boot_Request(QByteArrayView Text, bool Wide_Form, QString &Fault);

// The data bytes of a write: 2 * Length digits followed by the check byte
// of those bytes, or, when With_Check_Byte is false, the digits alone.
std::optional<QByteArray> Parse_Write_Data(const TBoot_Request &Request, bool With_Check_Byte, QString &Fault);
