#include "core/dialect/logo/workspace/bus/media_store.h"

#include <png.h>

#include <atomic>
#include <cstring>

namespace gq::logo {

namespace {

std::atomic<int64_t> MediagMaxResourceBytes{kDefaultMaxResourceBytes};

std::mutex& MediaStoreMu() {
  static std::mutex mu;
  return mu;
}
std::shared_ptr<MediaStore>& MediaStoreSlot() {
  static std::shared_ptr<MediaStore> store = std::make_shared<MemoryMediaStore>();
  return store;
}

}  // namespace

int64_t MaxResourceBytes() { return MediagMaxResourceBytes.load(); }
void SetMaxResourceBytes(int64_t bytes) { MediagMaxResourceBytes.store(bytes < 0 ? 0 : bytes); }
int64_t MaxImageSide() { return kDefaultMaxImageSide; }

bool IsPlainStoreName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name) {
    if (c < 32 || c == 127 || c == '/' || c == '\\') return false;
  }
  return true;
}

std::shared_ptr<MediaStore> MEDIASTORE() {
  std::lock_guard lock(MediaStoreMu());
  return MediaStoreSlot();
}

namespace {
std::atomic<double>& SquelchSlot() {
  static std::atomic<double> level{kDefaultSoundSquelchLevel};
  return level;
}
}  // namespace

double SoundSquelchLevel() { return SquelchSlot().load(); }
void SetSoundSquelchLevel(double level) { SquelchSlot().store(level); }

void SetMediaStore(std::shared_ptr<MediaStore> store) {
  std::lock_guard lock(MediaStoreMu());
  MediaStoreSlot() = store ? std::move(store) : std::make_shared<MemoryMediaStore>();
}

Result<std::vector<uint8_t>> EncodePNG(int64_t width, int64_t height,
                                       const std::vector<uint8_t>& rgba) {
  if (width < 1 || height < 1 || static_cast<int64_t>(rgba.size()) != width * height * 4) {
    return Fail("bad image size");
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return Fail("png encode failed");
  }
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return Fail("png encode failed");
  }
  out.resize(size);
  return out;
}

Status MemoryMediaStore::AddImage(const std::string& name, const std::vector<uint8_t>& png) {
  if (!IsPlainStoreName(name)) return Fail("bad image name");
  if (static_cast<int64_t>(png.size()) > MaxResourceBytes()) return Fail("image too large");
  {
    std::lock_guard lock(mu_);
    if (images_.contains(name)) return Fail("image exists");
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
    png_image_free(&image);
    return Fail("not a png image");
  }
  // The header's claim is checked before anything is allocated for it.
  if (image.width < 1 || image.height < 1 || image.width > MaxImageSide() ||
      image.height > MaxImageSide()) {
    png_image_free(&image);
    return Fail("image too large");
  }
  image.format = PNG_FORMAT_RGBA;
  Image out;
  out.Width = image.width;
  out.Height = image.height;
  out.RGBA.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.RGBA.data(), 0, nullptr)) {
    png_image_free(&image);
    return Fail("not a png image");
  }
  std::lock_guard lock(mu_);
  if (!images_.emplace(name, std::move(out)).second) return Fail("image exists");
  return {};
}

void MemoryMediaStore::ClearImages() {
  std::lock_guard lock(mu_);
  images_.clear();
}

void MemoryMediaStore::ClearSounds() {
  std::lock_guard lock(mu_);
  sounds_.clear();
}

Result<std::vector<SaveBlob>> MemoryMediaStore::GetImageBlobs(bool unsavedOnly) {
  std::vector<std::pair<std::string, Image>> copies;
  {
    std::lock_guard lock(mu_);
    for (const auto& [name, image] : images_) {
      if (unsavedOnly && image.Saved) continue;
      copies.emplace_back(name, image);
    }
  }
  std::vector<SaveBlob> out;
  for (auto& [name, image] : copies) {
    auto png = EncodePNG(image.Width, image.Height, image.RGBA);
    if (!png) return std::unexpected(png.error());
    out.push_back({name, std::move(*png), "image/png"});
  }
  return out;
}

Status MemoryMediaStore::AddSound(const std::string& name, const std::vector<uint8_t>& data,
                                  const std::string& mime) {
  if (!IsPlainStoreName(name)) return Fail("bad sound name");
  if (static_cast<int64_t>(data.size()) > MaxResourceBytes()) return Fail("sound too large");
  if (data.empty()) return Fail("empty sound");
  std::lock_guard lock(mu_);
  sounds_[name] = Sound{data, mime, false};
  return {};
}

Result<std::vector<SaveBlob>> MemoryMediaStore::GetAudioBlobs(bool unsavedOnly) {
  std::lock_guard lock(mu_);
  std::vector<SaveBlob> out;
  for (const auto& [name, sound] : sounds_) {
    if (unsavedOnly && sound.Saved) continue;
    out.push_back({name, sound.Data, sound.Mime});
  }
  return out;
}

bool MemoryMediaStore::ExistsImage(const std::string& name) {
  std::lock_guard lock(mu_);
  return images_.contains(name);
}

Status MemoryMediaStore::ResizeImage(const std::string& name, int64_t width, int64_t height) {
  if (width < 1 || height < 1 || width > MaxImageSide() || height > MaxImageSide())
    return Fail("bad image size");
  std::lock_guard lock(mu_);
  auto it = images_.find(name);
  if (it == images_.end()) return Fail("no such image");
  Image& from = it->second;
  std::vector<uint8_t> to(static_cast<size_t>(width * height * 4));
  for (int64_t y = 0; y < height; ++y) {
    const int64_t sy = y * from.Height / height;
    for (int64_t x = 0; x < width; ++x) {
      const int64_t sx = x * from.Width / width;
      std::memcpy(&to[(y * width + x) * 4], &from.RGBA[(sy * from.Width + sx) * 4], 4);
    }
  }
  from.RGBA = std::move(to);
  from.Width = width;
  from.Height = height;
  from.Saved = false;
  return {};
}

void MemoryMediaStore::MarkImageSaved(const std::string& name) {
  std::lock_guard lock(mu_);
  if (auto it = images_.find(name); it != images_.end()) it->second.Saved = true;
}

void MemoryMediaStore::MarkSoundSaved(const std::string& name) {
  std::lock_guard lock(mu_);
  if (auto it = sounds_.find(name); it != sounds_.end()) it->second.Saved = true;
}

size_t MemoryMediaStore::ImageCount() {
  std::lock_guard lock(mu_);
  return images_.size();
}
size_t MemoryMediaStore::SoundCount() {
  std::lock_guard lock(mu_);
  return sounds_.size();
}
std::pair<int64_t, int64_t> MemoryMediaStore::ImageSize(const std::string& name) {
  std::lock_guard lock(mu_);
  auto it = images_.find(name);
  if (it == images_.end()) return {0, 0};
  return {it->second.Width, it->second.Height};
}

}  // namespace gq::logo
