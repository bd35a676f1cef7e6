#pragma once
// The real Prompt and Url_Opener: message boxes on screen and the desktop's
// URL handler.
// (Not a window of its own: the U prefix marks a unit of the
// views, one that uses QtWidgets.)

#include "configurator/state/Prompt.h"

#include <QStringList>

#include <memory>

class QMessageBox;
class QWidget;

// String-table entries of the message boxes: their titles and the two
// answers of a question.
namespace Prompt_Str {
constexpr int Error_Title = 61;
constexpr int Confirm_Title = 62;
constexpr int Information_Title = 63;
constexpr int Yes = 64;
constexpr int No = 65;
}  // namespace Prompt_Str

enum class TBox_Kind { Error, Information, Question };

// The window a box opens over, centred: the modal window in front (the one
// that raised it), else the active window, else Fallback.
QWidget *Box_Owner(QWidget *Fallback);

// A box of Kind with Text, its title and buttons from Table (the built-in
// English texts while there is no table yet), over Owner.
std::unique_ptr<QMessageBox> Make_Message_Box(TBox_Kind Kind, const QString &Text, const QStringList *Table,
                                              QWidget *Owner);

class TPrompt_Box : public Prompt {
public:
  // Boxes fall back to Owner when no window of the program is active.
  void Set_Owner(QWidget *Owner_) { Owner = Owner_; }
  // The string table the titles and answers come from, kept by the caller.
  void Set_Table(const QStringList *Table_) { Table = Table_; }
  void Error(const QString &Text) override;
  void Information(const QString &Text) override;
  bool Ask_Yes_No(const QString &Text) override;

private:
  int Show(TBox_Kind Kind, const QString &Text);

  QWidget *Owner = nullptr;
  const QStringList *Table = nullptr;
};

class TDesktop_Links : public Url_Opener {
public:
  void Open_Url(const QString &Url) override;
};
