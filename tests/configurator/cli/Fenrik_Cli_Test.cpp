/*
 * Runs the command line entry point Fenrik_Cli_Main in the test process and compares what it
 * writes with what the main window writes and with the document Job_Document builds. Arguments go
 * in through Run_Cli, which collects exit code, stdout and stderr separately; the files are then
 * read back from a temporary program folder. The exit code carries the contract: 0 for success or
 * requested help, 1 for a well-formed command whose work failed, 2 for a usage error. The window
 * tests click the real Update Device button, with Fenrik_Doubles answering the questions and
 * collecting the errors.
 */
#include "common/job_file/Job_Writer.h"
#include "configurator/cli/Fenrik_Cli.h"
#include "configurator/state/Program_State.h"
#include "configurator/shell/UFenrikeFirmWare.h"
#include "configurator/update_wizard/UBootTCP.h"
#include "configurator/widgets/ULb_Button.h"

#include "support/Fenrik_Doubles.h"
#include "support/Modal_Closer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <utility>

namespace {

// What one call left behind. Exit starts at -1, which no test here expects, so a result that was
// never filled in cannot pass for success.
struct Cli_Run {
  int Exit = -1;
  QString Out;
  QString Err;
};

// Arguments starts with the command, without a program name. Program_Dir stays null for calls that
// do not lean on it; the write-job tests pass their temporary folder, so that the defaults
// (MASTER, Uplinda.xml) land there and not beside the test program.
Cli_Run Run_Cli(const QStringList &Arguments, const QString &Program_Dir = QString()) {
  Cli_Run R;
  QTextStream Out(&R.Out);
  QTextStream Err(&R.Err);
  R.Exit = Fenrik_Cli_Main(Arguments, Program_Dir, Out, Err);
  Out.flush();
  Err.flush();
  return R;
}

// A file that cannot be opened reads as empty bytes, the same as an empty file. Compare with
// content known not to be empty, or a missing file may look like a match.
QByteArray Read(const QString &Path) {
  QFile F(Path);
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// Replaces the whole file; its folder must exist already. ASSERT_TRUE compiles only in a function
// returning void, and on failure it leaves this helper, not the test that called it.
void Write(const QString &Path, const QByteArray &Bytes) {
  QFile F(Path);
  ASSERT_TRUE(F.open(QIODevice::WriteOnly));
  F.write(Bytes);
}

// A program folder with one configuration, Hall, that is complete enough to build an image: both
// parameter files and the bin folder the image goes to.
class Fenrik_Cli_Test : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("PROJECTS/Hall/bin")));
    Conf = Dir.filePath(QStringLiteral("PROJECTS/Hall"));
    // The 10 here and the 12 in the DMX row below are looked up again as single bytes of the
    // image, so changing either means changing the checks in the first test.
    Write(Conf + QStringLiteral("/ParGen.xml"),
          "<Par_Gen><EtherNetIP_IP1>10</EtherNetIP_IP1><DMX_DMX>0</DMX_DMX>"
          "<DMX_Num_Channels>64</DMX_Num_Channels></Par_Gen><!--SW_VERSION = 1.001-->");
    Write(Conf + QStringLiteral("/DMX_Default_Values.xml"),
          "<DMX_Default_Values><Row Default_Value=\"12\" Mnemonic=\"\"/></DMX_Default_Values>");
  }

  // Removed with its contents when the fixture goes. Each test gets a fixture of its own, so files
  // deleted or spoiled by one test do not reach the next.
  QTemporaryDir Dir;
  QString Conf;
};

