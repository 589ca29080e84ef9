#pragma once
// The process-wide table of named sounds: the built-in sounds of the boot volume and the sounds
// programs and projects add (user sounds), with the sixteen turtle sound channels handed out in
// turn and the loudness factor of a sound by its distance from the camera. Names are lower-cased
// before every lookup. Safe between threads; decoding and playing belong to the callers.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/dialect/logo/workspace/bus/media_store.h"
#include "core/errors/error.h"

namespace gq::logo {

inline constexpr const char* kBuiltinSoundFolder = "bootsystem/boot/audio";
inline constexpr int64_t kFirstSoundChannel = 16;
inline constexpr int64_t kLastSoundChannel = 31;

struct Sound {
  std::vector<uint8_t> Data;
  std::string Name;
  std::string MimeType;
  bool Saved = false;
  bool User = false;
};

// Where the built-in sounds come from: the folder's entry names, and one entry's bytes.
struct SoundFolder {
  std::function<Result<std::vector<std::string>>()> List;
  std::function<Result<std::vector<uint8_t>>(const std::string& entry)> Read;
};
// The program's embedded boot volume.
SoundFolder EmbeddedSoundFolder();

// Plays the bytes of a stored sound: the bytes, the loop flag and the volume.
using SoundPlayer = std::function<Status(const std::vector<uint8_t>&, bool, double)>;

class SoundStore {
 public:
  explicit SoundStore(SoundFolder builtins = {});

  bool ExistsSound(const std::string& name);
  // The bytes and MIME type; "NO SUCH SOUND <name>" when absent.
  Result<std::pair<std::vector<uint8_t>, std::string>> GetSound(const std::string& name);
  // Stores the sound under the lower-cased name, replacing one of that name.
  Status AddSound(const std::vector<uint8_t>& data, const std::string& name, bool user,
                  const std::string& mime);
  // "SOUND NOT DEFINED" when absent; built-in sounds may be deleted too.
  Status RemoveSound(const std::string& name);
  // The user sounds, sorted by byte value.
  std::vector<std::string> ListSounds();
  std::vector<std::string> ListUserSounds() { return ListSounds(); }
  // Drops every sound and loads the built-in ones again.
  void ClearSounds();
  // Adds each ".ogg" entry of the built-in folder under its name up to the first ".".
  Status LoadDefaultSounds();
  // Hands the stored bytes to the player, outside the store's lock.
  Status PlaySound(const std::string& name, bool loop, double volume, const std::string& origin,
                   const SoundPlayer& play);
  // The user sounds for the project saver; only the unsaved ones when asked.
  std::vector<SaveBlob> GetAudioBlobs(bool unsavedOnly);
  void MarkSoundSaved(const std::string& name);
  // Channels 16 to 31 in turn for all turtles together; the turtle becomes the channel's owner.
  int64_t GetSoundChannelForTurtle(const std::string& turtle);
  std::vector<int64_t> GetChannelsForTurtle(const std::string& turtle);
  // Nothing is fetched ahead of use.
  void PrecacheSounds(const std::vector<std::string>&) {}
  size_t UserSoundCount();

 private:
  SoundFolder builtins_;
  std::mutex SoundMutex;
  std::map<std::string, Sound> sounds_;
  std::map<int64_t, std::string> owners_;
  int64_t NextChannel = kFirstSoundChannel;
};

// Whether the file name's last "."-part is an accepted type ("ogg" or "wav", letter case as
// given), and its MIME type.
std::pair<bool, std::string> IsSoundValidType(const std::string& fileName);

// The loudness factor of a sound made at the emitter's position as heard from the camera's:
// 1 when attenuation is off, else max(0, 1 - loss/100 x distance) with the process-wide loss per
// 100 units (SoundDistanceAttenuation).
struct SoundPosition {
  double X = 0, Y = 0, Z = 0;
};
float Attenuation(const SoundPosition& camera, const SoundPosition& emitter, bool attenuate);

// The process-wide store, with the built-in sounds loaded on first use; none puts a fresh one
// (with the embedded built-ins) back.
std::shared_ptr<SoundStore> SOUNDSTORE();
void SetSoundStore(std::shared_ptr<SoundStore> store);

}  // namespace gq::logo
