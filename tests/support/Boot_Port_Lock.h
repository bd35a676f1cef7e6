#pragma once
// An updater that is not given a local address listens on UDP port 2007 of
// the address that routes to the device (127.0.0.1 for a simulated one) and
// shares it with nobody: a second one on the machine refuses to start. A test
// that runs such an updater (the window takes no --local-address) holds this
// lock for its run; test runs of other checkouts take the same lock (a file
// in the system's temporary folder), so they wait for each other only there.
// Where no lock can be had the test runs without one.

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

class TBoot_Port_Lock {
public:
  // Waits at most Limit_Ms; Held() says whether the lock was had.
  explicit TBoot_Port_Lock(int Limit_Ms = 180'000) {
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

  bool Held() const { return Locked; }

private:
  int Fd = -1;
  bool Locked = false;
};
