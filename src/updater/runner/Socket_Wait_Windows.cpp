/*
 * Polls the watched sockets together with a loopback socket that a wake-up makes readable. Each
 * wait builds its poll array anew from Watched and drops the handles it finds closed. Watched has
 * no lock, so Watch and Wait belong on one thread; Wake reads only members fixed in the
 * constructor and may run beside them.
 */
#include "updater/runner/Socket_Wait.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>

namespace {

SOCKET Os(TSocket_Handle Handle) { return static_cast<SOCKET>(Handle); }

bool Is_Socket(SOCKET S) {
  int Type = 0;
  int Size = sizeof Type;
  return ::getsockopt(S, SOL_SOCKET, SO_TYPE, reinterpret_cast<char *>(&Type), &Size) == 0;
}

}  // namespace

TSocket_Wait::TSocket_Wait() {
  Start_Winsock();
  // The wake-up: a socket on 127.0.0.1 that sends a byte to itself.
  const SOCKET S = ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (S == INVALID_SOCKET)
    return;
  sockaddr_in Self{};
  Self.sin_family = AF_INET;
  Self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int Size = sizeof Self;
  // Non-blocking, so the loop in Wait that empties this socket ends with an error once nothing is
  // left.
  u_long Non_Blocking = 1;
  // Port 0 lets the system choose; getsockname then fills Self with the port that Wake has to send
  // to.
  if (::bind(S, reinterpret_cast<const sockaddr *>(&Self), sizeof Self) != 0 ||
      ::getsockname(S, reinterpret_cast<sockaddr *>(&Self), &Size) != 0 ||
      ::ioctlsocket(S, FIONBIO, &Non_Blocking) != 0) {
    ::closesocket(S);
    // Wake_Socket stays No_Socket: Wake then does nothing, and the wait goes on without it.
    return;
  }
  Wake_Socket = static_cast<TSocket_Handle>(S);
  Wake_Address = Self.sin_addr.s_addr;
  Wake_Port = Self.sin_port;
}

TSocket_Wait::~TSocket_Wait() {
  if (Wake_Socket != No_Socket)
    ::closesocket(Os(Wake_Socket));
}

void TSocket_Wait::Watch(TSocket_Handle Socket, std::uint64_t Tag) {
  // A handle the system gives out again belongs to a new socket: the old
  // one has been closed.
  std::erase_if(Watched, [&](const TEntry &E) { return E.Socket == Socket; });
  Watched.push_back({Socket, Tag});
}

void TSocket_Wait::Wait(int Ms, std::vector<std::uint64_t> &Ready) {
  Ready.clear();
  std::vector<WSAPOLLFD> Polled;
  Polled.reserve(Watched.size() + 1);
  // Same order as Watched, wake socket last: the code below pairs Polled[I] with Watched[I] and
  // looks for the wake socket at the back.
  for (const TEntry &E : Watched)
    Polled.push_back({Os(E.Socket), POLLRDNORM, 0});
  if (Wake_Socket != No_Socket)
    Polled.push_back({Os(Wake_Socket), POLLRDNORM, 0});
  if (Polled.empty()) {
    ::Sleep(static_cast<DWORD>(Ms));
    return;
  }
  const int Count = ::WSAPoll(Polled.data(), static_cast<ULONG>(Polled.size()), Ms);
  if (Count == SOCKET_ERROR) {
    // A socket closed since it was watched: it leaves the set, and the
    // next wait goes on with the others.
    const std::size_t Before = Watched.size();
    std::erase_if(Watched, [](const TEntry &E) { return !Is_Socket(Os(E.Socket)); });
    // No closed socket explains the failure, so a short pause keeps the caller from spinning: an
    // Ms of 60000 becomes 10, 0 stays 0.
    if (Watched.size() == Before)
      ::Sleep(static_cast<DWORD>(std::min(Ms, 10)));
    return;
  }
  // Closed handles are erased after the loop, as erasing inside it would shift Watched against
  // Polled.
  std::vector<TSocket_Handle> Gone;
  for (std::size_t I = 0; I < Watched.size(); ++I) {
    const SHORT Events = Polled[I].revents;
    if (Events & POLLNVAL)
      Gone.push_back(Watched[I].Socket);
    else if (Events & (POLLRDNORM | POLLERR | POLLHUP))
      Ready.push_back(Watched[I].Tag);
  }
  for (const TSocket_Handle S : Gone)
    std::erase_if(Watched, [&](const TEntry &E) { return E.Socket == S; });
  if (Wake_Socket != No_Socket && (Polled.back().revents & POLLRDNORM)) {
    char Bytes[64];
    // Each wake-up left its own datagram; all are taken, or the next wait would return at once.
    while (::recv(Os(Wake_Socket), Bytes, sizeof Bytes, 0) != SOCKET_ERROR) {
    }
  }
}

void TSocket_Wait::Wake() noexcept {
  if (Wake_Socket == No_Socket)
    return;
  sockaddr_in Self{};
  Self.sin_family = AF_INET;
  Self.sin_addr.s_addr = Wake_Address;
  Self.sin_port = Wake_Port;
  const char Byte = 1;
  ::sendto(Os(Wake_Socket), &Byte, 1, 0, reinterpret_cast<const sockaddr *>(&Self), sizeof Self);
}