// The command line and the main window's Update Device write the same image.
TEST_F(Fenrik_Cli_Test, Build_Image_Writes_What_Update_Device_Writes) {
  // Builds the image twice from the same files, first by command and then by button, and compares
  // the bytes.
  const Cli_Run R = Run_Cli({QStringLiteral("build-image"), Conf});
  ASSERT_EQ(R.Exit, 0) << R.Err.toStdString();
  const QString Bank = Conf + QStringLiteral("/bin/bank.bin");
  EXPECT_EQ(R.Out.trimmed(), QDir::toNativeSeparators(Bank));
  EXPECT_TRUE(R.Err.isEmpty());
  // Kept in memory, because the file itself is deleted before the window builds its own.
  const QByteArray From_Cli = Read(Bank);
  // An ASSERT, since the two lines below index into the bytes: offset 2048 must exist. The image
  // has 2560 bytes, so 512 of them start at that offset, the first being the default value of the
  // first DMX row.
  ASSERT_EQ(From_Cli.size(), 2560);
  EXPECT_EQ(static_cast<unsigned char>(From_Cli[0x28]), 10);
  EXPECT_EQ(static_cast<unsigned char>(From_Cli[2048]), 12);
  // Without this, a window that wrote nothing would still be compared with the command's own file,
  // and would pass.
  ASSERT_TRUE(QFile::remove(Bank));

  // Has to be there before the window is made: nothing below selects a configuration by hand, so
  // Hall must come from the settings as the last project.
  Write(Dir.filePath(QStringLiteral("Fenrik.xml")),
        "<Conf_Settings><lastproj><projectname>Hall</projectname></lastproj></Conf_Settings>");
  TProgram_State State;
  // State and Doubles are declared before Window, so they are destroyed after it and outlive the
  // references it was given.
  Fenrik_Doubles Doubles;
  Recording_Prompt &Ask = Doubles.Ask;
  TFFenrikeFirmWare Window(State, Dir.path(), Doubles.Seams());
  Window.show();
  // Set up before the click, because mouseClick returns only when the click has been handled, and
  // a modal window opened on the way would hold the test there.
  When_Modal_Shows([](QWidget *) {});  // the wizard that follows the image
  QTest::mouseClick(Window.Btn_CreateBin, Qt::LeftButton);
  EXPECT_TRUE(Ask.Errors.isEmpty());
  // If the button produced no file, Read gives empty bytes, which cannot equal the 2560 bytes
  // checked above.
  EXPECT_EQ(Read(Bank), From_Cli);
}

// Three failures in turn: parameters that do not parse, an image that cannot be written, and a
// configuration folder that does not exist. All of them exit with 1, as the command itself was
// well formed.
TEST_F(Fenrik_Cli_Test, Build_Image_Reports_Failures_On_Stderr) {
  Write(Conf + QStringLiteral("/ParGen.xml"), "<Par_Gen>\n<EtherNetIP_IP1>10</Par_Gen>");
  // Stands for an image built earlier; a failed build must leave it as it was.
  Write(Conf + QStringLiteral("/bin/bank.bin"), "old");
  Cli_Run R = Run_Cli({QStringLiteral("build-image"), Conf});
  EXPECT_EQ(R.Exit, 1);
  EXPECT_TRUE(R.Out.isEmpty());
  EXPECT_TRUE(R.Err.contains(QStringLiteral("ParGen.xml"))) << R.Err.toStdString();
  EXPECT_TRUE(R.Err.contains(QStringLiteral("line 2"))) << R.Err.toStdString();
  EXPECT_EQ(Read(Conf + QStringLiteral("/bin/bank.bin")), QByteArray("old"));

  // With ParGen.xml gone the complaint is still about writing: a missing parameter file does not
  // stop the build, while a malformed one does. Removing bin takes away the place the image goes
  // to.
  QFile::remove(Conf + QStringLiteral("/ParGen.xml"));
  ASSERT_TRUE(QDir(Conf + QStringLiteral("/bin")).removeRecursively());
  R = Run_Cli({QStringLiteral("build-image"), Conf});
  EXPECT_EQ(R.Exit, 1);
  EXPECT_TRUE(R.Err.contains(QStringLiteral("cannot write"))) << R.Err.toStdString();
  EXPECT_TRUE(R.Err.contains(QStringLiteral("bin"))) << R.Err.toStdString();

  R = Run_Cli({QStringLiteral("build-image"), Dir.filePath(QStringLiteral("nowhere"))});
  EXPECT_EQ(R.Exit, 1);
  EXPECT_TRUE(R.Err.contains(QStringLiteral("not a folder")));
}

