#include "Sim_Loop.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#ifdef _WIN32
#include <ws2tcpip.h>
#include <windows.h>

// Not in every MinGW's headers: whether a port unreachable ends a receive.
#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif

#include <atomic>
#else
#include <arpa/inet.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>
#endif

namespace {

constexpr std::int64_t Ns_Per_Ms = 1'000'000;
constexpr std::int64_t Ns_Per_S = 1'000'000'000;
constexpr std::int64_t Flash_Save_Interval_Ns = 250 * Ns_Per_Ms;
// A receive stamp further back than this is not believed.
constexpr std::int64_t Stamp_Limit_Ns = Ns_Per_S;
constexpr qsizetype Receive_Buffer = 65536;
// Datagrams taken from one socket before the others get their turn.
constexpr int Receives_Per_Turn = 64;
// Datagrams taken in one receive call (Linux).
constexpr int Receives_Per_Call = 16;
constexpr int Events_Per_Wait = 256;
constexpr qsizetype Logged_Bytes = 60;
// A core woken from a sleep of milliseconds takes tens of microseconds to
// come back: the timer fires this much early and the loop waits out the
// rest awake. Only for a lone reply: a bench's replies would keep a core
// spinning.
constexpr std::int64_t Spin_Ns = 60'000;

// What an epoll event stands for: a socket by its index, or one of these.
constexpr std::uint64_t Reply_Timer_Event = ~std::uint64_t{0};
constexpr std::uint64_t Save_Timer_Event = Reply_Timer_Event - 1;
constexpr std::uint64_t Stop_Timer_Event = Reply_Timer_Event - 2;
constexpr std::uint64_t Signal_Event = Reply_Timer_Event - 3;

std::int64_t Now(clockid_t Clock) {
  timespec T{};
  clock_gettime(Clock, &T);
  return static_cast<std::int64_t>(T.tv_sec) * Ns_Per_S + T.tv_nsec;
}

#ifndef _WIN32
timespec Timespec_Of(std::int64_t Ns) {
  return {static_cast<time_t>(Ns / Ns_Per_S), static_cast<long>(Ns % Ns_Per_S)};
}
#endif

#ifdef _WIN32

QString System_Error() {
  const int Number = WSAGetLastError();
  wchar_t *Text = nullptr;
  const DWORD Size = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                        FORMAT_MESSAGE_IGNORE_INSERTS,
                                    nullptr, static_cast<DWORD>(Number), 0, reinterpret_cast<wchar_t *>(&Text), 0,
                                    nullptr);
  const QString Reason = Size > 0 ? QString::fromWCharArray(Text, static_cast<qsizetype>(Size)).trimmed()
                                  : QStringLiteral("system error %1").arg(Number);
  if (Text != nullptr)
    LocalFree(Text);
  return Reason;
}

void Close_Socket(TSim_Socket S) { ::closesocket(S); }

// The console's Ctrl-C, Ctrl-Break and close, from a thread of their own.
std::atomic<bool> Stop_Asked{false};
BOOL WINAPI On_Console_Event(DWORD Event) {
  if (Event != CTRL_C_EVENT && Event != CTRL_BREAK_EVENT && Event != CTRL_CLOSE_EVENT)
    return FALSE;
  Stop_Asked.store(true);
  return TRUE;
}

// Without a signal to end the wait, the loop looks at the stop at least
// this often.
constexpr std::int64_t Longest_Wait_Ms = 50;

#else

QString System_Error() { return QString::fromLocal8Bit(std::strerror(errno)); }

void Close_Socket(TSim_Socket S) { ::close(S); }

void Watch(int Epoll, int Fd, std::uint64_t Event) {
  epoll_event E{};
  E.events = EPOLLIN;
  E.data.u64 = Event;
  epoll_ctl(Epoll, EPOLL_CTL_ADD, Fd, &E);
}

#endif

}  // namespace

#ifdef _WIN32
constexpr int Buffers = 1;
#else
constexpr int Buffers = Receives_Per_Call;
#endif

