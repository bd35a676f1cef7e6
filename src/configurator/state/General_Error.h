#pragma once
// The general error report: a failure that a handler does not deal with
// itself is shown with its own text, the rest of that handler is skipped, and
// the program goes on.

#include <QString>

#include <functional>
#include <stdexcept>

class Prompt;

// An error whose text is meant for the user.
class TFenrik_Error : public std::runtime_error {
public:
  explicit TFenrik_Error(const QString &Text);
  QString Text() const;
};

// Runs Handler; an exception that escapes it is shown in an error box.
// Returns false when it did.
bool Run_Handler(Prompt &Ask, const std::function<void()> &Handler);
