// Fenrik: the program body. It makes the real seams (message box, links,
// echo, program launcher, clock, version query) and the main window, which
// creates every other window once, and runs the message loop until the main
// window closes.

#include "common/Clock.h"
#include "configurator/state/Program_State.h"
#include "configurator/shell/UFenrikeFirmWare.h"
#include "configurator/shell/Http_Version_Query.h"
#include "configurator/widgets/UPrompt_Box.h"
#include "configurator/update_wizard/Icmp_Echo_Client.h"
#include "configurator/update_wizard/UBootTCP.h"
#include "configurator/update_wizard/Process_Launcher.h"

#include <QApplication>

int main(int argc, char *argv[]) {
  QApplication App(argc, argv);
  TProgram_State State;
  TPrompt_Box Ask;
  Ask.Set_Table(&State.String_Table);
  TDesktop_Links Links;
  TIcmp_Echo_Client Echo;
  TProcess_Launcher Launcher;
  TSteady_Clock Time;
  THttp_Version_Query Query;
  TFFenrikeFirmWare FFenrikeFirmWare(State, QCoreApplication::applicationDirPath(),
                                     {Ask, Links, Echo, Launcher, Time, Query});
  Ask.Set_Owner(&FFenrikeFirmWare);
  // The device list pings a few devices at once, each on a socket of its own.
  FFenrikeFirmWare.FBootTCP->New_Echo = [] { return std::unique_ptr<Echo_Client>(std::make_unique<TIcmp_Echo_Client>()); };
  FFenrikeFirmWare.show();
  return App.exec();
}
