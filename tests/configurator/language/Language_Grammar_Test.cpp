// The grammar of a language file's lines (Read_Language_File steps
// 1 to 9), one case per row: the text applied over the built-in table and the
// entries it must change. Every other entry must keep its built-in text.

#include "configurator/language/Language_File.h"
#include "configurator/language/String_Table.h"

#include "Language_Test_Support.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using language_test::Built_In_Table;
using language_test::Text;

// Runs small language texts through Apply_Language_Text, with no file and no decoding involved,
// and compares the whole table afterwards. Each row gives the text and the entries it must change;
// the shared test starts from a fresh built-in table, so rows do not affect one another. The rows
// are grouped by what they stress: worked examples, line shape, line ends, the index, and comments
// with pilcrows. Two plain tests at the end cover a text that sets the full table and a table
// shorter than the index range.
struct Grammar_Case {
  std::string Name;
  QString Lines;
  // An entry mapped to an empty text must become empty, while an entry missing from the map must
  // keep its built-in text; the two mean different things.
  std::map<int, QString> Stored;  // empty: every line is ignored
};

// Found by argument-dependent lookup, so it belongs in the namespace of Grammar_Case; failures
// then show the row's name.
void PrintTo(const Grammar_Case &Case, std::ostream *Os) { *Os << Case.Name; }

class Language_Grammar : public ::testing::TestWithParam<Grammar_Case> {};

TEST_P(Language_Grammar, Stores_Exactly_The_Expected_Entries) {
  const Grammar_Case &Case = GetParam();
  QStringList Table = Built_In_Table();
  Apply_Language_Text(Table, Case.Lines);
  // Fatal on purpose: the loop reads Table.at for the full size, and a shrunken table would be
  // read out of range.
  ASSERT_EQ(Table.size(), String_Table_Size);
  // Checking all entries, not just the listed ones, is what proves that an ignored line wrote
  // nothing anywhere.
  for (int I = 0; I < String_Table_Size; ++I) {
    // The map is const, so operator[] is not available; find also tells an entry stored as empty
    // from one that is not listed.
    const auto Found = Case.Stored.find(I);
    const QString Expected = Found != Case.Stored.end() ? Found->second : Built_In_English(I);
    EXPECT_EQ(Table.at(I), Expected) << "entry " << I;
  }
}

const QString Empty;

// clang-format off
INSTANTIATE_TEST_SUITE_P(WorkedExamples, Language_Grammar, ::testing::Values(
    // The worked examples of the grammar, line by line.
    Grammar_Case{"PilcrowKeepsTrailingBlank", Text(u"STR0009 = None Configuration Opened \u00B6"),
                 {{9, Text(u"None Configuration Opened ")}}},
    Grammar_Case{"CommentIsCut", Text(u"STR12 = Information /#/ hint of the Info button"),
                 {{12, Text(u"Information")}}},
    Grammar_Case{"PilcrowsKeepBlanksOnBothSides", Text(u"STR305 = \u00B6  Page \u00B6"),
                 {{305, Text(u"  Page ")}}},
    Grammar_Case{"PilcrowAloneSetsEmptyEntry", Text(u"STR0100 = \u00B6"), {{100, Empty}}},
    Grammar_Case{"NothingBetweenIndexAndEqualIsIgnored", Text(u"STR9= text"), {}},
    Grammar_Case{"CharacterBeforeEqualIsNeverIndex", Text(u"STR12= text"), {{1, Text(u"text")}}},
    Grammar_Case{"IndexOutOfRange", Text(u"STR2500 = text"), {}},
    Grammar_Case{"LowerCaseStrIsIgnored", Text(u"str5 = text"), {}}),
    [](const auto &Info) { return Info.param.Name; });

