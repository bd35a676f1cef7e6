#include "updater/runner/UThreadUpdateUDP.h"

#include "common/Clock.h"
#include "updater/engine/Datagram_Io.h"
#include "updater/engine/Update_Engine.h"
#include "updater/protocol/Endpoints.h"
#include "updater/protocol/Replies.h"

#include <QFileInfo>
#include <QHostAddress>

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <system_error>
#include <thread>

namespace {

// Closing waits this long for the engines to end their pass and close files.
constexpr unsigned long Thread_End_Wait_Ms = 5'000;
// A deadline further off is slept towards in steps of this.
constexpr std::int64_t Longest_Sleep_Ms = 60'000;
// One engine runs at most this many passes in a row before the others get
// their turn; one socket gives at most this many datagrams per wake.
constexpr int Passes_In_A_Row = 64;
constexpr int Datagrams_Per_Wake = 256;
// A thread is worth its wake-ups only with this many engines or more: a
// thread with few waits for its replies alone and sleeps after each.
constexpr std::int64_t Engines_Per_Thread = 32;

// The tags of the sockets in a runner thread's wait.
constexpr std::uint64_t Listener_Tag = 1ULL << 32;
constexpr std::uint64_t Slot_Tag = 2ULL << 32;
constexpr std::uint64_t Index_Mask = 0xFFFFFFFFULL;

// An address another thread may read: 0 for none.
std::uint64_t Shared_Address(std::optional<TIpv4> Address) { return Address ? (1ULL << 32) | *Address : 0; }
std::uint64_t Shared_Address(const TRun_Address &Host) {
  return Shared_Address(Host ? std::optional<TIpv4>(Host->Value()) : std::nullopt);
}

}  // namespace

struct TThreadUpdateUDP::TBoot_Listener {
  explicit TBoot_Listener(Runner_Io &Io) : Socket(Io.Make_Socket()) {}
  TIpv4 Local = 0;
  std::unique_ptr<Runner_Socket> Socket;
};

// A datagram of port 2007 on its way to the thread of its engine.
struct TThreadUpdateUDP::THanded_Over {
  int Slot = 0;
  TIpv4 Sender = 0;
  std::uint16_t Port = 0;
  std::int64_t Ns = 0;  // received, for the trace
  QByteArray Bytes;
};

// One runner thread: its wait, its engines, and the datagrams handed over
// to it from port 2007.
struct TThreadUpdateUDP::TLane {
  TLane(std::size_t Index_, Runner_Io &Io) : Index(Index_), Waiter(Io.Make_Wait()) {}
  std::size_t Index;
  std::unique_ptr<Runner_Wait> Waiter;
  std::thread Thread;  // none for the first, the QThread's own
  std::vector<TSlot *> Running;
  TReceive_Batch Batch{Max_Datagram_Size};
  std::vector<std::uint64_t> Ready;
  // Filled by the thread that reads port 2007; a hand-over wakes the
  // thread only when it sleeps or is about to.
  std::mutex Guard;
  std::vector<THanded_Over> Inbox;
  std::vector<THanded_Over> Taken;
  std::atomic<bool> Has_Mail{false};
  std::atomic<bool> Sleeping{false};
  // The first thread's: what it collected for each thread in one batch.
  std::vector<std::vector<THanded_Over>> Outgoing;
};

