#pragma once
// An updater that is not given a local address listens on UDP port 2007 of
// the address that routes to the device (127.0.0.1 for a simulated one) and
// shares it with nobody: a second one on the machine refuses to start. A test
// that runs such an updater (the window takes no --local-address) holds this
// lock for its run; test runs of other checkouts take the same lock (a file
// in the system's temporary folder), so they wait for each other only there.
// Where the system allows it (root, or a user allowed to make namespaces)
// the test needs no lock at all: its thread, and every process it starts,
// move into a network namespace of their own, whose loopback no other
// program on the machine shares. Where neither can be had the test runs
// without either.

#include <QDir>
#include <QElapsedTimer>
#include <QString>
#include <QThread>

#if defined(__unix__)
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstring>
#endif

class TBoot_Port_Lock {
public:
  // Waits at most Limit_Ms; Held() says whether the lock was had.
  explicit TBoot_Port_Lock(int Limit_Ms = 180'000) {
    if (Enter_Private_Network()) {
      Private = true;
      return;
    }
#if defined(__unix__)
    const QByteArray Path = QDir(QDir::tempPath()).filePath(QStringLiteral("ql5120-udp-2007.lock")).toLocal8Bit();
    Fd = ::open(Path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (Fd < 0)
      return;
    (void)::fchmod(Fd, 0666);  // other users' test runs take it too; fails harmlessly if not ours
    QElapsedTimer Waited;
    Waited.start();
    while (::flock(Fd, LOCK_EX | LOCK_NB) != 0) {
      if (Waited.elapsed() > Limit_Ms)
        return;
      QThread::msleep(20);
    }
    Locked = true;
#else
    (void)Limit_Ms;
#endif
  }

  ~TBoot_Port_Lock() {
#if defined(__unix__)
    if (Fd >= 0)
      ::close(Fd);  // also releases the lock
#endif
  }

  TBoot_Port_Lock(const TBoot_Port_Lock &) = delete;
  TBoot_Port_Lock &operator=(const TBoot_Port_Lock &) = delete;

  // Port 2007 of loopback is this test's alone: in a namespace of its own,
  // or under the lock.
  bool Held() const { return Private || Locked; }
  bool Private_Network() const { return Private; }

private:
  // A new network namespace for the calling thread and its children, with
  // its loopback (127.0.0.0/8) up; false where the system refuses to make
  // one.
  static bool Enter_Private_Network() {
#if defined(__linux__)
    if (::unshare(CLONE_NEWNET) != 0)
      return false;
    const int Socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (Socket < 0)
      return false;
    ifreq Request{};
    std::strncpy(Request.ifr_name, "lo", IFNAMSIZ - 1);
    bool Up = ::ioctl(Socket, SIOCGIFFLAGS, &Request) == 0;
    Request.ifr_flags = static_cast<short>(Request.ifr_flags | IFF_UP);
    Up = Up && ::ioctl(Socket, SIOCSIFFLAGS, &Request) == 0;
    ::close(Socket);
    return Up;
#else
    return false;
#endif
  }

  bool Private = false;
  int Fd = -1;
  bool Locked = false;
};
