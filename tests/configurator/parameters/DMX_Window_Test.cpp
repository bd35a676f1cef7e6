/*
 * Drives the DMX default value window through simulated mouse clicks and key presses, then checks
 * what it shows and what it writes to disk. The fixture gives a test its own temporary folder,
 * program state and recording prompt. A typical test writes an XML file, opens the window, edits
 * cells, presses OK or Cancel, and reads the file back. The file must be written before the window
 * is opened or FormShow is called, because that is when it is loaded. Errors, questions and
 * notices land in the prompt's lists, so a test can compare them as text.
 */
#include "configurator/parameters/DMX_Default_Values.h"
#include "configurator/parameters/DMX_Table_Model.h"
#include "configurator/parameters/UDMXDefVal.h"

#include "common/text/Xml_Reading.h"
#include "configurator/language/String_Table.h"
#include "configurator/state/Program_State.h"
#include "configurator/widgets/ULb_Button.h"

#include "support/Modal_Closer.h"
#include "support/Recording_Prompt.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// One set of column numbers serves both the table and the fixed channel view, since the two are
// addressed with indexes of the same model.
constexpr int Value = DMX_Column::Default_Value;
constexpr int Label = DMX_Column::Mnemonic;
constexpr int Channel = DMX_Column::Channel;

// A file of N rows whose value and label name the row: "1"/"Ch 1", ...
QByteArray Numbered_File(int N) {
  // Values wrap at 256 so that they stay in the allowed range: row 255 holds "255", row 256 holds
  // "0", row 511 holds "255" and row 512 holds "0". Labels do not wrap, so a label still tells
  // which row a cell came from.
  QByteArray Bytes("<DMX_Default_Values>");
  for (int I = 1; I <= N; ++I)
    Bytes += "<Row Default_Value=\"" + QByteArray::number(I % 256) + "\" Mnemonic=\"Ch " +
             QByteArray::number(I) + "\"/>";
  // The comment after the root element has the place in which File_Row_Count expects one in a
  // saved file.
  return Bytes + "</DMX_Default_Values><!--SW_VERSION = 1.001-->";
}

// The attributes go in as they are, so the caller must pass text already escaped for XML.
QByteArray One_Row_File(const QByteArray &Row_Attributes) {
  return "<DMX_Default_Values><Row " + Row_Attributes + "/></DMX_Default_Values>";
}

// Where Tab goes from From: the next visible widget in the chain that takes
// focus by Tab.
QWidget *Next_Tab_Stop(QWidget *From) {
  // The focus chain is a ring that also holds hidden and disabled widgets, hence the filter.
  // Coming back to From ends the walk, and the result is then null.
  for (QWidget *W = From->nextInFocusChain(); W != From; W = W->nextInFocusChain())
    if ((W->focusPolicy() & Qt::TabFocus) && W->isVisible() && W->isEnabled())
      return W;
  return nullptr;
}

// GoogleTest builds a fresh fixture for every test, so files, options and recorded messages do not
// carry over from one test to the next.
class DMX_Window_Test : public ::testing::Test {
protected:
  // No file is created here. A test that skips Write_File therefore sees a new configuration,
  // where the path is set but nothing exists at it. A failed assertion in SetUp keeps the test
  // body from running.
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    Load_Default_Strings(State.String_Table);
    // The window takes its path from the state, so pointing this entry elsewhere redirects loading
    // and saving.
    State.Files.DMX_Def_Val_File = File_Path();
  }

  QString File_Path() const { return Dir.filePath(QStringLiteral("DMX_Default_Values.xml")); }

  // Opening with WriteOnly truncates, so a second call replaces the earlier content. The file
  // object closes at the end of the function, which flushes the bytes before the window reads
  // them. A failed assertion leaves this helper but does not stop the calling test.
  void Write_File(const QByteArray &Bytes) {
    QFile F(File_Path());
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Bytes);
  }

  // A file that cannot be opened gives an empty array, so an empty result can mean a missing file
  // as well as an empty one.
  QByteArray File_Bytes() const {
    QFile F(File_Path());
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
  }

  // Reads the file back with the program's own reader, so a check on the exact spelling in the
  // file needs File_Bytes instead. EXPECT is used because GoogleTest's ASSERT macros cannot return
  // from a function that has a result.
  TDMX_Rows File_Rows() const {
    TDMX_Rows Rows;
    const TDMX_File_Result R = Read_DMX_Default_Values(File_Path(), Rows);
    EXPECT_TRUE(R.Ok) << R.Error.toStdString();
    return Rows;
  }

  // The Row elements of the written file: every child of the root must be one.
  int File_Row_Count() const {
    const Xml_Load_Result Loaded = Load_Xml_File(File_Path());
    const QDomNode Root = Xml_Root(Loaded.Document);
    EXPECT_EQ(Root.nodeName(), QStringLiteral("DMX_Default_Values"));
    int Count = 0;
    // The counter steps once per child, whatever its kind, so a stray node is reported by the name
    // check and also raises the count.
    for (QDomNode N = Root.firstChild(); !N.isNull(); N = N.nextSibling(), ++Count)
      EXPECT_EQ(N.nodeName(), QStringLiteral("Row"));
    // A saved file must carry a comment directly after its root element.
    EXPECT_TRUE(Root.nextSibling().isComment());
    return Count;
  }

  // Builds a new window and destroys the one held before, so a reference from an earlier call is
  // dead after the next one. FormShow is called by hand ahead of show, because it loads the rows
  // and the texts. Waiting for exposure matters: clicks computed from cell positions need a window
  // that is laid out.
  TFDMXDefVal &Open() {
    W = std::make_unique<TFDMXDefVal>(State, Ask, nullptr);
    W->FormShow();
    W->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(W.get()));
    return *W;
  }

  QTableView *Table() const { return W->ACG_DMX_Def_Val; }
  QString Str(int Entry) const { return State.Str(Entry); }
  // Row is the 0-based row: channel Row + 1.
  QString Cell(int Row, int Column) const { return W->Model->index(Row, Column).data().toString(); }

  // The cell is scrolled into view first, since the rectangle of a row outside the visible part
  // would put the click off the viewport. The viewport is the target because item views take their
  // mouse events there.
  void Click(int Row, int Column, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    const QModelIndex Index = W->Model->index(Row, Column);
    Table()->scrollTo(Index);
    QTest::mouseClick(Table()->viewport(), Qt::LeftButton, Modifiers, Table()->visualRect(Index).center());
  }

  // The plain click sets the anchor and the Shift click extends the selection to the last cell,
  // both ends included: rows 9 to 19 make 11 cells in a column.
  void Select(int First_Row, int First_Column, int Last_Row, int Last_Column) {
    Click(First_Row, First_Column);
    Click(Last_Row, Last_Column, Qt::ShiftModifier);
  }

  // Keys go where the user's keys would: the editor when one is open.
  QWidget *Focus() const { return W->focusWidget() ? W->focusWidget() : Table(); }
  // The focus is looked up again for each character. The first key opens the editor and the
  // following ones must reach that editor, not the table. Text has to be Latin-1, as other
  // characters have no equivalent in the conversion.
  void Type(const QString &Text) {
    for (const QChar C : Text)
      QTest::keyClick(Focus(), C.toLatin1());
  }
  void Key(Qt::Key K, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QTest::keyClick(Focus(), K, Modifiers);
  }

  // The folder and its content are removed when the fixture is destroyed.
  QTemporaryDir Dir;
  TProgram_State State;
  Recording_Prompt Ask;
  // Declared last so that it is destroyed first: the window works with State and Ask, which must
  // outlive it.
  std::unique_ptr<TFDMXDefVal> W;
};

