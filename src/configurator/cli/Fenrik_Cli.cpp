#include "configurator/cli/Fenrik_Cli.h"

#include "configurator/image/Image_Builder.h"
#include "configurator/shell/Program_State.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString General_Help = QStringLiteral(
    "Usage: fenrik-cli COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  build-image CONFIG_DIR   build CONFIG_DIR/bin/bank.bin exactly as Update Device does\n"
    "\n"
    "fenrik-cli COMMAND --help tells more about each command.\n");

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

bool Wants_Help(const QStringList &Arguments) {
  return Arguments.contains(QStringLiteral("--help")) || Arguments.contains(QStringLiteral("-h"));
}

int Build_Image_Command(const QStringList &Arguments, QTextStream &Out, QTextStream &Err) {
  if (Wants_Help(Arguments)) {
    Out << Build_Image_Help;
    return Fenrik_Cli_Exit::Ok;
  }
  if (Arguments.size() != 1 || Arguments[0].startsWith(u'-')) {
    Err << Build_Image_Help;
    return Fenrik_Cli_Exit::Usage;
  }
  const QString Conf_Dir = QDir::cleanPath(QDir::fromNativeSeparators(Arguments[0]));
  if (!QFileInfo(Conf_Dir).isDir()) {
    Err << "fenrik-cli: " << QDir::toNativeSeparators(Conf_Dir) << " is not a folder\n";
    return Fenrik_Cli_Exit::Failed;
  }
  TProgram_State State;
  State.Active_Conf_Dir = Conf_Dir;
  State.Active_Conf_Name = QFileInfo(Conf_Dir).fileName();
  Set_Files(State);
  TImage_Builder Builder;
  const TImage_Result Result = Build_And_Write_Image(Builder, State.Files);
  if (!Result.Written) {
    Err << "fenrik-cli: " << (Result.Built ? "cannot write the image: " : "cannot build the image: ")
        << Result.Error << "\n";
    return Fenrik_Cli_Exit::Failed;
  }
  Out << QDir::toNativeSeparators(State.Files.Bank_File) << "\n";
  return Fenrik_Cli_Exit::Ok;
}

}  // namespace

int Fenrik_Cli_Main(const QStringList &Arguments, const QString &Program_Dir, QTextStream &Out,
                    QTextStream &Err) {
  Q_UNUSED(Program_Dir);
  if (Arguments.isEmpty()) {
    Err << General_Help;
    return Fenrik_Cli_Exit::Usage;
  }
  const QString Command = Arguments[0];
  const QStringList Rest = Arguments.mid(1);
  if (Command == QStringLiteral("--help") || Command == QStringLiteral("-h") ||
      Command == QStringLiteral("help")) {
    Out << General_Help;
    return Fenrik_Cli_Exit::Ok;
  }
  if (Command == QStringLiteral("build-image"))
    return Build_Image_Command(Rest, Out, Err);
  Err << "fenrik-cli: unknown command " << Command << "\n\n" << General_Help;
  return Fenrik_Cli_Exit::Usage;
}
