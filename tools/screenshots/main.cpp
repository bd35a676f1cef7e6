// Renders every configurator window offscreen to PNG files, for the README,
// for reviews and for machines without a display.
//
//   screenshots [OUTPUT_DIR]     (default: ./screenshots)
//
// English lands in OUTPUT_DIR, Italian and German in OUTPUT_DIR/Italian and
// OUTPUT_DIR/German.

#include "configurator/configurations/UNew_Project.h"
#include "configurator/configurations/UOpenConf.h"
#include "configurator/parameters/DMX_Table_Model.h"
#include "configurator/parameters/UDMXDefVal.h"
#include "configurator/parameters/UParGen.h"
#include "common/Clock.h"
#include "configurator/state/Program_State.h"
#include "configurator/state/Prompt.h"
#include "configurator/shell/UAbout.h"
#include "common/job_file/Job_Writer.h"
#include "configurator/shell/UFenrikeFirmWare.h"
#include "configurator/shell/USoftOptions.h"
#include "updater/app/UBench.h"
#include "updater/app/Uplinda_Cli_Run.h"
#include "updater/app/UMain.h"
#include "updater/job/Job_Reader.h"
#include "configurator/shell/Version_Check.h"
#include "configurator/update_wizard/Echo_Client.h"
#include "configurator/update_wizard/Program_Launcher.h"
#include "configurator/widgets/ULb_Button.h"
#include "configurator/update_wizard/UBootTCP.h"
#include "configurator/update_wizard/UDevice_List.h"
#include "configurator/language/Language_File.h"
#include "configurator/widgets/UPrompt_Box.h"
#include "configurator/widgets/UWindow_Style.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Boxes and links do nothing here: the tool only looks.
class Silent_Prompt : public Prompt {
public:
  // Kept for a picture of the box.
  void Error(const QString &Text) override { Last_Error = Text; }
  void Information(const QString &) override {}
  bool Ask_Yes_No(const QString &) override { return false; }
  QString Last_Error;
};

class No_Links : public Url_Opener {
public:
  void Open_Url(const QString &) override {}
};

// A device that answers every ping at once, so that the wizard's second page
// can be shown; nothing goes on the network. With Refuse set, a request
// fails as one with no route does.
class Answering_Echo : public Echo_Client {
public:
  std::optional<TEcho_Error> Send_Request(const QString &) override {
    if (Refuse)
      return TEcho_Error{TEcho_Error::TKind::Network, QStringLiteral("sendto: Network is unreachable")};
    Pending = true;
    return std::nullopt;
  }
  std::optional<QByteArray> Poll_Reply() override {
    // The reply comes at the second look, after one of the check's waits.
    if (!Pending || !Looked) {
      Looked = Pending;
      return std::nullopt;
    }
    Pending = Looked = false;
    return QByteArray(Echo_Payload.data(), static_cast<qsizetype>(Echo_Payload.size()));
  }
  TName_Lookup Look_Up(const QString &) override { return {{}, QStringLiteral("no names here")}; }

  bool Refuse = false;

private:
  bool Pending = false;
  bool Looked = false;
};

class No_Launcher : public Program_Launcher {
public:
  bool Start(const QString &, const QStringList &, const QString &) override { return false; }
  bool Has_Ended() override { return true; }
};

// An engine that does nothing: Uplinda's window shows its search.
class Idle_Engine : public TEngine_Run {
public:
  void Stop() override {}
};

std::unique_ptr<TEngine_Run> Idle_Starter(TJob &, const TFixed_Requests &, const TStatus_Report &,
                                          TStatus_Callback) {
  return std::make_unique<Idle_Engine>();
}

// The maker's server is never asked.
class No_Version_Query : public Version_Query {
public:
  std::optional<QString> Get(const TVersion_Request &) override { return std::nullopt; }
};

