#pragma once
// The two number forms of the device's texts: upper-case hexadecimal and
// decimal, both left-padded with "0" and never cut.

#include <QByteArray>

#include <cstdint>

// hexN: Value in upper-case hexadecimal, at least Width digits. A value that
// needs more digits is written in full.
QByteArray Hex_N(std::uint64_t Value, int Width);
// Hex_N onto the end of Out, without a text of its own.
void Append_Hex_N(QByteArray &Out, std::uint64_t Value, int Width);

// decN: Number in decimal, at least Width characters, zeros after the sign
// of a negative number ("-05"). A longer number is written in full.
QByteArray Zero_Pad(std::int64_t Number, int Width);
