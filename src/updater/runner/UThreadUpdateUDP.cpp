#include "updater/runner/UThreadUpdateUDP.h"

#include "common/Clock.h"
#include "updater/engine/Datagram_Io.h"
#include "updater/engine/Update_Engine.h"
#include "updater/protocol/Endpoints.h"
#include "updater/protocol/Replies.h"

#include <QFileInfo>
#include <QHostAddress>

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>

namespace {

// Closing waits this long for the engines to end their pass and close files.
constexpr unsigned long Thread_End_Wait_Ms = 5'000;
// A deadline further off is slept towards in steps of this.
constexpr std::int64_t Longest_Sleep_Ms = 60'000;
// One engine runs at most this many passes in a row before the others get
// their turn; one socket gives at most this many datagrams per wake.
constexpr int Passes_In_A_Row = 64;
constexpr int Datagrams_Per_Wake = 256;

}  // namespace

struct TThreadUpdateUDP::TBoot_Listener {
  TIpv4 Local = 0;
  TUdp_Socket Socket;
};

struct TThreadUpdateUDP::TSlot {
  enum class TState { Waiting, Running, Ended };
  int Index = 0;
  TJob *Job = nullptr;
  // What the engine runs: Job with every host its address.
  TJob Engine_Job;
  QString Unresolved;
  TStatus_Report Initial;
  TIpv4 Local = 0;
  TBoot_Listener *Listener = nullptr;  // the port 2007 of this device's local address
  bool Listening = false;              // the engine takes datagrams from it
  std::unique_ptr<TDevice_Io> Io;
  std::unique_ptr<TUpdate_Engine> Engine;
  TState State = TState::Waiting;
  // The engine's next deadline as its last passes left it; the lowest
  // value when its run has ended and the slot waits to be closed.
  std::int64_t Deadline = 0;
  TDevice_Outcome Outcome;
  bool Reported = false;  // the engine has made a report
  QByteArray Buffer;
  // The sender of the last datagram, as the engine takes it.
  TIpv4 Last_Sender = 0;
  std::optional<QHostAddress> Sender_Address;
};

// One engine's endpoint: its own ephemeral socket, and a share of the run's
// port 2007 by sender.
class TThreadUpdateUDP::TDevice_Io : public Datagram_Io {
public:
  TDevice_Io(TThreadUpdateUDP &Runner_, TSlot &Slot_) : Runner(Runner_), Slot(Slot_) {}

  bool Open(bool Listen_Boot_Port) override {
    QString Error;
    if (!Socket.Bind(Slot.Local, 0, Error)) {
      Runner.Warn(Slot, QStringLiteral("no local UDP port can be bound on %1 (%2)").arg(Dotted(Slot.Local), Error));
      return false;
    }
    if (Listen_Boot_Port) {
      if (Slot.Listener == nullptr || !Slot.Listener->Socket.Is_Open()) {
        Runner.Warn(Slot, QStringLiteral("local UDP port %1 on %2 is not ours, so the replies of a loader on "
                                         "port %1 cannot arrive")
                              .arg(Udp_Port::Boot_Listen)
                              .arg(Dotted(Slot.Local)));
        Socket.Close();
        return false;
      }
      Slot.Listening = true;
    }
    return true;
  }

  TSend_Result Send(const QString &Host, std::uint16_t Port, const QByteArray &Datagram) override {
    if (Host != Last_Host) {
      Last_Host = Host;
      Last_Address = Socket_Address_Of(Host);
    }
    // On loopback the send call itself delivers the datagram into the
    // receiver's socket and wakes the receiver: the trace keeps its length
    // apart from the updater's own time.
    const std::int64_t Called = Runner.Trace_On ? Runner.Now_Ns() : 0;
    const int Error =
        Last_Address ? Socket.Send_To(*Last_Address, Port, Datagram.constData(), Datagram.size()) : No_Destination_Error;
    if (Runner.Trace_On) {
      const std::int64_t Returned = Runner.Now_Ns();
      Slot.Outcome.Trace.push_back(
          {Returned, Returned - Called, true, Last_Address.value_or(0), Port, Error, Datagram});
    }
    if (Error == 0)
      return TSend_Result::Done();
    return TSend_Result::Failed(Last_Address ? System_Reason(Error)
                                             : QStringLiteral("%1 is no IPv4 address").arg(Host));
  }