// Pins the geometry in pixels at several window sizes, then the order of the Tab key and the
// starting focus.
TEST_F(DMX_Window_Test, Layout_At_Creation_And_After_A_Resize) {
  TFDMXDefVal &D = Open();
  EXPECT_EQ(D.size(), QSize(475, 337));
  EXPECT_EQ(D.windowTitle(), QStringLiteral("DMX Default Value"));
  EXPECT_EQ(D.L_SW_Code->text(), QStringLiteral("QL-5120"));
  EXPECT_EQ(D.L_SW_Desc->text(), QStringLiteral("DMX Default Value"));
  EXPECT_EQ(D.L_SW_Desc->palette().color(QPalette::WindowText), Label_Grey) << "the grey of every dialog";
  EXPECT_EQ(D.Btn_OK->text(), QStringLiteral("OK"));
  EXPECT_EQ(D.Btn_Cancel->text(), QStringLiteral("Cancel"));
  const QStringList Headers = {QStringLiteral("Channel"), QStringLiteral("Default Value"),
                               QStringLiteral("Mnemonic")};
  for (int C = 0; C < 3; ++C)
    EXPECT_EQ(D.Model->headerData(C, Qt::Horizontal).toString(), Headers[C]);
  // The channel column is the fixed view's; the table holds the others.
  EXPECT_EQ(D.ACG_Channels->columnWidth(Channel), 100);
  EXPECT_EQ(Table()->columnWidth(Value), 100);
  EXPECT_GE(Table()->columnWidth(Label), 250);
  EXPECT_TRUE(Table()->isColumnHidden(Channel));
  EXPECT_EQ(D.ACG_Channels->rowHeight(511), 22);
  EXPECT_EQ(Table()->rowHeight(0), 22);
  EXPECT_EQ(Table()->rowHeight(511), 22);
  // The fixed Channel column heads the rows, over the table's row header.
  EXPECT_EQ(D.ACG_Channels->geometry().left(), Table()->verticalHeader()->geometry().left());
  EXPECT_EQ(D.ACG_Channels->geometry().width(), Table()->verticalHeader()->width());
  EXPECT_EQ(D.ACG_Channels->horizontalHeader()->height(), Table()->horizontalHeader()->height());
  ASSERT_GT(Table()->horizontalHeader()->height(), 0) << "the headings show";
  // A QRect's bottom is its last row inside, so the next free pixel is one further. The same holds
  // for right in the next check.
  EXPECT_EQ(Table()->viewport()->geometry().top(), Table()->horizontalHeader()->geometry().bottom() + 1);
  EXPECT_EQ(Table()->horizontalHeader()->geometry().left(), D.ACG_Channels->geometry().right() + 1);
  EXPECT_EQ(Cell(0, Channel), QStringLiteral("1"));

  // The title takes 69 pixels at the top and the buttons 40 at the bottom, and the table gets what
  // is left. At 475 x 337 the table is 228 high and the buttons start at 297; at 700 x 520 it is
  // 411 high and they start at 480.
  for (const QSize Size : {QSize(475, 337), QSize(700, 520)}) {
    D.resize(Size);
    // The resize has to be worked through by the event loop before positions are read.
    QApplication::processEvents();
    EXPECT_EQ(D.P_Title->geometry(), QRect(0, 0, Size.width(), 69));
    EXPECT_EQ(Table()->geometry(), QRect(0, 69, Size.width(), Size.height() - 69 - 40));
    EXPECT_EQ(D.P_Buttons->geometry(), QRect(0, Size.height() - 40, Size.width(), 40));
    EXPECT_EQ(D.Btn_OK->geometry(), QRect(16, 6, 110, 28));
    EXPECT_EQ(D.Btn_Cancel->geometry(), QRect(134, 6, 110, 28));
    // Left edge plus width gives the right edge of the last column, which must meet the edge of
    // the viewport with no gap and no overlap.
    EXPECT_EQ(Table()->columnViewportPosition(Label) + Table()->columnWidth(Label), Table()->viewport()->width())
        << "the labels take the width";
    EXPECT_EQ(Table()->horizontalScrollBar()->maximum(), 0);
  }
  // At this width the room left beside the Value column is under 250, so the minimum decides.
  D.resize(380, 337);
  QApplication::processEvents();
  EXPECT_EQ(Table()->columnWidth(Label), 250) << "never narrower than at creation";
  // Here the whole viewport is under 250 wide, so the label column shrinks to the viewport and can
  // still be scrolled fully into sight.
  D.resize(300, 337);
  QApplication::processEvents();
  EXPECT_EQ(Table()->columnWidth(Label), Table()->viewport()->width()) << "unless the view is narrower";
  for (QLabel *L : {D.L_SW_Code, D.L_SW_Desc}) {
    EXPECT_GE(L->width(), L->fontMetrics().horizontalAdvance(L->text())) << L->text().toStdString();
    EXPECT_LE(L->geometry().bottom(), 69);
  }
  // Tab runs from OK to Cancel to the table, and the window opens with OK focused.
  EXPECT_EQ(Next_Tab_Stop(D.Btn_OK), D.Btn_Cancel);
  EXPECT_EQ(Next_Tab_Stop(D.Btn_Cancel), Table());
  EXPECT_EQ(D.focusWidget(), D.Btn_OK);
}

