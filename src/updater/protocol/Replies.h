#pragma once
// Reading the device's replies. A reply is text, one character per byte; it
// counts as the expected acknowledgement when it begins with that text,
// compared case-sensitively, whatever follows. Every parser takes a reply of
// any length and content and gives either a value or "not a success"
// (no value / false); none reads past the reply.

#include "updater/protocol/Loader_Kinds.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

namespace Reply_Text {
inline constexpr char Boot[] = "BOOT_";  // identification; also all a go-to-boot waits for
inline constexpr char OK[] = "O.K.";
inline constexpr char Programming_OK[] = "PROGRAMMAZIONE O.K.";  // STM32, IMXRT unlock
inline constexpr char Sector_Copied[] = "SETTORE COPIATO";
inline constexpr char Sector_Saved[] = "SETTORE SALVATO";
inline constexpr char Enabled[] = "ENABLED";  // IO-Link channel commands
}  // namespace Reply_Text

// True when Reply begins with Expected.
bool Reply_Begins(QByteArrayView Reply, QByteArrayView Expected);

// What the unlock of a family loader is acknowledged with: "O.K." from an
// ESP32 (and from any loader that is no STM32 or IMXRT), "PROGRAMMAZIONE
// O.K." from STM32 and IMXRT.
QByteArrayView Unlock_Ack(TLoader_Family Family);

// Identification: "BOOT_" and at least one more byte. The name follows at
// byte 5: "MK64" (boot version in bytes 27-28), "MK6X" (version in bytes
// 20-21), "ESP32", "STM32", "IMXRT"; anything else, or a reply too short for
// the whole name, is another kind of loader. The version is the two decimal
// digits, 0 when they are not two digits or the reply is too short for them,
// and always 0 for loaders without one.
struct TIdentification {
  TLoader_Kind Kind = TLoader_Kind::Other;
  int Boot_Version = 0;
};
constexpr qsizetype Identification_Min_Length = 6;
constexpr qsizetype Loader_Name_Offset = 5;
constexpr qsizetype MK64_Version_Offset = 27;
constexpr qsizetype MK6X_Version_Offset = 20;
std::optional<TIdentification> Parse_Identification(QByteArrayView Reply);
// The name a loader gives in its identification ("MK64", "ESP32"); "a loader
// of another kind" for the rest.
QString Loader_Kind_Name(TLoader_Kind Kind);

// Protection value: a reply of more than 8 bytes whose first 8 characters
// are read as a 32-bit hexadecimal number (eight-digit values above
// 0x7FFFFFFF are negative). Characters that do not form one give -1.
constexpr qsizetype Protection_Text_Length = 8;
std::optional<std::int32_t> Parse_Protection_Value(QByteArrayView Reply);

// Text data of a read: at least 2 * Count characters, each pair one byte,
// high nibble first; what follows is ignored. A pair that is not two
// hexadecimal digits makes the reply no success rather than a wrong byte.
std::optional<QByteArray> Parse_Text_Data(QByteArrayView Reply, qsizetype Count);
// Parse_Text_Data into Data, which keeps its storage from block to block;
// false (and Data of no use) where Parse_Text_Data gives nothing.
bool Parse_Text_Data_Into(QByteArrayView Reply, qsizetype Count, QByteArray &Data);

// Binary frames: the reply acknowledges when its first byte is 0x20; a read
// reply must be longer than 512 bytes and carries the data in bytes 1-512.
bool Is_Binary_Ack(QByteArrayView Reply);
std::optional<QByteArray> Parse_Binary_Data(QByteArrayView Reply);
