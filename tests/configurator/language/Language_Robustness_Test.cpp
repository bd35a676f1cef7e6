// Files that are no proper language files: binary, huge, without line ends,
// full of NUL bytes. The readable lines apply, the rest is skipped, nothing
// breaks. And the file reader, which decodes line by line, must give what
// decoding the whole file and applying the text gives.

#include "configurator/language/Language_File.h"
#include "configurator/language/String_Table.h"

#include "Language_Test_Support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <iterator>
#include <random>

namespace {

using namespace language_test;

class Language_Robustness : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(Dir.isValid()); }

  // The table after reading Content from a file over the built-in table.
  QStringList Read(const QByteArray &Content) {
    const QString Path = Dir.filePath(QStringLiteral("X.lng"));
    Write_File(Path, Content);
    QStringList Table = Built_In_Table();
    EXPECT_TRUE(Read_Language_File(Table, Path));
    EXPECT_EQ(Table.size(), String_Table_Size);
    return Table;
  }

  QByteArray Random_Bytes(qsizetype Size) {
    QByteArray Out(Size, Qt::Uninitialized);
    for (char &C : Out)
      C = static_cast<char>(Random() & 0xFF);
    return Out;
  }

  QTemporaryDir Dir;
  std::mt19937 Random{20240501};
};

TEST_F(Language_Robustness, Binary_File_Around_Readable_Lines) {
  const QByteArray Content = Random_Bytes(300000) + "\nSTR18 = Trovato\r\n" + Random_Bytes(300000) +
                             "\rSTR19 = Anche questo\n" + Random_Bytes(1000);
  const QStringList Table = Read(Content);
  EXPECT_EQ(Table.at(18), QStringLiteral("Trovato"));
  EXPECT_EQ(Table.at(19), QStringLiteral("Anche questo"));
}

TEST_F(Language_Robustness, Random_Bytes_Never_Break_The_Table) {
  for (int Round = 0; Round < 50; ++Round) {
    const QStringList Table = Read(Random_Bytes(static_cast<qsizetype>(Random() % 20000)));
    ASSERT_EQ(Table.size(), String_Table_Size);
  }
}

TEST_F(Language_Robustness, File_Without_Line_End) {
  EXPECT_EQ(Read("STR18 = only line").at(18), QStringLiteral("only line"));
}

TEST_F(Language_Robustness, Nul_Bytes_Between_Lines) {
  const QStringList Table = Read(Bytes("\0\0\0STR18 = a\0b\n\0\0\nS\0T\0R\0001\0009 = x\n\0STR17 = y\0"));
  EXPECT_EQ(Table.at(18), Text(u"a\0b"));
  EXPECT_EQ(Table.at(19), Built_In_English(19));  // "S\0T\0R..." is no "STR"
  EXPECT_EQ(Table.at(17), QStringLiteral("y"));
}

TEST_F(Language_Robustness, Utf16_Without_Mark_Sets_Nothing) {
  const QByteArray Content = Utf16(QStringLiteral("STR18 = x\r\nSTR19 = y\r\n"), false);
  EXPECT_EQ(Read(Content), Built_In_Table());
}

TEST_F(Language_Robustness, Huge_File_Of_Entries) {
  // About 5 MB: every entry 40 times over; the last round wins.
  QByteArray Content;
  constexpr int Rounds = 40;
  for (int Round = 0; Round < Rounds; ++Round)
    for (int I = 0; I < String_Table_Size; ++I)
      Content += "STR" + QByteArray::number(I) + " = Round " + QByteArray::number(Round) +
                 " of entry " + QByteArray::number(I) + " \xC2\xB6 /#/ comment\r\n";
  const QStringList Table = Read(Content);
  for (int I = 0; I < String_Table_Size; ++I)
    ASSERT_EQ(Table.at(I), QStringLiteral("Round %1 of entry %2 ").arg(Rounds - 1).arg(I)) << "entry " << I;
}

