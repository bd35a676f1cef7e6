#pragma once
// Ctrl-C and the system's request to end (SIGINT and SIGTERM on Linux; the
// console's Ctrl-C, Ctrl-Break and close events on Windows) as a Qt signal on
// the thread that made the watch, so that a command-line program can stop
// its work and still save what it must. One watch at a time; while it lives
// the system's default reaction (ending the program at once) is off, and it
// comes back when the watch goes. On Linux the pipe from the handler to the
// event loop is closed in programs this one starts.

#include <QObject>

#include <memory>

class TInterrupt_Watch : public QObject {
  Q_OBJECT
public:
  explicit TInterrupt_Watch(QObject *Parent = nullptr);
  ~TInterrupt_Watch() override;
  TInterrupt_Watch(const TInterrupt_Watch &) = delete;
  TInterrupt_Watch &operator=(const TInterrupt_Watch &) = delete;

  // False when the handlers could not be installed (the default reaction
  // stays then).
  bool Watching() const { return Installed; }

  // Call, with Data, at the moment the request comes: in the signal handler
  // on Linux, on the system's own thread on Windows. For what must happen
  // even while the watch's thread is stuck (on a stdout that nobody reads),
  // so it may only do what a signal handler may. Interrupted still follows.
  using TAt_Once = void (*)(void *Data) noexcept;
  void Call_At_Once(TAt_Once Call, void *Data);

signals:
  void Interrupted();

private:
  struct TSystem_Part;
  std::unique_ptr<TSystem_Part> System;
  bool Installed = false;
};

// Whether standard output goes to a terminal (a console window on Windows)
// rather than into a file or a pipe.
bool Stdout_Is_Terminal();
