#pragma once
// uplinda's bench window (uplinda --devices LIST [JOB]): a row per device
// with its address, the INIT, FIRMWARE and PROJECT texts in their colours,
// a progress bar and the end with its sentence; a summary line below; Stop
// ends the run as Ctrl-C ends uplinda-cli's. The run itself is
// uplinda-cli's (Run_Job): the same engines, the same report beside the
// job, and the trace and the report of every run in the LOGS folder.

#include "updater/app/Run_Logs.h"
#include "updater/app/Uplinda_Cli_Run.h"
#include "updater/job/Job_Model.h"

#include <QElapsedTimer>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QMessageBox;
class QPushButton;
class QTableWidget;
class QTimer;

namespace Bench_Column {
enum : int { Device, Init, Firmware, Project, Progress, Result, Count };
}

inline const QString Bench_Stop_Text = QStringLiteral("Stop");
inline const QString Bench_Close_Text = QStringLiteral("Close");
// Beside the job: the report of its last bench run, as uplinda-cli --report
// writes it.
inline const QString Bench_Report_Suffix = QStringLiteral("_report.json");

// The report a bench run of Job_File leaves beside it ("Uplinda_report.json").
QString Bench_Report_File(const QString &Job_File);

class TBench_Window : public QWidget, public TRun_View {
  Q_OBJECT
public:
  // Options: the devices, what goes into their configuration images, the
  // host names, a local address; the trace and the report are the window's.
  TBench_Window(TJob Job, QString Program_Path, TCli_Run_Options Options, QWidget *Parent = nullptr);

  // Shows the window; the run starts once it has painted.
  void FormShow();
  // Runs the job to its end or to Stop, on the window's thread (the window
  // keeps handling its messages meanwhile); returns the Run_Exit code.
  int Run();
  int Exit_Code() const { return Exit_Code_; }
  bool Running() const { return Is_Running; }
  const TRun_Log &Log() const { return Log_; }
  // What the run said beside the table (refusals, warnings, notes).
  const QString &Notes() const { return Notes_; }
  // Pressing Stop.
  void Stop_Run();

  void Begin(const QStringList &Devices, const std::vector<const TJob *> &Jobs,
             const std::vector<TStatus_Report> &Initial) override;
  void Report(int Device, const TStatus_Report &R, std::int64_t Ms) override;
  void Ended(int Device, const TStatus_Report &Last, const TDevice_End &End, std::int64_t Ms) override;
  void Finish() override;
  void Started(std::function<void()> Stop) override;

  QTableWidget *Devices_Table;
  QLabel *L_Summary;
  QPushButton *Btn_Stop;
  QTimer *TimerStartUpdate;
  // Why the run failed or did not start, and where its log is.
  QMessageBox *Run_Error_Box = nullptr;

protected:
  void closeEvent(QCloseEvent *Event) override;

private:
  void Show_Row(int Device, const TStatus_Report &R);
  void Show_Summary();
  void Show_End_Box(const QString &Text);

  TJob The_Job;
  QString Program_Path;
  TCli_Run_Options Options;
  TRun_Log Log_;
  std::vector<const TJob *> Jobs;
  std::vector<TStatus_Report> Last;
  std::vector<QString> Ends;  // how each device ended (Result_OK, ...); empty while it runs
  std::function<void()> Stop_Engines;
  QElapsedTimer Since_Start;
  QString Notes_;
  bool Is_Running = false;
  bool Close_When_Done = false;
  int Exit_Code_ = 0;
};
