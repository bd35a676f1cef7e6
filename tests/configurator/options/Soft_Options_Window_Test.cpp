// The software options window, driven offscreen: the language pages, the
// language question and its effects, the connection boxes, the manual check,
// and what OK and Cancel leave in the program state and on Timer_Update.

#include "configurator/configurations/UNew_Project.h"
#include "configurator/language/Language_File.h"
#include "configurator/language/String_Table.h"
#include "configurator/state/Program_State.h"
#include "configurator/widgets/ULb_Button.h"
#include "configurator/shell/USoftOptions.h"
#include "configurator/shell/Update_Timer.h"

#include "support/Canned_Version_Query.h"
#include "support/Recording_Prompt.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// A language file that sets the texts these tests look at.
QByteArray Italian_File() {
  return QStringLiteral("\xFEFF; test\r\n"
                        "STR0100 = Crea nuova configurazione\r\n"
                        "STR0300 = Opzioni del software\r\n"
                        "STR0304 = Lingua selezionata : \u00B6\r\n"
                        "STR0305 = Pagina \u00B6\r\n"
                        "STR0306 = \u00B6 di \u00B6\r\n"
                        "STR0312 = Conferma\r\n"
                        "STR0315 = Nessun aggiornamento\r\n"
                        "STR0324 = File della lingua illeggibile.\r\n")
      .toUtf8();
}

// Builds both windows on a fresh state and an empty language folder but shows neither, so a test
// can still write files and set options before it calls Open.
class Soft_Options_Test : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test works on a missing
    // folder.
    ASSERT_TRUE(Dir.isValid());
    State.Language_Dir = Dir.path();
    Load_Default_Strings(State.String_Table);
    State.Maker_Site.Server_Host = QStringLiteral("127.0.0.1:8080");
    // Sets the interval without starting the timer, so a timer found running was started by the
    // test or by the window.
    Timer.setInterval(First_Update_Interval_Ms);
    New_Project = std::make_unique<TFNew_Project>(State, Ask, nullptr);
    // What the main window's Change_Language does for these two windows.
    W = std::make_unique<TFSoftOptions>(State, Ask, Links, Query, Timer,
                                        [this] {
                                          // Counts the refreshes, so that a test can tell a change
                                          // that was refused from one that was carried out. W is
                                          // still null while its constructor runs, so the callback
                                          // must not be called from there.
                                          ++Language_Changes;
                                          W->Set_Lang();
                                          New_Project->Set_Lang();
                                        },
                                        nullptr);
  }

  // The default content is a lone comment line: enough for the name to be listed, while no text
  // changes. A failed ASSERT leaves this helper only, and the test that called it runs on.
  void Write(const QString &Name, const QByteArray &Bytes = "; no entries\r\n") {
    QFile F(Dir.filePath(Name));
    ASSERT_TRUE(F.open(QIODevice::WriteOnly)) << qPrintable(Name);
    F.write(Bytes);
  }

  // One colour all over lets a single pixel tell which picture a slot shows.
  void Write_Flag(const QString &Name, const QColor &Colour) {
    QImage Flag(48, 32, QImage::Format_RGB32);
    Flag.fill(Colour);
    ASSERT_TRUE(Flag.save(Dir.filePath(Name), "BMP"));
  }

  // FormShow runs first, so the controls hold the stored state when the window appears. A second
  // call on a window that is still open counts as a new showing and reads the folder again.
  void Open() {
    W->FormShow();
    W->show();
  }

  // The names of the slots shown, in slot order.
  QStringList Shown_Slots() const {
    // isHidden asks whether the label itself was hidden. isVisible would also be false for a slot
    // whose page or window is not on screen.
    QStringList Names;
    for (QLabel *L : W->L_L)
      if (!L->isHidden())
        Names << L->text();
    return Names;
  }

  // Gives an invalid colour for a hidden or empty slot, which equals none of the flag colours.
  // Otherwise it takes the middle pixel, (24, 16) in a picture of 48 by 32.
  QColor Flag_Colour(int Slot) const {
    const QPixmap Picture = W->I_L[Slot]->pixmap();
    if (W->I_L[Slot]->isHidden() || Picture.isNull())
      return {};
    return Picture.toImage().pixelColor(Picture.width() / 2, Picture.height() / 2);
  }

  // Without a position the click lands in the middle of the control.
  static void Click(QWidget *Control) { QTest::mouseClick(Control, Qt::LeftButton); }
  // A check box takes clicks on its box and its text only.
  static void Click_Box(QCheckBox *Box) { QTest::mouseClick(Box, Qt::LeftButton, {}, QPoint(6, Box->height() / 2)); }

  // Members are destroyed in reverse order, so the two windows must stay below the state, the
  // doubles and the timer that they are built on.
  QTemporaryDir Dir;
  TProgram_State State;
  Recording_Prompt Ask;
  Recording_Links Links;
  Canned_Version_Query Query;
  QTimer Timer;
  int Language_Changes = 0;
  std::unique_ptr<TFNew_Project> New_Project;
  std::unique_ptr<TFSoftOptions> W;
};

