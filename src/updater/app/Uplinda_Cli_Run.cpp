#include "updater/app/Uplinda_Cli_Run.h"

#include "updater/engine/Text_Transfer.h"
#include "updater/job/Initial_Status.h"
#include "updater/job/Request_Array.h"
#include "updater/job/Status_Lines.h"
#include "updater/protocol/Endpoints.h"
#include "updater/runner/UThreadUpdateUDP.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSaveFile>
#include <QSocketNotifier>

#include <atomic>
#include <cstring>
#include <csignal>
#include <deque>
#include <unistd.h>

namespace {

// Reports waiting for the main thread beyond this many: further progress
// steps are dropped (status changes never are), so a stdout that nobody
// reads never stalls an engine and never fills the memory.
constexpr std::size_t Most_Queued_Reports = 4096;
// A probe of a folder writes this much, so that a full disk shows.
constexpr qint64 Probe_Bytes = 64 * 1024;

const QString Result_OK = QStringLiteral("OK");
const QString Result_Failed = QStringLiteral("failed");
const QString Result_Unfinished = QStringLiteral("unfinished");

// --- Ctrl-C ---------------------------------------------------------------

int Interrupt_Pipe[2] = {-1, -1};
std::atomic<TThreadUpdateUDP *> Interrupt_Target{nullptr};

void On_Interrupt(int) {
  // The runner stops at once, even while the main thread is stuck on a
  // stdout that nobody reads; the main thread learns of it through the pipe.
  if (TThreadUpdateUDP *Runner = Interrupt_Target.load())
    Runner->Stop_From_Signal();
  const char Byte = 1;
  [[maybe_unused]] const ssize_t Written = write(Interrupt_Pipe[1], &Byte, 1);
}

// While it lives, SIGINT and SIGTERM stop Runner and set Interrupted.
class TInterrupt_Guard {
public:
  TInterrupt_Guard(TThreadUpdateUDP &Runner, QObject *Context, bool &Interrupted) {
    if (pipe(Interrupt_Pipe) != 0)
      return;
    Interrupt_Target = &Runner;
    Notifier = std::make_unique<QSocketNotifier>(Interrupt_Pipe[0], QSocketNotifier::Read);
    QObject::connect(Notifier.get(), &QSocketNotifier::activated, Context, [&Runner, &Interrupted] {
      char Byte = 0;
      [[maybe_unused]] const ssize_t Read = read(Interrupt_Pipe[0], &Byte, 1);
      Interrupted = true;
      Runner.Stop();
    });
    std::signal(SIGINT, On_Interrupt);
    std::signal(SIGTERM, On_Interrupt);
  }
  ~TInterrupt_Guard() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    Interrupt_Target = nullptr;
    Notifier.reset();
    if (Interrupt_Pipe[0] >= 0) {
      close(Interrupt_Pipe[0]);
      close(Interrupt_Pipe[1]);
      Interrupt_Pipe[0] = Interrupt_Pipe[1] = -1;
    }
  }
  TInterrupt_Guard(const TInterrupt_Guard &) = delete;
  TInterrupt_Guard &operator=(const TInterrupt_Guard &) = delete;

private:
  std::unique_ptr<QSocketNotifier> Notifier;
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
      : Receiver(Receiver_), Drain(std::move(Drain_)), Last_Pushed(Devices) {}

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
      Wake = Events.empty();
      Events.push_back(Event);
    }
    if (Wake)
      QMetaObject::invokeMethod(&Receiver, Drain, Qt::QueuedConnection);
  }

  // Main thread.
  std::deque<TReport_Event> Take() {
    QMutexLocker Lock(&Guard);
    std::deque<TReport_Event> Taken;
    Taken.swap(Events);
    return Taken;
  }

private:
  QObject &Receiver;
  std::function<void()> Drain;
  QMutex Guard;
  std::deque<TReport_Event> Events;
  std::vector<TStatus_Report> Last_Pushed;
  std::int64_t Dropped = 0;
};

