#include "updater/engine/Image_Store.h"

#include "updater/job/Image_File.h"

std::int64_t TImage::Size() const {
  const std::lock_guard Hold(Lock);
  return File.size();
}

std::int64_t TImage::Read_At(std::int64_t Offset, char *Data, std::int64_t Size) const {
  const std::lock_guard Hold(Lock);
  if (File.pos() != Offset && !File.seek(Offset))
    return -1;
  return File.read(Data, Size);
}

std::shared_ptr<const TImage> TImage::Open(const QString &Path, QString &Why) {
  auto Image = std::make_shared<TImage>();
  if (!Open_Image_File(Image->File, Path, Why))
    return nullptr;
  return Image;
}

std::shared_ptr<const TImage> TImage_Store::Open(const QString &Path, QString &Why) {
  const std::lock_guard Hold(Lock);
  std::shared_ptr<const TImage> &Image = Images[Path];
  if (!Image)
    Image = TImage::Open(Path, Why);
  return Image;
}