TEST_F(DMX_Window_Test, Set_Lang_Sets_Every_Text) {
  TFDMXDefVal &D = Open();
  // Replaces entries 1400 to 1406 by texts that name their own number, so a text taken from the
  // wrong entry shows up at once. The last three are the column headings, 1404 to 1406.
  for (int I = DMX_Str::Title; I <= DMX_Str::Mnemonic_Header; ++I)
    State.String_Table[I] = QStringLiteral("T%1").arg(I);
  D.Set_Lang();
  EXPECT_EQ(D.windowTitle(), QStringLiteral("T1400"));
  EXPECT_EQ(D.L_SW_Desc->text(), QStringLiteral("T1401"));
  EXPECT_EQ(D.Btn_OK->text(), QStringLiteral("T1402"));
  EXPECT_EQ(D.Btn_Cancel->text(), QStringLiteral("T1403"));
  for (int C = 0; C < 3; ++C)
    EXPECT_EQ(D.Model->headerData(C, Qt::Horizontal).toString(), QStringLiteral("T%1").arg(1404 + C));
}

// Rows past the 512 channels are dropped on loading and are gone from the saved file.
TEST_F(DMX_Window_Test, Six_Hundred_Rows_Show_And_Save_As_512) {
  Write_File(Numbered_File(600));
  TFDMXDefVal &D = Open();
  EXPECT_EQ(D.Model->rowCount(), 512);
  EXPECT_EQ(Cell(511, Label), QStringLiteral("Ch 512"));
  // Index 510 is channel 511, and 511 % 256 is 255. Channel 512 wraps to 0, which the saved row
  // below confirms.
  EXPECT_EQ(Cell(510, Value), QStringLiteral("255"));
  QTest::mouseClick(D.Btn_OK, Qt::LeftButton);
  EXPECT_FALSE(D.isVisible());
  EXPECT_EQ(D.result(), QDialog::Accepted);
  EXPECT_EQ(File_Row_Count(), 512);
  EXPECT_EQ(File_Rows()[511], (TDMX_Row{QStringLiteral("0"), QStringLiteral("Ch 512")}));
  EXPECT_TRUE(Ask.Errors.isEmpty());
}

TEST_F(DMX_Window_Test, Three_Rows_Fill_Three_Channels_And_Save_As_512) {
  Write_File(Numbered_File(3));
  TFDMXDefVal &D = Open();
  EXPECT_EQ(Cell(2, Value), QStringLiteral("3"));
  EXPECT_EQ(Cell(2, Label), QStringLiteral("Ch 3"));
  // ASSERT stops at the first wrong channel, where EXPECT could report up to 509 of them.
  for (int R = 3; R < 512; ++R) {
    ASSERT_EQ(Cell(R, Value), QStringLiteral("0")) << "channel " << R + 1;
    ASSERT_EQ(Cell(R, Label), QString()) << "channel " << R + 1;
  }
  QTest::mouseClick(D.Btn_OK, Qt::LeftButton);
  EXPECT_EQ(File_Row_Count(), 512);
  // Starts from the defaults and overwrites three rows, so the comparison covers the untouched
  // channels too.
  TDMX_Rows Expected = Default_DMX_Rows();
  for (int I = 0; I < 3; ++I)
    Expected[I] = {QString::number(I + 1), QStringLiteral("Ch %1").arg(I + 1)};
  EXPECT_EQ(File_Rows(), Expected);
}

TEST_F(DMX_Window_Test, An_Untouched_New_Configuration_Saves_512_Zero_Rows) {
  // No file was written, so the rows come from the defaults, and OK must still create a complete
  // file.
  TFDMXDefVal &D = Open();
  QTest::mouseClick(D.Btn_OK, Qt::LeftButton);
  EXPECT_EQ(D.result(), QDialog::Accepted);
  EXPECT_EQ(File_Row_Count(), 512);
  EXPECT_EQ(File_Rows(), Default_DMX_Rows());
  // Fixes the layout of the output as well: a line break after the root tag and one space before
  // each row.
  EXPECT_TRUE(File_Bytes().startsWith("<DMX_Default_Values>\n <Row Default_Value=\"0\" Mnemonic=\"\"/>"));
  EXPECT_TRUE(Ask.Errors.isEmpty());
}

TEST_F(DMX_Window_Test, A_Row_Without_Default_Value_Or_A_Comment_Row_Shows_Zero) {
  // The reader goes by the position of a node below the root, so the XML comment uses up a channel
  // and the row after it lands on channel 3.
  Write_File("<DMX_Default_Values><Row Mnemonic=\"Spot\"/><!--note--><Row Default_Value=\"9\"/>"
             "</DMX_Default_Values>");
  Open();
  EXPECT_EQ(Cell(0, Value), QStringLiteral("0"));
  EXPECT_EQ(Cell(0, Label), QStringLiteral("Spot"));
  EXPECT_EQ(Cell(1, Value), QStringLiteral("0"));
  EXPECT_EQ(Cell(1, Label), QString());
  EXPECT_EQ(Cell(2, Value), QStringLiteral("9")) << "the comment took channel 2";
}

