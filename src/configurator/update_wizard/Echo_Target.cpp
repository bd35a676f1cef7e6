#include "configurator/update_wizard/Echo_Target.h"

#include "common/text/Address_Rule.h"

#include <QStringList>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace {

#ifdef _WIN32
// The resolver's own words, in the 8-bit form (the wide one is the default
// in a Unicode build).
const char *Resolver_Text(int Error) { return gai_strerrorA(Error); }
#else
const char *Resolver_Text(int Error) { return gai_strerror(Error); }
#endif

// A dotted address by the address rule, leading zeros decimal: the resolver
// would take "010" for octal 8.
std::optional<std::uint32_t> Dotted_Decimal(const QString &Target) {
  const std::optional<TDevice_Address> Address = Parse_Device_Address(Target);
  if (!Address)
    return std::nullopt;
  return htonl(Address->Value());
}

}  // namespace

TEcho_Target Resolve_Echo_Target(const QString &Target) {
  using TKind = TEcho_Error::TKind;
  if (const std::optional<std::uint32_t> Address = Dotted_Decimal(Target))
    return {*Address, std::nullopt};
  // A NUL would cut the name short and send the request elsewhere.
  if (Target.isEmpty() || Target.contains(QChar(u'\0')))
    return {0, TEcho_Error{TKind::Unknown_Host, QStringLiteral("\"%1\" is no address").arg(Target)}};
  addrinfo Hints{};
  Hints.ai_family = AF_INET;
  addrinfo *Found = nullptr;
  const int Failed = getaddrinfo(Target.toUtf8().constData(), nullptr, &Hints, &Found);
  if (Failed != 0 || !Found)
    return {0, TEcho_Error{TKind::Unknown_Host,
                           QStringLiteral("%1: %2").arg(Target, QString::fromLocal8Bit(Resolver_Text(Failed)))}};
  TEcho_Target Result;
  Result.Address = reinterpret_cast<const sockaddr_in *>(Found->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(Found);
  return Result;
}
