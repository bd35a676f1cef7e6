#pragma once
// Where a command-line program's standard output or error goes, and in which
// form. A Windows console shows text in its own code page, so UTF-8 bytes
// written to it show "Bühne Süd" as "BÃ¼hne SÃ¼d": text for a console goes
// out as UTF-16 through the console's own call, whatever its code page.
// Files and pipes, and every output on other systems, get the UTF-8 bytes.

#include <QtGlobal>

#include <memory>

// One output of the program: takes UTF-8 bytes.
class TOutput_Sink {
public:
  virtual ~TOutput_Sink() = default;
  // The number of bytes taken (all of them, or a part for a byte stream),
  // or -1 with errno set.
  virtual qint64 Write(const char *Data, qint64 Size) = 0;
};

// What the system offers for a descriptor; tests put a double in its place.
class TConsole_System {
public:
  virtual ~TConsole_System() = default;
  // True when Fd is a console; it is then made ready for the program's own
  // terminal control (cursor moves, line clears).
  virtual bool Take_Console(int Fd) = 0;
  // Writes Count UTF-16 units to the console Fd: the number written (at
  // least one), or -1.
  virtual qint64 Write_Wide(int Fd, const char16_t *Text, qint64 Count) = 0;
  // Writes bytes to Fd: the number written, or -1 with errno set.
  virtual qint64 Write_Bytes(int Fd, const char *Data, qint64 Size) = 0;
};

// The system's own: Windows consoles; elsewhere no descriptor is a console.
TConsole_System &System_Console();

// The sink for Fd: wide text to a console, UTF-8 bytes to anything else.
std::unique_ptr<TOutput_Sink> Output_Sink_For(int Fd, TConsole_System &System = System_Console());
