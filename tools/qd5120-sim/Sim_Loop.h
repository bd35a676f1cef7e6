#pragma once
// The one event loop of qd5120-sim: every socket of every simulated device,
// the replies waiting for their time, the flash files and the signals, all
// on one thread with epoll (on Windows a plain WSAPoll loop, whose replies
// leave to the millisecond at best). No thread per device: a bench of 200 devices
// costs 200 models and 400 to 600 sockets.
//
// At latency 0 a reply leaves from inside the receive, with no timer round.
// At latency N it leaves N ms after the kernel received the request (its
// receive time stamp, not the time the loop got round to it), on a
// nanosecond timer with the timer slack taken down to 1 ns (on Windows to
// the millisecond, with the system's timer at 1 ms). With --poll-us the
// loop polls for a while after each request and each reply before it
// sleeps again, on both systems.

#include "Sim_Flash_File.h"
#include "Sim_Setup.h"
#include "device/Device_Model.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <queue>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
using TSim_Socket = SOCKET;
#else
#include <netinet/in.h>
using TSim_Socket = int;
#endif

class TSim_Loop {
public:
  explicit TSim_Loop(TSim_Setup Setup);
  ~TSim_Loop();
  TSim_Loop(const TSim_Loop &) = delete;
  TSim_Loop &operator=(const TSim_Loop &) = delete;

  // Binds every port of every device, without address reuse, so that a
  // second simulator on an address is refused rather than sharing it. When
  // one port is taken nothing is kept, and Error says which.
  bool Listen(QString &Error);
  // Creates each flash file that is missing and keeps it open.
  bool Open_Flash_Files(QString &Error);
  // Says where it listens, once the flash files are there to be read.
  void Announce() const;
  // Runs until SIGINT or SIGTERM (on Windows the console's Ctrl-C, Ctrl-Break
  // or close) or the end of --run-for. False when a flash file could not be
  // kept up to date.
  bool Run();
  // One line per device that received anything: its counts by verdict.
  void Print_Counts(std::FILE *Out) const;

  std::size_t Device_Count() const { return Devices.size(); }
  const TDevice_Model &Device(std::size_t I) const { return *Devices[I].Model; }

private:
  struct TDevice {
    std::uint32_t Address = 0;
    std::unique_ptr<TDevice_Model> Model;
    std::unique_ptr<TFlash_File> Flash;
  };
  struct TSocket {
    TSim_Socket Fd = static_cast<TSim_Socket>(-1);
    std::size_t Device = 0;
    std::uint16_t Port = 0;
  };
  struct TPending {
    std::int64_t Due_Ns = 0;
    std::uint64_t Order = 0;
    TSim_Socket Fd = static_cast<TSim_Socket>(-1);
    sockaddr_in To{};
    QByteArray Bytes;
    bool operator>(const TPending &Other) const {
      return Due_Ns != Other.Due_Ns ? Due_Ns > Other.Due_Ns : Order > Other.Order;
    }
  };

  bool Bind(std::size_t Device, std::uint16_t Port, QString &Error);
  void Receive(const TSocket &Socket);
  void Send(TSim_Socket Fd, const sockaddr_in &To, const QByteArray &Bytes);
  void Answer(const TSocket &Socket, TDevice &Device, const sockaddr_in &From, QByteArrayView Request,
              std::int64_t Received_Ns);
  void Send_Due();
  void Keep_Polling();
  void Arm_Reply_Timer();
  bool Save_Flashes();
  void Log_Request(const TDevice &Device, std::int64_t Now_Ns) const;

  TSim_Setup Setup;
  std::vector<TDevice> Devices;
  std::vector<TSocket> Sockets;
  std::priority_queue<TPending, std::vector<TPending>, std::greater<>> Pending;
  std::uint64_t Next_Order = 0;
  std::int64_t Armed_For_Ns = -1;
  std::int64_t Start_Ns = 0;
  std::int64_t Poll_Until_Ns = 0;  // polling, not sleeping, until then
  int Epoll = -1;
  int Reply_Timer = -1;
  int Save_Timer = -1;
  int Stop_Timer = -1;
  int Signals = -1;
  bool Flash_Failed = false;
  // The receive buffers: one per datagram of a receive call.
  QByteArray Buffer;
};
