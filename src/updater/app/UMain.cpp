#include "updater/app/UMain.h"

#include "updater/app/Uplinda_Cli_Run.h"

#include "common/job_file/Job_Rows.h"
#include "updater/app/Uplinda_Version.h"
#include "updater/job/Flash_Ranges.h"
#include "updater/job/Initial_Status.h"
#include "updater/job/Request_Array.h"
#include "updater/app/Uplinda_Cli_Run.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QToolTip>

#include <utility>

namespace {

constexpr int Window_Font_Points = 8;
constexpr int Caption_Left = 16;
constexpr int Init_Top = 16;
constexpr int Firmware_Top = 48;
constexpr int Project_Top = 80;
constexpr int Init_Status_Left = 56;
constexpr int Firmware_Status_Left = 96;
constexpr int Project_Status_Left = 88;
constexpr int Version_Left = 328;
constexpr int Version_Top = 8;
constexpr int Progress_Left = 16;
constexpr int Progress_Top = 120;
constexpr int Progress_Width = 369;
constexpr int Progress_Height = 17;
constexpr int Run_Line_Top = Progress_Top + Progress_Height + 4;
// A file line sits right under the status text of its line.
constexpr int File_Line_Gap = 15;
const QColor File_Line_Grey(96, 96, 96);

void Set_Colour(QLabel *Label, const QColor &Colour) {
  QPalette Palette = Label->palette();
  Palette.setColor(QPalette::WindowText, Colour);
  Label->setPalette(Palette);
}

QLabel *Make_Label(QWidget *Parent, const char *Name, const QString &Text, int Left, int Top, bool Bold) {
  auto *Label = new QLabel(Text, Parent);
  Label->setObjectName(QString::fromLatin1(Name));
  if (Bold) {
    QFont Font = Label->font();
    Font.setBold(true);
    Label->setFont(Font);
  }
  Label->move(Left, Top);
  Label->adjustSize();
  return Label;
}

void Show_Look(QLabel *Label, const TStatus_Look &Look) {
  Label->setText(Look.Text);
  QPalette Palette = Label->palette();
  Palette.setColor(QPalette::WindowText, QColor(Look.Colour.Red, Look.Colour.Green, Look.Colour.Blue));
  Label->setPalette(Palette);
  Label->adjustSize();
}

}  // namespace

