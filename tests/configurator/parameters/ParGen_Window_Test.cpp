/*
 * Drives the TFParGen dialog with mouse clicks and key presses and checks what it shows, what it
 * asks and what it leaves on disk. Tests share a fixture that gives each one a temporary folder, a
 * program state pointing into it and a prompt that records messages instead of showing them.
 * Open() must come before anything that needs focus or visibility: it loads the fields from the
 * file, shows the window and waits until it is active. From there input goes in through the
 * controls, and results are read from the fields, the recorded prompts and the bytes of the file.
 */
#include "configurator/parameters/Par_Gen_File.h"
#include "configurator/parameters/UParGen.h"

#include "common/text/Xml_Reading.h"
#include "configurator/language/String_Table.h"
#include "configurator/state/Program_State.h"
#include "configurator/widgets/ULb_Button.h"

#include "support/Modal_Closer.h"
#include "support/Recording_Prompt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

namespace {

// A file with every value away from its fallback, the port included.
const QByteArray Edited_File = "<Par_Gen>"
                               "<EtherNetIP_IP1>10</EtherNetIP_IP1><EtherNetIP_IP2>1</EtherNetIP_IP2>"
                               "<EtherNetIP_IP3>2</EtherNetIP_IP3><EtherNetIP_IP4>3</EtherNetIP_IP4>"
                               "<EtherNetIP_SM1>255</EtherNetIP_SM1><EtherNetIP_SM2>254</EtherNetIP_SM2>"
                               "<EtherNetIP_SM3>0</EtherNetIP_SM3><EtherNetIP_SM4>$F0</EtherNetIP_SM4>"
                               "<EtherNetIP_GAT1>10</EtherNetIP_GAT1><EtherNetIP_GAT2>1</EtherNetIP_GAT2>"
                               "<EtherNetIP_GAT3>2</EtherNetIP_GAT3><EtherNetIP_GAT4>254</EtherNetIP_GAT4>"
                               "<EtherNetIP_EN_GAT>1</EtherNetIP_EN_GAT><EtherNetIP_PORT>502</EtherNetIP_PORT>"
                               "<EtherNetIP_NB_Input>12</EtherNetIP_NB_Input>"
                               "<EtherNetIP_NB_Output>&lt;b&gt;34</EtherNetIP_NB_Output>"
                               "<DMX_DMX>0</DMX_DMX><DMX_Num_Channels>24</DMX_Num_Channels>"
                               "<DMX_Start_Channels>10</DMX_Start_Channels><Serial_Baud>9600</Serial_Baud>"
                               "</Par_Gen>";

// The texts that Edited_File must load as and be saved as. PORT is left alone on purpose: the file
// says 502, but the field keeps its default of 44818. The escaped &lt;b&gt;34 in the file becomes
// <b>34 here, and $F0 stays as typed instead of turning into 240.
TPar_Gen_Texts Edited_Texts() {
  TPar_Gen_Texts T;
  T.IP = {"10", "1", "2", "3"};
  T.SM = {"255", "254", "0", "$F0"};
  T.GAT = {"10", "1", "2", "254"};
  T.EN_GAT = true;
  T.NB_Input = "12";
  T.NB_Output = "<b>34";
  T.DMX_DMX = DMX_Direction_In;
  T.Num_Channels = "24";
  T.Start_Channels = "10";
  return T;
}

// Builds a window for each test without showing it, so a test can first write a file, change
// permissions or put texts into the fields before FormShow runs.
class ParGen_Window_Test : public ::testing::Test {
protected:
  // The string table and the file path are filled in before the window is built from State, so
  // they are there whenever the window looks at them. A failed ASSERT in SetUp makes GoogleTest
  // skip the test body.
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    Load_Default_Strings(State.String_Table);
    State.Active_Conf_Name = QStringLiteral("Stage");
    State.Active_Conf_Dir = Dir.path();
    State.Files.Par_Gen_File = Dir.filePath(Par_Gen_File_Name);
    Window = std::make_unique<TFParGen>(State, Ask, nullptr);
  }

  // Reads the path from State at each call. A test that redirects State.Files.Par_Gen_File
  // therefore also moves Write, Contents and Saved_Element to the new place.
  QString Path() const { return State.Files.Par_Gen_File; }

  // Replaces the whole file, since WriteOnly truncates. The bytes are flushed when F goes out of
  // scope, so the window can read them as soon as this returns. A failed ASSERT leaves only this
  // helper; the test itself goes on.
  void Write(const QByteArray &Bytes) {
    QFile F(Path());
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Bytes);
  }

  // An empty result means an empty file or one that cannot be opened. Tests that care about a
  // missing file ask QFile::exists instead.
  QByteArray Contents() const {
    QFile F(Path());
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
  }

  // Loads and shows the window as Show_Modal does, without blocking the test.
  TFParGen &Open() {
    // FormShow fills the fields from the file each time, so a second Open() in the same test reads
    // the file again and overwrites what the fields held.
    Window->FormShow();
    Window->show();
    // Qt reports a focus widget only while a window of the application is active. Without these
    // waits Type() and the focus checks could find a null pointer, depending on how fast the
    // window system is.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    Window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    return *Window;
  }

  // Parses the file afresh and returns the text of one child of the root. The odd fallback text
  // keeps an absent element from passing as an empty one.
  QString Saved_Element(const QString &Name) {
    const Xml_Load_Result Loaded = Load_Xml_File(Path());
    EXPECT_TRUE(Loaded.Ok);
    return Child_Text(Xml_Root(Loaded.Document), Name, QStringLiteral("(missing)"));
  }

  // Types into whatever field has the focus, key by key, as a user does.
  void Type(const QString &Keys) {
    // The focus widget is looked up again for each character because a key can move the focus: in
    // "192.168" the dot sends the last three digits to the next field.
    for (const QChar C : Keys) {
      QWidget *Focus = QApplication::focusWidget();
      // Returns from Type() only, so the remaining keys are dropped while the calling test carries
      // on and reports its own failures.
      ASSERT_NE(Focus, nullptr);
      QTest::keyClicks(Focus, QString(C));
    }
  }

  // On its box: the rest of the control's width is not its button.
  static void Click_Box(QCheckBox *Box) {
    // Without a position mouseClick aims at the centre of the widget. For the gateway box, 258
    // pixels wide, that is x = 129, far from the indicator on the left.
    QTest::mouseClick(Box, Qt::LeftButton, {}, QPoint(6, Box->height() / 2));
  }

  // Members are destroyed in reverse order: the window goes first, while the State and Ask it was
  // built with still exist, and the folder is removed last. Anything new that the window depends
  // on belongs above Window.
  QTemporaryDir Dir;
  TProgram_State State;
  // Its lists grow over the whole test. A test that compares a whole list after a later step has
  // to clear it first, and has to fill Answers before a click that leads to a question.
  Recording_Prompt Ask;
  std::unique_ptr<TFParGen> Window;
};

