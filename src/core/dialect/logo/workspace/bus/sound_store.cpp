/*
 * Keeps named sounds in a map guarded by one mutex, with built-in and user sounds told apart by a
 * flag. Built-in sounds are read through a pair of folder functions and enter by the same path as
 * user sounds, while playing copies the bytes out and passes them to a player given by the caller.
 * The same mutex guards the rotating turtle channels. A single shared store is created on first
 * use under a separate mutex. Methods that take the lock must not call each other while holding
 * it, since it is not recursive.
 */
#include "core/dialect/logo/workspace/bus/sound_store.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "core/settings/settings.h"
#include "core/types/lower_case.h"
#include "kelbrin/assets/assets.h"

namespace gq::logo {

SoundFolder EmbeddedSoundFolder() {
  SoundFolder f;
  f.List = []() -> Result<std::vector<std::string>> {
    return assets::AssetDir(kBuiltinSoundFolder);
  };
  f.Read = [](const std::string& entry) -> Result<std::vector<uint8_t>> {
    auto bytes = assets::Asset(std::string(kBuiltinSoundFolder) + "/" + entry);
    if (!bytes) return std::unexpected(bytes.error());
    return std::vector<uint8_t>(bytes->begin(), bytes->end());
  };
  return f;
}

SoundStore::SoundStore(SoundFolder builtins) : builtins_(std::move(builtins)) {}

bool SoundStore::ExistsSound(const std::string& name) {
  std::lock_guard lock(SoundMutex);
  return sounds_.contains(types::LowerCase(name));
}

Result<std::pair<std::vector<uint8_t>, std::string>> SoundStore::GetSound(const std::string& name) {
  const std::string key = types::LowerCase(name);
  std::lock_guard lock(SoundMutex);
  auto it = sounds_.find(key);
  // The message shows the lower-cased key, not the spelling the caller used.
  if (it == sounds_.end()) return Fail("NO SUCH SOUND " + key);
  return std::pair{it->second.Data, it->second.MimeType};
}

Status SoundStore::AddSound(const std::vector<uint8_t>& data, const std::string& name, bool user,
                            const std::string& mime) {
  const std::string key = types::LowerCase(name);
  std::lock_guard lock(SoundMutex);
  // Replacing a sound also resets its saved mark, so new data under an old name is uploaded again
  // by the next save.
  sounds_[key] = Sound{data, key, mime, false, user};
  return {};
}

Status SoundStore::RemoveSound(const std::string& name) {
  std::lock_guard lock(SoundMutex);
  if (sounds_.erase(types::LowerCase(name)) == 0) return Fail("SOUND NOT DEFINED");
  return {};
}

std::vector<std::string> SoundStore::ListSounds() {
  std::lock_guard lock(SoundMutex);
  std::vector<std::string> out;
  for (const auto& [name, s] : sounds_) {
    if (s.User) out.push_back(name);  // the map keeps byte order
  }
  return out;
}

// Takes the lock inside ListSounds, so it must not be called with SoundMutex held.
size_t SoundStore::UserSoundCount() { return ListSounds().size(); }

void SoundStore::ClearSounds() {
  {
    // The inner block releases the mutex before the reload, because AddSound locks it again and
    // would deadlock. Other threads can see an empty store in between. Channel owners are kept.
    std::lock_guard lock(SoundMutex);
    sounds_.clear();
  }
  (void)LoadDefaultSounds();
}

Status SoundStore::LoadDefaultSounds() {
  // A store built without folder functions has no built-in sounds, and that counts as success.
  if (!builtins_.List || !builtins_.Read) return {};
  auto entries = builtins_.List();
  if (!entries) return std::unexpected(entries.error());
  for (const auto& entry : *entries) {
    if (entry.size() < 4 || entry.compare(entry.size() - 4, 4, ".ogg") != 0) continue;
    auto bytes = builtins_.Read(entry);
    // The first unreadable entry ends the load with its error; the sounds added before it stay.
    if (!bytes) return std::unexpected(bytes.error());
    (void)AddSound(*bytes, entry.substr(0, entry.find('.')), false, "audio/ogg");
  }
  return {};
}

Status SoundStore::PlaySound(const std::string& name, bool loop, double volume, const std::string&,
                             const SoundPlayer& play) {
  auto sound = GetSound(name);
  if (!sound) return std::unexpected(sound.error());
  // An unknown name fails even without a player, but a known sound with no player is a silent
  // success.
  if (!play) return {};
  return play(sound->first, loop, volume);
}

std::vector<SaveBlob> SoundStore::GetAudioBlobs(bool unsavedOnly) {
  std::lock_guard lock(SoundMutex);
  std::vector<SaveBlob> out;
  for (const auto& [name, s] : sounds_) {
    // Built-in sounds are left out whatever their saved mark says.
    if (!s.User || (unsavedOnly && s.Saved)) continue;
    out.push_back({name, s.Data, s.MimeType});
  }
  return out;
}

void SoundStore::MarkSoundSaved(const std::string& name) {
  std::lock_guard lock(SoundMutex);
  // A name that is no longer stored is ignored, since the sound may have been removed while it was
  // being saved.
  if (auto it = sounds_.find(types::LowerCase(name)); it != sounds_.end()) it->second.Saved = true;
}

int64_t SoundStore::GetSoundChannelForTurtle(const std::string& turtle) {
  std::lock_guard lock(SoundMutex);
  const int64_t c = NextChannel;
  // After 31 the count returns to 16, so the seventeenth call gets channel 16 again and takes it
  // from its earlier owner.
  NextChannel = c + 1 > kLastSoundChannel ? kFirstSoundChannel : c + 1;
  owners_[c] = turtle;
  return c;
}

std::vector<int64_t> SoundStore::GetChannelsForTurtle(const std::string& turtle) {
  std::lock_guard lock(SoundMutex);
  std::vector<int64_t> out;
  for (const auto& [c, owner] : owners_) {
    // Turtle names are compared exactly as given, unlike sound names, which are lower-cased.
    if (owner == turtle) out.push_back(c);
  }
  return out;
}

std::pair<bool, std::string> IsSoundValidType(const std::string& fileName) {
  const auto dot = fileName.rfind('.');
  // Without a dot the whole name counts as the extension, so "ogg" alone is accepted.
  const std::string ext = dot == std::string::npos ? fileName : fileName.substr(dot + 1);
  if (ext == "ogg") return {true, "audio/ogg"};
  if (ext == "wav") return {true, "audio/wav"};
  return {false, ""};
}

float Attenuation(const SoundPosition& camera, const SoundPosition& emitter, bool attenuate) {
  if (!attenuate) return 1.0f;
  const double dx = camera.X - emitter.X, dy = camera.Y - emitter.Y, dz = camera.Z - emitter.Z;
  const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
  const double loss = settings::SoundDistanceAttenuation.load() / 100.0;
  // With a setting of 2 the loss is 0.02 per unit: offsets of 3, 4 and 0 give distance 5 and a
  // factor of 0.9. From distance 50 on, the result is held at 0 instead of turning negative.
  return static_cast<float>(std::max(0.0, 1.0 - loss * d));
}

namespace {
// A function-local static is built on first use, so the store also works when called during the
// start-up of other globals.
std::mutex& StoreMu() {
  static std::mutex mu;
  return mu;
}
std::shared_ptr<SoundStore>& StoreSlot() {
  static std::shared_ptr<SoundStore> store;
  return store;
}
// A failed load of the built-in sounds is ignored; the store is still returned with whatever was
// added.
std::shared_ptr<SoundStore> FreshStore() {
  auto store = std::make_shared<SoundStore>(EmbeddedSoundFolder());
  (void)store->LoadDefaultSounds();
  return store;
}
}  // namespace

std::shared_ptr<SoundStore> SOUNDSTORE() {
  std::lock_guard lock(StoreMu());
  // Checking and creating under one lock means that threads arriving together get the same store.
  if (!StoreSlot()) StoreSlot() = FreshStore();
  return StoreSlot();
}

void SetSoundStore(std::shared_ptr<SoundStore> store) {
  std::lock_guard lock(StoreMu());
  // Callers that still hold the previous store keep it alive through their shared pointer and go
  // on using it.
  StoreSlot() = store ? std::move(store) : FreshStore();
}

}  // namespace gq::logo