TSim_Loop::TSim_Loop(TSim_Setup Setup_)
    : Setup(std::move(Setup_)), Buffer(Receive_Buffer * Buffers, Qt::Uninitialized) {
  for (TSim_Device &D : Setup.Devices) {
    TDevice Device;
    Device.Address = D.Address;
    Device.Model = std::make_unique<TDevice_Model>(D.Options);
    if (!D.Flash_File.isEmpty())
      Device.Flash = std::make_unique<TFlash_File>(D.Flash_File);
    Devices.push_back(std::move(Device));
    // The model has its own copy; the bench's may go.
    D.Options.Flash_Contents.clear();
  }
  Start_Ns = Now(CLOCK_MONOTONIC);
}

#ifndef _WIN32

TSim_Loop::~TSim_Loop() {
  for (const TSocket &S : Sockets)
    ::close(S.Fd);
  for (const int Fd : {Epoll, Reply_Timer, Save_Timer, Stop_Timer, Signals})
    if (Fd >= 0)
      ::close(Fd);
}

bool TSim_Loop::Bind(std::size_t Device, std::uint16_t Port, QString &Error) {
  const int Fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (Fd < 0) {
    Error = QStringLiteral("cannot open a UDP socket: %1").arg(System_Error());
    return false;
  }
  const int On = 1;
  // The updater of today shares local port 2007 on every address with
  // address reuse; without it on our side too, neither could have 2007.
  // Every other port is ours alone, and the application port always is,
  // so a second simulator on this address is still refused.
  if (Port == Device_Port::Boot_Secondary)
    setsockopt(Fd, SOL_SOCKET, SO_REUSEADDR, &On, sizeof On);
  // The kernel's receive time, the base of a reply's delay.
  setsockopt(Fd, SOL_SOCKET, SO_TIMESTAMPNS, &On, sizeof On);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_port = htons(Port);
  Address.sin_addr.s_addr = htonl(Devices[Device].Address);
  if (::bind(Fd, reinterpret_cast<const sockaddr *>(&Address), sizeof Address) != 0) {
    const QString Where = QStringLiteral("%1:%2").arg(Address_Text(Devices[Device].Address)).arg(Port);
    Error = errno == EADDRINUSE
                ? QStringLiteral("%1 is already in use: another simulator (or another program) listens on this "
                                 "address; give this one an address of its own with --address")
                      .arg(Where)
                : QStringLiteral("cannot listen on %1: %2").arg(Where, System_Error());
    ::close(Fd);
    return false;
  }
  Sockets.push_back({Fd, Device, Port});
  return true;
}

#else

TSim_Loop::~TSim_Loop() {
  for (const TSocket &S : Sockets)
    Close_Socket(S.Fd);
}

bool TSim_Loop::Bind(std::size_t Device, std::uint16_t Port, QString &Error) {
  WSADATA Data{};
  WSAStartup(MAKEWORD(2, 2), &Data);
  const SOCKET Fd = ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (Fd == INVALID_SOCKET) {
    Error = QStringLiteral("cannot open a UDP socket: %1").arg(System_Error());
    return false;
  }
  u_long Non_Blocking = 1;
  ::ioctlsocket(Fd, FIONBIO, &Non_Blocking);
  // A port unreachable of an earlier reply would end the next receive.
  BOOL Report_Reset = FALSE;
  DWORD Returned = 0;
  ::WSAIoctl(Fd, SIO_UDP_CONNRESET, &Report_Reset, sizeof Report_Reset, nullptr, 0, &Returned, nullptr, nullptr);
  // As on Linux: port 2007 is shared with the updater, every other port is
  // ours alone.
  const BOOL On = TRUE;
  setsockopt(Fd, SOL_SOCKET, Port == Device_Port::Boot_Secondary ? SO_REUSEADDR : SO_EXCLUSIVEADDRUSE,
             reinterpret_cast<const char *>(&On), sizeof On);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_port = htons(Port);
  Address.sin_addr.s_addr = htonl(Devices[Device].Address);
  if (::bind(Fd, reinterpret_cast<const sockaddr *>(&Address), sizeof Address) != 0) {
    const int Number = WSAGetLastError();
    const QString Where = QStringLiteral("%1:%2").arg(Address_Text(Devices[Device].Address)).arg(Port);
    Error = Number == WSAEADDRINUSE || Number == WSAEACCES
                ? QStringLiteral("%1 is already in use: another simulator (or another program) listens on this "
                                 "address; give this one an address of its own with --address")
                      .arg(Where)
                : QStringLiteral("cannot listen on %1: %2").arg(Where, System_Error());
    ::closesocket(Fd);
    return false;
  }
  Sockets.push_back({Fd, Device, Port});
  return true;
}

