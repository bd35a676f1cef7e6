/*
 * Serves an image's bytes from memory when it was small enough to load, and from its open file
 * otherwise. TImage::Open makes that choice once, by size, and Size and Read_At then follow
 * In_Memory. TImage_Store keeps the opened images by path, so engines asking for the same path
 * share one object.
 */
#include "updater/engine/Image_Store.h"

#include "updater/job/Image_File.h"

#include <algorithm>
#include <cstring>

#ifndef _WIN32
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

std::int64_t TImage::Size() const { return In_Memory ? Bytes.size() : File_Size(); }

std::int64_t TImage::Read_At(std::int64_t Offset, char *Data, std::int64_t Size) const {
  if (!In_Memory)
    return File_Read_At(Offset, Data, Size);
  if (Offset < 0)
    return -1;
  // With 100 bytes held, 32 bytes from offset 90 give 10, and from offset 120 the -20 is clamped
  // to 0. A negative Size becomes 0, since clamp needs an upper bound not below the lower one.
  const std::int64_t Count = std::clamp<std::int64_t>(Bytes.size() - Offset, 0, std::max<std::int64_t>(0, Size));
  if (Count > 0)
    std::memcpy(Data, Bytes.constData() + Offset, static_cast<std::size_t>(Count));
  return Count;
}

#ifndef _WIN32

// The file's descriptor is only read through with its offset named, never
// moved: no read depends on another's place, so none needs the lock.
std::int64_t TImage::File_Size() const {
  struct stat Status {};
  if (::fstat(File.handle(), &Status) != 0)
    return -1;
  return Status.st_size;
}

std::int64_t TImage::File_Read_At(std::int64_t Offset, char *Data, std::int64_t Size) const {
  std::int64_t Done = 0;
  while (Done < Size) {
    // pread may deliver less than asked, so the loop goes on behind what has arrived until Size is
    // reached or the file ends.
    const ssize_t Got = ::pread(File.handle(), Data + Done, static_cast<std::size_t>(Size - Done), Offset + Done);
    if (Got < 0) {
      if (errno == EINTR)
        continue;
      return -1;
    }
    if (Got == 0)
      break;
    Done += Got;
  }
  return Done;
}

#else

std::int64_t TImage::File_Size() const {
  const std::lock_guard Hold(Lock);
  return File.size();
}

std::int64_t TImage::File_Read_At(std::int64_t Offset, char *Data, std::int64_t Size) const {
  // Position check, seek and read must stay under one lock, or another thread could move the
  // position in between.
  const std::lock_guard Hold(Lock);
  if (File.pos() != Offset && !File.seek(Offset))
    return -1;
  return File.read(Data, Size);
}

#endif

std::shared_ptr<const TImage> TImage::Open(const QString &Path, QString &Why) {
  auto Image = std::make_shared<TImage>();
  if (!Open_Image_File(Image->File, Path, Why))
    return nullptr;
  if (Image->File.size() > Most_In_Memory)
    return Image;
  Image->Bytes = Image->File.readAll();
  // readAll cannot report a failure through its result, so a truncated image shows up just in the
  // error state.
  if (Image->File.error() != QFileDevice::NoError) {
    Why = Unreadable_Image(Image->File, Path);
    return nullptr;
  }
  Image->In_Memory = true;
  Image->File.close();
  return Image;
}

std::shared_ptr<const TImage> TImage_Store::Open(const QString &Path, QString &Why) {
  const std::lock_guard Hold(Lock);
  // The reference creates an empty entry on first use, and a failed opening leaves it empty for
  // the next try. The lock is held while loading, so two threads cannot load the same image twice.
  std::shared_ptr<const TImage> &Image = Images[Path];
  if (!Image)
    Image = TImage::Open(Path, Why);
  return Image;
}