struct TThreadUpdateUDP::TSlot {
  enum class TState { Waiting, Running, Ended };
  int Index = 0;
  // The runner thread the engine lives on; set before State is Running.
  std::size_t Lane = 0;
  TJob *Job = nullptr;
  // What the engine runs: Job with every host its address.
  TJob Engine_Job;
  QString Unresolved;
  TStatus_Report Initial;
  // The addresses the device is known by from the start: as the job names
  // it, and after Run Application.
  TIpv4 Device = 0;
  std::optional<TIpv4> After_Start;
  TIpv4 Local = 0;
  TBoot_Listener *Listener = nullptr;  // the port 2007 of this device's local address
  std::atomic<bool> Listening{false};  // the engine takes datagrams from it
  std::unique_ptr<TDevice_Io> Io;
  std::unique_ptr<TUpdate_Engine> Engine;
  std::atomic<TState> State{TState::Waiting};
  // The engine's next deadline as its last passes left it; the lowest
  // value when its run has ended and the slot waits to be closed.
  std::int64_t Deadline = 0;
  TDevice_Outcome Outcome;
  bool Reported = false;  // the engine has made a report
  // Where the engine's context says the device is besides its address from
  // the start: the operation's target, and the device's address once it
  // has moved; kept by the engine's thread, read by the one that reads
  // port 2007 (Shared_Address).
  std::atomic<std::uint64_t> Target{0};
  std::atomic<std::uint64_t> Moved{0};
  // The sender of the last datagram, as the engine takes it.
  TIpv4 Last_Sender = 0;
  std::optional<QHostAddress> Sender_Address;
};

// One engine's endpoint: its own ephemeral socket, and a share of the run's
// port 2007 by sender.
class TThreadUpdateUDP::TDevice_Io : public Datagram_Io {
public:
  TDevice_Io(TThreadUpdateUDP &Runner_, TSlot &Slot_)
      : Socket(Runner_.Io.Make_Socket()), Runner(Runner_), Slot(Slot_) {}

  bool Open(bool Listen_Boot_Port) override {
    QString Error;
    if (!Socket->Bind(Slot.Local, 0, Error)) {
      Runner.Warn(Slot, QStringLiteral("no local UDP port can be bound on %1 (%2)").arg(Dotted(Slot.Local), Error));
      return false;
    }
    if (Listen_Boot_Port) {
      if (Slot.Listener == nullptr || !Slot.Listener->Socket->Is_Open()) {
        Runner.Warn(Slot, QStringLiteral("local UDP port %1 on %2 is not ours, so the replies of a loader on "
                                         "port %1 cannot arrive")
                              .arg(Udp_Port::Boot_Listen)
                              .arg(Dotted(Slot.Local)));
        Socket->Close();
        return false;
      }
      Slot.Listening = true;
    }
    return true;
  }

  TSend_Result Send(const TRun_Address &Host, std::uint16_t Port, const QByteArray &Datagram) override {
    // The reply may be read on port 2007 by another thread before this
    // one runs again: it must find the engine where the request went.
    if (Slot.Listening.load(std::memory_order_relaxed) && Slot.Engine)
      Runner.Publish_Senders(Slot);
    // On loopback the send call itself delivers the datagram into the
    // receiver's socket and wakes the receiver: the trace keeps its length
    // apart from the updater's own time.
    const std::int64_t Called = Runner.Trace_On ? Runner.Now_Ns() : 0;
    const int Error =
        Host ? Socket->Send_To(Host->Value(), Port, Datagram.constData(), Datagram.size()) : No_Destination_Error;
    if (Runner.Trace_On) {
      const std::int64_t Returned = Runner.Now_Ns();
      Slot.Outcome.Trace.push_back(
          {Returned, Returned - Called, true, Host ? Host->Value() : 0, Port, Error, Datagram});
    }
    if (Error == 0)
      return TSend_Result::Done();
    return TSend_Result::Failed(Host ? System_Reason(Error)
                                     : QStringLiteral("%1 is no IPv4 address").arg(Host_Text(Host)));
  }

  void Close() override {
    Socket->Close();
    Slot.Listening = false;
  }

  std::unique_ptr<Runner_Socket> Socket;

private:
  TThreadUpdateUDP &Runner;
  TSlot &Slot;
};

