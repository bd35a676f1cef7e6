/*
 * Simulates a UDP network on a clock that moves by jumps instead of running. Sockets, waits and
 * the network object share one TState, whose containers are changed only under Guard. A send is
 * scheduled for the current time and delivered at once; a device's answer goes back into the
 * schedule at a later time, or the same time if nothing delays it. Blocked waits drive the clock:
 * each calls Try_Advance, which moves Now to the next time limit or due datagram and delivers what
 * is due there, until some wait has a reason to return.
 */
#include "Fake_Network.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <limits>

struct TFake_Network::TState : std::enable_shared_from_this<TFake_Network::TState> {
  struct TDatagram {
    TIpv4 From = 0;
    std::uint16_t From_Port = 0;
    TIpv4 To = 0;
    std::uint16_t To_Port = 0;
    QByteArray Bytes;
  };
  struct TSocket {
    TIpv4 Local = 0;
    std::uint16_t Port = 0;
    bool Ephemeral = false;
    std::deque<TDatagram> Queue;
  };
  struct TDevice {
    std::vector<TIpv4> Addresses;
    std::unique_ptr<TDevice_Model> Model;
    std::int64_t Latency_Ms = 0;
  };
  // A runner thread's wait: from when it is made until its thread leaves
  // it, time moves only while it waits.
  struct TWaiter {
    // Handles are not reused, so an entry for a socket since closed finds nothing and counts as
    // not ready.
    std::vector<std::pair<TSocket_Handle, std::uint64_t>> Watched;
    bool Woken = false;
    bool Gone = false;  // its thread has left it
    bool Waiting = false;
    std::int64_t Limit = 0;
  };
  std::mutex Guard;
  std::condition_variable Changed;
  // Written under Guard, but atomic because the clock and Now_Ms read it without the lock.
  std::atomic<std::int64_t> Now{Start_Ms};
  // By the time they are due, in the order they were sent.
  std::map<std::pair<std::int64_t, std::uint64_t>, TDatagram> Scheduled;
  std::uint64_t Next_Order = 0;
  std::map<TSocket_Handle, TSocket> Sockets;
  // Keeps one entry for each open socket in Sockets; Bind adds to both maps and Close_Locked
  // removes from both.
  std::map<std::pair<TIpv4, std::uint16_t>, TSocket_Handle> Bound;
  TSocket_Handle Next_Handle = 1;
  std::uint16_t Next_Port = First_Ephemeral_Port;
  int Ephemeral_Open = 0;
  int Most_Ephemeral = 0;
  // Also counts a reply that arrives after the socket it was meant for has closed.
  std::int64_t Undeliverable = 0;
  std::vector<TDevice> Devices;
  std::vector<TWaiter *> Waiters;
  std::optional<std::int64_t> Hold;
  bool Held = false;
  bool Loose = false;
  std::vector<TWait_Record> Records;


  // The running number in the key keeps datagrams due at the same millisecond apart and in the
  // order they were sent.
  void Schedule(std::int64_t At_Ms, TDatagram D) { Scheduled.emplace(std::pair(At_Ms, Next_Order++), std::move(D)); }

  // A datagram that has reached To:To_Port now.
  void Arrive(TDatagram D) {
    // Devices come before bound sockets, and the first device that has the address takes the
    // datagram, whatever the port.
    for (TDevice &Device : Devices) {
      if (std::find(Device.Addresses.begin(), Device.Addresses.end(), D.To) == Device.Addresses.end())
        continue;
      for (TDevice_Reply &Reply : Device.Model->Receive(D.Bytes, D.To_Port, D.From_Port, Now.load()))
        Schedule(Now.load() + Reply.Delay_Ms + Device.Latency_Ms,
                 {D.To, D.To_Port, D.From, Reply.To_Port, std::move(Reply.Bytes)});
      return;
    }
    const auto Found = Bound.find({D.To, D.To_Port});
    if (Found == Bound.end()) {
      ++Undeliverable;
      return;
    }
    Sockets.at(Found->second).Queue.push_back(std::move(D));
  }

