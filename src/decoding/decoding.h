#pragma once
// Whole WAV and Ogg Vorbis files held in memory, turned into float samples, and the AudioPlayer
// that loops such a sound into a music output in blocks of 4,096 floats on a thread of its own.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/errors/error.h"

namespace gq::decoding {

class AudioDecoder {
 public:
  virtual ~AudioDecoder() = default;
  virtual int64_t Channels() const = 0;
  virtual std::chrono::nanoseconds Length() const = 0;
  virtual int64_t SampleRate() const = 0;
  virtual Result<std::vector<float>> Samples() = 0;
  virtual Result<std::vector<float>> SamplesMono() = 0;
};

// The output a player feeds.
class Playable {
 public:
  virtual ~Playable() = default;
  virtual std::pair<float, bool> GetMusicVolume() = 0;
  // Hands one block on without waiting.
  virtual void PassMusicBufferNB(const std::vector<float>& data, bool loop, int64_t rate,
                                 int64_t channels) = 0;
  virtual void SetMusicVolume(float v, bool locked) = 0;
};

// Picks the decoder by the file's magic ("RIFF" or "OggS").
Result<std::unique_ptr<AudioDecoder>> NewAudio(std::string bytes);

class AudioPlayer {
 public:
  static constexpr size_t kBlockFloats = 4096;
  static constexpr std::chrono::milliseconds kPauseStep{50};

  // Sleeps for the duration or until the stop is requested.
  using Sleeper = std::function<void(std::chrono::milliseconds, std::stop_token)>;

  ~AudioPlayer();
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;

  // Starts the playback thread (stopping a running one first); the player goes on where it stood.
  void Start();
  // Ends the playback thread and joins it; a pause or the lead-in wait ends at once.
  void Stop();
  void SetPaused(bool b);
  bool IsRunning() const { return running_.load(); }
  bool IsPaused() const { return paused_.load(); }
  void SetSleeper(Sleeper s) { sleeper_ = std::move(s); }

  int64_t Rate() const { return rate_; }
  int64_t ChannelCount() const { return channels_; }
  size_t Size() const { return buffer_.size(); }

 private:
  friend Result<std::unique_ptr<AudioPlayer>> NewPlayer(std::shared_ptr<Playable>, std::string,
                                                        int64_t, int64_t);
  AudioPlayer() = default;
  void play(std::stop_token stop);
  float getVolume(float v) const;

  std::vector<float> buffer_;
  int64_t rate_ = 0;
  int64_t channels_ = 0;
  int64_t leadin_ = 0;
  std::atomic<int64_t> fadein_{0};
  std::atomic<bool> running_{false};
  std::atomic<bool> paused_{false};
  size_t buffptr_ = 0;       // owned by the playback thread while it runs
  int64_t samplecount_ = 0;  // likewise
  std::shared_ptr<Playable> p_;
  std::chrono::steady_clock::time_point stime_;
  Sleeper sleeper_;
  std::mutex threadMu_;  // Start and Stop from several threads
  std::jthread thread_;
};

// Decodes the sound whole; a sound without samples is refused.
Result<std::unique_ptr<AudioPlayer>> NewPlayer(std::shared_ptr<Playable> output, std::string bytes,
                                               int64_t leadinMS, int64_t fadeinMS);

}  // namespace gq::decoding
