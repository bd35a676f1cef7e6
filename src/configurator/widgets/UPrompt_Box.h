#pragma once
// The real Prompt and Url_Opener: message boxes on screen and the desktop's
// URL handler.

#include "configurator/state/Prompt.h"

class QWidget;

class TPrompt_Box : public Prompt {
public:
  // Boxes are centred on Owner when it is set (the main window, once made).
  void Set_Owner(QWidget *Owner_) { Owner = Owner_; }
  void Error(const QString &Text) override;
  void Information(const QString &Text) override;
  bool Ask_Yes_No(const QString &Text) override;

private:
  QWidget *Owner = nullptr;
};

class TDesktop_Links : public Url_Opener {
public:
  void Open_Url(const QString &Url) override;
};
