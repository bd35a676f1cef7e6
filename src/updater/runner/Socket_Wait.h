#pragma once
// The runner thread's one wait: on every socket of the run and a wake-up,
// with a time limit. Linux: epoll and an eventfd; Windows: WSAPoll and a
// loopback UDP socket that a wake-up sends a byte to.

#include "updater/runner/Udp_Socket.h"

#include <cstdint>
#include <vector>

class TSocket_Wait {
public:
  TSocket_Wait();
  ~TSocket_Wait();
  TSocket_Wait(const TSocket_Wait &) = delete;
  TSocket_Wait &operator=(const TSocket_Wait &) = delete;

  // Adds a socket, known by Tag. A socket that is closed leaves the set
  // by itself.
  void Watch(TSocket_Handle Socket, std::uint64_t Tag);
  // Waits up to Ms for datagrams or a wake-up; Ready gets the tags of the
  // sockets that have datagrams to read (a wake-up gives none).
  void Wait(int Ms, std::vector<std::uint64_t> &Ready);
  // Ends a wait that is under way, or the next one. Safe in a signal
  // handler and from any thread.
  void Wake() noexcept;

private:
#ifdef _WIN32
  struct TEntry {
    TSocket_Handle Socket;
    std::uint64_t Tag;
  };
  std::vector<TEntry> Watched;
  TSocket_Handle Wake_Socket = No_Socket;
  std::uint32_t Wake_Address = 0;  // the wake socket's own, in network order
  std::uint16_t Wake_Port = 0;     // in network order
#else
  int Epoll_Fd = -1;
  int Wake_Fd = -1;
#endif
};