  void Close() override {
    Socket.Close();
    Slot.Listening = false;
  }

  TUdp_Socket Socket;

private:
  TThreadUpdateUDP &Runner;
  TSlot &Slot;
  QString Last_Host;
  std::optional<TIpv4> Last_Address;
};

TThreadUpdateUDP::TThreadUpdateUDP(std::vector<TDevice> Devices, const TFixed_Requests &Requests_,
                                   TDevice_Report Report_, int Parallel_)
    : Requests(Requests_), Report(std::move(Report_)), Parallel(std::max(1, Parallel_)) {
  for (const TDevice &D : Devices) {
    auto Slot = std::make_unique<TSlot>();
    Slot->Index = static_cast<int>(Slots.size());
    Slot->Job = D.Job;
    Slot->Initial = D.Initial;
    Slot->Outcome.Last = D.Initial;
    Slots.push_back(std::move(Slot));
  }
}

TThreadUpdateUDP::TThreadUpdateUDP(TJob &Job, const TFixed_Requests &Requests_, const TStatus_Report &Initial,
                                   TStatus_Callback Report_)
    : TThreadUpdateUDP(std::vector<TDevice>{{&Job, Initial}}, Requests_,
                       [Report_ = std::move(Report_)](int, const TStatus_Report &R) {
                         if (Report_)
                           Report_(R);
                       },
                       1) {}

TThreadUpdateUDP::~TThreadUpdateUDP() {
  Stop();
  if (!wait(Thread_End_Wait_Ms)) {
    // The engines never block, so this means a hung system call; do not
    // destroy what the thread still uses.
    terminate();
    wait();
  }
}

void TThreadUpdateUDP::Stop() { Stop_From_Signal(); }

void TThreadUpdateUDP::Stop_From_Signal() noexcept {
  Stop_Asked.store(true);
  Waiter.Wake();
}

const TDevice_Outcome &TThreadUpdateUDP::Outcome(int Device) const { return Slots.at(static_cast<std::size_t>(Device))->Outcome; }

std::int64_t TThreadUpdateUDP::Now_Ns() const {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count() - Began_Ns;
}

QString TThreadUpdateUDP::Unresolved() const {
  if (!Slots.empty() && !Slots.front()->Unresolved.isEmpty())
    return Slots.front()->Unresolved;
  return Lock_Refusal.isEmpty() ? Prepare_Error : QString();
}

void TThreadUpdateUDP::Resolve_Hosts(TSlot &Slot, THost_Names &Hosts) {
  TRun_Job Run = Engine_Job(*Slot.Job, Hosts);
  Slot.Engine_Job = std::move(Run.Job);
  Slot.Unresolved = Run.Error;
  const QString &Device = Slot.Job->Job_Settings.IP_Address_Dev;
  const TResolved_Host &Found = Hosts.Resolve(Device);
  Slot.Outcome.Device = Found.Label().isEmpty() ? Device : Found.Label();
  Slot.Outcome.Address = Found.Is_Device() ? Found.Address->Text() : QString();
  for (const QString &Note : Run.Notes)
    Warn(Slot, Note);
}

bool TThreadUpdateUDP::Prepare(QString &Error) {
  Prepare_Error.clear();
  const bool Ready = Prepare_Run(Error);
  if (!Ready)
    Prepare_Error = Error;
  return Ready;
}

