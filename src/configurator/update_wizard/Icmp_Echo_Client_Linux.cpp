#include "configurator/update_wizard/Icmp_Echo_Client.h"

#include "configurator/update_wizard/Echo_Target.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>

namespace {

// ICMP for IPv4: the fields of the 8-byte header this client writes and reads.
constexpr unsigned char Type_Echo_Request = 8;
constexpr unsigned char Type_Echo_Reply = 0;
constexpr std::size_t Icmp_Header_Size = 8;
constexpr std::size_t Type_At = 0;
constexpr std::size_t Checksum_At = 2;
constexpr std::size_t Identifier_At = 4;
constexpr std::size_t Sequence_At = 6;
// A raw socket hands over the IP header too; its first byte holds the
// version (high nibble) and the header length in 32-bit words.
constexpr int Ip_Version_4 = 4;
constexpr std::size_t Ip_Min_Header_Size = 20;
constexpr std::size_t Receive_Buffer_Size = 2048;

const QString How_To_Allow = QStringLiteral(
    "Fenrik may not send ICMP echo requests (ping) on this computer (%1). To allow it, let your "
    "group use ping sockets, for example with the command: sysctl -w "
    "net.ipv4.ping_group_range=\"0 2147483647\" (as root; put the setting into /etc/sysctl.d to "
    "keep it), or give Fenrik the capability to open raw sockets: setcap cap_net_raw+ep fenrik.");

QString System_Text(int Error) { return QString::fromLocal8Bit(std::strerror(Error)); }

std::uint16_t Read_16(const unsigned char *At) { return static_cast<std::uint16_t>((At[0] << 8) | At[1]); }

void Write_16(unsigned char *At, std::uint16_t Value) {
  At[0] = static_cast<unsigned char>(Value >> 8);
  At[1] = static_cast<unsigned char>(Value & 0xFF);
}

// The Internet checksum: the ones' complement of the ones' complement sum of
// the 16-bit words.
std::uint16_t Internet_Checksum(const unsigned char *Data, std::size_t Size) {
  std::uint32_t Sum = 0;
  for (std::size_t I = 0; I + 1 < Size; I += 2)
    Sum += Read_16(Data + I);
  if (Size % 2)
    Sum += static_cast<std::uint32_t>(Data[Size - 1]) << 8;
  while (Sum >> 16)
    Sum = (Sum & 0xFFFF) + (Sum >> 16);
  return static_cast<std::uint16_t>(~Sum);
}

// Raw sockets see every echo reply of the computer; the identifier tells ours.
std::uint16_t Next_Identifier() {
  static std::atomic<unsigned> Count{0};
  return static_cast<std::uint16_t>(static_cast<unsigned>(getpid()) * 31u + Count++);
}

}  // namespace

TIcmp_Echo_Client::TIcmp_Echo_Client(std::vector<TSocket_Kind> Kinds_)
    : Kinds(std::move(Kinds_)), Identifier(Next_Identifier()) {}

TIcmp_Echo_Client::~TIcmp_Echo_Client() {
  if (Socket >= 0)
    ::close(Socket);
}