// OK runs the check: a bad value keeps the window open with the box's text and
// the file untouched; a good one is saved as it was typed.
TEST_F(DMX_Window_Test, OK_Checks_Every_Default_Value_Before_Saving) {
  // Row counts from 0 while the message counts from 1, so row 6 is reported as 7. The cases cover
  // a value above the range, an empty one, a negative one, leading zeros and the upper limit.
  const struct {
    int Row;
    QByteArray Text;
    const char *Error;  // null: passes
  } Cases[] = {
      {6, "300", "Error row 7!! Default Value must be between 0 and 255"},
      {0, "", "Error row 1!! Default Value must be between 0 and 255"},
      {511, "-1", "Error row 512!! Default Value must be between 0 and 255"},
      {3, "007", nullptr},
      {3, "255", nullptr},
  };
  for (const auto &C : Cases) {
    // The prompt keeps collecting across windows, so the list is emptied for the comparison with
    // exactly one message.
    Ask.Errors.clear();
    QByteArray Bytes("<DMX_Default_Values>");
    // Every other row holds a valid "1", so the message can only be about the row under test.
    for (int R = 0; R < 512; ++R)
      Bytes += "<Row Default_Value=\"" + (R == C.Row ? C.Text : QByteArray("1")) + "\" Mnemonic=\"\"/>";
    Bytes += "</DMX_Default_Values>";
    Write_File(Bytes);
    TFDMXDefVal &D = Open();
    EXPECT_EQ(Cell(C.Row, Value), QString::fromLatin1(C.Text)) << "shown unchecked";
    QTest::mouseClick(D.Btn_OK, Qt::LeftButton);
    if (C.Error) {
      EXPECT_EQ(Ask.Errors, QStringList{QString::fromLatin1(C.Error)});
      EXPECT_TRUE(D.isVisible());
      EXPECT_EQ(File_Bytes(), Bytes) << "nothing written";
      EXPECT_EQ(Table()->currentIndex(), D.Model->index(C.Row, Value)) << "the bad cell is current";
      EXPECT_EQ(D.focusWidget(), Table()) << "and typing goes there";
      EXPECT_EQ(Cell(C.Row, Value), QString::fromLatin1(C.Text)) << "the table is unchanged";
    } else {
      EXPECT_TRUE(Ask.Errors.isEmpty()) << C.Text.constData();
      EXPECT_FALSE(D.isVisible());
      // "007" must come back as "007" and not as "7": the check looks at the number, but the text
      // is what gets saved.
      EXPECT_EQ(File_Rows()[C.Row].Default_Value, QString::fromLatin1(C.Text));
      EXPECT_TRUE(File_Bytes().contains("<Row Default_Value=\"" + C.Text + "\" Mnemonic=\"\"/>"));
    }
  }
}

TEST_F(DMX_Window_Test, Markup_And_Control_Characters_Are_Shown_And_Carried_As_Text) {
  // Entities are decoded once, so "&amp;amp;" in the file is the text "&amp;" in the cell. Tab and
  // line feed are written as character references because an XML parser turns the raw characters
  // into spaces inside an attribute.
  Write_File(One_Row_File("Default_Value=\"5\" Mnemonic=\"&lt;b&gt;x&lt;/b&gt; &amp;amp; tab&#9;nl&#10;\""));
  TFDMXDefVal &D = Open();
  const QString Label_Text = QStringLiteral("<b>x</b> &amp; tab\tnl\n");
  EXPECT_EQ(Cell(0, Label), Label_Text);
  QTest::mouseClick(D.Btn_OK, Qt::LeftButton);
  EXPECT_EQ(File_Rows()[0].Mnemonic, Label_Text);
  // Saving must put the references back, or the next load would lose the tab and the line feed.
  EXPECT_TRUE(File_Bytes().contains("Mnemonic=\"&lt;b&gt;x&lt;/b&gt; &amp;amp; tab&#9;nl&#10;\""));
}

