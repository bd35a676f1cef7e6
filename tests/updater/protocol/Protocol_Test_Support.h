#pragma once
// Readable failure messages for byte strings, and small builders of test
// bytes.

#include <QByteArray>

#include <ostream>

// gtest finds this by argument-dependent lookup: QByteArray is printed as a
// quoted text with every unprintable byte as \xNN.
inline void PrintTo(const QByteArray &Bytes, std::ostream *Os) {
  static const char Digits[] = "0123456789ABCDEF";
  *Os << '"';
  for (const char C : Bytes) {
    const auto U = static_cast<unsigned char>(C);
    if (U >= 0x20 && U < 0x7F && U != '"' && U != '\\')
      *Os << C;
    else
      *Os << "\\x" << Digits[U >> 4] << Digits[U & 0x0F];
  }
  *Os << "\" (" << Bytes.size() << " bytes)";
}

// Bytes from a list of values, for frames written field by field.
inline QByteArray Bytes_Of(std::initializer_list<int> Values) {
  QByteArray Out;
  for (const int V : Values)
    Out.append(static_cast<char>(V));
  return Out;
}

// Count bytes of Value.
inline QByteArray Filled(qsizetype Count, int Value) { return QByteArray(Count, static_cast<char>(Value)); }
