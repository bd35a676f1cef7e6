#include "updater/app/Uplinda_Cli.h"

#include "updater/app/Job_Summary.h"
#include "updater/app/Uplinda_Cli_Run.h"
#include "updater/job/Flash_Ranges.h"
#include "updater/job/Job_Reader.h"

#include "common/system/Interrupt_Watch.h"
#include "common/text/File_Paths.h"


namespace {

const QString Check_Option = QStringLiteral("--check");
const QString Trace_Option = QStringLiteral("--trace");
const QString Help_Option = QStringLiteral("--help");

const char Help_Text[] =
    "usage: uplinda-cli [--trace FILE] [JOB]\n"
    "       uplinda-cli --check [JOB]\n"
    "\n"
    "Runs the update job JOB (default: Uplinda.xml beside uplinda-cli) against the\n"
    "device it names, printing a line for each change of the INIT, FIRMWARE and\n"
    "PROJECT status and of the progress (on a terminal: one live progress line with\n"
    "the rate and the time left). Ctrl-C stops the run cleanly.\n"
    "\n"
    "  --check        read the job, print what it would do, contact nothing\n"
    "  --trace FILE   write every datagram sent and received, with its time,\n"
    "                 endpoint and bytes, to FILE\n"
    "\n"
    "Exit codes:\n"
    "  0    the run ended normally and no line is in error (--check: the job was read)\n"
    "  1    the job cannot be read, or its images would overwrite each other\n"
    "  2    the command line was not understood\n"
    "  3    there is no job file\n"
    "  4    device not found\n"
    "  5    protection value refused\n"
    "  6    an image file was not found\n"
    "  7    transfer error\n"
    "  8    error after read-back (the device's image differs from the file)\n"
    "  9    IO-Link channel error\n"
    "  10   the run ended with an operation not finished\n"
    "  130  interrupted by Ctrl-C\n";

void Usage(QTextStream &Err) {
  Err << Help_Text;
  Err.flush();
}

}  // namespace

int Uplinda_Cli(const QStringList &Arguments, const QString &Program_Path, QTextStream &Out, QTextStream &Err) {
  if (Arguments.contains(Help_Option)) {
    Out << Help_Text;
    Out.flush();
    return Cli_Exit::OK;
  }
  QStringList Rest = Arguments;
  const bool Check = !Rest.isEmpty() && Rest.first() == Check_Option;
  if (Check)
    Rest.removeFirst();
  TCli_Run_Options Options;
  if (!Check && !Rest.isEmpty() && Rest.first() == Trace_Option) {
    if (Rest.size() < 2) {
      Usage(Err);
      return Cli_Exit::Usage;
    }
    Options.Trace_File = Rest[1];
    Rest = Rest.mid(2);
  }
  if (Rest.size() > 1 || (!Rest.isEmpty() && Rest.first().startsWith(u'-'))) {
    Usage(Err);
    return Cli_Exit::Usage;
  }
  const QString File_Name = Job_File_Name(Rest, Program_Path);
  TJob_Read_Result Read = Read_Star_XML(File_Name);
  switch (Read.Outcome) {
  case TJob_Outcome::No_Job_File:
    Err << "no job file " << Native_Path(File_Name) << "\n";
    Err.flush();
    return Cli_Exit::No_Job_File;
  case TJob_Outcome::Unreadable:
    Err << Read.Error->Text() << "\n";
    Err.flush();
    return Cli_Exit::Unreadable;
  case TJob_Outcome::Read:
    break;
  }
  if (!Check) {
    // Images that would overwrite each other: refused before anything is sent.
    if (const std::optional<QStringList> Refusal = Start_Refusal(*Read.Job)) {
      Err << "uplinda-cli: " << Refusal->join(QStringLiteral("\nuplinda-cli: ")) << "\n";
      Err.flush();
      return Cli_Exit::Unreadable;
    }
    Options.Live_Progress = Stdout_Is_Terminal();
    return Run_Job(*Read.Job, Program_Path, Options, Out, Err);
  }
  for (const QString &Line : Job_Summary(*Read.Job))
    Out << Line << "\n";
  Out.flush();
  return Cli_Exit::OK;
}
