#pragma once
// Answers the modal window that a click is about to open: once it shows, the
// action runs on it (read its fields, press a button), then it is closed if
// the action left it open.

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <functional>

// Calls Action with the active modal widget as soon as one is shown; gives up
// after Max_Polls polls of the event loop.
inline void When_Modal_Shows(std::function<void(QWidget *)> Action, int Max_Polls = 200) {
  auto Poll = std::make_shared<std::function<void(int)>>();
  *Poll = [Action, Poll, Max_Polls](int Count) {
    QWidget *Modal = QApplication::activeModalWidget();
    if (Modal) {
      Action(Modal);
      if (Modal->isVisible()) {
        if (auto *D = qobject_cast<QDialog *>(Modal))
          D->reject();
        else
          Modal->close();
      }
      *Poll = nullptr;  // break the cycle
      return;
    }
    if (Count < Max_Polls)
      QTimer::singleShot(0, [Poll, Count] {
        if (*Poll)
          (*Poll)(Count + 1);
      });
  };
  QTimer::singleShot(0, [Poll] { (*Poll)(0); });
}
