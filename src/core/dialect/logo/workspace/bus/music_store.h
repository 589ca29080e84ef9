#pragma once
// The process-wide table of named tracker songs, with the two kinds of background music: the
// active song (the song last started) and the digital player (a decoded sound looping on the
// music voices). While a digital player exists, stop, pause and resume act on it alone.
//
// Locks: MusicMutex guards the song table; playMu_ guards the active song and the digital player,
// which are copied out under it and used outside it. MusicMutex is never taken under playMu_.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/errors/error.h"

namespace gq::decoding {
class AudioPlayer;
class Playable;
}  // namespace gq::decoding
namespace gq::patterndeck::tracker {
class Trackable;
}

namespace gq::logo {

struct TurtleMusic {
  std::shared_ptr<patterndeck::tracker::Trackable> Song;
  std::string Name;
  std::chrono::system_clock::time_point Created;
  uint64_t Order = 0;  // registration order, for songs stored in the same instant
};

class MusicStore {
 public:
  ~MusicStore();

  bool ExistsMusic(const std::string& name);
  // The stored song; none when absent.
  std::shared_ptr<TurtleMusic> GetMusic(const std::string& name);
  // "Music is already defined" when the lower-cased name is taken.
  Status AddMusic(const std::string& name, std::shared_ptr<patterndeck::tracker::Trackable> song);
  Status RemoveMusic(const std::string& name);
  // Oldest first.
  std::vector<TurtleMusic> ListMusics();
  // Sorted by byte value.
  std::vector<std::string> ListMusicStr();
  // A playing song plays on.
  void ClearMusics();

  // Stops the active song and starts this one; "no such music" changes nothing.
  Status PlayMusic(const std::string& name, bool loop);
  // The digital player when there is one, else the active song; "music not playing".
  Status StopMusic();
  Status PauseMusic();
  Status ResumeMusic();
  // Clamped to 1..255, given to the active song and kept as the default tempo.
  Status SetMusicTempo(int64_t tempo);

  // Stops an earlier digital player, decodes the bytes (WAV or Ogg Vorbis) and loops them into
  // the output on the player's own thread. A failed decode leaves no digital player.
  Status PlayDigitalMusic(std::shared_ptr<decoding::Playable> output, std::string bytes,
                          int64_t leadInMs, int64_t fadeInMs);
  // Each "music not playing" without a digital player. Stopping joins the player's thread.
  Status StopDigitalMusic();
  Status PauseDigitalMusic();
  Status ResumeDigitalMusic();

  std::shared_ptr<patterndeck::tracker::Trackable> ActiveMusic();
  std::shared_ptr<decoding::AudioPlayer> DigitalPlayer();
  // Stops both kinds of music (the slot's teardown).
  void StopAll();

 private:
  std::mutex MusicMutex;
  std::map<std::string, TurtleMusic> songs_;
  uint64_t order_ = 0;

  std::mutex playMu_;
  std::shared_ptr<patterndeck::tracker::Trackable> active_;
  std::shared_ptr<decoding::AudioPlayer> player_;
};

// The process-wide store; none puts a fresh one back.
std::shared_ptr<MusicStore> MUSICSTORE();
void SetMusicStore(std::shared_ptr<MusicStore> store);

}  // namespace gq::logo