// Enter keeps the text; with the table option "Jump into next field" on it
// moves on to the next field (the label, then the next channel's value),
// off it stays in the cell.
TEST_F(DMX_Window_Test, Typing_Edits_A_Cell_And_Enter_Follows_The_Jump_Option) {
  TFDMXDefVal &D = Open();
  ASSERT_FALSE(State.Opt_Jump_Field_Tables);
  Click(2, Value);
  Type(QStringLiteral("42"));
  Key(Qt::Key_Return);
  EXPECT_EQ(Cell(2, Value), QStringLiteral("42"));
  EXPECT_EQ(Table()->currentIndex(), D.Model->index(2, Value)) << "the option is off: Enter stays";
  Key(Qt::Key_Return);
  EXPECT_EQ(Table()->currentIndex(), D.Model->index(2, Value));
  // In a dialog an unhandled Enter can press the default button, which here would close the
  // window.
  EXPECT_TRUE(D.isVisible()) << "and never presses a button";

  State.Opt_Jump_Field_Tables = true;
  // FormShow picks up the changed option, but it also reloads the rows. The unsaved "42" is lost
  // with that and has to be typed again below.
  D.FormShow();
  EXPECT_TRUE(Table()->toolTip().contains(Str(1424)));
  Click(2, Value);
  Type(QStringLiteral("42"));
  Key(Qt::Key_Return);
  EXPECT_EQ(Table()->currentIndex(), D.Model->index(2, Label)) << "on to the label";
  Type(QStringLiteral("Spot"));
  // The keypad's Enter has a key code of its own, so it needs a check apart from Return.
  Key(Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(Table()->currentIndex(), D.Model->index(3, Value)) << "then the next channel's value";
  Type(QStringLiteral("43"));
  // The first Return stores "43" and moves to the label of row 3. The second finds no open editor
  // and moves on to the value of row 4.
  Key(Qt::Key_Return);
  Key(Qt::Key_Return);  // not editing: on to the next field too
  EXPECT_EQ(Table()->currentIndex(), D.Model->index(4, Value));
  Click(511, Label);
  Key(Qt::Key_Return);
  EXPECT_EQ(Table()->currentIndex(), D.Model->index(511, Label)) << "the last field has no next";

  Click(0, Label);
  Key(Qt::Key_F2);
  Type(QStringLiteral("Dim"));
  Key(Qt::Key_Escape);
  EXPECT_EQ(Cell(0, Label), QString()) << "Escape drops the edit";
  QTest::mouseDClick(Table()->viewport(), Qt::LeftButton, Qt::NoModifier,
                     Table()->visualRect(D.Model->index(0, Label)).center());
  Type(QStringLiteral("Dimmer"));
  // Not confirmed with Enter: OK still takes the typed text.
  QTest::mouseClick(D.Btn_OK, Qt::LeftButton);
  EXPECT_TRUE(Ask.Errors.isEmpty());
  EXPECT_FALSE(D.isVisible());
  const TDMX_Rows Saved = File_Rows();
  EXPECT_EQ(Saved[0].Mnemonic, QStringLiteral("Dimmer"));
  EXPECT_EQ(Saved[2].Default_Value, QStringLiteral("42"));
  EXPECT_EQ(Saved[2].Mnemonic, QStringLiteral("Spot"));
  EXPECT_EQ(Saved[3].Default_Value, QStringLiteral("43"));
}

// A double click on a column heading's right border fits the column to its
// texts only while the table option "Enable Auto Size" is on.
TEST_F(DMX_Window_Test, A_Double_Click_On_A_Border_Fits_The_Column_Only_With_The_Auto_Size_Option) {
  TFDMXDefVal &D = Open();
  // Thirty digits need more than the 100 pixels the column starts with. The model takes them
  // unchecked, since the range is tested on OK.
  const QString Long = QStringLiteral("000000000000000000000000000042");
  D.Model->setData(D.Model->index(5, Value), Long);
  QHeaderView *Heads = Table()->horizontalHeader();
  const auto Double_Click_Border = [&] {
    // Aims at the last pixel inside the Value heading, halfway down, which the header treats as
    // the border for resizing.
    const QPoint Border(Heads->sectionViewportPosition(Value) + Heads->sectionSize(Value) - 1, Heads->height() / 2);
    QTest::mouseDClick(Heads->viewport(), Qt::LeftButton, Qt::NoModifier, Border);
  };
  Double_Click_Border();
  EXPECT_EQ(Table()->columnWidth(Value), 100) << "the option is off";
  EXPECT_FALSE(Table()->toolTip().contains(Str(1426)));

  State.Opt_Double_Click_Auto_Size = true;
  D.FormShow();
  EXPECT_TRUE(Table()->toolTip().contains(Str(1426)));
  // The reload in FormShow put the default back, so the long text is set again before fitting.
  D.Model->setData(D.Model->index(5, Value), Long);
  Double_Click_Border();
  EXPECT_GE(Table()->columnWidth(Value), Table()->fontMetrics().horizontalAdvance(Long)) << "fitted to the long value";
  // The labels end at the viewport's edge while they have at least 250 pixels. If the fitted Value
  // column leaves less, the table grows past the edge: a Value column of 300 in a viewport of 350
  // ends at 550.
  EXPECT_EQ(Table()->columnViewportPosition(Label) + Table()->columnWidth(Label),
            std::max(Table()->viewport()->width(), Table()->columnWidth(Value) + 250))
      << "the labels still fill the rest";
}

TEST_F(DMX_Window_Test, Ctrl_Enter_Sets_The_Typed_Value_Into_Every_Selected_Cell) {
  Write_File(Numbered_File(30));
  TFDMXDefVal &D = Open();
  // Typing starts in the current cell without dropping the selection, so Ctrl+Enter still knows
  // the whole block.
  Select(9, Value, 19, Value);  // channels 10..20
  Type(QStringLiteral("128"));
  Key(Qt::Key_Return, Qt::ControlModifier);
  for (int R = 9; R <= 19; ++R) {
    EXPECT_EQ(Cell(R, Value), QStringLiteral("128")) << "channel " << R + 1;
    EXPECT_EQ(Cell(R, Channel), QString::number(R + 1));
    EXPECT_EQ(Cell(R, Label), QStringLiteral("Ch %1").arg(R + 1));
  }
  // The rows on both sides of the block still hold their own numbers, which proves that the fill
  // stops at its ends.
  EXPECT_EQ(Cell(8, Value), QStringLiteral("9"));
  EXPECT_EQ(Cell(20, Value), QStringLiteral("21"));
  QTest::mouseClick(D.Btn_OK, Qt::LeftButton);
  const TDMX_Rows Saved = File_Rows();
  EXPECT_EQ(Saved[9].Default_Value, QStringLiteral("128"));
  EXPECT_EQ(Saved[19].Default_Value, QStringLiteral("128"));
  EXPECT_EQ(Saved[20].Default_Value, QStringLiteral("21"));
}

TEST_F(DMX_Window_Test, Ctrl_V_Pastes_Spreadsheet_Text_At_The_Current_Cell) {
  Write_File(Numbered_File(10));
  TFDMXDefVal &D = Open();
  // Spreadsheets end the last line with a line break too. It must not count as a fourth row, which
  // the unchanged "8" in channel 8 shows.
  QGuiApplication::clipboard()->setText(QStringLiteral("10\r\n20\r\n30\r\n"));
  Click(4, Value);
  Key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Cell(4, Value), QStringLiteral("10"));
  EXPECT_EQ(Cell(5, Value), QStringLiteral("20"));
  EXPECT_EQ(Cell(6, Value), QStringLiteral("30"));
  EXPECT_EQ(Cell(7, Value), QStringLiteral("8"));
  EXPECT_EQ(Cell(4, Label), QStringLiteral("Ch 5"));
  EXPECT_EQ(Table()->selectionModel()->selectedIndexes().size(), 3) << "the pasted cells are selected";

  // One value over a selection fills it.
  QGuiApplication::clipboard()->setText(QStringLiteral("Par\n"));
  Select(0, Label, 3, Label);
  Key(Qt::Key_V, Qt::ControlModifier);
  for (int R = 0; R <= 3; ++R)
    EXPECT_EQ(Cell(R, Label), QStringLiteral("Par"));
  EXPECT_EQ(Cell(4, Label), QStringLiteral("Ch 5"));

  // And what Ctrl+C copies is a block a spreadsheet takes.
  Select(4, Value, 5, Label);
  Key(Qt::Key_C, Qt::ControlModifier);
  // Tabs separate the columns and line feeds the rows, with no line feed after the last row.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("10\tCh 5\n20\tCh 6"));
  EXPECT_TRUE(D.isVisible());
}

