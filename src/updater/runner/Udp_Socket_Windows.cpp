// The runner's UDP sockets on Windows: Winsock, with the same rules as on
// Linux (no shared port unless an older updater already shares it, one call
// per datagram, the system's own words for an error).
#include "updater/runner/Udp_Socket.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

// Not in every MinGW's headers: whether a port unreachable ends a receive.
#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif

#include <mutex>

namespace {

sockaddr_in Socket_Address(TIpv4 Address, std::uint16_t Port) {
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(Address);
  A.sin_port = htons(Port);
  return A;
}

SOCKET Os(TSocket_Handle Handle) { return static_cast<SOCKET>(Handle); }

}  // namespace

void Start_Winsock() {
  // Once for the program; Winsock stays up until it ends.
  static std::once_flag Once;
  std::call_once(Once, [] {
    WSADATA Data{};
    WSAStartup(MAKEWORD(2, 2), &Data);
  });
}

QString System_Reason(int Number) {
  wchar_t *Text = nullptr;
  const DWORD Size = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                        FORMAT_MESSAGE_IGNORE_INSERTS,
                                    nullptr, static_cast<DWORD>(Number), 0, reinterpret_cast<wchar_t *>(&Text), 0,
                                    nullptr);
  QString Reason = Size > 0 ? QString::fromWCharArray(Text, static_cast<qsizetype>(Size)).trimmed()
                            : QStringLiteral("system error %1").arg(Number);
  if (Text != nullptr)
    LocalFree(Text);
  // The system's sentences end with a full stop; ours go on after them.
  while (Reason.endsWith(u'.'))
    Reason.chop(1);
  return Reason;
}

std::optional<TIpv4> Route_Local_Address(TIpv4 Device, QString &Error) {
  Start_Winsock();
  const SOCKET S = ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (S == INVALID_SOCKET) {
    Error = System_Reason(WSAGetLastError());
    return std::nullopt;
  }
  // Any port will do: a UDP connect only looks up the route.
  const sockaddr_in To = Socket_Address(Device, 9);
  sockaddr_in Local{};
  int Size = sizeof Local;
  std::optional<TIpv4> Result;
  if (::connect(S, reinterpret_cast<const sockaddr *>(&To), sizeof To) != 0 ||
      ::getsockname(S, reinterpret_cast<sockaddr *>(&Local), &Size) != 0)
    Error = System_Reason(WSAGetLastError());
  else
    Result = ntohl(Local.sin_addr.s_addr);
  ::closesocket(S);
  return Result;
}

bool TUdp_Socket::Bind(TIpv4 Local, std::uint16_t Port, QString &Error) {
  Close();
  Last_Errno_Taken = false;
  int Number = Try_Bind(Local, Port, false);
  // As on Linux: beside an older updater that shares the port on every
  // address, bound on our own address we get its datagrams.
  if ((Number == WSAEADDRINUSE || Number == WSAEACCES) && Port != 0)
    Number = Try_Bind(Local, Port, true);
  if (Number == 0)
    return true;
  Last_Errno_Taken = Number == WSAEADDRINUSE || Number == WSAEACCES;
  Error = System_Reason(Number);
  return false;
}

int TUdp_Socket::Try_Bind(TIpv4 Local, std::uint16_t Port, bool Beside_Shared) {
  Close();
  Start_Winsock();
  const SOCKET S = ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (S == INVALID_SOCKET)
    return WSAGetLastError();
  Handle = static_cast<TSocket_Handle>(S);
  u_long Non_Blocking = 1;
  ::ioctlsocket(S, FIONBIO, &Non_Blocking);
  // A port unreachable of an earlier send would end the next receive with
  // WSAECONNRESET on Windows: such a report is no datagram, switch it off.
  BOOL Report_Reset = FALSE;
  DWORD Returned = 0;
  ::WSAIoctl(S, SIO_UDP_CONNRESET, &Report_Reset, sizeof Report_Reset, nullptr, 0, &Returned, nullptr, nullptr);
  // Windows shares a port only when each side asks; without sharing, the
  // bind is ours alone (SO_EXCLUSIVEADDRUSE keeps later binds off it).
  BOOL On = TRUE;
  ::setsockopt(S, SOL_SOCKET, Beside_Shared ? SO_REUSEADDR : SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char *>(&On),
               sizeof On);
  const sockaddr_in A = Socket_Address(Local, Port);
  if (::bind(S, reinterpret_cast<const sockaddr *>(&A), sizeof A) != 0) {
    const int Number = WSAGetLastError();
    Close();
    return Number;
  }
  return 0;
}

void TUdp_Socket::Close() {
  if (Handle != No_Socket)
    ::closesocket(Os(Handle));
  Handle = No_Socket;
}

int TUdp_Socket::Send_To(TIpv4 Host, std::uint16_t Port, const char *Data, qsizetype Size) {
  if (Handle == No_Socket)
    return WSAENOTSOCK;
  const sockaddr_in To = Socket_Address(Host, Port);
  for (;;) {
    if (::sendto(Os(Handle), Data, static_cast<int>(Size), 0, reinterpret_cast<const sockaddr *>(&To), sizeof To) !=
        SOCKET_ERROR)
      return 0;
    const int Number = WSAGetLastError();
    if (Number != WSAEINTR)
      return Number;
  }
}

bool TUdp_Socket::Receive(QByteArray &Buffer, qsizetype Capacity, TIpv4 &Sender, std::uint16_t &Sender_Port) {
  if (Handle == No_Socket)
    return false;
  Buffer.resize(Capacity);
  sockaddr_in From{};
  for (;;) {
    int Size = sizeof From;
    const int Got = ::recvfrom(Os(Handle), Buffer.data(), static_cast<int>(Capacity), 0,
                               reinterpret_cast<sockaddr *>(&From), &Size);
    if (Got != SOCKET_ERROR) {
      Buffer.resize(Got);
      Sender = ntohl(From.sin_addr.s_addr);
      Sender_Port = ntohs(From.sin_port);
      return true;
    }
    const int Number = WSAGetLastError();
    // A datagram larger than the buffer arrives cut, as on Linux.
    if (Number == WSAEMSGSIZE) {
      Sender = ntohl(From.sin_addr.s_addr);
      Sender_Port = ntohs(From.sin_port);
      return true;
    }
    if (Number == WSAEINTR || Number == WSAECONNRESET)
      continue;
    Buffer.clear();
    return false;
  }
}

// Winsock has no call for many datagrams: one call each, while they wait.
bool TUdp_Socket::Receive_Many(TReceive_Batch &Batch) {
  Batch.Count = 0;
  if (Handle == No_Socket)
    return false;
  while (Batch.Count < TReceive_Batch::Most) {
    sockaddr_in From{};
    int Size = sizeof From;
    const int I = Batch.Count;
    const int Got = ::recvfrom(Os(Handle), Batch.Buffer(I), static_cast<int>(Batch.Capacity), 0,
                               reinterpret_cast<sockaddr *>(&From), &Size);
    const int Number = Got == SOCKET_ERROR ? WSAGetLastError() : 0;
    if (Got == SOCKET_ERROR && (Number == WSAEINTR || Number == WSAECONNRESET))
      continue;
    if (Got == SOCKET_ERROR && Number != WSAEMSGSIZE)
      break;
    Batch.Size[I] = Got == SOCKET_ERROR ? Batch.Capacity : Got;
    Batch.Sender[I] = ntohl(From.sin_addr.s_addr);
    Batch.Port[I] = ntohs(From.sin_port);
    ++Batch.Count;
  }
  return Batch.Count > 0;
}
