/*
 * Turns the bytes of a sound file into samples and plays them in a loop on a background thread.
 * NewAudio picks the decoder from the first four bytes, and NewPlayer decodes everything up front,
 * so playback only copies from memory. Start and Stop share one mutex and join the thread, while
 * the playback loop watches atomic flags and a stop token.
 */
#include "decoding/decoding.h"

#include <condition_variable>

#include "decoding/ogg/ogg.h"
#include "decoding/wav/wav.h"
#include "log/log.h"

namespace gq::decoding {

namespace {

// Owns the parsed blob and forwards to it without a check, so it must be given a non-null one.
class WavDecoder : public AudioDecoder {
 public:
  explicit WavDecoder(std::unique_ptr<wav::WaveBlob> b) : b_(std::move(b)) {}
  int64_t Channels() const override { return b_->Channels(); }
  std::chrono::nanoseconds Length() const override { return b_->Length(); }
  int64_t SampleRate() const override { return b_->SampleRate(); }
  Result<std::vector<float>> Samples() override { return b_->Samples(); }
  Result<std::vector<float>> SamplesMono() override { return b_->SamplesMono(); }

 private:
  std::unique_ptr<wav::WaveBlob> b_;
};

class OggDecoder : public AudioDecoder {
 public:
  explicit OggDecoder(std::unique_ptr<ogg::VorbisBlob> b) : b_(std::move(b)) {}
  int64_t Channels() const override { return b_->Channels(); }
  std::chrono::nanoseconds Length() const override { return b_->Length(); }
  int64_t SampleRate() const override { return b_->SampleRate(); }
  Result<std::vector<float>> Samples() override { return b_->Samples(); }
  Result<std::vector<float>> SamplesMono() override { return b_->SamplesMono(); }

 private:
  std::unique_ptr<ogg::VorbisBlob> b_;
};

// Nothing notifies this local condition variable and the predicate stays false, so the wait ends
// at the timeout or as soon as a stop is requested. A plain sleep would hold up Stop for the full
// time.
void DefaultSleep(std::chrono::milliseconds d, std::stop_token stop) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  cv.wait_for(lock, stop, d, [] { return false; });
}

}  // namespace

Result<std::unique_ptr<AudioDecoder>> NewAudio(std::string bytes) {
  if (bytes.size() < 4) return Fail("File is corrupt");
  const std::string magic = bytes.substr(0, 4);
  if (magic == "RIFF") {
    auto b = wav::New(bytes);
    if (!b) return std::unexpected(b.error());
    return std::make_unique<WavDecoder>(std::move(*b));
  }
  if (magic == "OggS") {
    auto b = ogg::New(std::move(bytes));
    if (!b) return std::unexpected(b.error());
    return std::make_unique<OggDecoder>(std::move(*b));
  }
  return Fail("Unsupported audio type: unrecognized magic " + magic);
}

Result<std::unique_ptr<AudioPlayer>> NewPlayer(std::shared_ptr<Playable> output, std::string bytes,
                                               int64_t leadinMS, int64_t fadeinMS) {
  auto d = NewAudio(std::move(bytes));
  if (!d) return std::unexpected(d.error());
  auto samples = (*d)->Samples();
  std::unique_ptr<AudioPlayer> p(new AudioPlayer());
  // A decoding error isn't passed on; it leaves the buffer empty and ends in the failure below.
  if (samples) p->buffer_ = std::move(*samples);
  // Looping an empty sound would spin on nothing.
  if (p->buffer_.empty()) return Fail("Sound has no samples");
  p->rate_ = (*d)->SampleRate();
  p->channels_ = (*d)->Channels();
  p->leadin_ = std::max<int64_t>(leadinMS, 0);
  p->fadein_ = std::max<int64_t>(fadeinMS, 0);
  p->p_ = std::move(output);
  p->sleeper_ = DefaultSleep;
  return p;
}

AudioPlayer::~AudioPlayer() { Stop(); }

void AudioPlayer::Start() {
  std::lock_guard lock(threadMu_);
  if (thread_.joinable()) {
    running_ = false;
    thread_.request_stop();
    thread_.join();
  }
  // Set before the thread starts, or the loop could see false and end at once.
  running_ = true;
  thread_ = std::jthread([this](std::stop_token stop) {
    try {
      play(stop);
    } catch (...) {
      // A failing output ends this playback, never the process.
      log::Println("music player: playback ended by an error");
      running_ = false;
    }
  });
}

void AudioPlayer::Stop() {
  std::lock_guard lock(threadMu_);
  running_ = false;
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
}

void AudioPlayer::SetPaused(bool b) {
  // Ignored while nothing is playing.
  if (running_.load()) paused_ = b;
}

// Ramps up linearly over n samples: at a rate of 44100 and a fade of 1000 ms, n is 44100 and
// sample 22050 plays at half of v. With no fade n is 0, so the division is never reached.
float AudioPlayer::getVolume(float v) const {
  // The lead-in is the wait before the first block; it is not subtracted again here.
  const int64_t n = fadein_.load() * rate_ / 1000;
  const int64_t d = samplecount_;
  if (d <= 0) return 0;
  if (d <= n) return v * static_cast<float>(d) / static_cast<float>(n);
  return v;
}

void AudioPlayer::play(std::stop_token stop) {
  // Only the fade count restarts; the buffer position is kept, so a new Start goes on where the
  // last one ended.
  samplecount_ = 0;
  if (leadin_ > 0) sleeper_(std::chrono::milliseconds(leadin_), stop);
  stime_ = std::chrono::steady_clock::now();
  std::vector<float> block(kBlockFloats);
  while (running_.load() && !stop.stop_requested()) {
    // Read once per block, so a volume change is heard from the next block on.
    const float v = p_ ? p_->GetMusicVolume().first : 1.0f;
    for (float& x : block) {
      if (buffptr_ >= buffer_.size()) {
        buffptr_ = 0;
        // The fade-in belongs to the first pass, so later passes start without it.
        fadein_ = 0;
        samplecount_ = 0;
      }
      x = getVolume(v) * buffer_[buffptr_];
      ++buffptr_;
      ++samplecount_;
    }
    if (p_) p_->PassMusicBufferNB(block, false, rate_, channels_);
    while (paused_.load() && running_.load() && !stop.stop_requested()) sleeper_(kPauseStep, stop);
  }
  running_ = false;
}

}  // namespace gq::decoding
