#pragma once
// The file that keeps a simulated device's flash, so that a script or a
// test can read what an update wrote. It is read once at start; then the
// whole flash is written once, and afterwards only the parts that changed,
// in place: a bench of 200 devices of 16 MiB each costs what it writes, not
// 3 GiB every quarter of a second.

#include "Sim_Setup.h"

#include <QByteArray>
#include <QString>

#include <utility>

// Puts what the device's flash file holds into its starting flash. A
// missing file is no error (the flash starts erased); a file larger than
// the flash is, since keeping it would cut it. A file that fills the whole
// flash already holds its protection values, so the default ones are not
// written over it.
bool Load_Flash_File(TSim_Device &Device, QString &Error);

class TFlash_File {
public:
  explicit TFlash_File(QString Path) : Path_(std::move(Path)) {}
  ~TFlash_File();
  TFlash_File(const TFlash_File &) = delete;
  TFlash_File &operator=(const TFlash_File &) = delete;

  const QString &Path() const { return Path_; }
  // Writes the whole flash (replacing the file at once) unless the file
  // holds exactly these bytes, and keeps it open for the changes.
  bool Create(const QByteArray &Flash, QString &Error);
  // Writes Flash[From, To) in place, with whatever an earlier failed write
  // left over.
  bool Update(const QByteArray &Flash, std::pair<qsizetype, qsizetype> Range, QString &Error);

private:
  QString Path_;
  int Fd = -1;
  qsizetype Pending_From = 0;
  qsizetype Pending_To = 0;
};
