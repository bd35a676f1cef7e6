/*
 * Checks Read_Setting and Save_Setting against a settings file in a temporary folder. The fixture
 * points State.Program_Dir at that folder, and the helpers take the path from
 * State.Settings_File(), so they work on the same file as the code under test. Reading tests write
 * raw bytes, often with Spoil_State before the read, so that a default found afterwards was set by
 * the reader and not left over. Saving tests look at the bytes on disk, and after a refused or
 * failed save they expect the old file unchanged.
 */
#include "configurator/state/Program_State.h"
#include "configurator/state/Settings_File.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class Settings_File_Test : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure in SetUp skips the test body, so no test runs without a folder of its own.
    ASSERT_TRUE(Dir.isValid());
    State.Program_Dir = Dir.path();
  }

  void Write_File(const QByteArray &Bytes) {
    QFile F(State.Settings_File());
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Bytes);
  }

  QByteArray Read_File() {
    QFile F(State.Settings_File());
    // Not an ASSERT, because those can only be used in functions that return void. If the open
    // fails, the test is marked as failed and gets an empty array.
    EXPECT_TRUE(F.open(QIODevice::ReadOnly));
    return F.readAll();
  }

  // State with every value changed away from its default, so that a test sees
  // the reader put each default back.
  void Spoil_State() {
    State.Active_Conf_Name = QStringLiteral("old");
    State.Last_IP_Address = QStringLiteral("10.0.0.1");
    State.Language_Name = QStringLiteral("Klingon");
    State.Opt_Enable_Internet = State.Opt_Enable_Update = true;
    State.Opt_Jump_Field_Tables = State.Opt_Double_Click_Auto_Size = true;
  }

  // Looks at the same seven fields that Spoil_State changes. A new setting belongs in both, or a
  // reader that forgets to reset it goes unnoticed.
  void Expect_Defaults() {
    EXPECT_EQ(State.Active_Conf_Name, QString());
    EXPECT_EQ(State.Last_IP_Address, QStringLiteral("192.168.2.205"));
    EXPECT_EQ(State.Language_Name, QStringLiteral("English"));
    EXPECT_FALSE(State.Opt_Enable_Internet);
    EXPECT_FALSE(State.Opt_Enable_Update);
    EXPECT_FALSE(State.Opt_Jump_Field_Tables);
    EXPECT_FALSE(State.Opt_Double_Click_Auto_Size);
  }

  QTemporaryDir Dir;
  TProgram_State State;
};

// Serves both as input for the reader and as the exact output expected of the writer, so the order
// of the elements and the lack of white space matter. The update flag is 0 between flags that are
// 1, which shows up a reader that mixes up its neighbours.
const QByteArray Full_File =
    "<Conf_Settings><lastproj><projectname>Hall A</projectname></lastproj>"
    "<lastipadd><ipaddress>10.1.2.3</ipaddress></lastipadd>"
    "<lastlang><language>Italian</language></lastlang>"
    "<lastinternet><enable_internet>1</enable_internet><enable_update>0</enable_update>"
    "<enable_jump_field_tables>1</enable_jump_field_tables>"
    "<Double_Click_Auto_Size>1</Double_Click_Auto_Size></lastinternet></Conf_Settings>";

TEST_F(Settings_File_Test, Reads_Every_Row) {
  Write_File(Full_File);
  Read_Setting(State);
  EXPECT_EQ(State.Active_Conf_Name, QStringLiteral("Hall A"));
  EXPECT_EQ(State.Last_IP_Address, QStringLiteral("10.1.2.3"));
  EXPECT_EQ(State.Language_Name, QStringLiteral("Italian"));
  EXPECT_TRUE(State.Opt_Enable_Internet);
  EXPECT_FALSE(State.Opt_Enable_Update);
  EXPECT_TRUE(State.Opt_Jump_Field_Tables);
  EXPECT_TRUE(State.Opt_Double_Click_Auto_Size);
}

TEST_F(Settings_File_Test, Writes_The_Exact_Document_And_Reads_It_Back) {
  State.Active_Conf_Name = QStringLiteral("Hall A");
  State.Last_IP_Address = QStringLiteral("10.1.2.3");
  State.Language_Name = QStringLiteral("Italian");
  State.Opt_Enable_Internet = true;
  State.Opt_Jump_Field_Tables = true;
  State.Opt_Double_Click_Auto_Size = true;
  ASSERT_TRUE(Save_Setting(State).Ok);
  // Trimmed so that a line break at the end of the file is allowed; everything else must match
  // byte for byte.
  EXPECT_EQ(Read_File().trimmed(), Full_File);

  // Copied before Spoil_State overwrites the fields, to have the saved values for comparison.
  const TProgram_State Saved = State;
  Spoil_State();
  Read_Setting(State);
  EXPECT_EQ(State.Active_Conf_Name, Saved.Active_Conf_Name);
  EXPECT_EQ(State.Language_Name, Saved.Language_Name);
  EXPECT_TRUE(State.Opt_Double_Click_Auto_Size);
  // Spoil_State had set this flag, so false can only come from the 0 in the file.
  EXPECT_FALSE(State.Opt_Enable_Update);
}

