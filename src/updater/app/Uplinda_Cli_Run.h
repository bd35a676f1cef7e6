#pragma once
// uplinda-cli running a job: one engine per device on the runner thread,
// the reports printed on the calling thread (Cli_Display), a trace and a
// report written after the run.

#include "updater/app/Cli_Display.h"
#include "updater/app/Configuration_Copies.h"
#include "updater/job/Job_Hosts.h"
#include "updater/job/Job_Model.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <memory>
#include <vector>

// How a run ended, as uplinda-cli's exit code.
namespace Run_Exit {
inline constexpr int OK = 0;                 // ended normally, no line in error
inline constexpr int Job_Refused = 1;        // the job cannot run as asked (as one that cannot be read)
inline constexpr int Device_Not_Found = 4;
inline constexpr int Protection_Refused = 5;
inline constexpr int File_Not_Found = 6;
inline constexpr int Transfer_Error = 7;
inline constexpr int Error_After_Read = 8;
inline constexpr int IO_Link_Error = 9;
inline constexpr int Not_Finished = 10;      // ended with an operation neither done nor failed
inline constexpr int Some_Devices_Failed = 11;  // --devices: the report has each device's code
inline constexpr int Cannot_Start = 12;      // the run could not start (a device or port 2007 taken, trace or report unwritable)
inline constexpr int Output_Not_Written = 13;  // the run ended without error, but its trace or report is not whole
inline constexpr int Interrupted = 130;      // Ctrl-C: the engines were stopped cleanly
}  // namespace Run_Exit

inline constexpr int Default_Parallel = 16;

struct TCli_Run_Options {
  QString Trace_File;   // empty: no trace
  QString Report_File;  // empty: no JSON report
  TOutput_Form Form = TOutput_Form::Log;
  QStringList Devices;  // empty: the job's own device only
  int Parallel = Default_Parallel;
  QString Local_Address;  // empty: the one that routes to the devices
  // The host names of the run, each resolved once: the --devices list's
  // and the job's (the runner resolves those when the run starts).
  std::shared_ptr<THost_Names> Hosts = std::make_shared<THost_Names>();
  // --devices with a job that writes a configuration image: what goes into
  // each device (--keep-addresses, --same-configuration).
  TConfiguration_Mode Configuration = TConfiguration_Mode::Refuse;
};

// What shows a run while it goes on: uplinda-cli's printed lines, or
// uplinda's bench window. Called on the thread that runs Run_Job.
class TRun_View {
public:
  virtual ~TRun_View() = default;
  // The devices as the run names them (a name with its address), one job
  // each, and what each line shows before the run begins.
  virtual void Begin(const QStringList &Devices, const std::vector<const TJob *> &Jobs,
                     const std::vector<TStatus_Report> &Initial) = 0;
  virtual void Report(int Device, const TStatus_Report &R, std::int64_t Ms) = 0;
  virtual void Ended(int Device, const TStatus_Report &Last, const TDevice_End &End, std::int64_t Ms) = 0;
  virtual void Finish() = 0;
  // The engines run from here on; Stop ends them as Ctrl-C does, and is
  // valid until Finish.
  virtual void Started(std::function<void()> Stop) { static_cast<void>(Stop); }
};

// Runs Job (against Options.Devices, or its own device) to its end or to
// Ctrl-C and returns a Run_Exit code, printing as Options.Form says. Needs a
// QCoreApplication.
int Run_Job(TJob &Job, const QString &Program_Path, const TCli_Run_Options &Options, QTextStream &Out,
            QTextStream &Err);
// The same run shown by View; Out takes the final table or line.
int Run_Job(TJob &Job, const QString &Program_Path, const TCli_Run_Options &Options, TRun_View &View,
            QTextStream &Out, QTextStream &Err);

struct TStatus_Report;
// The exit code for the last report of a run that ended by itself.
int Exit_Code_Of(const TStatus_Report &Last);
// One plain sentence: what most likely went wrong and what to try. A cause
// on this PC (an image that cannot be read, a read-back or control file
// that cannot be written) is named with the file and the system's reason.
// End tells what the engine learnt: that the device's loader answered its
// identification (a device not found then answered too late, not at all),
// that a loader of another family answered instead, or why an operation
// was refused before anything of it was sent.
QString Failure_Advice(int Exit_Code, const TJob &Job, const TDevice_End &End = {});
// The job as one device of a --devices run runs it: that device's address,
// and read-back files that carry it in their names.
TJob Job_For_Device(const TJob &Job, const QString &Address);
