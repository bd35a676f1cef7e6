#include "updater/app/Uplinda_Cli_Run.h"

#include "updater/app/Cli_Report.h"

#include "common/system/File_Limit.h"
#include "common/system/Interrupt_Watch.h"
#include "common/text/File_Paths.h"
#include "common/text/File_Replace.h"
#include "updater/job/Flash_Ranges.h"
#include "updater/job/Initial_Status.h"
#include "updater/job/Request_Array.h"
#include "updater/job/Status_Lines.h"
#include "updater/protocol/Endpoints.h"
#include "updater/runner/UThreadUpdateUDP.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QTimer>

#include <atomic>
#include <cstring>
#include <csignal>
#include <deque>
#include <optional>

namespace {

// Reports waiting for the main thread beyond this many: further progress
// steps are dropped (status changes never are), so a stdout that nobody
// reads never stalls an engine and never fills the memory.
constexpr std::size_t Most_Queued_Reports = 4096;
// The main thread prints the progress steps that came in this often.
constexpr int Progress_Round_Ms = 50;

// --- Ctrl-C ---------------------------------------------------------------

// While it lives, Ctrl-C and the request to end stop Runner and set
// Interrupted, and a closed stdout is no reason to stop. The runner stops at
// once, even while the main thread is stuck on a stdout that nobody reads;
// the main thread learns of it through the watch's signal.
class TInterrupt_Guard {
public:
  TInterrupt_Guard(TThreadUpdateUDP &Runner, QObject *Context, bool &Interrupted) {
    Watch.Call_At_Once([](void *Data) noexcept { static_cast<TThreadUpdateUDP *>(Data)->Stop_From_Signal(); }, &Runner);
    QObject::connect(&Watch, &TInterrupt_Watch::Interrupted, Context, [&Runner, &Interrupted] {
      Interrupted = true;
      Runner.Stop();
    });
#ifndef _WIN32
    // A reader that goes away (uplinda-cli | head) must not end the run
    // with the device half written: what is printed then is lost, no more.
    std::signal(SIGPIPE, SIG_IGN);
#endif
  }
  TInterrupt_Guard(const TInterrupt_Guard &) = delete;
  TInterrupt_Guard &operator=(const TInterrupt_Guard &) = delete;

private:
  TInterrupt_Watch Watch;
};

// --- Reports from the runner thread to the main thread --------------------

struct TReport_Event {
  int Device = 0;
  TStatus_Report Report;
  std::int64_t Ms = 0;
  bool End = false;
};

class TReport_Queue {
public:
  TReport_Queue(QObject &Receiver_, std::function<void()> Drain_, std::size_t Devices)
      : Receiver(Receiver_), Drain(std::move(Drain_)), Last_Pushed(Devices) {
    Clock.start();
  }

  // Runner thread.
  void Push(const TReport_Event &Event) {
    bool Wake = false;
    {
      QMutexLocker Lock(&Guard);
      TStatus_Report &Last = Last_Pushed[static_cast<std::size_t>(Event.Device)];
      const bool Progress_Only = !Event.End && Same_Lines(Event.Report, Last);
      if (Progress_Only && Events.size() >= Most_Queued_Reports) {
        ++Dropped;
        return;
      }
      Last = Event.Report;
      // A change of status wakes the main thread at once; a progress step
      // only when the last round is a round ago (the main thread's
      // follow-up round takes the ones in between). So the engine thread
      // pays no wake-up per block, and an idle run wakes nobody.
      const bool Due = !Progress_Only || !Last_Take_Ms || Clock.elapsed() - *Last_Take_Ms >= Progress_Round_Ms;
      Wake = Due && !Wake_Pending;
      Wake_Pending = Wake_Pending || Wake;
      Events.push_back(Event);
    }
    if (Wake)
      QMetaObject::invokeMethod(&Receiver, Drain, Qt::QueuedConnection);
  }

