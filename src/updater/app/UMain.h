#pragma once
// The updater's only window: three status lines and a progress bar over the
// engine's reports. It reads nothing itself: the program body hands it the
// job as the reader left it, and a starter for the engine. Below the bar a
// line tells what the run does where the status lines cannot: that the
// device is being looked for (with the seconds it has taken, the bar moving
// meanwhile), and that the run has ended, well or not. An image that is not
// found is named under its line.

#include "common/Clock.h"
#include "updater/runner/Engine_Start.h"
#include "updater/job/Status_Lines.h"
#include "updater/job/Job_Reader.h"
#include "updater/protocol/Fixed_Requests.h"

#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QMessageBox;
class QProgressBar;
class QTimer;

namespace Fmain_Layout {
constexpr int Client_Width = 401;
constexpr int Client_Height = 161;
}  // namespace Fmain_Layout

// The engine starts this long after the window is shown, once the window has
// painted its first status.
inline constexpr int Start_Update_Delay_Ms = 100;
// Closing: the engine is asked to stop, then the window goes on handling its
// messages for 40 x 30 ms, so that the engine's last reports and its pass in
// progress can end before the program does.
inline constexpr int Close_Pause_Count = 40;
inline constexpr int Close_Pause_Ms = 30;
// How often the search line counts the seconds.
inline constexpr int Search_Tick_Ms = 250;

// The line below the bar.
inline const QString Search_Text = QStringLiteral("Looking for the device's boot loader... %1 s");
inline const QString Finished_OK_Text = QStringLiteral("Finished OK: you may close this window.");
inline const QString Finished_Error_Text = QStringLiteral("Finished with an error: you may close this window.");
// Under a line whose image is not found.
inline const QString Missing_File_Text = QStringLiteral("File: %1");

// The image of the job's main list for a bank of Bank_Type (firmware or
// project) that cannot be opened; empty when every one can.
QString Missing_Image(const TJob &Job, std::uint8_t Bank_Type);

class TFmain : public QWidget {
  Q_OBJECT
public:
  // Read is the reader's result for a job file that exists: read whole or
  // unreadable. Program_Path is the updater's folder (with its trailing "/"),
  // where the unlock-word setting lies. Time paces the closing pause.
  TFmain(TJob_Read_Result Read, const QString &Program_Path, TEngine_Starter Starter, Clock &Time,
         QWidget *Parent = nullptr);
  // Stops the engine if the window did not close normally, and waits for it.
  ~TFmain() override;

  // Shows the window. With a job, the start timer runs from here; without
  // one, the reason is shown in a message box and nothing starts.
  void FormShow();

  // Shows the four values. On the window's thread only.
  void Refresh_Status(const TStatus_Report &Status);
  // The engine's route to Refresh_Status, callable from any thread: each
  // report is queued to the window's thread and shown there in the order it
  // was made.
  TStatus_Callback Status_Callback();

  // The job the engine runs; nullptr when the job could not be read.
  const TJob *Job() const { return The_Job ? &*The_Job : nullptr; }
  const TFixed_Requests &Requests() const { return Fixed_Requests; }
  // What the INIT, FIRMWARE and PROJECT lines show now.
  const TStatus_Report &Shown_Status() const { return Shown; }
  // The engine, once the start timer has started it.
  TEngine_Run *Engine() const { return UDP_Update.get(); }
  // The program's exit code: 0, as the outcome of an update is shown on the
  // status lines only; uplinda-cli's 12 when the run could not start
  // because another updater drives the device.
  int Exit_Code() const { return Exit_Code_; }

  // Where the log of this run is kept: the hint of a failed run ends with it.
  QString Log_Place;

  QLabel *Label1;
  QLabel *Label2;
  QLabel *Label3;
  QLabel *LInit;
  QLabel *LFirm;
  QLabel *LProj;
  QLabel *L_Ver;
  QProgressBar *ProgressBar1;
  // The line below the bar, and the missing images under their lines.
  QLabel *L_Run;
  QLabel *L_Firm_File;
  QLabel *L_Proj_File;
  QTimer *TimerStartUpdate;
  QTimer *TimerSearch;
  // Why the job cannot be read or run; nullptr while none is shown.
  QMessageBox *Job_Error_Box = nullptr;

protected:
  void closeEvent(QCloseEvent *Event) override;

private:
  void TimerStartUpdateTimer();
  void Start_Auto_Update();
  void FormCloseQuery();
  void Show_Job_Error(const QString &Text);
  // The run does not start: INIT shows it, the box says why.
  void Refuse_Start(const QString &Why);
  // The line below the bar and the bar's mode, for the status shown.
  void Show_Run_Line();
  void Show_Missing_File(QLabel *Under, QLabel *Line, std::uint8_t Code, std::uint8_t Bank_Type);

  std::optional<TJob> The_Job;
  std::optional<TJob_Read_Error> Job_Error;
  TFixed_Requests Fixed_Requests;
  TEngine_Starter Starter;
  Clock &Time;
  TStatus_Report Shown;
  std::unique_ptr<TEngine_Run> UDP_Update;
  bool Closing = false;
  int Exit_Code_ = 0;
  std::int64_t Search_Start_Ms = 0;
};
