/*
 * Turns an interrupt request into the Interrupted signal in two steps. The handler first runs the
 * function registered with Call_At_Once, then passes the request on to the watch's event loop: by
 * a queued call on Windows, by a byte through a pipe elsewhere. The atomics and the pipe are
 * shared by the whole process, so only the watch that holds them gets Installed, and only that
 * watch's destructor clears them.
 */
#include "common/system/Interrupt_Watch.h"

#include <atomic>
#include <cstdio>

namespace {

// What the handler calls at once, set by the watch that is active.
std::atomic<TInterrupt_Watch::TAt_Once> At_Once_Call{nullptr};
std::atomic<void *> At_Once_Data{nullptr};

void Call_At_Once_Now() noexcept {
  if (const TInterrupt_Watch::TAt_Once Call = At_Once_Call.load())
    Call(At_Once_Data.load());
}

void Forget_At_Once() noexcept {
  At_Once_Call.store(nullptr);
  At_Once_Data.store(nullptr);
}

}  // namespace

void TInterrupt_Watch::Call_At_Once(TAt_Once Call, void *Data) {
  if (!Installed)
    return;
  // Emptying the call first keeps a request that comes between these stores from passing the new
  // Data to the old function.
  At_Once_Call.store(nullptr);
  At_Once_Data.store(Data);
  At_Once_Call.store(Call);
}

#ifdef _WIN32

#include <io.h>
#include <windows.h>

namespace {

std::atomic<TInterrupt_Watch *> Active{nullptr};

// Runs on a thread the system starts for the event: only hand the event over.
BOOL WINAPI On_Console_Event(DWORD Event) {
  switch (Event) {
  case CTRL_C_EVENT:
  case CTRL_BREAK_EVENT:
  case CTRL_CLOSE_EVENT:
    Call_At_Once_Now();
    if (TInterrupt_Watch *Watch = Active.load())
      QMetaObject::invokeMethod(Watch, &TInterrupt_Watch::Interrupted, Qt::QueuedConnection);
    return TRUE;
  default:
    return FALSE;
  }
}

}  // namespace

struct TInterrupt_Watch::TSystem_Part {};

TInterrupt_Watch::TInterrupt_Watch(QObject *Parent) : QObject(Parent) {
  TInterrupt_Watch *None = nullptr;
  // A second watch finds Active taken and stays uninstalled, so its destructor leaves the first
  // one's handler alone.
  if (!Active.compare_exchange_strong(None, this))
    return;
  Installed = SetConsoleCtrlHandler(On_Console_Event, TRUE) != 0;
  if (!Installed)
    Active.store(nullptr);
}

TInterrupt_Watch::~TInterrupt_Watch() {
  if (!Installed)
    return;
  SetConsoleCtrlHandler(On_Console_Event, FALSE);
  Forget_At_Once();
  Active.store(nullptr);
}

bool Stdout_Is_Terminal() { return _isatty(_fileno(stdout)) != 0; }

#else

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The signal handler may only write a byte; the event loop reads it.
int Signal_Pipe[2] = {-1, -1};

void On_Signal(int) {
  Call_At_Once_Now();
  const char Byte = 1;
  [[maybe_unused]] const ssize_t Written = write(Signal_Pipe[1], &Byte, 1);
}

}  // namespace

struct TInterrupt_Watch::TSystem_Part {
  std::unique_ptr<QSocketNotifier> Notifier;
};

TInterrupt_Watch::TInterrupt_Watch(QObject *Parent) : QObject(Parent), System(std::make_unique<TSystem_Part>()) {
  // A pipe that is already open belongs to another watch.
  if (Signal_Pipe[0] >= 0 || pipe(Signal_Pipe) != 0)
    return;
  fcntl(Signal_Pipe[0], F_SETFD, FD_CLOEXEC);
  fcntl(Signal_Pipe[1], F_SETFD, FD_CLOEXEC);
  System->Notifier = std::make_unique<QSocketNotifier>(Signal_Pipe[0], QSocketNotifier::Read);
  connect(System->Notifier.get(), &QSocketNotifier::activated, this, [this] {
    char Byte = 0;
    [[maybe_unused]] const ssize_t Read = read(Signal_Pipe[0], &Byte, 1);
    emit Interrupted();
  });
  // Installed last: a signal from here on finds the pipe and its reader ready.
  std::signal(SIGINT, On_Signal);
  std::signal(SIGTERM, On_Signal);
  Installed = true;
}

TInterrupt_Watch::~TInterrupt_Watch() {
  if (!Installed)
    return;
  // The default reactions come back before the pipe closes, so that no new signal writes to a
  // closed descriptor.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  Forget_At_Once();
  System->Notifier.reset();
  close(Signal_Pipe[0]);
  close(Signal_Pipe[1]);
  Signal_Pipe[0] = Signal_Pipe[1] = -1;
}

bool Stdout_Is_Terminal() { return isatty(fileno(stdout)) != 0; }

#endif
