#pragma once
// The low-frequency oscillator, whose output scaled by a ratio becomes a relative deviation of one
// parameter of a voice's oscillators, and the 10-sample window low- and high-pass filters.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "sonnetide/oscillator.h"

namespace gq::sonnetide {

class Voice;

enum LFOControlType : int64_t {
  LFO_NONE = 0,
  LFO_VOLUME = 1,
  LFO_FREQUENCY = 2,
  LFO_PHASESHIFT = 3,
  LFO_FREQMULT = 4,
  LFO_PULSEWIDTH = 5,
  LFO_HIPASS = 6,
  LFO_LOPASS = 7,
  LFO_PAN = 8,
};

std::string String(LFOControlType c);
// The upper-cased text compared with the nine text forms; anything else is LFO_NONE.
LFOControlType getLFOType(std::string_view s);

class LFO {
 public:
  LFO(WAVEFORM wf, int64_t frequency, Voice* voice, LFOControlType control, double dev);
  LFO(const LFO&) = delete;
  LFO& operator=(const LFO&) = delete;

  double GetVariance() { return static_cast<double>(Oscillator->GetAmplitude()) * MaxDeviation; }
  void SetBoundControl(std::string_view s) { BoundControl = getLFOType(s); }
  RInfo& Info() { return Oscillator->info; }

  std::unique_ptr<sonnetide::Oscillator> Oscillator;
  Voice* BoundVoice;
  LFOControlType BoundControl;
  double MaxDeviation;
};

std::unique_ptr<LFO> NewLFO(WAVEFORM wf, int64_t frequency, Voice* voice, LFOControlType control,
                            double dev);

class Filter {
 public:
  virtual ~Filter() = default;
  virtual float Process(float in) = 0;
};

inline constexpr int samplesForFilt = 10;

class LowPassFilter : public Filter {
 public:
  LowPassFilter(float cutOff, float sampleRate) : CutOff(cutOff), SampleRate(sampleRate) {}
  float Process(float in) override;

  float CutOff;
  float SampleRate;

 protected:
  // Appends in; true once the window holds 10 samples.
  bool Push(float in);
  std::array<float, samplesForFilt> Memory{};
  int count_ = 0;
};

class HighPassFilter : public LowPassFilter {
 public:
  using LowPassFilter::LowPassFilter;
  float Process(float in) override;
};

}  // namespace gq::sonnetide