  void Deliver_Due() {
    while (!Scheduled.empty() && Scheduled.begin()->first.first <= Now.load()) {
      // Taken out of the map before Arrive, which may schedule replies into the same map. A reply
      // with no delay is due already, so this same loop delivers it.
      TDatagram D = std::move(Scheduled.begin()->second);
      Scheduled.erase(Scheduled.begin());
      Arrive(std::move(D));
    }
    Changed.notify_all();
  }

  bool Has_Ready(const TWaiter &W) const {
    return std::any_of(W.Watched.begin(), W.Watched.end(), [&](const auto &Entry) {
      const auto Found = Sockets.find(Entry.first);
      return Found != Sockets.end() && !Found->second.Queue.empty();
    });
  }

  // False while W's thread may still act at this time.
  bool Lets_Time_Move(const TWaiter &W) const {
    // A wait whose thread is busy elsewhere holds time still, unless Loose is set; one whose
    // thread has left holds nothing.
    if (W.Gone || (Loose && !W.Waiting))
      return true;
    return W.Waiting && !W.Woken && !Has_Ready(W) && Now.load() < W.Limit;
  }

  // Moves time while every runner thread waits for it.
  void Try_Advance() {
    for (;;) {
      std::int64_t Next = std::numeric_limits<std::int64_t>::max();
      bool Someone_Waits = false;
      for (const TWaiter *W : Waiters) {
        if (!Lets_Time_Move(*W))
          return;
        if (W->Waiting && !W->Gone) {
          Someone_Waits = true;
          Next = std::min(Next, W->Limit);
        }
      }
      // Without a waiting thread there is no limit to go to, and Next could still be the largest
      // value an int64 holds.
      if (!Someone_Waits)
        return;
      if (!Scheduled.empty())
        Next = std::min(Next, Scheduled.begin()->first.first);
      // Time first stops exactly at the hold, and what is due there is delivered. Only a further
      // round that finds all threads idle again sets Held. With a hold at 1,005,000 and the next
      // limit at 1,006,000, one round moves to 1,005,000 and the next reports it held.
      if (Hold && Next >= *Hold) {
        if (Now.load() >= *Hold) {
          Held = true;
          Changed.notify_all();
          return;
        }
        Next = *Hold;
      }
      Now.store(Next);
      Deliver_Due();
    }
  }
};

namespace {

using TState = TFake_Network::TState;

class TFake_Socket final : public Runner_Socket {
public:
  explicit TFake_Socket(std::shared_ptr<TState> State_) : State(std::move(State_)) {}
  ~TFake_Socket() override { Close(); }

  bool Bind(TIpv4 Local, std::uint16_t Port, QString &Error) override {
    const std::lock_guard Lock(State->Guard);
    Close_Locked();
    Taken = false;
    // Port 0 asks for an ephemeral port; numbers still bound at this address are passed over.
    if (Port == 0) {
      while (State->Bound.count({Local, State->Next_Port}) != 0)
        ++State->Next_Port;
      Port = State->Next_Port++;
    } else if (State->Bound.count({Local, Port}) != 0) {
      Taken = true;
      Error = QString::fromLocal8Bit(std::strerror(EADDRINUSE));
      return false;
    }
    Own = State->Next_Handle++;
    TState::TSocket &S = State->Sockets[Own];
    S.Local = Local;
    S.Port = Port;
    // Decided by the number alone, so a port asked for by name from 40000 up counts as ephemeral
    // too.
    S.Ephemeral = Port >= TFake_Network::First_Ephemeral_Port;
    State->Bound[{Local, Port}] = Own;
    if (S.Ephemeral)
      State->Most_Ephemeral = std::max(State->Most_Ephemeral, ++State->Ephemeral_Open);
    return true;
  }
  bool Port_Taken() const override { return Taken; }
  void Close() override {
    const std::lock_guard Lock(State->Guard);
    Close_Locked();
  }
  bool Is_Open() const override { return Own != No_Socket; }
  TSocket_Handle Handle() const override { return Own; }

