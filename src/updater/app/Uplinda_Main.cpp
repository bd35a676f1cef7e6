// uplinda: wiring only. Started by Fenrik without arguments; the only
// argument is an optional job file.

#include "common/Clock.h"
#include "updater/app/UMain.h"
#include "updater/job/Job_Reader.h"
#include "updater/runner/UThreadUpdateUDP.h"

#include <QApplication>


int main(int argc, char **argv) {
  QString Program_Path;
  QStringList Arguments;
  {
    // Without a job the program ends before it touches the display.
    QCoreApplication Probe(argc, argv);
    Program_Path = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    Arguments = Probe.arguments().mid(1);
  }
  TJob_Read_Result Read = Read_Star_XML(Job_File_Name(Arguments, Program_Path));
  if (Read.Outcome == TJob_Outcome::No_Job_File)
    return 0;

  QApplication App(argc, argv);
  TSteady_Clock Time;
  TFmain Fmain(std::move(Read), Program_Path, Start_Thread_Update_UDP, Time);
  Fmain.FormShow();
  App.exec();
  // The outcome of the update is shown on the status lines, never in the
  // exit code; a run that could not start at all says so in it too.
  return Fmain.Exit_Code();
}
