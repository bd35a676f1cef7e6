#pragma once
// Language files: LANGUAGE/<name>.lng, lines "STR<index> = <text>".

#include <QByteArray>
#include <QString>
#include <QStringList>

inline const QString Language_File_Extension = QStringLiteral(".lng");

// The language that Load_Language falls back to, and the name of its file.
inline const QString English_Language_Name = QStringLiteral("English");

// Language_Dir/<Language_Name>.lng, joined by QDir.
QString Language_File_Path(const QString &Language_Dir, const QString &Language_Name);

// A line longer than this many code units (bytes, or 16-bit units for UTF-16)
// can be no window's text: Read_Language_File skips it without decoding it, so
// a binary file without line ends is never turned into text as a whole.
constexpr qsizetype Max_Language_Line_Units = qsizetype{1} << 20;

// The text of a language file: a byte-order mark selects UTF-8 or UTF-16;
// without one, UTF-8 when the bytes are valid UTF-8, else the system's ANSI
// code page on Windows and Windows-1252 elsewhere (Linux has none).
QString Decode_Language_Bytes(const QByteArray &Bytes);

// Applies the entry lines of Text over the table, line by line in order.
void Apply_Language_Text(QStringList &String_Table, const QString &Text);

// Whether a language file was read; when not, Error names the file (in the
// system's form) and says why: "<path>: <reason>".
struct TLanguage_Read {
  bool Ok = true;
  QString Error;
  explicit operator bool() const { return Ok; }
};

// Applies the language file at Path over the table. Not Ok, and the table as
// it was, when the file cannot be read.
TLanguage_Read Read_Language_File(QStringList &String_Table, const QString &Path);

// Builds the table for Language_Name from the built-in English texts and
// Language_Dir/<Language_Name>.lng; with no such file, Language_Name becomes
// "English" and Language_Dir/English.lng applies when it exists. A file that
// exists but cannot be read is skipped: the table stays the built-in English,
// Language_Name stays, and the result says which file and why.
TLanguage_Read Load_Language(QStringList &String_Table, const QString &Language_Dir, QString &Language_Name);