// Pins the layout in pixels. Positions are relative to the parent, so the fields count from the
// corner of their group box: E_IP1 at 16,43 inside a box at 8,70 stands at 24,113 in the window.
TEST_F(ParGen_Window_Test, Every_Control_Has_Its_Place_Size_And_Text) {
  TFParGen &W = Open();
  EXPECT_EQ(W.windowTitle(), "Set Communication");
  EXPECT_EQ(W.size(), QSize(312, 479));
  EXPECT_EQ(W.L_SW_Code->text(), "QL-5120");
  EXPECT_EQ(W.L_SW_Desc->text(), "Set Communication Setting");
  EXPECT_EQ(W.GB_EtherNetIP->title(), " EtherNet/IP ");
  EXPECT_EQ(W.GB_DMX->title(), " DMX ");

  // The collapse and expand buttons of a section share one rectangle, since one takes the place of
  // the other. A hidden control still reports its geometry, so the byte counts are checked here
  // too.
  const struct {
    QWidget *Control;
    QRect Where;
  } Controls[] = {
      {W.GB_EtherNetIP, {8, 70, 296, 224}},         {W.GB_DMX, {8, 300, 296, 125}},
      {W.E_IP1, {16, 43, 60, 21}},                  {W.E_IP2, {82, 43, 60, 21}},
      {W.E_IP3, {148, 43, 60, 21}},                 {W.E_IP4, {214, 43, 60, 21}},
      {W.E_SM1, {16, 98, 60, 21}},                  {W.E_SM4, {214, 98, 60, 21}},
      {W.E_GAT1, {16, 154, 60, 21}},                {W.E_GAT4, {214, 154, 60, 21}},
      {W.E_PORT, {82, 188, 192, 21}},               {W.E_NB_Input, {148, 222, 126, 21}},
      {W.E_NB_Output, {148, 256, 126, 21}},         {W.CB_DMX_DMX, {82, 21, 192, 21}},
      {W.E_DMX_Num_Channel, {148, 55, 126, 21}},    {W.E_DMX_Start_Channel, {148, 89, 126, 21}},
      {W.Btn_EtherNetIP_Collapse, {280, 10, 11, 11}}, {W.Btn_EtherNetIP_Expande, {280, 10, 11, 11}},
      {W.Btn_DMX_Collapse, {280, 10, 11, 11}},      {W.Btn_DMX_Expande, {280, 10, 11, 11}},
      {W.Btn_OK, {71, 438, 112, 28}},               {W.Btn_Cancel, {192, 438, 112, 28}},
  };
  // The table has no names, so the message gives the class and the actual position to tell which
  // control failed.
  for (const auto &C : Controls)
    EXPECT_EQ(C.Control->geometry(), C.Where) << C.Control->metaObject()->className() << " at "
                                              << C.Control->x() << "," << C.Control->y();
  // Place and width are fixed, the height is left open. The width ends the box at 16 + 258 = 274,
  // the same right edge as E_IP4 (214 + 60) and E_PORT (82 + 192).
  EXPECT_EQ(W.CB_EN_GAT->pos(), QPoint(16, 134));
  EXPECT_EQ(W.CB_EN_GAT->width(), 258);

  const struct {
    QLabel *Label;
    QPoint Where;
    const char *Text;
  } Labels[] = {
      {W.L_SW_Code, {16, 8}, "QL-5120"},
      {W.L_SW_Desc, {16, 42}, "Set Communication Setting"},
      {W.L_EtherNetIP_IP, {16, 24}, "IP ADDRESS"},
      {W.L_EtherNetIP_SM, {16, 79}, "SUBNET Mask"},
      {W.L_EtherNetIP_Port, {16, 191}, "Port"},
      {W.L_EtherNetIP_NumIn, {16, 225}, "Number Byte Input"},
      {W.L_EtherNetIP_NumOut, {16, 259}, "Number Byte Output"},
      {W.L_DMX_DMX, {16, 24}, "DMX"},
      {W.L_DMX_Num_Channal, {16, 58}, "Channel Number"},
      {W.L_DMX_Start_Channal, {16, 92}, "Channel Start"},
  };
  // Each text is compared before the width checks, because the width is measured on the label's
  // own text: an empty label would fit anywhere.
  for (const auto &L : Labels) {
    SCOPED_TRACE(L.Text);
    EXPECT_EQ(L.Label->pos(), L.Where);
    EXPECT_EQ(L.Label->text(), L.Text);
    // The whole text fits the label, and the label its parent.
    EXPECT_GE(L.Label->width(), L.Label->fontMetrics().horizontalAdvance(L.Label->text()));
    EXPECT_LE(L.Label->geometry().right(), L.Label->parentWidget()->width());
  }
  EXPECT_EQ(W.CB_EN_GAT->text(), "GATEWAY");
  EXPECT_EQ(W.Btn_OK->text(), "OK");
  EXPECT_EQ(W.Btn_Cancel->text(), "Cancel");
  EXPECT_EQ(W.Btn_EtherNetIP_Collapse->toolTip(), "Collapse");
  EXPECT_EQ(W.Btn_DMX_Expande->toolTip(), "Expand");
  ASSERT_EQ(W.CB_DMX_DMX->count(), 2);
  EXPECT_EQ(W.CB_DMX_DMX->itemText(0), "IN");
  EXPECT_EQ(W.CB_DMX_DMX->itemText(1), "OUT");
  EXPECT_FALSE(W.CB_DMX_DMX->isEditable());

  // The port is shown but disabled, so the user cannot type another one. Tab passes over it for
  // the same reason.
  EXPECT_EQ(W.E_PORT->text(), "44818");
  EXPECT_FALSE(W.E_PORT->isEnabled());
  // The element type is spelled out because the list mixes line edits, labels and buttons, from
  // which no common type can be deduced. The check means something only with the window shown:
  // before that isVisible() is false for every control in it.
  for (QWidget *Hidden : std::initializer_list<QWidget *>{W.E_NB_Input, W.E_NB_Output, W.L_EtherNetIP_NumIn,
                                                           W.L_EtherNetIP_NumOut, W.Btn_EtherNetIP_Expande,
                                                           W.Btn_DMX_Expande})
    EXPECT_FALSE(Hidden->isVisible());
  EXPECT_TRUE(W.Btn_EtherNetIP_Collapse->isVisible());
  EXPECT_TRUE(W.Btn_DMX_Collapse->isVisible());
  EXPECT_TRUE(W.GB_EtherNetIP_Visible);
  EXPECT_TRUE(W.GB_DMX_Visible);
  // A push button inside a QDialog is auto-default unless told otherwise, and Enter in a field
  // would then press it. Both flags must be off for Enter to leave the window alone.
  for (TLb_Button *B : {W.Btn_OK, W.Btn_Cancel}) {
    EXPECT_FALSE(B->isDefault());
    EXPECT_FALSE(B->autoDefault());
  }
}