// Separates asking for help (exit 0) from needing it (exit 2). The empty list is a call without a
// command, and --help counts both alone and after a command.
TEST_F(Fenrik_Cli_Test, Usage_Errors_And_Help) {
  const struct {
    QStringList Arguments;
    int Exit;
  } Cases[] = {
      {{}, 2},
      {{QStringLiteral("frobnicate")}, 2},
      {{QStringLiteral("build-image")}, 2},
      {{QStringLiteral("build-image"), QStringLiteral("a"), QStringLiteral("b")}, 2},
      {{QStringLiteral("--help")}, 0},
      {{QStringLiteral("build-image"), QStringLiteral("--help")}, 0},
  };
  for (const auto &C : Cases) {
    const Cli_Run R = Run_Cli(C.Arguments);
    EXPECT_EQ(R.Exit, C.Exit) << C.Arguments.join(u' ').toStdString();
    // Help goes to stdout when asked for, to stderr with a usage error.
    EXPECT_TRUE((C.Exit == 0 ? R.Out : R.Err).contains(QStringLiteral("Usage:")));
  }
}

// The window reports an unparsable file and writes nothing; a write failure
// it reports too, and the wizard follows only when the user says so.
TEST(Update_Device, Unparsable_File_And_Write_Failure_Are_Reported) {
  // Does not use the fixture above, because that one creates the bin folder and both parameter
  // files, and this test starts from their absence.
  QTemporaryDir Dir;
  ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("PROJECTS/Hall")));
  Write(Dir.filePath(QStringLiteral("Fenrik.xml")),
        "<Conf_Settings><lastproj><projectname>Hall</projectname></lastproj></Conf_Settings>");
  TProgram_State State;
  Fenrik_Doubles Doubles;
  Recording_Prompt &Ask = Doubles.Ask;
  TFFenrikeFirmWare Window(State, Dir.path(), Doubles.Seams());
  Window.show();
  // No bin folder: the image cannot be written; on Yes the wizard follows
  // (the first Yes: building from settings never saved).
  bool Wizard_Shown = false;
  // Records that a modal window came up. The flag is captured by reference, so it must live until
  // the click below has been handled.
  When_Modal_Shows([&](QWidget *) { Wizard_Shown = true; });
  Ask.Answers = {true, true};
  QTest::mouseClick(Window.Btn_CreateBin, Qt::LeftButton);
  ASSERT_EQ(Ask.Errors.size(), 1);
  EXPECT_TRUE(Ask.Errors[0].contains(QDir::toNativeSeparators(State.Files.Bank_File))) << Ask.Errors[0].toStdString();
  // Both answers were asked for: one about the unsaved settings, one about going on after the
  // failed write.
  EXPECT_EQ(Ask.Questions.size(), 2);
  EXPECT_TRUE(Wizard_Shown);
  // Emptied so that the count after the second click covers that click alone.
  Ask.Errors.clear();

  // Takes away the cause of the first failure; what can go wrong now is the DMX file, whose Row
  // tag breaks off before it is closed.
  ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("PROJECTS/Hall/bin")));
  Write(State.Files.DMX_Def_Val_File, "<DMX_Default_Values><Row");
  Ask.Answers = {true};  // the parameters were never saved
  QTest::mouseClick(Window.Btn_CreateBin, Qt::LeftButton);
  ASSERT_EQ(Ask.Errors.size(), 1);
  EXPECT_TRUE(Ask.Errors[0].contains(QStringLiteral("DMX_Default_Values.xml"))) << Ask.Errors[0].toStdString();
  // Neither click may have made the image: the first had no folder to write to, the second stopped
  // at the file it could not parse.
  EXPECT_FALSE(QFile::exists(State.Files.Bank_File));
  EXPECT_TRUE(Window.isVisible());
  EXPECT_FALSE(Window.FBootTCP->isVisible());
}

}  // namespace

