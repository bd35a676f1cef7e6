#include "updater/runner/Device_Lock.h"

#include "updater/runner/Udp_Socket.h"

#include <QDir>
#include <QFile>

#include <algorithm>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

enum class TLock_Outcome { Taken, Held_Elsewhere, Failed };

// A file whose holder removed it between our open and our lock is found
// again this many times.
constexpr int Lock_Tries = 8;

#ifdef _WIN32

// The file that the last holder's closing deletes refuses to open for a
// moment: it is tried again after this.
constexpr DWORD Delete_Pending_Wait_Ms = 10;

TLock_Outcome Lock_File(const QString &Path, std::intptr_t &Handle, QString &Reason) {
  const std::wstring Name = QDir::toNativeSeparators(Path).toStdWString();
  for (int Try = 0; Try < Lock_Tries; ++Try) {
    // No sharing: while this handle is open no other one can be had, and
    // the system closes it, and so deletes the file, when the process ends.
    const HANDLE File = CreateFileW(Name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (File != INVALID_HANDLE_VALUE) {
      Handle = reinterpret_cast<std::intptr_t>(File);
      return TLock_Outcome::Taken;
    }
    const DWORD Error = GetLastError();
    if (Error == ERROR_SHARING_VIOLATION)
      return TLock_Outcome::Held_Elsewhere;
    Reason = System_Reason(static_cast<int>(Error));
    if (Error != ERROR_ACCESS_DENIED)
      return TLock_Outcome::Failed;
    Sleep(Delete_Pending_Wait_Ms);
  }
  return TLock_Outcome::Failed;
}

void Unlock_File(const QString &, std::intptr_t Handle) { CloseHandle(reinterpret_cast<HANDLE>(Handle)); }

#else

TLock_Outcome Lock_File(const QString &Path, std::intptr_t &Handle, QString &Reason) {
  const QByteArray Name = QFile::encodeName(Path);
  for (int Try = 0; Try < Lock_Tries; ++Try) {
    // Read-only is enough for flock, so a file another user's run left
    // (mode 0644) serves this one too; a link planted in its place is not
    // followed.
    const int Fd = ::open(Name.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (Fd < 0) {
      Reason = System_Reason(errno);
      return TLock_Outcome::Failed;
    }
    (void)::fchmod(Fd, 0644);  // whatever the umask; fails harmlessly on another user's file
    if (::flock(Fd, LOCK_EX | LOCK_NB) != 0) {
      const int Error = errno;
      ::close(Fd);
      if (Error == EWOULDBLOCK)
        return TLock_Outcome::Held_Elsewhere;
      Reason = System_Reason(Error);
      return TLock_Outcome::Failed;
    }
    // The run before may have removed the file after we opened it: a lock
    // on a file that has no name any more keeps nobody out.
    struct stat Opened {};
    struct stat Named {};
    if (::fstat(Fd, &Opened) == 0 && ::lstat(Name.constData(), &Named) == 0 && Opened.st_dev == Named.st_dev &&
        Opened.st_ino == Named.st_ino) {
      Handle = Fd;
      return TLock_Outcome::Taken;
    }
    ::close(Fd);
  }
  Reason = QStringLiteral("the file is replaced again and again");
  return TLock_Outcome::Failed;
}

// Removed while still locked, so that whoever opened it meanwhile finds it
// gone and makes a new one.
void Unlock_File(const QString &Path, std::intptr_t Handle) {
  ::unlink(QFile::encodeName(Path).constData());
  ::close(static_cast<int>(Handle));
}

#endif

}  // namespace

QString Device_Lock_Path(const QString &Address) {
  return QDir(QDir::tempPath()).filePath(QStringLiteral("uplinda-device-%1.lock").arg(Address));
}

bool TDevice_Locks::Holds(const QString &Address) const {
  return std::any_of(Held.begin(), Held.end(), [&](const THeld &H) { return H.Address == Address; });
}

bool TDevice_Locks::Take(const QStringList &Addresses, QString &Error) {
  for (const QString &Address : Addresses) {
    if (Holds(Address))
      continue;
    THeld Lock{Address, Device_Lock_Path(Address)};
    QString Reason;
    switch (Lock_File(Lock.Path, Lock.Handle, Reason)) {
    case TLock_Outcome::Taken:
      Held.push_back(Lock);
      continue;
    case TLock_Outcome::Held_Elsewhere:
      Error = QStringLiteral("another updater on this PC is updating the device %1 (it holds %2): two updaters "
                             "writing one device leave its flash a mix of both images; let that run end first")
                  .arg(Address, QDir::toNativeSeparators(Lock.Path));
      break;
    case TLock_Outcome::Failed:
      Error = QStringLiteral("the device %1 cannot be locked for this run (%2: %3), so another updater could "
                             "write it at the same time")
                  .arg(Address, QDir::toNativeSeparators(Lock.Path), Reason);
      break;
    }
    Release();
    return false;
  }
  return true;
}

void TDevice_Locks::Release() {
  for (const THeld &Lock : Held)
    Unlock_File(Lock.Path, Lock.Handle);
  Held.clear();
}

QStringList Driven_Addresses(const TJob &Job) {
  const TJob_Settings &S = Job.Job_Settings;
  QStringList Addresses{S.IP_Address_Dev, S.IP_Address_Dev_After_Start};
  for (const TOperation_List *List :
       {&Job.Operation_List, &Job.Operation_List_ESP32, &Job.Operation_List_STM32, &Job.Operation_List_IMXRT})
    for (const TOperation &O : *List)
      Addresses << O.IP_Address;
  Addresses.removeAll(QString());
  Addresses.removeDuplicates();
  return Addresses;
}
