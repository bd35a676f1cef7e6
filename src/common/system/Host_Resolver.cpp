/*
 * Looks up a host name with getaddrinfo and returns either its IPv4 addresses or a text saying why
 * there are none. System_Resolver hands out one shared object, which keeps no state between calls:
 * Look_Up builds its result in local variables, and on Windows it also starts and stops Winsock
 * within the call.
 */
#include "common/system/Host_Resolver.h"

#include <algorithm>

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
// getaddrinfo needs Winsock started; each call holds it for its own time.
class TWinsock_Hold {
public:
  TWinsock_Hold() {
    WSADATA Data;
    Started = WSAStartup(MAKEWORD(2, 2), &Data) == 0;
  }
  ~TWinsock_Hold() {
    if (Started)
      WSACleanup();
  }
  TWinsock_Hold(const TWinsock_Hold &) = delete;
  TWinsock_Hold &operator=(const TWinsock_Hold &) = delete;

private:
  bool Started = false;
};

// The 8-bit form: the wide one is the default in a Unicode build.
QString Resolver_Text(int Error) { return QString::fromLocal8Bit(gai_strerrorA(Error)); }
#else
QString Resolver_Text(int Error) { return QString::fromLocal8Bit(gai_strerror(Error)); }
#endif

class TSystem_Resolver : public Host_Resolver {
public:
  TName_Lookup Look_Up(const QString &Name) override {
#ifdef _WIN32
    // Declared first, so Winsock is let go only after freeaddrinfo and the error text are done.
    const TWinsock_Hold Winsock;
#endif
    TName_Lookup Result;
    addrinfo Hints{};
    Hints.ai_family = AF_INET;
    // One entry per address, not one per kind of socket.
    Hints.ai_socktype = SOCK_DGRAM;
    addrinfo *Found = nullptr;
    const int Failed = getaddrinfo(Name.toUtf8().constData(), nullptr, &Hints, &Found);
    if (Failed != 0) {
      Result.Error = Resolver_Text(Failed);
      return Result;
    }
    for (const addrinfo *Entry = Found; Entry != nullptr; Entry = Entry->ai_next) {
      if (Entry->ai_family != AF_INET || Entry->ai_addr == nullptr)
        continue;
      const std::uint32_t Address = ntohl(reinterpret_cast<const sockaddr_in *>(Entry->ai_addr)->sin_addr.s_addr);
      if (std::find(Result.Addresses.begin(), Result.Addresses.end(), Address) == Result.Addresses.end())
        Result.Addresses.push_back(Address);
    }
    freeaddrinfo(Found);
    // A lookup may succeed and still leave nothing after the filter; the caller then gets a reason
    // too.
    if (Result.Addresses.empty())
      Result.Error = QStringLiteral("the resolver gave no IPv4 address");
    return Result;
  }
};

}  // namespace

Host_Resolver &System_Resolver() {
  static TSystem_Resolver Resolver;
  return Resolver;
}
