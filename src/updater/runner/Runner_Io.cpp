/*
 * Puts the real UDP sockets, socket wait and steady clock behind the runner's interfaces,
 * forwarding each call unchanged. Sockets and waits are made anew per request and belong to the
 * caller, while the single clock stays owned here and is handed out by reference.
 */
#include "updater/runner/Runner_Io.h"

#include "updater/runner/Socket_Wait.h"

#include <chrono>

namespace {

class TSystem_Socket final : public Runner_Socket {
public:
  bool Bind(TIpv4 Local, std::uint16_t Port, QString &Error) override { return Socket.Bind(Local, Port, Error); }
  bool Port_Taken() const override { return Socket.Port_Taken(); }
  void Close() override { Socket.Close(); }
  bool Is_Open() const override { return Socket.Is_Open(); }
  TSocket_Handle Handle() const override { return Socket.Fd(); }
  int Send_To(TIpv4 Host, std::uint16_t Port, const char *Data, qsizetype Size) override {
    return Socket.Send_To(Host, Port, Data, Size);
  }
  bool Receive_Many(TReceive_Batch &Batch) override { return Socket.Receive_Many(Batch); }

private:
  TUdp_Socket Socket;
};

class TSystem_Wait final : public Runner_Wait {
public:
  void Watch(TSocket_Handle Socket, std::uint64_t Tag) override { Waiter.Watch(Socket, Tag); }
  void Wait(int Ms, std::vector<std::uint64_t> &Ready) override { Waiter.Wait(Ms, Ready); }
  void Wake() noexcept override { Waiter.Wake(); }

private:
  TSocket_Wait Waiter;
};

class TSystem_Io final : public Runner_Io {
public:
  std::unique_ptr<Runner_Socket> Make_Socket() override { return std::make_unique<TSystem_Socket>(); }
  std::unique_ptr<Runner_Wait> Make_Wait() override { return std::make_unique<TSystem_Wait>(); }
  Clock &Engine_Clock() override { return Time; }
  std::int64_t Now_Ns() override {
    using namespace std::chrono;
    // The count starts at an arbitrary point, so only differences mean anything; the runner
    // subtracts its own start value.
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
  }

private:
  TSteady_Clock Time;
};

}  // namespace

Runner_Io &System_Runner_Io() {
  // Built on the first call, even when several threads make it at once, and kept until the program
  // exits.
  static TSystem_Io Io;
  return Io;
}
