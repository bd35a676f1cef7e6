#pragma once
// What uplinda-cli prints while a run goes on, in one of three forms:
//   Terminal  one live line per device, redrawn in place (one device: a
//             progress bar with the rate and the time left);
//   Log       a line when a status text changes and, for a single device,
//             the progress at most once per whole percent;
//   Json      one JSON object per line for every status change and every
//             progress step, and one when a device has ended.
// It only formats and writes; the run hands it the reports on the main
// thread.

#include "updater/job/Job_Model.h"
#include "updater/job/Status_Lines.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QTextStream>

#include <vector>

enum class TOutput_Form { Terminal, Log, Json };

// "INIT: OK | FIRMWARE: Write in Progress... | PROJECT: Waiting... | 45%"
QString Status_Line(const TStatus_Report &R);
bool Same_Lines(const TStatus_Report &A, const TStatus_Report &B);
// {"init":{"text":"OK","state":1},"firmware":{...},"project":{...},"percent":45}
QJsonObject Status_Json(const TStatus_Report &R);

// How a device's run ended, as the report and the table show it.
struct TDevice_End {
  QString Result;  // "OK", "failed" or "unfinished"
  int Exit_Code = 0;
  std::int64_t Time_Ms = 0;
  std::int64_t Bytes_Written = 0;
  std::int64_t Bytes_Read = 0;
  QString Partial_File;
  bool Loader_Answered = false;
  QString Foreign_Loader = QString();  // a loader of a family the job has no section for answered ("ESP32")
  QString Refusal = QString();  // why an operation failed before anything of it was sent
  QString Device = QString();  // how messages name the device: "qd-bench (192.168.2.205)"
  QString Unresolved = QString();  // a host of the job that names no device: nothing was sent
  QString File_Error = QString();  // the engine's word on a file it could not write
  QJsonArray Operations = QJsonArray();  // what became of each operation, as the report names it
  // The round trips of the run and its phases, as the report names them
  // (round_trips, resends, expiries, loss_percent, lossy, phases, ...).
  QJsonObject Round_Trips = QJsonObject();
};

class TRun_Display {
public:
  // Jobs: one per device, for the image sizes of the rate. Many: the run
  // has a device list (lines carry the address).
  TRun_Display(QTextStream &Out, TOutput_Form Form, bool Many, QStringList Devices, std::vector<const TJob *> Jobs);

  void Begin(const std::vector<TStatus_Report> &Initial);
  void Report(int Device, const TStatus_Report &R, std::int64_t Ms);
  void Ended(int Device, const TStatus_Report &Last, const TDevice_End &End, std::int64_t Ms);
  // After the last report: the live lines are left as they stand.
  void Finish();

private:
  struct TShown {
    TStatus_Report Last;
    TStatus_Report Printed;
    bool Any_Printed = false;
    std::int64_t Phase_Ms = 0;  // when the current transfer began
    std::int32_t Phase_From = 0;
    QString Rate;
    bool Ended = false;
  };
  QString Live_Line(int Device) const;
  QString Rate_Text(int Device, const TStatus_Report &R, std::int64_t Ms) const;
  void Redraw(bool Force);
  void Write_Json(const QJsonObject &Object);

  QTextStream &Out;
  TOutput_Form Form;
  bool Many;
  QStringList Devices;
  std::vector<const TJob *> Jobs;
  std::vector<TShown> Shown;
  bool Bar_Shown = false;
  int Bar_Length = 0;  // of the bar drawn last on the live line
  int Live_Lines = 0;
  QElapsedTimer Since_Redraw;
};