#endif

bool TSim_Loop::Listen(QString &Error) {
  for (std::size_t I = 0; I < Devices.size(); ++I) {
    for (const std::uint16_t Port : Listen_Ports(Devices[I].Model->Options())) {
      if (Bind(I, Port, Error))
        continue;
      for (const TSocket &S : Sockets)
        Close_Socket(S.Fd);
      Sockets.clear();
      return false;
    }
  }
  return true;
}

void TSim_Loop::Announce() const {
  for (const TSocket &S : Sockets)
    std::printf("qd5120-sim: listening on %s:%u\n", qPrintable(Address_Text(Devices[S.Device].Address)), S.Port);
  if (Devices.size() > 1)
    std::printf("qd5120-sim: %zu devices ready\n", Devices.size());
  std::fflush(stdout);
}

bool TSim_Loop::Open_Flash_Files(QString &Error) {
  for (TDevice &D : Devices) {
    if (!D.Flash)
      continue;
    if (!D.Flash->Create(D.Model->Flash(), Error))
      return false;
    D.Model->Take_Changed_Range();
  }
  return true;
}

void TSim_Loop::Log_Request(const TDevice &Device, std::int64_t Now_Ns) const {
  const TDevice_Log_Entry &E = Device.Model->Last_Request();
  std::fprintf(stderr, "%12.3f ms  %s port %u  %s  %s\n", static_cast<double>(Now_Ns - Start_Ns) / Ns_Per_Ms,
               qPrintable(Address_Text(Device.Address)), E.Port, E.Bytes.left(Logged_Bytes).toHex().constData(),
               qPrintable(E.Note));
}

#ifndef _WIN32

void TSim_Loop::Send(TSim_Socket Fd, const sockaddr_in &To, const QByteArray &Bytes) {
  // A full socket buffer loses the reply, as a busy network would.
  while (::sendto(Fd, Bytes.constData(), static_cast<std::size_t>(Bytes.size()), MSG_DONTWAIT,
                  reinterpret_cast<const sockaddr *>(&To), sizeof To) < 0 &&
         errno == EINTR) {
  }
}

