#pragma once
// Open files of this process. On Linux every socket and every open file
// takes a descriptor, and the usual soft limit (1024) is far below what a
// bench of many devices needs, while the hard limit is usually high. So
// the programs raise the soft limit to the hard one at start, and a run
// counts what it needs before it sends anything, instead of losing devices
// half-way to "Too many open files". Elsewhere (Windows: handles and sockets
// have no such small limit) these do nothing.

#include <QString>

#include <cstdint>
#include <optional>

// Raises the soft limit to the hard one where the system allows it.
void Raise_Open_File_Limit();

// The most descriptors this process may have open; nothing where there is
// no such limit to speak of.
std::optional<std::int64_t> Open_File_Limit();

// How many descriptors are open now; 0 where the system does not say.
std::int64_t Open_Descriptors();

// When Needed more descriptors than are open now would pass the limit:
// "needs N open files, but the system allows this program L"; else empty.
QString File_Limit_Shortfall(std::int64_t Needed);
