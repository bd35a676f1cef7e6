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
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

// The new bytes go to "<name>.ql-save-<8 letters or digits>" beside the file and
// replace it by a rename only once every byte is on the disk. A save that was
// killed leaves such a file behind; the next save of the same file removes it.
constexpr char Temp_Infix[] = ".ql-save-";
constexpr int Temp_Suffix_Length = 8;
constexpr int Max_Temp_Name_Tries = 16;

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

// Writes Bytes to a new file of our own beside Target; gives its path, or the
// reason why the bytes are not all on the disk.
struct TTemp_Result {
  QString Path;
  QString Error;
};

TTemp_Result Write_Temp_File(const QFileInfo &Target, const QByteArray &Bytes) {
  QFile File;
  for (int Try = 0; Try < Max_Temp_Name_Tries; ++Try) {
    File.setFileName(Target.filePath() + QLatin1String(Temp_Infix) + Random_Suffix());
    // Unbuffered: every write reaches the system at once and its error is ours.
    if (File.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
      break;
    if (QFileInfo::exists(File.fileName()))
      continue;
    return {QString(), File.errorString()};
  }
  if (!File.isOpen())
    return {QString(), QStringLiteral("no free name for a temporary file")};
#if !defined(Q_OS_WIN)
  ::flock(File.handle(), LOCK_EX | LOCK_NB);
#endif
  const auto Fail = [&](const QString &Reason) {
    File.close();
    QFile::remove(File.fileName());
    return TTemp_Result{QString(), Reason};
  };
  if (Target.exists())
    File.setPermissions(Target.permissions());
  for (qint64 Done = 0; Done < Bytes.size();) {
    const qint64 Written = File.write(Bytes.constData() + Done, Bytes.size() - Done);
    if (Written <= 0)
      return Fail(File.errorString());
    Done += Written;
  }
  // Some file systems (network ones above all) report a full disk only here.
  if (!Sync_To_Disk(File))
    return Fail(System_Reason(errno));
  File.close();
  if (File.error() != QFileDevice::NoError)
    return Fail(File.errorString());
  return {File.fileName(), QString()};
}

}  // namespace

std::optional<QString> Replace_File(const QString &Path, const QByteArray &Bytes) {
  const auto Failed = [&](const QString &Reason) {
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(Path), Reason);
  };
  QFileInfo Target(Path);
  // A link stays a link: its target gets the new bytes.
  if (Target.isSymLink())
    Target = QFileInfo(Target.symLinkTarget());
  if (Target.isDir())
    return Failed(QStringLiteral("a folder has this name"));
  if (Target.isFile() && !Target.permission(QFileDevice::WriteOwner))
    return Failed(QStringLiteral("the file is read-only"));
  Remove_Leftovers(Target);
  const TTemp_Result Temp = Write_Temp_File(Target, Bytes);
  if (Temp.Path.isEmpty())
    return Failed(Temp.Error);
  std::error_code Error;
  std::filesystem::rename(Fs_Path(Temp.Path), Fs_Path(Target.filePath()), Error);
  if (Error) {
    QFile::remove(Temp.Path);
    return Failed(QString::fromLocal8Bit(Error.message()));
  }
  return std::nullopt;
}

bool Can_Write_In(const QString &Folder) {
  if (!QFileInfo(Folder).isDir())
    return false;
  QTemporaryFile Probe(QDir(Folder).filePath(QStringLiteral(".write-probe-XXXXXX")));
  // One block of data, so that a full disk shows as well as a locked folder.
  const QByteArray Block(4096, '\0');
  return Probe.open() && Probe.write(Block) == Block.size() && Probe.flush();
}
