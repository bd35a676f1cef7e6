#pragma once
// Fenrik.xml beside the executable: the last configuration, the last device
// address, the language and the four option flags.

#include <QString>

struct TProgram_State;

// Reads the settings file into State. Each value is read on its own: a
// missing or unreadable element gives that value's default, and a file that
// is absent or not XML gives every default, without any message.
void Read_Setting(TProgram_State &State);

// The settings document, without indentation, as Save_Setting writes it.
QByteArray Settings_Document(const TProgram_State &State);

struct TSave_Result {
  bool Ok = true;
  QString Error;  // the path and the system's reason, when not Ok
};

// Replaces the settings file atomically: a failure leaves the old file whole.
TSave_Result Save_Setting(const TProgram_State &State);
