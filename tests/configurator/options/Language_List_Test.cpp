// The language list of the options window: which files count, their order,
// the paging, and the table a confirmed choice builds.

#include "configurator/language/String_Table.h"
#include "configurator/shell/Language_List.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Gives each test an empty folder of its own, which is removed with the fixture, so files written
// by one test are not seen by another.
class Language_List_Test : public ::testing::Test {
protected:
  // A fatal failure here keeps the test body from running, so no test works with a folder that
  // could not be made.
  void SetUp() override { ASSERT_TRUE(Dir.isValid()); }

  QString Path(const QString &Name) const { return Dir.filePath(Name); }

  // The file is closed when F goes out of scope, so its bytes are on hand for the code under test
  // once Write returns. The assertion leaves just this helper: the calling test is marked as
  // failed but goes on.
  void Write(const QString &Name, const QByteArray &Bytes = "STR0000 = x\r\n") {
    QFile F(Path(Name));
    ASSERT_TRUE(F.open(QIODevice::WriteOnly)) << qPrintable(Name);
    F.write(Bytes);
  }

  QStringList List() const { return Create_Lang_List(Dir.path()); }

  QTemporaryDir Dir;
};

TEST_F(Language_List_Test, Lists_Writable_Language_Files_Sorted_Without_Regard_To_Case) {
  for (const char *Name : {"italian.lng", "German.lng", "English.lng", "alpha.lng", "Zulu.lng", ".hidden.lng"})
    Write(QString::fromLatin1(Name));
  // The files are written in another order than the one expected. A comparison by character code
  // would put "Zulu.lng" before "alpha.lng". The name with a leading dot is listed too, although
  // Linux treats such a file as hidden.
  EXPECT_EQ(List(), (QStringList{".hidden.lng", "alpha.lng", "English.lng", "German.lng", "italian.lng", "Zulu.lng"}));
}

TEST_F(Language_List_Test, Leaves_Out_What_Is_No_Writable_Language_File) {
  Write(QStringLiteral("Italian.lng"));
  // Read-only: the owner may not write it (Linux has no read-only attribute).
  Write(QStringLiteral("Readonly.lng"));
  // The rights are taken away after the file has been written, since Write could not open it
  // otherwise.
  ASSERT_TRUE(QFile::setPermissions(Path(QStringLiteral("Readonly.lng")), QFile::ReadOwner | QFile::ReadGroup));
#ifndef _WIN32
  // A symbolic link, to a language file and to nothing. (On Windows
  // QFile::link makes a shortcut file, an ordinary file to the system.)
  ASSERT_TRUE(QFile::link(Path(QStringLiteral("Italian.lng")), Path(QStringLiteral("Link.lng"))));
  // The target does not exist, so this link must be left out without an error.
  ASSERT_TRUE(QFile::link(Path(QStringLiteral("Missing.lng")), Path(QStringLiteral("Dangling.lng"))));
#endif
  // A folder, whatever its name.
  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("Folder.lng")));
  // Other names: Load_Language opens <name>.lng exactly.
  Write(QStringLiteral("Upper.LNG"));
  // These names come close to the pattern: the extension is not at the end, it is another one, or
  // there is no dot before it. Of everything in the folder, Italian.lng alone may remain.
  Write(QStringLiteral("Italian.lng.bak"));
  Write(QStringLiteral("Italian.bmp"));
  Write(QStringLiteral("lng"));
  EXPECT_EQ(List(), QStringList{QStringLiteral("Italian.lng")});
}

// A missing folder gives the same empty list as an empty one, so the caller has no separate case
// to handle.
TEST_F(Language_List_Test, An_Empty_Or_Missing_Folder_Lists_Nothing) {
  EXPECT_TRUE(List().isEmpty());
  EXPECT_TRUE(Create_Lang_List(Path(QStringLiteral("no such folder"))).isEmpty());
}

// Dots inside the name stay: "My.Own.lng" becomes "My.Own", while a cut at the first dot would
// leave "My".
TEST(Lang_Name_Of, Drops_The_Extension) {
  EXPECT_EQ(Lang_Name_Of(QStringLiteral("Italian.lng")), QStringLiteral("Italian"));
  EXPECT_EQ(Lang_Name_Of(QStringLiteral("My.Own.lng")), QStringLiteral("My.Own"));
}

struct TPage_Case {
  // Num_Page counts from 1, while First in the expected page counts from 0.
  int Count, Num_Page;
  TLang_Page Page;
};

class Lang_Pages : public ::testing::TestWithParam<TPage_Case> {};

