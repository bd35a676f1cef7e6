// The language files that ship in LANGUAGE/: every line is an entry the
// reader takes, every text a window shows is translated, and the blanks that
// the windows glue texts with survive.

#include "configurator/language/Language_File.h"
#include "configurator/language/String_Table.h"
#include "configurator/shell/Language_List.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>

#include <set>

namespace {

// The build must define QL_LANGUAGE_DIR as a plain string literal, since QStringLiteral works on
// literals and not on variables.
const QString Shipped_Dir = QStringLiteral(QL_LANGUAGE_DIR);
// Marks entries no line has set.
const QString Unset = QStringLiteral("\x01unset");

// A file that cannot be opened gives the same empty array as an empty one, so a caller has to rule
// that out before it judges the content.
QByteArray Bytes_Of(const QString &Path) {
  QFile F(Path);
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// Starting from the marker instead of English keeps an entry the reader skipped apart from one it
// set to the English text.
QStringList Fresh_Table() { return QStringList(String_Table_Size, Unset); }

class Shipped_Language : public ::testing::TestWithParam<const char *> {
protected:
  QString Name() const { return QString::fromLatin1(GetParam()); }
  QString File() const { return Language_File_Path(Shipped_Dir, Name()); }
};

TEST_P(Shipped_Language, Is_Utf8_With_A_Byte_Order_Mark) {
  const QByteArray Bytes = Bytes_Of(File());
  ASSERT_FALSE(Bytes.isEmpty()) << qPrintable(File());
  EXPECT_TRUE(Bytes.startsWith("\xEF\xBB\xBF"));
  // Decoding turns a malformed sequence into U+FFFD, which encodes to other bytes than it came
  // from, so only valid UTF-8 survives the round trip. The three bytes skipped are the byte order
  // mark.
  EXPECT_EQ(QString::fromUtf8(Bytes.mid(3)).toUtf8(), Bytes.mid(3)) << "not valid UTF-8";
}

TEST_P(Shipped_Language, Every_Entry_Line_Is_Taken) {
  const QStringList Lines = Decode_Language_Bytes(Bytes_Of(File())).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  int Entry_Lines = 0;
  // Gathers the indexes set across the whole file; a failed insert below means that an earlier
  // line already set the same entry.
  std::set<int> Set_By_Lines;
  for (const QString &Line : Lines) {
    if (!Line.trimmed().startsWith(QStringLiteral("STR")))
      continue;
    ++Entry_Lines;
    // Each line alone must set exactly one entry.
    QStringList Table = Fresh_Table();
    Apply_Language_Text(Table, Line);
    int Changed = 0;
    for (int I = 0; I < String_Table_Size; ++I)
      if (Table[I] != Unset) {
        ++Changed;
        EXPECT_TRUE(Set_By_Lines.insert(I).second) << "entry " << I << " set twice";
      }
    // Zero means the reader passed over a line that looks like an entry, such as one with a
    // mistyped number.
    EXPECT_EQ(Changed, 1) << "skipped: " << qPrintable(Line);
  }
  // As many lines as English texts, and as many different entries as lines: together with the
  // checks in the loop this rules out gaps made up for by duplicates.
  EXPECT_EQ(Entry_Lines, static_cast<int>(English_Texts().size()));
  EXPECT_EQ(static_cast<int>(Set_By_Lines.size()), Entry_Lines);
}

TEST_P(Shipped_Language, Translates_Every_Text_A_Window_Shows_And_Nothing_Else) {
  QStringList Table = Fresh_Table();
  ASSERT_TRUE(Read_Language_File(Table, File()));
  std::set<int> Shown;
  for (const TEnglish_Text &English : English_Texts()) {
    Shown.insert(English.Index);
    const QString &Text = Table[English.Index];
    ASSERT_NE(Text, Unset) << "entry " << English.Index << " not translated";
    EXPECT_FALSE(Text.trimmed().isEmpty()) << "entry " << English.Index;
    // The windows glue these texts to names and numbers: the blanks at
    // either end must stay where the English text has them.
    const QString English_Text = English.Text.toString();
    if (English_Text.startsWith(u' ')) {
      EXPECT_TRUE(Text.startsWith(u' ')) << "entry " << English.Index << " lost its leading blank";
    }
    if (English_Text.endsWith(u' ')) {
      EXPECT_TRUE(Text.endsWith(u' ')) << "entry " << English.Index << " lost its trailing blank";
    }
    // The pilcrow guards a blank at the end of a text in the file and must be gone once the text
    // is read.
    EXPECT_FALSE(Text.contains(QChar(0x00B6))) << "entry " << English.Index;
  }
  // The other direction: an entry the file sets although English_Texts does not name it.
  for (int I = 0; I < String_Table_Size; ++I)
    if (!Shown.count(I)) {
      EXPECT_EQ(Table[I], Unset) << "entry " << I << " is read by no window";
    }
}

TEST_P(Shipped_Language, Loads_By_Name_And_Keeps_Its_Name) {
  QStringList Table;
  QString Language = Name();
  Load_Language(Table, Shipped_Dir, Language);
  EXPECT_EQ(Language, Name());
  ASSERT_EQ(Table.size(), String_Table_Size);
  // The kept name alone would not show that the file was read; a text that differs from the
  // English one does.
  EXPECT_NE(Table[15], QStringLiteral("New Configuration"));
}

TEST_P(Shipped_Language, Is_Listed_With_Its_Own_Flag) {
  EXPECT_TRUE(Create_Lang_List(Shipped_Dir).contains(Name() + QStringLiteral(".lng")));
  // Opens the first candidate alone, so that a later one cannot stand in for a missing flag.
  QImageReader Flag(Flag_Picture_Candidates(Shipped_Dir, Name()).first());
  EXPECT_EQ(Flag.format(), QByteArray("bmp"));
  EXPECT_EQ(Flag.size(), QSize(48, 32));
  // Decodes the pixels, where format and size need no more than the header.
  EXPECT_FALSE(Flag.read().isNull());
}

// A newly shipped language has to be added here and to the exact list in the next test.
INSTANTIATE_TEST_SUITE_P(Languages, Shipped_Language, ::testing::Values("Italian", "German"));

TEST(Shipped_Languages, English_Can_Be_Chosen_Again_And_Changes_No_Text) {
  EXPECT_EQ(Create_Lang_List(Shipped_Dir),
            (QStringList{"English.lng", "German.lng", "Italian.lng"}));
  QStringList Table = Fresh_Table();
  ASSERT_TRUE(Read_Language_File(Table, Language_File_Path(Shipped_Dir, QStringLiteral("English"))));
  // English.lng is readable but sets no entry, so the marker is still in place everywhere.
  EXPECT_EQ(Table, Fresh_Table());
}

TEST(Shipped_Languages, The_Default_Flag_Is_A_Picture) {
  QImageReader Flag(QDir(Shipped_Dir).filePath(QStringLiteral("DefaultFlag.bmp")));
  EXPECT_EQ(Flag.format(), QByteArray("bmp"));
  EXPECT_FALSE(Flag.read().isNull());
}

}  // namespace