TEST_F(Settings_File_Test, An_Empty_Name_Is_Written_As_An_Empty_Element) {
  ASSERT_TRUE(Save_Setting(State).Ok);
  const QByteArray File = Read_File();
  EXPECT_TRUE(File.startsWith("<Conf_Settings><lastproj><projectname/></lastproj>")) << File.constData();
  // The document is one line without indentation. Only white space at the very end is tolerated.
  EXPECT_FALSE(File.contains('\t'));
  EXPECT_FALSE(File.trimmed().contains('\n'));
}

// Files that cannot be read as settings give every default, silently.
TEST_F(Settings_File_Test, Unreadable_Files_Give_The_Defaults) {
  // The reader takes the first node as the root, so a declaration or a comment in front hides all
  // settings. The last case is well-formed, but no value is the plain text of its own element: one
  // is wrapped in a further element, one is split by a comment, and one stands directly in its
  // row. None of them may be taken in part, such as 1 or 12 for the address.
  const QByteArray Cases[] = {
      "",
      "this is not XML",
      "\x00\x01\x02\xff",
      "<Conf_Settings><lastproj><projectname>x</lastproj>",  // not well-formed
      "<?xml version=\"1.0\"?><Conf_Settings><lastlang><language>Italian</language></lastlang>"
      "</Conf_Settings>",  // the declaration is the first node, so the root
      "<!-- c --><Conf_Settings><lastlang><language>Italian</language></lastlang></Conf_Settings>",
      "<Conf_Settings><lastproj><projectname><b>x</b></projectname></lastproj>"
      "<lastipadd><ipaddress>1<!-- c -->2</ipaddress></lastipadd>"
      "<lastlang>Italian</lastlang>"
      "<lastinternet><enable_internet><x>1</x></enable_internet></lastinternet></Conf_Settings>",
  };
  for (const QByteArray &Bytes : Cases) {
    Write_File(Bytes);
    Spoil_State();
    Read_Setting(State);
    SCOPED_TRACE(Bytes.constData());
    Expect_Defaults();
  }
}

TEST_F(Settings_File_Test, A_Folder_In_Place_Of_The_File_Gives_The_Defaults) {
  // The folder bears the name of the settings file, so the path exists but cannot be opened for
  // reading.
  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("Fenrik.xml")));
  Spoil_State();
  Read_Setting(State);
  Expect_Defaults();
}

TEST_F(Settings_File_Test, Only_The_Language_Row) {
  Write_File("<Conf_Settings><lastlang><language>Italian</language></lastlang></Conf_Settings>");
  Spoil_State();
  Read_Setting(State);
  EXPECT_EQ(State.Language_Name, QStringLiteral("Italian"));
  // The language has been checked, so it is set to its default by hand. Expect_Defaults can then
  // be used for the six other fields, which had no row in the file.
  State.Language_Name = QStringLiteral("English");
  Expect_Defaults();
}

TEST_F(Settings_File_Test, Root_Name_Is_Not_Tested_And_Texts_Are_Not_Trimmed) {
  Write_File("<Other><lastproj><projectname> Hall </projectname></lastproj>"
             "<lastipadd><ipaddress>not an address</ipaddress></lastipadd></Other>");
  Read_Setting(State);
  EXPECT_EQ(State.Active_Conf_Name, QStringLiteral(" Hall "));
  // The reader does not check the form of the address, so code that uses the value must cope with
  // any text.
  EXPECT_EQ(State.Last_IP_Address, QStringLiteral("not an address"));
  // A text of nothing but spaces is the harder case, since an XML reader may drop such text and
  // leave the name empty.
  Write_File("<Other><lastproj><projectname>  </projectname></lastproj></Other>");
  Read_Setting(State);
  EXPECT_EQ(State.Active_Conf_Name, QStringLiteral("  "));
}

TEST_F(Settings_File_Test, A_Flag_Is_On_Only_For_Exactly_One) {
  // The text is compared, not converted: "01" and " 1" would both be 1 as numbers, yet they leave
  // the flag off.
  const struct {
    const char *Text;
    bool On;
  } Cases[] = {{"1", true}, {"0", false}, {" 1", false}, {"1 ", false},
               {"01", false}, {"true", false}, {"", false}, {"2", false}};
  for (const auto &C : Cases) {
    Write_File(QByteArray("<Conf_Settings><lastinternet><enable_update>") + C.Text +
               "</enable_update></lastinternet></Conf_Settings>");
    Read_Setting(State);
    EXPECT_EQ(State.Opt_Enable_Update, C.On) << '"' << C.Text << '"';
    // Saving brings every spelling to 1 or 0. "true", for example, is read as off and written back
    // as 0.
    ASSERT_TRUE(Save_Setting(State).Ok);
    EXPECT_TRUE(Read_File().contains(C.On ? "<enable_update>1</enable_update>"
                                          : "<enable_update>0</enable_update>"));
  }
}

