/*
 * Checks the rules that turn one text into a value, with no XML involved: integers of several
 * widths, flags and the two kinds of comma list. Number rules run through Expect_Numbers, which
 * widens each result to 64 bits and uses an empty optional for malformed, so one case type serves
 * them all. List results are widened the same way before they are compared. The final tests cover
 * how Or picks a default from the state and how Kind_Value picks the rule from the requested type.
 */
#include "common/job_file/Job_Values.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace {

// A value kind's reading as a printable result: the number, or no value for malformed.
template <typename T>
std::optional<std::int64_t> Number_Of(const TJob_Value<T> &Read) {
  // A rule sees only a text, so it can say that the text is good or malformed; Missing and No_Text
  // describe an element and must not come from here.
  EXPECT_TRUE(Read.State == TValue_State::Value || Read.State == TValue_State::Malformed);
  if (!Read.Has_Value())
    return std::nullopt;
  // Widening keeps the value and its sign: a 32-bit -1 stays -1, while a byte of 255 stays 255.
  return static_cast<std::int64_t>(Read.Value);
}

struct Number_Case {
  const char *Text;  // UTF-8
  std::optional<std::int64_t> Expected;  // no value: malformed
};

// T follows from the function passed in, so the same helper takes rules of any result width.
// EXPECT lets the remaining cases run after a mismatch, and the message quotes the text to show
// blanks at its ends.
template <typename T>
void Expect_Numbers(TJob_Value<T> (*Rule)(const QString &), std::initializer_list<Number_Case> Cases) {
  for (const Number_Case &Case : Cases)
    EXPECT_EQ(Number_Of(Rule(QString::fromUtf8(Case.Text))), Case.Expected) << "text \"" << Case.Text << '"';
}

// Blanks and a sign may come before the number, but nothing may follow it, so "12 " is malformed.
// Hexadecimal and decimal differ at the upper end: 0x80000000 wraps to the minimum, while
// 2147483648, the same amount in decimal, is malformed.
TEST(Int_Value, Reads_The_Integer_Rule_And_Marks_The_Rest_Malformed) {
  Expect_Numbers(&Int_Value, {
                                 {"1000", 1000},
                                 {"0x78000", 0x78000},
                                 {"0x1E0", 480},
                                 {"$1e0", 480},
                                 {"X10", 16},
                                 {"  -12", -12},
                                 {"+7", 7},
                                 {"2147483647", std::numeric_limits<std::int32_t>::max()},
                                 {"0x7FFFFFFF", std::numeric_limits<std::int32_t>::max()},
                                 // Eight hexadecimal digits wrap to negative numbers.
                                 {"0x80000000", std::numeric_limits<std::int32_t>::min()},
                                 {"0xFFFFFFFF", -1},
                                 {"0x00000010", 16},
                                 // Nine digits are malformed, even when their value would fit.
                                 {"0x000000010", std::nullopt},
                                 {"0x100000000", std::nullopt},
                                 {"2147483648", std::nullopt},
                                 {"", std::nullopt},
                                 {"12 ", std::nullopt},
                                 {"0x", std::nullopt},
                                 {"1.5", std::nullopt},
                                 {"yes", std::nullopt},
                             });
}

