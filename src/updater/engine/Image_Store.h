#pragma once
// The images of a run, each opened once and shared read-only by every
// engine that writes it: a --devices run of a thousand devices holds one
// descriptor per image, not one per device. Each engine reads its blocks
// at its own place, so engines on several threads may share it: on Linux
// each read names its offset (pread) and takes no lock, so a thousand
// engines over a dozen threads do not queue for the file; elsewhere the
// reads of one image are serialized. An image is read from its file as the
// transfer goes, as a single engine's file would be, so a read error is
// one and an image that grows or shrinks during a run is read as it is.

#include <QFile>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

class TImage {
public:
  // The size of the file now.
  std::int64_t Size() const;
  // Up to Size bytes from Offset into Data: their count, 0 at the end, -1
  // when the file could not be read.
  std::int64_t Read_At(std::int64_t Offset, char *Data, std::int64_t Size) const;

  // Opens the image at Path when it is a regular file (Image_File.h);
  // nothing, with the sentence in Why, when it is none or cannot be opened.
  static std::shared_ptr<const TImage> Open(const QString &Path, QString &Why);

private:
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
