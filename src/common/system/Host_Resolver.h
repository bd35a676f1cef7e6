#pragma once
// Host names as a seam: the system's resolver (its hosts file, then the name
// server) for the programs, a table for the tests, so that no test asks a
// name server anything. Only IPv4: the converter has no other address.

#include <QString>

#include <cstdint>
#include <vector>

struct TName_Lookup {
  // The IPv4 addresses of the name (host order), in the resolver's order,
  // each once; empty when it gave none.
  std::vector<std::uint32_t> Addresses;
  // The resolver's own words when it gave none ("Name or service not known").
  QString Error;
};

class Host_Resolver {
public:
  virtual ~Host_Resolver() = default;
  // Asks once; blocks for as long as the system's resolver takes.
  virtual TName_Lookup Look_Up(const QString &Name) = 0;
};

// The system's resolver (getaddrinfo). Callable from any thread.
Host_Resolver &System_Resolver();
