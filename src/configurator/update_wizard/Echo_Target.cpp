/*
 * Resolves a typed target to one IPv4 address, converted by htonl to the byte order sockets
 * expect; a refusal becomes Unknown_Host.
 */
#include "configurator/update_wizard/Echo_Target.h"

#include "common/text/Address_Rule.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#endif

TEcho_Target Resolve_Echo_Target(const QString &Target) {
  const TResolved_Host Host = Resolve_Device_Host(Target, System_Resolver());
  if (!Host.Is_Device())
    return {0, TEcho_Error{TEcho_Error::TKind::Unknown_Host, Host.Error}};
  return {htonl(Host.Address->Value()), std::nullopt};
}