// With 13 languages there are 3 pages. Page 3 starts at entry 12, two full pages of 6 further on,
// and has 1 slot in use, with a way back but none forward. An empty list is a case of its own: 0
// pages, and page number 0 although page 1 was asked for.
TEST_P(Lang_Pages, Show_Six_Languages_A_Page) {
  const TPage_Case &C = GetParam();
  const TLang_Page Page = Lang_Page(C.Count, C.Num_Page);
  EXPECT_EQ(Page.Pages, C.Page.Pages);
  EXPECT_EQ(Page.Number, C.Page.Number);
  EXPECT_EQ(Page.First, C.Page.First);
  EXPECT_EQ(Page.Slots, C.Page.Slots);
  EXPECT_EQ(Page.Prev_Visible, C.Page.Prev_Visible);
  EXPECT_EQ(Page.Next_Visible, C.Page.Next_Visible);
}

// Count, page: pages, number shown, first, slots, Previous, Next.
INSTANTIATE_TEST_SUITE_P(Paging, Lang_Pages,
                         ::testing::Values(TPage_Case{0, 1, {0, 0, 0, 0, false, false}},
                                           TPage_Case{1, 1, {1, 1, 0, 1, false, false}},
                                           TPage_Case{6, 1, {1, 1, 0, 6, false, false}},
                                           TPage_Case{7, 1, {2, 1, 0, 6, false, true}},
                                           TPage_Case{7, 2, {2, 2, 6, 1, true, false}},
                                           TPage_Case{12, 2, {2, 2, 6, 6, true, false}},
                                           TPage_Case{13, 2, {3, 2, 6, 6, true, true}},
                                           TPage_Case{13, 3, {3, 3, 12, 1, true, false}}));

TEST(Lang_Page_Steps, Stop_At_Either_End) {
  EXPECT_EQ(Lang_Page_After_Next(1, 2), 2);
  EXPECT_EQ(Lang_Page_After_Next(2, 2), 2);
  // With no pages at all, Next stays on page 1 and does not fall back to the page count of 0.
  EXPECT_EQ(Lang_Page_After_Next(1, 0), 1);
  EXPECT_EQ(Lang_Page_After_Prev(2), 1);
  EXPECT_EQ(Lang_Page_After_Prev(1), 1);
}

// Neither picture exists in the folder, so the function names the paths in order of preference
// without looking whether they are there.
TEST_F(Language_List_Test, A_Flag_Is_Its_Own_Picture_Then_The_Default_One) {
  EXPECT_EQ(Flag_Picture_Candidates(Dir.path(), QStringLiteral("Italian")),
            (QStringList{Path(QStringLiteral("Italian.bmp")), Path(QStringLiteral("DefaultFlag.bmp"))}));
}

TEST_F(Language_List_Test, A_Chosen_Language_Builds_The_Table_From_English) {
  Write(QStringLiteral("Italian.lng"), "STR0000 = Inizio\r\n");
  QStringList Table;
  Load_Default_Strings(Table);
  // A leftover that the new file does not overwrite, since Italian.lng sets entry 0 alone. Entry 1
  // can read "Step 1" afterwards if the table is first reset to English.
  Table[1] = QStringLiteral("left over from the language before");
  ASSERT_TRUE(Load_Chosen_Language(Table, Dir.path(), QStringLiteral("Italian")));
  EXPECT_EQ(Table.size(), String_Table_Size);
  EXPECT_EQ(Table[0], QStringLiteral("Inizio"));
  EXPECT_EQ(Table[1], QStringLiteral("Step 1"));
}

TEST_F(Language_List_Test, A_Language_That_Vanished_Or_Cannot_Be_Read_Gives_English) {
  // Makes the two fallbacks distinguishable: with this file applied entry 1 reads "corrected",
  // with the plain built-in table it reads "Step 1".
  Write(QStringLiteral("English.lng"), "STR0001 = corrected\r\n");
  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("Folder.lng")));
  QStringList Table;
  Load_Default_Strings(Table);
  Table[0] = QStringLiteral("Inizio");

  // Gone since the list was made: English, with English.lng, and no word.
  EXPECT_TRUE(Load_Chosen_Language(Table, Dir.path(), QStringLiteral("Gone")));
  EXPECT_EQ(Table[0], QStringLiteral("Begin"));
  EXPECT_EQ(Table[1], QStringLiteral("corrected"));

  // There but unreadable: the built-in English, and why.
  Table[0] = QStringLiteral("Inizio");
  // A folder with the name of a language file exists but cannot be read as one, which gives a
  // failure on any system without touching access rights.
  const TLanguage_Read Read = Load_Chosen_Language(Table, Dir.path(), QStringLiteral("Folder"));
  EXPECT_FALSE(Read);
  EXPECT_EQ(Read.Error, QDir::toNativeSeparators(Path(QStringLiteral("Folder.lng"))) +
                            QStringLiteral(": a folder, not a file"));
  QStringList English;
  Load_Default_Strings(English);
  // Compares the whole table, so entry 1 must be "Step 1" again: after a failed read the
  // corrections of English.lng are not applied, unlike in the case of the missing file above.
  EXPECT_EQ(Table, English);
}

}  // namespace
