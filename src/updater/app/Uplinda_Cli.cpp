#include "updater/app/Uplinda_Cli.h"

#include "updater/app/Job_Summary.h"
#include "updater/job/Job_Reader.h"

namespace {

const QString Check_Option = QStringLiteral("--check");

void Usage(QTextStream &Err) {
  Err << "usage: uplinda-cli --check [JOB]\n"
         "  reads the update job (default: Uplinda.xml beside uplinda-cli), prints it\n"
         "  and the initial status lines, and contacts nothing\n";
  Err.flush();
}

}  // namespace

int Uplinda_Cli(const QStringList &Arguments, const QString &Program_Path, QTextStream &Out, QTextStream &Err) {
  if (Arguments.isEmpty() || Arguments.first() != Check_Option || Arguments.size() > 2) {
    Usage(Err);
    return Cli_Exit::Usage;
  }
  const QString File_Name = Job_File_Name(Arguments.mid(1), Program_Path);
  const TJob_Read_Result Read = Read_Star_XML(File_Name);
  switch (Read.Outcome) {
  case TJob_Outcome::No_Job_File:
    Err << "no job file " << File_Name << "\n";
    Err.flush();
    return Cli_Exit::No_Job_File;
  case TJob_Outcome::Unreadable:
    Err << Read.Error->Text() << "\n";
    Err.flush();
    return Cli_Exit::Unreadable;
  case TJob_Outcome::Read:
    break;
  }
  for (const QString &Line : Job_Summary(*Read.Job))
    Out << Line << "\n";
  Out.flush();
  return Cli_Exit::OK;
}