TFmain::TFmain(TJob_Read_Result Read, const QString &Program_Path, TEngine_Starter Starter_, Clock &Time_,
               QWidget *Parent)
    : QWidget(Parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      Starter(std::move(Starter_)), Time(Time_) {
  setObjectName(QStringLiteral("Fmain"));
  // Its hints (a missing file's path, why a run failed) in black on pale
  // yellow, whatever the desktop's theme would give.
  QPalette Hints = QToolTip::palette();
  for (const QPalette::ColorRole Role : {QPalette::ToolTipText, QPalette::WindowText})
    Hints.setColor(Role, Qt::black);
  for (const QPalette::ColorRole Role : {QPalette::ToolTipBase, QPalette::Window})
    Hints.setColor(Role, QColor(255, 255, 225));
  QToolTip::setPalette(Hints);
  QFont Font(QStringLiteral("Verdana"));
  Font.setPointSize(Window_Font_Points);
  setFont(Font);

  const QString Waiting = QStringLiteral("Waiting...");
  Label1 = Make_Label(this, "Label1", QStringLiteral("INIT :"), Caption_Left, Init_Top, false);
  Label2 = Make_Label(this, "Label2", QStringLiteral("FIRMWARE :"), Caption_Left, Firmware_Top, false);
  Label3 = Make_Label(this, "Label3", QStringLiteral("PROJECT :"), Caption_Left, Project_Top, false);
  LInit = Make_Label(this, "LInit", Waiting, Init_Status_Left, Init_Top, true);
  LFirm = Make_Label(this, "LFirm", Waiting, Firmware_Status_Left, Firmware_Top, true);
  LProj = Make_Label(this, "LProj", Waiting, Project_Status_Left, Project_Top, true);
  L_Ver = Make_Label(this, "L_Ver", QStringLiteral("Ver. ") + QLatin1String(Uplinda_Version_Number), Version_Left, Version_Top, false);

  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setRange(0, Progress_Full);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setGeometry(Progress_Left, Progress_Top, Progress_Width, Progress_Height);

  L_Run = Make_Label(this, "L_Run", QString(), Progress_Left, Run_Line_Top, false);
  L_Firm_File = Make_Label(this, "L_Firm_File", QString(), Firmware_Status_Left, Firmware_Top + File_Line_Gap, false);
  L_Proj_File = Make_Label(this, "L_Proj_File", QString(), Project_Status_Left, Project_Top + File_Line_Gap, false);
  for (QLabel *L : {L_Firm_File, L_Proj_File}) {
    Set_Colour(L, File_Line_Grey);
    L->hide();
  }

  TimerSearch = new QTimer(this);
  TimerSearch->setObjectName(QStringLiteral("TimerSearch"));
  TimerSearch->setInterval(Search_Tick_Ms);
  connect(TimerSearch, &QTimer::timeout, this, [this] { Show_Run_Line(); });

  TimerStartUpdate = new QTimer(this);
  TimerStartUpdate->setObjectName(QStringLiteral("TimerStartUpdate"));
  TimerStartUpdate->setInterval(Start_Update_Delay_Ms);
  connect(TimerStartUpdate, &QTimer::timeout, this, [this] { TimerStartUpdateTimer(); });

  setFixedSize(Fmain_Layout::Client_Width, Fmain_Layout::Client_Height);

  if (Read.Outcome == TJob_Outcome::Read && Read.Job) {
    The_Job = std::move(*Read.Job);
    setWindowTitle(The_Job->Title);
    Refresh_Status(Check_Operation_List(*The_Job));
    Fixed_Requests = Set_Request_Array(Program_Path);
  } else {
    Job_Error = Read.Error.value_or(TJob_Read_Error{});
    setWindowTitle(QString(Job_Row::Title.When_Missing));
    TStatus_Report Unreadable;
    Unreadable.Status_Init = Init_Code::Job_Unreadable;
    Refresh_Status(Unreadable);
  }
}

TFmain::~TFmain() {
  TimerStartUpdate->stop();
  if (UDP_Update && !Closing)
    UDP_Update->Stop();
  // The engine's destructor waits for its thread: after this no report can
  // be posted to a window that is gone.
  UDP_Update.reset();
}

void TFmain::FormShow() {
  if (const QScreen *Screen = screen()) {
    QRect Where(QPoint(), frameGeometry().size());
    Where.moveCenter(Screen->availableGeometry().center());
    move(Where.topLeft());
  }
  show();
  if (The_Job)
    TimerStartUpdate->start();
  else
    Show_Job_Error(Job_Error->Text());
}

void TFmain::Show_Job_Error(const QString &Text) {
  if (Job_Error_Box)
    return;
  Job_Error_Box = new QMessageBox(QMessageBox::Critical, windowTitle(), Text, QMessageBox::Ok, this);
  Job_Error_Box->setObjectName(QStringLiteral("Job_Error_Box"));
  Job_Error_Box->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Job_Error_Box->open();
}

void TFmain::Refresh_Status(const TStatus_Report &Status) {
  Shown = Status;
  Show_Look(LInit, Init_Look(Status.Status_Init));
  Show_Look(LFirm, Firmware_Look(Status.Status_Firmware));
  Show_Look(LProj, Project_Look(Status.Status_Project));
  Show_Missing_File(LFirm, L_Firm_File, Status.Status_Firmware, Bank_Kind::Firmware);
  Show_Missing_File(LProj, L_Proj_File, Status.Status_Project, Bank_Kind::Project);
  Show_Run_Line();
}

void TFmain::Show_Run_Line() {
  const bool Searching = UDP_Update && Shown.Status_Init == Init_Code::Waiting;
  if (Searching) {
    // The loader answers within a second, or after many tries (some 25 s
    // for a silent device): the bar moves and the seconds count meanwhile.
    ProgressBar1->setRange(0, 0);
    Set_Colour(L_Run, Qt::black);
    L_Run->setText(Search_Text.arg((Time.Now_Ms() - Search_Start_Ms) / 1000));
    L_Run->setToolTip(QString());
    L_Run->adjustSize();
    return;
  }
  TimerSearch->stop();
  ProgressBar1->setRange(0, Progress_Full);
  ProgressBar1->setValue(Progress_Bar_Value(Shown.Progress_Value));
  const int Exit_Code = Exit_Code_Of(Shown);
  if (!UDP_Update || !The_Job || Exit_Code == Run_Exit::Not_Finished) {
    L_Run->clear();
    L_Run->setToolTip(QString());
    return;
  }
  // The run has ended: the engine stops at its first failure, and after the
  // last operation every used line is OK.
  const bool OK = Exit_Code == Run_Exit::OK;
  QFont Font = L_Run->font();
  Font.setBold(true);
  L_Run->setFont(Font);
  Set_Colour(L_Run, OK ? QColor(0, 128, 0) : QColor(255, 0, 0));
  L_Run->setText(OK ? Finished_OK_Text : Finished_Error_Text);
  // Found before anything was sent (port 2007 held by another updater, a
  // name that does not resolve): that is the cause, not a silent device.
  const QString Found_Before = Exit_Code == Run_Exit::Device_Not_Found ? UDP_Update->Unresolved() : QString();
  const QString Advice = Found_Before.isEmpty() ? Failure_Advice(Exit_Code, *The_Job) : Found_Before;
  L_Run->setToolTip(OK ? QString() : Log_Place.isEmpty() ? Advice : Advice + QStringLiteral("\n") + Log_Place);
  L_Run->adjustSize();
}

void TFmain::Show_Missing_File(QLabel *Under, QLabel *Line, std::uint8_t Code, std::uint8_t Bank_Type) {
  const QString Missing =
      Code == Bank_Code::File_Not_Found && The_Job ? Missing_Image(*The_Job, Bank_Type) : QString();
  Under->setToolTip(Missing.isEmpty() ? QString() : QDir::toNativeSeparators(Missing));
  if (Missing.isEmpty()) {
    Line->hide();
    return;
  }
  // A long path is cut in its middle; the whole path is the tooltip.
  const QString Text = Missing_File_Text.arg(QDir::toNativeSeparators(Missing));
  const int Room = Fmain_Layout::Client_Width - Line->x() - Caption_Left;
  Line->setText(Line->fontMetrics().elidedText(Text, Qt::ElideMiddle, Room));
  Line->setToolTip(QDir::toNativeSeparators(Missing));
  Line->adjustSize();
  Line->show();
}

QString Missing_Image(const TJob &Job, std::uint8_t Bank_Type) {
  for (const TOperation &Op : Job.Operation_List) {
    if (Op.Bank_Type != Bank_Type)
      continue;
    QFile F(Op.FileName_Bank);
    if (!F.open(QIODevice::ReadOnly))
      return Op.FileName_Bank;
  }
  return QString();
}

TStatus_Callback TFmain::Status_Callback() {
  // A queued call per report: events posted to one receiver arrive in the
  // order they were posted.
  return [this](const TStatus_Report &Status) {
    QMetaObject::invokeMethod(this, [this, Status] { Refresh_Status(Status); }, Qt::QueuedConnection);
  };
}

void TFmain::TimerStartUpdateTimer() {
  TimerStartUpdate->stop();
  Start_Auto_Update();
}

void TFmain::Start_Auto_Update() {
  if (!The_Job || UDP_Update || Closing || !Starter)
    return;
  // Images that would overwrite each other: refused before anything is sent.
  if (const std::optional<QStringList> Refusal = Start_Refusal(*The_Job)) {
    Refuse_Start(Refusal->join(u'\n'));
    return;
  }
  UDP_Update = Starter(*The_Job, Fixed_Requests, Shown, Status_Callback());
  // Another updater drives the device: this run sends nothing, says why,
  // and the program ends as uplinda-cli does when a run cannot start.
  if (UDP_Update && !UDP_Update->Refusal().isEmpty()) {
    Refuse_Start(UDP_Update->Refusal());
    UDP_Update.reset();
    Exit_Code_ = Run_Exit::Cannot_Start;
    return;
  }
  Search_Start_Ms = Time.Now_Ms();
  if (UDP_Update)
    TimerSearch->start();
  Show_Run_Line();
  // A name of the job that does not resolve, or port 2007 held by another
  // updater: the INIT line says "Device Not Found" as the engine reports it,
  // and the box says why.
  if (UDP_Update && !UDP_Update->Unresolved().isEmpty())
    Show_Job_Error(UDP_Update->Unresolved());
}

void TFmain::Refuse_Start(const QString &Why) {
  TStatus_Report Refused = Shown;
  Refused.Status_Init = Init_Code::Start_Refused;
  Refresh_Status(Refused);
  Show_Job_Error(Why);
}

void TFmain::closeEvent(QCloseEvent *Event) {
  FormCloseQuery();
  Event->accept();
}

void TFmain::FormCloseQuery() {
  // A close that arrives during the pause below must not pause again.
  if (Closing)
    return;
  Closing = true;
  // Closed before the timer fired: the engine must not start afterwards.
  TimerStartUpdate->stop();
  TimerSearch->stop();
  if (UDP_Update)
    UDP_Update->Stop();
  for (int I = 0; I < Close_Pause_Count; ++I) {
    Time.Pause(Close_Pause_Ms);
    QCoreApplication::processEvents();
  }
}