// Every waiting datagram in as few calls as may be: a call that takes fewer
// than it could took them all, and no empty call follows (the wait says
// when more has come).
void TSim_Loop::Receive(const TSocket &Socket) {
  TDevice &Device = Devices[Socket.Device];
  sockaddr_in From[Receives_Per_Call];
  iovec Io[Receives_Per_Call];
  struct alignas(cmsghdr) TControl {
    char Bytes[CMSG_SPACE(sizeof(timespec))];
  } Control[Receives_Per_Call];
  mmsghdr Messages[Receives_Per_Call];
  const bool Stamped = Device.Model->Options().Reply_Latency_Ms > 0 || Device.Model->Options().Write_Latency_Ms > 0;
  for (int Taken = 0; Taken < Receives_Per_Turn;) {
    for (int I = 0; I < Receives_Per_Call; ++I) {
      Io[I] = {Buffer.data() + I * Receive_Buffer, static_cast<std::size_t>(Receive_Buffer)};
      Messages[I] = {};
      Messages[I].msg_hdr.msg_name = &From[I];
      Messages[I].msg_hdr.msg_namelen = sizeof From[I];
      Messages[I].msg_hdr.msg_iov = &Io[I];
      Messages[I].msg_hdr.msg_iovlen = 1;
      Messages[I].msg_hdr.msg_control = Control[I].Bytes;
      Messages[I].msg_hdr.msg_controllen = sizeof Control[I].Bytes;
    }
    const int Got = ::recvmmsg(Socket.Fd, Messages, Receives_Per_Call, MSG_DONTWAIT, nullptr);
    if (Got < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    const std::int64_t Now_Ns = Now(CLOCK_MONOTONIC);
    const std::int64_t Wall_Ns = Stamped ? Now(CLOCK_REALTIME) : 0;
    for (int I = 0; I < Got; ++I) {
      std::int64_t Received_Ns = Now_Ns;
      msghdr &Message = Messages[I].msg_hdr;
      for (cmsghdr *C = Stamped ? CMSG_FIRSTHDR(&Message) : nullptr; C != nullptr; C = CMSG_NXTHDR(&Message, C)) {
        if (C->cmsg_level != SOL_SOCKET || C->cmsg_type != SO_TIMESTAMPNS)
          continue;
        timespec Stamp{};
        std::memcpy(&Stamp, CMSG_DATA(C), sizeof Stamp);
        // The stamp is wall-clock time: how long ago that was, on the
        // monotonic clock.
        const std::int64_t Age = Wall_Ns - (static_cast<std::int64_t>(Stamp.tv_sec) * Ns_Per_S + Stamp.tv_nsec);
        if (Age > 0 && Age < Stamp_Limit_Ns)
          Received_Ns -= Age;
      }
      const qsizetype Size = std::min<qsizetype>(Messages[I].msg_len, Receive_Buffer);
      Answer(Socket, Device, From[I], QByteArrayView(Buffer.constData() + I * Receive_Buffer, Size), Received_Ns);
    }
    Taken += Got;
    if (Got < Receives_Per_Call)
      return;
  }
}

#else

void TSim_Loop::Send(TSim_Socket Fd, const sockaddr_in &To, const QByteArray &Bytes) {
  // A full socket buffer loses the reply, as a busy network would.
  while (::sendto(Fd, Bytes.constData(), static_cast<int>(Bytes.size()), 0, reinterpret_cast<const sockaddr *>(&To),
                  sizeof To) == SOCKET_ERROR &&
         WSAGetLastError() == WSAEINTR) {
  }
}

void TSim_Loop::Receive(const TSocket &Socket) {
  TDevice &Device = Devices[Socket.Device];
  for (int Turn = 0; Turn < Receives_Per_Turn; ++Turn) {
    sockaddr_in From{};
    int From_Size = sizeof From;
    const int Size = ::recvfrom(Socket.Fd, Buffer.data(), static_cast<int>(Buffer.size()), 0,
                                reinterpret_cast<sockaddr *>(&From), &From_Size);
    if (Size == SOCKET_ERROR) {
      if (WSAGetLastError() == WSAEINTR)
        continue;
      return;
    }
    // No receive stamp here: the time the loop took the datagram.
    const std::int64_t Received_Ns = Now(CLOCK_MONOTONIC);
    Answer(Socket, Device, From, QByteArrayView(Buffer.constData(), Size), Received_Ns);
  }
}

#endif

// One request received at Received_Ns: the device's replies leave at once
// or wait in Pending for their delay.
void TSim_Loop::Answer(const TSocket &Socket, TDevice &Device, const sockaddr_in &From, QByteArrayView Request,
                       std::int64_t Received_Ns) {
  const std::int64_t Now_Ms = (Received_Ns - Start_Ns) / Ns_Per_Ms;
  const std::vector<TDevice_Reply> Replies =
      Device.Model->Receive(Request, Socket.Port, ntohs(From.sin_port), Now_Ms);
  if (Setup.Verbose)
    Log_Request(Device, Received_Ns);
  Keep_Polling();
  for (const TDevice_Reply &Reply : Replies) {
    sockaddr_in To = From;
    To.sin_port = htons(Reply.To_Port);
    if (Reply.Delay_Ms <= 0) {
      Send(Socket.Fd, To, Reply.Bytes);
      continue;
    }
    Pending.push({Received_Ns + Reply.Delay_Ms * Ns_Per_Ms, Next_Order++, Socket.Fd, To, Reply.Bytes});
  }
}

void TSim_Loop::Send_Due() {
  std::int64_t Now_Ns = Now(CLOCK_MONOTONIC);
  if (Pending.size() == 1 && Pending.top().Due_Ns > Now_Ns && Pending.top().Due_Ns - Now_Ns <= Spin_Ns)
    while (Now_Ns < Pending.top().Due_Ns)
      Now_Ns = Now(CLOCK_MONOTONIC);
  while (!Pending.empty() && Pending.top().Due_Ns <= Now_Ns) {
    const TPending &Reply = Pending.top();
    Send(Reply.Fd, Reply.To, Reply.Bytes);
    Pending.pop();
    Keep_Polling();
  }
}

// A device that has just been asked, or has just answered, is soon asked
// again.
void TSim_Loop::Keep_Polling() {
  if (Setup.Poll_Ns > 0)
    Poll_Until_Ns = Now(CLOCK_MONOTONIC) + Setup.Poll_Ns;
}

#ifndef _WIN32

void TSim_Loop::Arm_Reply_Timer() {
  std::int64_t Due = Pending.empty() ? 0 : Pending.top().Due_Ns;
  if (Pending.size() == 1)
    Due = std::max<std::int64_t>(1, Due - Spin_Ns);
  if (Due == Armed_For_Ns)
    return;
  itimerspec Wake_At{};
  // 0 disarms the timer.
  Wake_At.it_value = Timespec_Of(Due);
  timerfd_settime(Reply_Timer, TFD_TIMER_ABSTIME, &Wake_At, nullptr);
  Armed_For_Ns = Due;
}

#else

// The Windows loop sets its wait from the first pending reply.
void TSim_Loop::Arm_Reply_Timer() {}

#endif

bool TSim_Loop::Save_Flashes() {
  bool Ok = true;
  for (TDevice &D : Devices) {
    if (!D.Flash)
      continue;
    QString Error;
    if (D.Flash->Update(D.Model->Flash(), D.Model->Take_Changed_Range(), Error))
      continue;
    // Said once; the writes are tried again at every save.
    if (!Flash_Failed)
      std::fprintf(stderr, "qd5120-sim: %s\n", qPrintable(Error));
    Flash_Failed = true;
    Ok = false;
  }
  return Ok;
}

#ifndef _WIN32

bool TSim_Loop::Run() {
  // The replies' timer must not be rounded up by 50 us.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  sigset_t Stop_Signals;
  sigemptyset(&Stop_Signals);
  sigaddset(&Stop_Signals, SIGINT);
  sigaddset(&Stop_Signals, SIGTERM);
  sigprocmask(SIG_BLOCK, &Stop_Signals, nullptr);
  Signals = signalfd(-1, &Stop_Signals, SFD_CLOEXEC | SFD_NONBLOCK);
  Epoll = epoll_create1(EPOLL_CLOEXEC);
  Reply_Timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  Save_Timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  Stop_Timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  if (Signals < 0 || Epoll < 0 || Reply_Timer < 0 || Save_Timer < 0 || Stop_Timer < 0) {
    std::fprintf(stderr, "qd5120-sim: cannot set up the event loop: %s\n", qPrintable(System_Error()));
    return false;
  }
  for (std::size_t I = 0; I < Sockets.size(); ++I)
    Watch(Epoll, Sockets[I].Fd, I);
  Watch(Epoll, Reply_Timer, Reply_Timer_Event);
  Watch(Epoll, Save_Timer, Save_Timer_Event);
  Watch(Epoll, Stop_Timer, Stop_Timer_Event);
  Watch(Epoll, Signals, Signal_Event);
  itimerspec Save{};
  Save.it_value = Save.it_interval = Timespec_Of(Flash_Save_Interval_Ns);
  timerfd_settime(Save_Timer, 0, &Save, nullptr);
  if (Setup.Run_For_Ms) {
    itimerspec Stop{};
    Stop.it_value = Timespec_Of(*Setup.Run_For_Ms * Ns_Per_Ms);
    timerfd_settime(Stop_Timer, 0, &Stop, nullptr);
  }

  bool Running = true;
  epoll_event Events[Events_Per_Wait];
  while (Running) {
    int Count = 0;
    // Soon after a request the next one is polled for: it then finds this
    // process awake, and its sender is spared the wake-up.
    if (Setup.Poll_Ns > 0)
      while ((Count = epoll_wait(Epoll, Events, Events_Per_Wait, 0)) == 0 && Now(CLOCK_MONOTONIC) < Poll_Until_Ns) {
      }
    if (Count == 0)
      Count = epoll_wait(Epoll, Events, Events_Per_Wait, -1);
    if (Count < 0) {
      if (errno == EINTR)
        continue;
      std::fprintf(stderr, "qd5120-sim: event loop: %s\n", qPrintable(System_Error()));
      break;
    }
    for (int I = 0; I < Count; ++I) {
      const std::uint64_t Event = Events[I].data.u64;
      std::uint64_t Expirations = 0;
      if (Event == Reply_Timer_Event) {
        [[maybe_unused]] const ssize_t Read = ::read(Reply_Timer, &Expirations, sizeof Expirations);
        Armed_For_Ns = -1;
        Send_Due();
      } else if (Event == Save_Timer_Event) {
        [[maybe_unused]] const ssize_t Read = ::read(Save_Timer, &Expirations, sizeof Expirations);
        Save_Flashes();
      } else if (Event == Stop_Timer_Event || Event == Signal_Event) {
        Running = false;
      } else {
        Receive(Sockets[Event]);
      }
    }
    Send_Due();
    Arm_Reply_Timer();
  }
  return Save_Flashes() && !Flash_Failed;
}

#else

bool TSim_Loop::Run() {
  Stop_Asked.store(false);
  SetConsoleCtrlHandler(On_Console_Event, TRUE);
  timeBeginPeriod(1);
  const std::int64_t Started = Now(CLOCK_MONOTONIC);
  const std::int64_t Stop_At = Setup.Run_For_Ms ? Started + *Setup.Run_For_Ms * Ns_Per_Ms : -1;
  std::int64_t Next_Save = Started + Flash_Save_Interval_Ns;
  std::vector<WSAPOLLFD> Polled;
  for (const TSocket &S : Sockets)
    Polled.push_back({S.Fd, POLLRDNORM, 0});

  bool Running = true;
  while (Running && !Stop_Asked.load()) {
    std::int64_t Now_Ns = Now(CLOCK_MONOTONIC);
    std::int64_t Due = std::min(Next_Save, Now_Ns + Longest_Wait_Ms * Ns_Per_Ms);
    if (!Pending.empty())
      Due = std::min(Due, Pending.top().Due_Ns);
    if (Stop_At >= 0)
      Due = std::min(Due, Stop_At);
    // Rounded up: a reply never leaves before its time.
    const int Wait_Ms = Now_Ns < Poll_Until_Ns
                            ? 0
                            : static_cast<int>(std::max<std::int64_t>(0, (Due - Now_Ns + Ns_Per_Ms - 1) / Ns_Per_Ms));
    const int Count = Polled.empty() ? (::Sleep(static_cast<DWORD>(Wait_Ms)), 0)
                                     : ::WSAPoll(Polled.data(), static_cast<ULONG>(Polled.size()), Wait_Ms);
    if (Count == SOCKET_ERROR) {
      std::fprintf(stderr, "qd5120-sim: event loop: %s\n", qPrintable(System_Error()));
      break;
    }
    for (std::size_t I = 0; Count > 0 && I < Polled.size(); ++I)
      if (Polled[I].revents & (POLLRDNORM | POLLERR | POLLHUP))
        Receive(Sockets[I]);
    Send_Due();
    Now_Ns = Now(CLOCK_MONOTONIC);
    if (Now_Ns >= Next_Save) {
      Save_Flashes();
      Next_Save = Now_Ns + Flash_Save_Interval_Ns;
    }
    if (Stop_At >= 0 && Now_Ns >= Stop_At)
      Running = false;
  }
  timeEndPeriod(1);
  SetConsoleCtrlHandler(On_Console_Event, FALSE);
  return Save_Flashes() && !Flash_Failed;
}

#endif

void TSim_Loop::Print_Counts(std::FILE *Out) const {
  for (const TDevice &D : Devices) {
    const TDevice_Model &M = *D.Model;
    if (M.Requests() == 0)
      continue;
    std::fprintf(Out, "qd5120-sim: %s: %lld requests: %lld accepted, %lld refused, %lld rejected, %lld ignored\n",
                 qPrintable(Address_Text(D.Address)), static_cast<long long>(M.Requests()),
                 static_cast<long long>(M.Count_Of(TDevice_Verdict::Accepted)),
                 static_cast<long long>(M.Count_Of(TDevice_Verdict::Refused)),
                 static_cast<long long>(M.Count_Of(TDevice_Verdict::Rejected)),
                 static_cast<long long>(M.Count_Of(TDevice_Verdict::Ignored)));
  }
  std::fflush(Out);
}