std::optional<TEcho_Error> TIcmp_Echo_Client::Open_Socket() {
  if (Socket >= 0)
    return std::nullopt;
  int Last_Error = EACCES;
  bool Refused = false;
  for (const TSocket_Kind Try : Kinds) {
    const int Type = Try == TSocket_Kind::Datagram ? SOCK_DGRAM : SOCK_RAW;
    const int Opened = ::socket(AF_INET, Type | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (Opened >= 0) {
      Socket = Opened;
      Kind = Try;
      return std::nullopt;
    }
    Last_Error = errno;
    Refused = Refused || Last_Error == EACCES || Last_Error == EPERM;
  }
  if (Refused || Kinds.empty())
    return TEcho_Error{TEcho_Error::TKind::No_Permission, How_To_Allow.arg(System_Text(Last_Error))};
  return TEcho_Error{TEcho_Error::TKind::Network, System_Text(Last_Error)};
}

void TIcmp_Echo_Client::Drop_Pending() {
  std::array<unsigned char, Receive_Buffer_Size> Buffer{};
  while (::recv(Socket, Buffer.data(), Buffer.size(), MSG_DONTWAIT) >= 0 || errno == EINTR) {
  }
}

std::optional<TEcho_Error> TIcmp_Echo_Client::Send_Request(const QString &Target) {
  Waiting = false;
  const TEcho_Target Resolved = Resolve_Echo_Target(Target);
  if (Resolved.Error)
    return Resolved.Error;
  if (std::optional<TEcho_Error> Error = Open_Socket())
    return Error;
  // A late reply to an earlier request must not answer this one.
  Drop_Pending();

  std::array<unsigned char, Icmp_Header_Size + Echo_Payload.size()> Packet{};
  Packet[Type_At] = Type_Echo_Request;
  Write_16(Packet.data() + Identifier_At, Identifier);  // a datagram socket puts its own
  Write_16(Packet.data() + Sequence_At, Echo_Sequence);
  std::memcpy(Packet.data() + Icmp_Header_Size, Echo_Payload.data(), Echo_Payload.size());
  Write_16(Packet.data() + Checksum_At, Internet_Checksum(Packet.data(), Packet.size()));

  sockaddr_in To{};
  To.sin_family = AF_INET;
  To.sin_addr.s_addr = Resolved.Address;
  const auto *To_Address = reinterpret_cast<const sockaddr *>(&To);
  ssize_t Sent;
  do
    Sent = ::sendto(Socket, Packet.data(), Packet.size(), 0, To_Address, sizeof(To));
  while (Sent < 0 && errno == EINTR);
  if (Sent < 0)
    return TEcho_Error{TEcho_Error::TKind::Network, System_Text(errno)};
  Target_Address = Resolved.Address;
  Waiting = true;
  return std::nullopt;
}

std::optional<QByteArray> TIcmp_Echo_Client::Poll_Reply() {
  if (!Waiting)
    return std::nullopt;
  std::array<unsigned char, Receive_Buffer_Size> Buffer{};
  for (;;) {
    sockaddr_in From{};
    socklen_t From_Size = sizeof(From);
    const ssize_t Got = ::recvfrom(Socket, Buffer.data(), Buffer.size(), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr *>(&From), &From_Size);
    if (Got < 0) {
      if (errno == EINTR)
        continue;
      // Nothing yet, or an error the network reported for the request
      // (unreachable): either way no reply; the check's time limit ends the wait.
      return std::nullopt;
    }
    if (std::optional<QByteArray> Data = Echo_Data(Buffer.data(), static_cast<std::size_t>(Got),
                                                   From.sin_addr.s_addr)) {
      Waiting = false;
      return Data;
    }
  }
}

std::optional<QByteArray> TIcmp_Echo_Client::Echo_Data(const unsigned char *Packet, std::size_t Size,
                                                       std::uint32_t Sender) const {
  std::size_t At = 0;
  if (Size > 0 && (Kind == TSocket_Kind::Raw || (Packet[0] >> 4) == Ip_Version_4)) {
    At = static_cast<std::size_t>(Packet[0] & 0x0F) * 4;
    if (At < Ip_Min_Header_Size || At > Size)
      return std::nullopt;
  }
  if (Size - At < Icmp_Header_Size)
    return std::nullopt;
  const unsigned char *Icmp = Packet + At;
  // Only an echo reply from the device answers: an error message from a
  // router on the way (unreachable, time exceeded) is no sign of the device.
  if (Icmp[Type_At] != Type_Echo_Reply || Sender != Target_Address)
    return std::nullopt;
  if (Read_16(Icmp + Sequence_At) != Echo_Sequence)
    return std::nullopt;
  // A datagram socket gets only the replies to its own requests.
  if (Kind == TSocket_Kind::Raw && Read_16(Icmp + Identifier_At) != Identifier)
    return std::nullopt;
  return QByteArray(reinterpret_cast<const char *>(Icmp + Icmp_Header_Size),
                    static_cast<qsizetype>(Size - At - Icmp_Header_Size));
}
