/*
 * Runs Start_Up on a fresh temporary folder and checks the TProgram_State it fills: working
 * folders, defaults, active configuration and language. Settings and language files are written
 * before the call, because Start_Up takes them from disk, and each further start gets a new
 * TProgram_State so that nothing carries over from the one before. The later tests cover values
 * derived from the state, and Run_Handler, which turns an escaping error into a message.
 */
#include "configurator/language/String_Table.h"
#include "configurator/state/General_Error.h"
#include "configurator/state/Program_State.h"

#include "support/Recording_Prompt.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Replaces any earlier content. The file is closed, and so flushed, when F goes out of scope,
// which lets the caller start the program state right after. A failed open ends only this helper,
// not the calling test.
void Write(const QString &Path, const QByteArray &Bytes) {
  QFile F(Path);
  ASSERT_TRUE(F.open(QIODevice::WriteOnly)) << Path.toStdString();
  F.write(Bytes);
}

TEST(Start_Up, Creates_The_Working_Folders_And_Takes_The_Defaults) {
  QTemporaryDir Dir;
  TProgram_State State;
  Start_Up(State, Dir.path());
  for (const char *Name : {"MASTER", "PROJECTS", "LANGUAGE"})
    EXPECT_TRUE(QFileInfo(Dir.filePath(QString::fromLatin1(Name))).isDir()) << Name;
  EXPECT_EQ(State.Projects_Dir, Dir.filePath(QStringLiteral("PROJECTS")));
  EXPECT_FALSE(State.Is_Conf_Active());
  EXPECT_EQ(State.Last_IP_Address, QStringLiteral("192.168.2.205"));
  EXPECT_EQ(State.Language_Name, QStringLiteral("English"));
  EXPECT_FALSE(State.Update_Timer_Wanted());
  // Fatal on purpose: the lookup below relies on a full table. The LANGUAGE folder is new and
  // empty here, so the texts are the built-in English ones.
  ASSERT_EQ(State.String_Table.size(), String_Table_Size);
  EXPECT_EQ(State.Str(18), QStringLiteral("Error! Project not Valid"));
}

TEST(Start_Up, A_Working_Folder_That_Cannot_Be_Made_Is_Not_An_Error) {
  QTemporaryDir Dir;
  // A file of the same name keeps the folder from being created. The start must leave that file
  // alone and still make the other folders.
  Write(Dir.filePath(QStringLiteral("MASTER")), "a file where the folder belongs");
  TProgram_State State;
  Start_Up(State, Dir.path());
  EXPECT_TRUE(QFileInfo(Dir.filePath(QStringLiteral("MASTER"))).isFile());
  EXPECT_TRUE(QFileInfo(State.Language_Dir).isDir());
}

TEST(Start_Up, The_Stored_Configuration_Is_Active_Only_While_Its_Folder_Exists) {
  QTemporaryDir Dir;
  ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("PROJECTS/Hall A")));
  const QString Settings = Dir.filePath(QStringLiteral("Fenrik.xml"));

  Write(Settings, "<Conf_Settings><lastproj><projectname>Hall A</projectname></lastproj></Conf_Settings>");
  TProgram_State State;
  Start_Up(State, Dir.path());
  EXPECT_EQ(State.Active_Conf_Name, QStringLiteral("Hall A"));
  EXPECT_EQ(State.Active_Conf_Dir, Dir.filePath(QStringLiteral("PROJECTS/Hall A")));
  EXPECT_EQ(State.Files.Par_Gen_File, Dir.filePath(QStringLiteral("PROJECTS/Hall A/ParGen.xml")));
  EXPECT_EQ(State.Files.DMX_Def_Val_File,
            Dir.filePath(QStringLiteral("PROJECTS/Hall A/DMX_Default_Values.xml")));
  EXPECT_EQ(State.Files.Bank_File, Dir.filePath(QStringLiteral("PROJECTS/Hall A/bin/bank.bin")));

  // The file still names a configuration but no such folder exists, so both name and folder must
  // come back empty, not half set.
  Write(Settings, "<Conf_Settings><lastproj><projectname>Gone</projectname></lastproj></Conf_Settings>");
  TProgram_State Later;
  Start_Up(Later, Dir.path());
  EXPECT_EQ(Later.Active_Conf_Name, QString());
  EXPECT_EQ(Later.Active_Conf_Dir, QString());
}