// The 32-bit pattern moves up to 64 bits: sixteen hexadecimal digits may wrap, so all ones give
// -1, while a longer text or a decimal one above the maximum is malformed.
TEST(Int64_Value, Reads_The_Signed_64_Bit_Range) {
  Expect_Numbers(&Int64_Value, {
                                   {"0x8000", 0x8000},
                                   {"0x68000", 0x68000},
                                   {"0xFFFFFFFF", 0xFFFFFFFFLL},  // no wrap at 32 bits
                                   {"2147483648", 2147483648LL},
                                   {"0x123456789", 0x123456789LL},
                                   {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
                                   {"0xFFFFFFFFFFFFFFFF", -1},
                                   {"9223372036854775808", std::nullopt},
                                   {"0x10000000000000000", std::nullopt},
                                   {"", std::nullopt},
                                   {"0x8000 ", std::nullopt},
                               });
}

// The text is first read as a 32-bit integer and then cut: 256 is 0x100 and leaves 0, and -1 has
// all bits set and leaves 255. A number above 255 is thus not malformed, unlike in a byte list,
// where it is dropped.
TEST(Byte_Value, Keeps_The_Low_8_Bits_Of_An_Integer) {
  Expect_Numbers(&Byte_Value, {
                                  {"0", 0},
                                  {"255", 255},
                                  {"256", 0},
                                  {"257", 1},
                                  {"0x0B", 11},
                                  {"-1", 255},
                                  {"0xFFFFFF02", 2},
                                  // Read as a 32-bit integer first: too wide for that is malformed.
                                  {"0x100000002", std::nullopt},
                                  {"4294967298", std::nullopt},
                                  {"", std::nullopt},
                                  {"x", std::nullopt},
                              });
}

// Works as for bytes but with 16 bits: 70000 leaves 4464, and 0x12345678 leaves 0x5678.
TEST(Word_Value, Keeps_The_Low_16_Bits_Of_An_Integer) {
  Expect_Numbers(&Word_Value, {
                                  {"2008", 2008},
                                  {"65535", 65535},
                                  {"65536", 0},
                                  {"65537", 1},
                                  {"70000", 70000 - 65536},
                                  {"0x12345678", 0x5678},
                                  {"-1", 65535},
                                  {"", std::nullopt},
                                  {"2008 ", std::nullopt},
                              });
}

// The text itself is compared, not its number: "+1" and "0x1" are both 1 by the integer rule, yet
// they leave the flag off, as does a blank on either side.
TEST(Flag_Value, Is_Only_On_For_Exactly_One) {
  EXPECT_TRUE(Flag_Value(QStringLiteral("1")));
  for (const char *Off :
       {"0", "", "01", "1 ", " 1", "yes", "true", "TRUE", "on", "2", "+1", "0x1", "\xEF\xBC\x91"})
    EXPECT_FALSE(Flag_Value(QString::fromUtf8(Off))) << "text \"" << Off << '"';
}

// Expected is 64 bits wide so that the same case type serves both the integer list and the byte
// list.
struct List_Case {
  const char *Text;
  std::vector<std::int64_t> Expected;
};

// Copies each item into a 64-bit vector, since vectors with different item types cannot be
// compared with each other.
template <typename List>
std::vector<std::int64_t> Widened(const List &Values) {
  return std::vector<std::int64_t>(Values.begin(), Values.end());
}

// In "1,,2" the first comma gives 1 and leaves ",2"; that starts with a comma, so it is taken
// whole, is no number and is dropped. "1, ,2" ends the same way because the remainder is trimmed
// before it is looked at. Bad and negative items are skipped without affecting the others, as in
// "1, 3, x, -2".
TEST(Int_List_Value, Splits_At_The_First_Comma_And_Takes_Integers_Of_Zero_Or_More) {
  const List_Case Cases[] = {
      {"", {}},
      {"   ", {}},
      {"1, 3, x, -2", {1, 3}},
      {"480", {480}},
      {"  7  ", {7}},
      {"0x1E0,$10 , X2", {480, 16, 2}},
      {"0, 2147483647", {0, 2147483647}},
      {"0xFFFFFFFF, 5", {5}},  // wraps to -1: dropped
      {"5,", {5}},
      // A remaining text that starts with a comma is the last item, whole.
      {",5,6", {}},
      {" ,5", {}},
      {"1,,2", {1}},
      {"1, ,2", {1}},
      {"1;2", {}},
      {"\t4 ,\r\n5\t", {4, 5}},  // items are trimmed of every code up to 32
      {"9 9, 8", {8}},
  };
  for (const List_Case &Case : Cases)
    EXPECT_EQ(Widened(Int_List_Value(QString::fromUtf8(Case.Text))), Case.Expected)
        << "text \"" << Case.Text << '"';
}

// Items are accepted by the same rule as in Int_List_Value but keep their spelling: 0x1E0 is not
// turned into 480, and +3 keeps its sign.
TEST(Int_List_Items, Gives_The_Accepted_Items_As_Their_Trimmed_Texts) {
  EXPECT_EQ(Int_List_Items(QStringLiteral(" 1 , 0x1E0\t, x, -2, +3 ")),
            (QStringList{QStringLiteral("1"), QStringLiteral("0x1E0"), QStringLiteral("+3")}));
  EXPECT_TRUE(Int_List_Items(QStringLiteral(",1")).isEmpty());
}

// Empty items are skipped, so "1,,2" gives both numbers here. An item outside 0 to 255 is dropped
// and not cut to its low bits: 300 vanishes, where Byte_Value would make it 44.
TEST(Byte_List_Value, Splits_At_Every_Comma_And_Takes_Values_Up_To_255) {
  const List_Case Cases[] = {
      {"", {}},
      {"0x10, 200, 300", {16, 200}},
      {",5,6", {5, 6}},
      {"1,,2", {1, 2}},
      {",,,", {}},
      {"5,", {5}},
      {" 0 , 255 , 256 , -1 ", {0, 255}},
      {"$FF,x0B,0X0c", {255, 11, 12}},
      {"a, 7", {7}},
      {"1 2, 3", {3}},
  };
  for (const List_Case &Case : Cases)
    EXPECT_EQ(Widened(Byte_List_Value(QString::fromUtf8(Case.Text))), Case.Expected)
        << "text \"" << Case.Text << '"';
}

// The first argument is the default for missing, the second for malformed. The three numbers
// differ, so swapped arguments would show.
TEST(Job_Value, Or_Gives_The_Default_Of_Its_State) {
  EXPECT_EQ(TJob_Value<int>::Of(5).Or(1, 2), 5);
  EXPECT_EQ(TJob_Value<int>::Because(TValue_State::Malformed).Or(1, 2), 2);
  EXPECT_EQ(TJob_Value<int>::Because(TValue_State::Missing).Or(1, 2), 1);
  // An element that cannot give a text counts as missing.
  EXPECT_EQ(TJob_Value<int>::Because(TValue_State::No_Text).Or(1, 2), 1);
}

// 257 is chosen because the kinds disagree on it: the wide integers and the word keep it, a byte
// cuts it to 1, a flag is off, the integer list holds it and the byte list drops it as above 255.
TEST(Kind_Value, Follows_The_Rule_Of_Each_Kind) {
  const QString Text = QStringLiteral("257");
  EXPECT_EQ(Kind_Value<std::int32_t>(Text).Value, 257);
  EXPECT_EQ(Kind_Value<std::int64_t>(Text).Value, 257);
  EXPECT_EQ(Kind_Value<std::uint8_t>(Text).Value, 1);
  EXPECT_EQ(Kind_Value<std::uint16_t>(Text).Value, 257);
  EXPECT_FALSE(Kind_Value<bool>(Text).Value);
  EXPECT_EQ(Kind_Value<QString>(Text).Value, Text);
  EXPECT_EQ(Kind_Value<Job_Int_List>(Text).Value, Job_Int_List{257});
  EXPECT_TRUE(Kind_Value<Job_Byte_List>(Text).Value.empty());
  // Texts, flags and lists are never malformed.
  EXPECT_EQ(Kind_Value<QString>(QString()).State, TValue_State::Value);
  // The state is Value even for a text that makes no sense as a flag or list: it simply reads as
  // off or as an empty list, so a malformed default has no effect for these kinds.
  EXPECT_EQ(Kind_Value<bool>(QStringLiteral("x")).State, TValue_State::Value);
  EXPECT_EQ(Kind_Value<Job_Int_List>(QStringLiteral("x")).State, TValue_State::Value);
  EXPECT_EQ(Kind_Value<Job_Byte_List>(QStringLiteral("x")).State, TValue_State::Value);
  EXPECT_EQ(Kind_Value<std::uint8_t>(QStringLiteral("x")).State, TValue_State::Malformed);
}

}  // namespace
