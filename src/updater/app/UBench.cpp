/*
 * Shows one run over several devices as a table with a row per device, and drives that run from
 * the window's own thread. FormShow starts a timer, the timer calls Run, and Run stays inside
 * Run_Job until the run is over. Meanwhile the window, passed along as the run's view, gets Begin,
 * Started, Report, Ended and Finish, which fill the rows and the summary line. Last and Ends hold
 * the state per device, indexed by table row, and the summary is worked out from them each time.
 * Is_Running and Close_When_Done decide what the button, a second Run and a close request do.
 */
#include "updater/app/UBench.h"

#include "updater/app/Cli_Report.h"
#include "updater/app/UMain.h"
#include "updater/app/Uplinda_Version.h"
#include "updater/job/Status_Lines.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

constexpr int Window_Font_Points = 8;
constexpr int Window_Width = 980;
constexpr int Most_Rows_Shown = 12;
constexpr int Row_Height = 22;
constexpr int Table_Extra_Height = 30;  // header and frame
// In the order of Bench_Column. The last width is only a start value, because the last section
// stretches to fill the table.
constexpr int Column_Widths[Bench_Column::Count] = {130, 150, 170, 170, 120, 200};

// The titles are placed by position, so their order must follow Bench_Column.
const QStringList &Column_Titles() {
  static const QStringList Titles{QStringLiteral("DEVICE"),   QStringLiteral("INIT"),
                                  QStringLiteral("FIRMWARE"), QStringLiteral("PROJECT"),
                                  QStringLiteral("PROGRESS"), QStringLiteral("RESULT")};
  return Titles;
}

// The item belongs to nobody until the caller hands it to the table with setItem, which takes
// ownership.
QTableWidgetItem *Cell(const QString &Text, const TRgb &Colour, bool Bold) {
  auto *Item = new QTableWidgetItem(Text);
  Item->setForeground(QColor(Colour.Red, Colour.Green, Colour.Blue));
  if (Bold) {
    QFont Font = Item->font();
    Font.setBold(true);
    Item->setFont(Font);
  }
  Item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  return Item;
}

// A progress step changes no text: the cell is changed only when its look is.
void Set_Look(QTableWidget *Table, int Row, int Column, const TStatus_Look &Look) {
  QTableWidgetItem *Item = Table->item(Row, Column);
  if (!Item) {
    // The constructor leaves the three status cells empty, so the first report for a row makes
    // them here and later ones only change them.
    Table->setItem(Row, Column, Cell(Look.Text, Look.Colour, true));
    return;
  }
  if (Item->text() != Look.Text)
    Item->setText(Look.Text);
  const QColor Colour(Look.Colour.Red, Look.Colour.Green, Look.Colour.Blue);
  if (Item->foreground().color() != Colour)
    Item->setForeground(Colour);
}

const QString Cli_Prefix = QStringLiteral("uplinda-cli: ");

// Cli_Prefix leads the run's lines on a terminal; the window shows
// the sentences alone, each a sentence of its own.
QString Without_Program_Names(const QString &Text) {
  // "uplinda-cli: no answer" becomes "No answer". Blank lines in the input are dropped by the
  // split.
  QStringList Lines;
  for (QString Line : Text.split(u'\n', Qt::SkipEmptyParts)) {
    if (Line.startsWith(Cli_Prefix))
      Line.remove(0, Cli_Prefix.size());
    // A line that held the prefix alone is empty by now, and has no first letter to change.
    if (!Line.isEmpty())
      Line[0] = Line[0].toUpper();
    Lines << Line;
  }
  return Lines.join(u'\n');
}

}  // namespace

// Only the last suffix is cut: "Line.v2.job" gives "Line.v2_report.json". Jobs in one folder that
// differ only in that suffix share a report file.
QString Bench_Report_File(const QString &Job_File) {
  const QFileInfo Info(Job_File);
  return Info.dir().filePath(Info.completeBaseName() + Bench_Report_Suffix);
}

