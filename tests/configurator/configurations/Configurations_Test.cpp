/*
 * Checks the rules for configuration names and the functions that create, list, match and activate
 * configuration folders, without a window. Tests on Configurations_Test work on real folders under
 * a temporary directory, where SetUp has set the working folders and file paths in State. The
 * plain TEST cases check names and texts and touch no disk. Many tests walk a table of cases, and
 * the rule set is passed in where the result depends on it.
 */
#include "configurator/configurations/Configurations.h"
#include "configurator/language/String_Table.h"
#include "configurator/state/Program_State.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

class Configurations_Test : public ::testing::Test {
protected:
  // The working folders come first, as the file paths that Set_Files fills in belong to them. A
  // failed assertion here keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    Set_Working_Folders(State, Dir.path());
    Set_Files(State);
  }

  // Lists the top level of the temporary directory, PROJECTS itself included, sorted by name so
  // that it can be compared with a fixed list.
  QStringList Folders_Outside_Projects() {
    return QDir(Dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  }

  QTemporaryDir Dir;
  TProgram_State State;
};

TEST_F(Configurations_Test, Creates_The_Folder_With_Its_Bin_And_Activates_It) {
  // A blank in front is allowed and has to survive: folder, active name and paths keep it. A blank
  // at the end is refused, as the next test shows.
  ASSERT_EQ(Create_Configuration(State, QStringLiteral(" Hall A")), TCreate_Result::Created);
  const QString Folder = Dir.filePath(QStringLiteral("PROJECTS/ Hall A"));
  EXPECT_TRUE(QFileInfo(Folder + QStringLiteral("/bin")).isDir());
  EXPECT_TRUE(QDir(Folder + QStringLiteral("/bin")).isEmpty());
  EXPECT_EQ(State.Active_Conf_Name, QStringLiteral(" Hall A"));
  EXPECT_EQ(State.Active_Conf_Dir, Folder);
  EXPECT_EQ(State.Files.Par_Gen_File, Folder + QStringLiteral("/ParGen.xml"));
  // Creating activates the configuration in memory; the settings file is not written by it.
  EXPECT_FALSE(QFileInfo::exists(State.Settings_File()));
}

