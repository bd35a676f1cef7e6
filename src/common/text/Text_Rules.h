#pragma once
// The text rules that every reader of a configuration or job file and every
// validation shares: one rule, one place.

#include <QString>

#include <cstdint>
#include <optional>

// Reads an integer the way the system always has: leading blanks, an optional
// "+" or "-", then decimal digits or hexadecimal digits after "$", "x", "X",
// "0x" or "0X", and nothing after the digits. Decimal values must lie in the
// signed 32-bit range; up to eight hexadecimal digits are taken as 32 bits, so
// eight-digit values above 0x7FFFFFFF wrap to negative numbers, and more than
// eight digits are malformed. Returns no value when the text is malformed.
std::optional<std::int32_t> Parse_Int(const QString &Text);

// The same rule with the signed 64-bit range and up to sixteen hexadecimal digits.
std::optional<std::int64_t> Parse_Int64(const QString &Text);

// Parse_Int with the caller's fallback for malformed text.
std::int32_t Str_To_Int_Def(const QString &Text, std::int32_t Fallback);
std::int64_t Str_To_Int64_Def(const QString &Text, std::int64_t Fallback);

// Removes every leading and trailing character whose code is 32 or less.
QString Trim_Blanks(const QString &Text);

// Text as a terminal may show it: every control character but the line
// break and the tab is written as "\x" and two hexadecimal digits ("\x1B"),
// so that a name or path from a file or a command line cannot drive the
// terminal.
QString Printable_Text(const QString &Text);

// False when Text came from bytes the system's encoding cannot read (they
// were decoded as replacement characters) or cannot be encoded again: such a
// path would name another file than the one meant.
bool Valid_In_System_Encoding(const QString &Text);