TEST_F(Soft_Options_Test, Has_Three_Pages_And_Hides_The_Fourth) {
  Open();
  EXPECT_EQ(W->size(), QSize(509, 373));
  EXPECT_EQ(W->windowTitle(), QStringLiteral("Software Options"));
  EXPECT_EQ(W->L_SW_Code->text(), QStringLiteral("QL-5120"));
  EXPECT_EQ(W->L_SW_Desc->text(), QStringLiteral("Software Options"));
  QTabWidget &Pages = *W->PC_Options;
  // The hidden page still counts, which is why there are four pages but three visible tabs.
  ASSERT_EQ(Pages.count(), 4);
  EXPECT_EQ(Pages.widget(0), W->TS_Language);
  EXPECT_EQ(Pages.widget(1), W->TS_Con_Options);
  EXPECT_EQ(Pages.widget(2), W->TS_Soft_Settings);
  EXPECT_EQ(Pages.tabText(0), QStringLiteral("Language"));
  EXPECT_EQ(Pages.tabText(1), QStringLiteral("Connection Options"));
  EXPECT_EQ(Pages.tabText(2), QStringLiteral("Software Settings"));
  for (int I = 0; I < 3; ++I)
    EXPECT_TRUE(Pages.isTabVisible(I));
  EXPECT_FALSE(Pages.isTabVisible(Pages.indexOf(W->TS_Other)));
  EXPECT_EQ(W->Btn_OK->text(), QStringLiteral("OK"));
  EXPECT_EQ(W->Btn_Cancel->text(), QStringLiteral("Cancel"));
  EXPECT_EQ(W->CB_En_Con->text(), QStringLiteral("Enable Internet Connection"));
  EXPECT_EQ(W->CB_DoubleClick_Auto_Size->text(), QStringLiteral("Enable Auto Size of Table Columns by Double Click"));
}

TEST_F(Soft_Options_Test, Every_Showing_Starts_From_The_Stored_State) {
  // The stored language is shown even when its file is gone and the table is
  // English.
  State.Language_Name = QStringLiteral("Italian");
  // One option of each pair is on and the other off, so a box wired to its neighbour's option
  // would show.
  State.Opt_Enable_Internet = true;
  State.Opt_Jump_Field_Tables = true;
  Open();
  EXPECT_EQ(W->L_Sel_Lang->text(), QStringLiteral("Selected Language : Italian"));
  EXPECT_EQ(W->PC_Options->currentWidget(), W->TS_Language);
  EXPECT_TRUE(W->LL_Check_Update->isHidden());
  EXPECT_TRUE(W->CB_En_Con->isChecked());
  EXPECT_FALSE(W->CB_Update->isChecked());
  EXPECT_TRUE(W->CB_Soft_Set_Jump_Table->isChecked());
  EXPECT_FALSE(W->CB_DoubleClick_Auto_Size->isChecked());

  // Edits of a cancelled showing do not survive it.
  W->PC_Options->setCurrentWidget(W->TS_Soft_Settings);
  Click_Box(W->CB_DoubleClick_Auto_Size);
  // A user can click only on the page in front, so the test turns to a page before it clicks
  // there.
  W->PC_Options->setCurrentWidget(W->TS_Con_Options);
  Click_Box(W->CB_En_Con);
  // Makes sure the click arrived. Had it missed, the box would be ticked after reopening anyway
  // and the check below would prove nothing.
  ASSERT_FALSE(W->CB_En_Con->isChecked());
  Click(W->Btn_Cancel);
  Open();
  EXPECT_EQ(W->PC_Options->currentWidget(), W->TS_Language);
  // Ticked again because the showing reads the state, which Cancel left as it was.
  EXPECT_TRUE(W->CB_En_Con->isChecked());
  EXPECT_FALSE(W->CB_DoubleClick_Auto_Size->isChecked());
}