namespace {

// Folders without any files in them. write-job needs the configuration and program folders to
// exist, but not their contents, nor the MASTER folder it names, which no test creates.
class Write_Job_Test : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    for (const char *Folder : {"PROJECTS/Hall", "PROJECTS/Stage", "c", "prog"})
      ASSERT_TRUE(QDir(Dir.path()).mkpath(QString::fromLatin1(Folder)));
  }
  QString Path(const char *Relative) const { return Dir.filePath(QString::fromLatin1(Relative)); }
  QTemporaryDir Dir;
};

TEST_F(Write_Job_Test, Writes_The_Wizard_Job_For_Every_Combination_Of_Boxes) {
  const QString Conf = Path("PROJECTS/Hall");
  // Each bit of Bits stands for one --no- option. Bits = 5 (binary 0101) passes --no-firmware and
  // --no-configuration, so CB_Firmware and CB_Conf are expected false and the two read-back boxes
  // true.
  for (int Bits = 0; Bits < 16; ++Bits) {
    QStringList Args = {QStringLiteral("write-job"), QStringLiteral("--address"),
                        QStringLiteral("127.0.0.2"), QStringLiteral("--config"), Conf};
    TFenrik_Job Expected;
    Expected.IP_Address_Dev = QStringLiteral("127.0.0.2");
    // No --program-dir is given, so MASTER is expected under the folder handed to Run_Cli.
    Expected.Master_Dir = Path("MASTER");
    Expected.Active_Conf_Dir = Conf;
    Expected.CB_Firmware = !(Bits & 1);
    Expected.CB_Read_Firm = !(Bits & 2);
    Expected.CB_Conf = !(Bits & 4);
    Expected.CB_Read_Conf = !(Bits & 8);
    if (Bits & 1) Args << QStringLiteral("--no-firmware");
    if (Bits & 2) Args << QStringLiteral("--no-read-firmware");
    if (Bits & 4) Args << QStringLiteral("--no-configuration");
    if (Bits & 8) Args << QStringLiteral("--no-read-configuration");
    const Cli_Run R = Run_Cli(Args, Dir.path());
    ASSERT_EQ(R.Exit, 0) << R.Err.toStdString();
    EXPECT_EQ(R.Out.trimmed(), QDir::toNativeSeparators(Path("Uplinda.xml")));
    // Every round writes to the same path, so from the second one on this also checks that an
    // existing job is replaced. A failure prints Bits, which tells the combination.
    EXPECT_EQ(Read(Path("Uplinda.xml")), Job_Document(Expected)) << Bits;
  }
  // Nothing else appears in the program folder.
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Uplinda.xml")});
}

// Scripts take the places they compare from memory-map: they must be the
// places the job tells the updater to write, and the image's own size.
TEST_F(Write_Job_Test, Memory_Map_Names_What_The_Job_Writes) {
  const Cli_Run Map = Run_Cli({QStringLiteral("memory-map")});
  ASSERT_EQ(Map.Exit, 0) << Map.Err.toStdString();
  QMap<QString, QString> Value;
  for (const QString &Line : Map.Out.split(u'\n', Qt::SkipEmptyParts)) {
    // Splits at the first equals sign. For "configuration_size=2560" Equal is 18, giving the key
    // before it and the value 2560 after it. A line without the sign gives -1 and one without a
    // key gives 0; both fail the check below.
    const qsizetype Equal = Line.indexOf(u'=');
    ASSERT_GT(Equal, 0) << Line.toStdString();
    Value[Line.left(Equal)] = Line.mid(Equal + 1);
  }
  EXPECT_EQ(Value.value(QStringLiteral("factory_address")), QStringLiteral("192.168.2.205"));
  // The same size the build-image test finds in bank.bin, so the map and the real image cannot
  // drift apart unnoticed.
  EXPECT_EQ(Value.value(QStringLiteral("configuration_size")), QStringLiteral("2560"));
  const Cli_Run R = Run_Cli({QStringLiteral("write-job"), QStringLiteral("--address"), QStringLiteral("127.0.0.2"),
                             QStringLiteral("--config"), Path("PROJECTS/Hall")},
                            Dir.path());
  ASSERT_EQ(R.Exit, 0) << R.Err.toStdString();
  const QString Job = QString::fromUtf8(Read(Path("Uplinda.xml")));
  // Both %1 places take the name, so Element("Protection", "1") gives <Protection>1</Protection>.
  const auto Element = [](const char *Name, const QString &Text) {
    return QStringLiteral("<%1>%2</%1>").arg(QLatin1String(Name), Text);
  };
  // Two element names come twice, once with the firmware key and once with the configuration key:
  // the job repeats the element with another text, and each text must be found.
  for (const auto &[Name, Key] : {std::pair{"Ope_Start_Address", "firmware_address"},
                                  std::pair{"Ope_Address_CSS", "firmware_css_address"},
                                  std::pair{"Ope_Start_Address", "configuration_address"},
                                  std::pair{"Ope_Address_CSS", "configuration_css_address"},
                                  std::pair{"Address_Protection", "protection_address"},
                                  std::pair{"Protection", "protection_value"}}) {
    const QString Text = Value.value(QLatin1String(Key));
    // A key the map lacks gives an empty text here. Stopping at it names the key, instead of
    // searching the job for an empty element.
    ASSERT_FALSE(Text.isEmpty()) << Key;
    EXPECT_TRUE(Job.contains(Element(Name, Text))) << Key << " " << Text.toStdString();
  }
  EXPECT_EQ(Run_Cli({QStringLiteral("memory-map"), QStringLiteral("extra")}).Exit, 2);
}

