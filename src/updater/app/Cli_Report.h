#pragma once
// What uplinda-cli writes after a run: each device's end, the table, the
// JSON report and the trace (formatted here, after the run, so that no
// datagram waits for it).

#include "updater/app/Cli_Display.h"
#include "updater/job/Job_Model.h"
#include "updater/runner/UThreadUpdateUDP.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <map>
#include <vector>

inline const QString Result_OK = QStringLiteral("OK");
inline const QString Result_Failed = QStringLiteral("failed");
inline const QString Result_Unfinished = QStringLiteral("unfinished");

// The size and SHA-256 of the files the report names, each file read once:
// the images before the run, so that the report names what was sent; the
// files a run fills once it has filled them.
class TFile_Facts {
public:
  struct TFacts {
    qint64 Size = -1;  // -1: the file cannot be read
    QString Sha256;    // lower-case hex
  };
  const TFacts &Of(const QString &Path);

private:
  std::map<QString, TFacts> Known;
};

// What the report says of the run as a whole.
struct TRun_Facts {
  QString Job_File;
  QString Job_Sha256;
  QDateTime Start;
  QDateTime End;
  // When the runner began: the devices' own times count from it.
  QDateTime Runner_Start;
};

// "2024-05-02T14:03:07.125+02:00": local time with its offset from UTC.
QString Iso_Time(const QDateTime &Time);

// The result of a device: unfinished when it was stopped or never began.
// With Facts, also what became of each of its operations.
TDevice_End End_Of(const TDevice_Outcome &O, TFile_Facts *Facts = nullptr);
// What a device's round trips went through, as the report and the end line
// of --json give it: sent, round_trips, resends, expiries,
// expired_wait_ms, loss_percent, lossy and its phases. Empty for an engine
// that never began.
QJsonObject Round_Trips_Json(const TEngine_Stats &Stats);
// The devices whose round trips lost replies (a wait for one ran out),
// each with its figures, in a line for stderr; empty when none did.
// Totals holds each device's, in the order of Devices.
QString Lossy_Summary(const QStringList &Devices, const std::vector<TRound_Trip_Counts> &Totals);
// A row per device and a last line: "N of M devices OK; unfinished: ...".
void Print_Table(QTextStream &T, const QStringList &Devices, const TThreadUpdateUDP &Runner);
// The same as JSON, replaced whole; false (said on Err) when it cannot be.
bool Write_Report(const QString &File_Name, const TRun_Facts &Run, const QStringList &Devices,
                  const std::vector<TJob> &Jobs, const TThreadUpdateUDP &Runner, TFile_Facts &Facts, int Code,
                  QTextStream &Err);
// The job's warnings for the start of the run (Start_Warnings), then every
// device's datagrams, a section each, replacing the file whole; false (said
// on Err) when it could not take them.
bool Write_Trace(const QString &File_Name, const QStringList &Warnings, const QStringList &Devices,
                 const TThreadUpdateUDP &Runner, QTextStream &Err);