TEST_F(Soft_Options_Test, Seven_Languages_Make_Two_Pages) {
  // Seven files for six slots, written out of order and in mixed case. "dutch" is expected between
  // "Czech" and "English"; a sort by character code would put it behind "Italian".
  for (const char *Name : {"Greek", "dutch", "Italian", "Czech", "English", "french", "Bulgarian"})
    Write(QString::fromLatin1(Name) + QStringLiteral(".lng"));
  Open();
  EXPECT_EQ(W->L_Page_Lang->text(), QStringLiteral("Page 1 / 2"));
  EXPECT_EQ(Shown_Slots(), (QStringList{"Bulgarian", "Czech", "dutch", "English", "french", "Greek"}));
  EXPECT_TRUE(W->Btn_Prev->isHidden());
  EXPECT_FALSE(W->Btn_Next->isHidden());

  Click(W->Btn_Next);
  // Pages count from 1, as in the label.
  EXPECT_EQ(W->Show_Page, 2);
  EXPECT_EQ(W->L_Page_Lang->text(), QStringLiteral("Page 2 / 2"));
  // The seventh name moves into the first slot, since slots are filled afresh from the top on each
  // of the two pages.
  EXPECT_EQ(Shown_Slots(), QStringList{QStringLiteral("Italian")});
  EXPECT_FALSE(W->L_L[0]->isHidden());
  // The other five slots must be hidden and not keep the names and pictures of page one.
  for (int I = 1; I < 6; ++I)
    EXPECT_TRUE(W->I_L[I]->isHidden() && W->L_L[I]->isHidden()) << "slot " << I + 1;
  EXPECT_TRUE(W->Btn_Next->isHidden());
  EXPECT_FALSE(W->Btn_Prev->isHidden());

  Click(W->Btn_Prev);
  EXPECT_EQ(W->L_Page_Lang->text(), QStringLiteral("Page 1 / 2"));
  EXPECT_EQ(Shown_Slots().size(), 6);
  EXPECT_TRUE(W->Btn_Prev->isHidden());
}

// The boundary case: six files fill the page exactly and must not open an empty second one.
TEST_F(Soft_Options_Test, Six_Languages_Fit_One_Page) {
  for (const char *Name : {"A", "B", "C", "D", "E", "F"})
    Write(QString::fromLatin1(Name) + QStringLiteral(".lng"));
  Open();
  EXPECT_EQ(W->L_Page_Lang->text(), QStringLiteral("Page 1 / 1"));
  EXPECT_EQ(Shown_Slots(), (QStringList{"A", "B", "C", "D", "E", "F"}));
  EXPECT_TRUE(W->Btn_Prev->isHidden());
  EXPECT_TRUE(W->Btn_Next->isHidden());
}

TEST_F(Soft_Options_Test, With_No_Language_File_No_Slot_And_No_Page_To_Turn) {
  Open();
  EXPECT_TRUE(Shown_Slots().isEmpty());
  for (QLabel *Picture : W->I_L)
    EXPECT_TRUE(Picture->isHidden());
  // With nothing listed both numbers are 0, so there is no page 1 to speak of.
  EXPECT_EQ(W->L_Page_Lang->text(), QStringLiteral("Page 0 / 0"));
  EXPECT_TRUE(W->Btn_Prev->isHidden());
  EXPECT_TRUE(W->Btn_Next->isHidden());
}

TEST_F(Soft_Options_Test, A_Read_Only_Language_Is_Not_Offered) {
  Write(QStringLiteral("German.lng"));
  Write(QStringLiteral("Italian.lng"));
  // Leaves the owner the right to read and takes away the right to write, so the file could be
  // loaded but is still not listed.
  ASSERT_TRUE(QFile::setPermissions(Dir.filePath(QStringLiteral("Italian.lng")), QFile::ReadOwner));
  Open();
  EXPECT_EQ(Shown_Slots(), QStringList{QStringLiteral("German")});
}

TEST_F(Soft_Options_Test, Flags_Fall_Back_To_The_Default_Flag_Then_To_None) {
  // One language for each case: Broken has a picture of its own that cannot be decoded, German has
  // none, and Italian has a good one.
  for (const char *Name : {"Broken", "German", "Italian"})
    Write(QString::fromLatin1(Name) + QStringLiteral(".lng"));
  Write_Flag(QStringLiteral("Italian.bmp"), Qt::green);
  Write_Flag(QStringLiteral("DefaultFlag.bmp"), Qt::blue);
  // Starts with the letters of a BMP signature, so the file passes for a bitmap until its contents
  // are decoded.
  Write(QStringLiteral("Broken.bmp"), "BM not a picture");
  Open();
  ASSERT_EQ(Shown_Slots(), (QStringList{"Broken", "German", "Italian"}));
  EXPECT_EQ(Flag_Colour(0), QColor(Qt::blue));
  EXPECT_EQ(Flag_Colour(1), QColor(Qt::blue));
  EXPECT_EQ(Flag_Colour(2), QColor(Qt::green));
  EXPECT_EQ(W->I_L[2]->pixmap().size(), QSize(48, 32));

  ASSERT_TRUE(QFile::remove(Dir.filePath(QStringLiteral("DefaultFlag.bmp"))));
  // Shows the window again without closing it. The flags have to be looked up anew, or the deleted
  // default flag would still appear.
  Open();
  EXPECT_TRUE(W->I_L[0]->isHidden());
  EXPECT_TRUE(W->I_L[1]->isHidden());
  EXPECT_FALSE(W->L_L[1]->isHidden()) << "the name stays without a picture";
  EXPECT_EQ(Flag_Colour(2), QColor(Qt::green));
}