TEST_F(DMX_Window_Test, Delete_Clears_The_Selected_Cells_But_Never_The_Channel) {
  Write_File(Numbered_File(10));
  Open();
  Select(1, Value, 3, Label);
  Key(Qt::Key_Delete);
  for (int R = 1; R <= 3; ++R) {
    // Delete leaves an empty text and not "0". OK would refuse such a value until a number is
    // entered.
    EXPECT_EQ(Cell(R, Value), QString());
    EXPECT_EQ(Cell(R, Label), QString());
    EXPECT_EQ(Cell(R, Channel), QString::number(R + 1));
  }
  EXPECT_EQ(Cell(0, Value), QStringLiteral("1"));
  EXPECT_EQ(Cell(4, Label), QStringLiteral("Ch 5"));
}

TEST_F(DMX_Window_Test, The_Channel_Column_Cannot_Be_Edited) {
  TFDMXDefVal &D = Open();
  // Focus is put on the table first, so that an editor opened by the double click would be noticed
  // as a change of focus.
  Table()->setFocus();
  const QModelIndex Ch_5 = D.Model->index(4, Channel);
  QTest::mouseDClick(D.ACG_Channels->viewport(), Qt::LeftButton, Qt::NoModifier,
                     D.ACG_Channels->visualRect(Ch_5).center());
  EXPECT_EQ(D.focusWidget(), Table()) << "no editor on a double click";
  EXPECT_EQ(Table()->currentIndex(), D.Model->index(0, Value));
  for (int R = 0; R < 512; ++R)
    ASSERT_EQ(Cell(R, Channel), QString::number(R + 1));
  EXPECT_EQ(D.Model->Rows(), Default_DMX_Rows());
}

// The channel numbers stay in sight while the other columns scroll sideways,
// and no key makes a channel cell current (typing there would only search).
TEST_F(DMX_Window_Test, The_Channel_Column_Stays_Fixed_And_Never_Becomes_Current) {
  TFDMXDefVal &D = Open();
  Table()->setFocus();
  // Widening by hand overrides the automatic width and forces the sideways scroll bar this test
  // needs.
  Table()->setColumnWidth(Label, 900);  // the user widened the labels
  QApplication::processEvents();
  Click(9, Label);
  ASSERT_GT(Table()->horizontalScrollBar()->maximum(), 0) << "the labels run past the window";
  Table()->horizontalScrollBar()->setValue(Table()->horizontalScrollBar()->maximum());
  EXPECT_TRUE(D.ACG_Channels->isVisible());
  EXPECT_EQ(D.ACG_Channels->geometry().left(), Table()->frameWidth());
  // The two viewports have different parents, so both origins are mapped into the table's
  // coordinates before they are compared.
  EXPECT_EQ(D.ACG_Channels->viewport()->mapTo(Table(), QPoint(0, 0)).y(),
            Table()->viewport()->mapTo(Table(), QPoint(0, 0)).y()) << "rows line up";
  // Scrolling the table must carry the channel view along. Equal scroll values and the same row at
  // the same point show that the numbers still belong to their rows.
  Table()->scrollTo(D.Model->index(300, Value));
  EXPECT_EQ(D.ACG_Channels->verticalScrollBar()->value(), Table()->verticalScrollBar()->value());
  EXPECT_EQ(D.ACG_Channels->indexAt(QPoint(5, 5)).row(), Table()->indexAt(QPoint(5, 5)).row());

  // From row 9's label, Left reaches the value, and a second Left and Home have nowhere further to
  // go. Ctrl+Home then leads to the first row, still in the Value column.
  for (const auto &[K, Mods] : {std::pair{Qt::Key_Left, Qt::NoModifier}, std::pair{Qt::Key_Left, Qt::NoModifier},
                                std::pair{Qt::Key_Home, Qt::NoModifier}, std::pair{Qt::Key_Home, Qt::ControlModifier}}) {
    Key(K, Mods);
    EXPECT_NE(Table()->currentIndex().column(), Channel) << K;
  }
  EXPECT_EQ(Table()->currentIndex(), D.Model->index(0, Value));
  Type(QStringLiteral("7"));
  Key(Qt::Key_Return);
  EXPECT_EQ(Cell(0, Value), QStringLiteral("7")) << "typing edits the current cell, not a search";
}

