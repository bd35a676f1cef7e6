#include "common/text/File_Replace.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#if defined(Q_OS_WIN)
#include <io.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The new bytes go to "<name>.ql-save-<8 letters or digits>" beside the file and
// replace it by a rename only once every byte is on the disk. A save that was
// killed leaves such a file behind; the next save of the same file removes it.
constexpr char Temp_Infix[] = ".ql-save-";
constexpr int Temp_Suffix_Length = 8;
constexpr int Max_Temp_Name_Tries = 16;
// Links beyond this many in a row are a loop.
constexpr int Most_Link_Hops = 40;

QString System_Reason(int Error) { return QString::fromLocal8Bit(std::strerror(Error)); }

std::filesystem::path Fs_Path(const QString &Path) {
#if defined(Q_OS_WIN)
  return std::filesystem::path(Path.toStdWString());
#else
  return std::filesystem::path(QFile::encodeName(Path).toStdString());
#endif
}

QString Random_Suffix() {
  static constexpr char Alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  QString Suffix;
  for (int I = 0; I < Temp_Suffix_Length; ++I)
    Suffix += QLatin1Char(Alphabet[QRandomGenerator::global()->bounded(int(sizeof Alphabet) - 1)]);
  return Suffix;
}

// A save in progress holds a lock on its file (on Windows the open file
// cannot be removed at all), so only the files of saves that ended without
// cleaning up are taken.
bool Try_Lock(QFile &File) {
#if defined(Q_OS_WIN)
  Q_UNUSED(File);
  return true;
#else
  return ::flock(File.handle(), LOCK_EX | LOCK_NB) == 0;
#endif
}

void Remove_Leftovers(const QFileInfo &Target) {
  const QRegularExpression Own_Name(QStringLiteral("\\A%1%2[a-z0-9]{%3}\\z")
                                        .arg(QRegularExpression::escape(Target.fileName()),
                                             QRegularExpression::escape(QLatin1String(Temp_Infix)))
                                        .arg(Temp_Suffix_Length));
  QDirIterator It(Target.path(), {Target.fileName() + QLatin1String(Temp_Infix) + QLatin1Char('*')},
                  QDir::Files | QDir::Hidden | QDir::System);
  while (It.hasNext()) {
    const QString Candidate = It.next();
    if (!Own_Name.match(It.fileName()).hasMatch() || QFileInfo(Candidate).isSymLink())
      continue;
    QFile Leftover(Candidate);
    if (Leftover.open(QIODevice::ReadOnly) && Try_Lock(Leftover)) {
      Leftover.close();
      QFile::remove(Candidate);
    }
  }
}

bool Sync_To_Disk(QFile &File) {
#if defined(Q_OS_WIN)
  return ::_commit(File.handle()) == 0;
#else
  return ::fsync(File.handle()) == 0;
#endif
}

// A link is followed to its end; a file that is not there yet is created
// where the last link points.
QString Final_Path(const QString &Path) {
  QFileInfo Info(Path);
  for (int Hop = 0; Hop < Most_Link_Hops && Info.isSymLink(); ++Hop)
    Info = QFileInfo(Info.symLinkTarget());
  return Info.filePath();
}

TWrite_Target Refused(const QString &Reason) { return {TWrite_Kind::Refused, QString(), Reason}; }

}  // namespace

TWrite_Target Write_Target_Of(const QString &Path) {
  const QString Folder_Reason = QStringLiteral("a folder has this name");
#if defined(Q_OS_WIN)
  const QFileInfo Info(Final_Path(Path));
  if (!Info.exists())
    return {TWrite_Kind::New, Info.filePath(), QString()};
  if (Info.isDir())
    return Refused(Folder_Reason);
  if (Info.isFile())
    return {TWrite_Kind::Regular, Info.filePath(), QString()};
  return Refused(QStringLiteral("no regular file has this name"));
#else
  // stat follows every link, also those of /proc (/dev/stdout), whose
  // targets are no paths when they are pipes.
  struct stat Status {};
  if (::stat(QFile::encodeName(Path).constData(), &Status) != 0) {
    if (errno != ENOENT)
      return Refused(System_Reason(errno));
    return {TWrite_Kind::New, Final_Path(Path), QString()};
  }
  if (S_ISREG(Status.st_mode))
    return {TWrite_Kind::Regular, Final_Path(Path), QString()};
  if (S_ISCHR(Status.st_mode) || S_ISFIFO(Status.st_mode))
    return {TWrite_Kind::Stream, Path, QString()};
  if (S_ISDIR(Status.st_mode))
    return Refused(Folder_Reason);
  if (S_ISSOCK(Status.st_mode))
    return Refused(QStringLiteral("a socket has this name"));
  if (S_ISBLK(Status.st_mode))
    return Refused(QStringLiteral("a block device has this name"));
  return Refused(QStringLiteral("no regular file has this name"));
#endif
}