  // Main thread. After a round that took something, the caller comes back
  // one round later for what arrived meanwhile.
  std::deque<TReport_Event> Take() {
    QMutexLocker Lock(&Guard);
    std::deque<TReport_Event> Taken;
    Taken.swap(Events);
    Wake_Pending = false;
    if (Taken.empty())
      Last_Take_Ms.reset();
    else
      Last_Take_Ms = Clock.elapsed();
    return Taken;
  }

private:
  QObject &Receiver;
  std::function<void()> Drain;
  QMutex Guard;
  std::deque<TReport_Event> Events;
  std::vector<TStatus_Report> Last_Pushed;
  bool Wake_Pending = false;
  QElapsedTimer Clock;
  std::optional<std::int64_t> Last_Take_Ms;  // none after a round that took nothing
  std::int64_t Dropped = 0;
};


// The job's devices and the runner's view of them.
struct TRun_Set {
  QStringList Devices;
  std::vector<TJob> Jobs;
  std::vector<TStatus_Report> Initial;
};

TRun_Set Run_Set_Of(const TJob &Job, const QStringList &Devices) {
  TRun_Set Set;
  if (Devices.isEmpty()) {
    Set.Devices << Job.Job_Settings.IP_Address_Dev;
    Set.Jobs.push_back(Job);
  } else {
    Set.Devices = Devices;
    for (const QString &Address : Devices)
      Set.Jobs.push_back(Job_For_Device(Job, Address));
  }
  for (TJob &J : Set.Jobs)
    Set.Initial.push_back(Check_Operation_List(J));
  return Set;
}

// The trace and the report are written after the run, but a name they
// cannot have stops the run before it begins: a folder or a socket in
// their place, a missing or read-only folder, a write-protected file. A
// device or FIFO is written into at the end.
bool Output_Ready(const QString &Name, const char *What, QTextStream &Err) {
  if (Name.isEmpty())
    return true;
  const TWrite_Target Target = Write_Target_Of(Name);
  QString Why = Target.Reason;
  if (Target.Kind == TWrite_Kind::New || Target.Kind == TWrite_Kind::Regular) {
    const QFileInfo Folder(QFileInfo(Target.Path).absolutePath());
    if (!Folder.isDir())
      Why = QStringLiteral("the folder %1 does not exist").arg(Native_Path(Folder.filePath()));
    else if (!Folder.isWritable())
      Why = QStringLiteral("the folder %1 is not writable").arg(Native_Path(Folder.filePath()));
    else if (Target.Kind == TWrite_Kind::Regular && !QFileInfo(Target.Path).permission(QFileDevice::WriteOwner))
      Why = QStringLiteral("the file is read-only");
  }
  if (Why.isEmpty())
    return true;
  Err << "uplinda-cli: cannot write the " << What << " " << Native_Path(Name) << ": " << Why << "\n";
  Err.flush();
  return false;
}

// Drives the runner from the main thread: reports through the queue to the
// display, Ctrl-C to the runner. Returns whether Ctrl-C stopped it.
bool Drive(TThreadUpdateUDP &Runner, TRun_View &Display, std::size_t Device_Count, TFile_Facts &Facts) {
  QEventLoop Loop;
  QObject Receiver;
  QElapsedTimer Since_Start;
  Since_Start.start();
  std::unique_ptr<TReport_Queue> Queue;
  // Progress steps are printed in rounds: one round more after each that
  // printed something, none while nothing comes.
  QTimer Round;
  Round.setSingleShot(true);
  const auto Drain = [&] {
    const std::deque<TReport_Event> Taken = Queue->Take();
    if (!Taken.empty() && !Round.isActive())
      Round.start(Progress_Round_Ms);
    for (const TReport_Event &E : Taken) {
      if (E.End)
        Display.Ended(E.Device, Runner.Outcome(E.Device).Last, End_Of(Runner.Outcome(E.Device), &Facts), E.Ms);
      else
        Display.Report(E.Device, E.Report, E.Ms);
    }
  };
  Queue = std::make_unique<TReport_Queue>(Receiver, Drain, Device_Count);
  // Set before start; called on the runner thread.
  Runner.Set_Report([&](int Device, const TStatus_Report &R) { Queue->Push({Device, R, Since_Start.elapsed(), false}); });
  Runner.Device_Ended = [&](int Device) {
    Queue->Push({Device, Runner.Outcome(Device).Last, Since_Start.elapsed(), true});
  };
  QObject::connect(&Round, &QTimer::timeout, &Receiver, Drain);
  bool Interrupted = false;
  QObject::connect(&Runner, &QThread::finished, &Loop, &QEventLoop::quit);
  {
    TInterrupt_Guard Guard(Runner, &Loop, Interrupted);
    Display.Started([&Runner, &Interrupted] {
      Interrupted = true;
      Runner.Stop();
    });
    Runner.start();
    Loop.exec();
    Runner.wait();
  }
  Drain();
  Display.Finish();
  return Interrupted;
}

// uplinda-cli's view: the printed lines of Cli_Display.
class TCli_View : public TRun_View {
public:
  TCli_View(QTextStream &Out_, TOutput_Form Form_, bool Many_) : Out(Out_), Form(Form_), Many(Many_) {}
  void Begin(const QStringList &Devices, const std::vector<const TJob *> &Jobs,
             const std::vector<TStatus_Report> &Initial) override {
    Display.emplace(Out, Form, Many, Devices, Jobs);
    Display->Begin(Initial);
  }
  void Report(int Device, const TStatus_Report &R, std::int64_t Ms) override { Display->Report(Device, R, Ms); }
  void Ended(int Device, const TStatus_Report &Last, const TDevice_End &End, std::int64_t Ms) override {
    Display->Ended(Device, Last, End, Ms);
  }
  void Finish() override { Display->Finish(); }

private:
  QTextStream &Out;
  TOutput_Form Form;
  bool Many;
  std::optional<TRun_Display> Display;
};

}  // namespace