TThreadUpdateUDP::TThreadUpdateUDP(std::vector<TDevice> Devices, const TFixed_Requests &Requests_,
                                   TDevice_Report Report_, int Parallel_, Runner_Io *Io_)
    : Requests(Requests_), Io(Io_ ? *Io_ : System_Runner_Io()), Report(std::move(Report_)),
      Parallel(std::max(1, Parallel_)), Time(Io.Engine_Clock()) {
  for (const TDevice &D : Devices) {
    auto Slot = std::make_unique<TSlot>();
    Slot->Index = static_cast<int>(Slots.size());
    Slot->Job = D.Job;
    Slot->Initial = D.Initial;
    Slot->Outcome.Last = D.Initial;
    Slots.push_back(std::move(Slot));
  }
  Set_Threads(Default_Threads(std::min<std::int64_t>(Parallel, static_cast<std::int64_t>(Slots.size()))));
}

int TThreadUpdateUDP::Default_Threads(std::int64_t At_Once) {
  // Half the cores at most: the kernel delivers each datagram on the core
  // of its sender, and a thread that finds its next reply waiting sleeps
  // less; more threads than that only wake each other.
  const std::int64_t Cores = std::max(1U, std::thread::hardware_concurrency() / 2);
  return static_cast<int>(std::clamp<std::int64_t>((At_Once + Engines_Per_Thread - 1) / Engines_Per_Thread, 1, Cores));
}

void TThreadUpdateUDP::Set_Threads(int Count) {
  Lanes.clear();
  for (int I = 0; I < std::max(1, Count); ++I)
    Lanes.push_back(std::make_unique<TLane>(static_cast<std::size_t>(I), Io));
  const std::size_t At_Once = std::min<std::size_t>(static_cast<std::size_t>(Parallel), Slots.size());
  Lane_Share = std::max<std::size_t>(1, (At_Once + Lanes.size() - 1) / Lanes.size());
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
  for (const auto &Lane : Lanes)
    Lane->Waiter->Wake();
}

void TThreadUpdateUDP::Tell_Ended(int Device) {
  if (!Device_Ended)
    return;
  const std::lock_guard Lock(Tell_Guard);
  Device_Ended(Device);
}

const TDevice_Outcome &TThreadUpdateUDP::Outcome(int Device) const { return Slots.at(static_cast<std::size_t>(Device))->Outcome; }

std::int64_t TThreadUpdateUDP::Now_Ns() const { return Io.Now_Ns() - Began_Ns; }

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
  if (!Take_Locks(Error))
    return false;
  for (auto &Slot : Slots)
    if (Slot->Unresolved.isEmpty() && !Place_Device(*Slot, Error))
      return false;
  Index_By_Address();
  return true;
}

bool TThreadUpdateUDP::Take_Locks(QString &Error) {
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
  return true;
}

// The device's addresses, the local address it is reached from, and port
// 2007 there when its job needs it.
bool TThreadUpdateUDP::Place_Device(TSlot &Slot, QString &Error) {
  const TJob_Settings &S = Slot.Engine_Job.Job_Settings;
  const TRun_Address &Device = S.Device_Host;
  if (!Device) {
    Error = QStringLiteral("the device address %1 is no IPv4 address").arg(S.IP_Address_Dev);
    return false;
  }
  Slot.Device = Device->Value();
  Slot.After_Start.reset();
  if (S.After_Start_Host)
    Slot.After_Start = S.After_Start_Host->Value();
  if (Local_Address) {
    Slot.Local = *Local_Address;
  } else {
    // Without a route the run goes on from any address and finds out
    // that the device does not answer.
    QString Route_Error;
    Slot.Local = Route_Local_Address(Slot.Device, Route_Error).value_or(0);
  }
  return !Needs_Boot_Listen_Port(S) || Listen_Boot_Port(Slot, Error);
}

