/*
 * Builds the error, information and question boxes and reports the answer to a question. Each call
 * of Show makes a new box, owned by the window Box_Owner picks, runs it modally and destroys it on
 * return. Titles and the Yes and No captions come from the string table through Entry, while the
 * message is shown as passed.
 */
#include "configurator/widgets/UPrompt_Box.h"

#include "configurator/language/String_Table.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace {

QString Entry(const QStringList *Table, int Index) {
  // Without a table, or with one too short for Index, the built-in English is used. Index must not
  // be negative.
  if (Table && Index < Table->size())
    return Table->at(Index);
  return Built_In_English(Index);
}

}  // namespace

// An open modal dialog comes first, so that the box belongs to it and not to a window it blocks.
QWidget *Box_Owner(QWidget *Fallback) {
  if (QWidget *Modal = QApplication::activeModalWidget())
    return Modal;
  if (QWidget *Active = QApplication::activeWindow())
    return Active;
  return Fallback;
}

std::unique_ptr<QMessageBox> Make_Message_Box(TBox_Kind Kind, const QString &Text, const QStringList *Table,
                                              QWidget *Owner) {
  auto Box = std::make_unique<QMessageBox>(Owner);
  Box->setText(Text);
  switch (Kind) {
  case TBox_Kind::Error:
    Box->setIcon(QMessageBox::Critical);
    Box->setWindowTitle(Entry(Table, Prompt_Str::Error_Title));
    Box->setStandardButtons(QMessageBox::Ok);
    break;
  case TBox_Kind::Information:
    Box->setIcon(QMessageBox::Information);
    Box->setWindowTitle(Entry(Table, Prompt_Str::Information_Title));
    Box->setStandardButtons(QMessageBox::Ok);
    break;
  case TBox_Kind::Question:
    Box->setIcon(QMessageBox::Question);
    Box->setWindowTitle(Entry(Table, Prompt_Str::Confirm_Title));
    Box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // button() finds a button only once setStandardButtons has created it, so the captions follow
    // that call.
    Box->button(QMessageBox::Yes)->setText(Entry(Table, Prompt_Str::Yes));
    Box->button(QMessageBox::No)->setText(Entry(Table, Prompt_Str::No));
    // Every question asks before something is lost or done: Enter and Esc
    // answer No.
    Box->setDefaultButton(QMessageBox::No);
    Box->setEscapeButton(QMessageBox::No);
    break;
  }
  return Box;
}

int TPrompt_Box::Show(TBox_Kind Kind, const QString &Text) {
  const std::unique_ptr<QMessageBox> Box = Make_Message_Box(Kind, Text, Table, Box_Owner(Owner));
  return Box->exec();
}

void TPrompt_Box::Error(const QString &Text) { Show(TBox_Kind::Error, Text); }

void TPrompt_Box::Information(const QString &Text) { Show(TBox_Kind::Information, Text); }

// Any result other than Yes counts as No.
bool TPrompt_Box::Ask_Yes_No(const QString &Text) { return Show(TBox_Kind::Question, Text) == QMessageBox::Yes; }

// The result is ignored: a missing browser is not the configurator's failure.
void TDesktop_Links::Open_Url(const QString &Url) { QDesktopServices::openUrl(QUrl(Url)); }
