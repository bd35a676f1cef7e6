#pragma once
// Whether a test program of the Windows build runs under Wine rather than on
// Windows: Wine's ntdll exports its own version function. The few things Wine
// does not do as Windows does are skipped there, with the reason.

#ifdef _WIN32
#include <windows.h>
#endif

inline bool Under_Wine() {
#ifdef _WIN32
  const HMODULE Ntdll = GetModuleHandleW(L"ntdll.dll");
  return Ntdll && GetProcAddress(Ntdll, "wine_get_version");
#else
  return false;
#endif
}
