#include "core/dialect/logo/workspace/bus/media_store.h"

#include <png.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "accelimage/image.h"
#include "core/dialect/logo/prims/arith/logo_random.h"
#include "core/dialect/logo/workspace/bus/sound_store.h"
#include "core/settings/requests.h"
#include "core/types/lower_case.h"
#include "core/types/texture_store.h"
#include "log/log.h"

namespace gq::logo {

namespace {

std::atomic<int64_t> MediagMaxResourceBytes{kDefaultMaxResourceBytes};

std::mutex& MediaStoreMu() {
  static std::mutex mu;
  return mu;
}
std::shared_ptr<MediaStore>& MediaStoreSlot() {
  static std::shared_ptr<MediaStore> store = std::make_shared<MemoryMediaStore>(SOUNDSTORE());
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
  MediaStoreSlot() = store ? std::move(store) : std::make_shared<MemoryMediaStore>(SOUNDSTORE());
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

Status MemoryMediaStore::AddImage(const std::string& given, const std::vector<uint8_t>& png) {
  const std::string name = types::LowerCase(given);
  if (!IsPlainStoreName(name)) return Fail("bad image name");
  if (static_cast<int64_t>(png.size()) > MaxResourceBytes()) return Fail("image too large");
  {
    std::lock_guard lock(mu_);
    if (images_.contains(name)) return std::unexpected(ErrImageAlreadyDefined);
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
  auto pixels = accelimage::NewRGBA(
      accelimage::MakeRect(0, 0, static_cast<int>(image.width), static_cast<int>(image.height)));
  if (!png_image_finish_read(&image, nullptr, pixels->Pix.data(), pixels->Stride, nullptr)) {
    png_image_free(&image);
    return Fail("not a png image");
  }
  Image entry;
  entry.Rec.Img = std::move(pixels);
  entry.Rec.Name = name;
  entry.Rec.Width = image.width;
  entry.Rec.Height = image.height;
  entry.Rec.Created = std::chrono::system_clock::now();
  std::lock_guard lock(mu_);
  entry.Seq = nextSeq_++;
  if (!images_.emplace(name, std::move(entry)).second)
    return std::unexpected(ErrImageAlreadyDefined);
  return {};
}

MemoryMediaStore::MemoryMediaStore() : sounds_(std::make_shared<SoundStore>()) {}
MemoryMediaStore::MemoryMediaStore(std::shared_ptr<SoundStore> sounds)
    : sounds_(sounds ? std::move(sounds) : std::make_shared<SoundStore>()) {}

void MemoryMediaStore::ClearImages() {
  std::lock_guard lock(mu_);
  images_.clear();
}

void MemoryMediaStore::ClearSounds() { sounds_->ClearSounds(); }

namespace {
Result<std::vector<uint8_t>> EncodeRGBA(const accelimage::RGBAImage& img) {
  const auto r = img.Bounds();
  const int w = r.Max.X - r.Min.X, h = r.Max.Y - r.Min.Y;
  if (img.Stride == w * 4) return EncodePNG(w, h, img.Pix);
  std::vector<uint8_t> packed(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    std::memcpy(&packed[static_cast<size_t>(y) * w * 4],
                &img.Pix[img.PixOffset(r.Min.X, r.Min.Y + y)], static_cast<size_t>(w) * 4);
  }
  return EncodePNG(w, h, packed);
}
}  // namespace

Result<std::vector<SaveBlob>> MemoryMediaStore::GetImageBlobs(bool unsavedOnly) {
  std::vector<std::pair<std::string, std::shared_ptr<accelimage::RGBAImage>>> copies;
  {
    std::lock_guard lock(mu_);
    for (const auto& [name, image] : images_) {
      if (unsavedOnly && image.Rec.Saved) continue;
      copies.emplace_back(name, image.Rec.Img);
    }
  }
  std::vector<SaveBlob> out;
  for (auto& [name, image] : copies) {
    auto png = EncodeRGBA(*image);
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
  return sounds_->AddSound(data, name, true, mime);
}

Result<std::vector<SaveBlob>> MemoryMediaStore::GetAudioBlobs(bool unsavedOnly) {
  return sounds_->GetAudioBlobs(unsavedOnly);
}

bool MemoryMediaStore::ExistsImage(const std::string& name) {
  std::lock_guard lock(mu_);
  return images_.contains(types::LowerCase(name));
}

Status MemoryMediaStore::ResizeImage(const std::string& name, int64_t width, int64_t height) {
  if (width < 1 || height < 1 || width > MaxImageSide() || height > MaxImageSide())
    return Fail("bad image size");
  std::lock_guard lock(mu_);
  auto it = images_.find(types::LowerCase(name));
  if (it == images_.end()) return Fail("no such image");
  TurtleImage& rec = it->second.Rec;
  rec.Img =
      accelimage::ScaleImageSimple(*rec.Img, static_cast<int>(width), static_cast<int>(height));
  rec.Saved = false;
  log::Println(fmt::format("resized image bounds are {}x{}", width, height));
  return {};
}

std::shared_ptr<accelimage::RGBAImage> MemoryMediaStore::GetImage(const std::string& name) {
  std::lock_guard lock(mu_);
  auto it = images_.find(types::LowerCase(name));
  return it == images_.end() ? nullptr : it->second.Rec.Img;
}

std::optional<std::pair<int64_t, int64_t>> MemoryMediaStore::GetImageSize(const std::string& name) {
  std::lock_guard lock(mu_);
  auto it = images_.find(types::LowerCase(name));
  if (it == images_.end()) return std::nullopt;
  return std::pair{it->second.Rec.Width, it->second.Rec.Height};
}

Result<std::vector<uint8_t>> MemoryMediaStore::GetImagePNG(const std::string& name) {
  auto img = GetImage(name);
  if (!img) return std::unexpected(ErrNoSuchStoredImage);
  return EncodeRGBA(*img);
}

std::optional<uint32_t> MemoryMediaStore::GetImageTexture(const std::string& given,
                                                          const std::atomic<bool>* halt) {
  const std::string name = types::LowerCase(given);
  std::shared_ptr<accelimage::RGBAImage> img;
  {
    std::lock_guard lock(mu_);
    auto it = images_.find(name);
    if (it == images_.end()) return std::nullopt;
    if (it->second.Rec.TexID != 0) return it->second.Rec.TexID;
    img = it->second.Rec.Img;
  }
  // The window is asked without the lock, so no other store user waits for it.
  auto pixels = std::make_shared<settings::RGBAImage>();
  const auto r = img->Bounds();
  pixels->Width = r.Max.X - r.Min.X;
  pixels->Height = r.Max.Y - r.Min.Y;
  pixels->Pix.resize(static_cast<size_t>(pixels->Width * pixels->Height * 4));
  for (int64_t y = 0; y < pixels->Height; ++y) {
    std::memcpy(&pixels->Pix[static_cast<size_t>(y * pixels->Width * 4)],
                &img->Pix[img->PixOffset(r.Min.X, r.Min.Y + static_cast<int>(y))],
                static_cast<size_t>(pixels->Width * 4));
  }
  auto id = types::RequestTexture(name, std::move(pixels), halt);
  if (!id) {
    log::Println("texture for image " + name + ": " + id.error().Message);
    return std::nullopt;
  }
  std::lock_guard lock(mu_);
  auto it = images_.find(name);
  // Kept only for the picture it was made of; one that replaced it meanwhile asks anew.
  if (it != images_.end() && it->second.Rec.Img == img && it->second.Rec.TexID == 0)
    it->second.Rec.TexID = *id;
  return *id;
}

void MemoryMediaStore::RemoveImage(const std::string& name) {
  std::lock_guard lock(mu_);
  images_.erase(types::LowerCase(name));
}

std::vector<TurtleImage> MemoryMediaStore::ListImages() {
  std::vector<const Image*> all;
  std::lock_guard lock(mu_);
  all.reserve(images_.size());
  for (const auto& [name, image] : images_) all.push_back(&image);
  std::stable_sort(all.begin(), all.end(), [](const Image* a, const Image* b) {
    if (a->Rec.Created != b->Rec.Created) return a->Rec.Created < b->Rec.Created;
    return a->Seq < b->Seq;
  });
  std::vector<TurtleImage> out;
  out.reserve(all.size());
  for (const Image* i : all) out.push_back(i->Rec);
  return out;
}

std::string RandImageKey(const std::string& prefix) {
  static constexpr std::string_view kChars = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string out = prefix;
  for (int i = 0; i < 32; ++i) out += kChars[static_cast<size_t>(RandomBelow(kChars.size()))];
  return out;
}

void MemoryMediaStore::MarkImageSaved(const std::string& name) {
  std::lock_guard lock(mu_);
  if (auto it = images_.find(types::LowerCase(name)); it != images_.end())
    it->second.Rec.Saved = true;
}

void MemoryMediaStore::MarkSoundSaved(const std::string& name) { sounds_->MarkSoundSaved(name); }

size_t MemoryMediaStore::ImageCount() {
  std::lock_guard lock(mu_);
  return images_.size();
}
size_t MemoryMediaStore::SoundCount() { return sounds_->UserSoundCount(); }
std::pair<int64_t, int64_t> MemoryMediaStore::ImageSize(const std::string& name) {
  std::lock_guard lock(mu_);
  auto it = images_.find(types::LowerCase(name));
  if (it == images_.end()) return {0, 0};
  const auto r = it->second.Rec.Img->Bounds();
  return {r.Max.X - r.Min.X, r.Max.Y - r.Min.Y};
}

}  // namespace gq::logo