// A stored name that is a path must not lead a window to write outside
// PROJECTS, even where that folder exists.
TEST(Start_Up, A_Stored_Name_That_Leaves_Projects_Leaves_No_Configuration_Active) {
  QTemporaryDir Dir;
  ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("PROJECTS/Hall A")));
  ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("Elsewhere")));
  const QString Settings = Dir.filePath(QStringLiteral("Fenrik.xml"));
  // An existence test alone would not be enough to refuse these. "Hall A/../../Elsewhere" climbs
  // from Hall A to PROJECTS, then to the working folder, and ends in Elsewhere, which is there.
  // "Hall A/" stays inside PROJECTS but is refused as well, since it is not a plain folder name.
  const QString Names[] = {
      Dir.filePath(QStringLiteral("Elsewhere")),   // absolute
      QStringLiteral("../Elsewhere"),
      QStringLiteral(".."),
      QStringLiteral("."),
      QStringLiteral("Hall A/../../Elsewhere"),
      QStringLiteral("Hall A/"),
  };
  for (const QString &Name : Names) {
    SCOPED_TRACE(Name.toStdString());
    Write(Settings, "<Conf_Settings><lastproj><projectname>" + Name.toUtf8() +
                        "</projectname></lastproj></Conf_Settings>");
    TProgram_State State;
    Start_Up(State, Dir.path());
    EXPECT_FALSE(State.Is_Conf_Active());
    EXPECT_EQ(State.Active_Conf_Name, QString());
    // With an empty folder only the fixed tail of the path is left, so the paths in Files mean
    // something only while a configuration is active.
    EXPECT_EQ(State.Files.Par_Gen_File, QStringLiteral("/ParGen.xml"));
  }
}

TEST(Start_Up, The_Stored_Language_Applies_And_A_Missing_One_Falls_Back_To_English) {
  QTemporaryDir Dir;
  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("LANGUAGE")));
  // Only texts 0 and 18 are given. Text 1 must keep its English wording, so an incomplete language
  // file leaves no gaps in the table.
  Write(Dir.filePath(QStringLiteral("LANGUAGE/Italian.lng")), "STR0 = Inizio\r\nSTR18 = Errore!\r\n");
  const QString Settings = Dir.filePath(QStringLiteral("Fenrik.xml"));
  Write(Settings, "<Conf_Settings><lastlang><language>Italian</language></lastlang></Conf_Settings>");
  TProgram_State State;
  Start_Up(State, Dir.path());
  EXPECT_EQ(State.Language_Name, QStringLiteral("Italian"));
  EXPECT_EQ(State.Str(0), QStringLiteral("Inizio"));
  EXPECT_EQ(State.Str(1), QStringLiteral("Step 1"));

  // There is no German.lng in the folder. The language name must fall back together with the
  // texts, or the state would claim a language it does not show.
  Write(Settings, "<Conf_Settings><lastlang><language>German</language></lastlang></Conf_Settings>");
  TProgram_State Later;
  Start_Up(Later, Dir.path());
  EXPECT_EQ(Later.Language_Name, QStringLiteral("English"));
  EXPECT_EQ(Later.Str(0), QStringLiteral("Begin"));
}

TEST(Program_State, The_Update_Timer_Needs_Both_Options) {
  // The two bits run through all four combinations: 1 is internet only, 2 is update only, and 3,
  // both together, is the one that wants the timer.
  for (int Bits = 0; Bits < 4; ++Bits) {
    TProgram_State State;
    State.Opt_Enable_Internet = Bits & 1;
    State.Opt_Enable_Update = Bits & 2;
    EXPECT_EQ(State.Update_Timer_Wanted(), Bits == 3) << Bits;
  }
}

TEST(Program_State, Home_Page_Names_The_Software_Code) {
  TProgram_State State;
  State.Maker_Site.Server_Host = QStringLiteral("127.0.0.1");
  EXPECT_EQ(Home_Page_Url(State), QStringLiteral("http://127.0.0.1/HOME/default.asp?frompg=QL-5120"));
  // A port is part of the host text and must reach the address unchanged.
  State.Maker_Site.Server_Host = QStringLiteral("127.0.0.1:8080");
  EXPECT_EQ(Home_Page_Url(State), QStringLiteral("http://127.0.0.1:8080/HOME/default.asp?frompg=QL-5120"));
}

TEST(General_Error, An_Escaping_Error_Is_Shown_With_Its_Text_And_The_Rest_Is_Skipped) {
  Recording_Prompt Ask;
  bool After_Throw = false;
  // The error must not leave Run_Handler: it is caught, shown through Ask and reported as false.
  EXPECT_FALSE(Run_Handler(Ask, [&] {
    throw TFenrik_Error(QStringLiteral("ParGen.xml: line 3, column 7: unexpected end of file"));
    After_Throw = true;
  }));
  EXPECT_FALSE(After_Throw);
  EXPECT_EQ(Ask.Errors, QStringList{QStringLiteral("ParGen.xml: line 3, column 7: unexpected end of file")});

  bool Ran = false;
  EXPECT_TRUE(Run_Handler(Ask, [&] { Ran = true; }));
  EXPECT_TRUE(Ran);
  // Still the one message from the first call, so a handler that succeeds shows nothing.
  EXPECT_EQ(Ask.Errors.size(), 1);
}

}  // namespace