// The steps run on one window, each starting where the last one ended, so their order matters.
// Folding EtherNet/IP frees 224 - 26 = 198 pixels: the DMX box goes from 300 to 102, the buttons
// from 438 to 240 and the height from 479 to 281. Folding DMX frees another 125 - 26 = 99, which
// gives 141 and 182.
TEST_F(ParGen_Window_Test, Collapsing_And_Expanding_Moves_The_DMX_Section_And_The_Buttons) {
  TFParGen &W = Open();
  const struct {
    const char *Step;
    QPushButton *Click;
    QRect EtherNetIP, DMX;
    int Buttons_Top, Client_Height;
  } Steps[] = {
      {"EtherNet/IP collapsed", W.Btn_EtherNetIP_Collapse, {8, 70, 296, 26}, {8, 102, 296, 125}, 240, 281},
      {"both collapsed", W.Btn_DMX_Collapse, {8, 70, 296, 26}, {8, 102, 296, 26}, 141, 182},
      {"DMX collapsed", W.Btn_EtherNetIP_Expande, {8, 70, 296, 224}, {8, 300, 296, 26}, 339, 380},
      {"both expanded", W.Btn_DMX_Expande, {8, 70, 296, 224}, {8, 300, 296, 125}, 438, 479},
  };
  for (const auto &S : Steps) {
    SCOPED_TRACE(S.Step);
    // The button clicked is the one visible after the step before: the expand button of a section
    // appears only once its collapse button has been used.
    QTest::mouseClick(S.Click, Qt::LeftButton);
    EXPECT_EQ(W.GB_EtherNetIP->geometry(), S.EtherNetIP);
    EXPECT_EQ(W.GB_DMX->geometry(), S.DMX);
    EXPECT_EQ(W.Btn_OK->pos(), QPoint(71, S.Buttons_Top));
    EXPECT_EQ(W.Btn_Cancel->pos(), QPoint(192, S.Buttons_Top));
    EXPECT_EQ(W.size(), QSize(312, S.Client_Height));

    // A folded section is 26 pixels high, so the expected state follows from the expected
    // rectangle and the table needs no flags of its own.
    const bool EtherNetIP_Open = S.EtherNetIP.height() > 26;
    const bool DMX_Open = S.DMX.height() > 26;
    EXPECT_EQ(W.GB_EtherNetIP_Visible, EtherNetIP_Open);
    EXPECT_EQ(W.GB_DMX_Visible, DMX_Open);
    EXPECT_EQ(W.L_EtherNetIP_IP->isVisible(), EtherNetIP_Open);
    EXPECT_EQ(W.Btn_EtherNetIP_Collapse->isVisible(), EtherNetIP_Open);
    EXPECT_EQ(W.Btn_EtherNetIP_Expande->isVisible(), !EtherNetIP_Open);
    EXPECT_EQ(W.L_DMX_DMX->isVisible(), DMX_Open);
    EXPECT_EQ(W.CB_DMX_DMX->isVisible(), DMX_Open);
    EXPECT_EQ(W.Btn_DMX_Collapse->isVisible(), DMX_Open);
    EXPECT_EQ(W.Btn_DMX_Expande->isVisible(), !DMX_Open);
    // The byte counts never show, folded or not.
    EXPECT_FALSE(W.E_NB_Input->isVisible());
  }

  // The window lives on between openings, and so does a folded section.
  QTest::mouseClick(W.Btn_DMX_Collapse, Qt::LeftButton);
  // The steps end with both sections open, so only DMX is folded here. Open() runs FormShow again,
  // which reloads the fields but must leave the fold alone: 479 - 99 = 380.
  W.hide();
  Open();
  EXPECT_EQ(W.GB_DMX->height(), 26);
  EXPECT_EQ(W.size(), QSize(312, 380));
}

