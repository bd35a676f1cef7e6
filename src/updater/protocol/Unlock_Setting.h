#pragma once
// The unlock word that the ESP32, STM32 and IMXRT boot loaders want before
// they accept a write. One word serves all three families. It is built in,
// and a site whose loaders expect another word puts it into
// Uplinda_Settings.xml beside the updater:
//
//   <Uplinda_Settings><Unlock_Word>XXXXXXXXXXXX</Unlock_Word></Uplinda_Settings>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

inline constexpr char Default_Unlock_Word[] = "UNLOCK_FLASH";
constexpr qsizetype Unlock_Word_Length = 12;

inline constexpr char Uplinda_Settings_File_Name[] = "Uplinda_Settings.xml";

// Exactly 12 visible ASCII characters ("!" to "~"): no blank, no control
// character, nothing outside ASCII.
bool Is_Valid_Unlock_Word(QByteArrayView Word);

// The settings file in Program_Dir.
QString Uplinda_Settings_Path(const QString &Program_Dir);

// The word from the settings file. A missing or unreadable file, a missing
// element or a value that is not a valid word gives Default_Unlock_Word,
// without a message: the updater always has a word to send.
QByteArray Read_Unlock_Word(const QString &Settings_Path);