// Every refusal creates nothing and leaves the active configuration alone.
TEST_F(Configurations_Test, Refusals_Create_Nothing) {
  // Made directly on the disk, so that "Taken" exists without a call to the function under test.
  // It is also made active, so that a refusal which changed the active name would show.
  ASSERT_TRUE(QDir(State.Projects_Dir).mkdir(QStringLiteral("Taken")));
  Activate_Conf(State, QStringLiteral("Taken"));
  // Entry is the number of the message that belongs to the result. ".." and "Taken" both exist
  // already, yet ".." gives Name_Not_Valid, so the name is judged before the disk is asked. The
  // name with QChar(0) holds five characters, but a file call that stops at the zero would see
  // just "nul". 0xDC00 is half of a surrogate pair, with no first half before it.
  const struct {
    QString Name;
    TCreate_Result Result;
    int Entry;
  } Cases[] = {
      {QString(), TCreate_Result::Name_Empty, 107},
      {QStringLiteral("Taken"), TCreate_Result::Already_Exists, 106},
      {QStringLiteral("."), TCreate_Result::Name_Not_Valid, 105},
      {QStringLiteral(".."), TCreate_Result::Name_Not_Valid, 105},
      {QStringLiteral("../Escaped"), TCreate_Result::Name_Not_Valid, 105},
      {QStringLiteral("a/b"), TCreate_Result::Name_Not_Valid, 105},
      {QStringLiteral("/tmp"), TCreate_Result::Name_Not_Valid, 105},
      {QStringLiteral("Taken/bin2"), TCreate_Result::Name_Not_Valid, 105},
      {QStringLiteral("nul") + QChar(0) + QStringLiteral("x"), TCreate_Result::Name_Not_Valid, 105},
      {QString(300, u'x'), TCreate_Result::Name_Not_Valid, 105},  // longer than a file name may be
      // Fenrik.xml could not keep these: the settings would be lost at the next start.
      {QStringLiteral("Stage") + QChar(1), TCreate_Result::Name_Not_Valid, 105},
      {QStringLiteral("a\tb"), TCreate_Result::Name_Not_Valid, 105},
      {QStringLiteral("line\nbreak"), TCreate_Result::Name_Not_Valid, 105},
      {QStringLiteral("del") + QChar(0x7F), TCreate_Result::Name_Not_Valid, 105},
      {QStringLiteral("c1") + QChar(0x85), TCreate_Result::Name_Not_Valid, 105},
      {QStringLiteral("half") + QChar(0xDC00), TCreate_Result::Name_Not_Valid, 105},
      {QStringLiteral("Stage") + QChar(0xFFFE), TCreate_Result::Name_Not_Valid, 105},
      // A second "Taken" that only looks like the first, and a folder the open list hides.
      {QStringLiteral("Taken "), TCreate_Result::Name_Not_Valid, 105},
      {QStringLiteral("New  "), TCreate_Result::Name_Not_Valid, 105},
      {QStringLiteral(".hidden"), TCreate_Result::Name_Not_Valid, 105},
      {QStringLiteral("...x"), TCreate_Result::Name_Not_Valid, 105},
  };
  const QStringList Before = QDir(State.Projects_Dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  for (const auto &C : Cases) {
    // Cut to 40 characters, so that the name of 300 does not flood the report.
    SCOPED_TRACE(C.Name.left(40).toStdString());
    const TCreate_Result Result = Create_Configuration(State, C.Name);
    EXPECT_EQ(Result, C.Result);
    EXPECT_EQ(Create_Result_Entry(Result), C.Entry);
    EXPECT_EQ(QDir(State.Projects_Dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), Before);
    EXPECT_EQ(State.Active_Conf_Name, QStringLiteral("Taken"));
  }
  // The three working folders and nothing else: "../Escaped" would have appeared in this list,
  // beside PROJECTS.
  EXPECT_EQ(Folders_Outside_Projects(),
            (QStringList{QStringLiteral("LANGUAGE"), QStringLiteral("MASTER"), QStringLiteral("PROJECTS")}));
}

TEST_F(Configurations_Test, A_File_Or_A_Dangling_Link_Of_That_Name_Counts_As_Existing) {
  // The name is taken by a plain file, where a check for folders alone would find nothing.
  QFile F(Join_Path(State.Projects_Dir, QStringLiteral("Plain")));
  ASSERT_TRUE(F.open(QIODevice::WriteOnly));
  F.close();
  EXPECT_EQ(Create_Configuration(State, QStringLiteral("Plain")), TCreate_Result::Already_Exists);
  // The link points to a file that does not exist. QFileInfo::exists follows links and answers
  // false for such a one, so the link itself has to be looked for.
  ASSERT_TRUE(QFile::link(Dir.filePath(QStringLiteral("nowhere")),
                          Join_Path(State.Projects_Dir, QStringLiteral("Link"))));
  EXPECT_EQ(Create_Configuration(State, QStringLiteral("Link")), TCreate_Result::Already_Exists);
  // Nothing may have been created through the link at the place it points to.
  EXPECT_FALSE(QFileInfo::exists(Dir.filePath(QStringLiteral("nowhere"))));
}

TEST_F(Configurations_Test, Lists_Visible_Folders_Only) {
  QDir P(State.Projects_Dir);
  for (const char *Name : {"Beta", "alpha", ".hidden", "Gamma"})
    ASSERT_TRUE(P.mkdir(QString::fromLatin1(Name)));
  QFile F(P.filePath(QStringLiteral("notes.txt")));
  ASSERT_TRUE(F.open(QIODevice::WriteOnly));
  F.close();
  QStringList Found = Load_Existing_Configuration(State.Projects_Dir);
  // The order is the file system's; compare as sets.
  Found.sort();
  // sort() compares character codes, so capitals come first and "alpha" ends up behind "Gamma".
  EXPECT_EQ(Found, (QStringList{QStringLiteral("Beta"), QStringLiteral("Gamma"), QStringLiteral("alpha")}));
  // A projects folder that does not exist gives an empty list, the same as one without
  // configurations.
  EXPECT_TRUE(Load_Existing_Configuration(Dir.filePath(QStringLiteral("missing"))).isEmpty());
}

// Windows refuses device names and trailing dots; the rule set is a parameter
// so that the Windows rules are tested on every system.
TEST(Conf_Name_Rules, Windows_Refuses_Device_Names_Trailing_Dots_And_Its_Reserved_Characters) {
  // The device names are compared without case and up to the first dot: "AUX.tar.gz" counts as
  // AUX, and "CON .txt" as CON, since the blank before the dot is ignored. The whole part has to
  // match, so "CONSOLE" and "my CON" pass. With COM, the digits 1 and 9 are refused, while 0 and
  // 10 are not.
  const struct {
    const char *Name;
    bool Windows_Refuses;
  } Cases[] = {
      {"CON", true},        {"con", true},        {"Nul.txt", true},    {"AUX.tar.gz", true},
      {"prn", true},        {"COM1", true},       {"com9.log", true},   {"LPT1", true},
      {"lpt9", true},       {"CON .txt", true},   {"Stage.", true},     {"Stage. .", true},
      {"a<b", true},        {"a>b", true},        {"a:b", true},        {"a\"b", true},
      {"a|b", true},        {"a?b", true},        {"a*b", true},        {"a\\b", true},
      {"COM0", false},      {"COM10", false},     {"LPT", false},       {"CONSOLE", false},
      {"NULL", false},      {"Stage.v2", false},  {"my CON", false},    {"Hall A", false},
  };
  for (const auto &C : Cases) {
    const QString Name = QString::fromLatin1(C.Name);
    EXPECT_EQ(Is_Unsafe_Conf_Name(Name, TName_Rules::Windows), C.Windows_Refuses) << C.Name;
    // Under the other rules each is a folder name like any other (on
    // Windows, ':' names a drive and '\\' parts a path under any rules).
#ifdef _WIN32
    if (Name.contains(u':') || Name.contains(u'\\'))
      continue;
#endif
    EXPECT_FALSE(Is_Unsafe_Conf_Name(Name, TName_Rules::Posix)) << C.Name;
  }
}

// Each refusal says which rule the name breaks; a blank at the end or a
// control character cannot be seen in the field, so the user needs the why.
TEST(Conf_Name_Rules, Each_Fault_Has_Its_Own_Why) {
  // No folder is made for this state. Projects_Dir serves merely as text for the message at the
  // end, and the default strings are loaded so that Str has texts to return.
  TProgram_State State;
  Load_Default_Strings(State.String_Table);
  State.Projects_Dir = QStringLiteral("/opt/ql-5120/PROJECTS");
  // The length is counted differently under the two rule sets. 128 times U+00E9 takes 2 bytes each
  // in UTF-8, 256 in all, one more than the 255 a file name may have there; under the Windows
  // rules the same name is 128 UTF-16 units and fits.
  const struct {
    QString Name;
    TName_Rules Rules;
    TName_Fault Fault;
    int Why;
  } Cases[] = {
      {QString(), TName_Rules::Posix, TName_Fault::Empty, 121},
      {QStringLiteral("Stage "), TName_Rules::Posix, TName_Fault::Trailing_Blank, 122},
      {QStringLiteral("Sta\tge"), TName_Rules::Posix, TName_Fault::Invisible_Character, 123},
      {QStringLiteral("Stage") + QChar(0xFFFE), TName_Rules::Posix, TName_Fault::Invisible_Character, 123},
      {QStringLiteral(".Stage"), TName_Rules::Posix, TName_Fault::Leading_Dot, 124},
      {QStringLiteral("A|B"), TName_Rules::Windows, TName_Fault::Windows_Character, 125},
      {QStringLiteral("Stage."), TName_Rules::Windows, TName_Fault::Trailing_Dot, 126},
      {QStringLiteral("Com3"), TName_Rules::Windows, TName_Fault::Device_Name, 127},
      {QStringLiteral("a/b"), TName_Rules::Posix, TName_Fault::Path, 128},
      {QStringLiteral("a\\b"), TName_Rules::Windows, TName_Fault::Path, 128},
      {QString(256, u'x'), TName_Rules::Posix, TName_Fault::Too_Long, 129},
      {QString(128, QChar(0xE9)), TName_Rules::Posix, TName_Fault::Too_Long, 129},  // 256 bytes of UTF-8
      {QString(128, QChar(0xE9)), TName_Rules::Windows, TName_Fault::None, 0},
      {QStringLiteral(" Stage"), TName_Rules::Windows, TName_Fault::None, 0},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name.left(20).toStdString());
    EXPECT_EQ(Conf_Name_Fault(C.Name, C.Rules), C.Fault);
    // A name without a fault has no refusal text to compare.
    if (C.Fault == TName_Fault::None)
      continue;
    const TCreate_Result Result = C.Name.isEmpty() ? TCreate_Result::Name_Empty : TCreate_Result::Name_Not_Valid;
    // The text is the message of the result, a line break and the reason: "Stage " gives entry 105
    // and then 122. The rules are passed on because the reason depends on them; "Com3" has one
    // under the Windows rules.
    EXPECT_EQ(Create_Refusal_Text(State, Result, C.Name, C.Rules),
              State.Str(Create_Result_Entry(Result)) + u'\n' + State.Str(C.Why));
  }
  // A folder that exists needs no why; one that cannot be written names the folder.
  EXPECT_EQ(Create_Refusal_Text(State, TCreate_Result::Already_Exists, QStringLiteral("Stage")), State.Str(106));
  EXPECT_EQ(Create_Refusal_Text(State, TCreate_Result::Folder_Not_Writable, QStringLiteral("Stage")),
            State.Str(131) + u'\n' + Native_Path(State.Projects_Dir));
}

