/*
 * Carries error texts as UTF-8 from TFenrik_Error through what() to the error box; an exception
 * not derived from std::exception gets a fixed text instead.
 */
#include "configurator/state/General_Error.h"

#include "configurator/state/Prompt.h"

TFenrik_Error::TFenrik_Error(const QString &Text) : std::runtime_error(Text.toStdString()) {}

QString TFenrik_Error::Text() const { return QString::fromStdString(what()); }

bool Run_Handler(Prompt &Ask, const std::function<void()> &Handler) {
  try {
    Handler();
    return true;
  } catch (const std::exception &E) {
    Ask.Error(QString::fromUtf8(E.what()));
  } catch (...) {
    Ask.Error(QStringLiteral("Unexpected error."));
  }
  return false;
}
