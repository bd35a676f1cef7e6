#pragma once
// (A widget unit, not a window: the U prefix marks a unit of the
// views, one that uses QtWidgets.)
// While the wizard waits for the updater, Fenrik's windows go on painting
// but take no input: a click, a key, the wheel or the close box reach no
// window, and they are dropped, not kept until the wait ends (a click on
// Execute must not start a second updater afterwards). The cursor shows the
// wait.

#include <QObject>

class TInput_Hold : public QObject {
  Q_OBJECT
public:
  // Holds the input of the whole program from here on.
  TInput_Hold();
  ~TInput_Hold() override;

  TInput_Hold(const TInput_Hold &) = delete;
  TInput_Hold &operator=(const TInput_Hold &) = delete;

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;
};
