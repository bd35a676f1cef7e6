/*
 * Drives the configurator's main window through real mouse clicks and key presses, and checks what
 * it shows, what it asks and what it leaves on disk. A main-window test first writes settings,
 * project and language files into the fixture's folder, since the window reads them while Start
 * runs, then clicks and compares. Message boxes, opened links, echo requests, version queries and
 * program launches land in recorders, so the outcome can be read back without a user or a network.
 * Modal dialogs are handled by a callback armed before the click that opens them. The last tests
 * use the picture button alone, without the main window.
 */
#include "configurator/parameters/UDMXDefVal.h"
#include "configurator/parameters/UParGen.h"
#include "common/job_file/Job_Writer.h"
#include "configurator/state/Program_State.h"
#include "configurator/shell/USoftOptions.h"
#include "configurator/update_wizard/UBootTCP.h"
#include "configurator/shell/UAbout.h"
#include "configurator/shell/UFenrikeFirmWare.h"
#include "configurator/widgets/ULb_Button.h"
#include "configurator/widgets/UWindow_Style.h"

#include "support/Main_Window_Fixture.h"
#include "support/Modal_Closer.h"
#include "support/Recording_Prompt.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QCheckBox>
#include <QCursor>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using Main_Window_Test = Main_Window_Fixture;

// Covers the built-in defaults: with no settings file the window makes its three folders, shows
// the English texts and falls back to the default address. The settings file is still empty while
// the window is open and is written at close.
TEST_F(Main_Window_Test, First_Start_In_An_Empty_Folder) {
  TFFenrikeFirmWare &W = Start();
  for (const char *Name : {"MASTER", "PROJECTS", "LANGUAGE"})
    EXPECT_TRUE(QFileInfo(Dir.filePath(QString::fromLatin1(Name))).isDir()) << Name;
  EXPECT_EQ(W.L_Name_Conf->text(), QStringLiteral("None Configuration Opened "));
  EXPECT_EQ(W.L_Name_Conf_L2->text(), QStringLiteral("Use Step1 to open or create new configuration"));
  EXPECT_EQ(State.Last_IP_Address, QStringLiteral("192.168.2.205"));
  EXPECT_EQ(State.Language_Name, QStringLiteral("English"));
  EXPECT_FALSE(W.Timer_Update->isActive());
  EXPECT_FALSE(W.LL_Update->isVisible());
  EXPECT_EQ(W.windowTitle(), QStringLiteral("Brantel - Fenrik QL-5120 - DMX / EtherNet/IP "));
  EXPECT_EQ(W.size(), QSize(694, 396));
  EXPECT_EQ(W.L_SW_Code->text(), QStringLiteral("QL-5120"));
  EXPECT_EQ(W.Btn_New->text(), QStringLiteral("New Configuration"));
  EXPECT_EQ(W.Btn_CreateBin->toolTip(),
            QStringLiteral("Update the actual Firmware and/or Configuration in the device"));
  EXPECT_TRUE(Settings_File().isEmpty());

  W.close();
  // The whole document is compared, so the order of the elements and the self-closing projectname
  // for "no configuration" are fixed here too. Adding a setting means extending this text. Only
  // white space at the two ends is ignored.
  EXPECT_EQ(Settings_File().trimmed(),
            QByteArray("<Conf_Settings><lastproj><projectname/></lastproj>"
                       "<lastipadd><ipaddress>192.168.2.205</ipaddress></lastipadd>"
                       "<lastlang><language>English</language></lastlang>"
                       "<lastinternet><enable_internet>0</enable_internet>"
                       "<enable_update>0</enable_update>"
                       "<enable_jump_field_tables>0</enable_jump_field_tables>"
                       "<Double_Click_Auto_Size>0</Double_Click_Auto_Size></lastinternet>"
                       "</Conf_Settings>"));
  EXPECT_TRUE(Ask.Errors.isEmpty());
}

TEST_F(Main_Window_Test, Layout_Puts_Every_Control_Where_It_Belongs) {
  TFFenrikeFirmWare &W = Start();
  // The numbers follow a grid. New and Open are 170 wide with a gap of 8, and 170 + 8 + 170 = 348
  // is the width of Shape2 above them. The step buttons start at 112, 156, 200 and 244, so a row
  // is 44 high, and the step labels below sit 16 under the top of their button, at 128, 172, 216
  // and 260.
  const struct {
    QWidget *Control;
    QRect Where;
  } Cases[] = {
      {W.Btn_Info, {516, 8, 50, 50}},        {W.Btn_Opz, {574, 8, 50, 50}},
      {W.Btn_Close, {632, 8, 50, 50}},       {W.Shape2, {80, 70, 348, 36}},
      {W.Btn_New, {80, 112, 170, 36}},       {W.Btn_Open, {258, 112, 170, 36}},
      {W.Btn_Prm_Gen, {80, 156, 170, 36}},   {W.Btn_DMX_Default, {80, 200, 170, 36}},
      {W.Btn_CreateBin, {80, 244, 170, 36}}, {W.Shape1, {10, 295, 674, 1}},
  };
  for (const auto &C : Cases)
    EXPECT_EQ(C.Control->geometry(), C.Where) << C.Control->metaObject()->className();
  const struct {
    QLabel *Label;
    QPoint Where;
  } Labels[] = {{W.L_SW_Code, {16, 8}},      {W.L_SW_Desc, {16, 42}},   {W.LL_Update, {208, 19}},
                {W.L_Begin, {16, 84}},       {W.L_Name_Conf, {87, 75}}, {W.L_Name_Conf_L2, {87, 88}},
                {W.L_Step_1, {16, 128}},     {W.L_Step_2, {16, 172}},   {W.L_Step_3, {16, 216}},
                {W.L_Step_4, {16, 260}},     {W.L_Home_Link, {565, 260}}};
  for (const auto &L : Labels) {
    // Only the position is compared exactly. Widths depend on the font of the machine, so they are
    // checked against the measured text instead.
    EXPECT_EQ(L.Label->pos(), L.Where) << L.Label->text().toStdString();
    // Every text fits its label and the label fits the window.
    EXPECT_GE(L.Label->width(), L.Label->fontMetrics().horizontalAdvance(L.Label->text()))
        << L.Label->text().toStdString();
    EXPECT_LE(L.Label->geometry().right(), W.width()) << L.Label->text().toStdString();
  }
  EXPECT_LE(W.L_Name_Conf_L2->geometry().right(), W.Shape2->geometry().right());
}

