// How the bytes of a language file become text (DESIGN.md, Files): a
// byte-order mark selects UTF-8 or UTF-16; without one, UTF-8 when the bytes
// are valid UTF-8, otherwise the system's ANSI code page on Windows and
// Windows-1252 on Linux. The Windows-1252 cases run where that is the code
// page: on Linux always.

#include "configurator/language/Language_File.h"
#include "configurator/language/String_Table.h"

#include "Language_Test_Support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <string>

namespace {

using namespace language_test;

// Feeds raw bytes to the language decoder and compares the resulting text, first in memory through
// Decode_Language_Bytes, then through Read_Language_File on a file in a temporary folder. Rows of
// named cases drive parameterised tests, and the name lambda turns each row's name into part of
// the test name. Rows that need Windows-1252 sit in derived fixtures whose SetUp skips the test
// under another ANSI code page. The file half also checks that a file changes its one intended
// entry and leaves the rest of the table built-in.
struct Decode_Case {
  // GoogleTest puts this into the test name, so it must be unique within its suite instantiation
  // and hold letters, digits or underscores, with no blanks or hyphens.
  std::string Name;
  QByteArray Bytes;
  QString Expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Decode_Case. Without it a failure would dump the raw bytes of the struct.
void PrintTo(const Decode_Case &Case, std::ostream *Os) { *Os << Case.Name; }

class Decode_Language_Bytes_Test : public ::testing::TestWithParam<Decode_Case> {};

// QString compares a null and an empty string as equal, so rows expecting QString() ask for no
// characters, not for a null string.
TEST_P(Decode_Language_Bytes_Test, Gives_The_Text) {
  EXPECT_EQ(Decode_Language_Bytes(GetParam().Bytes), GetParam().Expected);
}

// Bytes that are no UTF-8, read in the ANSI code page.
class Decode_Ansi_Test : public Decode_Language_Bytes_Test {
protected:
  // A skip raised in SetUp also keeps the test body from running, so the body needs no check of
  // its own.
  void SetUp() override { SKIP_UNLESS_ANSI_IS_WINDOWS_1252(); }
};

// GoogleTest ties a TEST_P to the fixture it names; the test of the base fixture is not run for
// rows given to this one. The body is therefore repeated.
TEST_P(Decode_Ansi_Test, Gives_The_Windows_1252_Text) {
  EXPECT_EQ(Decode_Language_Bytes(GetParam().Bytes), GetParam().Expected);
}

// Each of the 8 characters becomes its ASCII code and a NUL, 16 bytes in all. These are valid
// UTF-8, so without a mark they decode to 16 characters, which is what fromLatin1 gives for the
// expected side.
const QByteArray Utf16_Without_Bom = Utf16(QStringLiteral("STR7 = x"), false);

// clang-format off
INSTANTIATE_TEST_SUITE_P(Marks, Decode_Language_Bytes_Test, ::testing::Values(
    Decode_Case{"Empty", QByteArray(), QString()},
    Decode_Case{"Utf8BomIsRemoved", Utf8_Bom + Bytes("STR7 = Citt\xC3\xA0"), Text(u"STR7 = Citt\u00E0")},
    Decode_Case{"Utf8BomOnly", Utf8_Bom, QString()},
    Decode_Case{"Utf8BomSelectsUtf8EvenWhenInvalid", Utf8_Bom + Bytes("a\xE8" "b"), Text(u"a\uFFFDb")},
    Decode_Case{"Utf16LittleEndian", Utf16_LE_Bom + Utf16(Text(u"STR7 = Citt\u00E0 \u20AC\r\n"), false),
                Text(u"STR7 = Citt\u00E0 \u20AC\r\n")},
    Decode_Case{"Utf16BigEndian", Utf16_BE_Bom + Utf16(Text(u"STR7 = Citt\u00E0 \u20AC\r\n"), true),
                Text(u"STR7 = Citt\u00E0 \u20AC\r\n")},
    Decode_Case{"Utf16KeepsSurrogatePairs", Utf16_LE_Bom + Bytes("\x3D\xD8\x00\xDE"), Text(u"\U0001F600")},
    Decode_Case{"Utf16OddLastByteIsNoCharacter", Utf16_LE_Bom + Bytes("A\0B"), Text(u"A")},
    Decode_Case{"Utf16BomOnly", Utf16_LE_Bom, QString()},
    Decode_Case{"Utf16WithoutBomIsReadAsBytes", Utf16_Without_Bom, QString::fromLatin1(Utf16_Without_Bom)},
    Decode_Case{"MarkAfterTheStartIsText", Bytes("a\xEF\xBB\xBF"), Text(u"a\uFEFF")},
    Decode_Case{"SecondMarkIsText", Utf8_Bom + Utf8_Bom + Bytes("a"), Text(u"\uFEFFa")}),
    [](const auto &Info) { return Info.param.Name; });

// These rows hold under any code page because valid UTF-8 is recognised first. C3 A0 gives (3 <<
// 6) + 0x20 = U+00E0; the four-byte sequence gives U+1F600, which takes two QChars.
INSTANTIATE_TEST_SUITE_P(WithoutMark, Decode_Language_Bytes_Test, ::testing::Values(
    Decode_Case{"Ascii", Bytes("STR7 = x\r\n"), Text(u"STR7 = x\r\n")},
    Decode_Case{"ValidUtf8", Bytes("Citt\xC3\xA0 \xE2\x82\xAC \xC2\xB6"), Text(u"Citt\u00E0 \u20AC \u00B6")},
    Decode_Case{"FourByteUtf8", Bytes("\xF0\x9F\x98\x80"), Text(u"\U0001F600")}),
    [](const auto &Info) { return Info.param.Name; });

// Each malformed row breaks one UTF-8 rule: C0 AF would be an overlong "/", ED A0 80 the surrogate
// U+D800, and F4 90 80 80 would be 0x110000, one past the last code point. A single bad byte
// decides for the whole input: in "Citt\xC3\xA0 \xE8" the final E8 makes C3 and A0 two characters
// instead of one U+00E0.
INSTANTIATE_TEST_SUITE_P(WithoutMark, Decode_Ansi_Test, ::testing::Values(
    Decode_Case{"Windows1252Grave", Bytes("Perch\xE8"), Text(u"Perch\u00E8")},
    Decode_Case{"Windows1252Euro", Bytes("5 \x80"), Text(u"5 \u20AC")},
    Decode_Case{"Windows1252Pilcrow", Bytes("x \xB6"), Text(u"x \u00B6")},
    Decode_Case{"OneBadByteMakesTheWholeFileWindows1252", Bytes("Citt\xC3\xA0 \xE8"),
                Text(u"Citt\u00C3\u00A0 \u00E8")},
    Decode_Case{"OverlongUtf8IsNotUtf8", Bytes("\xC0\xAF"), Text(u"\u00C0\u00AF")},
    Decode_Case{"EncodedSurrogateIsNotUtf8", Bytes("\xED\xA0\x80"), Text(u"\u00ED\u00A0\u20AC")},
    Decode_Case{"AboveU10FFFFIsNotUtf8", Bytes("\xF4\x90\x80\x80"), Text(u"\u00F4\u0090\u20AC\u20AC")},
    Decode_Case{"TruncatedSequenceAtTheEndIsNotUtf8", Bytes("abc\xE2\x82"), Text(u"abc\u00E2\u201A")},
    Decode_Case{"LoneContinuationByteIsNotUtf8", Bytes("ab\xA9"), Text(u"ab\u00A9")},
    Decode_Case{"NulBytesAreCharacters", Bytes("a\0b"), Text(u"a\0b")}),
    [](const auto &Info) { return Info.param.Name; });
// clang-format on

TEST(Decode_Language_Bytes, Windows1252_High_Control_Range_Follows_The_Code_Page) {
  // A plain TEST has no fixture to skip in; here the macro returns from the test body itself.
  SKIP_UNLESS_ANSI_IS_WINDOWS_1252();
  // 0x80..0x9F; the five undefined bytes keep their C1 code.
  const char16_t Expected[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
  };
  // Bytes 0x80 to 0x9F are UTF-8 continuation bytes with no lead byte before them, so the input
  // cannot pass as UTF-8 and reaches the code page.
  QByteArray All;
  for (int B = 0x80; B <= 0x9F; ++B)
    All.append(static_cast<char>(B));
  const QString Text = Decode_Language_Bytes(All);
  // One character per byte is required before the loop indexes the text; a shorter result must
  // stop here, not be read past its end.
  ASSERT_EQ(Text.size(), 32);
  // The index is the distance from 0x80: I = 2 stands for byte 0x82, expected as U+201A.
  for (int I = 0; I < 32; ++I)
    EXPECT_EQ(Text[I].unicode(), Expected[I]) << "byte 0x" << std::hex << (0x80 + I);
}

TEST(Decode_Language_Bytes, Windows1252_Upper_Half_Is_Latin_1) {
  SKIP_UNLESS_ANSI_IS_WINDOWS_1252();
  // The run begins with 0xA0, a continuation byte without a lead, so it is not UTF-8 either. From
  // 0xA0 up Windows-1252 and Latin-1 agree, which lets fromLatin1 supply the expectation.
  QByteArray All;
  // The counter must be wider than a byte: an unsigned 8-bit one would wrap from 0xFF to 0 and the
  // loop would not end.
  for (int B = 0xA0; B <= 0xFF; ++B)
    All.append(static_cast<char>(B));
  EXPECT_EQ(Decode_Language_Bytes(All), QString::fromLatin1(All));
}

#ifdef _WIN32
TEST(Decode_Language_Bytes, Without_Utf8_Follows_The_Systems_Ansi_Code_Page) {
  // Every byte above ASCII after a plain line, as this system's code page has
  // them (Windows-1252 or not); the line itself stays as it is. Where the code
  // page is UTF-8, Qt decodes local text with a decoder of its own.
  if (GetACP() == CP_UTF8)
    GTEST_SKIP() << "the system's ANSI code page is UTF-8";
  // The variable hides the Bytes helper for the rest of this test. QByteArray's own constructor
  // stops at the first NUL, and this literal has none before its end.
  QByteArray Bytes("STR7 = x\r\n");
  // The first byte added, 0x80, follows a line feed and so has no lead byte, which rules out UTF-8
  // for the whole input.
  for (int B = 0x80; B <= 0xFF; ++B)
    Bytes.append(static_cast<char>(B));
  const QString Text = Decode_Language_Bytes(Bytes);
  // Checked apart from the full comparison, so a failure shows whether the plain ASCII line was
  // damaged or just the bytes above it.
  EXPECT_TRUE(Text.startsWith(QStringLiteral("STR7 = x\r\n")));
  EXPECT_EQ(Text, QString::fromLocal8Bit(Bytes)) << "code page " << GetACP();
}
#endif

// ---- Whole files in each encoding -------------------------------------------

struct File_Case {
  std::string Name;
  QByteArray Bytes;
  // The one table entry the file may change; the comparison expects built-in English everywhere
  // else.
  int Index;
  // The entry after the line grammar has run, so blanks are trimmed and pilcrows gone, not the
  // decoded line itself.
  QString Expected;
};

void PrintTo(const File_Case &Case, std::ostream *Os) { *Os << Case.Name; }

class Read_Language_File_Encoding : public ::testing::TestWithParam<File_Case> {};

// Has to return void, because the ASSERT macros leave a function by a plain return. Such a return
// ends this helper, not its caller, so the tests do nothing after calling it.
void Expect_Only_Entry_Set(const File_Case &Case) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Path = Dir.filePath(QStringLiteral("Italian.lng"));
  Write_File(Path, Case.Bytes);
  // Reading changes just the entries a file names, so the table must be filled first for the
  // others to have a known text.
  QStringList Table = Built_In_Table();
  ASSERT_TRUE(Read_Language_File(Table, Path));
  // Walks the whole table, so a line split or decoded wrongly is also noticed when it lands in
  // another entry.
  for (int I = 0; I < String_Table_Size; ++I)
    EXPECT_EQ(Table.at(I), I == Case.Index ? Case.Expected : Built_In_English(I)) << "entry " << I;
}

// Several UTF-16 rows hold line-end bytes inside characters: U+0A0D in big-endian order is 0A 0D,
// the bytes of LF and CR. A reader that split lines by bytes before pairing them would cut the
// entry there.
TEST_P(Read_Language_File_Encoding, Sets_The_Entry) { Expect_Only_Entry_Set(GetParam()); }

class Read_Ansi_Language_File : public Read_Language_File_Encoding {
protected:
  void SetUp() override { SKIP_UNLESS_ANSI_IS_WINDOWS_1252(); }
};

TEST_P(Read_Ansi_Language_File, Sets_The_Entry) { Expect_Only_Entry_Set(GetParam()); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(Encodings, Read_Language_File_Encoding, ::testing::Values(
    File_Case{"Utf8Bom", Utf8_Bom + Bytes("; italiano\r\nSTR18 = Perch\xC3\xA9 \xC2\xB6\r\n"), 18,
              Text(u"Perch\u00E9 ")},
    File_Case{"Utf8BomOnTheFirstEntryLine", Utf8_Bom + Bytes("STR18 = Errore\r\n"), 18, Text(u"Errore")},
    File_Case{"Utf16LittleEndianCrLf",
              Utf16_LE_Bom + Utf16(Text(u"; intestazione\r\nSTR18 = Citt\u00E0 \u20AC \u00B6\r\n"), false), 18,
              Text(u"Citt\u00E0 \u20AC ")},
    File_Case{"Utf16BigEndianCrOnly",
              Utf16_BE_Bom + Utf16(Text(u"; riga\rSTR18 = \u00B6  Citt\u00E0\r"), true), 18,
              Text(u"  Citt\u00E0")},
    // Units whose bytes are 0x0A and 0x0D are no line ends in UTF-16.
    File_Case{"Utf16LineEndBytesInsideUnits",
              Utf16_LE_Bom + Utf16(Text(u"STR18 = \u010A\u0D0D\u0A0D ok"), false), 18,
              Text(u"\u010A\u0D0D\u0A0D ok")},
    File_Case{"Utf16BigEndianLineEndBytesInsideUnits",
              Utf16_BE_Bom + Utf16(Text(u"STR18 = \u0A0D\u0D0A ok"), true), 18, Text(u"\u0A0D\u0D0A ok")},
    // A mark at the start of a later line is a character, no blank: the line
    // does not begin with "STR".
    File_Case{"Utf8MarkStartingALaterLine",
              Utf8_Bom + Bytes("STR18 = first\r\n\xEF\xBB\xBFSTR18 = second\r\n"), 18, Text(u"first")},
    File_Case{"Utf8WithoutBomMarkStartingALaterLine", Bytes("STR18 = first\n\xEF\xBB\xBFSTR18 = second\n"), 18,
              Text(u"first")},
    File_Case{"Utf16MarkStartingALaterLine",
              Utf16_LE_Bom + Utf16(Text(u"STR18 = first\r\n\uFEFFSTR18 = second\r\n"), false), 18, Text(u"first")},
    File_Case{"Utf8WithoutBom", Bytes("STR18 = Citt\xC3\xA0 \xC2\xB6\n"), 18, Text(u"Citt\u00E0 ")}),
    [](const auto &Info) { return Info.param.Name; });

// The byte B6 is the pilcrow in Windows-1252. After a blank it is a stray continuation byte in
// UTF-8, so the second row reaches the code page without any accented letter, and its pilcrows
// must still protect the blanks.
INSTANTIATE_TEST_SUITE_P(Encodings, Read_Ansi_Language_File, ::testing::Values(
    File_Case{"Windows1252", Bytes("STR18 = Perch\xE8 costa 5 \x80 \xB6\r\n"), 18,
              Text(u"Perch\u00E8 costa 5 \u20AC ")},
    File_Case{"Windows1252PilcrowProtectsBlanks", Bytes("STR18 = \xB6  Pagina \xB6\r\n"), 18,
              Text(u"  Pagina ")}),
    [](const auto &Info) { return Info.param.Name; });
// clang-format on

}  // namespace
