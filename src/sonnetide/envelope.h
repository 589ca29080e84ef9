#pragma once
// The two envelope generators: the time-based ADSR of every oscillator (with its AY-shape
// state-step mode) and the AY-style ramp envelope of every voice. Both limit how far their output
// moves in one sample so that changes of level do not click.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace gq::sonnetide {

class RInfo;

enum EnvelopeState : int {
  esNONE = 0,
  esATTACK = 1,
  esDECAY = 2,
  esHIGH = 3,
  esLOW = 4,
  esLOOP0 = 5,
  esLOOP1 = 6,
  esLOOP2 = 7,
  esLOOP3 = 8,
};

enum PHASE : int { ATTACK = 1, DECAY = 2, SUSTAIN = 3, RELEASE = 4 };

// The step lists of the state-step mode, indexed by AY shape 0 .. 15.
const std::vector<EnvelopeState>& EnvStateModes(int shape);

// The 32-step volume table, 1.5 dB apart; entry 0 is 0 and entry 31 is 1.
std::array<float, 32> buildAYVolTable();

class EnvelopeGenerator {
 public:
  EnvelopeGenerator(int64_t sampleRate, int64_t attack, int64_t decay, int64_t sustain,
                    int64_t release);
  ~EnvelopeGenerator();
  EnvelopeGenerator(const EnvelopeGenerator&) = delete;
  EnvelopeGenerator& operator=(const EnvelopeGenerator&) = delete;

  void RecalculateEnvelope();
  // Sets the four times from the first four values; fewer than four change nothing.
  void SetEnvelope(const std::vector<int64_t>& values);
  void Trigger();
  float GetAmplitude(bool peek);
  float GetStateAmplitude(bool peek);
  void SetState(int64_t state);
  void ResetState();
  void SetStateFrequency(double f);
  float Clip(float f);
  void Collapse();

  RInfo& Info() { return *info_; }

  int64_t Decay = 0;
  double attackGradient = 0;
  int64_t Sustain = 0;
  double offsetMS = 0;
  double msPerSample = 0;
  double releaseGradient = 0;
  double sustainVolume = 1;
  int64_t Attack = 0;
  double decayGradient = 0;
  int64_t SampleRate = 0;
  int64_t Release = 0;
  int64_t triggerTime = 0;
  bool Enabled = false;
  bool AllowSharpChange = false;
  float lastOut = 0;
  int64_t State = -1;
  int64_t StateIndex = 0;
  double StateFrequency = 0;
  int64_t stateSampleCount = 0;
  int64_t stateSamplePeriod = 0;

 private:
  void RestartState();
  std::unique_ptr<RInfo> info_;
};

class EnvelopeGeneratorSimple {
 public:
  explicit EnvelopeGeneratorSimple(int64_t sampleRate);

  void Trigger();
  void Recalculate();
  // A new rate (above 0 and different) waits for the next multiple of two ramps.
  void SetFrequency(float f);
  void SetShape(int64_t shape);
  void SetEnabled(bool b);
  float GetAmplitude(bool peek);
  // l values: each even position a new amplitude x m, each odd one a copy of the one before.
  std::vector<float> GetAmplitude2f(int64_t l, float m);
  void FillAmplitude2f(float* out, int64_t l, float m);
  float Clip(float f);

  int64_t SampleRate = 0;
  int64_t TicksSinceTrigger = 0;
  int64_t TicksPerPhase = 1;
  int64_t TicksPerStep = 1;
  int64_t Shape = 0;
  bool Enabled = false;
  float lastOut = 0;
  float frequency = 0;
  std::array<float, 32> vt{};
  float MaxRange = 0;
  bool AllowSharpChange = false;
  bool RequestRecalculate = false;
};

}  // namespace gq::sonnetide
