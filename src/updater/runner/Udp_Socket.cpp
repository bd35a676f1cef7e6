#include "updater/runner/Udp_Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/types.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in Socket_Address(TIpv4 Address, std::uint16_t Port) {
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(Address);
  A.sin_port = htons(Port);
  return A;
}

}  // namespace

QString System_Reason(int Number) { return QString::fromLocal8Bit(std::strerror(Number)); }

std::optional<TIpv4> Route_Local_Address(TIpv4 Device, QString &Error) {
  const int Fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (Fd < 0) {
    Error = System_Reason(errno);
    return std::nullopt;
  }
  // Any port will do: a UDP connect only looks up the route.
  const sockaddr_in To = Socket_Address(Device, 9);
  sockaddr_in Local{};
  socklen_t Size = sizeof Local;
  std::optional<TIpv4> Result;
  if (::connect(Fd, reinterpret_cast<const sockaddr *>(&To), sizeof To) != 0 ||
      ::getsockname(Fd, reinterpret_cast<sockaddr *>(&Local), &Size) != 0)
    Error = System_Reason(errno);
  else
    Result = ntohl(Local.sin_addr.s_addr);
  ::close(Fd);
  return Result;
}

bool TUdp_Socket::Bind(TIpv4 Local, std::uint16_t Port, QString &Error) {
  Close();
  Last_Errno_Taken = false;
  int Number = Try_Bind(Local, Port, false);
  // Older updaters bind the port on every address with sharing on. That
  // must not stop this run: bound on our own address we get its datagrams
  // (the more specific bind wins). Sharing is switched off again at once,
  // so no later updater can share our bind.
  if (Number == EADDRINUSE && Port != 0)
    Number = Try_Bind(Local, Port, true);
  if (Number == 0)
    return true;
  Last_Errno_Taken = Number == EADDRINUSE;
  Error = System_Reason(Number);
  return false;
}

int TUdp_Socket::Try_Bind(TIpv4 Local, std::uint16_t Port, bool Beside_Shared) {
  Close();
  Handle = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (Handle < 0)
    return errno;
  int On = Beside_Shared ? 1 : 0;
  if (Beside_Shared)
    ::setsockopt(Handle, SOL_SOCKET, SO_REUSEADDR, &On, sizeof On);
  const sockaddr_in A = Socket_Address(Local, Port);
  if (::bind(Handle, reinterpret_cast<const sockaddr *>(&A), sizeof A) != 0) {
    const int Number = errno;
    Close();
    return Number;
  }
  if (Beside_Shared) {
    On = 0;
    ::setsockopt(Handle, SOL_SOCKET, SO_REUSEADDR, &On, sizeof On);
  }
  return 0;
}

void TUdp_Socket::Close() {
  if (Handle >= 0)
    ::close(Handle);
  Handle = -1;
}

int TUdp_Socket::Send_To(TIpv4 Host, std::uint16_t Port, const char *Data, qsizetype Size) {
  if (Handle < 0)
    return EBADF;
  const sockaddr_in To = Socket_Address(Host, Port);
  for (;;) {
    if (::sendto(Handle, Data, static_cast<size_t>(Size), 0, reinterpret_cast<const sockaddr *>(&To), sizeof To) >= 0)
      return 0;
    if (errno != EINTR)
      return errno;
  }
}

bool TUdp_Socket::Receive(QByteArray &Buffer, qsizetype Capacity, TIpv4 &Sender, std::uint16_t &Sender_Port) {
  if (Handle < 0)
    return false;
  Buffer.resize(Capacity);
  sockaddr_in From{};
  for (;;) {
    socklen_t Size = sizeof From;
    const ssize_t Got = ::recvfrom(Handle, Buffer.data(), static_cast<size_t>(Capacity), 0,
                                   reinterpret_cast<sockaddr *>(&From), &Size);
    if (Got >= 0) {
      Buffer.resize(Got);
      Sender = ntohl(From.sin_addr.s_addr);
      Sender_Port = ntohs(From.sin_port);
      return true;
    }
    // An ICMP "port unreachable" of an earlier send shows up here as
    // ECONNREFUSED: it is no datagram, so the next one is read.
    if (errno == EINTR || errno == ECONNREFUSED)
      continue;
    Buffer.clear();
    return false;
  }
}

bool TUdp_Socket::Receive_Many(TReceive_Batch &Batch) {
  Batch.Count = 0;
  if (Handle < 0)
    return false;
  mmsghdr Messages[TReceive_Batch::Most] = {};
  iovec Parts[TReceive_Batch::Most];
  sockaddr_in From[TReceive_Batch::Most];
  for (int I = 0; I < TReceive_Batch::Most; ++I) {
    Parts[I] = {Batch.Buffer(I), static_cast<size_t>(Batch.Capacity)};
    Messages[I].msg_hdr.msg_iov = &Parts[I];
    Messages[I].msg_hdr.msg_iovlen = 1;
    Messages[I].msg_hdr.msg_name = &From[I];
    Messages[I].msg_hdr.msg_namelen = sizeof From[I];
  }
  for (;;) {
    const int Got = ::recvmmsg(Handle, Messages, TReceive_Batch::Most, MSG_DONTWAIT, nullptr);
    if (Got > 0) {
      for (int I = 0; I < Got; ++I) {
        Batch.Size[I] = std::min<qsizetype>(Messages[I].msg_len, Batch.Capacity);
        Batch.Sender[I] = ntohl(From[I].sin_addr.s_addr);
        Batch.Port[I] = ntohs(From[I].sin_port);
      }
      Batch.Count = Got;
      return true;
    }
    // As in Receive: a refused earlier send is no datagram.
    if (Got < 0 && (errno == EINTR || errno == ECONNREFUSED))
      continue;
    return false;
  }
}
