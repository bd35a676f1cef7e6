// The real message boxes: their texts follow the string table, and they open
// over the window that raised them.

#include "configurator/language/String_Table.h"
#include "configurator/widgets/UPrompt_Box.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWidget>

namespace {

TEST(Message_Box, Titles_And_Answers_Come_From_The_Table) {
  QStringList Table;
  // The defaults fill the list first, since assigning by index needs entries 61 to 65 to exist
  // already.
  Load_Default_Strings(Table);
  Table[61] = QStringLiteral("Errore");
  Table[62] = QStringLiteral("Conferma");
  Table[63] = QStringLiteral("Informazione");
  Table[64] = QStringLiteral("S\u00EC");
  Table[65] = QStringLiteral("No");
  const auto Error = Make_Message_Box(TBox_Kind::Error, QStringLiteral("x"), &Table, nullptr);
  EXPECT_EQ(Error->windowTitle(), QStringLiteral("Errore"));
  EXPECT_EQ(Error->icon(), QMessageBox::Critical);
  EXPECT_EQ(Error->standardButtons(), QMessageBox::Ok);
  const auto Info = Make_Message_Box(TBox_Kind::Information, QStringLiteral("x"), &Table, nullptr);
  EXPECT_EQ(Info->windowTitle(), QStringLiteral("Informazione"));
  const auto Question = Make_Message_Box(TBox_Kind::Question, QStringLiteral("Sicuro?"), &Table, nullptr);
  EXPECT_EQ(Question->windowTitle(), QStringLiteral("Conferma"));
  EXPECT_EQ(Question->text(), QStringLiteral("Sicuro?"));
  EXPECT_EQ(Question->button(QMessageBox::Yes)->text(), QStringLiteral("S\u00EC"));
  EXPECT_EQ(Question->button(QMessageBox::No)->text(), QStringLiteral("No"));
  // "Exit without saving?" and every other question: Enter and Esc say No.
  EXPECT_EQ(static_cast<QAbstractButton *>(Question->defaultButton()), Question->button(QMessageBox::No));
  EXPECT_EQ(Question->escapeButton(), Question->button(QMessageBox::No));
}

TEST(Message_Box, Enter_On_A_Question_Answers_No) {
  const auto Question = Make_Message_Box(TBox_Kind::Question, QStringLiteral("Exit?"), nullptr, nullptr);
  Question->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Question.get()));
  // The key goes to the box itself, where Return presses the default button. The box was opened
  // with show(), not exec(), so the test keeps control and can read the result right after the
  // click.
  QTest::keyClick(Question.get(), Qt::Key_Return);
  EXPECT_EQ(Question->result(), QMessageBox::No);
}

TEST(Message_Box, Before_The_Table_Is_Built_The_Texts_Are_English) {
  const QStringList Empty;
  // An empty list has no entry to read and a null pointer has no list at all; both must fall back
  // to English, so the Error box below is made with null.
  const auto Question = Make_Message_Box(TBox_Kind::Question, QStringLiteral("x"), &Empty, nullptr);
  EXPECT_EQ(Question->windowTitle(), QStringLiteral("Confirm"));
  EXPECT_EQ(Question->button(QMessageBox::Yes)->text(), QStringLiteral("Yes"));
  EXPECT_EQ(Make_Message_Box(TBox_Kind::Error, QStringLiteral("x"), nullptr, nullptr)->windowTitle(),
            QStringLiteral("Error"));
}

// A box raised by a dialog opens over that dialog, not over the main window.
TEST(Message_Box, Opens_Over_The_Modal_Window_In_Front) {
  QWidget Main;
  Main.setGeometry(0, 0, 700, 400);
  Main.show();
  // With no modal dialog open, the window passed in is itself the owner.
  EXPECT_EQ(Box_Owner(&Main), &Main);
  QDialog Dialog(&Main);
  // Placed well off the middle of Main: the centres lie about 200 pixels apart both across and
  // down, so a box centred over Main could not pass the distance check below.
  Dialog.setGeometry(400, 300, 300, 200);
  // Set before show(), because Qt does not apply a change of modality to a window that is already
  // visible.
  Dialog.setModal(true);
  Dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog));
  EXPECT_EQ(Box_Owner(&Main), &Dialog);
  const auto Box = Make_Message_Box(TBox_Kind::Error, QStringLiteral("x"), nullptr, Box_Owner(&Main));
  Box->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Box.get()));
  const QPoint Off = Box->frameGeometry().center() - Dialog.frameGeometry().center();
  // The sum of both offsets may reach 4 pixels, which leaves room for rounding when the box is
  // centred.
  EXPECT_LE(Off.manhattanLength(), 4) << Off.x() << "," << Off.y();
  Box->close();
  Dialog.close();
  // The closed dialog still exists as an object here but must no longer be chosen. Only that is
  // checked, not which owner a null window gives.
  EXPECT_NE(Box_Owner(nullptr), &Dialog);
}

}  // namespace