// Each button that needs a configuration refuses with the entry 18 box alone.
TEST_F(Main_Window_Test, Configuration_Buttons_Refuse_Without_A_Configuration) {
  TFFenrikeFirmWare &W = Start();
  for (TLb_Button *B : {W.Btn_Prm_Gen, W.Btn_DMX_Default, W.Btn_CreateBin}) {
    // Cleared on each pass, so the comparison below demands exactly one box from this button and
    // not one left over from the button before.
    Ask.Errors.clear();
    QTest::mouseClick(B, Qt::LeftButton);
    EXPECT_EQ(Ask.Errors, QStringList{QStringLiteral("Error! Project not Valid")})
        << B->text().toStdString();
    EXPECT_TRUE(W.isVisible());
  }
  // New and Open open their dialogs without a configuration; Options too.
  Ask.Errors.clear();
  for (TLb_Button *B : {W.Btn_New, W.Btn_Open}) {
    bool Shown = false;
    // Armed anew before each click: a modal dialog holds up the click that opens it, so a callback
    // set afterwards would come too late.
    When_Modal_Shows([&](QWidget *) { Shown = true; });
    QTest::mouseClick(B, Qt::LeftButton);
    EXPECT_TRUE(Shown) << B->text().toStdString();
  }
  QWidget *Options = nullptr;
  When_Modal_Shows([&](QWidget *Modal) { Options = Modal; });
  QTest::mouseClick(W.Btn_Opz, Qt::LeftButton);
  // Compared by pointer: the dialog shown has to be the instance the main window holds, not a
  // second one made for the click.
  EXPECT_EQ(Options, W.FSoftOptions);
  EXPECT_TRUE(Ask.Errors.isEmpty());
}

TEST_F(Main_Window_Test, Configuration_Buttons_Pass_With_A_Configuration) {
  // The placeholder file is there to bring the bin folder into being. Without that folder the
  // image cannot be written and Update Device stops to ask, as a later test shows.
  Write(QStringLiteral("PROJECTS/Hall A/bin/.keep"), "");
  // With both settings files present Update Device has no reason to ask about values never saved,
  // so the click below leads straight to the wizard.
  Save_Both_Files(QStringLiteral("Hall A"));
  Write(QStringLiteral("Fenrik.xml"),
        "<Conf_Settings><lastproj><projectname>Hall A</projectname></lastproj></Conf_Settings>");
  TFFenrikeFirmWare &W = Start();
  EXPECT_EQ(W.L_Name_Conf->text(), QStringLiteral("Opened Configuration of the Converter : "));
  EXPECT_EQ(W.L_Name_Conf_L2->text(), QStringLiteral("Hall A"));
  const struct {
    TLb_Button *Button;
    QWidget *Window;
  } Cases[] = {{W.Btn_Prm_Gen, W.FParGen},
               {W.Btn_DMX_Default, W.FDMXDefVal}};
  // These two dialogs open for an active configuration without writing anything. Update Device is
  // tested apart from them, because it also has to leave bank.bin behind.
  for (const auto &C : Cases) {
    QWidget *Shown = nullptr;
    When_Modal_Shows([&](QWidget *Modal) { Shown = Modal; });
    QTest::mouseClick(C.Button, Qt::LeftButton);
    EXPECT_EQ(Shown, C.Window) << C.Button->text().toStdString();
  }
  QWidget *Wizard = nullptr;
  When_Modal_Shows([&](QWidget *Modal) { Wizard = Modal; });
  QTest::mouseClick(W.Btn_CreateBin, Qt::LeftButton);
  EXPECT_EQ(Wizard, W.FBootTCP);
  EXPECT_TRUE(QFile::exists(Dir.filePath(QStringLiteral("PROJECTS/Hall A/bin/bank.bin"))));
  EXPECT_TRUE(Ask.Errors.isEmpty());
  W.close();
  EXPECT_TRUE(Settings_File().contains("<projectname>Hall A</projectname>"));
}

TEST_F(Main_Window_Test, A_Stored_Configuration_Whose_Folder_Is_Gone_Is_Not_Opened) {
  // Nothing creates PROJECTS/Gone, so the stored name points nowhere. The address in the same file
  // is still good and has to survive: only the project name is dropped, and the save at close
  // writes it back empty.
  Write(QStringLiteral("Fenrik.xml"),
        "<Conf_Settings><lastproj><projectname>Gone</projectname></lastproj>"
        "<lastipadd><ipaddress>10.1.2.3</ipaddress></lastipadd></Conf_Settings>");
  TFFenrikeFirmWare &W = Start();
  EXPECT_FALSE(State.Is_Conf_Active());
  EXPECT_EQ(W.L_Name_Conf->text(), QStringLiteral("None Configuration Opened "));
  EXPECT_EQ(W.L_Name_Conf_L2->text(), QStringLiteral("Use Step1 to open or create new configuration"));
  W.close();
  const QByteArray Saved = Settings_File();
  EXPECT_TRUE(Saved.contains("<projectname/>")) << Saved.constData();
  EXPECT_TRUE(Saved.contains("<ipaddress>10.1.2.3</ipaddress>"));
}