std::optional<QString> Open_Stream(QFile &File, const QString &Path, QIODevice::OpenMode Mode) {
#if defined(Q_OS_WIN)
  File.setFileName(Path);
  if (!File.open(Mode | QIODevice::WriteOnly))
    return File.errorString();
  return std::nullopt;
#else
  const QByteArray Name = QFile::encodeName(Path);
  // Without a reader a FIFO would hold the open for ever: a first open that
  // does not wait finds out, and holds the FIFO open while the file opens.
  const int Probe = ::open(Name.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (Probe < 0) {
    const int Error = errno;
    struct stat Status {};
    if (Error == ENXIO && ::stat(Name.constData(), &Status) == 0 && S_ISFIFO(Status.st_mode))
      return QStringLiteral("no process reads this FIFO");
    return System_Reason(Error);
  }
  File.setFileName(Path);
  const bool Opened = File.open(Mode | QIODevice::WriteOnly);
  ::close(Probe);
  if (!Opened)
    return File.errorString();
  return std::nullopt;
#endif
}

std::optional<QString> Complete_File(QFile &File, const QString &Final, bool Sync) {
  const auto Fail = [&](const QString &Reason) {
    File.close();
    return std::optional<QString>(Reason);
  };
  // The second flush writes what a filling disk cut short, or names why not.
  if (!File.flush() && !File.flush())
    return Fail(File.errorString());
  const QString Filled = File.fileName();
  if (Filled == Final) {
    File.close();
    if (File.error() != QFileDevice::NoError)
      return File.errorString();
    return std::nullopt;
  }
  if (Sync && !Sync_To_Disk(File))
    return Fail(System_Reason(errno));
  File.close();
  if (File.error() != QFileDevice::NoError)
    return File.errorString();
  const TWrite_Target Target = Write_Target_Of(Final);
  if (Target.Kind == TWrite_Kind::Refused)
    return Target.Reason;
  if (Target.Kind == TWrite_Kind::Stream)
    return QStringLiteral("a device or FIFO has this name");
  std::error_code Error;
  std::filesystem::rename(Fs_Path(Filled), Fs_Path(Final), Error);
  if (Error)
    return QString::fromLocal8Bit(Error.message());
  return std::nullopt;
}

QString Write_Failure_Reason(QFile &File) {
  File.flush();
  return File.errorString();
}

TFile_Replacement::TFile_Replacement(const QString &Path_) : Path(Path_) {}

TFile_Replacement::~TFile_Replacement() { Abandon(); }

void TFile_Replacement::Abandon() {
  if (!File.isOpen())
    return;
  File.close();
  if (Target.Kind != TWrite_Kind::Stream)
    QFile::remove(File.fileName());
}

std::optional<QString> TFile_Replacement::Open() {
  Target = Write_Target_Of(Path);
  switch (Target.Kind) {
  case TWrite_Kind::Refused:
    return Target.Reason;
  case TWrite_Kind::Stream:
    // Unbuffered: every write reaches the system at once and its error is ours.
    return Open_Stream(File, Target.Path, QIODevice::Unbuffered);
  case TWrite_Kind::Regular:
    if (!QFileInfo(Target.Path).permission(QFileDevice::WriteOwner))
      return QStringLiteral("the file is read-only");
    break;
  case TWrite_Kind::New:
    break;
  }
  const QFileInfo Final(Target.Path);
  Remove_Leftovers(Final);
  for (int Try = 0; Try < Max_Temp_Name_Tries; ++Try) {
    File.setFileName(Final.filePath() + QLatin1String(Temp_Infix) + Random_Suffix());
    if (File.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
      break;
    if (QFileInfo::exists(File.fileName()))
      continue;
    return File.errorString();
  }
  if (!File.isOpen())
    return QStringLiteral("no free name for a temporary file");
#if !defined(Q_OS_WIN)
  ::flock(File.handle(), LOCK_EX | LOCK_NB);
#endif
  if (Target.Kind == TWrite_Kind::Regular)
    File.setPermissions(Final.permissions());
  return std::nullopt;
}

std::optional<QString> TFile_Replacement::Commit() {
  const auto Fail = [&](const QString &Reason) {
    Abandon();
    return std::optional<QString>(Reason);
  };
  if (!File.isOpen())
    return QStringLiteral("the file is not open");
  if (File.error() != QFileDevice::NoError)
    return Fail(File.errorString());
  if (Target.Kind == TWrite_Kind::Stream) {
    File.close();
    if (File.error() != QFileDevice::NoError)
      return File.errorString();
    return std::nullopt;
  }
  // Some file systems (network ones above all) report a full disk only here.
  if (!Sync_To_Disk(File))
    return Fail(System_Reason(errno));
  const QString Temp = File.fileName();
  File.close();
  if (File.error() != QFileDevice::NoError) {
    QFile::remove(Temp);
    return File.errorString();
  }
  std::error_code Error;
  std::filesystem::rename(Fs_Path(Temp), Fs_Path(Target.Path), Error);
  if (Error) {
    QFile::remove(Temp);
    return QString::fromLocal8Bit(Error.message());
  }
  return std::nullopt;
}

TSave_Result Replace_File(const QString &Path, const QByteArray &Bytes) {
  const auto Failed = [&](const QString &Reason) {
    return TSave_Result::Failed(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(Path), Reason));
  };
  TFile_Replacement Replacement(Path);
  if (const std::optional<QString> Error = Replacement.Open())
    return Failed(*Error);
  for (qint64 Done = 0; Done < Bytes.size();) {
    const qint64 Written = Replacement.Device().write(Bytes.constData() + Done, Bytes.size() - Done);
    if (Written <= 0)
      return Failed(Replacement.Device().errorString());
    Done += Written;
  }
  if (const std::optional<QString> Error = Replacement.Commit())
    return Failed(*Error);
  return {};
}

bool Can_Write_In(const QString &Folder) {
  if (!QFileInfo(Folder).isDir())
    return false;
  QTemporaryFile Probe(QDir(Folder).filePath(QStringLiteral(".write-probe-XXXXXX")));
  // One block of data, so that a full disk shows as well as a locked folder.
  const QByteArray Block(4096, '\0');
  return Probe.open() && Probe.write(Block) == Block.size() && Probe.flush();
}