  // Returns 0 or an errno value. The datagram arrives before this returns, without moving time.
  int Send_To(TIpv4 Host, std::uint16_t Port, const char *Data, qsizetype Size) override {
    const std::lock_guard Lock(State->Guard);
    const auto Found = State->Sockets.find(Own);
    if (Found == State->Sockets.end())
      return EBADF;
    State->Schedule(State->Now.load(),
                    {Found->second.Local, Found->second.Port, Host, Port, QByteArray(Data, Size)});
    State->Deliver_Due();
    return 0;
  }

  bool Receive_Many(TReceive_Batch &Batch) override {
    const std::lock_guard Lock(State->Guard);
    Batch.Count = 0;
    const auto Found = State->Sockets.find(Own);
    if (Found == State->Sockets.end())
      return false;
    std::deque<TState::TDatagram> &Queue = Found->second.Queue;
    // Datagrams beyond a full batch stay queued, so the next Wait on this socket returns at once.
    for (; Batch.Count < TReceive_Batch::Most && !Queue.empty(); ++Batch.Count) {
      const TState::TDatagram &D = Queue.front();
      const int I = Batch.Count;
      Batch.Sender[I] = D.From;
      Batch.Port[I] = D.From_Port;
      // A datagram longer than the buffer is cut to Capacity, and its rest is lost with the pop
      // below.
      Batch.Size[I] = std::min(D.Bytes.size(), Batch.Capacity);
      std::memcpy(Batch.Buffer(I), D.Bytes.constData(), static_cast<std::size_t>(Batch.Size[I]));
      Queue.pop_front();
    }
    return Batch.Count > 0;
  }

private:
  // Expects the caller to hold Guard, which is not recursive: Bind closes the old socket under its
  // own lock. Datagrams still queued go with the socket, and a second close does nothing.
  void Close_Locked() {
    const auto Found = State->Sockets.find(Own);
    if (Found == State->Sockets.end())
      return;
    if (Found->second.Ephemeral)
      --State->Ephemeral_Open;
    State->Bound.erase({Found->second.Local, Found->second.Port});
    State->Sockets.erase(Found);
    Own = No_Socket;
  }

  std::shared_ptr<TState> State;
  TSocket_Handle Own = No_Socket;
  bool Taken = false;
};

class TFake_Wait final : public Runner_Wait {
public:
  explicit TFake_Wait(std::shared_ptr<TState> State_) : State(std::move(State_)) {
    const std::lock_guard Lock(State->Guard);
    // From here on this wait holds time still until its thread first waits or leaves. The list
    // keeps the address of Own, so the destructor must take it out.
    State->Waiters.push_back(&Own);
  }
  ~TFake_Wait() override {
    const std::lock_guard Lock(State->Guard);
    State->Waiters.erase(std::find(State->Waiters.begin(), State->Waiters.end(), &Own));
    // This wait may have been the one that held time for the others.
    State->Try_Advance();
  }

  void Watch(TSocket_Handle Socket, std::uint64_t Tag) override {
    const std::lock_guard Lock(State->Guard);
    Own.Watched.emplace_back(Socket, Tag);
  }

  void Wait(int Ms, std::vector<std::uint64_t> &Ready) override {
    // Looks again now and then, besides being told of every change.
    constexpr std::chrono::milliseconds Recheck{5};
    std::unique_lock Lock(State->Guard);
    Ready.clear();
    TFake_Network::TWait_Record Record{State->Now.load(), Ms, false, 0};
    // A negative Ms counts as 0. With 0 the loop below is not entered, so such a wait returns
    // without moving time.
    const std::int64_t Limit = State->Now.load() + std::max(0, Ms);
    const auto Done = [&] { return Own.Woken || State->Has_Ready(Own) || State->Now.load() >= Limit; };
    // Both must be set before Try_Advance, which judges this wait by them as it does the others.
    Own.Waiting = true;
    Own.Limit = Limit;
    while (!Done()) {
      State->Try_Advance();
      State->Changed.wait_for(Lock, Recheck, Done);
    }
    // Cleared before the lock is given up, so time stands still while the thread handles what it
    // got.
    Own.Waiting = false;
    Record.Woken = Own.Woken;
    // A wake-up serves one wait. One that came before Wait was called is kept, and makes that wait
    // return at once.
    Own.Woken = false;
    for (const auto &[Socket, Tag] : Own.Watched) {
      const auto Found = State->Sockets.find(Socket);
      if (Found != State->Sockets.end() && !Found->second.Queue.empty())
        Ready.push_back(Tag);
    }
    Record.Ready = static_cast<int>(Ready.size());
    State->Records.push_back(Record);
  }