// A narrow window scrolls the table sideways pixel by pixel: the labels stay
// in sight at the far right, and widening the window again leaves no scroll
// bar and no label column wider than the window needs.
TEST_F(DMX_Window_Test, Scrolled_Sideways_The_Labels_Stay_In_Sight_And_Widening_Leaves_No_Scroll_Bar) {
  TFDMXDefVal &D = Open();
  QGuiApplication::clipboard()->setText(QStringLiteral("10\tSpot L\n20\tSpot R\n"));
  Click(0, Value);
  Key(Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(Cell(1, Label), QStringLiteral("Spot R"));
  QScrollBar *Sideways = Table()->horizontalScrollBar();
  // Narrow and wide sizes alternate so that a width or scroll position left over from a narrow
  // window would show at 700.
  for (const int Width : {400, 300, 700, 260, 700, 400}) {
    D.resize(Width, 337);
    QApplication::processEvents();
    const int Shown = Table()->viewport()->width();
    if (Width == 700) {
      EXPECT_EQ(Sideways->maximum(), 0) << "at " << Width;
      EXPECT_EQ(Table()->columnViewportPosition(Label) + Table()->columnWidth(Label), Shown);
    }
    Sideways->setValue(Sideways->maximum());
    QApplication::processEvents();
    // Where the labels begin is in view, and so are both texts.
    for (int Row : {0, 1}) {
      // With the bar at its maximum, a column wider than the viewport would begin left of 0.
      const QRect Where = Table()->visualRect(D.Model->index(Row, Label));
      EXPECT_GE(Where.left(), 0) << "at " << Width;
      EXPECT_LT(Where.left() + Table()->fontMetrics().horizontalAdvance(Cell(Row, Label)), Shown) << "at " << Width;
    }
    // The labels take the space beside the values, but not less than 250 or the viewport,
    // whichever is smaller. With 100 for the values, a viewport of 580 gives 480, one of 280 gives
    // 250, and one of 180 gives 180.
    EXPECT_EQ(Table()->columnWidth(Label), std::max(std::min(250, Shown), Shown - Table()->columnWidth(Value)))
        << "at " << Width;
    // Back to the left, so the next size starts from the same position and the check after the
    // loop sees the Value column at 0.
    Sideways->setValue(0);
  }
  // At its narrowest the values are still reached by scrolling back.
  EXPECT_EQ(Table()->columnViewportPosition(Value), 0);
}

TEST_F(DMX_Window_Test, Each_Showing_Starts_At_The_Left) {
  TFDMXDefVal &D = Open();
  Table()->setColumnWidth(Label, 900);
  QApplication::processEvents();
  Table()->horizontalScrollBar()->setValue(Table()->horizontalScrollBar()->maximum());
  ASSERT_GT(Table()->horizontalScrollBar()->value(), 0);
  // Called on the same window, so the scroll position of the earlier showing is really there to be
  // reset.
  D.FormShow();
  EXPECT_EQ(Table()->horizontalScrollBar()->value(), 0);
}

// The first Esc closes the editor, the second would close the window: with
// changes it asks, like the parameters window's Cancel.
TEST_F(DMX_Window_Test, Esc_With_Changes_Asks_Before_The_Edits_Are_Lost) {
  TFDMXDefVal &D = Open();
  Key(Qt::Key_Escape);
  EXPECT_FALSE(D.isVisible()) << "nothing changed: Esc closes at once";
  EXPECT_TRUE(Ask.Questions.isEmpty());

  // This replaces the window and D no longer refers to a live one, so the rest of the test goes
  // through W.
  Open();
  Table()->setFocus();
  Click(2, Value);
  Type(QStringLiteral("42"));
  Key(Qt::Key_Return);
  ASSERT_EQ(Cell(2, Value), QStringLiteral("42"));
  Type(QStringLiteral("43"));  // row 4, still in its editor
  Key(Qt::Key_Escape);         // drops that editor only
  EXPECT_TRUE(W->isVisible());
  EXPECT_TRUE(Ask.Questions.isEmpty());
  // The answer is set before the key because the prompt replies at once from this list. False
  // means stay, and the edits must survive it.
  Ask.Answers = {false};
  Key(Qt::Key_Escape);
  EXPECT_EQ(Ask.Questions, QStringList{QStringLiteral("Do you want to exit without saving changes?")});
  EXPECT_TRUE(W->isVisible());
  EXPECT_EQ(Cell(2, Value), QStringLiteral("42"));
  Ask.Answers = {true};
  Key(Qt::Key_Escape);
  EXPECT_FALSE(W->isVisible());
  // No file existed at the start, so empty bytes mean that leaving did not save anything.
  EXPECT_TRUE(File_Bytes().isEmpty());
}

// Four changes of different kinds are made and taken back in reverse order. One Ctrl+Z must undo a
// whole block, not a single cell.
TEST_F(DMX_Window_Test, Ctrl_Z_Undoes_Edit_Paste_Fill_And_Delete_Newest_First) {
  TFDMXDefVal &D = Open();
  Table()->setFocus();
  Click(0, Value);
  Type(QStringLiteral("11"));
  Key(Qt::Key_Return);                                 // edit: row 1
  QGuiApplication::clipboard()->setText(QStringLiteral("21\tA\n22\tB"));
  Click(4, Value);
  Key(Qt::Key_V, Qt::ControlModifier);                 // paste: rows 5, 6
  Select(9, Value, 11, Value);
  Type(QStringLiteral("9"));
  Key(Qt::Key_Return, Qt::ControlModifier);            // fill: rows 10..12
  Select(4, Value, 5, Label);
  Key(Qt::Key_Delete);                                 // delete: rows 5, 6
  // Confirms the state before undoing, since a delete or fill that did nothing would make the
  // checks below pass for the wrong reason.
  ASSERT_EQ(Cell(4, Value), QString());
  ASSERT_EQ(Cell(11, Value), QStringLiteral("9"));

  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Cell(4, Value), QStringLiteral("21"));
  EXPECT_EQ(Cell(5, Label), QStringLiteral("B"));
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Cell(11, Value), QStringLiteral("0"));
  EXPECT_EQ(Cell(4, Value), QStringLiteral("21")) << "one step at a time";
  Key(Qt::Key_Z, Qt::ControlModifier);
  // The third step takes back the paste and leaves the older edit in row 1, which the fourth step
  // then removes.
  EXPECT_EQ(Cell(4, Value), QStringLiteral("0"));
  EXPECT_EQ(Cell(0, Value), QStringLiteral("11"));
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(D.Model->Rows(), Default_DMX_Rows());
  EXPECT_FALSE(D.Model->Can_Undo());
  Key(Qt::Key_Z, Qt::ControlModifier);  // nothing left: no harm
  EXPECT_EQ(D.Model->Rows(), Default_DMX_Rows());
}

TEST_F(DMX_Window_Test, Cancel_Closes_At_Once_And_Writes_Nothing) {
  Write_File(Numbered_File(5));
  const QByteArray Before = File_Bytes();
  TFDMXDefVal &D = Open();
  Click(0, Value);
  Type(QStringLiteral("99"));
  Key(Qt::Key_Return);
  QTest::mouseClick(D.Btn_Cancel, Qt::LeftButton);
  EXPECT_FALSE(D.isVisible());
  EXPECT_EQ(D.result(), QDialog::Rejected);
  EXPECT_EQ(File_Bytes(), Before);
  // Unlike Esc, the Cancel button does not ask, even with a changed cell.
  EXPECT_TRUE(Ask.Questions.isEmpty());
  EXPECT_TRUE(Ask.Errors.isEmpty());

  D.FormShow();
  EXPECT_EQ(Cell(0, Value), QStringLiteral("1")) << "every showing reloads the file";
}

