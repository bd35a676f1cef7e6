/*
 * Runs one command of a command-line tool: building a configuration image, writing an update job,
 * or printing the converter's memory map. The first argument picks the handler, which gets the
 * remaining ones and returns the exit code. Results and requested help go to Out, complaints to
 * Err, so that a script can capture the output by itself. The two writing commands check help,
 * syntax, path encoding and folders in that order before they write, so a refused call leaves
 * existing files alone. The job's paths are made absolute on the way, because another program
 * reads them later.
 */
#include "configurator/cli/Fenrik_Cli.h"

#include "common/job_file/Converter_Map.h"
#include "common/job_file/Job_Elements.h"
#include "common/parameter_block/Parameter_Block.h"
#include "common/text/Address_Rule.h"
#include "common/text/Text_Rules.h"
#include "common/job_file/Job_Writer.h"
#include "configurator/image/Image_Builder.h"
#include "configurator/state/Program_State.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include <optional>
#include <utility>

namespace {

const QString General_Help = QStringLiteral(
    "Usage: fenrik-cli COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  build-image CONFIG_DIR   build CONFIG_DIR/bin/bank.bin exactly as Update Device does\n"
    "  write-job --address A --config CONFIG_DIR [options]\n"
    "                           write an update job for Uplinda exactly as the wizard does\n"
    "  memory-map               print where the converter keeps what the job writes, and\n"
    "                           its factory address, as NAME=VALUE lines for a shell\n"
    "\n"
    "fenrik-cli COMMAND --help tells more about each command.\n");

// The size and the file names are spelled out in this text, so a change of them in the code has to
// be repeated here.
const QString Build_Image_Help = QStringLiteral(
    "Usage: fenrik-cli build-image CONFIG_DIR\n"
    "\n"
    "Builds the 2560-byte configuration image of the configuration in CONFIG_DIR\n"
    "from its ParGen.xml and DMX_Default_Values.xml (a missing file gives the\n"
    "same defaults as in Fenrik) and writes it to CONFIG_DIR/bin/bank.bin,\n"
    "replacing any older image. Prints the path of the image written.\n"
    "\n"
    "Exit codes: 0 written; 1 a file could not be parsed or the image could not\n"
    "be written (the older image stays); 2 wrong arguments.\n");

// The defaults told here are those of TWrite_Job_Line and Write_Job_Command; they have to change
// together.
const QString Write_Job_Help = QStringLiteral(
    "Usage: fenrik-cli write-job --address ADDRESS --config CONFIG_DIR [options]\n"
    "\n"
    "Writes the update job that Uplinda reads, exactly as the update wizard's\n"
    "Execute writes it. Like the wizard's check boxes, all four parts are on\n"
    "unless turned off. The job names the image files by absolute paths, so that\n"
    "Uplinda finds them whatever its working folder. Prints the path of the job\n"
    "written.\n"
    "\n"
    "  --address ADDRESS           the device's IPv4 address (four parts from 0 to\n"
    "                              255, each decimal, \"037\" being 37, or hexadecimal\n"
    "                              after \"0x\") or host name, written as given;\n"
    "                              Uplinda resolves a name when the run starts\n"
    "  --config CONFIG_DIR         the configuration whose bin/bank.bin is written\n"
    "  --program-dir DIR           the folder of Fenrik and Uplinda, whose MASTER\n"
    "                              folder holds the firmware (default: the folder\n"
    "                              of fenrik-cli)\n"
    "  --output FILE               the job file (default: Uplinda.xml in the\n"
    "                              program folder, where Uplinda looks for it)\n"
    "  --no-firmware               do not write the firmware image\n"
    "  --no-read-firmware          do not read the firmware back when finished\n"
    "  --no-configuration          do not write the configuration image\n"
    "  --no-read-configuration     do not read the configuration back when finished\n"
    "\n"
    "Exit codes: 0 written; 1 the job could not be written (an older job stays),\n"
    "the program or configuration folder does not exist, or a path is not valid\n"
    "in the system's encoding; 2 wrong arguments.\n");

// Empty when Path names a folder, else what is wrong with it.
QString Folder_Problem(const QString &Path) {
  // QFileInfo follows links: a link to a folder passes, and a link whose target is gone "does not
  // exist". Both answers are worded to follow the path in the message of Folders_Exist.
  const QFileInfo Info(Path);
  if (!Info.exists())
    return QStringLiteral("does not exist");
  return Info.isDir() ? QString() : QStringLiteral("is not a folder");
}

// A path that came from bytes the system cannot read would name another
// file than the one meant: it is refused, never written.
bool Encodable(const QString &Path, const QString &Given_As, QTextStream &Err) {
  if (Valid_In_System_Encoding(Path))
    return true;
  // Names the argument instead of the path, whose text no longer shows what was typed.
  Err << "fenrik-cli: " << Given_As << " is not valid in the system's encoding\n";
  return false;
}

// Finds the help option at any position, even where another option's value would stand. The
// handlers ask this before they check anything else, so help is given with exit code Ok even when
// required arguments are missing.
bool Wants_Help(const QStringList &Arguments) {
  return Arguments.contains(QStringLiteral("--help")) || Arguments.contains(QStringLiteral("-h"));
}

int Build_Image_Command(const QStringList &Arguments, QTextStream &Out, QTextStream &Err) {
  if (Wants_Help(Arguments)) {
    Out << Build_Image_Help;
    return Fenrik_Cli_Exit::Ok;
  }
  // A leading "-" is taken for a mistyped option; a folder whose name begins so can be given as
  // "./-name".
  if (Arguments.size() != 1 || Arguments[0].startsWith(u'-')) {
    Err << Build_Image_Help;
    return Fenrik_Cli_Exit::Usage;
  }
  if (!Encodable(Arguments[0], QStringLiteral("the path of CONFIG_DIR"), Err))
    return Fenrik_Cli_Exit::Failed;
  // Cleaning also drops a trailing slash. Without that, the fileName() taken below for the
  // configuration's name would be empty for "conf/" instead of "conf".
  const QString Conf_Dir = QDir::cleanPath(QDir::fromNativeSeparators(Arguments[0]));
  if (!QFileInfo(Conf_Dir).isDir()) {
    Err << "fenrik-cli: " << QDir::toNativeSeparators(Conf_Dir) << " is not a folder\n";
    return Fenrik_Cli_Exit::Failed;
  }
  TProgram_State State;
  State.Active_Conf_Dir = Conf_Dir;
  State.Active_Conf_Name = QFileInfo(Conf_Dir).fileName();
  // Set_Files is given nothing but State, so the folder and the name must be in place before it;
  // State.Files is read only afterwards.
  Set_Files(State);
  TImage_Builder Builder;
  const TImage_Result Result = Build_And_Write_Image(Builder, State.Files);
  if (!Result.Written) {
    // Written is false for both kinds of failure; Built tells whether the image itself came about
    // and only the writing failed.
    Err << "fenrik-cli: " << (Result.Built ? "cannot write the image: " : "cannot build the image: ")
        << Result.Error << "\n";
    return Fenrik_Cli_Exit::Failed;
  }
  Out << QDir::toNativeSeparators(State.Files.Bank_File) << "\n";
  return Fenrik_Cli_Exit::Ok;
}

// What write-job was asked for.
struct TWrite_Job_Line {
  // Parse_Write_Job fills these fields by position. Their order must match its initializer: two
  // flags swapped here would still compile and turn off the wrong part.
  QString Address;
  QString Config;
  std::optional<QString> Program_Dir;  // none: the folder of fenrik-cli
  std::optional<QString> Output;       // none: Uplinda.xml in the program folder
  bool Firmware = true;
  bool Read_Firmware = true;
  bool Configuration = true;
  bool Read_Configuration = true;
};

// Empty when the updater takes Address, else why not. A host name is
// written as given: Uplinda resolves it when it runs.
QString Address_Problem(const QString &Address) {
  // Tells three cases apart: text that is neither an address nor a name is refused with the rule,
  // an address must also be one a device can have, and a name passes without a further check.
  const TDevice_Host Device = Read_Device_Host(Address);
  if (Device.Kind == TDevice_Host::TKind::Neither)
    return QStringLiteral("--address \"") + Address + QStringLiteral("\" is no device address: ") + Address_Rule_Text();
  // Reason stays empty for a host name, so No_Device_Reason is asked about numeric addresses only.
  if (const QString Reason = Device.Kind == TDevice_Host::TKind::Address ? No_Device_Reason(Device.Address) : QString();
      !Reason.isEmpty())
    return QStringLiteral("--address \"") + Address + QStringLiteral("\" names no device: ") + Reason;
  return QString();
}

// The options of write-job, each once, and an address the updater takes;
// nothing, with the reason in Why, when they are not.
std::optional<TWrite_Job_Line> Parse_Write_Job(const QStringList &Arguments, QString &Why) {
  // The options carry no descriptions because the parser's own help is never printed;
  // Write_Job_Help takes its place.
  QCommandLineParser Parser;
  const QCommandLineOption Address(QStringLiteral("address"), QString(), QStringLiteral("ADDRESS"));
  const QCommandLineOption Config(QStringLiteral("config"), QString(), QStringLiteral("CONFIG_DIR"));
  const QCommandLineOption Program(QStringLiteral("program-dir"), QString(), QStringLiteral("DIR"));
  const QCommandLineOption Output(QStringLiteral("output"), QString(), QStringLiteral("FILE"));
  const QCommandLineOption No_Firmware(QStringLiteral("no-firmware"));
  const QCommandLineOption No_Read_Firmware(QStringLiteral("no-read-firmware"));
  const QCommandLineOption No_Conf(QStringLiteral("no-configuration"));
  const QCommandLineOption No_Read_Conf(QStringLiteral("no-read-configuration"));
  Parser.addOptions({Address, Config, Program, Output, No_Firmware, No_Read_Firmware, No_Conf,
                     No_Read_Conf});
  // QCommandLineParser expects the program name first.
  if (!Parser.parse(QStringList{QStringLiteral("fenrik-cli")} + Arguments) ||
      !Parser.positionalArguments().isEmpty() || !Parser.isSet(Address) || !Parser.isSet(Config)) {
    // The parser has an error text for an unknown option or a missing value. When it could read
    // the line but a needed option is absent or a stray argument is present, that text is empty
    // and the general sentence is used.
    Why = Parser.errorText().isEmpty() ? QStringLiteral("--address and --config are needed, and nothing else")
                                       : Parser.errorText();
    return std::nullopt;
  }
  // The parser itself accepts repeats, and value() would quietly return the last one. The "--no-"
  // switches are left out, since giving one twice means the same as once.
  for (const QCommandLineOption &Once : {Address, Config, Program, Output}) {
    if (Parser.values(Once).size() > 1) {
      Why = QStringLiteral("--") + Once.names().first() + QStringLiteral(" is given more than once");
      return std::nullopt;
    }
  }
  // Keeps an absent option apart from a given one, so that Write_Job_Command can choose the
  // default.
  const auto Given = [&Parser](const QCommandLineOption &Option) {
    return Parser.isSet(Option) ? std::optional(Parser.value(Option)) : std::nullopt;
  };
  // The switches turn parts off while the fields say what is on, hence the negations:
  // "--no-firmware" makes Firmware false.
  TWrite_Job_Line Line{Parser.value(Address),      Parser.value(Config),
                       Given(Program),             Given(Output),
                       !Parser.isSet(No_Firmware), !Parser.isSet(No_Read_Firmware),
                       !Parser.isSet(No_Conf),     !Parser.isSet(No_Read_Conf)};
  // Why doubles as the result: an empty reason means the address is accepted, and Why is then
  // empty for the caller too.
  if (Why = Address_Problem(Line.Address); !Why.isEmpty())
    return std::nullopt;
  return Line;
}

// Uplinda resolves a relative path against its own working folder, not
// against the one fenrik-cli ran in: the job holds absolute paths only.
QString Absolute_Folder(const QString &Given) {
  // A relative path is taken against the current folder of this process: run in /home/a,
  // "../conf/" becomes /home/conf.
  return QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(Given)).absoluteFilePath());
}