TEST_F(Write_Job_Test, Program_Folder_And_Output_Can_Be_Given) {
  // Run_Cli gets no program folder here, so the MASTER path below can come from --program-dir
  // alone. The address is joined with an equals sign to cover that spelling as well.
  const Cli_Run R = Run_Cli({QStringLiteral("write-job"), QStringLiteral("--address=10.0.0.9"),
                             QStringLiteral("--config"), Path("c"), QStringLiteral("--program-dir"),
                             Path("prog"), QStringLiteral("--output"), Path("job.xml")});
  ASSERT_EQ(R.Exit, 0) << R.Err.toStdString();
  const QByteArray Job = Read(Path("job.xml"));
  EXPECT_TRUE(Job.startsWith("<Uplinda>"));
  EXPECT_TRUE(Job.contains(
      QDir::toNativeSeparators(QDir(Path("prog/MASTER")).filePath(QStringLiteral("QF-5120.sim"))).toUtf8()));
  EXPECT_TRUE(Job.contains("<IP_Address_Dev>10.0.0.9</IP_Address_Dev>"));
}

// Uplinda reads the job in another working folder: a relative --config or
// --program-dir is written as the absolute path it meant here.
TEST_F(Write_Job_Test, Relative_Folders_Are_Written_As_Absolute_Paths) {
  // The current folder belongs to the whole process and other tests run in it too, so it is put
  // back right after the call, before any ASSERT could leave the test.
  const QString Was = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(Dir.path()));
  // The expected paths start from this and not from Dir.path(): the two may differ, for example
  // where the temporary folder is reached through a symbolic link.
  const QDir Here(QDir::currentPath());  // as the system spells the folder
  const Cli_Run R = Run_Cli({QStringLiteral("write-job"), QStringLiteral("--address"),
                             QStringLiteral("127.0.0.037"), QStringLiteral("--config"),
                             QStringLiteral("PROJECTS/Stage"), QStringLiteral("--program-dir"),
                             QStringLiteral("."), QStringLiteral("--output"), QStringLiteral("job.xml")});
  QDir::setCurrent(Was);
  ASSERT_EQ(R.Exit, 0) << R.Err.toStdString();
  TFenrik_Job Expected;
  Expected.IP_Address_Dev = QStringLiteral("127.0.0.037");
  // The program folder was given as a single dot; the expected path has no trace of it, so the
  // command must resolve it and not just join the parts.
  Expected.Master_Dir = Here.absoluteFilePath(QStringLiteral("MASTER"));
  Expected.Active_Conf_Dir = Here.absoluteFilePath(QStringLiteral("PROJECTS/Stage"));
  Expected.CB_Firmware = Expected.CB_Read_Firm = Expected.CB_Conf = Expected.CB_Read_Conf = true;
  EXPECT_EQ(Read(Path("job.xml")), Job_Document(Expected));
  EXPECT_TRUE(QDir::isAbsolutePath(Expected.Master_Dir));
}

