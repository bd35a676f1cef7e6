/*
 * Turns the words after the program name into a help text, a table of exit codes, a summary of the
 * job or a run, and returns the exit code. Parse first sorts the words into a TCommand_Line, then
 * checks the options against each other, and reads the device list last. A step that fails leaves
 * its reason in Why, which is printed with the help on the error stream. The job file is opened
 * once the command line is accepted, and a job whose images would overwrite each other is turned
 * away before Run_Job takes over.
 */
#include "updater/app/Uplinda_Cli.h"

#include "updater/app/Device_List.h"
#include "updater/app/Job_Summary.h"
#include "updater/app/Uplinda_Cli_Run.h"
#include "updater/job/Flash_Ranges.h"
#include "updater/job/Job_Reader.h"
#include "common/system/Interrupt_Watch.h"
#include "common/text/Address_Rule.h"
#include "common/text/File_Paths.h"
#include "common/text/Text_Rules.h"

#include <optional>

namespace {

// The upper bound of --parallel, both for the test in Options_Fit and for the message that names
// the range.
constexpr int Most_Parallel = 1024;

// The numbers in this text (16 devices, 256 KiB, port 2007, exit code 1) are typed by hand; a
// change of the code that sets them must be repeated here.
const char Help_Text[] =
    "usage: uplinda-cli [--trace FILE] [--json] [--report FILE] [JOB]\n"
    "       uplinda-cli --devices LIST [--parallel N] [--keep-addresses | --same-configuration]\n"
    "                   [--trace FILE] [--json] [--report FILE] [JOB]\n"
    "       uplinda-cli --check [JOB]\n"
    "\n"
    "Runs the update job JOB (default: Uplinda.xml beside uplinda-cli) against the\n"
    "device it names, printing a line for each change of the INIT, FIRMWARE and\n"
    "PROJECT status and of the progress, once per whole percent (on a terminal:\n"
    "one live progress line with the rate and the time left). Ctrl-C stops the\n"
    "run cleanly.\n"
    "\n"
    "  --check          read the job, print what it would do, contact nothing\n"
    "  --devices LIST   run the job against every device of LIST at once: a file\n"
    "                   with one address or host name a line (# starts a comment)\n"
    "                   or a comma list; A.B.C.D-E is a range of the last part.\n"
    "                   A name is resolved once; two entries of one address are\n"
    "                   one device listed twice. Each device\n"
    "                   gets its own read-back files (named with its address),\n"
    "                   and a table of results ends the run; a list file holds at\n"
    "                   most 256 KiB\n"
    "  --keep-addresses with --devices, a job that writes a configuration image:\n"
    "                   each device gets a copy that carries its own IP address\n"
    "                   (the one the run talks to; the rest as in the image); the\n"
    "                   report names the address written. Without it or the next\n"
    "                   option such a run does not start (exit code 1)\n"
    "  --same-configuration  with --devices: the configuration image as it is into\n"
    "                   every device (they all take its address)\n"
    "  --parallel N     with --devices: at most N devices at once (default 16;\n"
    "                   1 runs them one after another)\n"
    "  --trace FILE     write every datagram sent and received, with its time,\n"
    "                   endpoint and bytes, to FILE (a section per device)\n"
    "  --json           print one JSON object per line for every status change and\n"
    "                   progress step, and one per device at its end (the human\n"
    "                   text goes to the error stream)\n"
    "  --report FILE    write the results of every device to FILE as JSON: each\n"
    "                   image with its SHA-256, where it went, whether it was\n"
    "                   written whole and verified\n"
    "  --local-address A  send from the local address A and listen on its UDP\n"
    "                   port 2007 (default: the address that routes to the device)\n"
    "  --exit-codes     print the table of exit codes below, in Markdown\n";

// Every exit code the program ends with and what it means: --help and
// --exit-codes print this one table, and the user's guide holds its
// Markdown form.
struct TExit_Meaning {
  int Code;
  // Help breaks this text at single spaces, and --exit-codes puts it into a Markdown table cell,
  // so it needs plain ASCII, one space between words and no "|".
  const char *Meaning;
};
// Both printouts follow the order of these rows. Cli_Exit holds the codes settled before a run,
// Run_Exit those of the run itself.
constexpr TExit_Meaning Exit_Meanings[] = {
    {Run_Exit::OK, "the run ended normally and no line is in error (--check: the job was read; --devices: every "
                   "device ended so)"},
    {Cli_Exit::Unreadable, "the job cannot be read, or its images would overwrite each other, or --devices writes "
                           "a configuration image without --keep-addresses or --same-configuration"},
    {Cli_Exit::Usage, "the command line was not understood (an option given twice or with an empty value among it)"},
    {Cli_Exit::No_Job_File, "there is no job file"},
    {Run_Exit::Device_Not_Found, "device not found"},
    {Run_Exit::Protection_Refused, "protection value refused"},
    {Run_Exit::File_Not_Found, "an image file was not found"},
    {Run_Exit::Transfer_Error, "transfer error"},
    {Run_Exit::Error_After_Read, "error after read-back (the device's image differs from the file)"},
    {Run_Exit::IO_Link_Error, "IO-Link channel error"},
    {Run_Exit::Not_Finished, "the run ended with an operation not finished"},
    {Run_Exit::Some_Devices_Failed, "--devices: some devices failed (the table and the report give each device's "
                                    "own code)"},
    {Run_Exit::Cannot_Start, "the run could not start: another updater on this PC is updating one of its devices "
                             "or holds UDP port 2007, the trace or the report cannot be written there, or the run "
                             "needs more open files than this PC allows (the soft limit is raised to the hard one "
                             "at start)"},
    {Run_Exit::Output_Not_Written, "the update ended without error, but the trace, the report or the output could "
                                   "not be written whole (the reason is on the error stream)"},
    {Run_Exit::Interrupted, "interrupted by Ctrl-C"},
};

// The help: the options, then each exit code with its meaning wrapped
// under the code.
QString Help() {
  QString Text = QString::fromLatin1(Help_Text) + QStringLiteral("\nExit codes:\n");
  constexpr qsizetype Width = 79;
  const QString Indent(7, u' ');
  for (const TExit_Meaning &E : Exit_Meanings) {
    // Two blanks and the code left-aligned in five columns make seven characters, as wide as
    // Indent, so wrapped lines start under the first word: 12 gives "  12" and three blanks.
    QString Line = QStringLiteral("  %1").arg(E.Code, -5);
    qsizetype Used = Line.size();
    bool First = true;
    for (const QString &Word : QString::fromLatin1(E.Meaning).split(u' ')) {
      // The 1 is the blank before the word. With 70 columns used, a word of 8 letters still fits
      // (70 + 1 + 8 = 79) and one of 9 goes to the next line. The first word stays beside its code
      // whatever its length.
      if (!First && Used + 1 + Word.size() > Width) {
        Text += Line + u'\n';
        Line = Indent + Word;
        Used = Line.size();
        continue;
      }
      if (!First) {
        Line += u' ';
        ++Used;
      }
      Line += Word;
      Used += Word.size();
      First = false;
    }
    // The loop writes a line out when the next word overflows it, so the last line is still
    // pending here.
    Text += Line + u'\n';
  }
  return Text;
}

// The reason comes before the help, and both go to the error stream, so a script that reads the
// output does not take them for results.
void Usage(QTextStream &Err, const QString &Why = {}) {
  if (!Why.isEmpty())
    Err << "uplinda-cli: " << Why << "\n";
  Err << Help();
  Err.flush();
}

// An empty text here means that the option was not given; this holds because Take_Value refuses
// empty values.
struct TCommand_Line {
  bool Check = false;
  bool Json = false;
  // The list as typed; Parse expands it into Run.Devices.
  QString Devices;
  // Kept as text until Options_Fit converts it, so that a missing option differs from a bad count.
  QString Parallel;
  TCli_Run_Options Run;
  // Collects every job file named; Options_Fit refuses more than one.
  QStringList Files;
};

// A word alone: where it goes; nothing for any other option.
bool *Flag_Of(TCommand_Line &C, const QString &Option) {
  if (Option == QLatin1String("--check"))
    return &C.Check;
  if (Option == QLatin1String("--json"))
    return &C.Json;
  return nullptr;
}

// An option that takes a value: where the value goes; nothing for any other.
QString *Value_Of(TCommand_Line &C, const QString &Option) {
  if (Option == QLatin1String("--trace"))
    return &C.Run.Trace_File;
  if (Option == QLatin1String("--report"))
    return &C.Run.Report_File;
  if (Option == QLatin1String("--devices"))
    return &C.Devices;
  if (Option == QLatin1String("--parallel"))
    return &C.Parallel;
  if (Option == QLatin1String("--local-address"))
    return &C.Run.Local_Address;
  return nullptr;
}

// What goes into many devices' configuration banks; nothing for any other option.
std::optional<TConfiguration_Mode> Configuration_Mode_Of(const QString &Option) {
  if (Option == QLatin1String("--keep-addresses"))
    return TConfiguration_Mode::Keep_Addresses;
  if (Option == QLatin1String("--same-configuration"))
    return TConfiguration_Mode::Same;
  return std::nullopt;
}

// The word after Arguments[I], taken as it comes, even when it looks like
// an option.
bool Take_Value(const QStringList &Arguments, qsizetype &I, QString &Into, QString &Why) {
  const QString &A = Arguments[I];
  if (I + 1 >= Arguments.size() || Arguments[I + 1].isEmpty()) {
    Why = A + QStringLiteral(" needs a value");
    return false;
  }
  Into = Arguments[++I];
  if (!Valid_In_System_Encoding(Into)) {
    Why = A + QStringLiteral(" takes a value that is valid in the system's encoding");
    return false;
  }
  return true;
}

bool Take_Option(const QStringList &Arguments, qsizetype &I, TCommand_Line &C, QString &Why) {
  const QString &A = Arguments[I];
  if (bool *Flag = Flag_Of(C, A)) {
    *Flag = true;
    return true;
  }
  if (QString *Into = Value_Of(C, A))
    return Take_Value(Arguments, I, *Into, Why);
  if (const std::optional<TConfiguration_Mode> Mode = Configuration_Mode_Of(A)) {
    // Refuse stands for neither option given. A second, different mode ends the parse, whichever
    // of the two came first.
    if (C.Run.Configuration != TConfiguration_Mode::Refuse && C.Run.Configuration != *Mode) {
      Why = QStringLiteral("--keep-addresses and --same-configuration exclude each other");
      return false;
    }
    C.Run.Configuration = *Mode;
    return true;
  }
  Why = QStringLiteral("unknown option ") + A;
  return false;
}

// The words in any order: each option once, with its value where it takes
// one; every other word a job file.
bool Take_Words(const QStringList &Arguments, TCommand_Line &C, QString &Why) {
  // Holds option words alone. Values are skipped by Take_Value, so a value that equals an earlier
  // option does not count as a repeat.
  QStringList Seen;
  for (qsizetype I = 0; I < Arguments.size(); ++I) {
    const QString &A = Arguments[I];
    // A leading dash makes the word an option, so a job file whose name starts with one has to be
    // given with a path, such as ./-job.xml.
    if (!A.startsWith(u'-')) {
      if (!Valid_In_System_Encoding(A)) {
        Why = QStringLiteral("the job file's path is not valid in the system's encoding");
        return false;
      }
      C.Files << A;
      continue;
    }
    if (Seen.contains(A)) {
      Why = A + QStringLiteral(" is given more than once");
      return false;
    }
    Seen << A;
    if (!Take_Option(Arguments, I, C, Why))
      return false;
  }
  return true;
}

// The options that go only with others, or not with others; the count of
// --parallel and the form of --local-address.
bool Options_Fit(TCommand_Line &C, QString &Why) {
  if (C.Files.size() > 1) {
    Why = QStringLiteral("one job file at most");
    return false;
  }
  // --parallel and the two configuration options need no mention: they require --devices, which is
  // refused here, so the tests below catch them.
  if (C.Check && (C.Json || !C.Devices.isEmpty() || !C.Run.Trace_File.isEmpty() || !C.Run.Report_File.isEmpty())) {
    Why = QStringLiteral("--check takes only the job file");
    return false;
  }
  if (!C.Parallel.isEmpty()) {
    bool Ok = false;
    // toInt clears Ok for text that is no whole number or does not fit an int. The count is stored
    // before it is tested, but a refused command line is discarded whole.
    C.Run.Parallel = C.Parallel.toInt(&Ok);
    if (!Ok || C.Run.Parallel < 1 || C.Run.Parallel > Most_Parallel || C.Devices.isEmpty()) {
      Why = QStringLiteral("--parallel takes a count of 1 to %1, with --devices").arg(Most_Parallel);
      return false;
    }
  }
  if (C.Run.Configuration != TConfiguration_Mode::Refuse && C.Devices.isEmpty()) {
    Why = QStringLiteral("--keep-addresses and --same-configuration go with --devices");
    return false;
  }
  // Tests the form alone; a host name is not accepted here, unlike in --devices.
  if (!C.Run.Local_Address.isEmpty() && !Parse_Device_Address(C.Run.Local_Address)) {
    Why = QStringLiteral("--local-address takes an IPv4 address of four decimal parts");
    return false;
  }
  return true;
}

// The options in any order, each once; nothing when one is unknown,
// repeated or lacks its value, or a path is not valid in the system's
// encoding, or the --devices list cannot be read.
std::optional<TCommand_Line> Parse(const QStringList &Arguments, QString &Why) {
  TCommand_Line C;
  // The order matters: Options_Fit relates options to each other and so needs all the words sorted
  // first.
  if (!Take_Words(Arguments, C, Why) || !Options_Fit(C, Why))
    return std::nullopt;
  if (!C.Devices.isEmpty()) {
    // Comes last because it may read a file and resolve names, which a faulty command line should
    // not cause. Hosts is dereferenced, so TCli_Run_Options must come with one already made; the
    // run later uses the same object.
    const std::optional<QStringList> Devices = Read_Device_List(C.Devices, *C.Run.Hosts, Why);
    if (!Devices)
      return std::nullopt;
    C.Run.Devices = *Devices;
  }
  return C;
}

}  // namespace

