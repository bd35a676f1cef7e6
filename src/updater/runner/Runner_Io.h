#pragma once
// What the runner touches of the world: its sockets, its one wait per
// runner thread, and time (the engines' clock, the trace's nanoseconds).
// The system's own (Udp_Socket.h, Socket_Wait.h, the steady clock) is the
// default; the runner's tests put an in-memory network with virtual time
// in its place (tests/updater/runner/Fake_Network.h).

#include "common/Clock.h"
#include "updater/runner/Udp_Socket.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// One UDP socket of the runner, as TUdp_Socket gives it.
class Runner_Socket {
public:
  virtual ~Runner_Socket() = default;
  // Binds Local:Port (0: an ephemeral port), never shared with a later
  // socket; false with the reason in Error.
  virtual bool Bind(TIpv4 Local, std::uint16_t Port, QString &Error) = 0;
  // True when the last bind failed because the port is taken.
  virtual bool Port_Taken() const = 0;
  virtual void Close() = 0;
  virtual bool Is_Open() const = 0;
  // What the wait knows the socket by.
  virtual TSocket_Handle Handle() const = 0;
  // One datagram; 0 when sent, else the system's error number.
  virtual int Send_To(TIpv4 Host, std::uint16_t Port, const char *Data, qsizetype Size) = 0;
  // The datagrams waiting, up to the batch's Most; false (Count 0) when
  // none is waiting.
  virtual bool Receive_Many(TReceive_Batch &Batch) = 0;
};

// One runner thread's wait, as TSocket_Wait gives it.
class Runner_Wait {
public:
  virtual ~Runner_Wait() = default;
  virtual void Watch(TSocket_Handle Socket, std::uint64_t Tag) = 0;
  // Up to Ms for datagrams or a wake-up; Ready gets the tags of the sockets
  // that have datagrams (a wake-up gives none).
  virtual void Wait(int Ms, std::vector<std::uint64_t> &Ready) = 0;
  // Safe in a signal handler and from any thread.
  virtual void Wake() noexcept = 0;
  // The thread of this wait has ended its loop: it waits here no more.
  virtual void Leave() noexcept {}
};

class Runner_Io {
public:
  virtual ~Runner_Io() = default;
  virtual std::unique_ptr<Runner_Socket> Make_Socket() = 0;
  virtual std::unique_ptr<Runner_Wait> Make_Wait() = 0;
  // The engines' clock, in milliseconds.
  virtual Clock &Engine_Clock() = 0;
  // Nanoseconds on the same time line, for the trace.
  virtual std::int64_t Now_Ns() = 0;
};

// The system's: UDP sockets, epoll or WSAPoll, the steady clock. One for
// every runner; safe on any thread.
Runner_Io &System_Runner_Io();
