#pragma once
// The images of a run, each opened once and shared read-only by every
// engine that writes it: a --devices run of a thousand devices holds each
// image once. An image of the usual size is read into memory whole when it
// is opened, and its file is closed again: every block after that is a copy
// from memory, with no call to the system and no lock, however many engines
// on however many threads read it, and the file may go or change during the
// run without any device getting a mixture. A file that cannot be read to
// its end fails the opening, before anything is written. An image of more
// than 16 MiB (many times a converter's firmware) stays a file and is read
// block by block (on Linux each read names its offset, elsewhere the reads
// are serialized), so that a wrong file of gigabytes does not fill the PC's
// memory before the device refuses it.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

class TImage {
public:
  // Images up to this size are read into memory when they are opened.
  static constexpr std::int64_t Most_In_Memory = 16 * 1024 * 1024;

  // The size of the image.
  std::int64_t Size() const;
  // Up to Size bytes from Offset into Data: their count, 0 at the end, -1
  // when the file could not be read.
  std::int64_t Read_At(std::int64_t Offset, char *Data, std::int64_t Size) const;

  // Opens the image at Path when it is a regular file (Image_File.h);
  // nothing, with the sentence in Why, when it is none or cannot be read.
  static std::shared_ptr<const TImage> Open(const QString &Path, QString &Why);

private:
  // The same, read from the file (an image too large for memory).
  std::int64_t File_Size() const;
  std::int64_t File_Read_At(std::int64_t Offset, char *Data, std::int64_t Size) const;

  bool In_Memory = false;
  QByteArray Bytes;
#ifdef _WIN32
  mutable std::mutex Lock;
#endif
  mutable QFile File;
};

class TImage_Store {
public:
  // The image at Path, opened on its first use and kept for the life of
  // the store. A path that could not be opened is tried again on its next
  // use.
  std::shared_ptr<const TImage> Open(const QString &Path, QString &Why);

private:
  std::mutex Lock;
  std::unordered_map<QString, std::shared_ptr<const TImage>> Images;
};