TJob Job_For_Device(const TJob &Job, const QString &Address) {
  TJob Copy = Job;
  TJob_Settings &S = Copy.Job_Settings;
  const QString Old = S.IP_Address_Dev;
  S.IP_Address_Dev = Address;
  if (S.IP_Address_Dev_After_Start == Old)
    S.IP_Address_Dev_After_Start = Address;
  Copy.Read_Back_Tag = Address;
  // "bank.bin" of device 10.0.0.7 becomes "bank_10.0.0.7.bin".
  const auto Tagged = [&](const QString &File) {
    if (File.isEmpty())
      return File;
    const QFileInfo Info(File);
    const QString Suffix = Info.suffix();
    return Info.dir().filePath(Info.completeBaseName() + u'_' + Address +
                               (Suffix.isEmpty() ? QString() : u'.' + Suffix));
  };
  for (TOperation_List *List :
       {&Copy.Operation_List, &Copy.Operation_List_ESP32, &Copy.Operation_List_STM32, &Copy.Operation_List_IMXRT})
    for (TOperation &O : *List) {
      if (O.IP_Address == Old)
        O.IP_Address = Address;
      if (S.Read_Back_Job)
        O.FileName_Bank = Tagged(O.FileName_Bank);
    }
  if (S.Read_Back_Job) {
    S.FileName_Read_Back_PLC_Bank = Tagged(S.FileName_Read_Back_PLC_Bank);
    S.Control_FileName_Read_Back_PLC_Bank = Tagged(S.Control_FileName_Read_Back_PLC_Bank);
  }
  return Copy;
}