TEST_F(Main_Window_Test, A_Language_File_Applies_At_Start) {
  // The bytes c2 b6 are a pilcrow in UTF-8. It marks the end of the text, so the blank before it
  // is kept while the mark itself is not shown: STR9 arrives as "Nessuna configurazione aperta "
  // with its last space. The file gives no STR2, which is why Step 2 stays English below.
  Write(QStringLiteral("LANGUAGE/Italian.lng"),
        "[Italiano]\r\nSTR0 = Inizio\r\nSTR1 = Passo 1\r\nSTR9 = Nessuna configurazione aperta \xc2\xb6\r\n"
        "STR15 = Nuova configurazione\r\nSTR30 = Crea una nuova configurazione\r\n");
  Write(QStringLiteral("Fenrik.xml"),
        "<Conf_Settings><lastlang><language>Italian</language></lastlang>"
        "<lastinternet><enable_internet>1</enable_internet><enable_update>1</enable_update>"
        "</lastinternet></Conf_Settings>");
  TFFenrikeFirmWare &W = Start();
  EXPECT_EQ(W.L_Begin->text(), QStringLiteral("Inizio"));
  EXPECT_EQ(W.L_Step_1->text(), QStringLiteral("Passo 1"));
  EXPECT_EQ(W.L_Step_2->text(), QStringLiteral("Step 2"));
  EXPECT_EQ(W.L_Name_Conf->text(), QStringLiteral("Nessuna configurazione aperta "));
  EXPECT_EQ(W.Btn_New->text(), QStringLiteral("Nuova configurazione"));
  EXPECT_EQ(W.Btn_New->toolTip(), QStringLiteral("Crea una nuova configurazione"));
  EXPECT_EQ(W.windowTitle(), QStringLiteral("Brantel - Fenrik QL-5120 - DMX / EtherNet/IP "));
  // Both switches are 1 in the settings, and the timer runs from the start with a period of 60,000
  // ms, one minute. With enable_internet at 0 it stays off even if enable_update is 1, as the
  // options test shows.
  EXPECT_TRUE(W.Timer_Update->isActive());
  EXPECT_EQ(W.Timer_Update->interval(), 60'000);
  W.close();
  // The language is stored under the name of its file, Italian, and not under the heading inside
  // it, Italiano.
  EXPECT_TRUE(Settings_File().contains("<language>Italian</language>"));
}

TEST_F(Main_Window_Test, Change_Language_Refreshes_This_Window_Then_The_Others_In_Order) {
  // Stands in for a dialog that shows translated texts. The spies write to one shared log by
  // reference, so the log gives the order of the calls as well as their number.
  struct Lang_Spy : TLang_Window {
    Lang_Spy(QStringList &Log_, QString Name_) : Log(Log_), Name(std::move(Name_)) {}
    void Set_Lang() override { Log << Name; }
    QStringList &Log;
    QString Name;
  };
  TFFenrikeFirmWare &W = Start();
  QStringList Log;
  Lang_Spy Wizard(Log, QStringLiteral("wizard")), New(Log, QStringLiteral("new"));
  W.Add_Lang_Window(&Wizard);
  W.Add_Lang_Window(&New);
  // Changing the table alone alters nothing on screen; the labels take the new text when
  // Change_Language runs. Entry 0 is the text of L_Begin.
  State.String_Table[0] = QStringLiteral("Anfang");
  W.Change_Language();
  EXPECT_EQ(W.L_Begin->text(), QStringLiteral("Anfang"));
  EXPECT_EQ(Log, (QStringList{QStringLiteral("wizard"), QStringLiteral("new")}));
}

TEST_F(Main_Window_Test, A_Failed_Save_Is_Told_Once_And_The_Window_Still_Closes) {
  // The file has to exist before its permissions can be taken away. It can still be read at start,
  // so the save at close is the step that fails.
  Write(QStringLiteral("Fenrik.xml"), "<Conf_Settings/>");
  const QString Path = Dir.filePath(QStringLiteral("Fenrik.xml"));
  QFile::setPermissions(Path, QFileDevice::ReadOwner);
  TFFenrikeFirmWare &W = Start();
  W.close();
  EXPECT_FALSE(W.isVisible());
  // One box for the whole run: neither the start nor a second attempt at saving may add another.
  // The window is already hidden here, so a failed save does not keep the user in the program.
  ASSERT_EQ(Ask.Errors.size(), 1);
  EXPECT_TRUE(Ask.Errors[0].contains(QDir::toNativeSeparators(Path))) << Ask.Errors[0].toStdString();
  EXPECT_EQ(Settings_File(), QByteArray("<Conf_Settings/>"));
  // Write permission is given back before the fixture clears up, since some platforms refuse to
  // delete a read-only file.
  QFile::setPermissions(Path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The box's text comes from the table, in the language of the moment.
TEST_F(Main_Window_Test, A_Failed_Save_Is_Told_In_The_Current_Language) {
  Write(QStringLiteral("Fenrik.xml"), "<Conf_Settings/>");
  QFile::setPermissions(Dir.filePath(QStringLiteral("Fenrik.xml")), QFileDevice::ReadOwner);
  TFFenrikeFirmWare &W = Start();
  // Replaced after Start on purpose: a text copied when the window was built would still be the
  // English one, and the comparison below would fail.
  State.String_Table[66] = QStringLiteral("Impossibile salvare le impostazioni del programma.");
  W.close();
  ASSERT_EQ(Ask.Errors.size(), 1);
  EXPECT_TRUE(Ask.Errors[0].startsWith(QStringLiteral("Impossibile salvare le impostazioni del programma.\n")))
      << Ask.Errors[0].toStdString();
  QFile::setPermissions(Dir.filePath(QStringLiteral("Fenrik.xml")), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// bank.bin that cannot be rewritten: the user hears of it with the system's
// reason and decides whether the device gets the older image.
TEST_F(Main_Window_Test, An_Image_That_Cannot_Be_Written_Is_Told_And_No_Ends_Update_Device) {
  // The old image has the length of a real one, 2560 bytes, so its size could not tell whether it
  // was replaced. The run of 'o' does, and is compared at the end.
  Write(QStringLiteral("PROJECTS/Hall A/bin/bank.bin"), QByteArray(2560, 'o'));
  const QString Bank = Dir.filePath(QStringLiteral("PROJECTS/Hall A/bin/bank.bin"));
  QFile::setPermissions(Bank, QFileDevice::ReadOwner);
  Save_Both_Files(QStringLiteral("Hall A"));
  Write(QStringLiteral("Fenrik.xml"), "<Conf_Settings><lastproj><projectname>Hall A</projectname></lastproj></Conf_Settings>");
  TFFenrikeFirmWare &W = Start();
  // No comes first and Yes follows on the same window, which also shows that a refusal leaves
  // Update Device ready for another try.
  for (const bool Go_On : {false, true}) {
    SCOPED_TRACE(Go_On);
    Ask.Errors.clear();
    Ask.Questions.clear();
    Ask.Answers = {Go_On};
    QWidget *Wizard = nullptr;
    // Armed for Yes only. After No no dialog is due, so Wizard has to stay null, which the
    // comparison further down relies on.
    if (Go_On)
      When_Modal_Shows([&](QWidget *Modal) { Wizard = Modal; });
    QTest::mouseClick(W.Btn_CreateBin, Qt::LeftButton);
    ASSERT_EQ(Ask.Errors.size(), 1);
    EXPECT_TRUE(Ask.Errors[0].startsWith(QStringLiteral("The configuration image could not be written.\n")));
    EXPECT_TRUE(Ask.Errors[0].contains(QDir::toNativeSeparators(Bank))) << Ask.Errors[0].toStdString();
    EXPECT_EQ(Ask.Questions, QStringList{QStringLiteral("Go on with the older configuration image?")});
    EXPECT_EQ(Wizard, Go_On ? static_cast<QWidget *>(W.FBootTCP) : nullptr);
    EXPECT_FALSE(W.FBootTCP->isVisible());
  }
  // Read after both passes: neither the refusal nor going on with the older image may have touched
  // its bytes.
  QFile Old(Bank);
  ASSERT_TRUE(Old.open(QIODevice::ReadOnly));
  EXPECT_EQ(Old.readAll(), QByteArray(2560, 'o'));
  QFile::setPermissions(Bank, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Settings never saved would reach the device as built-in values: Update
// Device asks first, naming the steps; No leaves everything as it was.
TEST_F(Main_Window_Test, Update_Device_Asks_Before_It_Builds_From_Settings_Never_Saved) {
  // The bin folder exists but neither settings file does, so writing the image would succeed and
  // the question is the only thing that holds it back.
  Write(QStringLiteral("PROJECTS/Hall A/bin/.keep"), "");
  Write(QStringLiteral("Fenrik.xml"), "<Conf_Settings><lastproj><projectname>Hall A</projectname></lastproj></Conf_Settings>");
  TFFenrikeFirmWare &W = Start();
  const QString Bank = Dir.filePath(QStringLiteral("PROJECTS/Hall A/bin/bank.bin"));
  // The full wording is fixed, with the steps in the order of the main window and a line for each.
  // The same text is expected after No and again after Yes, so answering once does not silence the
  // question.
  const QString Both = QStringLiteral("These settings of the configuration have never been saved, so the device gets "
                                      "their built-in values:\n- Set Communication\n- DMX Default Value\n"
                                      "Go on with the built-in values?");
  Ask.Answers = {false};
  QTest::mouseClick(W.Btn_CreateBin, Qt::LeftButton);
  EXPECT_EQ(Ask.Questions, QStringList{Both});
  EXPECT_FALSE(QFile::exists(Bank)) << "No builds nothing";

  Ask.Questions.clear();
  Ask.Answers = {true};
  QWidget *Wizard = nullptr;
  When_Modal_Shows([&](QWidget *Modal) { Wizard = Modal; });
  QTest::mouseClick(W.Btn_CreateBin, Qt::LeftButton);
  EXPECT_EQ(Ask.Questions, QStringList{Both});
  EXPECT_EQ(Wizard, W.FBootTCP) << "Yes goes on";
  EXPECT_TRUE(QFile::exists(Bank));

  // Only the step never saved is named; with both saved nothing is asked.
  Write(QStringLiteral("PROJECTS/Hall A/ParGen.xml"), "<Par_Gen/>");
  Ask.Questions.clear();
  // No answer is prepared and no callback is armed for this click; only the wording of the
  // question matters here.
  QTest::mouseClick(W.Btn_CreateBin, Qt::LeftButton);
  ASSERT_EQ(Ask.Questions.size(), 1);
  EXPECT_FALSE(Ask.Questions[0].contains(QStringLiteral("Set Communication")));
  EXPECT_TRUE(Ask.Questions[0].contains(QStringLiteral("\n- DMX Default Value\n")));
  Save_Both_Files(QStringLiteral("Hall A"));
  Ask.Questions.clear();
  // The wizard does open this time, so a callback is needed even though it has nothing to look at.
  When_Modal_Shows([](QWidget *) {});
  QTest::mouseClick(W.Btn_CreateBin, Qt::LeftButton);
  EXPECT_TRUE(Ask.Questions.isEmpty());
  EXPECT_TRUE(Ask.Errors.isEmpty());
}

TEST_F(Main_Window_Test, Without_A_Bin_Folder_The_Question_Says_There_Is_No_Image) {
  // The project folder is made without bin, so the image has nowhere to go. Both settings files
  // are saved, which leaves the failed write as the only reason to ask.
  Make_Folder(QStringLiteral("PROJECTS/Hall A"));
  Save_Both_Files(QStringLiteral("Hall A"));
  Write(QStringLiteral("Fenrik.xml"), "<Conf_Settings><lastproj><projectname>Hall A</projectname></lastproj></Conf_Settings>");
  TFFenrikeFirmWare &W = Start();
  QTest::mouseClick(W.Btn_CreateBin, Qt::LeftButton);
  EXPECT_EQ(Ask.Errors.size(), 1);
  // The wording differs from the case of a bank.bin that cannot be rewritten: there an older image
  // could still be sent, here there is none. The failed attempt must not create the folder either,
  // as the next check shows.
  EXPECT_EQ(Ask.Questions, QStringList{QStringLiteral("No configuration image has been written yet. Go on without it?")});
  EXPECT_FALSE(QFileInfo::exists(Dir.filePath(QStringLiteral("PROJECTS/Hall A/bin"))));
}

TEST_F(Main_Window_Test, Opens_Centred_With_Only_A_Close_Box) {
  TFFenrikeFirmWare &W = Start();
  // The frame's size is known only once the window system has put the window on screen, and the
  // centre below is taken with the frame.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
  const Qt::WindowFlags Flags = W.windowFlags();
  EXPECT_TRUE(Flags & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(Flags & Qt::WindowSystemMenuHint);
  EXPECT_FALSE(Flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(Flags & Qt::WindowMaximizeButtonHint);
  // Centring an odd size in an even space rounds by a pixel in each direction. One pixel across
  // and one down make a Manhattan length of 2, which is the limit allowed.
  const QPoint Off = W.frameGeometry().center() - W.screen()->availableGeometry().center();
  EXPECT_LE(Off.manhattanLength(), 2) << Off.x() << "," << Off.y();
}

TEST_F(Main_Window_Test, Close_Button_Closes_And_Saves) {
  TFFenrikeFirmWare &W = Start();
  QTest::mouseClick(W.Btn_Close, Qt::LeftButton);
  EXPECT_FALSE(W.isVisible());
  EXPECT_TRUE(Settings_File().startsWith("<Conf_Settings>"));
}

TEST_F(Main_Window_Test, Information_Shows_The_About_Window) {
  TFFenrikeFirmWare &W = Start();
  // The texts are collected while the dialog is open and compared after it has gone. An ASSERT
  // inside the callback leaves only the callback, not the test; Seen would then stay empty and the
  // comparison below would fail as well.
  QStringList Seen;
  QSize Size;
  When_Modal_Shows([&](QWidget *Modal) {
    auto *About = qobject_cast<TFAbout *>(Modal);
    ASSERT_NE(About, nullptr);
    Seen << About->windowTitle() << About->Label1->text() << About->Label2->text()
         << About->Label9->text() << About->Label10->text() << About->Label12->text();
    Size = About->size();
    // Label4 is the dialog's link to the home page and LbButton1 closes it. The link comes first,
    // because nothing could be clicked in a closed dialog.
    QTest::mouseClick(About->Label4, Qt::LeftButton);
    QTest::mouseClick(About->LbButton1, Qt::LeftButton);
  });
  QTest::mouseClick(W.Btn_Info, Qt::LeftButton);
  EXPECT_EQ(Seen, (QStringList{QStringLiteral("About..."), QStringLiteral("Software Fenrik "),
                               QStringLiteral("DMX / EtherNet/IP - Converter"),
                               QStringLiteral("QL-5120"), QStringLiteral("1.001"),
                               QStringLiteral("QM-5120")}));
  EXPECT_EQ(Size, QSize(406, 148));
  EXPECT_FALSE(W.FAbout->isVisible());
  EXPECT_EQ(Links.Opened,
            QStringList{QStringLiteral("http://www.brantel.it/HOME/default.asp?frompg=QL-5120")});
}

TEST_F(Main_Window_Test, About_Window_Links_To_The_Guide_In_The_Program_Folder) {
  TFFenrikeFirmWare &W = Start();
  // Run twice on the same main window, first without the guide and then with it. The file is
  // written in between, so the program has to look for it at the click and not at start.
  const auto Click_Guide = [&] {
    When_Modal_Shows([&](QWidget *Modal) {
      auto *About = qobject_cast<TFAbout *>(Modal);
      ASSERT_NE(About, nullptr);
      EXPECT_EQ(About->L_Guide->text(), QStringLiteral("User's Guide"));
      // Within the window, clear of the OK button.
      EXPECT_TRUE(About->rect().contains(About->L_Guide->geometry()));
      EXPECT_FALSE(About->L_Guide->geometry().intersects(About->LbButton1->geometry()));
      QTest::mouseClick(About->L_Guide, Qt::LeftButton);
      QTest::mouseClick(About->LbButton1, Qt::LeftButton);
    });
    QTest::mouseClick(W.Btn_Info, Qt::LeftButton);
  };
  // A program folder without the guide: the box names the file, nothing opens.
  Click_Guide();
  const QString Guide = Dir.filePath(QStringLiteral("docs/USER_GUIDE.html"));
  ASSERT_EQ(Ask.Errors.size(), 1);
  EXPECT_TRUE(Ask.Errors[0].startsWith(State.Str(391) + u'\n')) << Ask.Errors[0].toStdString();
  EXPECT_TRUE(Ask.Errors[0].endsWith(QDir::toNativeSeparators(Guide)));
  EXPECT_TRUE(Links.Opened.isEmpty());

  Write(QStringLiteral("docs/USER_GUIDE.html"), "<html></html>");
  Click_Guide();
  // The recorder is not cleared between the two runs, so a count still at 1 means the second click
  // raised no box.
  EXPECT_EQ(Ask.Errors.size(), 1);
  EXPECT_EQ(Links.Opened, QStringList{QUrl::fromLocalFile(Guide).toString()});
}

TEST_F(Main_Window_Test, Home_Link_Opens_The_Home_Page) {
  TFFenrikeFirmWare &W = Start();
  QTest::mouseClick(W.L_Home_Link, Qt::LeftButton);
  EXPECT_EQ(Links.Opened,
            QStringList{QStringLiteral("http://www.brantel.it/HOME/default.asp?frompg=QL-5120")});
}

// The whole road from the main window: the image, the wizard, the job, the
// updater started.
TEST_F(Main_Window_Test, Update_Device_Writes_The_Image_And_Execute_Writes_The_Job) {
  Write(QStringLiteral("PROJECTS/Hall A/bin/.keep"), "");
  Save_Both_Files(QStringLiteral("Hall A"));
  Write(QStringLiteral("Fenrik.xml"),
        "<Conf_Settings><lastproj><projectname>Hall A</projectname></lastproj>"
        "<lastipadd><ipaddress>127.0.0.2</ipaddress></lastipadd></Conf_Settings>");
  // Echo requests without a scripted reply of their own are answered, so the ping in the wizard
  // succeeds whatever the network of the machine is like.
  Doubles.Echo.Otherwise = TScripted_Reply::Answer();
  TFFenrikeFirmWare &W = Start();
  When_Modal_Shows([&](QWidget *Modal) {
    auto *Wizard = qobject_cast<TFBootTCP *>(Modal);
    ASSERT_NE(Wizard, nullptr);
    EXPECT_EQ(Wizard->E_IP4->text(), QStringLiteral("2"));
    QTest::mouseClick(Wizard->Btn_Ping, Qt::LeftButton);
    QTest::mouseClick(Wizard->Btn_Next, Qt::LeftButton);
    // Unticked so that the job differs from one in which everything is ticked: the expected job
    // below sets the other three flags and leaves this one out.
    Wizard->CB_Read_Firm->setChecked(false);
    QTest::mouseClick(Wizard->Btn_Update, Qt::LeftButton);
  });
  QTest::mouseClick(W.Btn_CreateBin, Qt::LeftButton);
  EXPECT_TRUE(Ask.Errors.isEmpty());
  QFile Bank(Dir.filePath(QStringLiteral("PROJECTS/Hall A/bin/bank.bin")));
  EXPECT_EQ(Bank.size(), 2560);
  ASSERT_EQ(Doubles.Launcher.Launches.size(), 1u);
  // The updater is started without arguments. What it has to do is in Uplinda.xml, which is
  // compared below.
  EXPECT_TRUE(Doubles.Launcher.Launches[0].Arguments.isEmpty());
  EXPECT_TRUE(Doubles.Echo.Targets.contains(QStringLiteral("127.0.0.2")));

  // The expected file is made by the same Job_Document function the test includes from the writer.
  // This checks which values the wizard puts into the job; it says nothing about the file format
  // itself.
  TFenrik_Job Expected;
  Expected.IP_Address_Dev = QStringLiteral("127.0.0.2");
  Expected.CB_Firmware = Expected.CB_Conf = Expected.CB_Read_Conf = true;
  Expected.Master_Dir = State.Master_Dir;
  Expected.Active_Conf_Dir = State.Active_Conf_Dir;
  QFile Job(Dir.filePath(QStringLiteral("Uplinda.xml")));
  ASSERT_TRUE(Job.open(QIODevice::ReadOnly));
  EXPECT_EQ(Job.readAll(), Job_Document(Expected));
  EXPECT_EQ(State.Last_IP_Address, QStringLiteral("127.0.0.2"));
}

// The options window's OK stores the settings and sets the timer; a newer
// version on the maker's server shows the link, which opens the download page.
TEST_F(Main_Window_Test, Options_OK_Saves_And_The_Timer_Shows_A_Newer_Version) {
  Write(QStringLiteral("Fenrik.xml"),
        "<Conf_Settings><lastinternet><enable_internet>1</enable_internet>"
        "<enable_update>1</enable_update></lastinternet></Conf_Settings>");
  TFFenrikeFirmWare &W = Start();
  ASSERT_TRUE(W.Timer_Update->isActive());
  EXPECT_EQ(W.Timer_Update->interval(), 60'000);
  // Starting the program asks the server nothing. The first query belongs to the first tick of the
  // timer.
  EXPECT_TRUE(Doubles.Query.Requests.empty());

  // Higher than the 1.001 shown in the About window, so the link has to appear.
  Doubles.Query.Answer = QStringLiteral("VER. 9.999");
  // Fires the tick by hand instead of waiting a minute. With a direct connection the slots have
  // run by the time the call returns, so the checks can follow at once.
  QMetaObject::invokeMethod(W.Timer_Update, "timeout", Qt::DirectConnection);
  EXPECT_EQ(Doubles.Query.Requests.size(), 1u);
  EXPECT_TRUE(W.LL_Update->isVisible());
  EXPECT_EQ(W.LL_Update->text(), QStringLiteral("New Version Available. Click Here for more Details"));
  QTest::mouseClick(W.LL_Update, Qt::LeftButton);
  ASSERT_EQ(Links.Opened.size(), 1);
  EXPECT_TRUE(Links.Opened[0].startsWith(QStringLiteral("http://www.brantel.it/"))) << Links.Opened[0].toStdString();

  When_Modal_Shows([&](QWidget *Modal) {
    auto *Options = qobject_cast<TFSoftOptions *>(Modal);
    ASSERT_NE(Options, nullptr);
    Options->CB_En_Con->setChecked(false);
    QTest::mouseClick(Options->Btn_OK, Qt::LeftButton);
  });
  QTest::mouseClick(W.Btn_Opz, Qt::LeftButton);
  EXPECT_FALSE(W.Timer_Update->isActive());
  // Read while the main window is still open: OK saves by itself and does not wait for the close.
  // Only enable_internet changed; enable_update keeps its 1, and the timer stops all the same.
  EXPECT_TRUE(Settings_File().contains("<enable_internet>0</enable_internet><enable_update>1</enable_update>"))
      << Settings_File().constData();
}

// Texts longer than their room are cut short and shown whole as tooltip.
TEST_F(Main_Window_Test, Long_Names_And_Step_Labels_Stay_In_Their_Frames) {
  const QString Long = QStringLiteral("Stage Left - Winter Season Touring Rig, Second Floor Balcony, Rear Truss");
  Make_Folder(QStringLiteral("PROJECTS/") + Long);
  Store_Settings("<Conf_Settings><lastproj><projectname>" + Long.toUtf8() + "</projectname></lastproj></Conf_Settings>");
  TFFenrikeFirmWare &W = Start();
  const QRect Frame = W.Shape2->geometry();
  EXPECT_LE(W.L_Name_Conf_L2->geometry().right(), Frame.right());
  // U+2026 is the ellipsis put where the name was cut. The full name is then found in the tooltip,
  // which the next check compares.
  EXPECT_TRUE(W.L_Name_Conf_L2->text().endsWith(QChar(0x2026))) << W.L_Name_Conf_L2->text().toStdString();
  EXPECT_EQ(W.L_Name_Conf_L2->toolTip(), Long);
  EXPECT_TRUE(W.L_Name_Conf->toolTip().isEmpty()) << "a text that fits has no tooltip";

  // A step label longer than its room wraps, whole, before the buttons.
  State.String_Table[2] = QStringLiteral("Schritt Nummer Zwei");
  W.Change_Language();
  EXPECT_LT(W.L_Step_2->geometry().right(), W.Btn_Prm_Gen->geometry().left());
  EXPECT_EQ(W.L_Step_2->text(), QStringLiteral("Schritt Nummer Zwei"));
  EXPECT_TRUE(W.L_Step_2->wordWrap());
  // The height the wrapped text needs at this width has to fit in the label, otherwise its last
  // line would be clipped. The next check keeps the taller label clear of step 3.
  EXPECT_LE(W.L_Step_2->heightForWidth(W.L_Step_2->width()), W.L_Step_2->height());
  EXPECT_LT(W.L_Step_2->geometry().bottom(), W.L_Step_3->geometry().top());
  EXPECT_EQ(W.L_Step_1->text(), QStringLiteral("Step 1"));

  // A longer caption takes a smaller font; only one longer still is cut short.
  State.String_Table[20] = QStringLiteral("Kommunikationsparameter");
  W.Change_Language();
  EXPECT_EQ(W.Btn_Prm_Gen->Shown_Caption(), QStringLiteral("Kommunikationsparameter"));
  EXPECT_LT(W.Btn_Prm_Gen->Caption_Font().pointSize(), W.Btn_Prm_Gen->font().pointSize());
  State.String_Table[20] = QStringLiteral("Kommunikationsparameter des Konverters einstellen");
  W.Change_Language();
  EXPECT_TRUE(W.Btn_Prm_Gen->Shown_Caption().endsWith(QChar(0x2026)));
  // Measured in Caption_Font, the smaller font the caption is drawn with. The button's own font
  // would give a wider result.
  EXPECT_LE(QFontMetrics(W.Btn_Prm_Gen->Caption_Font()).horizontalAdvance(W.Btn_Prm_Gen->Shown_Caption()),
            W.Btn_Prm_Gen->width());
  // The fitting is done for each button on its own: a long caption on one must not shrink the font
  // of its neighbour.
  EXPECT_EQ(W.Btn_New->Shown_Caption(), QStringLiteral("New Configuration"));
  EXPECT_EQ(W.Btn_New->Caption_Font(), W.Btn_New->font());
}

// Every showing of a dialog opens at the same place: New, Open and About
// over the main window, the others in the middle of the screen.
TEST_F(Main_Window_Test, Every_Showing_Of_A_Dialog_Opens_At_The_Same_Place) {
  Make_Folder(QStringLiteral("PROJECTS/Stage/bin"));
  // An active configuration is needed, because two of the buttons below refuse without one and
  // would show no dialog.
  Store_Settings("<Conf_Settings><lastproj><projectname>Stage</projectname></lastproj></Conf_Settings>");
  TFFenrikeFirmWare &W = Start();
  // Moving the window pulls the two reference points apart. At 40, 30 and without a frame, a
  // window of 694 by 396 has its centre at 386, 227, so a dialog centred on the wrong one is
  // noticed unless the screen is very small.
  W.move(40, 30);  // the user moved the main window
  const QRect Screen = W.screen()->availableGeometry();
  const struct {
    TLb_Button *Button;
    bool Over_Owner;
  } Cases[] = {{W.Btn_New, true},      {W.Btn_Open, true},        {W.Btn_Info, true},
               {W.Btn_Opz, false},     {W.Btn_Prm_Gen, false},    {W.Btn_DMX_Default, false}};
  for (const auto &C : Cases) {
    // Both start as null rectangles. If no dialog comes up, First stays null and the assertion
    // below stops the test before two empty rectangles can pass as equal.
    QRect First, Second;
    for (QRect *Where : {&First, &Second}) {
      When_Modal_Shows([Where](QWidget *Modal) { *Where = Modal->geometry(); });
      QTest::mouseClick(C.Button, Qt::LeftButton);
    }
    SCOPED_TRACE(C.Button->toolTip().toStdString());
    ASSERT_FALSE(First.isNull());
    EXPECT_EQ(Second, First);
    const QPoint Centre = C.Over_Owner ? W.geometry().center() : Screen.center();
    EXPECT_LE((First.center() - Centre).manhattanLength(), 2) << First.x() << "," << First.y();
  }
}

// Relative luminance and contrast ratio, as the accessibility guidelines
// define them.
double Luminance(const QColor &C) {
  // Undoes the sRGB curve for a channel from 0 to 1: a straight line near black, a power above it.
  // Black gives 0 and white gives 1, so the weights in the sum, which add up to 1, yield a
  // luminance from 0 to 1.
  const auto Channel = [](double V) { return V <= 0.03928 ? V / 12.92 : std::pow((V + 0.055) / 1.055, 2.4); };
  return 0.2126 * Channel(C.redF()) + 0.7152 * Channel(C.greenF()) + 0.0722 * Channel(C.blueF());
}
// The lighter colour goes on top whichever argument it is, so the order of the two does not
// matter. Black on white gives (1 + 0.05) / (0 + 0.05) = 21, and a colour on itself gives 1. The
// added 0.05 also keeps black from dividing by zero.
double Contrast(const QColor &A, const QColor &B) {
  const double L1 = Luminance(A), L2 = Luminance(B);
  return (std::max(L1, L2) + 0.05) / (std::min(L1, L2) + 0.05);
}

// A hint reads dark on light, also over a grey label and whatever the
// desktop's theme gives.
TEST_F(Main_Window_Test, Tooltips_Have_A_Readable_Contrast) {
  // A theme that gives light grey on white (about 2.3:1).
  QPalette Theme = QToolTip::palette();
  for (const QPalette::ColorRole Role : {QPalette::ToolTipText, QPalette::WindowText})
    Theme.setColor(Role, QColor(160, 160, 160));
  for (const QPalette::ColorRole Role : {QPalette::ToolTipBase, QPalette::Window})
    Theme.setColor(Role, Qt::white);
  // Set before Start, as a desktop theme is in place before the program runs. The program then has
  // to win against it.
  QToolTip::setPalette(Theme);
  TFFenrikeFirmWare &W = Start();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
  for (QWidget *Over : {static_cast<QWidget *>(W.L_Step_1), static_cast<QWidget *>(W.Btn_New)}) {
    QToolTip::showText(Over->mapToGlobal(QPoint(2, 2)), QStringLiteral("Hint"), Over);
    QWidget *Tip = nullptr;
    // Qt keeps its tooltip widget private and offers no access to it, so it is looked up among the
    // top-level widgets by class name.
    for (QWidget *Top : QApplication::topLevelWidgets())
      if (Top->inherits("QTipLabel") && Top->isVisible())
        Tip = Top;
    ASSERT_NE(Tip, nullptr);
    const QPalette P = Tip->palette();
    // Asks the tip which roles it paints with, so the check holds whether it uses the tooltip pair
    // or the window pair.
    EXPECT_GE(Contrast(P.color(Tip->foregroundRole()), P.color(Tip->backgroundRole())), 7.0);
    // What it paints: its text and its ground.
    const QImage Shot = Tip->grab().toImage();
    // The darkest pixel is taken for the text, since the smoothed edges of the letters blend into
    // the ground and would give too low a value. The ground is read in the middle column of row 1,
    // close to the top edge and above the letters.
    QColor Darkest = Qt::white;
    for (int Y = 0; Y < Shot.height(); ++Y)
      for (int X = 0; X < Shot.width(); ++X)
        if (Luminance(Shot.pixelColor(X, Y)) < Luminance(Darkest))
          Darkest = Shot.pixelColor(X, Y);
    EXPECT_GE(Contrast(Darkest, Shot.pixelColor(Shot.width() / 2, 1)), 7.0);
    QToolTip::hideText();
  }
}

// Enter presses the picture button that has the focus, as Space does.
TEST(Lb_Button, Enter_Presses_The_Button_With_The_Focus) {
  QWidget Parent;
  // Declared after its parent, so it is destroyed first and takes itself off the parent's list. In
  // the other order the parent would try to delete an object on the stack.
  TLb_Button B(TGlyph::OK, &Parent);
  B.setGeometry(0, 0, 110, 28);
  Parent.show();
  int Clicks = 0;
  QObject::connect(&B, &QPushButton::clicked, [&] { ++Clicks; });
  B.setFocus();
  QTest::keyClick(&B, Qt::Key_Return);
  // Qt reports the Enter key of the number pad as its own key with the keypad modifier set. A
  // button that refused all modifiers, as it must refuse Ctrl below, would miss this press.
  QTest::keyClick(&B, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(Clicks, 2);
  QTest::keyClick(&B, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(Clicks, 2) << "Ctrl+Enter is not a press";
  B.setEnabled(false);
  QTest::keyClick(&B, Qt::Key_Return);
  EXPECT_EQ(Clicks, 2);
}

// The button clicked last does not keep its hover colour when its window is
// shown again with the pointer elsewhere, nor while a dialog covers it.
TEST(Lb_Button, The_Hover_Colour_Follows_The_Pointer_Not_The_Last_Click) {
  QWidget Window;
  Window.setGeometry(100, 100, 300, 100);
  TLb_Button B(TGlyph::OK, &Window);
  B.setGeometry(10, 10, 110, 28);
  Window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
  // The pointer is moved and the enter event is sent by hand as well, so the test does not depend
  // on the platform delivering one. Both name the same point, because the checks further down go
  // by where the pointer really is.
  QCursor::setPos(B.mapToGlobal(QPoint(20, 10)));
  QEnterEvent Enter(QPointF(20, 10), QPointF(20, 10), QPointF(B.mapToGlobal(QPoint(20, 10))));
  QApplication::sendEvent(&B, &Enter);
  EXPECT_EQ(B.Face_Colour(), Button_Hover_Colour);

  // A dialog opens over it: no leave comes, the colour goes all the same.
  QDialog Over(&Window);
  Over.setModal(true);
  Over.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Over));
  EXPECT_EQ(B.Face_Colour(), Button_Face_Colour);
  Over.hide();
  // Lets the events caused by hiding the dialog reach the button before its colour is read.
  QApplication::processEvents();
  EXPECT_EQ(B.Face_Colour(), Button_Hover_Colour) << "the pointer is still over it";

  // Hidden with the pointer on it, shown again with the pointer elsewhere.
  QApplication::sendEvent(&B, &Enter);
  Window.hide();
  // Moved while the window is hidden, so the button gets no leave event. The window covers 100 to
  // 399 across and 100 to 199 down, which leaves 900, 900 well outside.
  QCursor::setPos(QPoint(900, 900));
  Window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
  EXPECT_EQ(B.Face_Colour(), Button_Face_Colour);
}

// Tab, Tab, Space presses the button with the focus: it must show.
TEST(Lb_Button, The_Button_With_The_Focus_Shows_A_Mark) {
  QWidget Parent;
  TLb_Button A(TGlyph::Close, &Parent);
  TLb_Button B(TGlyph::Info, &Parent);
  A.setGeometry(0, 0, 50, 50);
  B.setGeometry(60, 0, 50, 50);
  Parent.show();
  Parent.activateWindow();
  // A widget has the focus only while its window is the active one, so without this wait hasFocus
  // below could fail.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Parent));
  // The focus goes to the other button first, so Plain shows A without it. The window is active
  // for both pictures, which leaves the focus as the difference between them.
  B.setFocus();
  const QImage Plain = A.grab().toImage();
  A.setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(A.hasFocus());
  const QImage Marked = A.grab().toImage();
  EXPECT_NE(Plain, Marked);
  // The dots lie just inside the border, where the plain face is white.
  int Dark = 0;
  // Counts the dark pixels along one row of the 50 pixel wide face, leaving out the inset at both
  // ends. The mark is dotted, so more than 10 are asked for and not a full row.
  for (int X = Focus_Mark_Inset; X < 50 - Focus_Mark_Inset; ++X)
    Dark += qGray(Marked.pixel(X, Focus_Mark_Inset)) < 128 ? 1 : 0;
  EXPECT_GT(Dark, 10);
}

TEST(Lb_Button, Pressed_Face_Is_Orange) {
  QWidget Parent;
  TLb_Button B(TGlyph::New, &Parent);
  EXPECT_EQ(B.Face_Colour(), Button_Face_Colour);
  // Sets the pressed state directly, with no mouse and without showing the button: the face colour
  // follows from the state and needs no painting.
  B.setDown(true);
  EXPECT_EQ(B.Face_Colour(), QColor(255, 128, 0));
}

}  // namespace
