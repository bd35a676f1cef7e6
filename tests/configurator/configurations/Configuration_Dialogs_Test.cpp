/*
 * Drives the dialogs for making and opening a configuration as a user would, with key presses and
 * mouse clicks, and checks the program state, the window labels and the folders on disk. Try_New
 * and Try_Open hand a callback to When_Modal_Shows before they click the main window's button,
 * because the callback has to act while the dialog is up. It fills an attempt record, which the
 * helper returns straight after the click. The tests then compare that record with the fixture's
 * State and with the temporary folder Dir.
 */
#include "configurator/configurations/UNew_Project.h"
#include "configurator/configurations/UOpenConf.h"
#include "configurator/state/Program_State.h"
#include "configurator/state/Settings_File.h"
#include "configurator/shell/UFenrikeFirmWare.h"
#include "configurator/widgets/ULb_Button.h"

#include "support/Main_Window_Fixture.h"
#include "support/Modal_Closer.h"
#include "support/Recording_Prompt.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

using Configuration_Dialogs_Test = Main_Window_Fixture;

// Types Name into the new dialog that Btn_New opens, then presses Enter or OK;
// returns the errors shown while the dialog was open and whether it stayed open.
struct New_Attempt {
  // Copied from the prompt inside the callback, so it also holds errors left from an earlier
  // attempt unless the caller clears Ask.Errors first.
  QStringList Errors;
  bool Stayed_Open = false;
  // Text of the name field after the confirmation; a refusal has to leave it as it was typed.
  QString Field_After;
};

// The callback holds A by reference, so A has to outlive the click on Btn_New that sets the
// callback off.
New_Attempt Try_New(TFFenrikeFirmWare &W, Recording_Prompt &Ask, const QString &Name, bool Use_Enter) {
  New_Attempt A;
  When_Modal_Shows([&](QWidget *Modal) {
    auto *D = qobject_cast<TFNew_Project *>(Modal);
    // ASSERT_NE leaves the lambda alone, not the test: with another kind of dialog the caller goes
    // on with an A that still has its defaults.
    ASSERT_NE(D, nullptr);
    // Checked at each opening, so a name refused in the attempt before, such as "Taken", would
    // show up here if it were still in the field.
    EXPECT_TRUE(D->E_New_Proj->text().isEmpty());
    // QTest sends its keys straight to the widget it is given, so the typing below would work
    // without the focus; this check is what notices that a user could not type at once.
    EXPECT_EQ(D->focusWidget(), D->E_New_Proj);
    // A name with a character no key types comes from the clipboard.
    if (std::all_of(Name.begin(), Name.end(), [](QChar C) { return C.isPrint(); })) {
      // An empty name also comes here, since all_of is true for an empty range; keyClicks then
      // types nothing and the field stays empty.
      QTest::keyClicks(D->E_New_Proj, Name);
    } else {
      QGuiApplication::clipboard()->setText(Name);
      QTest::keyClick(D->E_New_Proj, Qt::Key_V, Qt::ControlModifier);
      // Shows that the paste kept the unprintable character. Had the field dropped it, a plain
      // valid name would be confirmed and the refusal would go untested.
      EXPECT_EQ(D->E_New_Proj->text(), Name);
    }
    if (Use_Enter)
      QTest::keyClick(D->E_New_Proj, Qt::Key_Return);
    else
      QTest::mouseClick(D->Btn_OK, Qt::LeftButton);
    // Taken right after the confirmation, while the dialog object can still be asked whether it is
    // visible.
    A.Errors = Ask.Errors;
    A.Stayed_Open = D->isVisible();
    A.Field_After = D->E_New_Proj->text();
  });
  QTest::mouseClick(W.Btn_New, Qt::LeftButton);
  return A;
}

