/*
 * Fills a simulated device's starting flash from its file, then keeps that file in step with the
 * flash in memory. Load_Flash_File changes the device's options, so it has to run before the model
 * is built from them. TFlash_File::Create brings the file to the full image and leaves Fd open;
 * Update writes through that descriptor and so needs a Create that succeeded. Bytes still owed to
 * the file stay in Pending_From and Pending_To between calls.
 */
#include "Sim_Flash_File.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
// Windows has no pwrite: a seek, then the write.
int Open_For_Writes(const QString &Path) {
  // Without _O_BINARY the runtime would turn each 0x0A byte into two and shift everything after
  // it.
  return ::_wopen(reinterpret_cast<const wchar_t *>(Path.utf16()), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
}
long long Write_At(int Fd, const char *Data, std::size_t Size, qsizetype Offset) {
  if (::_lseeki64(Fd, Offset, SEEK_SET) < 0)
    return -1;
  // _write returns an int, so one call is capped at 1 GiB; Update's loop writes the rest.
  return ::_write(Fd, Data, static_cast<unsigned>(std::min<std::size_t>(Size, 1U << 30)));
}
void Close_File(int Fd) { ::_close(Fd); }
#else
int Open_For_Writes(const QString &Path) { return ::open(QFile::encodeName(Path).constData(), O_WRONLY | O_CLOEXEC); }
long long Write_At(int Fd, const char *Data, std::size_t Size, qsizetype Offset) {
  return ::pwrite(Fd, Data, Size, Offset);
}
void Close_File(int Fd) { ::close(Fd); }
#endif

}  // namespace

bool Load_Flash_File(TSim_Device &Device, QString &Error) {
  if (Device.Flash_File.isEmpty() || !QFile::exists(Device.Flash_File))
    return true;
  QFile File(Device.Flash_File);
  if (!File.open(QIODevice::ReadOnly)) {
    Error = QStringLiteral("cannot read %1: %2").arg(Device.Flash_File, File.errorString());
    return false;
  }
  const std::int64_t Flash_Size = Device.Options.Flash_Size;
  if (File.size() > Flash_Size) {
    Error = QStringLiteral("%1 holds %2 bytes, more than the flash of %3 bytes; give --flash-size %2 or another file")
                .arg(Device.Flash_File)
                .arg(File.size())
                .arg(Flash_Size);
    return false;
  }
  const QByteArray Bytes = File.readAll();
  // readAll has no failure result of its own: without this check a half-read file would pass for a
  // short one.
  if (File.error() != QFileDevice::NoError) {
    Error = QStringLiteral("cannot read %1: %2").arg(Device.Flash_File, File.errorString());
    return false;
  }
  Device.Options.Flash_Contents = {{Device.Options.Flash_Base, Bytes}};
  if (!Device.Protection_Given && Bytes.size() == Flash_Size)
    Device.Options.Protection_Values.clear();
  return true;
}

TFlash_File::~TFlash_File() {
  if (Fd >= 0)
    Close_File(Fd);
}

bool TFlash_File::Create(const QByteArray &Flash, QString &Error) {
  QFile Existing(Path_);
  const bool Same = Existing.open(QIODevice::ReadOnly) && Existing.size() == Flash.size() && Existing.readAll() == Flash;
  // Windows does not replace a file that is still open, so this handle goes before the commit
  // below.
  Existing.close();
  if (!Same) {
    // A bench's --flash-dir that does not exist yet is made.
    QDir().mkpath(QFileInfo(Path_).absolutePath());
    QSaveFile File(Path_);
    if (!File.open(QIODevice::WriteOnly) || File.write(Flash) != Flash.size() || !File.commit()) {
      // A full disk shows only at the commit's flush, which Qt reports as
      // "Unknown error": say what it was.
      const QStorageInfo Disk(QFileInfo(Path_).absolutePath());
      const QString Reason = Disk.isValid() && Disk.bytesAvailable() < Flash.size()
                                 ? QStringLiteral("no room on the disk for the flash's %1 bytes").arg(Flash.size())
                                 : File.errorString();
      Error = QStringLiteral("cannot write %1: %2").arg(Path_, Reason);
      return false;
    }
  }
  // Opened only after the commit, which puts a new file under this name: an earlier descriptor
  // would still write to the old one.
  Fd = Open_For_Writes(Path_);
  if (Fd < 0) {
    Error = QStringLiteral("cannot open %1: %2").arg(Path_, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  return true;
}

bool TFlash_File::Update(const QByteArray &Flash, std::pair<qsizetype, qsizetype> Range, QString &Error) {
  if (Range.first < Range.second) {
    // Equal ends mean nothing is pending. Merging 4096 to 8192 into 0 to 0 would wrongly start the
    // write at 0.
    if (Pending_From == Pending_To) {
      Pending_From = Range.first;
      Pending_To = Range.second;
    } else {
      // One span covers both ranges: 100 to 200 and 500 to 600 become 100 to 600. The gap is
      // written again from Flash, which must therefore be the whole current image.
      Pending_From = std::min(Pending_From, Range.first);
      Pending_To = std::max(Pending_To, Range.second);
    }
  }
  while (Pending_From < Pending_To) {
    const long long Written = Write_At(Fd, Flash.constData() + Pending_From,
                                       static_cast<std::size_t>(Pending_To - Pending_From), Pending_From);
    if (Written < 0 && errno == EINTR)
      continue;
    // A write of 0 bytes counts as a failure, or the loop would never end.
    if (Written <= 0) {
      Error = QStringLiteral("cannot write %1: %2")
                  .arg(Path_, Written < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("disk full"));
      // The pending span stays, so the next call tries it again even with an empty Range.
      return false;
    }
    Pending_From += Written;
  }
  Pending_From = Pending_To = 0;
  return true;
}
