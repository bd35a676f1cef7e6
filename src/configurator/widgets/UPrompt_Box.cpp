#include "configurator/widgets/UPrompt_Box.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

void TPrompt_Box::Error(const QString &Text) {
  QMessageBox::critical(Owner, QStringLiteral("Error"), Text, QMessageBox::Ok);
}

void TPrompt_Box::Information(const QString &Text) {
  QMessageBox::information(Owner, QStringLiteral("Information"), Text, QMessageBox::Ok);
}

bool TPrompt_Box::Ask_Yes_No(const QString &Text) {
  return QMessageBox::question(Owner, QStringLiteral("Confirm"), Text,
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// The result is ignored: a missing browser is not the configurator's failure.
void TDesktop_Links::Open_Url(const QString &Url) { QDesktopServices::openUrl(QUrl(Url)); }