// Port 2007 on the slot's local address: bound once for every device
// reached from there.
bool TThreadUpdateUDP::Listen_Boot_Port(TSlot &Slot, QString &Error) {
  const auto Found =
      std::find_if(Listeners.begin(), Listeners.end(), [&](const auto &L) { return L->Local == Slot.Local; });
  if (Found != Listeners.end()) {
    Slot.Listener = Found->get();
    return true;
  }
  auto Listener = std::make_unique<TBoot_Listener>(Io);
  Listener->Local = Slot.Local;
  Slot.Listener = Listener.get();
  QString Bind_Error;
  const bool Bound = Listener->Socket->Bind(Slot.Local, Udp_Port::Boot_Listen, Bind_Error);
  if (!Bound)
    Error = Listener->Socket->Port_Taken()
                ? QStringLiteral("another updater on this PC is using UDP port %1 on %2 (or another program "
                                 "holds it), so the device's replies to that port would not all reach this "
                                 "run: let that run end first, or update the devices together with one "
                                 "uplinda-cli --devices run")
                      .arg(Udp_Port::Boot_Listen)
                      .arg(Dotted(Slot.Local))
                : QStringLiteral("local UDP port %1 on %2 cannot be bound: %3")
                      .arg(Udp_Port::Boot_Listen)
                      .arg(Dotted(Slot.Local), Bind_Error);
  Listeners.push_back(std::move(Listener));
  return Bound;
}