bool TThreadUpdateUDP::Prepare_Run(QString &Error) {
  Prepared = true;
  Listeners.clear();
  if (!Names) {
    Own_Names = std::make_unique<THost_Names>();
    Names = Own_Names.get();
  }
  for (auto &Slot : Slots)
    Resolve_Hosts(*Slot, *Names);
  // A device is locked by its address: two names of one device are one lock.
  QStringList Driven;
  for (const auto &Slot : Slots)
    if (Slot->Unresolved.isEmpty())
      Driven << Driven_Addresses(Slot->Engine_Job);
  if (!Locks.Take(Driven, Lock_Refusal)) {
    Error = Lock_Refusal;
    return false;
  }
  Lock_Refusal.clear();
  for (auto &Slot : Slots) {
    if (!Slot->Unresolved.isEmpty())
      continue;
    const TJob_Settings &S = Slot->Engine_Job.Job_Settings;
    const std::optional<TIpv4> Device = Socket_Address_Of(S.IP_Address_Dev);
    if (!Device) {
      Error = QStringLiteral("the device address %1 is no IPv4 address").arg(S.IP_Address_Dev);
      return false;
    }
    if (Local_Address) {
      Slot->Local = *Local_Address;
    } else {
      // Without a route the run goes on from any address and finds out
      // that the device does not answer.
      QString Route_Error;
      Slot->Local = Route_Local_Address(*Device, Route_Error).value_or(0);
    }
    if (!Needs_Boot_Listen_Port(S))
      continue;
    const auto Found = std::find_if(Listeners.begin(), Listeners.end(),
                                    [&](const auto &L) { return L->Local == Slot->Local; });
    if (Found != Listeners.end()) {
      Slot->Listener = Found->get();
      continue;
    }
    auto Listener = std::make_unique<TBoot_Listener>();
    Listener->Local = Slot->Local;
    Slot->Listener = Listener.get();
    QString Bind_Error;
    if (!Listener->Socket.Bind(Slot->Local, Udp_Port::Boot_Listen, Bind_Error)) {
      Error = Listener->Socket.Port_Taken()
                  ? QStringLiteral("another updater on this PC is using UDP port %1 on %2 (or another program "
                                   "holds it), so the device's replies to that port would not all reach this "
                                   "run: let that run end first, or update the devices together with one "
                                   "uplinda-cli --devices run")
                        .arg(Udp_Port::Boot_Listen)
                        .arg(Dotted(Slot->Local))
                  : QStringLiteral("local UDP port %1 on %2 cannot be bound: %3")
                        .arg(Udp_Port::Boot_Listen)
                        .arg(Dotted(Slot->Local), Bind_Error);
      Listeners.push_back(std::move(Listener));
      return false;
    }
    Listeners.push_back(std::move(Listener));
  }
  return true;
}

void TThreadUpdateUDP::Warn(TSlot &Slot, const QString &Text) {
  Slot.Outcome.Warnings << Text;
}

void TThreadUpdateUDP::On_Report(TSlot &Slot, const TStatus_Report &R) {
  // A report that shows nothing new (most blocks leave the percentage as it
  // was) goes no further: the window or the command line is not woken for it.
  const bool Shows_Something = !Slot.Reported || !(R == Slot.Outcome.Last);
  Slot.Reported = true;
  Slot.Outcome.Last = R;
  if (Report && Shows_Something)
    Report(Slot.Index, R);
}

bool TThreadUpdateUDP::Start_Engine(TSlot &Slot) {
  Slot.State = TSlot::TState::Running;
  Slot.Outcome.Started = true;
  Slot.Outcome.Start_Ms = Now_Ns() / 1'000'000;
  Slot.Io = std::make_unique<TDevice_Io>(*this, Slot);
  Slot.Engine = std::make_unique<TUpdate_Engine>(Slot.Engine_Job, Requests, Time, *Slot.Io, Slot.Initial,
                                                 [this, &Slot](const TStatus_Report &R) { On_Report(Slot, R); },
                                                 QString(), &Images);
  Slot.Engine->Start();
  return Slot.Engine->NotExit;
}

// Nothing is sent to a device that could not be named: it is not found.
void TThreadUpdateUDP::End_Unresolved(TSlot &Slot) {
  Slot.Outcome.Started = true;
  Slot.Outcome.Start_Ms = Slot.Outcome.End_Ms = Now_Ns() / 1'000'000;
  Slot.Outcome.Unresolved = Slot.Unresolved;
  TStatus_Report Not_Found = Slot.Initial;
  Not_Found.Status_Init = Init_Code::Device_Not_Found;
  On_Report(Slot, Not_Found);
  Slot.Outcome.Ended_Itself = true;
  Slot.State = TSlot::TState::Ended;
  if (Device_Ended)
    Device_Ended(Slot.Index);
}

