// fenrik-cli: wiring only; the commands live in Fenrik_Cli.

#include "configurator/cli/Fenrik_Cli.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[]) {
  QCoreApplication App(argc, argv);
  QTextStream Out(stdout);
  QTextStream Err(stderr);
  return Fenrik_Cli_Main(App.arguments().mid(1), QCoreApplication::applicationDirPath(), Out, Err);
}