// Trimming takes codes up to the blank, NUL and 0x1F included, but not 0x7F or U+FEFF. The first
// "=" splits the line: "STR18 == x" gives index 18 and the text "= x". A later valid line replaces
// an earlier one, but a later line without text is ignored and does not clear the entry.
INSTANTIATE_TEST_SUITE_P(Lines, Language_Grammar, ::testing::Values(
    Grammar_Case{"BlanksAndTabsBeforeStr", Text(u" \t \tSTR18 = Errore!"), {{18, Text(u"Errore!")}}},
    Grammar_Case{"DeleteIsNoBlank", Text(u"STR18 = Errore!\x7F"), {{18, Text(u"Errore!\x7F")}}},
    Grammar_Case{"LowCodesAroundTheLineAreTrimmed", Text(u"\x01\x1FSTR18 = Errore!\x1F\x01"),
                 {{18, Text(u"Errore!")}}},
    Grammar_Case{"NulBeforeStrIsTrimmed", Text(u"\0STR18 = Errore!\0"), {{18, Text(u"Errore!")}}},
    Grammar_Case{"StrFollowedOnlyByBlanks", Text(u"STR   "), {}},
    Grammar_Case{"StrAlone", Text(u"STR"), {}},
    Grammar_Case{"NoEqualSign", Text(u"STR18 Errore"), {}},
    Grammar_Case{"EqualRightAfterStr", Text(u"STR= x"), {}},
    Grammar_Case{"MixedCaseStrIsIgnored", Text(u"Str18 = x"), {}},
    Grammar_Case{"BlankInsideStrIsIgnored", Text(u"ST R18 = x"), {}},
    Grammar_Case{"ZeroWidthCharacterBeforeStrIsNoBlank", Text(u"\uFEFFSTR18 = x"), {}},
    Grammar_Case{"HeadingsAndCommentsAreIgnored",
                 Text(u"[Italiano]\n; lingua\n/#/ STR18 = x\n# STR19 = y\n\n"), {}},
    Grammar_Case{"OnlyTheFirstEqualSeparates", Text(u"STR18 = a = b == c"), {{18, Text(u"a = b == c")}}},
    Grammar_Case{"DoubleEqualKeepsTheSecondInTheText", Text(u"STR18 == x"), {{18, Text(u"= x")}}},
    Grammar_Case{"LaterLineWins", Text(u"STR18 = first\nSTR0018 = second\nSTR19 = other"),
                 {{18, Text(u"second")}, {19, Text(u"other")}}},
    Grammar_Case{"IgnoredLaterLineDoesNotUndo", Text(u"STR18 = kept\nSTR18 =\nSTR18 = /#/ no text"),
                 {{18, Text(u"kept")}}},
    Grammar_Case{"EmptyTextIsIgnored", Text(u"STR18 =   \t"), {}},
    Grammar_Case{"TextIsTrimmed", Text(u"STR18 =\t  Errore  \t"), {{18, Text(u"Errore")}}},
    Grammar_Case{"BlanksAndTabsInsideTheTextStay", Text(u"STR18 = a  b\tc"), {{18, Text(u"a  b\tc")}}},
    Grammar_Case{"NulInsideTheTextStays", Text(u"STR18 = a\0b"), {{18, Text(u"a\0b")}}}),
    [](const auto &Info) { return Info.param.Name; });

// Empty lines store nothing, so these rows do not depend on whether CR LF counts as one line end
// or two; they require that CR, LF and mixtures each end a line.
INSTANTIATE_TEST_SUITE_P(LineEnds, Language_Grammar, ::testing::Values(
    Grammar_Case{"CrLf", Text(u"STR1 = a\r\nSTR2 = b\r\nSTR3 = c\r\n"),
                 {{1, Text(u"a")}, {2, Text(u"b")}, {3, Text(u"c")}}},
    Grammar_Case{"LfOnly", Text(u"STR1 = a\nSTR2 = b\nSTR3 = c"),
                 {{1, Text(u"a")}, {2, Text(u"b")}, {3, Text(u"c")}}},
    Grammar_Case{"CrOnly", Text(u"STR1 = a\rSTR2 = b\rSTR3 = c"),
                 {{1, Text(u"a")}, {2, Text(u"b")}, {3, Text(u"c")}}},
    Grammar_Case{"MixedAndEmptyLines", Text(u"\r\n\rSTR1 = a\n\r\nSTR2 = b\r\r\n\nSTR3 = c\n\r"),
                 {{1, Text(u"a")}, {2, Text(u"b")}, {3, Text(u"c")}}},
    Grammar_Case{"CrOnlyLastLineWins", Text(u"STR7 = one\rSTR7 = two"), {{7, Text(u"two")}}},
    Grammar_Case{"NoLineEndAtAll", Text(u"STR7 = only line"), {{7, Text(u"only line")}}},
    Grammar_Case{"EmptyText", Empty, {}}),
    [](const auto &Info) { return Info.param.Name; });

// The character right before "=" is dropped before the index is read, whatever it is. "STR123=x"
// leaves "12" and sets entry 12; "STR1=x" leaves nothing and is ignored. Blanks around the rest
// are trimmed, "$12" and "0x13" are read as 18 and 19, and 2499 is the last index accepted.
INSTANTIATE_TEST_SUITE_P(Index, Language_Grammar, ::testing::Values(
    Grammar_Case{"LeadingZeros", Text(u"STR0000018 = x"), {{18, Text(u"x")}}},
    Grammar_Case{"ZeroWithLeadingZeros", Text(u"STR0000 = zero"), {{0, Text(u"zero")}}},
    Grammar_Case{"LastIndex", Text(u"STR2499 = last"), {{2499, Text(u"last")}}},
    Grammar_Case{"NegativeIndex", Text(u"STR-1 = x"), {}},
    Grammar_Case{"MinusZeroIsZero", Text(u"STR-0 = x"), {{0, Text(u"x")}}},
    Grammar_Case{"PlusSign", Text(u"STR+18 = x"), {{18, Text(u"x")}}},
    Grammar_Case{"BeyondThirtyTwoBits", Text(u"STR99999999999 = x"), {}},
    Grammar_Case{"HexadecimalByTheCommonRule", Text(u"STR$12 = x\nSTR0x13 = y"),
                 {{18, Text(u"x")}, {19, Text(u"y")}}},
    Grammar_Case{"NotANumber", Text(u"STR1a = x\nSTRING = y\nSTR1 2 = z"), {}},
    Grammar_Case{"BlanksAroundTheIndexAreTrimmed", Text(u"STR \t 7  \t = x"), {{7, Text(u"x")}}},
    Grammar_Case{"DigitBeforeEqualIsDropped", Text(u"STR123=x"), {{12, Text(u"x")}}},
    Grammar_Case{"SingleDigitBeforeEqualLeavesNoIndex", Text(u"STR1=x"), {}},
    Grammar_Case{"SeparatorMayBeATab", Text(u"STR18\t= x"), {{18, Text(u"x")}}}),
    [](const auto &Info) { return Info.param.Name; });

