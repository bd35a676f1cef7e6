#include "configurator/update_wizard/Echo_Target.h"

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

constexpr int Dotted_Parts = 4;
constexpr int Part_Max = 255;
constexpr int Part_Max_Digits = 3;

std::optional<std::uint32_t> Dotted_Decimal(const QString &Target) {
  const QStringList Parts = Target.split(u'.');
  if (Parts.size() != Dotted_Parts)
    return std::nullopt;
  std::uint32_t Address = 0;
  for (const QString &Part : Parts) {
    if (Part.isEmpty() || Part.size() > Part_Max_Digits)
      return std::nullopt;
    int Value = 0;
    for (const QChar C : Part) {
      if (C < u'0' || C > u'9')
        return std::nullopt;
      Value = Value * 10 + (C.unicode() - u'0');
    }
    if (Value > Part_Max)
      return std::nullopt;
    Address = (Address << 8) | static_cast<std::uint32_t>(Value);
  }
  return htonl(Address);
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
