/*
 * Keeps songs under lower-cased names and drives the background music: a tracker song and a
 * digital player. Starting a song finds its record in the table first, then swaps it into the
 * active slot, and only then stops the earlier song and starts the new one. The calls that stop or
 * replace music move the pointer out of its slot under the lock and act on their own copy, so a
 * stop that joins a thread does not hold up readers of the slots. One shared store sits in a slot
 * with a mutex of its own.
 */
#include "core/dialect/logo/workspace/bus/music_store.h"

#include <algorithm>
#include <utility>

#include "core/settings/settings.h"
#include "core/types/lower_case.h"
#include "decoding/decoding.h"
#include "patterndeck/tracker/song.h"

namespace gq::logo {

// Dropping the last reference to a store is therefore enough to silence it, which SetMusicStore
// relies on.
MusicStore::~MusicStore() { StopAll(); }

bool MusicStore::ExistsMusic(const std::string& name) {
  std::lock_guard lock(MusicMutex);
  return songs_.contains(types::LowerCase(name));
}

// The caller gets a copy of the record that shares the song itself, so it stays usable after the
// name is removed or the table cleared.
std::shared_ptr<TurtleMusic> MusicStore::GetMusic(const std::string& name) {
  std::lock_guard lock(MusicMutex);
  auto it = songs_.find(types::LowerCase(name));
  if (it == songs_.end()) return nullptr;
  return std::make_shared<TurtleMusic>(it->second);
}

Status MusicStore::AddMusic(const std::string& name,
                            std::shared_ptr<patterndeck::tracker::Trackable> song) {
  const std::string key = types::LowerCase(name);
  std::lock_guard lock(MusicMutex);
  // The test and the insertion share one lock, so of two threads adding the same name only one
  // succeeds.
  if (songs_.contains(key)) return Fail("Music is already defined");
  songs_[key] = TurtleMusic{std::move(song), key, std::chrono::system_clock::now(), ++order_};
  return {};
}

// Removing an unknown name also succeeds. A song that is playing goes on, since active_ holds its
// own reference.
Status MusicStore::RemoveMusic(const std::string& name) {
  std::lock_guard lock(MusicMutex);
  songs_.erase(types::LowerCase(name));
  return {};
}

std::vector<TurtleMusic> MusicStore::ListMusics() {
  std::vector<TurtleMusic> out;
  {
    std::lock_guard lock(MusicMutex);
    for (const auto& [_, m] : songs_) out.push_back(m);
  }
  // Only copies are sorted, so the lock is already released. The map yields songs by name, so two
  // with equal times need Order to come out as they were added.
  std::sort(out.begin(), out.end(), [](const TurtleMusic& a, const TurtleMusic& b) {
    return a.Created != b.Created ? a.Created < b.Created : a.Order < b.Order;
  });
  return out;
}

std::vector<std::string> MusicStore::ListMusicStr() {
  std::lock_guard lock(MusicMutex);
  std::vector<std::string> out;
  for (const auto& [name, _] : songs_) out.push_back(name);
  return out;
}

void MusicStore::ClearMusics() {
  std::lock_guard lock(MusicMutex);
  songs_.clear();
}

Status MusicStore::PlayMusic(const std::string& name, bool loop) {
  auto m = GetMusic(name);
  // AddMusic accepts a null song; playing one is answered as if the name were absent.
  if (!m || !m->Song) return Fail("no such music");
  std::shared_ptr<patterndeck::tracker::Trackable> earlier;
  {
    std::lock_guard lock(playMu_);
    earlier = std::exchange(active_, m->Song);
  }
  // Starting the song that is already active skips the stop and simply starts it again.
  if (earlier && earlier != m->Song) earlier->Stop();
  if (loop) {
    m->Song->StartLoop();
  } else {
    m->Song->StartSingle();
  }
  return {};
}

Status MusicStore::StopMusic() {
  std::shared_ptr<decoding::AudioPlayer> p;
  std::shared_ptr<patterndeck::tracker::Trackable> song;
  {
    std::lock_guard lock(playMu_);
    // Just one of the two leaves its slot. With both present the song stays in active_, and a
    // second call ends it.
    if (player_) {
      p = std::exchange(player_, nullptr);
    } else {
      song = std::exchange(active_, nullptr);
    }
  }
  // Joined and stopped outside the lock.
  if (p) {
    p->Stop();
    return {};
  }
  if (!song) return Fail("music not playing");
  song->Stop();
  return {};
}

Status MusicStore::PauseMusic() {
  std::shared_ptr<decoding::AudioPlayer> p;
  std::shared_ptr<patterndeck::tracker::Trackable> song;
  {
    std::lock_guard lock(playMu_);
    p = player_;
    song = active_;
  }
  // The player is looked up again in there, so if another thread has removed it meanwhile the
  // answer is "music not playing" and the song is not paused instead.
  if (p) return PauseDigitalMusic();
  if (!song) return Fail("music not playing");
  song->Pause();
  return {};
}

Status MusicStore::ResumeMusic() {
  std::shared_ptr<decoding::AudioPlayer> p;
  std::shared_ptr<patterndeck::tracker::Trackable> song;
  {
    std::lock_guard lock(playMu_);
    p = player_;
    song = active_;
  }
  if (p) return ResumeDigitalMusic();
  if (!song) return Fail("music not playing");
  song->Resume();
  return {};
}

Status MusicStore::SetMusicTempo(int64_t tempo) {
  // Clamped while still 64 bits wide: 4294967297 gives 255, whereas narrowing first would turn it
  // into 1.
  const int t = static_cast<int>(std::clamp<int64_t>(tempo, 1, 255));
  if (auto song = ActiveMusic()) song->SetTempo(t);
  settings::DefaultMusicTempo.store(t);
  return {};
}

Status MusicStore::PlayDigitalMusic(std::shared_ptr<decoding::Playable> output, std::string bytes,
                                    int64_t leadInMs, int64_t fadeInMs) {
  (void)StopDigitalMusic();
  auto made = decoding::NewPlayer(output, std::move(bytes), leadInMs, fadeInMs);
  if (!made) return std::unexpected(made.error());
  std::shared_ptr<decoding::AudioPlayer> player = std::move(*made);
  // A fade-in starts from silence, otherwise the volume is full at once. This comes before Start,
  // so the first sound already has the right level.
  if (output) output->SetMusicVolume(fadeInMs > 0 ? 0.0f : 1.0f, fadeInMs <= 0);
  std::shared_ptr<decoding::AudioPlayer> replaced;
  {
    std::lock_guard lock(playMu_);
    replaced = std::exchange(player_, player);
  }
  // A player a concurrent request left behind.
  if (replaced) replaced->Stop();
  player->Start();
  return {};
}

Status MusicStore::StopDigitalMusic() {
  std::shared_ptr<decoding::AudioPlayer> p;
  {
    std::lock_guard lock(playMu_);
    p = std::move(player_);
    player_.reset();
  }
  if (!p) return Fail("music not playing");
  p->Stop();
  return {};
}

Status MusicStore::PauseDigitalMusic() {
  auto p = DigitalPlayer();
  if (!p) return Fail("music not playing");
  p->SetPaused(true);
  return {};
}

Status MusicStore::ResumeDigitalMusic() {
  auto p = DigitalPlayer();
  if (!p) return Fail("music not playing");
  p->SetPaused(false);
  return {};
}

std::shared_ptr<patterndeck::tracker::Trackable> MusicStore::ActiveMusic() {
  std::lock_guard lock(playMu_);
  return active_;
}

std::shared_ptr<decoding::AudioPlayer> MusicStore::DigitalPlayer() {
  std::lock_guard lock(playMu_);
  return player_;
}

// Both slots are emptied in one locked step. A second call finds them empty and does nothing, so
// calling this before the destructor does no harm.
void MusicStore::StopAll() {
  std::shared_ptr<decoding::AudioPlayer> p;
  std::shared_ptr<patterndeck::tracker::Trackable> song;
  {
    std::lock_guard lock(playMu_);
    p = std::move(player_);
    song = std::move(active_);
    player_.reset();
    active_.reset();
  }
  if (p) p->Stop();
  if (song) song->Stop();
}

namespace {
std::mutex musicStoreMu;
std::shared_ptr<MusicStore>& MusicStoreSlot() {
  // The slot is allocated and never deleted, so the store in it is not torn down with the static
  // objects at exit.
  static auto* store = new std::shared_ptr<MusicStore>(std::make_shared<MusicStore>());
  return *store;
}
}  // namespace

std::shared_ptr<MusicStore> MUSICSTORE() {
  std::lock_guard lock(musicStoreMu);
  return MusicStoreSlot();
}

void SetMusicStore(std::shared_ptr<MusicStore> store) {
  // Declared outside the locked block so that the old store, whose destructor may join a thread,
  // is released after the mutex.
  std::shared_ptr<MusicStore> old;
  {
    std::lock_guard lock(musicStoreMu);
    old =
        std::exchange(MusicStoreSlot(), store ? std::move(store) : std::make_shared<MusicStore>());
  }
}

}  // namespace gq::logo
