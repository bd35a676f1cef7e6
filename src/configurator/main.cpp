// Fenrik: the program body. It creates the windows once, the main window
// first, and runs the message loop until the main window closes.

#include "configurator/shell/Program_State.h"
#include "configurator/shell/UFenrikeFirmWare.h"
#include "configurator/shell/UPrompt_Box.h"

#include <QApplication>

int main(int argc, char *argv[]) {
  QApplication App(argc, argv);
  TProgram_State State;
  TPrompt_Box Ask;
  TDesktop_Links Links;
  TFFenrikeFirmWare FFenrikeFirmWare(State, QCoreApplication::applicationDirPath(), Ask, Links);
  Ask.Set_Owner(&FFenrikeFirmWare);
  FFenrikeFirmWare.show();
  return App.exec();
}