  void Wake() noexcept override {
    // Setting Woken under the lock keeps the waiting thread from missing it between its check and
    // its sleep. Until that thread returns from Wait, the pending wake-up also holds time.
    const std::lock_guard Lock(State->Guard);
    Own.Woken = true;
    State->Changed.notify_all();
  }

  void Leave() noexcept override {
    const std::lock_guard Lock(State->Guard);
    Own.Gone = true;
    State->Try_Advance();
  }

private:
  std::shared_ptr<TState> State;
  TState::TWaiter Own;
};

}  // namespace

// Now and Time refer to the clock inside State, so State has to be declared, and thus built,
// before them. Sockets and waits share ownership of State and may outlive the network object.
TFake_Network::TFake_Network() : State(std::make_shared<TState>()), Now(State->Now), Time(State->Now) {}

TFake_Network::~TFake_Network() = default;

TDevice_Model &TFake_Network::Add_Device(const std::vector<TIpv4> &Addresses, TDevice_Options Options,
                                         std::int64_t Latency_Ms) {
  const std::lock_guard Lock(State->Guard);
  State->Devices.push_back({Addresses, std::make_unique<TDevice_Model>(std::move(Options)), Latency_Ms});
  // The reference stays good when Devices grows, since the vector moves only the pointer that owns
  // the model.
  return *State->Devices.back().Model;
}

void TFake_Network::Send_At(std::int64_t At_Ms, TIpv4 From, std::uint16_t From_Port, TIpv4 To,
                            std::uint16_t To_Port, const QByteArray &Bytes) {
  const std::lock_guard Lock(State->Guard);
  // A time already past becomes the present, so the datagram is delivered before this returns.
  State->Schedule(std::max(At_Ms, State->Now.load()), {From, From_Port, To, To_Port, Bytes});
  State->Deliver_Due();
}

void TFake_Network::Hold_At(std::int64_t At_Ms) {
  const std::lock_guard Lock(State->Guard);
  // Time is not turned back: a mark already passed holds it where it stands.
  State->Hold = At_Ms;
  State->Held = false;
}

bool TFake_Network::Wait_Held(int Real_Limit_Ms) {
  std::unique_lock Lock(State->Guard);
  // Waiting gives up Guard, so the runner threads can bring time to the mark meanwhile.
  return State->Changed.wait_for(Lock, std::chrono::milliseconds(Real_Limit_Ms), [&] { return State->Held; });
}

void TFake_Network::Release() {
  const std::lock_guard Lock(State->Guard);
  State->Hold.reset();
  State->Held = false;
  // Moves time on at once if the threads are still idle, rather than at their next recheck.
  State->Try_Advance();
}

void TFake_Network::Let_Go() {
  const std::lock_guard Lock(State->Guard);
  State->Loose = true;
  State->Hold.reset();
  State->Try_Advance();
}

std::vector<TFake_Network::TWait_Record> TFake_Network::Waits() const {
  const std::lock_guard Lock(State->Guard);
  return State->Records;
}

int TFake_Network::Most_Ephemeral_Open() const {
  const std::lock_guard Lock(State->Guard);
  return State->Most_Ephemeral;
}

std::int64_t TFake_Network::Undeliverable() const {
  const std::lock_guard Lock(State->Guard);
  return State->Undeliverable;
}

std::unique_ptr<Runner_Socket> TFake_Network::Make_Socket() { return std::make_unique<TFake_Socket>(State); }

std::unique_ptr<Runner_Wait> TFake_Network::Make_Wait() { return std::make_unique<TFake_Wait>(State); }