// Tab follows a set order, not the layout: OK and Cancel come before the DMX section, and the
// channel number comes before the direction list that stands above it.
TEST_F(ParGen_Window_Test, Tab_Walks_The_Fields_In_The_Given_Order) {
  TFParGen &W = Open();
  // Records the focus at the start and after each Tab, so the result has Steps + 1 entries. The
  // key goes to whatever holds the focus at that moment, just as a real key press would.
  auto Walk = [&](QWidget *Start, int Steps) {
    std::vector<QWidget *> Seen;
    Start->setFocus(Qt::TabFocusReason);
    Seen.push_back(QApplication::focusWidget());
    for (int I = 0; I < Steps; ++I) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      Seen.push_back(QApplication::focusWidget());
    }
    return Seen;
  };
  // Twenty stops and then E_IP1 again, which proves that the ring closes. The port is missing
  // because it is disabled, the byte counts because they are hidden; Tab skips both kinds.
  const std::vector<QWidget *> Expanded{W.E_IP1,  W.E_IP2,  W.E_IP3,    W.E_IP4,
                                        W.E_SM1,  W.E_SM2,  W.E_SM3,    W.E_SM4,
                                        W.E_GAT1, W.E_GAT2, W.E_GAT3,   W.E_GAT4,
                                        W.CB_EN_GAT, W.Btn_EtherNetIP_Collapse, W.Btn_OK, W.Btn_Cancel,
                                        W.Btn_DMX_Collapse, W.E_DMX_Num_Channel, W.CB_DMX_DMX,
                                        W.E_DMX_Start_Channel, W.E_IP1};
  EXPECT_EQ(Walk(W.E_IP1, 20), Expanded);

  // A folded section offers its expand button in the same place.
  QTest::mouseClick(W.Btn_EtherNetIP_Collapse, Qt::LeftButton);
  QTest::mouseClick(W.Btn_DMX_Collapse, Qt::LeftButton);
  // Folding does not take every field out of the ring. CB_EN_GAT and E_DMX_Num_Channel still
  // accept the focus, so they are cut off by the 26 pixel box and not hidden, unlike the direction
  // list.
  const std::vector<QWidget *> Folded{W.CB_EN_GAT, W.Btn_EtherNetIP_Expande, W.Btn_OK, W.Btn_Cancel,
                                      W.Btn_DMX_Expande, W.E_DMX_Num_Channel};
  EXPECT_EQ(Walk(W.CB_EN_GAT, 5), Folded);
}

// In the twelve octet fields a dot acts as a jump to the next field. That allows a whole address
// to be typed without Tab, and no octet ever holds a dot.
TEST_F(ParGen_Window_Test, Dot_Moves_To_The_Next_Octet_And_Is_Never_Typed) {
  TFParGen &W = Open();
  W.E_IP1->clear();
  // Old text that must give way: the field has to end as 168, not as 77168 or 16877.
  W.E_IP2->setText("77");
  // This reason does not select the text in a line edit, which is harmless because the field has
  // just been cleared. Further down Qt::TabFocusReason is used so that the first digit replaces
  // the old text.
  W.E_IP1->setFocus(Qt::OtherFocusReason);
  Type("192.168");
  EXPECT_EQ(W.E_IP1->text(), "192");
  EXPECT_EQ(QApplication::focusWidget(), W.E_IP2);
  EXPECT_EQ(W.E_IP2->text(), "168");

  // All twelve octets in one go; in the last field the dot goes nowhere.
  W.E_IP1->setFocus(Qt::TabFocusReason);
  // Thirteen numbers for twelve fields. Eleven dots move on, through the rows from IP to mask to
  // gateway; the twelfth is swallowed in E_GAT4, so 12 and 13 run together as 1213.
  Type("1.2.3.4.5.6.7.8.9.10.11.12.13");
  const QLineEdit *Octets[] = {W.E_IP1, W.E_IP2, W.E_IP3,  W.E_IP4,  W.E_SM1,  W.E_SM2,
                               W.E_SM3, W.E_SM4, W.E_GAT1, W.E_GAT2, W.E_GAT3, W.E_GAT4};
  for (int I = 0; I < 11; ++I)
    EXPECT_EQ(Octets[I]->text(), QString::number(I + 1)) << I;
  EXPECT_EQ(W.E_GAT4->text(), "1213");
  EXPECT_EQ(QApplication::focusWidget(), W.E_GAT4);

  // Other fields take the dot like any other key.
  W.E_DMX_Num_Channel->setFocus(Qt::TabFocusReason);
  // The jump belongs to the octets. Here the dot stays in the text, and refusing 2.4 is left to
  // the check behind OK.
  Type("2.4");
  EXPECT_EQ(W.E_DMX_Num_Channel->text(), "2.4");
}

// Takes one file through load, save and load again, and follows the values that are meant to
// change on the way.
TEST_F(ParGen_Window_Test, Shows_The_File_And_Saves_Every_Field_Back_On_OK) {
  Write(Edited_File);
  TFParGen &W = Open();
  EXPECT_EQ(W.E_IP1->text(), "10");
  EXPECT_EQ(W.E_SM4->text(), "$F0");
  EXPECT_EQ(W.E_GAT4->text(), "254");
  EXPECT_TRUE(W.CB_EN_GAT->isChecked());
  // The file says 502, but the port of the file is not taken over.
  EXPECT_EQ(W.E_PORT->text(), "44818");
  EXPECT_EQ(W.E_NB_Input->text(), "12");
  EXPECT_EQ(W.E_NB_Output->text(), "<b>34");
  EXPECT_EQ(W.CB_DMX_DMX->currentIndex(), DMX_Direction_In);
  EXPECT_EQ(W.E_DMX_Num_Channel->text(), "24");
  EXPECT_EQ(W.E_DMX_Start_Channel->text(), "10");
  // Filling the fields fired every change handler, yet nothing was changed.
  EXPECT_FALSE(W.Is_Change);

  // OK on untouched fields still writes the file, which is what makes the port and the foreign
  // Serial_Baud element change below.
  QTest::mouseClick(W.Btn_OK, Qt::LeftButton);
  EXPECT_FALSE(W.isVisible());
  EXPECT_EQ(W.result(), QDialog::Accepted);
  EXPECT_TRUE(Ask.Errors.isEmpty()) << Ask.Errors.join('\n').toStdString();
  // The port comes back as 44818 and the element of another protocol is gone.
  EXPECT_EQ(Contents().toStdString(), Par_Gen_Document(Edited_Texts()).toStdString());
  EXPECT_EQ(Saved_Element(Par_Gen_Xml::EtherNetIP_PORT), "44818");

  // And the next showing reads every field back, the hidden ones included.
  for (QLineEdit *E : {W.E_IP1, W.E_NB_Input, W.E_NB_Output, W.E_DMX_Start_Channel})
    E->setText("changed");
  // The fields are now wrong on purpose, hidden ones included, so the values checked after Open()
  // can only have come from the saved file.
  W.CB_DMX_DMX->setCurrentIndex(DMX_Direction_Out);
  Open();
  EXPECT_EQ(W.E_IP1->text(), "10");
  EXPECT_EQ(W.E_NB_Input->text(), "12");
  EXPECT_EQ(W.E_NB_Output->text(), "<b>34");
  EXPECT_EQ(W.CB_DMX_DMX->currentIndex(), DMX_Direction_In);
  EXPECT_EQ(W.E_DMX_Start_Channel->text(), "10");
}

