// fenrik-cli: wiring only; the commands live in Fenrik_Cli.

#include "common/system/Checked_Output.h"
#include "configurator/cli/Fenrik_Cli.h"

#include <QCoreApplication>

int main(int argc, char *argv[]) {
  QCoreApplication App(argc, argv);
  // Names and paths come from the command line and from folder names: both
  // streams show control characters escaped.
  TChecked_Output Out_Stream(1, TChecked_Output::TForm::Printable);
  TChecked_Output Err_Stream(2, TChecked_Output::TForm::Printable);
  QTextStream Out(&Out_Stream);
  QTextStream Err(&Err_Stream);
  const int Code = Fenrik_Cli_Main(App.arguments().mid(1), QCoreApplication::applicationDirPath(), Out, Err);
  return Checked_Exit_Code(Out, Out_Stream, Err, "fenrik-cli", Code, Fenrik_Cli_Exit::Ok, Fenrik_Cli_Exit::Failed);
}
