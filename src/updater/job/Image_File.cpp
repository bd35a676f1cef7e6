/*
 * Looks at what kind of file a path names before opening it, and puts each failure into a sentence
 * for the user. Open_Image_File asks Non_Regular_Kind first and calls open() only when that
 * returns an empty string, because opening a FIFO could already block.
 */
#include "updater/job/Image_File.h"

#include <QFileInfo>

#ifndef _WIN32
#include <sys/stat.h>
#endif

QString Non_Regular_Kind(const QString &Path) {
#ifdef _WIN32
  const QFileInfo Info(Path);
  if (!Info.exists() || Info.isFile())
    return QString();
  return Info.isDir() ? QStringLiteral("a folder") : QStringLiteral("a device");
#else
  struct stat Status {};
  // stat follows links, so the target's kind counts. A path it cannot look at gives an empty
  // string, and the open that follows then reports the system's own reason.
  if (Path.isEmpty() || ::stat(QFile::encodeName(Path).constData(), &Status) != 0)
    return QString();
  if (S_ISREG(Status.st_mode))
    return QString();
  if (S_ISDIR(Status.st_mode))
    return QStringLiteral("a folder");
  if (S_ISFIFO(Status.st_mode))
    return QStringLiteral("a FIFO (named pipe)");
  if (S_ISCHR(Status.st_mode))
    return QStringLiteral("a character device");
  if (S_ISBLK(Status.st_mode))
    return QStringLiteral("a block device");
  if (S_ISSOCK(Status.st_mode))
    return QStringLiteral("a socket");
  return QStringLiteral("no file of the usual kind");
#endif
}

bool Open_Image_File(QFile &Image, const QString &Path, QString &Why) {
  if (const QString Kind = Non_Regular_Kind(Path); !Kind.isEmpty()) {
    Why = QStringLiteral("the image file %1 is %2, not a regular file").arg(Path, Kind);
    return false;
  }
  Image.setFileName(Path);
  if (Image.open(QIODevice::ReadOnly))
    return true;
  Why = Unreadable_Image(Image, Path);
  return false;
}

QString Unreadable_Image(const QFileDevice &Image, const QString &Path) {
  // Windows' reasons end with a full stop; the sentence goes on after it.
  QString Reason = Image.errorString();
  // Removes every trailing full stop: "Access is denied." becomes "Access is denied".
  while (Reason.endsWith(u'.'))
    Reason.chop(1);
  return QStringLiteral("the image file %1 cannot be read: %2").arg(Path, Reason);
}