namespace {

// Descriptors of a run beyond those open at its start: the lock of every
// address it drives, held to its end; for each engine that runs at once
// its socket and two files (the image, or the read-back file, and both
// while they are compared); the shared port 2007; the report and its
// temporary file at the end; the wait of each runner thread.
constexpr std::int64_t Files_Per_Engine = 3;
constexpr std::int64_t Files_Per_Run = 3;

std::int64_t Descriptors_Needed(const TRun_Set &Set, const TCli_Run_Options &Options) {
  QStringList Driven;
  for (const TJob &J : Set.Jobs)
    Driven << Driven_Addresses(J);
  Driven.removeDuplicates();
  const std::int64_t At_Once =
      std::min<std::int64_t>(static_cast<std::int64_t>(Set.Jobs.size()), Options.Devices.isEmpty() ? 1 : Options.Parallel);
  return Driven.size() + At_Once * Files_Per_Engine + Files_Per_Run +
         TThreadUpdateUDP::Default_Threads(At_Once) * TThreadUpdateUDP::Descriptors_Per_Thread;
}

// The runner for the set's devices, ready to start; nothing (said on Err)
// when the run cannot start as it must.
std::unique_ptr<TThreadUpdateUDP> Ready_Runner(TRun_Set &Set, const TFixed_Requests &Requests,
                                               const TCli_Run_Options &Options, bool Trace, QTextStream &Err) {
  std::vector<TThreadUpdateUDP::TDevice> Devices;
  for (std::size_t I = 0; I < Set.Jobs.size(); ++I)
    Devices.push_back({&Set.Jobs[I], Set.Initial[I]});
  auto Runner = std::make_unique<TThreadUpdateUDP>(std::move(Devices), Requests, TDevice_Report(),
                                                   Options.Devices.isEmpty() ? 1 : Options.Parallel);
  Runner->Trace_On = Trace;
  Runner->Names = Options.Hosts.get();
  if (!Options.Local_Address.isEmpty())
    Runner->Local_Address = Socket_Address_Of(Options.Local_Address);
  QString Error;
  if (Runner->Prepare(Error))
    return Runner;
  Err << "uplinda-cli: " << Error << "\n";
  Err.flush();
  return nullptr;
}

// What the run had to do without, half-read files, strangers' datagrams.
void Print_Notes(const TRun_Set &Set, const TThreadUpdateUDP &Runner, bool Many, QTextStream &Err) {
  for (int D = 0; D < Set.Devices.size(); ++D) {
    const QString Who = Many ? Set.Devices[D] + QStringLiteral(": ") : QString();
    for (const QString &Warning : Runner.Outcome(D).Warnings)
      Err << "uplinda-cli: warning: " << Who << Warning << "\n";
    if (!Runner.Outcome(D).Partial_File.isEmpty())
      Err << "uplinda-cli: " << Who << "the read-back was not finished; what was read is in "
          << Runner.Outcome(D).Partial_File << "\n";
  }
  if (Runner.Dropped_Datagrams() > 0)
    Err << "uplinda-cli: " << Runner.Dropped_Datagrams() << " datagrams on port " << Udp_Port::Boot_Listen
        << " came from no device of the run and were dropped\n";
  Err.flush();
}

// One device: its own code, with the hint or the time it took.
int Single_Device_End(const TRun_Set &Set, const TThreadUpdateUDP &Runner, bool Interrupted, QTextStream &Human,
                      QTextStream &Err) {
  const TDevice_End End = End_Of(Runner.Outcome(0));
  const int Code = Interrupted ? Run_Exit::Interrupted : End.Exit_Code;
  if (Code != Run_Exit::OK)
    Err << "uplinda-cli: " << Failure_Advice(Code, Set.Jobs.front(), End) << "\n";
  else
    Human << "uplinda-cli: the update ended without error in " << End.Time_Ms << " ms\n";
  return Code;
}

// Many devices: the table, a hint per failed device; 0 only when all are OK.
int Many_Devices_End(const TRun_Set &Set, const TThreadUpdateUDP &Runner, bool Interrupted, QTextStream &Human,
                     QTextStream &Err) {
  Print_Table(Human, Set.Devices, Runner);
  int Code = Run_Exit::OK;
  for (int D = 0; D < Set.Devices.size(); ++D) {
    const TDevice_End End = End_Of(Runner.Outcome(D));
    if (End.Result == Result_Failed)
      Err << "uplinda-cli: " << Set.Devices[D] << ": "
          << Failure_Advice(End.Exit_Code, Set.Jobs[static_cast<std::size_t>(D)], End) << "\n";
    if (End.Exit_Code != Run_Exit::OK)
      Code = Run_Exit::Some_Devices_Failed;
  }
  if (Interrupted) {
    Err << "uplinda-cli: " << Failure_Advice(Run_Exit::Interrupted, Set.Jobs.front()) << "\n";
    Code = Run_Exit::Interrupted;
  }
  return Code;
}

// A job for many devices must fit them all: nothing when it does, else the
// exit code, with the reason on Err.
std::optional<int> Refusal_For_Many(const TJob &Job, const TCli_Run_Options &Options,
                                    const QStringList &Configurations, QTextStream &Err) {
  if (Options.Devices.isEmpty())
    return std::nullopt;
  const TJob_Settings &S = Job.Job_Settings;
  if (S.Change_Parameters_In_Struct_2k) {
    Err << "uplinda-cli: a parameter-change job gives one device its new settings; it cannot run with --devices\n";
    Err.flush();
    return Run_Exit::Cannot_Start;
  }
  if (S.IP_Address_Dev_After_Start != S.IP_Address_Dev) {
    Err << "uplinda-cli: the job moves its device to " << S.IP_Address_Dev_After_Start
        << " after the start; with --devices every device would move there\n";
    Err.flush();
    return Run_Exit::Cannot_Start;
  }
  if (!Configurations.isEmpty() && Options.Configuration == TConfiguration_Mode::Refuse) {
    Err << "uplinda-cli: the configuration image " << QDir::toNativeSeparators(Configurations.first())
        << " holds the device's own IP address, so written as it is every device would answer on that one "
           "address; give --keep-addresses to write each device's own address into its copy, or "
           "--same-configuration to write the image as it is into every device\n";
    Err.flush();
    return Run_Exit::Job_Refused;
  }
  return std::nullopt;
}

// One run of a job, in the order it goes: prepared (everything that can
// stop it comes before its first datagram), started and watched on the
// view, reported, and ended with its exit code.
class TJob_Run {
public:
  TJob_Run(TJob &Job_, const TCli_Run_Options &Options_, QTextStream &Out, QTextStream &Err_)
      : Job(Job_), Options(Options_), Many(!Options_.Devices.isEmpty()), Trace(!Options_.Trace_File.isEmpty()),
        Human(Options_.Form == TOutput_Form::Json ? Err_ : Out), Err(Err_) {}