// The job as the wizard fills it, for the program folder Folder.
TFenrik_Job Job_Of(const TWrite_Job_Line &Line, const QString &Folder) {
  // Folder must already be absolute, as Master_Dir is joined to it unchanged; the configuration
  // folder is made absolute here.
  TFenrik_Job Job;
  Job.IP_Address_Dev = Line.Address;
  Job.CB_Firmware = Line.Firmware;
  Job.CB_Read_Firm = Line.Read_Firmware;
  Job.CB_Conf = Line.Configuration;
  Job.CB_Read_Conf = Line.Read_Configuration;
  Job.Master_Dir = Join_Path(Folder, Master_Folder_Name);
  Job.Active_Conf_Dir = Absolute_Folder(Line.Config);
  return Job;
}

// A job that names images in folders that are not there is no job.
bool Folders_Exist(const QString &Folder, const TFenrik_Job &Job, QTextStream &Err) {
  // Both folders are required whatever parts are turned off: "--no-configuration" still needs an
  // existing configuration folder. Only the folders themselves are looked at, not the image files
  // in them. The first problem ends the check.
  for (const auto &[What, Path] : {std::pair{"program folder", Folder}, {"configuration folder", Job.Active_Conf_Dir}}) {
    if (const QString Problem = Folder_Problem(Path); !Problem.isEmpty()) {
      Err << "fenrik-cli: the " << What << " " << QDir::toNativeSeparators(Path) << " " << Problem << "\n";
      return false;
    }
  }
  return true;
}

