/*
 * Builds file paths with QDir, except for an empty folder, which QDir takes as the current one.
 */
#include "common/text/File_Paths.h"

#include <QDir>

QString Join_Path(const QString &Folder, const QString &Name) {
  if (Folder.isEmpty())
    return QStringLiteral("/") + Name;
  return QDir(Folder).filePath(Name);
}

QString Native_Path(const QString &Path) { return QDir::toNativeSeparators(Path); }