TEST_F(Configuration_Dialogs_Test, Creating_A_Configuration_Activates_It) {
  TFFenrikeFirmWare &W = Start();
  // Both rounds use one window, so the second creation starts with "By OK" active and has to
  // replace it.
  for (bool Use_Enter : {false, true}) {
    Ask.Errors.clear();
    const QString Name = Use_Enter ? QStringLiteral("By Enter") : QStringLiteral("By OK");
    const New_Attempt A = Try_New(W, Ask, Name, Use_Enter);
    EXPECT_TRUE(A.Errors.isEmpty());
    EXPECT_FALSE(A.Stayed_Open);
    EXPECT_TRUE(QFileInfo(Dir.filePath(QStringLiteral("PROJECTS/") + Name + QStringLiteral("/bin"))).isDir());
    EXPECT_EQ(State.Active_Conf_Name, Name);
    EXPECT_EQ(W.L_Name_Conf->text(), QStringLiteral("Opened Configuration of the Converter : "));
    EXPECT_EQ(W.L_Name_Conf_L2->text(), Name);
  }
  // Stored only at the next save.
  EXPECT_FALSE(QFileInfo::exists(Dir.filePath(QStringLiteral("Fenrik.xml"))));
  // Closing the window is what writes the settings. "By Enter" was created last, so it is the name
  // expected in the file.
  W.close();
  QFile F(Dir.filePath(QStringLiteral("Fenrik.xml")));
  ASSERT_TRUE(F.open(QIODevice::ReadOnly));
  EXPECT_TRUE(F.readAll().contains("<projectname>By Enter</projectname>"));
}

TEST_F(Configuration_Dialogs_Test, Each_Refusal_Keeps_The_Dialog_Open_With_The_Name) {
  Make_Folder(QStringLiteral("PROJECTS/Taken"));
  TFFenrikeFirmWare &W = Start();
  // The empty name is tried with Enter and with OK, as both ways of confirming have to reach the
  // same check.
  const struct {
    QString Name;
    bool Use_Enter;
    QString Error;
  } Cases[] = {
      {QString(), true, QStringLiteral("Error! Name Project is not valid\nType a name for the new configuration.")},
      {QString(), false, QStringLiteral("Error! Name Project is not valid\nType a name for the new configuration.")},
      {QStringLiteral("Taken"), false,
       QStringLiteral("Error! Name project is not valid because directory already exists")},
      {QStringLiteral(".."), true,
       QStringLiteral("Error! Name project is not valid\nThe name cannot be . or .. and cannot hold / or \\ or a drive.")},
      {QStringLiteral("../../outside"), false,
       QStringLiteral("Error! Name project is not valid\nThe name cannot be . or .. and cannot hold / or \\ or a drive.")},
      {QStringLiteral("Taken "), false,
       QStringLiteral("Error! Name project is not valid\nThe name ends with a blank, which cannot be seen in the field.")},
  };
  for (const auto &C : Cases) {
    Ask.Errors.clear();
    const New_Attempt A = Try_New(W, Ask, C.Name, C.Use_Enter);
    // Compares the whole list, so a second message for the same refusal fails as well.
    EXPECT_EQ(A.Errors, QStringList{C.Error}) << C.Name.toStdString();
    EXPECT_TRUE(A.Stayed_Open);
    EXPECT_EQ(A.Field_After, C.Name);
  }
  EXPECT_FALSE(State.Is_Conf_Active());
  EXPECT_EQ(W.L_Name_Conf->text(), QStringLiteral("None Configuration Opened "));
  EXPECT_FALSE(QFileInfo::exists(Dir.filePath(QStringLiteral("outside"))));
  // From PROJECTS, "../../outside" climbs two levels and would land beside the temporary folder,
  // which is the place looked at here. The line above looks one level lower, inside the temporary
  // folder.
  EXPECT_FALSE(QFileInfo::exists(QDir(Dir.path()).absoluteFilePath(QStringLiteral("../outside"))));
}

struct Open_Attempt {
  // Row texts in the order of the list, read before the click on a row or a button.
  QStringList Listed;
  // Text of the current row when the dialog appears, or empty when there is none; a later click on
  // a row does not change it.
  QString Preselected;
};