TEST_F(DMX_Window_Test, Cancel_On_A_New_Configuration_Creates_No_File) {
  TFDMXDefVal &D = Open();
  Click(0, Value);
  // The editor is still open when Cancel is clicked, so text that was never confirmed must not
  // lead to a save either.
  Type(QStringLiteral("5"));
  QTest::mouseClick(D.Btn_Cancel, Qt::LeftButton);
  EXPECT_FALSE(QFileInfo::exists(File_Path()));
}

TEST_F(DMX_Window_Test, A_Failed_Write_Keeps_The_Window_Open_With_The_Edits) {
  Write_File(Numbered_File(3));
  const QByteArray Before = File_Bytes();
  // Reading stays allowed, so the window loads normally and the failure comes up on OK.
  ASSERT_TRUE(QFile::setPermissions(File_Path(), QFileDevice::ReadOwner));
  TFDMXDefVal &D = Open();
  Click(0, Value);
  Type(QStringLiteral("200"));
  Key(Qt::Key_Return);
  QTest::mouseClick(D.Btn_OK, Qt::LeftButton);
  ASSERT_EQ(Ask.Errors.size(), 1);
  EXPECT_TRUE(Ask.Errors[0].startsWith(QDir::toNativeSeparators(File_Path())));
  EXPECT_TRUE(Ask.Errors[0].contains(QStringLiteral("read-only")));
  EXPECT_TRUE(D.isVisible());
  EXPECT_EQ(Cell(0, Value), QStringLiteral("200"));
  EXPECT_EQ(File_Bytes(), Before);

  // The same with a folder that is gone.
  Ask.Errors.clear();
  // The folder "Gone" is never created. The open window must use the new path on the next OK, as
  // the message has to start with it.
  State.Files.DMX_Def_Val_File = Dir.filePath(QStringLiteral("Gone/DMX_Default_Values.xml"));
  QTest::mouseClick(D.Btn_OK, Qt::LeftButton);
  ASSERT_EQ(Ask.Errors.size(), 1);
  EXPECT_TRUE(Ask.Errors[0].startsWith(QDir::toNativeSeparators(State.Files.DMX_Def_Val_File)));
  EXPECT_TRUE(D.isVisible());
  EXPECT_EQ(Cell(0, Value), QStringLiteral("200"));
}

TEST_F(DMX_Window_Test, An_Unparsable_File_Is_Reported_And_The_Window_Opens_With_Defaults) {
  const QByteArray Broken("<DMX_Default_Values>\n<Row Default_Value=\"5\" Mnemonic=\"a\">\n");
  Write_File(Broken);
  // Open is not used here, because Show_Modal has to do the loading and showing itself.
  W = std::make_unique<TFDMXDefVal>(State, Ask, nullptr);
  bool Shown = false;
  // Must be registered before Show_Modal, which does not return until the window is closed. The
  // click on Cancel in the callback ends it, and Shown proves that the callback ran for this
  // window.
  When_Modal_Shows([&](QWidget *Modal) {
    Shown = Modal == W.get();
    EXPECT_EQ(W->Model->Rows(), Default_DMX_Rows());
    QTest::mouseClick(W->Btn_Cancel, Qt::LeftButton);
  });
  EXPECT_EQ(W->Show_Modal(), QDialog::Rejected);
  EXPECT_TRUE(Shown);
  ASSERT_EQ(Ask.Errors.size(), 1);
  const QString Where = QDir::toNativeSeparators(File_Path()) + QStringLiteral(": line 3, column ");
  // The message is made of a general text, an empty line, and the place of the fault. The column
  // is left open.
  EXPECT_TRUE(Ask.Errors[0].startsWith(Str(81) + "\n\n" + Where)) << Ask.Errors[0].toStdString();
  EXPECT_EQ(File_Bytes(), Broken) << "nothing is overwritten";
  // The description line warns as well, with another text and in red instead of its usual grey.
  EXPECT_EQ(W->L_SW_Desc->text(), Str(82));
  EXPECT_EQ(W->L_SW_Desc->palette().color(QPalette::WindowText), QColor(255, 0, 0));
}

// Another configuration shown before must not lend its values to a damaged
// file; OK keeps the damaged file beside the new one and says so.
TEST_F(DMX_Window_Test, A_Damaged_File_Shows_Defaults_And_OK_Keeps_A_Copy) {
  // A good file is loaded first, so the value 77 would show through if the failed load left the
  // old rows in place.
  Write_File("<DMX_Default_Values><Row Default_Value=\"77\" Mnemonic=\"Spot\"/></DMX_Default_Values>");
  TFDMXDefVal &D = Open();
  ASSERT_EQ(Cell(0, DMX_Column::Default_Value), QStringLiteral("77"));
  const QByteArray Broken("<DMX_Default_Values><Row Default_Value=\"5\"");
  Write_File(Broken);
  D.FormShow();
  EXPECT_EQ(D.Model->Rows(), Default_DMX_Rows());
  ASSERT_EQ(Ask.Errors.size(), 1);
  QTest::mouseClick(D.Btn_OK, Qt::LeftButton);
  // The copy has the same name with ".damaged" added, and it holds the broken bytes unchanged
  // while the normal path receives a full set of 512 rows.
  const QString Copy = File_Path() + QStringLiteral(".damaged");
  QFile Kept(Copy);
  ASSERT_TRUE(Kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(Kept.readAll(), Broken);
  EXPECT_EQ(Ask.Informations,
            QStringList{QStringLiteral("The damaged file has been kept as ") + QDir::toNativeSeparators(Copy)});
  EXPECT_EQ(File_Row_Count(), 512);
}

TEST_F(DMX_Window_Test, Show_Modal_Ends_With_OK_After_Saving) {
  W = std::make_unique<TFDMXDefVal>(State, Ask, nullptr);
  // The callback presses OK inside the modal loop. With no file and valid defaults, the save
  // succeeds and ends the loop with Accepted.
  When_Modal_Shows([&](QWidget *) { QTest::mouseClick(W->Btn_OK, Qt::LeftButton); });
  EXPECT_EQ(W->Show_Modal(), QDialog::Accepted);
  EXPECT_EQ(File_Row_Count(), 512);
}

}  // namespace
