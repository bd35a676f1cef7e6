#pragma once
// Helpers of the language tests: readable QString output, files from bytes,
// and the encodings a language file may come in.

#include "configurator/language/String_Table.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <ostream>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

// Control characters and everything beyond ASCII are shown as escapes, so a
// failing blank, tab or pilcrow is visible.
inline void PrintTo(const QString &Text, std::ostream *Os) {
  *Os << '"';
  for (QChar C : Text) {
    const char16_t U = C.unicode();
    if (U >= 0x20 && U < 0x7F && U != u'"' && U != u'\\') {
      *Os << static_cast<char>(U);
    } else {
      char Escape[8];
      std::snprintf(Escape, sizeof Escape, "\\u%04X", static_cast<unsigned>(U));
      *Os << Escape;
    }
  }
  *Os << '"';
}

namespace language_test {

// A text from a char16_t literal, embedded NULs included.
template <std::size_t N>
QString Text(const char16_t (&Literal)[N]) {
  return QString(reinterpret_cast<const QChar *>(Literal), static_cast<qsizetype>(N - 1));
}

// Bytes from a char literal, embedded NULs included.
template <std::size_t N>
QByteArray Bytes(const char (&Literal)[N]) {
  return QByteArray(Literal, static_cast<qsizetype>(N - 1));
}

inline QByteArray Utf16(const QString &Text, bool Big_Endian) {
  QByteArray Out;
  Out.reserve(Text.size() * 2);
  for (QChar C : Text) {
    const char16_t U = C.unicode();
    const char High = static_cast<char>(U >> 8);
    const char Low = static_cast<char>(U & 0xFF);
    Out.append(Big_Endian ? High : Low);
    Out.append(Big_Endian ? Low : High);
  }
  return Out;
}

// Whether a file without a mark that is not UTF-8 reads as Windows-1252 here:
// on Linux always, on Windows when that is the system's ANSI code page.
inline bool Ansi_Is_Windows_1252() {
#ifdef _WIN32
  return GetACP() == 1252;
#else
  return true;
#endif
}

#define SKIP_UNLESS_ANSI_IS_WINDOWS_1252()                                                 \
  do {                                                                                     \
    if (!::language_test::Ansi_Is_Windows_1252())                                          \
      GTEST_SKIP() << "the system's ANSI code page is not Windows-1252";                   \
  } while (false)

inline const QByteArray Utf8_Bom = QByteArray("\xEF\xBB\xBF");
inline const QByteArray Utf16_LE_Bom = QByteArray("\xFF\xFE");
inline const QByteArray Utf16_BE_Bom = QByteArray("\xFE\xFF");

inline void Write_File(const QString &Path, const QByteArray &Content) {
  QFile F(Path);
  ASSERT_TRUE(F.open(QIODevice::WriteOnly)) << Path.toStdString();
  ASSERT_EQ(F.write(Content), Content.size());
}

inline QStringList Built_In_Table() {
  QStringList Table;
  Load_Default_Strings(Table);
  return Table;
}

// A table whose every entry differs from the built-in one, to show that an
// operation left it alone or rebuilt it.
inline QStringList Marked_Table() {
  QStringList Table;
  for (int I = 0; I < String_Table_Size; ++I)
    Table.append(QStringLiteral("<mark %1>").arg(I));
  return Table;
}

}  // namespace language_test