  // Nothing when the run may start; else its exit code, with the reason on Err.
  std::optional<int> Prepare(const QString &Program_Path) {
    const QStringList Configurations = Many ? Configuration_Images(Job) : QStringList();
    if (const std::optional<int> Refused = Refusal_For_Many(Job, Options, Configurations, Err))
      return Refused;
    Requests = Set_Request_Array(Program_Path);
    Set = Run_Set_Of(Job, Options.Devices);
    if (!Configurations.isEmpty() && Options.Configuration == TConfiguration_Mode::Keep_Addresses &&
        !Make_Configuration_Copies())
      return Run_Exit::Cannot_Start;
    if (!Output_Ready(Options.Trace_File, "trace", Err) || !Output_Ready(Options.Report_File, "report", Err) ||
        !Enough_Files())
      return Run_Exit::Cannot_Start;
    Runner = Ready_Runner(Set, Requests, Options, Trace, Err);
    if (!Runner)
      return Run_Exit::Cannot_Start;
    // From here on a name is shown with the address it resolved to.
    for (int D = 0; D < Set.Devices.size(); ++D)
      Set.Devices[D] = Runner->Outcome(D).Device;
    Say_Start_Warnings();
    return std::nullopt;
  }

  void Start(TRun_View &Display) {
    std::vector<const TJob *> Jobs;
    for (const TJob &J : Set.Jobs)
      Jobs.push_back(&J);
    Times = {Job.File_Name, Facts.Of(Job.File_Name).Sha256, QDateTime::currentDateTime(), {}, {}};
    Note_Images_Sent();
    Display.Begin(Set.Devices, Jobs, Set.Initial);
  }

  void Watch(TRun_View &Display) {
    Times.Runner_Start = QDateTime::currentDateTime();
    Interrupted = Drive(*Runner, Display, Set.Jobs.size(), Facts);
    Times.End = QDateTime::currentDateTime();
  }

  // What the run did and left, the trace, and the end line or the table;
  // returns the code the devices' ends give.
  int Report() {
    Print_Notes(Set, *Runner, Many, Err);
    Trace_Whole = !Trace || Write_Trace(Options.Trace_File, Warnings, Set.Devices, *Runner, Err);
    const int Code = Many ? Many_Devices_End(Set, *Runner, Interrupted, Human, Err)
                          : Single_Device_End(Set, *Runner, Interrupted, Human, Err);
    Human.flush();
    Say_Losses();
    return Code;
  }