// Nothing is written before Save_Job_File, the last step that can fail, so each earlier return
// leaves an older job as it was.
int Write_Job_Command(const QStringList &Arguments, const QString &Program_Dir, QTextStream &Out,
                      QTextStream &Err) {
  if (Wants_Help(Arguments)) {
    Out << Write_Job_Help;
    return Fenrik_Cli_Exit::Ok;
  }
  QString Why;
  const std::optional<TWrite_Job_Line> Line = Parse_Write_Job(Arguments, Why);
  if (!Line) {
    Err << "fenrik-cli: " << Why << "\n\n" << Write_Job_Help;
    return Fenrik_Cli_Exit::Usage;
  }
  // The paths are checked as they were given, before any is made absolute or used. Config is
  // wrapped in an optional to share one type with the two that may be absent, and absent ones are
  // skipped.
  for (const auto &[Option, Path] : {std::pair{"config", std::optional(Line->Config)},
                                     {"program-dir", Line->Program_Dir},
                                     {"output", Line->Output}})
    if (Path && !Encodable(*Path, QStringLiteral("the path of --") + QLatin1String(Option), Err))
      return Fenrik_Cli_Exit::Failed;
  // Program_Dir, handed down from Fenrik_Cli_Main, stands in when the option is absent.
  const QString Folder = Absolute_Folder(Line->Program_Dir.value_or(Program_Dir));
  const TFenrik_Job Job = Job_Of(*Line, Folder);
  if (!Folders_Exist(Folder, Job, Err))
    return Fenrik_Cli_Exit::Failed;
  // A given output path may stay relative, since this process opens it itself; only the paths
  // inside the job must be absolute. Folders_Exist does not look at its folder, so trouble there
  // is left to Save_Job_File to report.
  const QString Path = Line->Output ? QDir::fromNativeSeparators(*Line->Output)
                                    : Join_Path(Folder, QString(Job_Element::File_Name));
  const TSave_Result Saved = Save_Job_File(Path, Job);
  if (!Saved.Ok) {
    // TSave_Result's error already begins with the path, so only the action is put in front.
    Err << "fenrik-cli: cannot write the job: " << Saved.Error << "\n";
    return Fenrik_Cli_Exit::Failed;
  }
  Out << QDir::toNativeSeparators(Path) << "\n";
  return Fenrik_Cli_Exit::Ok;
}

