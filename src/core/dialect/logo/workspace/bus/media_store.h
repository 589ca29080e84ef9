#pragma once
// The image and sound stores as the workspace requests use them. The stand-in keeps entries in
// memory: images decoded from PNG (size checked before decoding), sounds as their bytes. Every
// entry starts unsaved; a project save marks each one saved once it is uploaded and registered.
// Safe between threads.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/errors/error.h"

namespace gq::accelimage {
class RGBAImage;
}

namespace gq::logo {

inline const Error ErrImageAlreadyDefined{"IMAGE ALREADY DEFINED"};
inline const Error ErrNoSuchStoredImage{"NO SUCH IMAGE"};

// One stored picture. Width and Height are its size when it was added; a resize replaces Img
// only, and a texture made before stays the picture's texture.
struct TurtleImage {
  std::shared_ptr<accelimage::RGBAImage> Img;
  std::string Name;
  uint32_t TexID = 0;
  int64_t Width = 0, Height = 0;
  std::chrono::system_clock::time_point Created;
  bool Saved = false;
};

// Sizes from outside are capped: bytes of one image or sound, and a side of an image.
inline constexpr int64_t kDefaultMaxResourceBytes = 32 * 1024 * 1024;
inline constexpr int64_t kDefaultMaxImageSide = 8192;

struct SaveBlob {
  std::string Name;
  std::vector<uint8_t> Data;
  std::string Type;
};

class MediaStore {
 public:
  virtual ~MediaStore() = default;
  // Fails on a name in use or data that is no PNG (or too large).
  virtual Status AddImage(const std::string& name, const std::vector<uint8_t>& png) = 0;
  virtual void ClearImages() = 0;
  // Empties the sound store; the world's store then loads its built-in sounds again.
  virtual void ClearSounds() = 0;
  // The images as PNG, type "image/png"; only the unsaved ones when asked.
  virtual Result<std::vector<SaveBlob>> GetImageBlobs(bool unsavedOnly) = 0;
  virtual Status AddSound(const std::string& name, const std::vector<uint8_t>& data,
                          const std::string& mime) = 0;
  // The user-added sounds with their own type; only the unsaved ones when asked.
  virtual Result<std::vector<SaveBlob>> GetAudioBlobs(bool unsavedOnly) = 0;
  virtual bool ExistsImage(const std::string& name) = 0;
  virtual Status ResizeImage(const std::string& name, int64_t width, int64_t height) = 0;
  virtual void MarkImageSaved(const std::string& name) = 0;
  virtual void MarkSoundSaved(const std::string& name) = 0;

  // Names are case-insensitive in every operation.
  virtual std::shared_ptr<accelimage::RGBAImage> GetImage(const std::string& name) = 0;
  // Width and Height as added.
  virtual std::optional<std::pair<int64_t, int64_t>> GetImageSize(const std::string& name) = 0;
  // PNG bytes of the pixels; "NO SUCH IMAGE" for an unknown name.
  virtual Result<std::vector<uint8_t>> GetImagePNG(const std::string& name) = 0;
  // The picture's window texture, made on the first call. The store's lock is not held while
  // the window is asked: without a window, on a time-out or a raised halt the answer is none,
  // and TexID stays 0 so that a later call asks again.
  virtual std::optional<uint32_t> GetImageTexture(const std::string& name,
                                                  const std::atomic<bool>* halt = nullptr) = 0;
  // An unknown name is no error.
  virtual void RemoveImage(const std::string& name) = 0;
  // The pictures, oldest first; pictures added at the same time keep the order of adding.
  virtual std::vector<TurtleImage> ListImages() = 0;
};

// A store name from outside must stay a plain name: no separators, control characters, "." or "..".
bool IsPlainStoreName(const std::string& name);

class SoundStore;

// The sound half hands every call to a sound table: the process-wide one (SOUNDSTORE()) for the
// process-wide store, an empty one of its own by default. Sounds added here are user sounds.
class MemoryMediaStore : public MediaStore {
 public:
  MemoryMediaStore();
  explicit MemoryMediaStore(std::shared_ptr<SoundStore> sounds);
  Status AddImage(const std::string& name, const std::vector<uint8_t>& png) override;
  void ClearImages() override;
  void ClearSounds() override;
  Result<std::vector<SaveBlob>> GetImageBlobs(bool unsavedOnly) override;
  Status AddSound(const std::string& name, const std::vector<uint8_t>& data,
                  const std::string& mime) override;
  Result<std::vector<SaveBlob>> GetAudioBlobs(bool unsavedOnly) override;
  bool ExistsImage(const std::string& name) override;
  Status ResizeImage(const std::string& name, int64_t width, int64_t height) override;
  void MarkImageSaved(const std::string& name) override;
  void MarkSoundSaved(const std::string& name) override;
  std::shared_ptr<accelimage::RGBAImage> GetImage(const std::string& name) override;
  std::optional<std::pair<int64_t, int64_t>> GetImageSize(const std::string& name) override;
  Result<std::vector<uint8_t>> GetImagePNG(const std::string& name) override;
  std::optional<uint32_t> GetImageTexture(const std::string& name,
                                          const std::atomic<bool>* halt = nullptr) override;
  void RemoveImage(const std::string& name) override;
  std::vector<TurtleImage> ListImages() override;

  // Read by tests and the primitives: the pixel size now, which a resize changes.
  size_t ImageCount();
  size_t SoundCount();
  std::pair<int64_t, int64_t> ImageSize(const std::string& name);

 private:
  struct Image {
    TurtleImage Rec;
    uint64_t Seq = 0;  // order of adding, for pictures added at the same time
  };
  std::shared_ptr<SoundStore> sounds_;
  std::mutex mu_;
  std::map<std::string, Image> images_;
  uint64_t nextSeq_ = 0;
};

// The prefix followed by 32 characters drawn from "abcdefghijklmnopqrstuvwxyz0123456789".
std::string RandImageKey(const std::string& prefix);

// The process-wide store; none puts a fresh in-memory store back.
std::shared_ptr<MediaStore> MEDIASTORE();
void SetMediaStore(std::shared_ptr<MediaStore> store);

// PNG bytes of an RGBA image; none when the encoder fails. Used by the stand-in and its tests.
Result<std::vector<uint8_t>> EncodePNG(int64_t width, int64_t height,
                                       const std::vector<uint8_t>& rgba);

// The process-wide sound squelch level (initially 0.01): quieter sounds are not played.
inline constexpr double kDefaultSoundSquelchLevel = 0.01;
double SoundSquelchLevel();
void SetSoundSquelchLevel(double level);

// The caps, settings of the process.
int64_t MaxResourceBytes();
void SetMaxResourceBytes(int64_t bytes);
int64_t MaxImageSide();

}  // namespace gq::logo
