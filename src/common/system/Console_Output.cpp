/*
 * Chooses once, when the sink is made, how a descriptor is written: as wide text if the system
 * takes it as a console, as plain bytes otherwise. Both sinks do their output through a
 * TConsole_System they hold by reference, so that object must outlive them.
 */
#include "common/system/Console_Output.h"

#include <QString>
#include <QStringDecoder>

#include <cerrno>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

class TByte_Sink : public TOutput_Sink {
public:
  TByte_Sink(int Fd_, TConsole_System &System_) : Fd(Fd_), System(System_) {}
  // May take only a part of the bytes; the caller has to come back with the rest.
  qint64 Write(const char *Data, qint64 Size) override { return System.Write_Bytes(Fd, Data, Size); }

private:
  int Fd;
  TConsole_System &System;
};

class TWide_Sink : public TOutput_Sink {
public:
  TWide_Sink(int Fd_, TConsole_System &System_) : Fd(Fd_), System(System_) {}

  qint64 Write(const char *Data, qint64 Size) override {
    // The decoder keeps a character split between two writes for the next.
    const QString Text = Decoder.decode(QByteArrayView(Data, Size));
    // Points into Text's own storage, so Text must stay unchanged until the loop ends.
    const char16_t *Next = reinterpret_cast<const char16_t *>(Text.utf16());
    for (qint64 Left = Text.size(); Left > 0;) {
      const qint64 Written = System.Write_Wide(Fd, Next, Left);
      if (Written <= 0 || Written > Left) {
        // Write_Wide does not promise an errno, but a sink must set one. A stale EINTR would make
        // TChecked_Output send the same text again, and a stale EPIPE would pass for a reader that
        // went away.
        errno = EIO;
        return -1;
      }
      Next += Written;
      Left -= Written;
    }
    // Counts input bytes, not UTF-16 units. If "ü" arrives split, its first byte yields no text
    // yet but is still reported as taken.
    return Size;
  }

private:
  int Fd;
  TConsole_System &System;
  QStringDecoder Decoder{QStringDecoder::Utf8};
};

class TReal_Console : public TConsole_System {
public:
#ifdef _WIN32
  bool Take_Console(int Fd) override {
    const HANDLE Handle = reinterpret_cast<HANDLE>(::_get_osfhandle(Fd));
    DWORD Mode = 0;
    // GetConsoleMode fails for files and pipes, which is what tells them from a console.
    if (Handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(Handle, &Mode))
      return false;
    // Windows 10 and later draw uplinda-cli's live lines from the same
    // control sequences as a Linux terminal; an older console ignores this.
    ::SetConsoleMode(Handle, Mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    return true;
  }
  qint64 Write_Wide(int Fd, const char16_t *Text, qint64 Count) override {
    const HANDLE Handle = reinterpret_cast<HANDLE>(::_get_osfhandle(Fd));
    // The console takes a limited amount per call.
    const DWORD Chunk = static_cast<DWORD>(qMin<qint64>(Count, 8192));
    DWORD Written = 0;
    if (!::WriteConsoleW(Handle, reinterpret_cast<const wchar_t *>(Text), Chunk, &Written, nullptr))
      return -1;
    return Written;
  }
  qint64 Write_Bytes(int Fd, const char *Data, qint64 Size) override {
    // _write takes an unsigned int count; the cap keeps a larger Size from being cut by the cast,
    // and the caller's loop sends the remainder.
    return ::_write(Fd, Data, static_cast<unsigned int>(qMin<qint64>(Size, 1 << 30)));
  }
#else
  bool Take_Console(int) override { return false; }
  qint64 Write_Wide(int, const char16_t *, qint64) override { return -1; }
  qint64 Write_Bytes(int Fd, const char *Data, qint64 Size) override {
    return ::write(Fd, Data, static_cast<std::size_t>(Size));
  }
#endif
};

}  // namespace

TConsole_System &System_Console() {
  // Built on first use and kept until the program ends, so sinks may hold the reference.
  static TReal_Console Console;
  return Console;
}

std::unique_ptr<TOutput_Sink> Output_Sink_For(int Fd, TConsole_System &System) {
  if (System.Take_Console(Fd))
    return std::make_unique<TWide_Sink>(Fd, System);
  return std::make_unique<TByte_Sink>(Fd, System);
}