void TThreadUpdateUDP::End_Engine(TSlot &Slot) {
  TUpdate_Engine &Engine = *Slot.Engine;
  const bool Stopped = Engine.NotExit.load();
  Engine.Finish();
  if (const QString Sentence = Engine.Send_Failure_Sentence(); !Sentence.isEmpty())
    Warn(Slot, Sentence);
  for (const QString &Note : Engine.Notes())
    Warn(Slot, Note);
  Slot.Outcome.Partial_File = Engine.Partial_File();
  Slot.Outcome.File_Error = Engine.File_Error();
  Slot.Outcome.Operations = Engine.Operations();
  Slot.Outcome.Stats = Engine.Stats();
  Slot.Outcome.Ended_Itself = !Stopped;
  Slot.Outcome.Loader_Answered = Engine.Loader_Identified();
  if (const std::optional<TLoader_Kind> Foreign = Engine.Foreign_Loader())
    Slot.Outcome.Foreign_Loader = Loader_Kind_Name(*Foreign);
  Slot.Outcome.Refusal = Engine.Refusal();
  Slot.Outcome.End_Ms = Now_Ns() / 1'000'000;
  Slot.Outcome.Bytes_Written = Engine.Transferred().Written;
  Slot.Outcome.Bytes_Read = Engine.Transferred().Read;
  Slot.Engine.reset();
  Slot.Io.reset();
  Slot.State = TSlot::TState::Ended;
  if (Device_Ended)
    Device_Ended(Slot.Index);
}

// The passes that are due now; false once the engine's run has ended.
// Leaves the engine's next deadline in the slot.
bool TThreadUpdateUDP::Passes(TSlot &Slot) {
  TUpdate_Engine &Engine = *Slot.Engine;
  Slot.Deadline = std::numeric_limits<std::int64_t>::min();
  for (int Pass = 0; Pass < Passes_In_A_Row; ++Pass) {
    if (Stop_Asked || !Engine.NotExit)
      return false;
    const std::optional<std::int64_t> Deadline = Engine.Next_Deadline();
    if (!Deadline)
      return false;
    const std::int64_t Now = Time.Now_Ms();
    if (*Deadline > Now) {
      Slot.Deadline = *Deadline;
      return true;
    }
    Engine.Run_Update();
  }
  if (!Engine.NotExit)
    return false;
  Slot.Deadline = Time.Now_Ms();
  return true;
}

void TThreadUpdateUDP::Receive_On(TSlot &Slot) {
  TIpv4 Sender = 0;
  std::uint16_t Port = 0;
  for (int Count = 0; Count < Datagrams_Per_Wake && Slot.Engine && Slot.Io->Socket.Receive(Slot.Buffer, Max_Datagram_Size, Sender, Port); ++Count) {
    // The trace keeps a copy of the datagram's own size: the buffer stays
    // the slot's alone and takes the next datagram without a new allocation.
    if (Trace_On)
      Slot.Outcome.Trace.push_back(
          {Now_Ns(), 0, false, Sender, Port, 0, QByteArray(Slot.Buffer.constData(), Slot.Buffer.size())});
    if (!Slot.Engine->NotExit || Stop_Asked)
      continue;
    if (!Slot.Sender_Address || Slot.Last_Sender != Sender) {
      Slot.Last_Sender = Sender;
      Slot.Sender_Address.emplace(Sender);
    }
    Slot.Engine->On_UDP_Read(Slot.Buffer, *Slot.Sender_Address);
    Passes(Slot);
  }
}

TThreadUpdateUDP::TSlot *TThreadUpdateUDP::Slot_Of_Sender(TIpv4 Sender, const TBoot_Listener &Listener) {
  for (auto &Slot : Slots) {
    if (Slot->State != TSlot::TState::Running || !Slot->Listening || Slot->Listener != &Listener)
      continue;
    if (Slot->Engine->Is_Device_Of_Run(Sender))
      return Slot.get();
  }
  return nullptr;
}

void TThreadUpdateUDP::Receive_Boot_Port(TBoot_Listener &Listener) {
  QByteArray Buffer;
  TIpv4 Sender = 0;
  std::uint16_t Port = 0;
  for (int Count = 0; Count < Datagrams_Per_Wake && Listener.Socket.Receive(Buffer, Max_Datagram_Size, Sender, Port); ++Count) {
    TSlot *Slot = Slot_Of_Sender(Sender, Listener);
    if (Slot == nullptr) {
      ++Dropped;
      continue;
    }
    if (Trace_On)
      Slot->Outcome.Trace.push_back({Now_Ns(), 0, false, Sender, Port, 0, Buffer});
    if (!Slot->Engine->NotExit || Stop_Asked)
      continue;
    Slot->Engine->On_UDP_Read(Buffer, QHostAddress(Sender));
    Passes(*Slot);
  }
}