TEST_F(Soft_Options_Test, The_Question_Names_Both_Languages_And_No_Changes_Nothing) {
  Write(QStringLiteral("Italian.lng"), Italian_File());
  Open();
  // A copy of the whole table, so that a change to even one entry is noticed after the refusal.
  const QStringList Before = State.String_Table;
  Ask.Answers = {false};
  // Italian is the single file in the folder and so sits in the first slot. English has no file
  // here, yet the question names it, because the old name comes from the state and not from the
  // list.
  Click(W->L_L[0]);
  EXPECT_EQ(Ask.Questions, QStringList{QStringLiteral("Do you want to change the Language from English to Italian?")});
  EXPECT_EQ(State.String_Table, Before);
  EXPECT_EQ(Language_Changes, 0);
  EXPECT_EQ(W->Language_In_Use, QStringLiteral("English"));
  EXPECT_EQ(W->L_Sel_Lang->text(), QStringLiteral("Selected Language : English"));
}

TEST_F(Soft_Options_Test, The_Language_In_Use_Is_Asked_For_Too_And_Read_Again) {
  Write(QStringLiteral("Italian.lng"), Italian_File());
  // Sets the name alone and leaves the table English. The Italian title at the end can therefore
  // come only from the file being read after the click.
  State.Language_Name = QStringLiteral("Italian");
  Open();
  Ask.Answers = {true};
  Click(W->I_L[0]);
  EXPECT_EQ(Ask.Questions, QStringList{QStringLiteral("Do you want to change the Language from Italian to Italian?")});
  EXPECT_EQ(Language_Changes, 1);
  EXPECT_EQ(State.Str(300), QStringLiteral("Opzioni del software"));
}

// A confirmed change shows at once in every window; OK keeps it, Cancel gives
// every window its old language back: the windows and Fenrik.xml agree.
TEST_F(Soft_Options_Test, A_Confirmed_Change_Shows_At_Once_And_Cancel_Gives_The_Old_Language_Back) {
  // This file has no entries, so going back to English gives the built-in texts. It also puts
  // English in slot 0 and Italian in slot 1.
  Write(QStringLiteral("English.lng"));
  Write(QStringLiteral("Italian.lng"), Italian_File());
  Open();
  ASSERT_EQ(Shown_Slots(), (QStringList{"English", "Italian"}));
  Ask.Answers = {true};
  Click(W->I_L[1]);  // the picture chooses as the name does
  EXPECT_EQ(Ask.Questions, QStringList{QStringLiteral("Do you want to change the Language from English to Italian?")});
  EXPECT_EQ(Language_Changes, 1);
  // Language_In_Use follows the confirmed click at once, while State.Language_Name below waits for
  // OK. Cancel needs the stored name to know where to return to.
  EXPECT_EQ(W->Language_In_Use, QStringLiteral("Italian"));
  EXPECT_EQ(W->windowTitle(), QStringLiteral("Opzioni del software"));
  EXPECT_EQ(W->L_Sel_Lang->text(), QStringLiteral("Lingua selezionata : Italian"));
  EXPECT_EQ(W->L_Page_Lang->text(), QStringLiteral("Pagina 1 di 1"));
  EXPECT_EQ(W->Btn_OK->text(), QStringLiteral("Conferma"));
  // This window is refreshed by the callback alone, so its title shows that the callback ran after
  // the new table was loaded.
  EXPECT_EQ(New_Project->windowTitle(), QStringLiteral("Crea nuova configurazione"));
  // Entries the file leaves out are English, not what was there before.
  EXPECT_EQ(W->Btn_Cancel->text(), QStringLiteral("Cancel"));
  EXPECT_EQ(State.Language_Name, QStringLiteral("English")) << "changes only on OK";

  Click(W->Btn_Cancel);
  EXPECT_EQ(W->result(), QDialog::Rejected);
  EXPECT_EQ(State.Language_Name, QStringLiteral("English"));
  EXPECT_EQ(Language_Changes, 2) << "every window is refreshed again";
  EXPECT_EQ(New_Project->windowTitle(), QStringLiteral("Create New Configuration"));
  // The table itself is back as well, not just the titles: this entry read "Conferma" a moment
  // ago.
  EXPECT_EQ(State.Str(312), QStringLiteral("OK"));

  // The next showing names the language that the windows speak.
  Open();
  EXPECT_EQ(W->L_Sel_Lang->text(), QStringLiteral("Selected Language : English"));
  EXPECT_EQ(W->windowTitle(), QStringLiteral("Software Options"));

  // Esc and the close box cancel the same way; a showing without a change
  // refreshes nothing.
  for (const bool By_Esc : {true, false}) {
    // Each round has to confirm the change again, since the cancel before it brought English back.
    Open();
    Ask.Answers = {true};
    Click(W->I_L[1]);
    // Without this the title check after closing would also pass if the change had never taken
    // place.
    ASSERT_EQ(New_Project->windowTitle(), QStringLiteral("Crea nuova configurazione"));
    if (By_Esc)
      QTest::keyClick(W.get(), Qt::Key_Escape);
    else
      W->close();
    EXPECT_FALSE(W->isVisible());
    EXPECT_EQ(New_Project->windowTitle(), QStringLiteral("Create New Configuration")) << By_Esc;
  }
  // Compares with the count so far, so the refreshes made by the rounds above do not matter.
  const int Changes = Language_Changes;
  Open();
  Click(W->Btn_Cancel);
  EXPECT_EQ(Language_Changes, Changes);

  // OK keeps the new language.
  Open();
  Ask.Answers = {true};
  Click(W->I_L[1]);
  Click(W->Btn_OK);
  // Only now does the stored name move, and the windows keep the texts they already showed.
  EXPECT_EQ(State.Language_Name, QStringLiteral("Italian"));
  EXPECT_EQ(New_Project->windowTitle(), QStringLiteral("Crea nuova configurazione"));
}