// A missing file is a normal start, not an error: the fields take the defaults and count as
// unchanged.
TEST_F(ParGen_Window_Test, Without_A_File_Shows_The_No_File_Values) {
  TFParGen &W = Open();
  const std::pair<QLineEdit *, const char *> Fields[] = {
      {W.E_IP1, "192"},         {W.E_IP2, "168"},       {W.E_IP3, "0"},    {W.E_IP4, "5"},
      {W.E_SM1, "255"},         {W.E_SM2, "255"},       {W.E_SM3, "255"},  {W.E_SM4, "0"},
      {W.E_GAT1, "192"},        {W.E_GAT2, "168"},      {W.E_GAT3, "0"},   {W.E_GAT4, "1"},
      {W.E_PORT, "44818"},      {W.E_NB_Input, "496"},  {W.E_NB_Output, "496"},
      {W.E_DMX_Num_Channel, "496"}, {W.E_DMX_Start_Channel, "1"},
  };
  for (const auto &[Field, Text] : Fields)
    EXPECT_EQ(Field->text(), Text) << Text;
  EXPECT_FALSE(W.CB_EN_GAT->isChecked());
  EXPECT_EQ(W.CB_DMX_DMX->currentText(), "OUT");
  EXPECT_FALSE(W.Is_Change);
  // Opening the window must not create the file; only OK does.
  EXPECT_FALSE(QFile::exists(Path()));
}

// Each case spoils one field, expects one message and puts the old text back, so that the next
// case starts from valid values. The last one breaks a rule across two fields: 496 channels
// starting at 18 end at 18 + 496 - 1 = 513, one past the limit.
TEST_F(ParGen_Window_Test, OK_Shows_The_First_Failing_Check_And_Stays_Open) {
  TFParGen &W = Open();
  const struct {
    QLineEdit *Field;
    const char *Text;
    const char *Message;
  } Cases[] = {
      {W.E_IP1, "abc", "Error EtherNet/IP!! IP Address 1 must be between 0 and 255"},
      {W.E_SM3, "256", "Error EtherNet/IP!! SUBNET Mask 3 must be between 0 and 255"},
      {W.E_DMX_Num_Channel, "", "Error DMX!! Channel Number must be between 24 and 496"},
      {W.E_DMX_Start_Channel, "18",
       "Error DMX!! Channel Start plus Channel Number must be less or equal of 512"},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Text);
    // The list is compared as a whole, so it has to be emptied first. That also proves that a
    // single message was shown.
    Ask.Errors.clear();
    const QString Before = C.Field->text();
    C.Field->setText(C.Text);
    QTest::mouseClick(W.Btn_OK, Qt::LeftButton);
    EXPECT_EQ(Ask.Errors, QStringList{C.Message});
    EXPECT_TRUE(W.isVisible());
    EXPECT_EQ(C.Field->text(), C.Text);
    // No file was written beforehand, so its mere existence would mean that a refused entry had
    // been saved.
    EXPECT_FALSE(QFile::exists(Path()));
    EXPECT_EQ(W.focusWidget(), C.Field) << "the user can type at once";
    // The wrong text is fully selected, so the next key replaces it. For the empty channel number
    // both sides are empty.
    EXPECT_EQ(C.Field->selectedText(), C.Field->text());
    C.Field->setText(Before);
  }

  // A field in a collapsed section: the section opens first.
  W.Btn_DMX_Collapse->click();
  ASSERT_FALSE(W.GB_DMX_Visible);
  // 0 is below the first start channel, so the check fails on a field that the user cannot see at
  // this moment.
  W.E_DMX_Start_Channel->setText("0");
  QTest::mouseClick(W.Btn_OK, Qt::LeftButton);
  EXPECT_TRUE(W.GB_DMX_Visible);
  EXPECT_EQ(W.focusWidget(), W.E_DMX_Start_Channel);
  // Back to a valid start; otherwise the DMX error would remain after the gateway has been dealt
  // with.
  W.E_DMX_Start_Channel->setText("1");

  // A gateway that is not enabled is not checked, and is saved as typed.
  W.E_GAT1->setText("999");
  // Only the box decides whether the gateway row is checked: the same 999 is refused while it is
  // ticked and saved once it is not.
  W.CB_EN_GAT->setChecked(true);
  Ask.Errors.clear();
  QTest::mouseClick(W.Btn_OK, Qt::LeftButton);
  EXPECT_EQ(Ask.Errors, QStringList{"Error EtherNet/IP!! GATEWAY IP 1 must be between 0 and 255"});
  Click_Box(W.CB_EN_GAT);
  EXPECT_FALSE(W.CB_EN_GAT->isChecked());
  Ask.Errors.clear();
  // This time the check passes and OK closes the window. The flag is saved as 0 next to the
  // unchecked 999.
  QTest::mouseClick(W.Btn_OK, Qt::LeftButton);
  EXPECT_TRUE(Ask.Errors.isEmpty());
  EXPECT_FALSE(W.isVisible());
  EXPECT_EQ(Saved_Element(Par_Gen_Xml::EtherNetIP_GAT1), "999");
  EXPECT_EQ(Saved_Element(Par_Gen_Xml::EtherNetIP_EN_GAT), "0");
}

