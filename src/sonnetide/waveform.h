#pragma once
// Waveform kinds and the generators that turn a point of the cycle (an angle in radians) into a
// sample value. Each oscillator owns one generator of every kind; the selected one answers.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/syncmanager/bounded_queue.h"

namespace gq::sonnetide {

class Oscillator;

enum WAVEFORM : int64_t {
  SINE = 1,
  SAWTOOTH = 2,
  SQUARE = 3,
  PULSE = 4,
  NOISE = 5,
  TRIANGLE = 6,
  CUSTOM = 7,
  BUZZER = 8,
  TRISAW = 9,
  FMSYNTH = 10,
  ADDSYNTH = 11,
  BITPOP = 12,
};

// The text form of a kind ("sine", "pcm" for CUSTOM, "unknown" outside 1 .. 11).
std::string String(WAVEFORM w);

// Case-free: "sawtooth", "square", "pulse", "noise", "custom"/"wave", "buzzer", "fm", "additive";
// every other word (triangle and trisaw included) gives SINE.
WAVEFORM StringToWAVEFORM(std::string_view s);

// Rates a queued buffer may be converted from; buffers outside play unconverted.
inline constexpr int64_t kMinConvertRate = 1000;
inline constexpr int64_t kMaxConvertRate = 192000;
// The longest converted buffer (ten minutes at the highest rate).
inline constexpr size_t kMaxConvertedSamples = size_t{192000} * 600;

// Nearest-lower (sample-and-hold) conversion from `current` to `target` Hz: unchanged for equal
// rates or a current rate of 0, and also for rates outside kMinConvertRate .. kMaxConvertRate;
// the length trunc(len x ratio) is capped at kMaxConvertedSamples.
std::vector<float> resampleIfNeeded(const std::vector<float>& in, int64_t current, int64_t target);

class Waveformer {
 public:
  virtual ~Waveformer() = default;
  virtual double ValueForInputSignal(double z) = 0;
  virtual WAVEFORM BitValue() const = 0;
};

class Waveform : public Waveformer {
 public:
  explicit Waveform(Oscillator* o) : osc_(o) {}
  Oscillator* GetOscillator() const { return osc_; }
  void SetOscillator(Oscillator* o) { osc_ = o; }

 protected:
  Oscillator* osc_;
};

class WaveformSINE : public Waveform {
 public:
  using Waveform::Waveform;
  double ValueForInputSignal(double z) override;
  WAVEFORM BitValue() const override { return SINE; }
};

class WaveformSAWTOOTH : public Waveform {
 public:
  using Waveform::Waveform;
  double ValueForInputSignal(double z) override;
  WAVEFORM BitValue() const override { return SAWTOOTH; }
};

class WaveformSQUARE : public Waveform {
 public:
  using Waveform::Waveform;
  double ValueForInputSignal(double z) override;
  WAVEFORM BitValue() const override { return SQUARE; }
  double GetPulseWidth() const;
  double factor = 4;
  bool cheap = true;
};

class WaveformPULSE : public Waveform {
 public:
  using Waveform::Waveform;
  double ValueForInputSignal(double z) override;
  WAVEFORM BitValue() const override { return PULSE; }
  double GetPulseWidth() const;
  double pulseWidth = 3.141592653589793 / 2;
};

class WaveformNOISE : public Waveform {
 public:
  using Waveform::Waveform;
  double ValueForInputSignal(double z) override;
  WAVEFORM BitValue() const override { return NOISE; }
  double lastValue = 0;
  double lastZ = 0;
  double scale = 0;
  bool altMethod = true;
};

class WaveformTRIANGLE : public Waveform {
 public:
  using Waveform::Waveform;
  double ValueForInputSignal(double z) override;
  WAVEFORM BitValue() const override { return TRIANGLE; }
};

class WaveformTRISAW : public Waveform {
 public:
  using Waveform::Waveform;
  double ValueForInputSignal(double z) override;
  WAVEFORM BitValue() const override { return TRISAW; }
};

class WaveformBUZZER : public Waveform {
 public:
  using Waveform::Waveform;
  double ValueForInputSignal(double) override { return lastValue; }
  WAVEFORM BitValue() const override { return BUZZER; }
  // Flips the held level: -1 when it is above 0, else +1.
  void Stimulate() { lastValue = lastValue > 0 ? -1.0 : 1.0; }
  double lastValue = 0;
};

struct FMOperator {
  double A = 0;
  double F = 0;
};

struct AdditiveOperator {
  int64_t Harmonic = 0;
  double Amplitude = 0;
};

class WaveformFM : public Waveform {
 public:
  using Waveform::Waveform;
  double ValueForInputSignal(double z) override;
  WAVEFORM BitValue() const override { return FMSYNTH; }
  std::vector<FMOperator> Data;
};

class WaveformAdditive : public Waveform {
 public:
  using Waveform::Waveform;
  double ValueForInputSignal(double z) override;
  WAVEFORM BitValue() const override { return ADDSYNTH; }
  std::vector<AdditiveOperator> Harmonics;
  int64_t MaxHarmonics = 0;
};

// One queued piece of PCM.
struct SampleBuffer {
  std::vector<float> Data;
  int64_t Rate = 0;
  bool Loop = false;
};

// Plays queued buffers back to back, one sample per call, holding the last value when dry.
// Buffers are converted to the oscillator's rate when they are queued, never on the audio thread.
class WaveformCUSTOM : public Waveform {
 public:
  static constexpr size_t kQueueCapacity = 100;

  explicit WaveformCUSTOM(Oscillator* o) : Waveform(o), bufferqueue_(kQueueCapacity) {}
  double ValueForInputSignal(double z) override;
  WAVEFORM BitValue() const override { return CUSTOM; }

  // Converts the buffer to the oscillator's rate and queues it, waiting while the queue is full
  // (false when the stop came first); then the playing buffer stops repeating. A full queue waits
  // for the audio thread, so the caller must not hold the voice's engine lock.
  bool Stimulate(std::vector<float> b, bool loop, bool block, int64_t rate,
                 std::stop_token stop = {});
  // Removes every queued buffer and the current one; the held value stays.
  void Drop();
  int64_t Waiting() const { return static_cast<int64_t>(bufferqueue_.Size()); }

  bool IsPlaying() const;
  int64_t GetSamplesLeft() const;
  int64_t GetLateSamples() const;
  double GetLastValue() const;

  bool Blocking = false;

 private:
  struct Queued {
    std::vector<float> Data;
    int64_t Rate = 0;
    bool Loop = false;
  };

  mutable std::mutex mu_;  // one player step and a Drop never interleave
  std::vector<float> buffer_;
  bool hasBuffer_ = false;
  int64_t bufferrate_ = 0;
  size_t buffptr_ = 0;
  int64_t LateSamples_ = 0;
  bool loop_ = false;
  bool Playing_ = false;
  int64_t SamplesLeft_ = 0;
  double lastval_ = 0;
  syncmanager::BoundedQueue<Queued> bufferqueue_;
};

}  // namespace gq::sonnetide