void TThreadUpdateUDP::Index_By_Address() {
  By_Address.clear();
  for (auto &Slot : Slots) {
    if (!Slot->Unresolved.isEmpty())
      continue;
    By_Address[Slot->Device].push_back(Slot.get());
    if (Slot->After_Start && *Slot->After_Start != Slot->Device)
      By_Address[*Slot->After_Start].push_back(Slot.get());
  }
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
  if (Report && Shows_Something) {
    const std::lock_guard Lock(Tell_Guard);
    Report(Slot.Index, R);
  }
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
  Tell_Ended(Slot.Index);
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
  Slot.State = TSlot::TState::Ended;
  Slot.Engine.reset();
  Slot.Io.reset();
  Tell_Ended(Slot.Index);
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

// One datagram for the engine of Slot, on the engine's own thread.
void TThreadUpdateUDP::Deliver(TSlot &Slot, QByteArrayView Datagram, TIpv4 Sender, std::uint16_t Port,
                               std::int64_t Ns) {
  // Handed over while the engine ran, it came after its end: no device of
  // the run took it.
  if (!Slot.Engine) {
    ++Dropped;
    return;
  }
  if (Trace_On)
    Slot.Outcome.Trace.push_back({Ns, 0, false, Sender, Port, 0, Datagram.toByteArray()});
  if (!Slot.Engine->NotExit || Stop_Asked)
    return;
  if (!Slot.Sender_Address || Slot.Last_Sender != Sender) {
    Slot.Last_Sender = Sender;
    Slot.Sender_Address.emplace(Sender);
  }
  Slot.Engine->On_UDP_Read(Datagram, *Slot.Sender_Address);
  Passes(Slot);
}

void TThreadUpdateUDP::Receive_On(TSlot &Slot, TLane &Lane) {
  TReceive_Batch &Batch = Lane.Batch;
  // A batch that is not full took what was waiting: the next call would
  // only say so (the wait tells when more has come).
  for (int Count = 0; Count < Datagrams_Per_Wake && Slot.Engine && Slot.Io->Socket->Receive_Many(Batch);
       Count += Batch.Count) {
    for (int I = 0; I < Batch.Count; ++I)
      Deliver(Slot, Batch.Datagram(I), Batch.Sender[I], Batch.Port[I], Trace_On ? Now_Ns() : 0);
    if (Batch.Count < TReceive_Batch::Most)
      break;
  }
}

void TThreadUpdateUDP::Publish_Senders(TSlot &Slot) {
  const TUpdate_Engine::TMoving_Peers Peers = Slot.Engine->Moving_Peers();
  Slot.Target.store(Shared_Address(Peers.Target));
  Slot.Moved.store(Shared_Address(Peers.Moved));
}

// The engine a datagram on port 2007 belongs to; safe on any runner thread.
TThreadUpdateUDP::TSlot *TThreadUpdateUDP::Slot_Of_Sender(TIpv4 Sender, const TBoot_Listener &Listener) {
  const auto Takes = [&](const TSlot &Slot) {
    return Slot.State.load() == TSlot::TState::Running && Slot.Listening.load() && Slot.Listener == &Listener;
  };
  if (const auto Found = By_Address.find(Sender); Found != By_Address.end())
    for (TSlot *Slot : Found->second)
      if (Takes(*Slot))
        return Slot;
  const std::uint64_t Key = Shared_Address(Sender);
  for (auto &Slot : Slots)
    if (Takes(*Slot) && (Slot->Target.load() == Key || Slot->Moved.load() == Key))
      return Slot.get();
  return nullptr;
}

void TThreadUpdateUDP::Receive_Boot_Port(TBoot_Listener &Listener, TLane &Lane) {
  TReceive_Batch &Batch = Lane.Batch;
  Lane.Outgoing.resize(Lanes.size());
  for (int Count = 0; Count < Datagrams_Per_Wake && Listener.Socket->Receive_Many(Batch); Count += Batch.Count) {
    for (int I = 0; I < Batch.Count; ++I) {
      TSlot *Slot = Slot_Of_Sender(Batch.Sender[I], Listener);
      if (Slot == nullptr) {
        ++Dropped;
        continue;
      }
      const std::int64_t Ns = Trace_On ? Now_Ns() : 0;
      if (Slot->Lane == Lane.Index)
        Deliver(*Slot, Batch.Datagram(I), Batch.Sender[I], Batch.Port[I], Ns);
      else
        Lane.Outgoing[Slot->Lane].push_back(
            {Slot->Index, Batch.Sender[I], Batch.Port[I], Ns, Batch.Datagram(I).toByteArray()});
    }
    const bool Drained = Batch.Count < TReceive_Batch::Most;
    // One hand-over and at most one wake-up per thread and batch.
    for (std::size_t To = 0; To < Lanes.size(); ++To) {
      std::vector<THanded_Over> &Out = Lane.Outgoing[To];
      if (Out.empty())
        continue;
      TLane &Other = *Lanes[To];
      {
        const std::lock_guard Lock(Other.Guard);
        std::move(Out.begin(), Out.end(), std::back_inserter(Other.Inbox));
      }
      Out.clear();
      Other.Has_Mail.store(true);
      if (Other.Sleeping.load())
        Other.Waiter->Wake();
    }
    if (Drained)
      break;
  }
}

void TThreadUpdateUDP::Take_Handed_Over(TLane &Lane) {
  if (!Lane.Has_Mail.load())
    return;
  {
    const std::lock_guard Lock(Lane.Guard);
    Lane.Taken.swap(Lane.Inbox);
    Lane.Has_Mail.store(false);
  }
  for (const THanded_Over &D : Lane.Taken)
    Deliver(*Slots[static_cast<std::size_t>(D.Slot)], D.Bytes, D.Sender, D.Port, D.Ns);
  Lane.Taken.clear();
}

// A place among the engines that run at once, if one is free.
bool TThreadUpdateUDP::Take_Turn() {
  int Now = Running_All.load();
  while (Now < Parallel)
    if (Running_All.compare_exchange_weak(Now, Now + 1))
      return true;
  return false;
}

// Starts the next devices on this thread while it has room and a place is
// free; whichever thread frees a place starts the next device itself.
void TThreadUpdateUDP::Start_Engines(TLane &Lane) {
  while (Lane.Running.size() < Lane_Share && !Stop_Asked && Take_Turn()) {
    const std::size_t Index = Next_Device.fetch_add(1);
    if (Index >= Slots.size()) {
      --Running_All;
      return;
    }
    TSlot &Slot = *Slots[Index];
    Slot.Lane = Lane.Index;
    if (!Slot.Unresolved.isEmpty()) {
      End_Unresolved(Slot);
      --Running_All;
    } else if (Start_Engine(Slot)) {
      Lane.Running.push_back(&Slot);
      if (Slot.Io->Socket->Is_Open())
        Lane.Waiter->Watch(Slot.Io->Socket->Handle(), Slot_Tag | static_cast<std::uint64_t>(Slot.Index));
      Slot.Deadline = std::numeric_limits<std::int64_t>::min();
    } else {
      End_Engine(Slot);
      --Running_All;
    }
  }
}

void TThreadUpdateUDP::Run_Lane(TLane &Lane) {
  // The first thread reads port 2007 for all, so it stays while any runs.
  const bool Reads_Boot_Port = Lane.Index == 0;
  if (Reads_Boot_Port)
    for (std::size_t I = 0; I < Listeners.size(); ++I)
      if (Listeners[I]->Socket->Is_Open())
        Lane.Waiter->Watch(Listeners[I]->Socket->Handle(), Listener_Tag | I);

  while (!Stop_Asked) {
    Start_Engines(Lane);
    Take_Handed_Over(Lane);
    if (Lane.Running.empty() && (!Reads_Boot_Port || Lanes_Left.load() == 0))
      break;

    // The engines that are due (or have ended), and the earliest deadline.
    std::int64_t Earliest = std::numeric_limits<std::int64_t>::max();
    bool Some_Ended = false;
    const std::int64_t Now = Time.Now_Ms();
    for (std::size_t I = 0; I < Lane.Running.size();) {
      TSlot &Slot = *Lane.Running[I];
      if (Slot.Deadline <= Now && !Passes(Slot)) {
        End_Engine(Slot);
        --Running_All;
        Lane.Running.erase(Lane.Running.begin() + static_cast<std::ptrdiff_t>(I));
        Some_Ended = true;
        continue;
      }
      Earliest = std::min(Earliest, Slot.Deadline);
      ++I;
    }
    if (Some_Ended || Stop_Asked)
      continue;

    const std::int64_t Wait_Ms = std::clamp<std::int64_t>(Earliest - Time.Now_Ms(), 0, Longest_Sleep_Ms);
    // Said before the mail is looked at: a hand-over after this wakes it.
    Lane.Sleeping.store(true);
    if (Lane.Has_Mail.load())
      Lane.Waiter->Wait(0, Lane.Ready);
    else
      Lane.Waiter->Wait(static_cast<int>(Wait_Ms), Lane.Ready);
    Lane.Sleeping.store(false);
    for (const std::uint64_t Tag : Lane.Ready) {
      const std::size_t Index = Tag & Index_Mask;
      if ((Tag & ~Index_Mask) == Listener_Tag) {
        Receive_Boot_Port(*Listeners[Index], Lane);
      } else if (Slots[Index]->State == TSlot::TState::Running && Slots[Index]->Lane == Lane.Index) {
        Receive_On(*Slots[Index], Lane);
      }
    }
  }
  // Stopped: this thread's engines end where they are, on their thread.
  for (TSlot *Slot : Lane.Running) {
    End_Engine(*Slot);
    --Running_All;
  }
  Lane.Running.clear();
  Lane.Waiter->Leave();
}

void TThreadUpdateUDP::run() {
  Began_Ns = Io.Now_Ns();
  if (!Prepared) {
    QString Error;
    if (!Prepare(Error))
      for (auto &Slot : Slots)
        Warn(*Slot, Error);
  }
  // Another run drives one of the devices: none of them is touched.
  if (!Lock_Refusal.isEmpty()) {
    for (auto &Slot : Slots)
      Tell_Ended(Slot->Index);
    return;
  }

  // The other threads; one that the system will not start takes no engine.
  Lanes_Left = static_cast<int>(Lanes.size()) - 1;
  for (std::size_t I = 1; I < Lanes.size(); ++I) {
    TLane &Lane = *Lanes[I];
    try {
      Lane.Thread = std::thread([this, &Lane] {
        Run_Lane(Lane);
        if (--Lanes_Left == 0)
          Lanes.front()->Waiter->Wake();
      });
    } catch (const std::system_error &) {
      Lane.Waiter->Leave();
      --Lanes_Left;
    }
  }
  Run_Lane(*Lanes.front());
  for (auto &Lane : Lanes)
    if (Lane->Thread.joinable())
      Lane->Thread.join();

  // Those never started stay so.
  for (auto &Slot : Slots)
    if (Slot->State == TSlot::TState::Waiting)
      Tell_Ended(Slot->Index);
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