TEST_F(Language_Robustness, Overlong_Line_Is_Skipped_And_The_Next_Applies) {
  const QByteArray Head = "STR18 = ";
  const QByteArray At_Limit = Head + QByteArray(Max_Language_Line_Units - Head.size(), 'a');
  const QByteArray Too_Long = Head + QByteArray(Max_Language_Line_Units - Head.size() + 1, 'b');

  QStringList Table = Read(At_Limit + "\n");
  EXPECT_EQ(Table.at(18).size(), Max_Language_Line_Units - Head.size());

  Table = Read(Too_Long + "\nSTR19 = after\n");
  EXPECT_EQ(Table.at(18), Built_In_English(18));
  EXPECT_EQ(Table.at(19), QStringLiteral("after"));
}

TEST_F(Language_Robustness, Overlong_Last_Line_Without_Line_End) {
  QByteArray Tail = Random_Bytes(3 * Max_Language_Line_Units);
  Tail.replace('\n', 'x').replace('\r', 'x');
  const QStringList Table = Read("STR19 = before\nSTR18 = " + Tail);
  EXPECT_EQ(Table.at(19), QStringLiteral("before"));
  EXPECT_EQ(Table.at(18), Built_In_English(18));
}

// ---- The file reader and the text functions agree ------------------------------

// Random language-file-like text: entry heads, small indexes, blanks, "=",
// comment marks, pilcrows, line ends of every kind, letters beyond ASCII.
QString Random_Language_Text(std::mt19937 &Random) {
  static const char16_t *const Pieces[] = {
      u"STR",  u"STR",  u"str", u"0",      u"1",      u"7",      u"18",     u"0019", u"2499",
      u"2500", u"-",    u"$",   u" ",      u"  ",     u"\t",     u"=",      u"=",    u"/#/",
      u"/#",   u"\u00B6", u"x", u"Citt\u00E0", u"\u20AC", u"\r\n", u"\n",  u"\r",   u"\0",
      u"\uFEFF", u"\U0001F600", u"\u010A",
  };
  QString Text;
  const int Count = static_cast<int>(Random() % 200);
  for (int I = 0; I < Count; ++I) {
    const char16_t *Piece = Pieces[Random() % std::size(Pieces)];
    Text += Piece[0] == 0 ? QString(QChar(0)) : QString::fromUtf16(Piece);
  }
  return Text;
}

QByteArray Encode(const QString &Text, int Encoding, std::mt19937 &Random) {
  switch (Encoding) {
  case 0:
    return Text.toUtf8();
  case 1:
    return Utf8_Bom + Text.toUtf8();
  case 2:
    return Utf16_LE_Bom + Utf16(Text, false);
  case 3:
    return Utf16_BE_Bom + Utf16(Text, true);
  default: {
    // UTF-8 with stray bytes dropped in: mostly Windows-1252 files, and
    // broken sequences right before line ends.
    QByteArray Out = (Random() % 2 ? Utf8_Bom : QByteArray()) + Text.toUtf8();
    for (int K = 0; K < 5 && !Out.isEmpty(); ++K)
      Out.insert(static_cast<qsizetype>(Random() % Out.size()), static_cast<char>(0x80 + Random() % 0x80));
    return Out;
  }
  }
}

TEST_F(Language_Robustness, File_Reader_Agrees_With_Decode_And_Apply) {
  for (int Round = 0; Round < 400; ++Round) {
    const QByteArray Content = Encode(Random_Language_Text(Random), Round % 5, Random);
    QStringList Expected = Built_In_Table();
    Apply_Language_Text(Expected, Decode_Language_Bytes(Content));
    const QStringList Actual = Read(Content);
    for (int I = 0; I < String_Table_Size; ++I)
      ASSERT_EQ(Actual.at(I), Expected.at(I)) << "entry " << I << ", round " << Round << ", bytes "
                                              << Content.toHex(' ').toStdString();
  }
}

}  // namespace
