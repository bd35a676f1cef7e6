#pragma once
// A small tmpfs filled to the brim, for tests of what a full disk does to a
// save, and a place for device nodes where a file is expected (never the
// real /dev); or, Read_Only, an empty one that no one may write into (a
// program folder under Program Files without administrator rights). The tmpfs is mounted in a mount namespace of a child process of its
// own, so it is private to the test and gone when the child ends (also when
// the test dies); the test reaches it through the child's root in /proc.
// Where mounting is not allowed (no root and no user namespaces), Skip_Reason
// says why and the test skips.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#ifdef _WIN32

// Windows has no tmpfs to fill: every test of a full disk skips there.
class TFull_Disk {
public:
  explicit TFull_Disk(qint64 = 256 * 1024, bool = false) {}
  QString Skip_Reason = QStringLiteral("no small disk to fill on Windows (the full disk is tested on Linux)");
  QString Dir() const { return {}; }
  QString Path(const QString &) const { return {}; }
  bool Fill(qint64 = 0) const { return false; }
  QString Make_Node(const QString &, bool, unsigned, unsigned) const { return Skip_Reason; }
  static char Node_Kind(const QString &) { return '?'; }
};

#else

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

class TFull_Disk {
public:
  explicit TFull_Disk(qint64 Size_Bytes = 256 * 1024, bool Read_Only = false) {
    if (!Mount_Point.isValid()) {
      Skip_Reason = QStringLiteral("no temporary folder for the mount point");
      return;
    }
    int Ready[2];
    int Hold[2];
    if (::pipe(Ready) != 0 || ::pipe(Hold) != 0) {
      Skip_Reason = QStringLiteral("no pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
      return;
    }
    const QByteArray Where = QFile::encodeName(Mount_Point.path());
    const QByteArray Options = "size=" + QByteArray::number(Size_Bytes);
    const bool Root_User = ::geteuid() == 0;
    // The user namespace's root is the test's own user, so the test may write the tmpfs.
    const QByteArray Uid_Map = "0 " + QByteArray::number(::geteuid()) + " 1\n";
    const QByteArray Gid_Map = "0 " + QByteArray::number(::getegid()) + " 1\n";
    Child = ::fork();
    if (Child == 0) {
      // Only system calls from here on: the child of a test process.
      ::close(Ready[0]);
      ::close(Hold[1]);
      int Error = 0;
      if (Root_User ? ::unshare(CLONE_NEWNS) != 0
                    : (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !Map_Ids(Uid_Map, Gid_Map)))
        Error = errno;
      if (Error == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        Error = errno;
      const unsigned long Flags = Read_Only ? MS_RDONLY : 0;
      if (Error == 0 && ::mount("tmpfs", Where.constData(), "tmpfs", Flags, Options.constData()) != 0)
        Error = errno;
      const unsigned char Status = static_cast<unsigned char>(Error);
      (void)!::write(Ready[1], &Status, 1);
      char Byte;
      // Ends when the test closes its end of the pipe, or dies.
      while (Error == 0 && ::read(Hold[0], &Byte, 1) < 0 && errno == EINTR) {
      }
      ::_exit(0);
    }
    ::close(Ready[1]);
    ::close(Hold[0]);
    Hold_Fd = Hold[1];
    unsigned char Status = 0xFF;
    const bool Got = Child > 0 && ::read(Ready[0], &Status, 1) == 1;
    ::close(Ready[0]);
    if (!Got || Status != 0) {
      Skip_Reason = QStringLiteral("cannot mount a tmpfs here (%1)")
                        .arg(Got ? QString::fromLocal8Bit(std::strerror(Status))
                                 : QStringLiteral("no child process"));
      return;
    }
    Root = QStringLiteral("/proc/%1/root%2").arg(Child).arg(Mount_Point.path());
  }

  ~TFull_Disk() {
    if (Hold_Fd >= 0)
      ::close(Hold_Fd);
    if (Child > 0)
      ::waitpid(Child, nullptr, 0);
  }

  TFull_Disk(const TFull_Disk &) = delete;
  TFull_Disk &operator=(const TFull_Disk &) = delete;

  QString Skip_Reason;

  // The folder of the tmpfs, as the test reaches it.
  QString Dir() const { return Root; }
  QString Path(const QString &Name) const { return Root + QLatin1Char('/') + Name; }

  // Fills the disk with one file until a write is refused, then gives back
  // Leave_Free bytes (the tmpfs counts whole pages).
  bool Fill(qint64 Leave_Free = 0) const {
    const QByteArray Name = QFile::encodeName(Path(QStringLiteral("filler")));
    const int Fd = ::open(Name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (Fd < 0)
      return false;
    const QByteArray Chunk(4096, 'F');
    off_t Size = 0;
    for (ssize_t N; (N = ::write(Fd, Chunk.constData(), Chunk.size())) > 0;)
      Size += N;
    const bool Full = errno == ENOSPC;
    const bool Ok = Full && (Leave_Free == 0 || ::ftruncate(Fd, Size > Leave_Free ? Size - Leave_Free : 0) == 0);
    ::close(Fd);
    return Ok;
  }

  // A character (or block) device node Name on the tmpfs, such as 1, 3
  // (null) or 1, 7 (full). Empty when it was made, else why not: only root
  // outside a user namespace may make one, and only there can it be opened.
  QString Make_Node(const QString &Name, bool Character, unsigned Major, unsigned Minor) const {
    const QByteArray Where = QFile::encodeName(Path(Name));
    const mode_t Kind = Character ? S_IFCHR : S_IFBLK;
    if (::mknod(Where.constData(), Kind | 0666, makedev(Major, Minor)) != 0)
      return QStringLiteral("cannot make a device node here (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return QString();
  }

  // What stands at Path, not following a link: 'c' character device, 'b'
  // block device, 'p' FIFO, 's' socket, 'd' folder, '-' regular file, '?'
  // nothing or anything else.
  static char Node_Kind(const QString &Path) {
    struct stat Status {};
    if (::lstat(QFile::encodeName(Path).constData(), &Status) != 0)
      return '?';
    const mode_t Mode = Status.st_mode;
    return S_ISCHR(Mode) ? 'c' : S_ISBLK(Mode) ? 'b' : S_ISFIFO(Mode) ? 'p' : S_ISSOCK(Mode) ? 's' : S_ISDIR(Mode) ? 'd'
           : S_ISREG(Mode) ? '-' : '?';
  }

private:
  static bool Write_Proc(const char *File, const char *Text, size_t Size) {
    const int Fd = ::open(File, O_WRONLY);
    const bool Ok = Fd >= 0 && ::write(Fd, Text, Size) == static_cast<ssize_t>(Size);
    if (Fd >= 0)
      ::close(Fd);
    return Ok;
  }

  static bool Map_Ids(const QByteArray &Uid_Map, const QByteArray &Gid_Map) {
    if (!Write_Proc("/proc/self/uid_map", Uid_Map.constData(), static_cast<size_t>(Uid_Map.size())))
      return false;
    Write_Proc("/proc/self/setgroups", "deny", 4);
    return Write_Proc("/proc/self/gid_map", Gid_Map.constData(), static_cast<size_t>(Gid_Map.size()));
  }

  QTemporaryDir Mount_Point;
  pid_t Child = -1;
  int Hold_Fd = -1;
  QString Root;
};

#endif