TEST_F(Settings_File_Test, Element_Names_Are_Matched_Exactly) {
  // These names differ from the right ones only in upper and lower case, and are passed over like
  // unknown elements.
  Write_File("<Conf_Settings><lastinternet><Enable_Internet>1</Enable_Internet>"
             "<double_click_auto_size>1</double_click_auto_size></lastinternet>"
             "<LastLang><language>Italian</language></LastLang></Conf_Settings>");
  Read_Setting(State);
  EXPECT_FALSE(State.Opt_Enable_Internet);
  EXPECT_FALSE(State.Opt_Double_Click_Auto_Size);
  EXPECT_EQ(State.Language_Name, QStringLiteral("English"));
}

TEST_F(Settings_File_Test, A_Failed_Save_Names_The_Path_And_Keeps_The_Old_File) {
  Write_File(Full_File);
  // Takes away the right to write, so that the save has to fail on a file that is there and
  // readable.
  QFile::setPermissions(State.Settings_File(), QFileDevice::ReadOwner | QFileDevice::ReadUser);
  const TSave_Result Result = Save_Setting(State);
  EXPECT_FALSE(Result.Ok);
  EXPECT_TRUE(Result.Error.contains(QDir::toNativeSeparators(State.Settings_File())));
  EXPECT_EQ(Read_File(), Full_File);
  // Gives the right back, because some platforms do not delete a read-only file and the temporary
  // folder could not be cleared.
  QFile::setPermissions(State.Settings_File(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(Settings_File_Test, A_Save_Into_A_Missing_Folder_Fails_With_The_Reason) {
  // The folder is never created. Settings_File() follows Program_Dir, so the expected path below
  // changes with it.
  State.Program_Dir = Dir.filePath(QStringLiteral("gone"));
  const TSave_Result Result = Save_Setting(State);
  EXPECT_FALSE(Result.Ok);
  EXPECT_TRUE(Result.Error.startsWith(QDir::toNativeSeparators(State.Settings_File()) + ": "));
  // The 2 stands for the colon and the space, so this demands at least one character of reason
  // after them.
  EXPECT_GT(Result.Error.size(), State.Settings_File().size() + 2);
}

// A raw control character in Fenrik.xml makes the whole file unreadable: the
// next start would silently lose every setting. The save is refused instead.
TEST_F(Settings_File_Test, Refuses_A_Text_That_Xml_Cannot_Hold_And_Keeps_The_Old_File) {
  // Each text holds a character outside the set that XML 1.0 allows. Field is a pointer to a
  // member, so one loop can spoil a different setting each time, and Element is the name that the
  // message must mention to tell the user which one it was.
  const struct {
    const char *What;
    QString TProgram_State::*Field;
    QString Text;
    const char *Element;
  } Cases[] = {
      {"control character", &TProgram_State::Active_Conf_Name, QStringLiteral("Stage") + QChar(1), "projectname"},
      {"lone surrogate", &TProgram_State::Active_Conf_Name, QStringLiteral("A") + QChar(0xD800), "projectname"},
      {"U+FFFF", &TProgram_State::Last_IP_Address, QString(QChar(0xFFFF)), "ipaddress"},
      {"escape", &TProgram_State::Language_Name, QStringLiteral("Ital") + QChar(0x1B), "language"},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.What);
    Write_File(Full_File);
    // Works on a copy, so State stays storable for the next case and for the save after the loop.
    TProgram_State Bad = State;
    Bad.*C.Field = C.Text;
    ASSERT_TRUE(Unstorable_Setting(Bad).has_value());
    const TSave_Result Result = Save_Setting(Bad);
    EXPECT_FALSE(Result.Ok);
    EXPECT_TRUE(Result.Error.startsWith(QDir::toNativeSeparators(State.Settings_File()) + ": "));
    EXPECT_TRUE(Result.Error.contains(QString::fromLatin1(C.Element))) << Result.Error.toStdString();
    // The old content must survive in full, so a refused save may not have emptied the file first.
    EXPECT_EQ(Read_File(), Full_File);
  }
  // Tab, line feed and carriage return are XML's own: they are written.
  State.Active_Conf_Name = QStringLiteral("A\tB");
  EXPECT_FALSE(Unstorable_Setting(State).has_value());
  EXPECT_TRUE(Save_Setting(State).Ok);
}

}  // namespace