// Every form the updater reads is written, as the user gave it: the wizard
// writes the boxes as typed, and Uplinda resolves a name when it runs.
TEST_F(Write_Job_Test, Hexadecimal_Parts_And_Host_Names_Are_Written_As_Given) {
  // The first address has hexadecimal parts (0x7F is 127, 0x25 is 37) and must not be turned into
  // decimal; the second has a blank at each end, which must survive.
  for (const QString &Address : {QStringLiteral("0x7F.0.0.0x25"), QStringLiteral(" qd-bench.plant.lan ")}) {
    SCOPED_TRACE(Address.toStdString());
    const Cli_Run R = Run_Cli({QStringLiteral("write-job"), QStringLiteral("--address"), Address,
                               QStringLiteral("--config"), Path("c"), QStringLiteral("--output"), Path("job.xml")},
                              Dir.path());
    ASSERT_EQ(R.Exit, 0) << R.Err.toStdString();
    EXPECT_TRUE(Read(Path("job.xml")).contains("<IP_Address_Dev>" + Address.toUtf8() + "</IP_Address_Dev>"));
  }
}

TEST_F(Write_Job_Test, Failures_And_Usage) {
  // The mark for the whole test: it is compared again after each group of bad calls, to show that
  // none of them touched the job.
  Write(Path("Uplinda.xml"), "old job");
  QFile::setPermissions(Path("Uplinda.xml"), QFileDevice::ReadOwner);
  Cli_Run R = Run_Cli({QStringLiteral("write-job"), QStringLiteral("--address"), QStringLiteral("1.2.3.4"),
                       QStringLiteral("--config"), Path("c")},
                      Dir.path());
  EXPECT_EQ(R.Exit, 1);
  EXPECT_TRUE(R.Err.contains(QStringLiteral("Uplinda.xml"))) << R.Err.toStdString();
  EXPECT_EQ(Read(Path("Uplinda.xml")), QByteArray("old job"));
  // Writable again, so that from here on an unchanged file is due to the command refusing its
  // arguments and not to the permissions.
  QFile::setPermissions(Path("Uplinda.xml"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);

  const QStringList Bad[] = {
      {QStringLiteral("write-job")},
      {QStringLiteral("write-job"), QStringLiteral("--address"), QStringLiteral("1.2.3.4")},
      {QStringLiteral("write-job"), QStringLiteral("--config"), Path("c")},
      {QStringLiteral("write-job"), QStringLiteral("--address"), QStringLiteral("1.2.3.4"),
       QStringLiteral("--config"), Path("c"), QStringLiteral("--frobnicate")},
      {QStringLiteral("write-job"), QStringLiteral("--address"), QStringLiteral("1.2.3.4"),
       QStringLiteral("--config"), Path("c"), QStringLiteral("extra")},
  };
  for (const QStringList &Args : Bad) {
    R = Run_Cli(Args, Dir.path());
    EXPECT_EQ(R.Exit, 2) << Args.join(u' ').toStdString();
    EXPECT_TRUE(R.Err.contains(QStringLiteral("Usage: fenrik-cli write-job")));
  }
  // An address the updater would refuse, or two of them, is no job to write.
  struct TAddress_Case {
    QStringList Addresses;
    const char *Said;
  };
  // 300 and 0x100 (256) do not fit in one byte, and 08 has the leading zero of an octal number
  // with a digit octal lacks. The next three are well formed but name no single device. A repeated
  // option is refused even when both values are equal.
  const TAddress_Case Address_Cases[] = {
      {{QString()}, "\"\" is no device address"},
      {{QStringLiteral("300.1.1.1")}, "\"300.1.1.1\" is no device address"},
      {{QStringLiteral("08.1")}, "\"08.1\" is no device address"},
      {{QStringLiteral("qd bench")}, "\"qd bench\" is no device address"},
      {{QStringLiteral("1.2.3.0x100")}, "\"1.2.3.0x100\" is no device address"},
      {{QStringLiteral("224.0.0.1")}, "\"224.0.0.1\" names no device: 224.0.0.1 is a multicast address"},
      {{QStringLiteral("255.255.255.255")}, "\"255.255.255.255\" names no device: 255.255.255.255 is the broadcast"},
      {{QStringLiteral("0.0.0.0")}, "\"0.0.0.0\" names no device: 0.0.0.0 is the unspecified address"},
      {{QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3")}, "--address is given more than once"},
      {{QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.2")}, "--address is given more than once"},
  };
  for (const TAddress_Case &Case : Address_Cases) {
    QStringList Args{QStringLiteral("write-job"), QStringLiteral("--config"), Path("c")};
    for (const QString &Address : Case.Addresses)
      Args << QStringLiteral("--address") << Address;
    R = Run_Cli(Args, Dir.path());
    EXPECT_EQ(R.Exit, 2) << Args.join(u' ').toStdString();
    EXPECT_TRUE(R.Err.contains(QString::fromUtf8(Case.Said))) << R.Err.toStdString();
  }
  EXPECT_EQ(Read(Path("Uplinda.xml")), QByteArray("old job"));

  // A folder that is not there, or a path the system's encoding cannot
  // hold (its bytes were read as replacement characters), gives no job
  // that names files nobody can find.
  const QString Garbled = Path("c") + QChar(QChar::ReplacementCharacter);
  // Folders holds complete options with their values. Said is the whole message after the
  // program's prefix, because it is compared for equality.
  struct TFolder_Case {
    QStringList Folders;
    QString Said;
  };
  const TFolder_Case Folder_Cases[] = {
      {{QStringLiteral("--config"), Path("gone")},
       QStringLiteral("the configuration folder ") + QDir::toNativeSeparators(Path("gone")) + " does not exist"},
      {{QStringLiteral("--config"), Path("c"), QStringLiteral("--program-dir"), Path("nowhere")},
       QStringLiteral("the program folder ") + QDir::toNativeSeparators(Path("nowhere")) + " does not exist"},
      {{QStringLiteral("--config"), Path("Uplinda.xml")},
       QStringLiteral("the configuration folder ") + QDir::toNativeSeparators(Path("Uplinda.xml")) +
           " is not a folder"},
      {{QStringLiteral("--config"), Garbled}, QStringLiteral("the path of --config is not valid in the system's encoding")},
      {{QStringLiteral("--config"), Path("c"), QStringLiteral("--output"), Garbled + QStringLiteral(".xml")},
       QStringLiteral("the path of --output is not valid in the system's encoding")},
  };
  // These exit with 1, not 2: the options are in order, and it is the places they name that fail.
  // The exact comparison also shows that no usage text follows.
  for (const TFolder_Case &Case : Folder_Cases) {
    R = Run_Cli(QStringList{QStringLiteral("write-job"), QStringLiteral("--address"), QStringLiteral("1.2.3.4")} +
                    Case.Folders,
                Dir.path());
    EXPECT_EQ(R.Exit, 1) << Case.Folders.join(u' ').toStdString();
    EXPECT_EQ(R.Err, QStringLiteral("fenrik-cli: ") + Case.Said + u'\n');
  }
  EXPECT_EQ(Read(Path("Uplinda.xml")), QByteArray("old job"));
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Uplinda.xml")});

  R = Run_Cli({QStringLiteral("write-job"), QStringLiteral("--help")});
  EXPECT_EQ(R.Exit, 0);
  EXPECT_TRUE(R.Out.contains(QStringLiteral("--no-read-configuration")));
}

// Each usage error of write-job says its reason on the first line, then
// the command's usage; a job that cannot be written says why.
TEST_F(Write_Job_Test, Each_Usage_Error_Gives_Its_Reason_Before_The_Usage) {
  const QString Conf = Path("c");
  // Arguments leaves out write-job, which the loop puts in front. Reason is the start of the
  // message; the last one ends in a colon because more detail follows, which is not pinned here.
  const struct {
    QStringList Arguments;
    const char *Reason;
  } Cases[] = {
      {{}, "--address and --config are needed, and nothing else"},
      {{"--address", "1.2.3.4"}, "--address and --config are needed, and nothing else"},
      {{"--address", "1.2.3.4", "--config", Conf, "extra"}, "--address and --config are needed, and nothing else"},
      {{"--address", "1.2.3.4", "--config", Conf, "--frobnicate"}, "Unknown option 'frobnicate'."},
      {{"--address", "1.2.3.4", "--config"}, "Missing value after '--config'."},
      {{"--address", "1.2.3.4", "--config", Conf, "--output", "a.xml", "--output", "b.xml"},
       "--output is given more than once"},
      {{"--address", "1.2.3.4", "--config", Conf, "--program-dir", Conf, "--program-dir", Conf},
       "--program-dir is given more than once"},
      {{"--address", "1.2.3", "--config", Conf}, "--address \"1.2.3\" is no device address: "},
  };
  for (const auto &C : Cases) {
    const Cli_Run R = Run_Cli(QStringList{QStringLiteral("write-job")} + C.Arguments, Dir.path());
    EXPECT_EQ(R.Exit, 2) << C.Reason;
    EXPECT_TRUE(R.Err.startsWith(QStringLiteral("fenrik-cli: ") + QString::fromUtf8(C.Reason))) << R.Err.toStdString();
    // The blank line keeps the reason apart from the usage text, so a script can take the first
    // line alone.
    EXPECT_TRUE(R.Err.contains(QStringLiteral("\n\nUsage: fenrik-cli write-job"))) << R.Err.toStdString();
    EXPECT_TRUE(R.Out.isEmpty());
  }
  // A folder standing where the job should go makes the write fail whatever rights the user has.
  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("job.xml")));
  const Cli_Run R = Run_Cli({QStringLiteral("write-job"), QStringLiteral("--address"), QStringLiteral("1.2.3.4"),
                             QStringLiteral("--config"), Conf, QStringLiteral("--output"), Path("job.xml")},
                            Dir.path());
  EXPECT_EQ(R.Exit, 1);
  EXPECT_TRUE(R.Err.startsWith(QStringLiteral("fenrik-cli: cannot write the job: "))) << R.Err.toStdString();
  // One line break means one line: a failed write does not print the usage.
  EXPECT_EQ(R.Err.count(u'\n'), 1) << R.Err.toStdString();
  EXPECT_TRUE(R.Out.isEmpty());
  // An empty folder or file given is that, not the default.
  const Cli_Run No_Output = Run_Cli({QStringLiteral("write-job"), QStringLiteral("--address"), QStringLiteral("1.2.3.4"),
                                     QStringLiteral("--config"), Conf, QStringLiteral("--output"), QString()},
                                    Dir.path());
  EXPECT_EQ(No_Output.Exit, 1);
  EXPECT_TRUE(No_Output.Err.startsWith(QStringLiteral("fenrik-cli: cannot write the job: "))) << No_Output.Err.toStdString();
  const Cli_Run No_Program = Run_Cli({QStringLiteral("write-job"), QStringLiteral("--address"), QStringLiteral("1.2.3.4"),
                                      QStringLiteral("--config"), Conf, QStringLiteral("--program-dir"), QString()},
                                     Dir.path());
  EXPECT_EQ(No_Program.Exit, 1);
  // The two blanks are the places on either side of the folder name, which is empty here.
  EXPECT_EQ(No_Program.Err, QStringLiteral("fenrik-cli: the program folder  does not exist\n"));
  // Uplinda.xml is where the job goes by default. Its absence shows that the empty --output did
  // not fall back to it and that none of the calls above wrote a job.
  EXPECT_FALSE(QFile::exists(Path("Uplinda.xml")));
}

}  // namespace
