#pragma once
// uplinda-cli running a job: the same engine thread as the window, with the
// status lines printed instead of shown.

#include "updater/job/Job_Model.h"

#include <QString>
#include <QTextStream>

// How a run ended, as uplinda-cli's exit code.
namespace Run_Exit {
inline constexpr int OK = 0;                 // ended normally, no line in error
inline constexpr int Device_Not_Found = 4;
inline constexpr int Protection_Refused = 5;
inline constexpr int File_Not_Found = 6;
inline constexpr int Transfer_Error = 7;
inline constexpr int Error_After_Read = 8;
inline constexpr int IO_Link_Error = 9;
inline constexpr int Not_Finished = 10;      // ended with an operation neither done nor failed
inline constexpr int Interrupted = 130;      // Ctrl-C: the engine was stopped cleanly
}  // namespace Run_Exit

struct TCli_Run_Options {
  QString Trace_File;    // empty: no trace
  bool Live_Progress = false;  // a terminal: one updating progress line
};

// Runs Job to its end (or to Ctrl-C) and returns a Run_Exit code. Needs a
// running QCoreApplication on the calling thread.
int Run_Job(TJob &Job, const QString &Program_Path, const TCli_Run_Options &Options, QTextStream &Out,
            QTextStream &Err);

struct TStatus_Report;
// The exit code for the last report of a run that ended by itself.
int Exit_Code_Of(const TStatus_Report &Last);
// One plain sentence: what most likely went wrong and what to try.
QString Failure_Advice(int Exit_Code, const TJob &Job);