TEST_F(Configurations_Test, Under_The_Windows_Rules_A_Device_Name_Creates_Nothing) {
  EXPECT_EQ(Create_Configuration(State, QStringLiteral("nul"), TName_Rules::Windows), TCreate_Result::Name_Not_Valid);
  EXPECT_TRUE(QDir(State.Projects_Dir).isEmpty());
#ifdef _WIN32
  // Past the rules, Windows itself makes no folder of a device's name.
  EXPECT_EQ(Create_Configuration(State, QStringLiteral("nul"), TName_Rules::Posix), TCreate_Result::Name_Not_Valid);
#else
  // The same name is accepted here, which shows that the refusal above came from the rule set and
  // not from the disk.
  EXPECT_EQ(Create_Configuration(State, QStringLiteral("nul"), TName_Rules::Posix), TCreate_Result::Created);
#endif
}

// Existing folders keep working whatever their name: only new names are checked.
TEST_F(Configurations_Test, An_Existing_Folder_With_A_Name_Now_Refused_Still_Lists_And_Opens) {
  // Made with mkdir, because Create_Configuration would refuse the blank at the end. Listing and
  // opening must not trim it, or the path would no longer lead to the folder.
  ASSERT_TRUE(QDir(State.Projects_Dir).mkdir(QStringLiteral("Old ")));
  EXPECT_EQ(Load_Existing_Configuration(State.Projects_Dir), QStringList{QStringLiteral("Old ")});
  Activate_Conf(State, QStringLiteral("Old "));
  EXPECT_EQ(Current_Conf_Folder(State), QStringLiteral("Old "));
  // Row 0 matches when case is ignored, but row 1 is spelt exactly the same and wins.
  EXPECT_EQ(Preselect_Open_Conf({QStringLiteral("old "), QStringLiteral("Old ")}, QStringLiteral("Old ")), 1);
}

