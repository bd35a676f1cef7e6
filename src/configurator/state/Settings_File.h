#pragma once
// Fenrik.xml beside the executable: the last configuration, the last device
// address, the language and the four option flags.

#include "common/text/File_Replace.h"

#include <QString>

#include <optional>

struct TProgram_State;

// Reads the settings file into State. Each value is read on its own: a
// missing or unreadable element gives that value's default, and a file that
// is absent or not XML gives every default, without any message.
void Read_Setting(TProgram_State &State);

// The settings document, without indentation, as Save_Setting writes it.
QByteArray Settings_Document(const TProgram_State &State);

// Why the state cannot be written: the first text (name, address, language)
// holding a character that XML cannot hold, with the file's path; no value
// when every text can be stored.
std::optional<QString> Unstorable_Setting(const TProgram_State &State);

// Replaces the settings file atomically: a failure leaves the old file whole.
// Refuses a state that Unstorable_Setting finds fault with.
TSave_Result Save_Setting(const TProgram_State &State);