// Lines a shell script can eval, so that no script keeps its own copy.
int Memory_Map_Command(const QStringList &Arguments, QTextStream &Out, QTextStream &Err) {
  if (!Arguments.isEmpty()) {
    Err << "fenrik-cli memory-map: takes no arguments\n";
    return Fenrik_Cli_Exit::Usage;
  }
  using namespace Converter_Map;
  // No blanks may stand around "=", or a shell would not read the line as an assignment. The names
  // are what scripts refer to, so renaming one breaks them. The size is printed without Hex_Text,
  // unlike the addresses in the converter's memory.
  Out << "firmware_address=" << Hex_Text(Firmware_Address) << "\n"
      << "firmware_css_address=" << Hex_Text(Firmware_CSS_Address) << "\n"
      << "configuration_address=" << Hex_Text(Configuration_Address) << "\n"
      << "configuration_css_address=" << Hex_Text(Configuration_CSS_Address) << "\n"
      << "configuration_size=" << Configuration_Image_Size << "\n"
      << "protection_address=" << Hex_Text(Protection_Address) << "\n"
      << "protection_value=" << Hex_Text(Protection_Value) << "\n"
      << "factory_address=" << Factory_Address << "\n";
  return Fenrik_Cli_Exit::Ok;
}

}  // namespace

// Arguments must not include the program's own name: the first entry is taken as the command.
int Fenrik_Cli_Main(const QStringList &Arguments, const QString &Program_Dir, QTextStream &Out,
                    QTextStream &Err) {
  // A missing command is a usage error and its help goes to Err; the same text asked for by name
  // goes to Out with exit code Ok.
  if (Arguments.isEmpty()) {
    Err << General_Help;
    return Fenrik_Cli_Exit::Usage;
  }
  const QString Command = Arguments[0];
  // The handlers see only what follows the command, which is why Build_Image_Command can insist on
  // exactly one argument.
  const QStringList Rest = Arguments.mid(1);
  // Only the first argument is compared here; a "--help" after a command is passed on to its
  // handler.
  if (Command == QStringLiteral("--help") || Command == QStringLiteral("-h") ||
      Command == QStringLiteral("help")) {
    Out << General_Help;
    return Fenrik_Cli_Exit::Ok;
  }
  if (Command == QStringLiteral("build-image"))
    return Build_Image_Command(Rest, Out, Err);
  if (Command == QStringLiteral("write-job"))
    return Write_Job_Command(Rest, Program_Dir, Out, Err);
  if (Command == QStringLiteral("memory-map"))
    return Memory_Map_Command(Rest, Out, Err);
  // Reached only when no command matched: the names are compared exactly, so a different case or
  // an abbreviation ends here too.
  Err << "fenrik-cli: unknown command " << Command << "\n\n" << General_Help;
  return Fenrik_Cli_Exit::Usage;
}
