// uplinda-cli: wiring only.

#include "common/system/Checked_Output.h"
#include "common/system/File_Limit.h"
#include "updater/app/Uplinda_Cli.h"
#include "updater/app/Uplinda_Cli_Run.h"

#include <QCoreApplication>

int main(int argc, char **argv) {
  Raise_Open_File_Limit();
  QCoreApplication App(argc, argv);
  // Stdout carries the live lines' own terminal control; the messages on
  // stderr carry none, and names and paths in them are shown escaped.
  TChecked_Output Out_Stream(1, TChecked_Output::TForm::As_Is);
  TChecked_Output Err_Stream(2, TChecked_Output::TForm::Printable);
  QTextStream Out(&Out_Stream);
  QTextStream Err(&Err_Stream);
  const int Code =
      Uplinda_Cli(App.arguments().mid(1), QCoreApplication::applicationDirPath() + QLatin1Char('/'), Out, Err);
  return Checked_Exit_Code(Out, Out_Stream, Err, "uplinda-cli", Code, Run_Exit::OK, Run_Exit::Output_Not_Written);
}