// --- Trace ----------------------------------------------------------------

// Hex and printable text of a datagram.
QString Dump(const QByteArray &Bytes) {
  QString Printable;
  Printable.reserve(Bytes.size());
  for (char C : Bytes)
    Printable += (C >= 0x20 && C < 0x7F) ? QChar(C) : QChar(u'.');
  return QStringLiteral("%1 bytes  %2  |%3|")
      .arg(Bytes.size())
      .arg(QString::fromLatin1(Bytes.toHex(' ').toUpper()), Printable);
}

// Every device's datagrams, a section each, formatted after the run.
bool Write_Trace(QFile &File, const QStringList &Devices, const TThreadUpdateUDP &Runner, QTextStream &Err) {
  QTextStream T(&File);
  for (int D = 0; D < Devices.size(); ++D) {
    T << "== device " << Devices[D] << " ==\n";
    for (const TTrace_Record &R : Runner.Outcome(D).Trace) {
      T << QString::number(static_cast<double>(R.Ns) / 1e6, 'f', 3).rightJustified(12) << " ms  "
        << (!R.Sent ? "got from " : R.Send_Error == 0 ? "sent to  " : "NOT sent to ") << Dotted(R.Peer) << ":"
        << R.Port << "  " << Dump(R.Bytes);
      if (R.Send_Error != 0)
        T << "  (" << System_Reason(R.Send_Error) << ")";
      T << "\n";
    }
  }
  if (Runner.Dropped_Datagrams() > 0)
    T << "== dropped " << Runner.Dropped_Datagrams() << " datagrams on port " << Udp_Port::Boot_Listen
      << " from no device of the run ==\n";
  T.flush();
  File.flush();
  if (File.error() != QFileDevice::NoError || T.status() != QTextStream::Ok) {
    Err << "uplinda-cli: the trace " << File.fileName() << " could not be written whole: " << File.errorString()
        << "\n";
    Err.flush();
    return false;
  }
  return true;
}

// --- Local causes of a failure --------------------------------------------

