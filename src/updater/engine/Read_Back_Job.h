#pragma once
// The read-back job: a bank of the device's flash copied into a file, with
// a one-byte control file that tells whether the copy finished. The bank's
// place comes from the protected-bank table, looked up with the device's
// protection value; its length from the bank's own header. The job takes
// its own steps where it differs from a normal run (the enter-boot
// request, the identification, the bank lookup in place of the protection
// check, the operation's tasks and the read) and shares the rest.

#include "updater/engine/Engine_Steps.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

inline constexpr std::int32_t No_Protected_Bank = -1;

// The bank address of a device identifier: 0xE0000 for the members of the
// table, No_Protected_Bank for every other value.
std::int32_t Protected_Bank_Address(std::int32_t Device_Identifier);

// The bank's length from its first block: the address of the end of its
// code (bytes 8 to 11) less the bank address, plus 12 bytes for each of its
// entries (count in bytes 12 to 15), both little-endian. A block too short
// for the header gives 0. The result may be 0 or negative: the read then
// ends after its first block.
std::int64_t Bank_Length(QByteArrayView First_Block, std::int64_t Bank_Address);

// The control file's contents.
inline constexpr char Control_Complete = 0x01;
inline constexpr char Control_Incomplete = 0x00;

// Creates Path anew holding the one byte. Nothing when it was written, else
// why not: "<path>: <reason>" (a folder or a write-protected file in its
// place, a full disk), or that the job names no file.
std::optional<QString> Write_Control_File(const QString &Path, char Byte);

// Steps 0, 50, 2, 5, 6, 7, 16, 17 of a read-back job.
TStep_Table Read_Back_Steps();