TEST_F(Soft_Options_Test, A_Change_On_Page_Two_Stays_On_Page_Two) {
  // These six fill page one, which leaves Italian as the seventh name, alone on page two.
  for (const char *Name : {"A", "B", "C", "D", "E", "F"})
    Write(QString::fromLatin1(Name) + QStringLiteral(".lng"));
  Write(QStringLiteral("Italian.lng"), Italian_File());
  Open();
  Click(W->Btn_Next);
  Ask.Answers = {true};
  // The first slot now means the seventh file. A click that ignored the page would ask about "A"
  // instead.
  Click(W->L_L[0]);
  EXPECT_EQ(Ask.Questions, QStringList{QStringLiteral("Do you want to change the Language from English to Italian?")});
  // The refresh after the change runs Set_Lang, which must redraw the current page and not jump
  // back to the first.
  EXPECT_EQ(W->Show_Page, 2);
  EXPECT_EQ(W->L_Page_Lang->text(), QStringLiteral("Pagina 2 di 2"));
  EXPECT_EQ(Shown_Slots(), QStringList{QStringLiteral("Italian")});
  EXPECT_TRUE(W->Btn_Next->isHidden());
  EXPECT_FALSE(W->Btn_Prev->isHidden());
}

TEST_F(Soft_Options_Test, A_Language_That_Cannot_Be_Read_Is_Chosen_In_English_And_Says_Why) {
  Write(QStringLiteral("German.lng"), "STR0300 = Software-Optionen\r\n");
  Write(QStringLiteral("Italian.lng"), Italian_File());
  State.Language_Name = QStringLiteral("Italian");
  // Brings the table and both windows to Italian by hand. The callback is not used for this, so
  // Language_Changes is still 0 and the one refresh counted below belongs to the click.
  Load_Language(State.String_Table, State.Language_Dir, State.Language_Name);
  W->Set_Lang();
  New_Project->Set_Lang();
  Open();
  // Listed a moment ago, German.lng is a folder now.
  ASSERT_TRUE(QFile::remove(Dir.filePath(QStringLiteral("German.lng"))));
  // A folder of that name exists but cannot be read as a file. That is reported, unlike the
  // vanished file in the next test.
  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("German.lng")));
  Ask.Answers = {true};
  // The slots still hold the listing made by Open, so German can be clicked although its file is
  // gone.
  Click(W->L_L[0]);
  EXPECT_EQ(Ask.Questions, QStringList{QStringLiteral("Do you want to change the Language from Italian to German?")});
  // Said in the language the user read when choosing, naming the file.
  EXPECT_EQ(Ask.Errors, QStringList{QStringLiteral("File della lingua illeggibile.\n") +
                                    QDir::toNativeSeparators(Dir.filePath(QStringLiteral("German.lng"))) +
                                    QStringLiteral(": a folder, not a file")});
  QStringList English;
  Load_Default_Strings(English);
  // Compares the whole table with the built-in texts, so no Italian entry may be left behind by
  // the failed read.
  EXPECT_EQ(State.String_Table, English);
  EXPECT_EQ(Language_Changes, 1);
  // The choice stands even though the texts are English, and OK stores it below.
  EXPECT_EQ(W->Language_In_Use, QStringLiteral("German"));
  EXPECT_EQ(W->L_Sel_Lang->text(), QStringLiteral("Selected Language : German"));
  EXPECT_EQ(W->windowTitle(), QStringLiteral("Software Options"));
  EXPECT_EQ(New_Project->windowTitle(), QStringLiteral("Create New Configuration"));

  Click(W->Btn_OK);
  EXPECT_EQ(State.Language_Name, QStringLiteral("German"));
}