// Empty when File can be written in place (a new one in its folder, with
// room for a block); else the system's reason.
QString Write_Problem(const QString &File) {
  const QFileInfo Info(File);
  if (Info.exists()) {
    QFile F(File);
    if (Info.isDir())
      return QStringLiteral("it is a folder");
    if (!F.open(QIODevice::ReadWrite))
      return F.errorString();
  }
  QFile Probe(Info.dir().filePath(QStringLiteral(".uplinda-probe-%1").arg(QCoreApplication::applicationPid())));
  if (!Probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
    return Probe.errorString();
  const bool Written = Probe.write(QByteArray(Probe_Bytes, '\0')) == Probe_Bytes && Probe.flush();
  const QString Reason = Probe.errorString();
  Probe.close();
  Probe.remove();
  return Written ? QString() : Reason;
}

std::vector<const TOperation *> All_Operations(const TJob &Job) {
  std::vector<const TOperation *> All;
  for (const TOperation_List *List :
       {&Job.Operation_List, &Job.Operation_List_ESP32, &Job.Operation_List_STM32, &Job.Operation_List_IMXRT})
    for (const TOperation &O : *List)
      All.push_back(&O);
  return All;
}

// "the image file X cannot be read: reason", or empty.
QString Unreadable_Image(const TJob &Job) {
  if (Job.Job_Settings.Read_Back_Job || Job.Job_Settings.Change_Parameters_In_Struct_2k)
    return QString();
  for (const TOperation *O : All_Operations(Job)) {
    QFile F(O->FileName_Bank);
    if (!F.open(QIODevice::ReadOnly))
      return QStringLiteral("the image file %1 cannot be read: %2").arg(O->FileName_Bank, F.errorString());
  }
  return QString();
}

// "the read-back file X cannot be written: reason", or empty.
QString Unwritable_File(const TJob &Job) {
  QStringList Files;
  const TJob_Settings &S = Job.Job_Settings;
  if (S.Read_Back_Job) {
    for (const TOperation *O : All_Operations(Job))
      Files << O->FileName_Bank;
    if (!S.Control_FileName_Read_Back_PLC_Bank.isEmpty())
      Files << S.Control_FileName_Read_Back_PLC_Bank;
  } else if (!S.Change_Parameters_In_Struct_2k) {
    for (const TOperation *O : All_Operations(Job))
      if (O->ReadBack)
        Files << Read_Back_Path_For(O->FileName_Bank, Job.Read_Back_Tag);
  }
  for (const QString &File : Files) {
    const QString Problem = Write_Problem(File);
    if (!Problem.isEmpty()) {
      const bool Control = File == S.Control_FileName_Read_Back_PLC_Bank;
      return QStringLiteral("the %1 file %2 cannot be written: %3")
          .arg(Control ? QStringLiteral("control") : QStringLiteral("read-back"), File, Problem);
    }
  }
  return QString();
}

// "UDP ports 10000 and 2008", each port the job uses once.
QString Ports_Used(const TJob_Settings &S) {
  QStringList Ports;
  for (const std::uint16_t Port : {S.Application_Port, S.Boot_Port, S.Boot_Port_Sec})
    if (Port != 0 && !Ports.contains(QString::number(Port)))
      Ports << QString::number(Port);
  if (Ports.size() == 1)
    return QStringLiteral("UDP port ") + Ports.first();
  const QString Last = Ports.takeLast();
  return QStringLiteral("UDP ports ") + Ports.join(QStringLiteral(", ")) + QStringLiteral(" and ") + Last;
}

// --- One device's end -----------------------------------------------------

TDevice_End End_Of(const TDevice_Outcome &O) {
  TDevice_End End;
  if (!O.Started || !O.Ended_Itself) {
    End.Result = Result_Unfinished;
    End.Exit_Code = Run_Exit::Interrupted;
  } else {
    End.Exit_Code = Exit_Code_Of(O.Last);
    End.Result = End.Exit_Code == Run_Exit::OK ? Result_OK : Result_Failed;
  }
  End.Time_Ms = O.Started ? O.End_Ms - O.Start_Ms : 0;
  End.Bytes_Written = O.Bytes_Written;
  End.Bytes_Read = O.Bytes_Read;
  End.Partial_File = O.Partial_File;
  return End;
}

void Print_Table(QTextStream &T, const QStringList &Devices, const TThreadUpdateUDP &Runner) {
  const auto Row = [](const QStringList &Cells) {
    static constexpr int Widths[] = {16, 24, 26, 26, 5, 9, 10, 10};
    QString Line;
    for (int I = 0; I < Cells.size(); ++I)
      Line += I < Cells.size() - 1 ? Cells[I].leftJustified(Widths[I]) + u' ' : Cells[I];
    return Line;
  };
  T << Row({QStringLiteral("DEVICE"), QStringLiteral("INIT"), QStringLiteral("FIRMWARE"), QStringLiteral("PROJECT"),
            QStringLiteral("EXIT"), QStringLiteral("TIME s"), QStringLiteral("WRITTEN"), QStringLiteral("READ")})
    << "\n";
  int OK = 0;
  QStringList Unfinished;
  for (int D = 0; D < Devices.size(); ++D) {
    const TDevice_Outcome &O = Runner.Outcome(D);
    const TDevice_End End = End_Of(O);
    if (End.Result == Result_OK)
      ++OK;
    if (End.Result == Result_Unfinished)
      Unfinished << Devices[D];
    T << Row({Devices[D], Init_Look(O.Last.Status_Init).Text, Firmware_Look(O.Last.Status_Firmware).Text,
              Project_Look(O.Last.Status_Project).Text, QString::number(End.Exit_Code),
              QString::number(static_cast<double>(End.Time_Ms) / 1000.0, 'f', 1), QString::number(End.Bytes_Written),
              QString::number(End.Bytes_Read)})
      << "\n";
  }
  T << OK << " of " << Devices.size() << " devices OK";
  if (!Unfinished.isEmpty())
    T << "; unfinished: " << Unfinished.join(QStringLiteral(", "));
  T << "\n";
  T.flush();
}

bool Write_Report(const QString &File_Name, const QStringList &Devices, const std::vector<TJob> &Jobs,
                  const TThreadUpdateUDP &Runner, int Code, QTextStream &Err) {
  QJsonArray List;
  QJsonArray Unfinished;
  for (int D = 0; D < Devices.size(); ++D) {
    const TDevice_Outcome &O = Runner.Outcome(D);
    const TDevice_End End = End_Of(O);
    QJsonObject Entry = Status_Json(O.Last);
    Entry.insert(QStringLiteral("device"), Devices[D]);
    Entry.insert(QStringLiteral("result"), End.Result);
    Entry.insert(QStringLiteral("exit_code"), End.Exit_Code);
    Entry.insert(QStringLiteral("time_ms"), static_cast<qint64>(End.Time_Ms));
    Entry.insert(QStringLiteral("bytes_written"), static_cast<qint64>(End.Bytes_Written));
    Entry.insert(QStringLiteral("bytes_read"), static_cast<qint64>(End.Bytes_Read));
    if (!End.Partial_File.isEmpty())
      Entry.insert(QStringLiteral("partial_file"), End.Partial_File);
    if (End.Exit_Code != Run_Exit::OK)
      Entry.insert(QStringLiteral("advice"), Failure_Advice(End.Exit_Code, Jobs[static_cast<std::size_t>(D)]));
    List.append(Entry);
    if (End.Result == Result_Unfinished)
      Unfinished.append(Devices[D]);
  }
  const QJsonObject Report{{QStringLiteral("devices"), List},
                           {QStringLiteral("unfinished"), Unfinished},
                           {QStringLiteral("exit_code"), Code},
                           {QStringLiteral("dropped_datagrams"), static_cast<qint64>(Runner.Dropped_Datagrams())}};
  QSaveFile File(File_Name);
  if (File.open(QIODevice::WriteOnly) && File.write(QJsonDocument(Report).toJson()) >= 0 && File.commit())
    return true;
  Err << "uplinda-cli: cannot write the report " << File_Name << ": " << File.errorString() << "\n";
  Err.flush();
  return false;
}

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

// The trace file, opened before the run so that a bad name stops it at once.
bool Open_Trace(QFile &File, const QString &Name, QTextStream &Err) {
  if (Name.isEmpty())
    return true;
  File.setFileName(Name);
  if (File.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
    return true;
  Err << "uplinda-cli: cannot write the trace " << Name << ": " << File.errorString() << "\n";
  Err.flush();
  return false;
}

// Drives the runner from the main thread: reports through the queue to the
// display, Ctrl-C to the runner. Returns whether Ctrl-C stopped it.
bool Drive(TThreadUpdateUDP &Runner, TRun_Display &Display, std::size_t Device_Count) {
  QEventLoop Loop;
  QObject Receiver;
  QElapsedTimer Since_Start;
  Since_Start.start();
  std::unique_ptr<TReport_Queue> Queue;
  const auto Drain = [&] {
    for (const TReport_Event &E : Queue->Take()) {
      if (E.End)
        Display.Ended(E.Device, Runner.Outcome(E.Device).Last, End_Of(Runner.Outcome(E.Device)), E.Ms);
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
  bool Interrupted = false;
  QObject::connect(&Runner, &QThread::finished, &Loop, &QEventLoop::quit);
  {
    TInterrupt_Guard Guard(Runner, &Loop, Interrupted);
    Runner.start();
    Loop.exec();
    Runner.wait();
  }
  Drain();
  Display.Finish();
  return Interrupted;
}

}  // namespace

int Exit_Code_Of(const TStatus_Report &Last) {
  switch (Last.Status_Init) {
  case Init_Code::OK:
    break;
  case Init_Code::Device_Not_Found:
    return Run_Exit::Device_Not_Found;
  case Init_Code::Protection:
    return Run_Exit::Protection_Refused;
  case Init_Code::IO_Link_Channel_TimeOut:
  case Init_Code::IO_Link_Channel_Error:
    return Run_Exit::IO_Link_Error;
  default:
    return Run_Exit::Not_Finished;
  }
  // The firmware line is looked at first: the first line in error decides.
  for (const std::uint8_t Line : {Last.Status_Firmware, Last.Status_Project}) {
    switch (Line) {
    case Bank_Code::Not_Used:
    case Bank_Code::OK:
      continue;
    case Bank_Code::File_Not_Found:
      return Run_Exit::File_Not_Found;
    case Bank_Code::Error:
      return Run_Exit::Transfer_Error;
    case Bank_Code::Error_After_Read:
      return Run_Exit::Error_After_Read;
    case Firmware_Code::Protection:  // also Project_Code::Erase_Memory, which no run ends on
    case Project_Code::Protection:
      return Run_Exit::Protection_Refused;
    default:
      return Run_Exit::Not_Finished;
    }
  }
  return Run_Exit::OK;
}

QString Failure_Advice(int Exit_Code, const TJob &Job) {
  const TJob_Settings &S = Job.Job_Settings;
  switch (Exit_Code) {
  case Run_Exit::Device_Not_Found:
    return QStringLiteral("The device at %1 did not answer: check the address, that this PC is in the device's "
                          "subnet, that %2 are not blocked by a firewall, and that the device is powered.")
        .arg(S.IP_Address_Dev, Ports_Used(S));
  case Run_Exit::Protection_Refused:
    return QStringLiteral(
        "The device's protection value is not one this job may write: the images are for another "
        "device model or variant; use the images meant for this device.");
  case Run_Exit::File_Not_Found: {
    const QString Cause = Unreadable_Image(Job);
    if (!Cause.isEmpty())
      return QStringLiteral("Nothing was written from this image: %1; check the paths in the job "
                            "(uplinda-cli --check shows them).")
          .arg(Cause);
    return QStringLiteral("An image file named in the job does not exist or cannot be read: check "
                          "the paths in the job (uplinda-cli --check shows them).");
  }
  case Run_Exit::Transfer_Error:
  case Run_Exit::Not_Finished: {
    const QString Cause = Unwritable_File(Job);
    if (!Cause.isEmpty())
      return QStringLiteral("The run stopped on this PC, not at the device: %1; free the file or its folder "
                            "(space, permissions) and run the job again.")
          .arg(Cause);
    if (Exit_Code == Run_Exit::Not_Finished)
      return QStringLiteral("The run ended before every operation was done; run the job again, with "
                            "--trace FILE to record what the device answered.");
    return QStringLiteral("The transfer stopped after its tries ran out: the connection to the "
                          "device was lost or the device refused the data; check the network and "
                          "the device's power, then run the job again.");
  }
  case Run_Exit::Error_After_Read:
    return QStringLiteral("The image read back from the device differs from the file: the flash "
                          "may be worn or the transfer disturbed; run the job again, and replace "
                          "the device if it fails again.");
  case Run_Exit::IO_Link_Error:
    return QStringLiteral("The IO-Link channel to the device could not be opened: check the "
                          "channel number in the job and the IO-Link wiring.");
  case Run_Exit::Interrupted:
    return QStringLiteral("Interrupted: the device may hold a partly written image; run the job "
                          "again to complete it.");
  default:
    return QString();
  }
}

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

int Run_Job(TJob &Job, const QString &Program_Path, const TCli_Run_Options &Options, QTextStream &Out,
            QTextStream &Err) {
  const bool Many = !Options.Devices.isEmpty();
  if (Many && Job.Job_Settings.Change_Parameters_In_Struct_2k) {
    Err << "uplinda-cli: a parameter-change job gives one device its new settings; it cannot run with --devices\n";
    Err.flush();
    return Run_Exit::Cannot_Start;
  }
  const TFixed_Requests Requests = Set_Request_Array(Program_Path);
  TRun_Set Set = Run_Set_Of(Job, Options.Devices);
  QFile Trace_File;
  if (!Open_Trace(Trace_File, Options.Trace_File, Err))
    return Run_Exit::Cannot_Start;

  std::vector<TThreadUpdateUDP::TDevice> Devices;
  std::vector<const TJob *> Jobs;
  for (std::size_t I = 0; I < Set.Jobs.size(); ++I) {
    Devices.push_back({&Set.Jobs[I], Set.Initial[I]});
    Jobs.push_back(&Set.Jobs[I]);
  }
  TThreadUpdateUDP Runner(std::move(Devices), Requests, {}, Many ? Options.Parallel : 1);
  Runner.Trace_On = Trace_File.isOpen();
  if (!Options.Local_Address.isEmpty())
    Runner.Local_Address = Socket_Address_Of(Options.Local_Address);
  QString Error;
  if (!Runner.Prepare(Error)) {
    Err << "uplinda-cli: " << Error << "\n";
    Err.flush();
    return Run_Exit::Cannot_Start;
  }

  QTextStream &Human = Options.Form == TOutput_Form::Json ? Err : Out;
  TRun_Display Display(Out, Options.Form, Many, Set.Devices, Jobs);
  Display.Begin(Set.Initial);
  const bool Interrupted = Drive(Runner, Display, Set.Jobs.size());

  for (int D = 0; D < Set.Devices.size(); ++D) {
    for (const QString &Warning : Runner.Outcome(D).Warnings)
      Err << "uplinda-cli: warning: " << (Many ? Set.Devices[D] + QStringLiteral(": ") : QString()) << Warning << "\n";
    if (!Runner.Outcome(D).Partial_File.isEmpty())
      Err << "uplinda-cli: " << (Many ? Set.Devices[D] + QStringLiteral(": ") : QString())
          << "the read-back was not finished; what was read is in " << Runner.Outcome(D).Partial_File << "\n";
  }
  if (Runner.Dropped_Datagrams() > 0)
    Err << "uplinda-cli: " << Runner.Dropped_Datagrams() << " datagrams on port " << Udp_Port::Boot_Listen
        << " came from no device of the run and were dropped\n";
  Err.flush();
  if (Trace_File.isOpen())
    Write_Trace(Trace_File, Set.Devices, Runner, Err);

  int Code = Run_Exit::OK;
  if (Many) {
    Print_Table(Human, Set.Devices, Runner);
    for (int D = 0; D < Set.Devices.size(); ++D) {
      const TDevice_End End = End_Of(Runner.Outcome(D));
      if (End.Result == Result_Failed)
        Err << "uplinda-cli: " << Set.Devices[D] << ": " << Failure_Advice(End.Exit_Code, Set.Jobs[static_cast<std::size_t>(D)]) << "\n";
      if (End.Exit_Code != Run_Exit::OK)
        Code = Run_Exit::Some_Devices_Failed;
    }
    if (Interrupted)
      Code = Run_Exit::Interrupted;
  } else {
    const TDevice_End End = End_Of(Runner.Outcome(0));
    Code = Interrupted ? Run_Exit::Interrupted : End.Exit_Code;
    if (Code != Run_Exit::OK)
      Err << "uplinda-cli: " << Failure_Advice(Code, Set.Jobs.front()) << "\n";
    else
      Human << "uplinda-cli: the update ended without error in " << End.Time_Ms << " ms\n";
  }
  if (Interrupted && Many)
    Err << "uplinda-cli: " << Failure_Advice(Run_Exit::Interrupted, Job) << "\n";
  Err.flush();
  Human.flush();
  if (!Options.Report_File.isEmpty())
    Write_Report(Options.Report_File, Set.Devices, Set.Jobs, Runner, Code, Err);
  return Code;
}
