/*
 * Checks where the unlock word comes from: the settings file in a given folder, or the built-in
 * word when that file gives no valid one. Each fixture test works in a temporary folder of its
 * own, writes a document there and reads the word back through the same path. A fallback is
 * silent: the reader returns the built-in word, so the tests can only compare against that.
 */
#include "updater/protocol/Unlock_Setting.h"

#include "Protocol_Test_Support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class Unlock_Setting_Test : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(Dir.isValid()); }

  QString Path() const { return Uplinda_Settings_Path(Dir.path()); }

  void Write(const QByteArray &Content) {
    // WriteOnly empties an existing file, so in the table loops each document replaces the one
    // before. F closes when it goes out of scope, which puts the content on disk before the word
    // is read.
    QFile F(Path());
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    ASSERT_EQ(F.write(Content), Content.size());
  }

  QTemporaryDir Dir;
};

TEST_F(Unlock_Setting_Test, Built_In_Word_Is_A_Valid_Word) {
  EXPECT_TRUE(Is_Valid_Unlock_Word(Default_Unlock_Word));
  EXPECT_EQ(QByteArray(Default_Unlock_Word).size(), Unlock_Word_Length);
}

TEST_F(Unlock_Setting_Test, File_Lies_Beside_The_Updater) {
  EXPECT_EQ(Path(), QDir(Dir.path()).filePath("Uplinda_Settings.xml"));
}

TEST_F(Unlock_Setting_Test, Missing_File_Gives_The_Built_In_Word) {
  EXPECT_EQ(Read_Unlock_Word(Path()), QByteArray(Default_Unlock_Word));
}

TEST_F(Unlock_Setting_Test, Folder_In_Place_Of_The_File_Gives_The_Built_In_Word) {
  // The path exists here but cannot be read as a file, so a test for existence alone would not be
  // enough.
  ASSERT_TRUE(QDir(Dir.path()).mkdir("Uplinda_Settings.xml"));
  EXPECT_EQ(Read_Unlock_Word(Path()), QByteArray(Default_Unlock_Word));
}

TEST_F(Unlock_Setting_Test, Reads_The_Word_Of_The_File) {
  struct Case {
    const char *Document;
    const char *Word;
  };
  // Each word has twelve characters once entities and CDATA are resolved: "&lt;b&gt;" counts as
  // three. "!" and "~" are the first and last visible ASCII characters.
  const Case Cases[] = {
      {"<Uplinda_Settings><Unlock_Word>ABCDEFGHIJKL</Unlock_Word></Uplinda_Settings>", "ABCDEFGHIJKL"},
      // The root's name is not checked, like every file of the system.
      {"<Settings><Unlock_Word>0123456789!~</Unlock_Word></Settings>", "0123456789!~"},
      {"<Uplinda_Settings>\n  <Other>x</Other>\n  <Unlock_Word>PASS-WORD/12</Unlock_Word>\n</Uplinda_Settings>",
       "PASS-WORD/12"},
      // A word that looks like markup is still just its characters.
      {"<Uplinda_Settings><Unlock_Word>&lt;b&gt;ABCDEFGHI</Unlock_Word></Uplinda_Settings>", "<b>ABCDEFGHI"},
      {"<Uplinda_Settings><Unlock_Word><![CDATA[A&B<C>D\"E'FG]]></Unlock_Word></Uplinda_Settings>", "A&B<C>D\"E'FG"},
  };
  for (const Case &C : Cases) {
    Write(C.Document);
    EXPECT_EQ(Read_Unlock_Word(Path()), QByteArray(C.Word)) << C.Document;
  }
}

TEST_F(Unlock_Setting_Test, Malformed_Value_Gives_The_Built_In_Word) {
  // Several values have the right length, so that only their content can refuse them: the blank,
  // the tab, É and the euro sign each make up a twelfth character. A "?" in place of the euro sign
  // would even pass as a valid word. In the unclosed document the word itself is complete, yet it
  // must not be used.
  const char *Documents[] = {
      "",
      "not xml",
      "<Uplinda_Settings><Unlock_Word>ABCDEFGHIJKL</Unlock_Word>",  // not closed
      "<!-- settings --><Uplinda_Settings><Unlock_Word>ABCDEFGHIJKL</Unlock_Word></Uplinda_Settings>",
      "<Uplinda_Settings></Uplinda_Settings>",
      "<Uplinda_Settings><Unlock_Word/></Uplinda_Settings>",
      "<Uplinda_Settings><Unlock_Word>ABCDEFGHIJK</Unlock_Word></Uplinda_Settings>",    // 11
      "<Uplinda_Settings><Unlock_Word>ABCDEFGHIJKLM</Unlock_Word></Uplinda_Settings>",  // 13
      "<Uplinda_Settings><Unlock_Word> ABCDEFGHIJK</Unlock_Word></Uplinda_Settings>",
      "<Uplinda_Settings><Unlock_Word>ABCDE GHIJKL</Unlock_Word></Uplinda_Settings>",
      "<Uplinda_Settings><Unlock_Word>ABCDE&#9;GHIJKL</Unlock_Word></Uplinda_Settings>",
      "<Uplinda_Settings><Unlock_Word>ABCDEFGHIJK\xC3\x89</Unlock_Word></Uplinda_Settings>",  // É
      // The euro sign has no Latin-1 byte and must not turn into a "?".
      "<Uplinda_Settings><Unlock_Word>ABCDEFGHIJK\xE2\x82\xAC</Unlock_Word></Uplinda_Settings>",
      "<Uplinda_Settings><Unlock_Word><b>ABCDEFGHIJKL</b></Unlock_Word></Uplinda_Settings>",
      "<Uplinda_Settings><Unlock_Word>ABCDEF<!--x-->GHIJKL</Unlock_Word></Uplinda_Settings>",
  };
  for (const char *Document : Documents) {
    Write(Document);
    EXPECT_EQ(Read_Unlock_Word(Path()), QByteArray(Default_Unlock_Word)) << Document;
  }
}

TEST(Is_Valid_Unlock_Word, Twelve_Visible_Ascii_Characters) {
  EXPECT_TRUE(Is_Valid_Unlock_Word("ABCDEFGHIJKL"));
  EXPECT_FALSE(Is_Valid_Unlock_Word(""));
  EXPECT_FALSE(Is_Valid_Unlock_Word("ABCDEFGHIJK"));
  EXPECT_FALSE(Is_Valid_Unlock_Word("ABCDEF GHIJK"));
  // 0x7F comes right after "~", the last character allowed.
  EXPECT_FALSE(Is_Valid_Unlock_Word(QByteArray("ABCDEFGHIJK") + Bytes_Of({0x7F})));
  EXPECT_FALSE(Is_Valid_Unlock_Word(QByteArray("ABCDEFGHIJK") + Bytes_Of({0xC9})));
  // Appended as a byte array, the zero byte counts as the twelfth character; in a C string it
  // would end the word at eleven.
  EXPECT_FALSE(Is_Valid_Unlock_Word(QByteArray("ABCDEFGHIJK") + Bytes_Of({0x00})));
}

}  // namespace