TEST_F(Soft_Options_Test, A_Language_That_Vanished_Since_The_Listing_Gives_English_Without_A_Word) {
  // This title differs from the built-in "Software Options", so the window title tells whether
  // English.lng or the built-in table was used.
  Write(QStringLiteral("English.lng"), "STR0300 = Program Options\r\n");
  Write(QStringLiteral("Gone.lng"), Italian_File());
  Open();
  ASSERT_TRUE(QFile::remove(Dir.filePath(QStringLiteral("Gone.lng"))));
  Ask.Answers = {true};
  // "English" sorts before "Gone", which puts the vanished language in the second slot.
  Click(W->L_L[1]);
  EXPECT_EQ(Ask.Questions, QStringList{QStringLiteral("Do you want to change the Language from English to Gone?")});
  EXPECT_TRUE(Ask.Errors.isEmpty());
  EXPECT_EQ(Language_Changes, 1);
  EXPECT_EQ(W->Language_In_Use, QStringLiteral("Gone"));
  EXPECT_EQ(W->L_Sel_Lang->text(), QStringLiteral("Selected Language : Gone"));
  EXPECT_EQ(W->windowTitle(), QStringLiteral("Program Options")) << "English.lng applies";

  Click(W->Btn_OK);
  // The name is stored although its file is missing, just as for a file that cannot be read.
  EXPECT_EQ(State.Language_Name, QStringLiteral("Gone"));
}

// The two stored options that a showing starts from.
struct TBox_Case {
  bool Internet, Update;
};

// Adds a parameter to the fixture, so SetUp builds the windows afresh for each case.
class Connection_Boxes : public Soft_Options_Test, public ::testing::WithParamInterface<TBox_Case> {};

TEST_P(Connection_Boxes, Enable_Each_Other_As_Shown) {
  State.Opt_Enable_Internet = GetParam().Internet;
  State.Opt_Enable_Update = GetParam().Update;
  Open();
  // The update box depends on the internet box alone, while the check button needs both ticks.
  // With internet off and update on, the box is ticked but grey and the button is grey too.
  EXPECT_EQ(W->CB_Update->isEnabled(), GetParam().Internet);
  EXPECT_EQ(W->CB_Update->isChecked(), GetParam().Update) << "a disabled box keeps its tick";
  EXPECT_EQ(W->Btn_Check_Update->isEnabled(), GetParam().Internet && GetParam().Update);
}

// All four combinations of the two options.
INSTANTIATE_TEST_SUITE_P(Flags, Connection_Boxes,
                         ::testing::Values(TBox_Case{false, false}, TBox_Case{false, true}, TBox_Case{true, false},
                                           TBox_Case{true, true}));

TEST_F(Soft_Options_Test, Unticking_Internet_Keeps_The_Update_Tick_And_Stops_The_Timer) {
  State.Opt_Enable_Internet = true;
  State.Opt_Enable_Update = true;
  // Starts the timer by hand, as it would be running with both options on; otherwise its being
  // stopped by OK could not be seen.
  Set_Update_Timer(Timer, true);
  Open();
  W->PC_Options->setCurrentWidget(W->TS_Con_Options);
  ASSERT_TRUE(W->Btn_Check_Update->isEnabled());
  Click_Box(W->CB_En_Con);
  EXPECT_FALSE(W->CB_Update->isEnabled());
  EXPECT_TRUE(W->CB_Update->isChecked());
  EXPECT_FALSE(W->Btn_Check_Update->isEnabled());
  // The box is disabled by now, so this click must not take away its tick.
  Click_Box(W->CB_Update);
  EXPECT_TRUE(W->CB_Update->isChecked()) << "a disabled box takes no click";

  Click(W->Btn_OK);
  EXPECT_EQ(W->result(), QDialog::Accepted);
  // The two options are stored as ticked, independently of each other. The timer needs both and
  // therefore stops, while the update choice is kept for when internet is enabled again.
  EXPECT_FALSE(State.Opt_Enable_Internet);
  EXPECT_TRUE(State.Opt_Enable_Update);
  EXPECT_FALSE(Timer.isActive());
}