// The list has entries 0 and 1, so 5 selects nothing and the index is -1. OK writes that index,
// which means that the 5 of the file is lost even if the user touches nothing. The direction is
// not checked, so OK does not refuse it.
TEST_F(ParGen_Window_Test, Direction_Outside_The_List_Selects_Nothing_And_Saves_Minus_One) {
  Write("<Par_Gen><DMX_DMX>5</DMX_DMX></Par_Gen>");
  TFParGen &W = Open();
  EXPECT_EQ(W.CB_DMX_DMX->currentIndex(), -1);
  QTest::mouseClick(W.Btn_OK, Qt::LeftButton);
  EXPECT_FALSE(W.isVisible());
  EXPECT_EQ(Saved_Element(Par_Gen_Xml::DMX_DMX), "-1");
}

TEST_F(ParGen_Window_Test, Cancel_Asks_Only_After_A_Change) {
  Write(Edited_File);
  TFParGen &W = Open();
  // Loading alone must not count as a change, or Cancel would ask on every opening.
  QTest::mouseClick(W.Btn_Cancel, Qt::LeftButton);
  EXPECT_FALSE(W.isVisible());
  EXPECT_EQ(W.result(), QDialog::Rejected);
  EXPECT_TRUE(Ask.Questions.isEmpty());

  const struct {
    const char *Change;
    // Each lambda has a type of its own; std::function lets them share one table. They run later,
    // after the window has been opened again.
    std::function<void()> Make;
  } Changes[] = {
      {"typing", [&] {
         // Focus by Tab selects the 254 of the file, so typing 1 replaces it.
         W.E_SM2->setFocus(Qt::TabFocusReason);
         Type("1");
       }},
      {"gateway box", [&] { Click_Box(W.CB_EN_GAT); }},
      {"direction", [&] {
         W.CB_DMX_DMX->setFocus(Qt::TabFocusReason);
         // The file selects entry 0, so Down has an entry to move to. From the last entry it would
         // change nothing and Is_Change would stay false.
         QTest::keyClick(W.CB_DMX_DMX, Qt::Key_Down);
       }},
  };
  for (const auto &C : Changes) {
    SCOPED_TRACE(C.Change);
    // The round before ended with the window closed. Opening it again reloads Edited_File, so each
    // change is made to the same values.
    Open();
    C.Make();
    EXPECT_TRUE(W.Is_Change);
    Ask.Questions.clear();
    // The first answer is no: the window has to stay open with the change still in it.
    Ask.Answers = {false};
    QTest::mouseClick(W.Btn_Cancel, Qt::LeftButton);
    EXPECT_EQ(Ask.Questions, QStringList{"Do you want to exit without saving changes?"});
    EXPECT_TRUE(W.isVisible());

    // The second answer is yes. The questions are not cleared in between, hence the count of 2:
    // Cancel asks again after a no.
    Ask.Answers = {true};
    QTest::mouseClick(W.Btn_Cancel, Qt::LeftButton);
    EXPECT_EQ(Ask.Questions.size(), 2);
    EXPECT_FALSE(W.isVisible());
    EXPECT_EQ(W.result(), QDialog::Rejected);
    EXPECT_EQ(Contents(), Edited_File);
  }
}

// The dialog departs from Qt's defaults here: in a plain QDialog Esc rejects, and Enter presses
// the default button if there is one.
TEST_F(ParGen_Window_Test, Close_Box_Esc_And_Enter_Never_Save) {
  Write(Edited_File);
  TFParGen &W = Open();
  W.E_IP3->setFocus(Qt::TabFocusReason);
  Type("9");
  // Neither button is a default or a cancel button.
  QTest::keyClick(W.E_IP3, Qt::Key_Return);
  QTest::keyClick(W.E_IP3, Qt::Key_Enter);
  QTest::keyClick(W.E_IP3, Qt::Key_Escape);
  EXPECT_TRUE(W.isVisible());
  EXPECT_TRUE(Ask.Questions.isEmpty());
  EXPECT_EQ(W.E_IP3->text(), "9");

  // The close box asks nothing and writes nothing, changes or not.
  EXPECT_TRUE(W.close());
  EXPECT_FALSE(W.isVisible());
  EXPECT_EQ(W.result(), QDialog::Rejected);
  EXPECT_TRUE(Ask.Questions.isEmpty());
  EXPECT_EQ(Contents(), Edited_File);
}

// A failed save must lose neither side: the file keeps its old bytes and the window its new texts,
// so the user can try again.
TEST_F(ParGen_Window_Test, Write_Failure_Is_Reported_And_The_Window_Stays_Open) {
  Write(Edited_File);
  ASSERT_TRUE(QFile::setPermissions(Path(), QFileDevice::ReadOwner));
  TFParGen &W = Open();
  // Makes the fields differ from the file, so an overwritten file would show up in the comparison.
  W.E_IP4->setText("44");
  QTest::mouseClick(W.Btn_OK, Qt::LeftButton);
  EXPECT_EQ(Ask.Errors, QStringList{QDir::toNativeSeparators(Path()) + ": the file is read-only"});
  EXPECT_TRUE(W.isVisible());
  EXPECT_EQ(W.E_IP4->text(), "44");
  EXPECT_EQ(Contents(), Edited_File);

  // The configuration's folder has gone since the window opened.
  State.Files.Par_Gen_File = Dir.filePath("gone/ParGen.xml");
  Ask.Errors.clear();
  QTest::mouseClick(W.Btn_OK, Qt::LeftButton);
  ASSERT_EQ(Ask.Errors.size(), 1);
  // Path() follows the redirected state, so this expects the new path in the message. The wording
  // after it is left open.
  EXPECT_TRUE(Ask.Errors[0].startsWith(QDir::toNativeSeparators(Path()))) << Ask.Errors[0].toStdString();
  EXPECT_TRUE(W.isVisible());
}

