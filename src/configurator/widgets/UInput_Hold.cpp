/*
 * Swallows mouse button, wheel, key, touch and tablet button events of the whole application while
 * a TInput_Hold exists, using an event filter on qApp; other events, such as painting, pass
 * through.
 */
#include "configurator/widgets/UInput_Hold.h"

#include <QApplication>
#include <QEvent>

TInput_Hold::TInput_Hold() {
  qApp->installEventFilter(this);
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

TInput_Hold::~TInput_Hold() {
  // Override cursors form a stack: this takes off the one the constructor pushed, so the calls
  // must stay paired.
  QApplication::restoreOverrideCursor();
  qApp->removeEventFilter(this);
}

bool TInput_Hold::eventFilter(QObject *Watched, QEvent *Event) {
  switch (Event->type()) {
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonRelease:
  case QEvent::MouseButtonDblClick:
  case QEvent::Wheel:
  case QEvent::KeyPress:
  case QEvent::KeyRelease:
  case QEvent::Shortcut:
  case QEvent::ShortcutOverride:
  case QEvent::ContextMenu:
  case QEvent::TouchBegin:
  case QEvent::TouchUpdate:
  case QEvent::TouchEnd:
  case QEvent::TabletPress:
  case QEvent::TabletRelease:
    return true;
  case QEvent::Close:
    // A close that is only held back would still go through: refused.
    Event->ignore();
    return true;
  default:
    return QObject::eventFilter(Watched, Event);
  }
}