// A path below the program folder as the pictures show it: where a user on
// Windows keeps the folder, never the temporary folder the pictures are made
// in (whose name changes with every run).
QString Shown_Path(const QString &Path, const TProgram_State &State) {
  QString Relative = QDir(State.Program_Dir).relativeFilePath(Path);
  return QStringLiteral("C:\\QL-5120\\") + Relative.replace(u'/', u'\\');
}

// Hide: the window is done with; a shot taken in the middle of a click
// leaves it to the click.
bool Save(QWidget &Window, const QDir &Out, const QString &Name, bool Hide = true) {
  Window.show();
  QApplication::processEvents();
  const QString Path = Out.filePath(Name + QStringLiteral(".png"));
  if (!Window.grab().save(Path)) {
    std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(Path));
    return false;
  }
  std::printf("%s\n", qPrintable(QDir::toNativeSeparators(Path)));
  if (Hide)
    Window.hide();
  return true;
}

// Every window of the configurator (and Uplinda's) in the current language.
bool Save_Every_Window(TFFenrikeFirmWare &Main, TProgram_State &State, const QDir &Out, Clock &Time,
                       Answering_Echo &Echo, Silent_Prompt &Ask) {
  bool Ok = true;
  Activate_Conf(State, QString());
  Set_Files(State);
  Main.Show_Conf_Labels();
  Ok &= Save(Main, Out, QStringLiteral("main_window"));
  // As a tick that found a newer version leaves it.
  Main.LL_Update->show();
  Ok &= Save(Main, Out, QStringLiteral("main_window_new_version"));
  Main.LL_Update->hide();
  Activate_Conf(State, QStringLiteral("Stage Left"));
  Set_Files(State);
  Main.Show_Conf_Labels();
  Ok &= Save(Main, Out, QStringLiteral("main_window_configuration"));
  // A name longer than its frame is cut short, with the whole name as tooltip.
  State.Active_Conf_Name = QStringLiteral("Stage Left - Winter Season Touring Rig, Second Floor Balcony, Rear Truss");
  Main.Show_Conf_Labels();
  Ok &= Save(Main, Out, QStringLiteral("main_window_long_name"));
  Activate_Conf(State, QStringLiteral("Stage Left"));
  Set_Files(State);
  Main.Show_Conf_Labels();
  Main.FAbout->FormShow();
  Ok &= Save(*Main.FAbout, Out, QStringLiteral("about"));
  Main.FNew_Project->FormShow();
  Main.FNew_Project->E_New_Proj->setText(QStringLiteral("Main Hall"));
  Ok &= Save(*Main.FNew_Project, Out, QStringLiteral("new_configuration"));
  Main.FOpenConf->FormShow();
  Ok &= Save(*Main.FOpenConf, Out, QStringLiteral("open_configuration"));

  TFParGen &Par = *Main.FParGen;
  Par.FormShow();
  Ok &= Save(Par, Out, QStringLiteral("communication_parameters"));
  Par.Btn_EtherNetIP_Collapse->click();
  Ok &= Save(Par, Out, QStringLiteral("communication_parameters_ethernetip_collapsed"));
  Par.Btn_EtherNetIP_Expande->click();
  Par.Btn_DMX_Collapse->click();
  Ok &= Save(Par, Out, QStringLiteral("communication_parameters_dmx_collapsed"));
  Par.Btn_DMX_Expande->click();

  // A file that cannot be read: the window shows the defaults and says so.
  QFile Damaged(State.Files.Par_Gen_File);
  if (Damaged.open(QIODevice::WriteOnly)) {
    Damaged.write("<Par_Gen>");
    Damaged.close();
    Par.FormShow();
    Ok &= Save(Par, Out, QStringLiteral("communication_parameters_damaged_file"));
    Par.show();
    const QString Shown = QString(Ask.Last_Error)
                              .replace(QDir::toNativeSeparators(State.Files.Par_Gen_File),
                                       Shown_Path(State.Files.Par_Gen_File, State));
    const std::unique_ptr<QMessageBox> Box = Make_Message_Box(TBox_Kind::Error, Shown, &State.String_Table, &Par);
    Ok &= Save(*Box, Out, QStringLiteral("damaged_file_box"));
    Par.hide();
    Damaged.remove();
  }

  TFDMXDefVal &DMX = *Main.FDMXDefVal;
  DMX.FormShow();
  Ok &= Save(DMX, Out, QStringLiteral("dmx_default_values"));
  DMX.ACG_DMX_Def_Val->selectionModel()->select(
      QItemSelection(DMX.Model->index(2, 1), DMX.Model->index(7, 1)),
      QItemSelectionModel::ClearAndSelect);
  Ok &= Save(DMX, Out, QStringLiteral("dmx_default_values_range"));

  TFBootTCP &Wizard = *Main.FBootTCP;
  Wizard.FormShow();
  Ok &= Save(Wizard, Out, QStringLiteral("update_wizard"));
  Wizard.FormShow();
  Wizard.show();
  // The line while the check runs, caught between its waits.
  QTimer::singleShot(0, &Wizard, [&] { Ok &= Save(Wizard, Out, QStringLiteral("update_wizard_checking"), false); });
  Wizard.Btn_Ping->click();
  Ok &= Save(Wizard, Out, QStringLiteral("update_wizard_found"));
  Wizard.show();
  Echo.Refuse = true;
  Wizard.Btn_Ping->click();
  Echo.Refuse = false;
  Ok &= Save(Wizard, Out, QStringLiteral("update_wizard_check_failed"));
  // Next before a check that found the device.
  Wizard.show();
  const std::unique_ptr<QMessageBox> Not_Found =
      Make_Message_Box(TBox_Kind::Error, State.Str(1715), &State.String_Table, &Wizard);
  Ok &= Save(*Not_Found, Out, QStringLiteral("device_not_in_network_box"));
  Wizard.show();
  Wizard.Btn_Ping->click();
  Wizard.show();
  Wizard.Btn_Next->click();
  Ok &= Save(Wizard, Out, QStringLiteral("update_wizard_options"));

  // The device list: a refused entry, then a Ping of all (every device of
  // the picture answers), and the wizard with the list in use.
  Wizard.FormShow();
  Wizard.show();
  TFDevice_List List(State, Echo, [] { return std::unique_ptr<Echo_Client>(std::make_unique<Answering_Echo>()); },
                     Time, {}, &Wizard);
  List.M_Devices->setPlainText(QStringLiteral("127.0.0.10-13\n127.0.0.20\nqd line 4"));
  List.Btn_Use_List->click();
  Ok &= Save(List, Out, QStringLiteral("device_list_refused"));
  List.show();
  List.M_Devices->setPlainText(QStringLiteral("127.0.0.10-13\n127.0.0.20"));
  List.Btn_Ping_All->click();
  Ok &= Save(List, Out, QStringLiteral("device_list_pinged"));
  List.Btn_Use_List->click();
  Wizard.Device_List = List.List();
  Wizard.FormShow();
  Ok &= Save(Wizard, Out, QStringLiteral("update_wizard_device_list"));
  Wizard.Device_List = {};

  TFSoftOptions &Options = *Main.FSoftOptions;
  Options.FormShow();
  Ok &= Save(Options, Out, QStringLiteral("software_options"));
  Options.FormShow();
  Options.PC_Options->setCurrentWidget(Options.TS_Con_Options);
  Ok &= Save(Options, Out, QStringLiteral("software_options_connection"));
  Options.show();
  Options.CB_En_Con->setChecked(true);
  Options.CB_Update->setChecked(true);
  Options.Btn_Check_Update->click();
  Ok &= Save(Options, Out, QStringLiteral("software_options_check_result"));
  Options.FormShow();
  Options.PC_Options->setCurrentWidget(Options.TS_Soft_Settings);
  Ok &= Save(Options, Out, QStringLiteral("software_options_settings"));

  // Uplinda's window in the middle of a firmware write.
  TFenrik_Job Job;
  Job.IP_Address_Dev = QStringLiteral("127.0.0.2");
  Job.CB_Firmware = Job.CB_Conf = true;
  Job.Master_Dir = State.Master_Dir;
  Job.Active_Conf_Dir = State.Active_Conf_Dir;
  TFmain Uplinda(Read_Job_Bytes(Job_Document(Job), QStringLiteral("Uplinda.xml")),
                 State.Program_Dir + u'/', Idle_Starter, Time);
  // Its start timer starts the (idle) engine: the device is looked for.
  Uplinda.FormShow();
  QElapsedTimer Started;
  Started.start();
  while (!Uplinda.Engine() && Started.elapsed() < 10 * Start_Update_Delay_Ms)
    QApplication::processEvents(QEventLoop::AllEvents, Start_Update_Delay_Ms);
  Ok &= Save(Uplinda, Out, QStringLiteral("uplinda_searching"));
  Uplinda.Refresh_Status({Init_Code::OK, Bank_Code::Write_In_Progress, Bank_Code::Waiting, 42});
  Ok &= Save(Uplinda, Out, QStringLiteral("uplinda"));
  Uplinda.Refresh_Status({Init_Code::OK, Bank_Code::OK, Bank_Code::OK, 100});
  Ok &= Save(Uplinda, Out, QStringLiteral("uplinda_finished"));
  // The sample program folder has no firmware image.
  Uplinda.Refresh_Status({Init_Code::OK, Bank_Code::File_Not_Found, Bank_Code::Waiting, 0});
  Uplinda.L_Firm_File->setText(
      Missing_File_Text.arg(Shown_Path(Uplinda.L_Firm_File->toolTip().replace(u'\\', u'/'), State)));
  Uplinda.L_Firm_File->adjustSize();
  Ok &= Save(Uplinda, Out, QStringLiteral("uplinda_missing_image"));
  // No device answered in the boot loader's ports.
  Uplinda.Refresh_Status({Init_Code::Device_Not_Found, Bank_Code::Waiting, Bank_Code::Waiting, 0});
  Ok &= Save(Uplinda, Out, QStringLiteral("uplinda_device_not_found"));

  // Uplinda's bench window in the middle of a run, then at its end with one
  // device failed.
  {
    TCli_Run_Options Bench_Options;
    Bench_Options.Devices = QStringList{QStringLiteral("127.0.0.10"), QStringLiteral("127.0.0.11"),
                                        QStringLiteral("127.0.0.12")};
    const TJob_Read_Result Read = Read_Job_Bytes(Job_Document(Job), QStringLiteral("Uplinda.xml"));
    if (Read.Job) {
      TBench_Window Bench(*Read.Job, State.Program_Dir + u'/', Bench_Options);
      // Each device's own job, as the run makes them: the sentences name it.
      std::vector<TJob> Own;
      for (const QString &Device : Bench_Options.Devices)
        Own.push_back(Job_For_Device(*Read.Job, Device));
      const std::vector<const TJob *> Jobs{&Own[0], &Own[1], &Own[2]};
      const TStatus_Report Waiting{Init_Code::Waiting, Bank_Code::Waiting, Bank_Code::Waiting, 0};
      Bench.Begin(Bench_Options.Devices, Jobs, {Waiting, Waiting, Waiting});
      Bench.Report(0, {Init_Code::OK, Bank_Code::Write_In_Progress, Bank_Code::Waiting, 64}, 0);
      Bench.Report(1, {Init_Code::OK, Bank_Code::Read_In_Progress, Bank_Code::Waiting, 20}, 0);
      Ok &= Save(Bench, Out, QStringLiteral("uplinda_bench"));
      TDevice_End Done;
      Done.Result = QStringLiteral("OK");
      Bench.Ended(0, {Init_Code::OK, Bank_Code::OK, Bank_Code::OK, 100}, Done, 0);
      Bench.Ended(1, {Init_Code::OK, Bank_Code::OK, Bank_Code::OK, 100}, Done, 0);
      TDevice_End Failed;
      Failed.Result = QStringLiteral("failed");
      Failed.Exit_Code = Run_Exit::Device_Not_Found;
      Bench.Ended(2, {Init_Code::Device_Not_Found, Bank_Code::Waiting, Bank_Code::Waiting, 0}, Failed, 0);
      Bench.Finish();
      Ok &= Save(Bench, Out, QStringLiteral("uplinda_bench_finished"));
    }
  }

  // A message box as the windows raise it, over the parameters window.
  Main.FParGen->FormShow();
  Main.FParGen->show();
  const std::unique_ptr<QMessageBox> Box =
      Make_Message_Box(TBox_Kind::Question, State.Str(474), &State.String_Table, Main.FParGen);
  Ok &= Save(*Box, Out, QStringLiteral("question_box"));
  Main.FParGen->hide();

  // The box of a chosen language whose file cannot be read, over the options
  // window: the longest text of a box, with a path as long as a real one.
  Options.FormShow();
  Options.show();
  const QString Unreadable = Shown_Path(QDir(State.Language_Dir).filePath(QStringLiteral("Greek.lng")), State);
  const std::unique_ptr<QMessageBox> Not_Read = Make_Message_Box(
      TBox_Kind::Error,
      Language_Not_Read_Text(State, Unreadable + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(EACCES))),
      &State.String_Table, &Options);
  Ok &= Save(*Not_Read, Out, QStringLiteral("language_not_read_box"));
  Options.hide();
  return Ok;
}

}  // namespace