// A case-sensitive disk may hold both "Stage" and "stage": the exact name is
// preselected, the case-blind match only when there is no exact one.
TEST(Preselect_Open_Conf, The_Exact_Name_Comes_Before_A_Case_Blind_Match) {
  // "STAGE" has no exact match and takes the first case-blind one, row 0, although row 2 would
  // match too. "Gone" and the empty name match nothing and fall back to row 0.
  const QStringList Both = {QStringLiteral("stage"), QStringLiteral("Hall"), QStringLiteral("Stage")};
  const struct {
    QString Active;
    int Row;
  } Cases[] = {
      {QStringLiteral("Stage"), 2}, {QStringLiteral("stage"), 0}, {QStringLiteral("STAGE"), 0},
      {QStringLiteral("hall"), 1},  {QStringLiteral("Gone"), 0},  {QString(), 0},
  };
  for (const auto &C : Cases)
    EXPECT_EQ(Preselect_Open_Conf(Both, C.Active), C.Row) << C.Active.toStdString();
  // With no rows there is nothing to fall back to, so the answer is -1 and the caller has to
  // expect it.
  EXPECT_EQ(Preselect_Open_Conf({}, QStringLiteral("Stage")), -1);
}

TEST(Search_Open_Conf, Ignores_The_Case_Of_A_To_Z_Only) {
  const QStringList Names = {QStringLiteral("Stage"), QStringLiteral("HALL a"),
                             QStringLiteral("\u00C9tage"), QStringLiteral("hall a")};
  const struct {
    QString Name;
    int Index;
  } Cases[] = {
      {QStringLiteral("Hall A"), 1},   // the first of two matches
      {QStringLiteral("hall a"), 1},
      {QStringLiteral("STAGE"), 0},
      {QStringLiteral("\u00C9TAGE"), 2},
      {QStringLiteral("\u00E9tage"), -1},  // beyond a to z, case counts
      {QStringLiteral("Stage "), -1},
      {QString(), -1},
  };
  for (const auto &C : Cases)
    EXPECT_EQ(Search_Open_Conf(Names, C.Name), C.Index) << C.Name.toStdString();
}

TEST_F(Configurations_Test, The_Current_Folder_Name_Comes_From_The_Active_Folder) {
  // Before an activation there is no active folder, and the name is empty.
  EXPECT_EQ(Current_Conf_Folder(State), QString());
  Activate_Conf(State, QStringLiteral("Hall A"));
  EXPECT_EQ(Current_Conf_Folder(State), QStringLiteral("Hall A"));
}

}  // namespace
