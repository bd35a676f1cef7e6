#pragma once
// Binary block frames: the data path of an operation whose memory type is
// neither 0 nor 1.
//
//   offset 0   0x14
//          1   memory type - 1
//          2   flash address, 64-bit big-endian
//         10   2 = write, 3 = read
//         11   length, 16-bit big-endian (always 512)
//         13   the data, write frames only
//
// The reply starts with 0x20; a read reply carries the data from byte 1.

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

enum class TFrame_Type : std::uint8_t { Write = 2, Read = 3 };

constexpr std::uint8_t Binary_Frame_Start = 0x14;
constexpr std::uint8_t Binary_Frame_Ack = 0x20;
constexpr std::uint16_t Binary_Block_Size = 512;
constexpr qsizetype Binary_Frame_Header_Length = 13;

// A write frame carries exactly Length data bytes: the first Length bytes of
// Data, filled up with 0x00 when Data is shorter, so that the length field
// always tells the truth. A read frame ends after the header; Data is
// not used.
QByteArray Build_Binary_Frame(std::uint8_t Memory_Type, TFrame_Type Frame_Type, std::uint16_t Length,
                              std::int64_t Address, QByteArrayView Data = {});