int main(int argc, char *argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  const QString Out_Path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
  QDir Out;
  if (!Out.mkpath(Out_Path)) {
    std::fprintf(stderr, "screenshots: cannot create %s\n", qPrintable(Out_Path));
    return 1;
  }
  Out.setPath(Out_Path);

  // A program folder of its own, so that the pictures never touch a real
  // settings file.
  QTemporaryDir Program_Dir;
  // The languages that ship with the programs, so the options window shows them.
  const QDir Shipped(QCoreApplication::applicationDirPath() + QStringLiteral("/LANGUAGE"));
  QDir(Program_Dir.path()).mkpath(QStringLiteral("LANGUAGE"));
  for (const QString &Name : Shipped.entryList(QDir::Files))
    QFile::copy(Shipped.filePath(Name), Program_Dir.path() + QStringLiteral("/LANGUAGE/") + Name);
  for (const char *Name : {"Stage Left", "Stage Right", "Foyer", "Ballroom"})
    QDir(Program_Dir.path()).mkpath(QStringLiteral("PROJECTS/%1/bin").arg(QString::fromLatin1(Name)));

  Silent_Prompt Ask;
  No_Links Links;
  Answering_Echo Echo;
  No_Launcher Launcher;
  TSteady_Clock Time;
  No_Version_Query Query;
  TProgram_State State;
  TFFenrikeFirmWare Main(State, Program_Dir.path(), {Ask, Links, Echo, Launcher, Time, Query});
  bool Ok = true;
  // English beside the README's pictures, each shipped language in a folder
  // of its own: long translations must fit their frames too.
  for (const QString &Language : {QStringLiteral("English"), QStringLiteral("Italian"), QStringLiteral("German")}) {
    State.Language_Name = Language;
    Load_Language(State.String_Table, State.Language_Dir, State.Language_Name);
    Main.Change_Language();
    QDir Folder(Out);
    if (Language != QStringLiteral("English")) {
      Folder.mkpath(Language);
      Folder.cd(Language);
    }
    Ok &= Save_Every_Window(Main, State, Folder, Time, Echo, Ask);
  }
  return Ok ? 0 : 1;
}
