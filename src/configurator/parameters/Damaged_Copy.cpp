/*
 * Preserves the bytes of a file before something else overwrites it. The content is read whole
 * into memory and written under the derived name through Replace_File, and each failure comes back
 * as text in the result.
 */
#include "configurator/parameters/Damaged_Copy.h"

#include "common/text/File_Replace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString Damaged_Copy_Path(const QString &Path) { return Path + QStringLiteral(".damaged"); }

TDamaged_Copy Keep_Damaged_Copy(const QString &Path) {
  TDamaged_Copy Result;
  if (!QFileInfo::exists(Path))
    return Result;
  QFile Damaged(Path);
  if (!Damaged.open(QIODevice::ReadOnly)) {
    Result.Ok = false;
    Result.Error = QDir::toNativeSeparators(Path) + QStringLiteral(": ") + Damaged.errorString();
    return Result;
  }
  const QByteArray Bytes = Damaged.readAll();
  // readAll returns whatever it got before a failure, so without this check a truncated copy could
  // replace an earlier one.
  if (Damaged.error() != QFileDevice::NoError) {
    Result.Ok = false;
    Result.Error = QDir::toNativeSeparators(Path) + QStringLiteral(": ") + Damaged.errorString();
    return Result;
  }
  const QString Copy = Damaged_Copy_Path(Path);
  if (const TSave_Result Saved = Replace_File(Copy, Bytes); !Saved.Ok) {
    Result.Ok = false;
    Result.Error = Saved.Error;
    return Result;
  }
  Result.Copy_Path = Copy;
  return Result;
}
