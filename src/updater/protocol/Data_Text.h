#pragma once
// Data bytes as the boot loader's write commands carry them: two hexadecimal
// digits per byte, followed by an exclusive-or check byte, and the additive
// checksum that the firmware's CSS record holds.

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

// hex2 of every byte, in order.
QByteArray Hex_Bytes(QByteArrayView Bytes);

// Exclusive-or of all bytes, starting from 0.
std::uint8_t Check_Byte(QByteArrayView Bytes);

// The data text of a write command (`Data_Str`): Hex_Bytes, then hex2 of
// the check byte.
QByteArray Checked_Hex_Bytes(QByteArrayView Bytes);
// Checked_Hex_Bytes into Out, which keeps its storage from block to block.
void Write_Checked_Hex_Bytes(QByteArray &Out, QByteArrayView Bytes);

// `Calc_CRC` after one more block: every byte added, modulo 2^32.
std::uint32_t Update_Calc_CRC(std::uint32_t Calc_CRC, QByteArrayView Block);
