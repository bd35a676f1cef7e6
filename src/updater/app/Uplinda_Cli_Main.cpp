// uplinda-cli: wiring only.

#include "common/system/File_Limit.h"
#include "updater/app/Uplinda_Cli.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv) {
  Raise_Open_File_Limit();
  QCoreApplication App(argc, argv);
  QTextStream Out(stdout);
  QTextStream Err(stderr);
  return Uplinda_Cli(App.arguments().mid(1), QCoreApplication::applicationDirPath() + QLatin1Char('/'), Out, Err);
}
