#pragma once
// The parameter-change run: the device's 2048-byte parameter structure is
// read into a working file, its network fields and checksum are patched,
// and the copy is written back to the same place before the application
// is started. After an ESP32 identification the structure is read once
// more after the write. The run keeps the entry phase of a normal run but
// ends it in its own steps, and has no operation loop.

#include "common/parameter_block/Parameter_Block.h"
#include "updater/engine/Engine_Steps.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

struct TJob_Settings;

inline constexpr std::int64_t Parameter_Struct_Size = Parameter_Block_Size;
// The working file in the updater's own folder.
inline constexpr char Parameter_Work_File_Name[] = "BankReadBack.brb";

// Writes the job's address, mask, gateway and ports into Block and sets its
// sum over bytes 0 to 2043. Every other byte stays. False when Block is
// not a whole structure.
bool Patch_Parameter_Struct(QByteArray &Block, const TJob_Settings &S);

// Where the working file lies in Work_Folder.
QString Parameter_Work_File(const QString &Work_Folder);

// Steps 0, 5, 14, 16 and 1001 to 1006 of a parameter-change job.
TStep_Table Parameter_Change_Steps();
