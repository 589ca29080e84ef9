#pragma once
// The image and sound stores as the workspace requests use them. The stand-in keeps entries in
// memory: images decoded from PNG (size checked before decoding), sounds as their bytes. Every
// entry starts unsaved; a project save marks each one saved once it is uploaded and registered.
// Safe between threads.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/errors/error.h"

namespace gq::logo {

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
};

// A store name from outside must stay a plain name: no separators, control characters, "." or "..".
bool IsPlainStoreName(const std::string& name);

class MemoryMediaStore : public MediaStore {
 public:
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

  // Read by tests and the primitives.
  size_t ImageCount();
  size_t SoundCount();
  std::pair<int64_t, int64_t> ImageSize(const std::string& name);

 private:
  struct Image {
    int64_t Width = 0, Height = 0;
    std::vector<uint8_t> RGBA;
    bool Saved = false;
  };
  struct Sound {
    std::vector<uint8_t> Data;
    std::string Mime;
    bool Saved = false;
  };
  std::mutex mu_;
  std::map<std::string, Image> images_;
  std::map<std::string, Sound> sounds_;
};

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
