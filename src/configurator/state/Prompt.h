#pragma once
// Message boxes as a seam: the windows ask through a Prompt, so that widget
// tests can read every text and give every answer. The real one is a message
// box on screen.

#include <QString>

class Prompt {
public:
  virtual ~Prompt() = default;
  // An error box with one OK button.
  virtual void Error(const QString &Text) = 0;
  // An information box with one OK button.
  virtual void Information(const QString &Text) = 0;
  // A confirmation box with Yes and No; true for Yes.
  virtual bool Ask_Yes_No(const QString &Text) = 0;
};

// Opens a web address with the desktop's handler; a seam so that tests never
// start a browser.
class Url_Opener {
public:
  virtual ~Url_Opener() = default;
  virtual void Open_Url(const QString &Url) = 0;
};
