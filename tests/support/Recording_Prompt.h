#pragma once
// Test doubles of the configurator's Prompt and Url_Opener: they record every
// text and answer questions as the test says.

#include "configurator/state/Prompt.h"

#include <QString>
#include <QStringList>

#include <deque>

class Recording_Prompt : public Prompt {
public:
  void Error(const QString &Text) override { Errors << Text; }
  void Information(const QString &Text) override { Informations << Text; }
  bool Ask_Yes_No(const QString &Text) override {
    Questions << Text;
    if (Answers.empty())
      return false;  // an unplanned question is answered No, and shows in Questions
    const bool Answer = Answers.front();
    Answers.pop_front();
    return Answer;
  }

  QStringList Errors;
  QStringList Informations;
  QStringList Questions;
  std::deque<bool> Answers;
};

class Recording_Links : public Url_Opener {
public:
  void Open_Url(const QString &Url) override { Opened << Url; }
  QStringList Opened;
};
