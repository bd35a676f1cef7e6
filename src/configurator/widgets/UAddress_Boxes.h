#pragma once
// (A widget unit, not a window: the U prefix marks a unit of the
// views, one that uses QtWidgets.)
// The four boxes of an IPv4 address behave as one field where a user expects
// it: an address pasted into any of them ("192.168.0.5", from a list or a
// mail) fills all four, and a box that gets the focus selects its text, so
// that typing replaces it. The texts are only distributed here; whether they
// form a valid address is the window's check at OK, Next or Ping.

#include <QObject>

#include <array>

class QLineEdit;

class TAddress_Boxes : public QObject {
  Q_OBJECT
public:
  // Watches Boxes; owned by the first of them.
  explicit TAddress_Boxes(const std::array<QLineEdit *, 4> &Boxes);

  // Puts the four parts of a text with exactly three dots into the boxes
  // (each part trimmed) and returns true; any other text is left alone.
  bool Spread(const QString &Text);

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  std::array<QLineEdit *, 4> Boxes;
};
