/*
 * Finds the unlock word for a run: the settings file is loaded, its element read and checked, and
 * the built-in word returned whenever a step fails. Callers therefore get a word in every case and
 * no sign of which one it is.
 */
#include "updater/protocol/Unlock_Setting.h"

#include "common/text/Xml_Reading.h"

#include <QDir>

#include <algorithm>

namespace {
const QString Unlock_Word_Element = QStringLiteral("Unlock_Word");
constexpr char First_Visible = '!';
constexpr char Last_Visible = '~';

bool Is_Visible_Ascii(QChar C) { return C.unicode() >= First_Visible && C.unicode() <= Last_Visible; }
}  // namespace

bool Is_Valid_Unlock_Word(QByteArrayView Word) {
  // Bytes above 0x7F fail whether char is signed (negative) or unsigned (above "~").
  return Word.size() == Unlock_Word_Length &&
         std::all_of(Word.begin(), Word.end(), [](char C) { return C >= First_Visible && C <= Last_Visible; });
}

QString Uplinda_Settings_Path(const QString &Program_Dir) {
  return QDir(Program_Dir).filePath(QString::fromLatin1(Uplinda_Settings_File_Name));
}

QByteArray Read_Unlock_Word(const QString &Settings_Path) {
  const QByteArray Default = Default_Unlock_Word;
  const Xml_Load_Result Loaded = Load_Xml_File(Settings_Path);
  if (!Loaded.Ok)
    return Default;
  // A missing element gives an empty text, which passes the character check and fails on length.
  const QString Text = Child_Text(Xml_Root(Loaded.Document), Unlock_Word_Element, QString());
  // Checked as text first: a non-ASCII character must not slip through as
  // some byte of an encoding.
  if (!std::all_of(Text.begin(), Text.end(), Is_Visible_Ascii))
    return Default;
  // One byte per character, so 12 characters stay 12 bytes.
  const QByteArray Word = Text.toLatin1();
  return Is_Valid_Unlock_Word(Word) ? Word : Default;
}