// Opens the open dialog from Btn_Open, optionally clicks row Click_Row, and
// closes it with OK or Cancel.
Open_Attempt Try_Open(TFFenrikeFirmWare &W, bool Press_OK, int Click_Row = -1) {
  Open_Attempt A;
  When_Modal_Shows([&](QWidget *Modal) {
    auto *D = qobject_cast<TFOpenConf *>(Modal);
    ASSERT_NE(D, nullptr);
    for (int I = 0; I < D->ListBox1->count(); ++I)
      A.Listed << D->ListBox1->item(I)->text();
    A.Preselected = D->ListBox1->currentItem() ? D->ListBox1->currentItem()->text() : QString();
    // Name_Conf has to agree with the highlighted row before anything is clicked, and be empty for
    // an empty list; otherwise OK without a click could open something else than the row shown.
    EXPECT_EQ(D->Name_Conf, A.Preselected);
    if (Click_Row >= 0) {
      // visualItemRect gives viewport coordinates, which is why the click goes to the viewport and
      // not to the list widget itself.
      const QRect Cell = D->ListBox1->visualItemRect(D->ListBox1->item(Click_Row));
      QTest::mouseClick(D->ListBox1->viewport(), Qt::LeftButton, {}, Cell.center());
    }
    QTest::mouseClick(Press_OK ? D->Btn_OK : D->Btn_Cancel, Qt::LeftButton);
  });
  QTest::mouseClick(W.Btn_Open, Qt::LeftButton);
  return A;
}

TEST_F(Configuration_Dialogs_Test, Opening_With_No_Configurations_Leaves_None_Active) {
  Make_Folder(QStringLiteral("PROJECTS/Gone"));
  // Has to be stored before Start, which activates the stored configuration, as the assertion on
  // State below confirms.
  Store_Settings("<Conf_Settings><lastproj><projectname>Gone</projectname></lastproj></Conf_Settings>");
  TFFenrikeFirmWare &W = Start();
  ASSERT_TRUE(State.Is_Conf_Active());
  // Removes the folder behind the running program's back, so the list is empty while a
  // configuration is still active. OK then has to clear the active one, not keep a name without a
  // folder.
  ASSERT_TRUE(QDir(Dir.filePath(QStringLiteral("PROJECTS/Gone"))).removeRecursively());
  const Open_Attempt A = Try_Open(W, true);
  EXPECT_TRUE(A.Listed.isEmpty());
  EXPECT_FALSE(State.Is_Conf_Active());
  EXPECT_EQ(State.Active_Conf_Name, QString());
  EXPECT_EQ(W.L_Name_Conf->text(), QStringLiteral("None Configuration Opened "));
  EXPECT_EQ(W.L_Name_Conf_L2->text(), QStringLiteral("Use Step1 to open or create new configuration"));
}

TEST_F(Configuration_Dialogs_Test, A_Stored_Name_In_Other_Capitals_Opens_The_Folder_As_Spelt) {
  Make_Folder(QStringLiteral("PROJECTS/Other"));
  Make_Folder(QStringLiteral("PROJECTS/Hall A"));
  TFFenrikeFirmWare &W = Start();
  // The settings stored the name in other capitals than the folder has.
  Activate_Conf(State, QStringLiteral("HALL a"));
  // No row is clicked: the case-blind match alone has to pick "Hall A". Where "Other" is listed
  // first, a plain fallback to the first row would fail here.
  const Open_Attempt A = Try_Open(W, true);
  EXPECT_EQ(A.Preselected, QStringLiteral("Hall A"));
  EXPECT_EQ(State.Active_Conf_Name, QStringLiteral("Hall A"));
  EXPECT_EQ(State.Active_Conf_Dir, Dir.filePath(QStringLiteral("PROJECTS/Hall A")));
  // The file paths are derived from the folder, so they too have to be rebuilt with its own
  // spelling; on a case-sensitive disk "HALL a" would lead nowhere.
  EXPECT_EQ(State.Files.DMX_Def_Val_File,
            Dir.filePath(QStringLiteral("PROJECTS/Hall A/DMX_Default_Values.xml")));
  EXPECT_EQ(W.L_Name_Conf_L2->text(), QStringLiteral("Hall A"));
}