INSTANTIATE_TEST_SUITE_P(CommentsAndPilcrows, Language_Grammar, ::testing::Values(
    Grammar_Case{"CommentOnlyIsIgnored", Text(u"STR18 = /#/ only a comment"), {}},
    Grammar_Case{"FirstCommentMarkCuts", Text(u"STR18 = a /#/ b /#/ c"), {{18, Text(u"a")}}},
    Grammar_Case{"CommentMarkAtTheEnd", Text(u"STR18 = a/#/"), {{18, Text(u"a")}}},
    Grammar_Case{"PartialCommentMarkStays", Text(u"STR18 = a /# b #/ c"), {{18, Text(u"a /# b #/ c")}}},
    Grammar_Case{"LeadingPilcrowKeepsBlanks", Text(u"STR18 = \u00B6   lead"), {{18, Text(u"   lead")}}},
    Grammar_Case{"TrailingPilcrowKeepsBlanks", Text(u"STR18 = trail   \u00B6"), {{18, Text(u"trail   ")}}},
    Grammar_Case{"PilcrowInsideCuts", Text(u"STR18 = ab\u00B6cd"), {{18, Text(u"ab")}}},
    Grammar_Case{"SecondPilcrowCutsWithoutTrimming", Text(u"STR18 = \u00B6 x \u00B6 y \u00B6"),
                 {{18, Text(u" x ")}}},
    Grammar_Case{"TwoLeadingPilcrowsLeaveEmpty", Text(u"STR18 = \u00B6\u00B6x"), {{18, Empty}}},
    Grammar_Case{"PilcrowThenCommentLeavesEmpty", Text(u"STR18 = \u00B6 /#/ note"), {{18, Empty}}},
    Grammar_Case{"PilcrowBeforeComment", Text(u"STR18 = x \u00B6 /#/ note"), {{18, Text(u"x ")}}},
    Grammar_Case{"PilcrowInsideCommentIsCutAway", Text(u"STR18 = x /#/ \u00B6 note"), {{18, Text(u"x")}}},
    Grammar_Case{"PilcrowRightAfterEqual", Text(u"STR18 =\u00B6 x"), {{18, Text(u" x")}}},
    Grammar_Case{"BlanksBeforeLeadingPilcrowAreTrimmed", Text(u"STR18 =    \u00B6 x"), {{18, Text(u" x")}}}),
    [](const auto &Info) { return Info.param.Name; });
// clang-format on

TEST(Apply_Language_Text, A_File_Of_Many_Entries_Sets_Each_One) {
  // The index is padded to four digits, so entry 7 is written as "STR0007 = Voce 7". The blank
  // before "=" matters: without it the grammar would drop the 7 and the line would set entry 0.
  QString Lines;
  for (int I = 0; I < String_Table_Size; ++I)
    Lines += QStringLiteral("STR%1 = Voce %2\r\n").arg(I, 4, 10, QLatin1Char('0')).arg(I);
  QStringList Table = Built_In_Table();
  Apply_Language_Text(Table, Lines);
  // The size is settled first, since the loop below reads up to the last index.
  ASSERT_EQ(Table.size(), String_Table_Size);
  // The number in the text must match the position, so an entry shifted by one or written twice is
  // noticed.
  for (int I = 0; I < String_Table_Size; ++I)
    EXPECT_EQ(Table.at(I), QStringLiteral("Voce %1").arg(I));
}

// The limit on an index is the size of the table passed in as well as the general index range: 18
// is a valid index, yet this table ends at 1.
TEST(Apply_Language_Text, A_Short_Table_Is_Not_Written_Beyond_Its_End) {
  QStringList Table = {QStringLiteral("a"), QStringLiteral("b")};
  // The first line shows that entries inside the short table are still set, so the second is
  // skipped for its index and not because the table is short.
  Apply_Language_Text(Table, QStringLiteral("STR1 = B\nSTR18 = far"));
  // Comparing whole lists also checks the length; a table grown to hold entry 18 would fail here.
  EXPECT_EQ(Table, QStringList({QStringLiteral("a"), QStringLiteral("B")}));
}

}  // namespace
