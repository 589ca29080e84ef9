#pragma once
// The process's audio output. The device stream pulls every buffer from its pull source on the
// audio thread; until a source is set it writes silence. Sources always render interleaved stereo:
// a one-channel device gets the stereo render folded to mono, so voices keep their speed.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/errors/error.h"

namespace gq::sonnetide::driver {

// What the output pulls samples from (the mixer). Called on the audio thread.
class PullSource {
 public:
  virtual ~PullSource() = default;
  // Fills n interleaved stereo values (n / 2 frames).
  virtual void FillStereo(float* b, size_t n) = 0;
};

class Output {
 public:
  virtual ~Output() = default;
  // A pushed block has no consumer in this system; it is dropped.
  virtual void Push(std::vector<float> samples) = 0;
  // The source must outlive the output's use of it; nullptr returns to silence.
  virtual void SetPullSource(PullSource* mix) = 0;
  virtual void SetStarvationFunc(std::function<void()> sf) = 0;
  virtual void Start() = 0;
  virtual void Stop() = 0;
};

// Renders one device buffer of frames x channels values from the source (silence without one).
// Stereo scratch for a mono device is taken from scratch, which grows only when a buffer is larger
// than any before.
void Fetch(PullSource* source, float* out, size_t frames, int channels,
           std::vector<float>& scratch);

// The output cached under (sampleRate, channels), started; a new device stream otherwise. The two
// values are only the cache key: the stream runs at the device's own rate, which becomes the
// setting SampleRate. A device that cannot be opened is an error and nothing is stored.
Result<std::shared_ptr<Output>> Get(int64_t sampleRate, int64_t channels);

// An output with no device: a test thread pulls counted buffers through the source.
class Sink final : public Output {
 public:
  explicit Sink(int channels = 2) : channels_(channels) {}
  void Push(std::vector<float>) override {}
  void SetPullSource(PullSource* mix) override { mix_.store(mix); }
  void SetStarvationFunc(std::function<void()> sf) override { sf_ = std::move(sf); }
  void Start() override { running_.store(true); }
  void Stop() override { running_.store(false); }
  bool Running() const { return running_.load(); }
  // One buffer of frames x channels values, as the device callback would fill it.
  std::vector<float> Pull(size_t frames);
  // Appends count buffers to a raw 32-bit float file; false when it cannot be written.
  bool PullToFile(const std::string& path, size_t frames, int count);

 private:
  int channels_;
  std::atomic<PullSource*> mix_{nullptr};
  std::atomic<bool> running_{false};
  std::function<void()> sf_;
  std::vector<float> scratch_;
};

}  // namespace gq::sonnetide::driver
