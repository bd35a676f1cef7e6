#pragma once
// The real Echo_Client of each system, one class name for both:
//  - Linux: an unprivileged ICMP datagram socket where the system lets this
//    user have one (net.ipv4.ping_group_range), otherwise a raw ICMP socket
//    (root or CAP_NET_RAW). The socket is opened at the first request and
//    kept; while neither kind can be opened, every request fails with
//    No_Permission and says how to allow ICMP.
//  - Windows: the system's echo service (IcmpSendEcho2 of iphlpapi), which
//    every user may call without administrator rights. Each request gets its
//    own reply buffer and event, so a late reply can only ever complete the
//    request it answers.

#include "configurator/update_wizard/Echo_Client.h"

#include <cstdint>
#include <memory>
#include <vector>

#ifdef _WIN32

class TIcmp_Echo_Client : public Echo_Client {
public:
  TIcmp_Echo_Client();
  ~TIcmp_Echo_Client() override;
  TIcmp_Echo_Client(const TIcmp_Echo_Client &) = delete;
  TIcmp_Echo_Client &operator=(const TIcmp_Echo_Client &) = delete;

  std::optional<TEcho_Error> Send_Request(const QString &Target) override;
  std::optional<QByteArray> Poll_Reply() override;
  // The system's resolver.
  TName_Lookup Look_Up(const QString &Name) override { return System_Resolver().Look_Up(Name); }

private:
  struct TRequest;
  // Frees the requests given up on whose reply (or time-out) has come.
  void Drop_Finished();

  void *Icmp = nullptr;  // the echo service's handle, opened at the first request
  bool Winsock_Started = false;
  std::unique_ptr<TRequest> Current;
  // Requests still in the system's hands: their buffers must outlive them.
  std::vector<std::unique_ptr<TRequest>> Given_Up;
};

#else

class TIcmp_Echo_Client : public Echo_Client {
public:
  enum class TSocket_Kind { None, Datagram, Raw };

  // Kinds lists the sockets to try, in order; tests narrow it to see the
  // refusal on a system that allows the other kind.
  explicit TIcmp_Echo_Client(std::vector<TSocket_Kind> Kinds = {TSocket_Kind::Datagram, TSocket_Kind::Raw});
  ~TIcmp_Echo_Client() override;
  TIcmp_Echo_Client(const TIcmp_Echo_Client &) = delete;
  TIcmp_Echo_Client &operator=(const TIcmp_Echo_Client &) = delete;

  std::optional<TEcho_Error> Send_Request(const QString &Target) override;
  std::optional<QByteArray> Poll_Reply() override;
  // The system's resolver.
  TName_Lookup Look_Up(const QString &Name) override { return System_Resolver().Look_Up(Name); }

  TSocket_Kind Socket_Kind() const { return Kind; }

private:
  std::optional<TEcho_Error> Open_Socket();
  // The reply in Packet (as received), when it answers the request in flight.
  std::optional<QByteArray> Echo_Data(const unsigned char *Packet, std::size_t Size,
                                      std::uint32_t Sender) const;
  void Drop_Pending();

  std::vector<TSocket_Kind> Kinds;
  int Socket = -1;
  TSocket_Kind Kind = TSocket_Kind::None;
  std::uint16_t Identifier = 0;
  std::uint32_t Target_Address = 0;  // network byte order
  bool Waiting = false;
};

#endif
