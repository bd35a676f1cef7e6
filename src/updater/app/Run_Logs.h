#pragma once
// The log of every run of uplinda's window: its trace and its report in a
// LOGS folder beside the job, named by the run's start and its device
// ("2026-12-25_18-30-05-123_192.168.2.205.trace" and ".json"; a bench run
// names its first device and how many more: "..._192.168.2.10+2"). A
// failed run in the field then leaves something to send to support. The
// last Kept_Runs runs are kept; older ones go when a new run begins.

#include "updater/runner/Engine_Start.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

inline const QString Logs_Folder_Name = QStringLiteral("LOGS");
inline constexpr int Kept_Runs = 50;
inline const QString Trace_Suffix = QStringLiteral(".trace");
inline const QString Report_Suffix = QStringLiteral(".json");

struct TRun_Log {
  QString Folder;  // empty when the folder cannot be made
  QString Trace;
  QString Report;
  QString Error;  // why there is no folder: the folder and the system's reason
};

// The LOGS folder beside Job_File, made when it is missing, and the names
// of this run's files in it. Devices: the run's devices as it names them.
// Older runs beyond Kept_Runs - 1 are removed, so that with this one
// Kept_Runs remain.
TRun_Log Begin_Run_Log(const QString &Job_File, const QDateTime &Start, const QStringList &Devices,
                       int Kept = Kept_Runs);

// The runs (file stems) in Folder, oldest first; only the files this unit
// names count, nothing else in the folder is touched.
QStringList Logged_Runs(const QString &Folder);

// The sentence a failed run's box ends with.
QString Log_Place_Text(const TRun_Log &Log);

// The window's engine as Start_Thread_Update_UDP starts it, keeping every
// datagram, and writing the trace and the report into Log once the device's
// run has ended (by itself or stopped), on the engine thread.
TEngine_Starter Logged_Engine_Starter(TRun_Log Log);
