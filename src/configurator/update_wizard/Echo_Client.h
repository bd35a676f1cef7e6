#pragma once
// ICMP echo (ping) as a seam: the wizard's connection check sends one request
// at a time and polls for its reply between short waits, so the window keeps
// painting. The real client is TIcmp_Echo_Client; tests script replies.
// A host name in the boxes is looked up through the client too (the real
// one asks the system's resolver), once per check.

#include "common/system/Host_Resolver.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string_view>

// What every request carries: the payload the converter's network stack
// echoes back, and sequence number 0.
inline constexpr std::string_view Echo_Payload = "abcdefghijklmnopqrstuvwa";
constexpr int Echo_Sequence = 0;

// Why a request could not be sent: the check itself failed.
struct TEcho_Error {
  enum class TKind {
    Unknown_Host,   // the target is no address and no name that resolves
    No_Permission,  // no ICMP socket may be opened by this user
    Network,        // the system refused to send (no route, a broadcast address, ...)
  };
  TKind Kind = TKind::Network;
  // The system's own words; for No_Permission also how to allow ICMP.
  QString Text;
};

class Echo_Client : public Host_Resolver {
public:
  // Sends one echo request to Target, a dotted address or a host name. A
  // reply still on its way from an earlier request does not count for this
  // one. No value when the request went out.
  virtual std::optional<TEcho_Error> Send_Request(const QString &Target) = 0;
  // The data of the reply to the last request, once it has come (empty data
  // for a reply without any); never waits.
  virtual std::optional<QByteArray> Poll_Reply() = 0;
};
