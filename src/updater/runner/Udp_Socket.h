#pragma once
// Plain non-blocking IPv4 UDP sockets for the runner: one send call per
// datagram, every waiting datagram in one receive call where the system
// offers it (Linux: recvmmsg; elsewhere one call per datagram), and the
// system's reason when a call fails. No Qt socket layer: it peeks at every
// datagram before it reads it.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>

// An IPv4 address in host order.
using TIpv4 = std::uint32_t;

// A socket of the system: a descriptor on Linux, a SOCKET on Windows; error
// numbers are errno values on Linux and Winsock's on Windows.
#ifdef _WIN32
using TSocket_Handle = std::uintptr_t;
inline constexpr TSocket_Handle No_Socket = ~TSocket_Handle{0};  // INVALID_SOCKET
inline constexpr int No_Destination_Error = 10039;               // WSAEDESTADDRREQ
#else
using TSocket_Handle = int;
inline constexpr TSocket_Handle No_Socket = -1;
inline constexpr int No_Destination_Error = EDESTADDRREQ;
#endif

#ifdef _WIN32
// Winsock must be started before a socket is made; once is enough.
void Start_Winsock();
#endif

// The dotted text as a socket address by the address rule (leading zeros
// decimal, "0x" parts hexadecimal), or nothing when it is none: a host name
// is none here, the runner has resolved names before.
std::optional<TIpv4> Socket_Address_Of(const QString &Text);
QString Dotted(TIpv4 Address);
// The system's words for an error number.
QString System_Reason(int Number);

// The local address the system sends from to reach Device (no datagram is
// sent: a connected socket is asked for its own address).
std::optional<TIpv4> Route_Local_Address(TIpv4 Device, QString &Error);

// The datagrams of one receive call, in buffers of the batch's own (their
// pages are touched only as datagrams fill them).
class TReceive_Batch {
public:
  static constexpr int Most = 32;
  explicit TReceive_Batch(qsizetype Capacity_)
      : Capacity(Capacity_), Storage(new char[static_cast<std::size_t>(Capacity_) * Most]) {}
  int Count = 0;
  TIpv4 Sender[Most] = {};
  std::uint16_t Port[Most] = {};
  qsizetype Size[Most] = {};
  qsizetype Capacity;
  char *Buffer(int I) { return Storage.get() + I * Capacity; }
  QByteArrayView Datagram(int I) const { return QByteArrayView(Storage.get() + I * Capacity, Size[I]); }

private:
  std::unique_ptr<char[]> Storage;
};

class TUdp_Socket {
public:
  TUdp_Socket() = default;
  ~TUdp_Socket() { Close(); }
  TUdp_Socket(const TUdp_Socket &) = delete;
  TUdp_Socket &operator=(const TUdp_Socket &) = delete;

  // Binds Local:Port (0: an ephemeral port) so that no later socket can
  // share it. Where older updaters hold the port on every address with
  // sharing on, the bind goes beside them (sharing on for the bind only):
  // the more specific bind gets our datagrams. False with the system's
  // reason in Error.
  bool Bind(TIpv4 Local, std::uint16_t Port, QString &Error);
  // True when the bind failed because the port is taken.
  bool Port_Taken() const { return Last_Errno_Taken; }
  void Close();
  TSocket_Handle Fd() const { return Handle; }
  bool Is_Open() const { return Handle != No_Socket; }

  // One datagram; 0 when sent, else the system's error number.
  int Send_To(TIpv4 Host, std::uint16_t Port, const char *Data, qsizetype Size);

  // One datagram into Buffer (resized to what arrived, cut to Capacity).
  // False when none is waiting.
  bool Receive(QByteArray &Buffer, qsizetype Capacity, TIpv4 &Sender, std::uint16_t &Sender_Port);
  // The datagrams waiting, up to the batch's Most, each cut to its
  // Capacity; false (Count 0) when none is waiting.
  bool Receive_Many(TReceive_Batch &Batch);

private:
  int Try_Bind(TIpv4 Local, std::uint16_t Port, bool Beside_Shared);

  TSocket_Handle Handle = No_Socket;
  bool Last_Errno_Taken = false;
};