// Builds the whole window but starts nothing: the timer set up here runs only once FormShow starts
// it. The number of rows is fixed here by Options.Devices.
TBench_Window::TBench_Window(TJob Job, QString Program_Path_, TCli_Run_Options Options_, QWidget *Parent)
    : QWidget(Parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      The_Job(std::move(Job)), Program_Path(std::move(Program_Path_)), Options(std::move(Options_)) {
  setObjectName(QStringLiteral("Bench"));
  QFont Font(QStringLiteral("Verdana"));
  Font.setPointSize(Window_Font_Points);
  setFont(Font);
  setWindowTitle(The_Job.Title + QStringLiteral(" - ") + QString::number(Options.Devices.size()) +
                 QStringLiteral(" devices - Ver. ") + QLatin1String(Uplinda_Version_Number));

  Devices_Table = new QTableWidget(int(Options.Devices.size()), Bench_Column::Count, this);
  Devices_Table->setObjectName(QStringLiteral("Devices_Table"));
  Devices_Table->setHorizontalHeaderLabels(Column_Titles());
  Devices_Table->verticalHeader()->hide();
  Devices_Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Devices_Table->setSelectionMode(QAbstractItemView::NoSelection);
  Devices_Table->setFocusPolicy(Qt::NoFocus);
  Devices_Table->horizontalHeader()->setStretchLastSection(true);
  Devices_Table->verticalHeader()->setDefaultSectionSize(Row_Height);
  for (int C = 0; C < Bench_Column::Count; ++C)
    Devices_Table->setColumnWidth(C, Column_Widths[C]);
  for (int D = 0; D < Options.Devices.size(); ++D) {
    // Begin writes into this item without a null check, so each row must have it from the start.
    Devices_Table->setItem(D, Bench_Column::Device, Cell(Options.Devices[D], Status_Colour::Black, false));
    auto *Bar = new QProgressBar(Devices_Table);
    Bar->setRange(0, Progress_Full);
    Bar->setValue(0);
    Bar->setTextVisible(true);
    Devices_Table->setCellWidget(D, Bench_Column::Progress, Bar);
  }
  // A small bench shows all its rows and no more; a large one scrolls.
  const int Rows_Shown = std::clamp(int(Options.Devices.size()), 1, Most_Rows_Shown);
  // With 3 devices the height is fixed at 3 * 22 + 30 = 96 pixels; with 20 it is at least 12 * 22
  // + 30 = 294 and may grow with the window.
  if (Options.Devices.size() <= Most_Rows_Shown)
    Devices_Table->setFixedHeight(Rows_Shown * Row_Height + Table_Extra_Height);
  else
    Devices_Table->setMinimumHeight(Rows_Shown * Row_Height + Table_Extra_Height);

  L_Summary = new QLabel(this);
  L_Summary->setObjectName(QStringLiteral("L_Summary"));
  QFont Bold = L_Summary->font();
  Bold.setBold(true);
  L_Summary->setFont(Bold);

  Btn_Stop = new QPushButton(Bench_Stop_Text, this);
  Btn_Stop->setObjectName(QStringLiteral("Btn_Stop"));
  // There is nothing to stop until Started hands over the stop function, which enables the button.
  Btn_Stop->setEnabled(false);
  // One button with two roles: it stops while a run is on and closes the window otherwise.
  // Is_Running decides, not the button's text.
  connect(Btn_Stop, &QPushButton::clicked, this, [this] {
    if (Is_Running)
      Stop_Run();
    else
      close();
  });

  auto *Bottom = new QHBoxLayout;
  Bottom->addWidget(L_Summary, 1);
  Bottom->addWidget(Btn_Stop);
  auto *Layout = new QVBoxLayout(this);
  Layout->addWidget(Devices_Table, 1);
  Layout->addLayout(Bottom);
  resize(Window_Width, sizeHint().height());

  TimerStartUpdate = new QTimer(this);
  TimerStartUpdate->setSingleShot(true);
  TimerStartUpdate->setInterval(Start_Update_Delay_Ms);
  connect(TimerStartUpdate, &QTimer::timeout, this, [this] { Run(); });
  // An empty entry means that the device has not ended; Show_Summary takes the device count from
  // the size of this list.
  Ends.assign(std::size_t(Options.Devices.size()), QString());
  Show_Summary();
}

void TBench_Window::FormShow() {
  if (const QScreen *Screen = screen()) {
    QRect Where(QPoint(), frameGeometry().size());
    Where.moveCenter(Screen->availableGeometry().center());
    move(Where.topLeft());
  }
  show();
  // Started after show(), so the event loop can paint the window before Run takes over the thread.
  TimerStartUpdate->start();
}

int TBench_Window::Run() {
  // Messages are handled during a run, so Run can be called again from within itself; such a call
  // returns the code held so far. A window already asked to close starts no run.
  if (Is_Running || Close_When_Done)
    return Exit_Code_;
  Is_Running = true;
  const QDateTime Start = QDateTime::currentDateTime();
  Log_ = Begin_Run_Log(The_Job.File_Name, Start, Options.Devices);
  // A copy, so that the report and trace names of this run do not end up in the window's own
  // Options.
  TCli_Run_Options Run_Options = Options;
  Run_Options.Report_File = Bench_Report_File(The_Job.File_Name);
  Run_Options.Trace_File = Log_.Trace;
  QString Out_Text, Err_Text;
  QTextStream Out(&Out_Text), Err(&Err_Text);
  Exit_Code_ = Run_Job(The_Job, Program_Path, Run_Options, *this, Out, Err);
  // Cleared before Show_Summary, which then gives the time taken instead of the time left, and
  // before close(), which closeEvent would otherwise refuse.
  Is_Running = false;
  Stop_Engines = nullptr;
  Out.flush();
  Err.flush();
  // The report beside the job is the last run's; the log keeps a copy.
  if (!Log_.Report.isEmpty() && QFile::exists(Run_Options.Report_File)) {
    // QFile::copy does not overwrite, so a file already under that name has to go first.
    QFile::remove(Log_.Report);
    QFile::copy(Run_Options.Report_File, Log_.Report);
  }
  // Only what the run wrote to Err is shown in the window; Out_Text is not used.
  Notes_ = Without_Program_Names(Err_Text);
  Btn_Stop->setText(Bench_Close_Text);
  Btn_Stop->setEnabled(true);
  Show_Summary();
  if (Exit_Code_ != Run_Exit::OK)
    Show_End_Box(Notes_.isEmpty() ? Failure_Advice(Exit_Code_, The_Job) : Notes_);
  // closeEvent put off a close during the run; this second request finds Is_Running false and is
  // accepted.
  if (Close_When_Done)
    close();
  return Exit_Code_;
}

// Only asks the engines to end: the run is over when Run_Job returns to Run. The button stays grey
// meanwhile, and Run enables it again as Close.
void TBench_Window::Stop_Run() {
  if (Stop_Engines)
    Stop_Engines();
  Btn_Stop->setEnabled(false);
}

// Initial needs an entry for each device shown, as it is indexed unchecked. Jobs_ holds bare
// pointers that Ended follows later, so the jobs must outlive the run.
void TBench_Window::Begin(const QStringList &Devices, const std::vector<const TJob *> &Jobs_,
                          const std::vector<TStatus_Report> &Initial) {
  Jobs = Jobs_;
  Last = Initial;
  // The clock starts here and not in Run, so the times in the summary leave out what Run_Job does
  // before this call.
  Since_Start.start();
  for (int D = 0; D < Devices.size() && D < Devices_Table->rowCount(); ++D) {
    Devices_Table->item(D, Bench_Column::Device)->setText(Devices[D]);
    Show_Row(D, Initial[std::size_t(D)]);
  }
  Show_Summary();
}

void TBench_Window::Started(std::function<void()> Stop) {
  Stop_Engines = std::move(Stop);
  Btn_Stop->setEnabled(true);
}

void TBench_Window::Report(int Device, const TStatus_Report &R, std::int64_t) {
  // Stored before Show_Summary, which reads the progress of running devices from Last. Device must
  // be a valid index, since nothing checks it.
  Last[std::size_t(Device)] = R;
  Show_Row(Device, R);
  Show_Summary();
}

void TBench_Window::Ended(int Device, const TStatus_Report &End_Report, const TDevice_End &End, std::int64_t) {
  Last[std::size_t(Device)] = End_Report;
  // From here the summary counts the device as ended and no longer by its bar. The result is
  // stored per device, so a repeated end would not be counted twice.
  Ends[std::size_t(Device)] = End.Result;
  Show_Row(Device, End_Report);
  const bool OK = End.Result == Result_OK;
  const QString Sentence =
      OK ? QString() : Failure_Advice(End.Exit_Code, *Jobs[std::size_t(Device)], End);
  QString Text = End.Result;
  if (!OK && !Sentence.isEmpty())
    Text += QStringLiteral(": ") + Sentence;
  QTableWidgetItem *Item = Cell(Text, OK ? Status_Colour::Green : Status_Colour::Red, true);
  // The column may be too narrow for the sentence, so the tooltip repeats it in full; it is empty
  // for a device that ended OK.
  Item->setToolTip(Sentence);
  Devices_Table->setItem(Device, Bench_Column::Result, Item);
  Show_Summary();
}

// Refreshes the summary only. The Close button, the notes and the error box wait until Run_Job has
// returned to Run.
void TBench_Window::Finish() {
  Show_Summary();
}

void TBench_Window::Show_Row(int Device, const TStatus_Report &R) {
  Set_Look(Devices_Table, Device, Bench_Column::Init, Init_Look(R.Status_Init));
  Set_Look(Devices_Table, Device, Bench_Column::Firmware, Firmware_Look(R.Status_Firmware));
  Set_Look(Devices_Table, Device, Bench_Column::Project, Project_Look(R.Status_Project));
  if (auto *Bar = qobject_cast<QProgressBar *>(Devices_Table->cellWidget(Device, Bench_Column::Progress)))
    Bar->setValue(Progress_Bar_Value(R.Progress_Value));
}

void TBench_Window::Show_Summary() {
  const int Count = int(Ends.size());
  const int OK = int(std::count(Ends.begin(), Ends.end(), Result_OK));
  const int Failed = int(std::count(Ends.begin(), Ends.end(), Result_Failed));
  // A device with some other end is in neither count, so Done can stay below Count after the run.
  const int Done = OK + Failed;
  QString Text = QStringLiteral("Done %1 of %2: %3 OK, %4 failed").arg(Done).arg(Count).arg(OK).arg(Failed);
  if (Is_Running && Since_Start.isValid()) {
    // What is left, at the pace so far: every device ended counts whole,
    // one that runs by its bar.
    double Part_Done = Done;
    // Ends is sized by the constructor and Last by Begin, hence the check of the index against
    // Last.
    for (std::size_t D = 0; D < Ends.size(); ++D)
      if (Ends[D].isEmpty() && D < Last.size())
        Part_Done += Progress_Bar_Value(Last[D].Progress_Value) / double(Progress_Full);
    // With 4 devices, one ended and one at half its bar, Part_Done is 1.5; after 30 s that gives
    // 30 * (4 - 1.5) / 1.5 = 50 s left. While nothing has progressed there is no pace to divide
    // by, and the text says so instead.
    const double Elapsed_S = double(Since_Start.elapsed()) / 1000.0;
    if (Part_Done > 0.0 && Count > 0)
      Text += QStringLiteral("; about %1 s left").arg(qRound(Elapsed_S * (Count - Part_Done) / Part_Done));
    else
      Text += QStringLiteral("; looking for the devices...");
  } else if (!Is_Running && Since_Start.isValid()) {
    Text += QStringLiteral("; took %1 s").arg(qRound(double(Since_Start.elapsed()) / 1000.0));
    if (Exit_Code_ == Run_Exit::Interrupted)
      Text += QStringLiteral("; stopped");
  }
  L_Summary->setText(Text);
}

void TBench_Window::Show_End_Box(const QString &Text) {
  // The pointer is not reset here, so a later call neither opens a second box nor changes the
  // first.
  if (Run_Error_Box)
    return;
  QString Message;
  // Lists each device that did not end OK; one with no end recorded is shown as Result_Unfinished.
  for (int D = 0; D < int(Ends.size()); ++D)
    if (Ends[std::size_t(D)] != Result_OK)
      Message += Devices_Table->item(D, Bench_Column::Device)->text() + QStringLiteral(": ") +
                 (Ends[std::size_t(D)].isEmpty() ? Result_Unfinished : Ends[std::size_t(D)]) + u'\n';
  Message += u'\n' + Text + QStringLiteral("\n\n") + Log_Place_Text(Log_);
  Run_Error_Box = new QMessageBox(QMessageBox::Critical, windowTitle(), Message, QMessageBox::Ok, this);
  Run_Error_Box->setObjectName(QStringLiteral("Run_Error_Box"));
  Run_Error_Box->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // open() returns at once, unlike exec(), so Run can go on to its own close() and return.
  Run_Error_Box->open();
}

void TBench_Window::closeEvent(QCloseEvent *Event) {
  // A window closed before the start delay is over must not begin a run afterwards.
  TimerStartUpdate->stop();
  if (!Is_Running) {
    Close_When_Done = true;
    Event->accept();
    return;
  }
  // The run ends first, as Stop ends it: its report and log are written,
  // then the window goes.
  Close_When_Done = true;
  Stop_Run();
  Event->ignore();
}
