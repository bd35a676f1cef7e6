#include "updater/app/UMain.h"

#include "updater/app/Uplinda_Cli_Run.h"

#include "common/job_file/Job_Rows.h"
#include "updater/app/Uplinda_Version.h"
#include "updater/job/Flash_Ranges.h"
#include "updater/job/Initial_Status.h"
#include "updater/job/Request_Array.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>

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
  ProgressBar1->setValue(Progress_Bar_Value(Status.Progress_Value));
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
  // A name of the job that does not resolve: the INIT line says "Device Not
  // Found" as the engine reports it, and the box names the name.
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
  if (UDP_Update)
    UDP_Update->Stop();
  for (int I = 0; I < Close_Pause_Count; ++I) {
    Time.Pause(Close_Pause_Ms);
    QCoreApplication::processEvents();
  }
}
