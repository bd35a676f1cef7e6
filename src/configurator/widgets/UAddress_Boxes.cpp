#include "configurator/widgets/UAddress_Boxes.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <algorithm>

TAddress_Boxes::TAddress_Boxes(const std::array<QLineEdit *, 4> &Boxes_) : QObject(Boxes_[0]), Boxes(Boxes_) {
  for (QLineEdit *Box : Boxes) {
    Box->installEventFilter(this);
    // The context menu's Paste and a middle click insert without a key: a
    // box that then holds a whole address hands its parts on.
    connect(Box, &QLineEdit::textEdited, this, [this](const QString &Text) {
      if (Text.count(u'.') == 3)
        Spread(Text);
    });
  }
}

bool TAddress_Boxes::Spread(const QString &Text) {
  const QStringList Parts = Text.split(u'.');
  if (Parts.size() != static_cast<qsizetype>(Boxes.size()))
    return false;
  for (std::size_t I = 0; I < Boxes.size(); ++I)
    Boxes[I]->setText(Parts[static_cast<qsizetype>(I)].trimmed());
  QLineEdit *Last = Boxes.back();
  if (Last->isVisible() && Last->isEnabled())
    Last->setFocus(Qt::OtherFocusReason);
  Last->selectAll();
  return true;
}

bool TAddress_Boxes::eventFilter(QObject *Watched, QEvent *Event) {
  auto *Box = qobject_cast<QLineEdit *>(Watched);
  if (!Box || std::find(Boxes.begin(), Boxes.end(), Box) == Boxes.end())
    return QObject::eventFilter(Watched, Event);
  if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(Event)->matches(QKeySequence::Paste)) {
    if (Spread(QGuiApplication::clipboard()->text().trimmed()))
      return true;
  } else if (Event->type() == QEvent::FocusIn) {
    // After the click that gave the focus has placed the cursor.
    QPointer<QLineEdit> Guard(Box);
    QTimer::singleShot(0, Box, [Guard] {
      if (Guard && Guard->hasFocus())
        Guard->selectAll();
    });
  }
  return QObject::eventFilter(Watched, Event);
}
