/*
 * Runs tables of text through the integer parsers and the blank trimming and compares each result
 * with a fixed expectation. An empty optional stands for refused text, so a refusal can't be
 * confused with a parsed zero. The 32-bit tables share one checking helper, while the 64-bit,
 * fallback and trimming tests hold their own rows. Together they fix one grammar: leading blanks,
 * one optional sign, then decimal digits or a prefix with hex digits, and nothing after them.
 * Decimal is bound by the value range, hex by the number of digits.
 */
#include "common/text/Text_Rules.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdint>
#include <limits>
#include <optional>

namespace {

constexpr std::int32_t Int_Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t Int_Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t Int64_Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t Int64_Min = std::numeric_limits<std::int64_t>::min();

// One row of a 32-bit table; std::nullopt in Expected means the parser must refuse the text.
struct Int_Case {
  const char *Text;  // UTF-8
  std::optional<std::int32_t> Expected;
};

struct Int64_Case {
  const char *Text;
  std::optional<std::int64_t> Expected;
};

// Text is decoded from UTF-8, so the rows with U+00A0 and U+FF11 reach the parser as one character
// each, not as separate bytes. EXPECT_EQ lets the later rows run after a mismatch, and the message
// quotes the text because every failure is reported from this same line.
void Expect_Parses(std::initializer_list<Int_Case> Cases) {
  for (const Int_Case &Case : Cases)
    EXPECT_EQ(Parse_Int(QString::fromUtf8(Case.Text)), Case.Expected) << "text \"" << Case.Text << '"';
}

TEST(Parse_Int, Reads_Decimal_With_Optional_Sign) {
  // A leading zero does not switch to octal or hex by itself: "007" is plain decimal 7.
  Expect_Parses({
      {"0", 0},
      {"42", 42},
      {"+42", 42},
      {"-42", -42},
      {"-0", 0},
      {"007", 7},
      {"00000000002147483647", Int_Max},  // leading zeros do not count against the range
  });
}

// Only code 32 counts as a leading blank: the rule says "blanks", and the
// system's other trimming rules name "code 32 or less" when they mean more.
TEST(Parse_Int, Skips_Only_Leading_Blanks_Of_Code_32) {
  // Blanks may stand before a sign or a hex prefix too. The no-break space U+00A0 looks like a
  // blank but is refused like the tab.
  Expect_Parses({
      {" 42", 42},
      {"    -42", -42},
      {"  $FF", 255},
      {"\t42", std::nullopt},
      {"\n42", std::nullopt},
      {"\r42", std::nullopt},
      {"\u00a042", std::nullopt},
  });
}

TEST(Parse_Int, Reads_Hexadecimal_After_Every_Prefix) {
  // Prefix and digits may be in either case, and the sign comes before the prefix: "-$10" is 16
  // negated, so -16.
  Expect_Parses({
      {"$1F", 31},
      {"x1F", 31},
      {"X1f", 31},
      {"0x1F", 31},
      {"0X1f", 31},
      {"$abcdef", 0xABCDEF},
      {"0x0", 0},
      {"+0x10", 16},
      {"-$10", -16},
      {"-x1", -1},
  });
}

TEST(Parse_Int, Rejects_Text_That_Is_Not_Exactly_A_Number) {
  // Blanks are allowed only in front, so "42 " fails although " 42" passes. At most one sign and
  // one prefix may appear, in that order, and at least one digit must follow them.
  Expect_Parses({
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"0x", std::nullopt},
      {"0X", std::nullopt},
      {"$", std::nullopt},
      {"x", std::nullopt},
      {"-$", std::nullopt},
      {"42 ", std::nullopt},
      {"$FF ", std::nullopt},
      {"4 2", std::nullopt},
      {"- 42", std::nullopt},
      {"+ 42", std::nullopt},
      {"$ 1", std::nullopt},
      {"0x 1", std::nullopt},
      {"+-1", std::nullopt},
      {"--1", std::nullopt},
      {"$-1", std::nullopt},
      {"0x0x1", std::nullopt},
      {"$$1", std::nullopt},
      {"1F", std::nullopt},  // hex digits need a prefix
      {"42a", std::nullopt},
      {"$1G", std::nullopt},
      {"1.0", std::nullopt},
      {"1e3", std::nullopt},
      {"\uff11", std::nullopt},  // a full-width digit is no digit here
      {"0b101", std::nullopt},
  });
}

TEST(Parse_Int, Keeps_Decimal_Inside_The_32_Bit_Range) {
  // The negative side reaches one further than the positive, so "-2147483648" must pass although
  // its digits alone exceed Int_Max. Decimal never wraps: "4294967295" is refused, while the same
  // bits written as "$FFFFFFFF" give -1.
  Expect_Parses({
      {"2147483647", Int_Max},
      {"-2147483648", Int_Min},
      {"+2147483647", Int_Max},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"4294967295", std::nullopt},
      {"4294967296", std::nullopt},  // would be 0 if the sum wrapped
      {"99999999999999999999", std::nullopt},
  });
}