TEST_F(Configuration_Dialogs_Test, With_None_Active_The_First_Is_Preselected_And_A_Click_Chooses) {
  for (const char *Name : {"One", "Two", "Three"})
    Make_Folder(QStringLiteral("PROJECTS/") + QString::fromLatin1(Name));
  TFFenrikeFirmWare &W = Start();
  Open_Attempt A = Try_Open(W, false);
  // Guards the use of first() below. The names are compared with what was listed, not with fixed
  // ones, because the list's order is not known here.
  ASSERT_EQ(A.Listed.size(), 3);
  EXPECT_EQ(A.Preselected, A.Listed.first());
  EXPECT_FALSE(State.Is_Conf_Active());  // Cancel changes nothing

  A = Try_Open(W, true, 2);
  EXPECT_EQ(State.Active_Conf_Name, A.Listed[2]);
  EXPECT_EQ(W.L_Name_Conf_L2->text(), A.Listed[2]);
}

TEST_F(Configuration_Dialogs_Test, Dialog_Texts_Follow_The_Language) {
  TFFenrikeFirmWare &W = Start();
  EXPECT_EQ(W.FNew_Project->windowTitle(), QStringLiteral("Create New Configuration"));
  EXPECT_EQ(W.FNew_Project->Label1->text(), QStringLiteral("Name of the new Configuration"));
  EXPECT_EQ(W.FNew_Project->L_SW_Code->text(), QStringLiteral("QL-5120"));
  EXPECT_EQ(W.FOpenConf->Label1->text(), QStringLiteral("List of Avaliable Configurations"));
  EXPECT_EQ(W.FOpenConf->Btn_OK->toolTip(), QStringLiteral("Open the Selected Configuration"));
  // Changes two table entries in place, as another language would; Change_Language then has to
  // carry them into dialogs that were already built.
  State.String_Table[102] = QStringLiteral("Nome della nuova configurazione");
  State.String_Table[200] = QStringLiteral("Apri configurazione");
  W.Change_Language();
  EXPECT_EQ(W.FNew_Project->Label1->text(), QStringLiteral("Nome della nuova configurazione"));
  EXPECT_EQ(W.FOpenConf->windowTitle(), QStringLiteral("Apri configurazione"));
  EXPECT_EQ(W.FNew_Project->size(), QSize(331, 162));
}

// A case-sensitive disk holds both: the active one stays active through OK.
TEST_F(Configuration_Dialogs_Test, The_Exact_Name_Is_Preselected_Before_Other_Capitals) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows' disks do not tell capitals apart: the two folders are one";
#endif
  Make_Folder(QStringLiteral("PROJECTS/stage"));
  Make_Folder(QStringLiteral("PROJECTS/Stage"));
  TFFenrikeFirmWare &W = Start();
  Activate_Conf(State, QStringLiteral("Stage"));
  const Open_Attempt A = Try_Open(W, true);
  EXPECT_EQ(A.Preselected, QStringLiteral("Stage"));
  EXPECT_EQ(State.Active_Conf_Name, QStringLiteral("Stage"));
  EXPECT_EQ(State.Active_Conf_Dir, Dir.filePath(QStringLiteral("PROJECTS/Stage")));
}

// A name pasted with a control character: refused, and the settings written
// at close stay readable.
TEST_F(Configuration_Dialogs_Test, A_Pasted_Control_Character_Gets_Error_105_With_Why_And_The_Settings_Survive) {
  TFFenrikeFirmWare &W = Start();
  const New_Attempt A = Try_New(W, Ask, QStringLiteral("Stage") + QChar(1), false);
  EXPECT_EQ(A.Errors, QStringList{QStringLiteral("Error! Name project is not valid\n") + State.Str(123)});
  EXPECT_TRUE(A.Stayed_Open);
  EXPECT_TRUE(QDir(State.Projects_Dir).isEmpty());
  // A changed value to look for after the restart. It is read back into a fresh state, so it
  // cannot be left over from the one in memory.
  State.Language_Name = QStringLiteral("Italian");
  W.close();
  TProgram_State Next;
  Next.Program_Dir = Dir.path();
  Read_Setting(Next);
  EXPECT_EQ(Next.Language_Name, QStringLiteral("Italian"));
}

}  // namespace