int Uplinda_Cli(const QStringList &Arguments, const QString &Program_Path, QTextStream &Out, QTextStream &Err) {
  // Looked for before any parsing, so --help wins over faulty words beside it, and even where it
  // stands as another option's value.
  if (Arguments.contains(QStringLiteral("--help"))) {
    Out << Help();
    Out.flush();
    return Cli_Exit::OK;
  }
  // Works as the sole word. Beside others it reaches Parse, which does not know it, and ends as a
  // usage error.
  if (Arguments == QStringList{QStringLiteral("--exit-codes")}) {
    Out << "| exit code | meaning |\n|---|---|\n";
    for (const TExit_Meaning &E : Exit_Meanings)
      Out << "| " << E.Code << " | " << E.Meaning << " |\n";
    Out.flush();
    return Cli_Exit::OK;
  }
  QString Why;
  std::optional<TCommand_Line> Line = Parse(Arguments, Why);
  if (!Line) {
    Usage(Err, Why);
    return Cli_Exit::Usage;
  }
  const QString File_Name = Job_File_Name(Line->Files, Program_Path);
  // Outcome decides which part of Read may be used: Error is dereferenced for Unreadable, Job
  // after Read, both without a further test.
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
  if (!Line->Check) {
    // Images that would overwrite each other: refused before anything is sent.
    if (const std::optional<QStringList> Refusal = Start_Refusal(*Read.Job)) {
      // The separator repeats the program's name, so every reason starts its own line with it.
      Err << "uplinda-cli: " << Refusal->join(QStringLiteral("\nuplinda-cli: ")) << "\n";
      Err.flush();
      return Cli_Exit::Unreadable;
    }
    // --json wins over the terminal test; without it, output sent to a file or pipe gets the Log
    // form instead of the live line.
    Line->Run.Form = Line->Json ? TOutput_Form::Json
                     : Stdout_Is_Terminal() ? TOutput_Form::Terminal
                                                    : TOutput_Form::Log;
    // The run works on the job and options in place; Read and Line live until it has returned.
    return Run_Job(*Read.Job, Program_Path, Line->Run, Out, Err);
  }
  // The summary can carry names taken from the job file, and main's output stream passes text on
  // unchanged, so each line is made printable here.
  for (const QString &Summary_Line : Job_Summary(*Read.Job))
    Out << Printable_Text(Summary_Line) << "\n";
  Out.flush();
  return Cli_Exit::OK;
}
