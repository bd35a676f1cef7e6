#include "common/text/File_Replace.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

std::optional<QString> Replace_File(const QString &Path, const QByteArray &Bytes) {
  const auto Failed = [&](const QString &Reason) {
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(Path), Reason);
  };
  const QFileInfo Existing(Path);
  if (Existing.isFile() && !Existing.permission(QFileDevice::WriteOwner))
    return Failed(QStringLiteral("the file is read-only"));
  QSaveFile File(Path);
  if (!File.open(QIODevice::WriteOnly) || File.write(Bytes) != Bytes.size() || !File.commit())
    return Failed(File.errorString());
  return std::nullopt;
}
