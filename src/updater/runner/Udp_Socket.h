#pragma once
// Plain non-blocking IPv4 UDP sockets for the runner: one receive call per
// datagram, one send call per datagram, and the system's reason when either
// fails. No Qt socket layer: it peeks at every datagram before it reads it.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// An IPv4 address in host order.
using TIpv4 = std::uint32_t;

// The dotted text as a socket address (four decimal parts, leading zeros
// decimal), or nothing when it is not one.
std::optional<TIpv4> Socket_Address_Of(const QString &Text);
QString Dotted(TIpv4 Address);
// The system's words for an error number.
QString System_Reason(int Number);

// The local address the system sends from to reach Device (no datagram is
// sent: a connected socket is asked for its own address).
std::optional<TIpv4> Route_Local_Address(TIpv4 Device, QString &Error);

class TUdp_Socket {
public:
  TUdp_Socket() = default;
  ~TUdp_Socket() { Close(); }
  TUdp_Socket(const TUdp_Socket &) = delete;
  TUdp_Socket &operator=(const TUdp_Socket &) = delete;

  // Binds Local:Port (0: an ephemeral port), never sharing the port with
  // another socket. False with the system's reason in Error.
  bool Bind(TIpv4 Local, std::uint16_t Port, QString &Error);
  // True when the bind failed because the port is taken.
  bool Port_Taken() const { return Last_Errno_Taken; }
  void Close();
  int Fd() const { return Handle; }
  bool Is_Open() const { return Handle >= 0; }

  // One datagram; 0 when sent, else the system's error number.
  int Send_To(TIpv4 Host, std::uint16_t Port, const char *Data, qsizetype Size);

  // One datagram into Buffer (resized to what arrived, cut to Capacity).
  // False when none is waiting.
  bool Receive(QByteArray &Buffer, qsizetype Capacity, TIpv4 &Sender, std::uint16_t &Sender_Port);

private:
  int Try_Bind(TIpv4 Local, std::uint16_t Port, bool Beside_Shared);

  int Handle = -1;
  bool Last_Errno_Taken = false;
};