void TThreadUpdateUDP::run() {
  using namespace std::chrono;
  Began_Ns = duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
  if (!Prepared) {
    QString Error;
    if (!Prepare(Error))
      for (auto &Slot : Slots)
        Warn(*Slot, Error);
  }
  // Another run drives one of the devices: none of them is touched.
  if (!Lock_Refusal.isEmpty()) {
    for (auto &Slot : Slots)
      if (Device_Ended)
        Device_Ended(Slot->Index);
    return;
  }

  // One wait for the whole run: the wake-up, the listeners and every
  // running engine's socket (a closed socket leaves it by itself).
  const auto Watch = [&](TSocket_Handle Socket, std::uint64_t Tag) { Waiter.Watch(Socket, Tag); };
  constexpr std::uint64_t Listener_Tag = 1ULL << 32;
  constexpr std::uint64_t Slot_Tag = 2ULL << 32;
  constexpr std::uint64_t Index_Mask = 0xFFFFFFFFULL;
  for (std::size_t I = 0; I < Listeners.size(); ++I)
    if (Listeners[I]->Socket.Is_Open())
      Watch(Listeners[I]->Socket.Fd(), Listener_Tag | I);

  std::size_t Next = 0;
  int Running = 0;
  std::vector<std::uint64_t> Ready;
  while (!Stop_Asked) {
    while (Running < Parallel && Next < Slots.size() && !Stop_Asked) {
      TSlot &Slot = *Slots[Next++];
      if (!Slot.Unresolved.isEmpty()) {
        End_Unresolved(Slot);
      } else if (Start_Engine(Slot)) {
        ++Running;
        if (Slot.Io->Socket.Is_Open())
          Watch(Slot.Io->Socket.Fd(), Slot_Tag | static_cast<std::uint64_t>(Slot.Index));
        Slot.Deadline = std::numeric_limits<std::int64_t>::min();
      } else {
        End_Engine(Slot);
      }
    }
    if (Running == 0)
      break;

    // The engines that are due (or have ended), and the earliest deadline.
    std::int64_t Earliest = std::numeric_limits<std::int64_t>::max();
    bool Some_Ended = false;
    const std::int64_t Now = Time.Now_Ms();
    for (auto &Slot : Slots) {
      if (Slot->State != TSlot::TState::Running)
        continue;
      if (Slot->Deadline <= Now && !Passes(*Slot)) {
        End_Engine(*Slot);
        --Running;
        Some_Ended = true;
        continue;
      }
      Earliest = std::min(Earliest, Slot->Deadline);
    }
    if (Some_Ended || Stop_Asked)
      continue;

    const std::int64_t Wait_Ms = std::clamp<std::int64_t>(Earliest - Time.Now_Ms(), 0, Longest_Sleep_Ms);
    Waiter.Wait(static_cast<int>(Wait_Ms), Ready);
    for (const std::uint64_t Tag : Ready) {
      const std::size_t Index = Tag & Index_Mask;
      if ((Tag & ~Index_Mask) == Listener_Tag) {
        Receive_Boot_Port(*Listeners[Index]);
      } else if (Slots[Index]->State == TSlot::TState::Running) {
        Receive_On(*Slots[Index]);
      }
    }
  }

  // Stopped: every engine ends where it is; those never started stay so.
  for (auto &Slot : Slots) {
    if (Slot->State == TSlot::TState::Running)
      End_Engine(*Slot);
    else if (Slot->State == TSlot::TState::Waiting && Device_Ended)
      Device_Ended(Slot->Index);
  }
  Listeners.clear();
}

std::unique_ptr<TEngine_Run> Start_Thread_Update_UDP(TJob &Job, const TFixed_Requests &Requests,
                                                     const TStatus_Report &Initial, TStatus_Callback Report) {
  auto Thread = std::make_unique<TThreadUpdateUDP>(Job, Requests, Initial, std::move(Report));
  // When port 2007 cannot be had the engine ends with "Device Not Found"
  // and Unresolved says why; when another updater drives the device the run
  // does not start, and its Refusal says why.
  QString Error;
  Thread->Prepare(Error);
  if (Thread->Refusal().isEmpty())
    Thread->start();
  return Thread;
}