// Nine digits are malformed even when the leading ones are zeros: the rule
// counts digits, not the size of the value.
TEST(Parse_Int, Takes_Up_To_Eight_Hex_Digits_As_32_Bits_And_Rejects_More) {
  // Eight digits fill the 32-bit word, whose top bit is the sign: 0xFFFFFFFE is 4294967294, and
  // less 4294967296 that is -2.
  Expect_Parses({
      {"$7FFFFFFF", Int_Max},
      {"$FFFFFFFF", -1},
      {"0x80000000", Int_Min},
      {"0xFFFFFFFE", -2},
      {"$00000001", 1},
      {"$100000000", std::nullopt},
      {"$000000001", std::nullopt},
      {"0x000000000", std::nullopt},
      {"$FFFFFFFFF", std::nullopt},
  });
}

// A sign in front of a hex number negates the 32-bit word it gives.
TEST(Parse_Int, Negates_The_Wrapped_Hex_Word) {
  // "$FFFFFFFF" is -1 first, and the minus turns it into 1. Negating Int_Min gives 2147483648,
  // which does not fit and wraps back to Int_Min; plain signed negation of that value would be
  // undefined behaviour in C++.
  Expect_Parses({
      {"-$FFFFFFFF", 1},
      {"-0x80000000", Int_Min},
      {"-0x7FFFFFFF", -Int_Max},
  });
}

TEST(Parse_Int64, Reads_The_Same_Forms_With_The_64_Bit_Range) {
  // The hex limit doubles to sixteen digits, so a seventeenth is refused even after zeros, and
  // wrapping to a negative value starts at 0x8000000000000000.
  const Int64_Case Cases[] = {
      {"0x68000", 0x68000},
      {" -$10", -16},
      {"2147483648", 2147483648LL},
      {"$FFFFFFFF", 0xFFFFFFFFLL},  // eight digits do not wrap here
      {"9223372036854775807", Int64_Max},
      {"-9223372036854775808", Int64_Min},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"18446744073709551616", std::nullopt},  // would be 0 if the sum wrapped
      {"$7FFFFFFFFFFFFFFF", Int64_Max},
      {"$FFFFFFFFFFFFFFFF", -1},
      {"0x8000000000000000", Int64_Min},
      {"$10000000000000000", std::nullopt},
      {"$00000000000000001", std::nullopt},
      {"", std::nullopt},
      {"0x", std::nullopt},
      {"$", std::nullopt},
      {"1 ", std::nullopt},
      {"\t1", std::nullopt},
  };
  for (const Int64_Case &Case : Cases)
    EXPECT_EQ(Parse_Int64(QString::fromUtf8(Case.Text)), Case.Expected) << "text \"" << Case.Text << '"';
}

TEST(Str_To_Int_Def, Gives_The_Fallback_Only_For_Malformed_Text) {
  // Where the text is valid, the fallback differs from the expected value, so returning the
  // fallback by mistake would show.
  EXPECT_EQ(Str_To_Int_Def(QStringLiteral("12"), -1), 12);
  EXPECT_EQ(Str_To_Int_Def(QStringLiteral("-1"), 5), -1);
  EXPECT_EQ(Str_To_Int_Def(QStringLiteral("$FFFFFFFF"), 0), -1);  // a wrapped value is no error
  // A null string counts as malformed, like empty text.
  EXPECT_EQ(Str_To_Int_Def(QString(), 7), 7);
  EXPECT_EQ(Str_To_Int_Def(QStringLiteral("abc"), -1), -1);
  EXPECT_EQ(Str_To_Int_Def(QStringLiteral("12 "), 99), 99);
  // A value out of range takes the fallback too; the 64-bit function below accepts the same
  // digits.
  EXPECT_EQ(Str_To_Int_Def(QStringLiteral("2147483648"), 2007), 2007);

  EXPECT_EQ(Str_To_Int64_Def(QStringLiteral("0x68000"), 0), 0x68000);
  EXPECT_EQ(Str_To_Int64_Def(QStringLiteral("2147483648"), 0), 2147483648LL);
  EXPECT_EQ(Str_To_Int64_Def(QStringLiteral("$10000000000000000"), 5), 5);
  EXPECT_EQ(Str_To_Int64_Def(QStringLiteral("x"), -1), -1);
}

TEST(Trim_Blanks, Removes_Codes_32_And_Lower_At_Both_Ends_Only) {
  // Control characters below 32 are trimmed along with blanks, NUL included, so the end of the
  // text must come from its length and not from a terminator.
  const QChar Nul(u'\0');
  const QChar Unit_Sep(u'\x1f');
  const struct {
    QString Text;
    QString Expected;
  } Cases[] = {
      {QStringLiteral("  a b  "), QStringLiteral("a b")},
      {QStringLiteral("\t\r\n a\t\r\n"), QStringLiteral("a")},
      {QString(Nul) + Unit_Sep + QStringLiteral("a") + Nul + Unit_Sep, QStringLiteral("a")},
      {QStringLiteral("a\t \nb"), QStringLiteral("a\t \nb")},
      {QStringLiteral("!a!"), QStringLiteral("!a!")},  // code 33 is kept
      {QStringLiteral("\u00a0a\u00a0"), QStringLiteral("\u00a0a\u00a0")},
      {QStringLiteral(" \t\r\n "), QString()},
      {QString(), QString()},
  };
  // Compared as UTF-16 strings, a null and an empty QString are equal, so text of nothing but
  // blanks may come back as either.
  for (const auto &Case : Cases)
    EXPECT_EQ(Trim_Blanks(Case.Text).toStdU16String(), Case.Expected.toStdU16String())
        << "text \"" << Case.Text.toStdString() << '"';
}

}  // namespace