  // A run that did all it was asked ends with 0, and only such a run: a
  // trace or report asked for and not written whole is no success.
  int End(int Code) {
    const auto Not_Whole = [&](const char *What) {
      if (Code != Run_Exit::OK)
        return;
      Err << "uplinda-cli: the update ended without error, but the " << What << " is not whole: exit code "
          << Run_Exit::Output_Not_Written << "\n";
      Code = Run_Exit::Output_Not_Written;
    };
    if (!Trace_Whole)
      Not_Whole("trace");
    if (!Options.Report_File.isEmpty() &&
        !Write_Report(Options.Report_File, Times, Set.Devices, Set.Jobs, *Runner, Facts, Code, Err))
      Not_Whole("report");
    Err.flush();
    return Code;
  }

private:
  bool Make_Configuration_Copies() {
    QString Error;
    if (!Copies.Make(Set.Jobs, *Options.Hosts, Error)) {
      Err << "uplinda-cli: " << Error << "\n";
      Err.flush();
      return false;
    }
    Err << "uplinda-cli: each device's configuration image carries that device's own address "
           "(the report names it)\n";
    Err.flush();
    return true;
  }

  // Refused before the first datagram: a device must not be put into its
  // boot loader and then lost for want of a file.
  bool Enough_Files() {
    const QString Shortfall = File_Limit_Shortfall(Descriptors_Needed(Set, Options));
    if (Shortfall.isEmpty())
      return true;
    Err << "uplinda-cli: the run " << Shortfall << " (ulimit -n); raise the limit"
        << (Many ? " or run fewer devices at once with --parallel" : "") << "\n";
    Err.flush();
    return false;
  }

  // What the job writes where it is odd but allowed: said before the run
  // begins, and again at the head of the trace.
  void Say_Start_Warnings() {
    Warnings = Start_Warnings(Job);
    for (const QString &Warning : Warnings)
      Err << "uplinda-cli: warning: " << Warning << "\n";
    Err.flush();
  }

  // The images as they are sent: what the report says went into the devices.
  void Note_Images_Sent() {
    const TJob_Settings &S = Job.Job_Settings;
    if (S.Read_Back_Job || S.Change_Parameters_In_Struct_2k)
      return;
    for (const TJob &J : Set.Jobs)
      for (const TOperation_List *List :
           {&J.Operation_List, &J.Operation_List_ESP32, &J.Operation_List_STM32, &J.Operation_List_IMXRT})
        for (const TOperation &O : *List)
          Facts.Of(O.FileName_Bank);
  }

  void Say_Losses() {
    std::vector<TRound_Trip_Counts> Totals;
    for (int D = 0; D < Set.Devices.size(); ++D)
      Totals.push_back(Runner->Outcome(D).Stats.Totals());
    if (const QString Lossy = Lossy_Summary(Set.Devices, Totals); !Lossy.isEmpty())
      Err << "uplinda-cli: " << Lossy << "\n";
  }

  TJob &Job;
  const TCli_Run_Options &Options;
  const bool Many;
  const bool Trace;
  QTextStream &Human;  // the end line or table: the output, or the error stream beside JSON lines
  QTextStream &Err;
  TFixed_Requests Requests;  // the runner reads them while it runs
  TRun_Set Set;
  // Removed at the end of the run, after the runner that reads them.
  TConfiguration_Copies Copies;
  std::unique_ptr<TThreadUpdateUDP> Runner;
  QStringList Warnings;
  TFile_Facts Facts;
  TRun_Facts Times;
  bool Interrupted = false;
  bool Trace_Whole = true;
};

}  // namespace

int Run_Job(TJob &Job, const QString &Program_Path, const TCli_Run_Options &Options, QTextStream &Out,
            QTextStream &Err) {
  TCli_View View(Out, Options.Form, !Options.Devices.isEmpty());
  return Run_Job(Job, Program_Path, Options, View, Out, Err);
}

int Run_Job(TJob &Job, const QString &Program_Path, const TCli_Run_Options &Options, TRun_View &Display,
            QTextStream &Out, QTextStream &Err) {
  TJob_Run Run(Job, Options, Out, Err);
  if (const std::optional<int> Refused = Run.Prepare(Program_Path))
    return *Refused;
  Run.Start(Display);
  Run.Watch(Display);
  return Run.End(Run.Report());
}
