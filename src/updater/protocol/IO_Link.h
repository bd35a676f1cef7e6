#pragma once
// A device behind an IO-Link channel of the converter is reached by
// wrapping every message in a WRITE_RAW command to the converter:
//   bytes: "WRITE_RAW" n tag "01" hex4(byte count) bytes
//   texts: "WRITE_RAW" n "C001" hex4(character count) text
// n is the channel in decimal. Replies come back unwrapped.

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

// C1 for Req_Enter_Boot and Req_Read_Status (meant for the device's
// application), C0 for every other request and frame.
enum class TIO_Link_Tag : std::uint8_t { C0, C1 };

// A fixed request or a binary frame.
QByteArray Wrap_IO_Link_Bytes(std::int32_t Channel, TIO_Link_Tag Tag, QByteArrayView Request);

// A boot command or an expansion write command.
QByteArray Wrap_IO_Link_Text(std::int32_t Channel, QByteArrayView Text);

// "ENABLE_PROGRAMMING_CHANNEL" n "1" opens the channel for programming, "0"
// closes it. Never wrapped; the converter answers "ENABLED".
QByteArray Build_Programming_Channel(std::int32_t Channel, bool Open);