// The fields show the values of a missing file, never what an earlier
// showing (perhaps of another configuration) left in them.
TEST_F(ParGen_Window_Test, Unparsable_File_Is_Reported_And_The_Window_Opens_With_The_Defaults) {
  const QByteArray Broken = "<Par_Gen>\n<EtherNetIP_IP1>10</EtherNetIP_IP2>\n</Par_Gen>";
  Write(Broken);
  // Stands in for an earlier showing. Both fields have to be overwritten although the file gives
  // no value for them.
  Window->E_IP1->setText("from before");
  Window->E_DMX_Num_Channel->setText("100");
  // Set inside the callback. If the callback never ran, its checks would be skipped silently and
  // only this flag would tell.
  bool Shown = false;
  // Registered before Show_Modal because that call blocks until the dialog closes. The callback
  // has to close it, here through Cancel; since nothing counts as changed, no question gets in the
  // way.
  When_Modal_Shows([&](QWidget *Modal) {
    Shown = Modal == Window.get();
    EXPECT_EQ(Window->E_IP1->text(), "192");
    EXPECT_EQ(Window->E_IP4->text(), "5");
    EXPECT_EQ(Window->E_DMX_Num_Channel->text(), "496");
    EXPECT_FALSE(Window->Is_Change);
    QTest::mouseClick(Window->Btn_Cancel, Qt::LeftButton);
  });
  EXPECT_EQ(Window->Show_Modal(), QDialog::Rejected);
  EXPECT_TRUE(Shown);
  ASSERT_EQ(Ask.Errors.size(), 1);
  // The user's language first, the parser's words after.
  EXPECT_TRUE(Ask.Errors[0].startsWith(State.Str(81) + "\n\n" + QDir::toNativeSeparators(Path()) +
                                       ": line 2, column "))
      << Ask.Errors[0].toStdString();
  EXPECT_TRUE(Ask.Questions.isEmpty());
  EXPECT_EQ(Contents(), Broken);
  // The window says that it shows the defaults, in red where its description stands.
  EXPECT_EQ(Window->L_SW_Desc->text(), QStringLiteral("Default values: the saved file could not be read"));
  EXPECT_EQ(Window->L_SW_Desc->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  // A readable file without elements gives the same field values, but the red warning must go and
  // the normal description return in grey.
  Write("<Par_Gen/>");
  Window->FormShow();
  EXPECT_EQ(Window->L_SW_Desc->text(), State.Str(401));
  EXPECT_EQ(Window->L_SW_Desc->palette().color(QPalette::WindowText), QColor(128, 128, 128));
}

// OK over a damaged file keeps it as ParGen.xml.damaged and says so; the
// next OK has nothing damaged to keep.
TEST_F(ParGen_Window_Test, OK_Over_A_Damaged_File_Keeps_A_Copy_And_Says_So) {
  // Cut off in the middle of an element, so it cannot be parsed. The 10 makes it visible whether
  // anything of it is used.
  const QByteArray Broken = "<Par_Gen><EtherNetIP_IP1>10";
  Write(Broken);
  Open();
  ASSERT_EQ(Ask.Errors.size(), 1);
  // The load error has been reported, so OK may replace the file, but only after its bytes have
  // been put aside.
  QTest::mouseClick(Window->Btn_OK, Qt::LeftButton);
  const QString Copy = Path() + QStringLiteral(".damaged");
  QFile Kept(Copy);
  ASSERT_TRUE(Kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(Kept.readAll(), Broken);
  EXPECT_EQ(Ask.Informations,
            QStringList{QStringLiteral("The damaged file has been kept as ") + QDir::toNativeSeparators(Copy)});
  // The saved address starts with the default 192, not with the 10 of the damaged file.
  EXPECT_EQ(Saved_Element(QStringLiteral("EtherNetIP_IP1")), QStringLiteral("192"));

  Ask.Informations.clear();
  // The file on disk is now the one OK has just written, so it loads without error and there is
  // nothing to keep.
  Open();
  QTest::mouseClick(Window->Btn_OK, Qt::LeftButton);
  EXPECT_TRUE(Ask.Informations.isEmpty());
  // Closed and opened again to read from the start what the copy holds now. The second OK must not
  // have replaced it with the good file.
  Kept.close();
  ASSERT_TRUE(Kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(Kept.readAll(), Broken);
}

// When the copy cannot be made, the damaged file is not replaced either.
TEST_F(ParGen_Window_Test, A_Copy_That_Cannot_Be_Made_Keeps_The_Damaged_File_And_The_Window) {
  const QByteArray Broken = "<Par_Gen><EtherNetIP_IP1>10";
  Write(Broken);
  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("ParGen.xml.damaged")));  // a folder in the way
  Open();
  QTest::mouseClick(Window->Btn_OK, Qt::LeftButton);
  // The first error comes from loading in Open(), the second from OK when the copy fails. Only the
  // second one names the copy.
  ASSERT_EQ(Ask.Errors.size(), 2);
  EXPECT_TRUE(Ask.Errors[1].contains(QStringLiteral("ParGen.xml.damaged"))) << Ask.Errors[1].toStdString();
  EXPECT_EQ(Contents(), Broken);
  EXPECT_TRUE(Window->isVisible());
}

// Goes through Show_Modal itself, where Open() only imitates it. As no file exists, OK saves the
// defaults.
TEST_F(ParGen_Window_Test, Show_Modal_Centres_The_Window_And_Returns_OK_After_Saving) {
  When_Modal_Shows([&](QWidget *) {
    // The available area leaves out task bars and the like, so the centre can differ from that of
    // the whole screen.
    const QRect Screen = Window->screen()->availableGeometry();
    // The frame is not known until the window shows: half of it may be off.
    const QSize Frame = Window->frameGeometry().size() - Window->size();
    // Allows half the frame in each direction plus one pixel for rounding. With a frame that adds
    // 2 to the width and 30 to the height that is 32 / 2 + 1 = 17 pixels.
    EXPECT_LE((Window->frameGeometry().center() - Screen.center()).manhattanLength(),
              (Frame.width() + Frame.height()) / 2 + 1)
        << Window->frameGeometry().x() << "," << Window->frameGeometry().y() << " in " << Screen.width()
        << "x" << Screen.height();
    // Ends the modal loop; without it Show_Modal would not return.
    QTest::mouseClick(Window->Btn_OK, Qt::LeftButton);
  });
  EXPECT_EQ(Window->Show_Modal(), QDialog::Accepted);
  EXPECT_EQ(Contents().toStdString(), Par_Gen_Document(TPar_Gen_Texts()).toStdString());
}

// Only a negative top is corrected: -30 becomes 0 while x stays 40, and a top of 25 is kept. This
// keeps the title bar within reach.
TEST_F(ParGen_Window_Test, Activation_Brings_A_Window_Above_The_Screen_Back_To_Top_Zero) {
  TFParGen &W = Open();
  W.move(40, -30);
  // sendEvent delivers at once and leaves the event with the caller, so one object on the stack
  // can be sent twice and no real activation is needed.
  QEvent Activate(QEvent::WindowActivate);
  QApplication::sendEvent(&W, &Activate);
  EXPECT_EQ(W.pos(), QPoint(40, 0));
  W.move(40, 25);
  QApplication::sendEvent(&W, &Activate);
  EXPECT_EQ(W.pos(), QPoint(40, 25));
}

// Every replacement differs from its default text, so a control that Set_Lang forgets keeps the
// old text and fails.
TEST_F(ParGen_Window_Test, Set_Lang_Takes_Every_Text_From_The_Table) {
  TFParGen &W = Open();
  const std::pair<int, const char *> Texts[] = {
      {400, "Comunicazione"}, {401, "Imposta comunicazione"}, {402, "Conferma"}, {403, "Annulla"},
      {404, " Rete "},        {405, "INDIRIZZO IP"},          {406, "Maschera"}, {407, "PASSAGGIO"},
      {408, "Porta"},         {443, "Chiudi"},                {444, "Apri"},     {519, " Linea DMX "},
      {520, "Verso"},         {521, "ENTRATA"},               {522, "USCITA"},   {523, "Numero canali"},
      {534, "Primo canale"},
  };
  for (const auto &[Index, Text] : Texts)
    State.String_Table[Index] = Text;
  // Selects the entry that Set_Lang is going to lose: the list is filled anew and ends on OUT.
  // Calling Set_Lang after the fields have been loaded therefore discards the direction of the
  // file.
  W.CB_DMX_DMX->setCurrentIndex(DMX_Direction_In);
  W.Set_Lang();
  EXPECT_EQ(W.windowTitle(), "Comunicazione");
  EXPECT_EQ(W.L_SW_Desc->text(), "Imposta comunicazione");
  EXPECT_EQ(W.Btn_OK->text(), "Conferma");
  EXPECT_EQ(W.Btn_Cancel->text(), "Annulla");
  EXPECT_EQ(W.GB_EtherNetIP->title(), " Rete ");
  EXPECT_EQ(W.L_EtherNetIP_IP->text(), "INDIRIZZO IP");
  EXPECT_EQ(W.L_EtherNetIP_SM->text(), "Maschera");
  EXPECT_EQ(W.CB_EN_GAT->text(), "PASSAGGIO");
  EXPECT_EQ(W.L_EtherNetIP_Port->text(), "Porta");
  EXPECT_EQ(W.Btn_DMX_Collapse->toolTip(), "Chiudi");
  EXPECT_EQ(W.Btn_EtherNetIP_Expande->toolTip(), "Apri");
  EXPECT_EQ(W.GB_DMX->title(), " Linea DMX ");
  EXPECT_EQ(W.L_DMX_DMX->text(), "Verso");
  EXPECT_EQ(W.L_DMX_Num_Channal->text(), "Numero canali");
  EXPECT_EQ(W.L_DMX_Start_Channal->text(), "Primo canale");
  ASSERT_EQ(W.CB_DMX_DMX->count(), 2);
  EXPECT_EQ(W.CB_DMX_DMX->itemText(0), "ENTRATA");
  EXPECT_EQ(W.CB_DMX_DMX->itemText(1), "USCITA");
  EXPECT_EQ(W.CB_DMX_DMX->currentIndex(), DMX_Direction_Out);
  // The label has to grow with its text, or a longer translation would be cut off.
  EXPECT_GE(W.L_DMX_Num_Channal->width(), W.L_DMX_Num_Channal->fontMetrics().horizontalAdvance("Numero canali"));
}

// A full address pasted into any octet is spread over its row from the first field on, not from
// the field with the cursor.
TEST_F(ParGen_Window_Test, A_Pasted_Address_Fills_Its_Row_Of_Four) {
  TFParGen &W = Open();
  // The third field is used on purpose. Filling from here would put the first 255 in E_SM3 and run
  // out of row.
  W.E_SM3->setFocus();
  QGuiApplication::clipboard()->setText(QStringLiteral("255.255.0.0"));
  QTest::keyClick(W.E_SM3, Qt::Key_V, Qt::ControlModifier);
  // The extra brackets keep the commas inside the braces from being read as separate macro
  // arguments.
  EXPECT_EQ((QStringList{W.E_SM1->text(), W.E_SM2->text(), W.E_SM3->text(), W.E_SM4->text()}),
            (QStringList{"255", "255", "0", "0"}));
  EXPECT_EQ(W.E_IP1->text(), "192") << "the other rows keep their texts";
  EXPECT_EQ(W.E_GAT4->text(), "1");
  EXPECT_TRUE(W.Is_Change);
  // After the paste Tab still leads from the mask to the gateway row and selects the text found
  // there.
  QTest::keyClick(W.E_SM4, Qt::Key_Tab);
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), W.E_GAT1);
  EXPECT_EQ(W.E_GAT1->selectedText(), "192");
}

}  // namespace