TEST_F(Soft_Options_Test, OK_Stores_The_Language_And_Every_Box) {
  Write(QStringLiteral("Italian.lng"), Italian_File());
  Open();
  Ask.Answers = {true};
  Click(W->L_L[0]);
  W->PC_Options->setCurrentWidget(W->TS_Con_Options);
  // The internet box has to come first: until it is ticked the update box is disabled and would
  // ignore the click that follows.
  Click_Box(W->CB_En_Con);
  Click_Box(W->CB_Update);
  EXPECT_TRUE(W->Btn_Check_Update->isEnabled());
  W->PC_Options->setCurrentWidget(W->TS_Soft_Settings);
  Click_Box(W->CB_Soft_Set_Jump_Table);
  Click_Box(W->CB_DoubleClick_Auto_Size);
  // Both boxes are ticked at this point, so a timer tied to the clicks and not to OK would already
  // be running.
  EXPECT_FALSE(Timer.isActive()) << "nothing applies before OK";

  Click(W->Btn_OK);
  EXPECT_EQ(W->result(), QDialog::Accepted);
  EXPECT_EQ(State.Language_Name, QStringLiteral("Italian"));
  EXPECT_TRUE(State.Opt_Enable_Internet);
  EXPECT_TRUE(State.Opt_Enable_Update);
  EXPECT_TRUE(State.Opt_Jump_Field_Tables);
  EXPECT_TRUE(State.Opt_Double_Click_Auto_Size);
  EXPECT_TRUE(Timer.isActive());
  // One minute, in milliseconds.
  EXPECT_EQ(Timer.interval(), 60'000);
}

// Running_Before is chosen apart from the two options, so a case can start with a timer that does
// not match them.
struct TTimer_Case {
  bool Internet, Update, Running_Before;
};

class Timer_After_OK : public Soft_Options_Test, public ::testing::WithParamInterface<TTimer_Case> {};

TEST_P(Timer_After_OK, Runs_Exactly_When_Both_Boxes_Are_Ticked) {
  const TTimer_Case &C = GetParam();
  State.Opt_Enable_Internet = C.Internet;
  State.Opt_Enable_Update = C.Update;
  // Puts the timer into the state the case asks for, even against the options, so that OK is seen
  // both to start and to stop it.
  Set_Update_Timer(Timer, C.Running_Before);
  Open();
  Click(W->Btn_OK);
  EXPECT_EQ(Timer.isActive(), C.Internet && C.Update);
}

TEST_P(Timer_After_OK, Is_Left_Alone_By_Cancel) {
  const TTimer_Case &C = GetParam();
  State.Opt_Enable_Internet = C.Internet;
  State.Opt_Enable_Update = C.Update;
  Set_Update_Timer(Timer, C.Running_Before);
  Open();
  W->PC_Options->setCurrentWidget(W->TS_Con_Options);
  // Turns the internet box over. Where it was ticked, this disables the update box and the next
  // click does nothing; where it was not, both boxes change. In either case there is an edit for
  // Cancel to drop.
  Click_Box(W->CB_En_Con);
  Click_Box(W->CB_Update);
  W->PC_Options->setCurrentWidget(W->TS_Soft_Settings);
  Click_Box(W->CB_Soft_Set_Jump_Table);
  Click(W->Btn_Cancel);
  EXPECT_EQ(W->result(), QDialog::Rejected);
  // Holds as well for the cases whose timer runs although an option is off: Cancel does not bring
  // the timer into line with the options.
  EXPECT_EQ(Timer.isActive(), C.Running_Before);
  EXPECT_EQ(State.Opt_Enable_Internet, C.Internet);
  EXPECT_EQ(State.Opt_Enable_Update, C.Update);
  EXPECT_FALSE(State.Opt_Jump_Field_Tables);
  EXPECT_EQ(State.Language_Name, QStringLiteral("English"));
}

// In order: stays off, is stopped for want of updates, is stopped for want of internet, is
// started, keeps running.
INSTANTIATE_TEST_SUITE_P(Flags, Timer_After_OK,
                         ::testing::Values(TTimer_Case{false, false, false}, TTimer_Case{true, false, true},
                                           TTimer_Case{false, true, true}, TTimer_Case{true, true, false},
                                           TTimer_Case{true, true, true}));

TEST_F(Soft_Options_Test, A_Manual_Check_Shows_The_Link_To_A_Newer_Version) {
  State.Opt_Enable_Internet = true;
  State.Opt_Enable_Update = true;
  Open();
  W->PC_Options->setCurrentWidget(W->TS_Con_Options);
  // Counts as newer than the running program, whereas 1.001 in the next test does not.
  Query.Answer = QStringLiteral("VER. 1.002");
  Click(W->Btn_Check_Update);
  // One click makes exactly one request. The ASSERT also guards the indexing below.
  ASSERT_EQ(Query.Requests.size(), 1u);
  EXPECT_EQ(Query.Requests[0].Host, QStringLiteral("127.0.0.1"));
  EXPECT_EQ(Query.Requests[0].Port, 8080);
  EXPECT_FALSE(W->LL_Check_Update->isHidden());
  // The address is put together from the configured server, port included, and the download path
  // with the product code as its anchor.
  EXPECT_EQ(W->LL_Check_Update->text(),
            QStringLiteral("<a href=\"http://127.0.0.1:8080/Home/download/download.asp#QD-5120\">"
                           "New Version Available. Click Here for more Details</a>"));

  // A link takes clicks on its text only, so the click goes near the left end and not into the
  // middle of the label, which may lie beyond the text.
  QTest::mouseClick(W->LL_Check_Update, Qt::LeftButton, {}, QPoint(10, W->LL_Check_Update->height() / 2));
  EXPECT_EQ(Links.Opened, QStringList{QStringLiteral("http://127.0.0.1:8080/Home/download/download.asp#QD-5120")});

  Open();
  // The result of a check belongs to one showing and is not stored in the state.
  EXPECT_TRUE(W->LL_Check_Update->isHidden()) << "hidden again at every showing";
}

TEST_F(Soft_Options_Test, A_Manual_Check_Without_A_Newer_Version_Says_So) {
  Write(QStringLiteral("Italian.lng"), Italian_File());
  State.Opt_Enable_Internet = true;
  State.Opt_Enable_Update = true;
  Open();
  W->PC_Options->setCurrentWidget(W->TS_Con_Options);
  // A server that answers with no newer version, and one that cannot be
  // reached: the user can tell them apart.
  for (const auto &[Answer, Shown] :
       {std::pair{std::optional<QString>(QStringLiteral("VER. 1.001")), QStringLiteral("No Update Available")},
        std::pair{std::optional<QString>(), QStringLiteral("The update server could not be reached")},
        std::pair{std::optional<QString>(QStringLiteral("VER. 0.000")), QStringLiteral("No Update Available")}}) {
    // An empty optional stands for a server that gave no answer. It comes between two answered
    // checks with the same text, so the label has to change on every pass and cannot merely keep
    // an old result.
    Query.Answer = Answer;
    Click(W->Btn_Check_Update);
    EXPECT_FALSE(W->LL_Check_Update->isHidden());
    // These messages carry no link, so they are shown as plain text, and the click after the loop
    // opens nothing.
    EXPECT_EQ(W->LL_Check_Update->textFormat(), Qt::PlainText);
    EXPECT_EQ(W->LL_Check_Update->text(), Shown);
  }
  QTest::mouseClick(W->LL_Check_Update, Qt::LeftButton, {}, QPoint(10, W->LL_Check_Update->height() / 2));
  EXPECT_TRUE(Links.Opened.isEmpty());

  // The result follows a language change while it is shown.
  Ask.Answers = {true};
  W->PC_Options->setCurrentWidget(W->TS_Language);
  // The last answer left "No Update Available" on the label, which STR0315 of the Italian file
  // replaces while the page is in the background.
  Click(W->L_L[0]);
  EXPECT_EQ(W->LL_Check_Update->text(), QStringLiteral("Nessun aggiornamento"));
}

TEST_F(Soft_Options_Test, No_Query_While_The_Boxes_Forbid_It) {
  // Only internet is enabled. The update box is unticked, so the check button is disabled and the
  // click below must not reach the query.
  State.Opt_Enable_Internet = true;
  Open();
  W->PC_Options->setCurrentWidget(W->TS_Con_Options);
  Click(W->Btn_Check_Update);
  EXPECT_TRUE(Query.Requests.empty());
  EXPECT_TRUE(W->LL_Check_Update->isHidden());
}

}  // namespace
