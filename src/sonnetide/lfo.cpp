/*
 * Implements the LFO, a thin owner around an ordinary oscillator, and two short-window filters.
 * The LFO's constructor replaces the oscillator's published attributes with its own set, whose
 * callbacks work directly on the oscillator and on the LFO's binding and ratio. Control names
 * convert both ways through one table. The filters share a window of the latest ten samples and
 * recompute their output from it at each call, so the window is all the signal state they keep.
 */
#include "sonnetide/lfo.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "sonnetide/voice.h"

namespace gq::sonnetide {

namespace {
// Indexed by the enum value, so the order must follow LFOControlType. A new control also means
// raising the 8 in both functions below.
const char* const kControlNames[] = {"NONE",       "VOLUME", "FREQUENCY", "PHASESHIFT", "FREQMULT",
                                     "PULSEWIDTH", "HIPASS", "LOPASS",    "PAN"};
}

std::string String(LFOControlType c) {
  // The enum can carry any 64-bit number through a cast, so the range is checked before the table
  // is indexed.
  if (c < 0 || c > 8) return "NONE";
  return kControlNames[c];
}

LFOControlType getLFOType(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (int i = 0; i <= 8; ++i) {
    if (u == kControlNames[i]) return static_cast<LFOControlType>(i);
  }
  return LFO_NONE;
}

// Without a voice the oscillator is built with a sample rate of 0. The callbacks below capture
// this and the raw oscillator pointer, so the LFO must stay at its address and must not swap its
// Oscillator; copying is deleted accordingly.
LFO::LFO(WAVEFORM wf, int64_t frequency, Voice* voice, LFOControlType control, double dev)
    : Oscillator(NewOscillator("lfo", wf, frequency, voice ? voice->sampleRate : 0, true)),
      BoundVoice(voice),
      BoundControl(control),
      MaxDeviation(dev) {
  sonnetide::Oscillator* o = Oscillator.get();
  o->Volume = 1;
  RInfo& info = o->info;
  // Drops what the oscillator had published, so only the attributes added below remain.
  info.ClearMembers();
  info.SetKind("LFO");
  info.SetLabel("lfo");
  info.AddAttribute(
      "frequency", "float64", false, [o](int64_t) { return RValue{o->Frequency}; },
      [o](int64_t, const RValue& v) { o->SetFrequency(AsFloat(v)); });
  info.AddAttribute(
      "freqmult", "float64", false, [o](int64_t) { return RValue{o->FrequencyMultiplier}; },
      [o](int64_t, const RValue& v) { o->FrequencyMultiplier = AsFloat(v); });
  info.AddAttribute(
      "waveform", "WAVEFORM", false, [o](int64_t) { return RValue{o->waveform}; },
      [o](int64_t, const RValue& v) { o->SetWaveform(AsWaveform(v)); });
  info.AddAttribute(
      "enabled", "bool", false, [o](int64_t) { return RValue{o->Enabled}; },
      [o](int64_t, const RValue& v) {
        o->Enabled = AsBool(v);
        // Enabling has to restore the volume that disabling set to 0, and it triggers the
        // envelope, without which the output stays at 0.
        if (o->Enabled) {
          o->Volume = 1;
          o->envelope->Trigger();
        } else {
          o->Volume = 0;
        }
      });
  info.AddAttribute(
      "pulsewidth", "float64", false, [o](int64_t) { return RValue{o->PulseWidth}; },
      [o](int64_t, const RValue& v) { o->PulseWidth = AsFloat(v); });
  info.AddAttribute(
      "phase", "float64", false, [o](int64_t) { return RValue{o->phase}; },
      [o](int64_t, const RValue& v) { o->phase = AsFloat(v); });
  // Exposed as text; a word that names no control sets LFO_NONE.
  info.AddAttribute(
      "binding", "string", false, [this](int64_t) { return RValue{String(BoundControl)}; },
      [this](int64_t, const RValue& v) { BoundControl = getLFOType(AsString(v)); });
  info.AddAttribute(
      "ratio", "float64", false, [this](int64_t) { return RValue{MaxDeviation}; },
      [this](int64_t, const RValue& v) { MaxDeviation = AsFloat(v); });
}

std::unique_ptr<LFO> NewLFO(WAVEFORM wf, int64_t frequency, Voice* voice, LFOControlType control,
                            double dev) {
  return std::make_unique<LFO>(wf, frequency, voice, control, dev);
}

// Keeps the oldest sample at index 0. Once ten are held, each call shifts the window down by one
// and count_ stays at 10.
bool LowPassFilter::Push(float in) {
  if (count_ < samplesForFilt) {
    Memory[static_cast<size_t>(count_++)] = in;
  } else {
    std::copy(Memory.begin() + 1, Memory.end(), Memory.begin());
    Memory[samplesForFilt - 1] = in;
  }
  return count_ >= samplesForFilt;
}

namespace {
constexpr float kPiF = 3.1415927f;
}

float LowPassFilter::Process(float in) {
  // The first nine samples come back unchanged, without the limit to -1..1 that holds from the
  // tenth on.
  if (!Push(in)) return in;
  const float RC = 1.0f / (2.0f * CutOff * kPiF);
  const float dt = 1.0f / SampleRate;
  // With a cut-off of 1000 at 48000 samples a second alpha is about 0.116. A cut-off of 0 makes RC
  // infinite and alpha 0, so the oldest sample comes out.
  const float alpha = dt / (RC + dt);
  float y = Memory[0];
  for (int i = 1; i < samplesForFilt; ++i) y = y + alpha * (Memory[static_cast<size_t>(i)] - y);
  // Only NaN differs from itself. It is caught here because clamp would let it through.
  if (!(y == y)) return 0.0f;
  return std::clamp(y, -1.0f, 1.0f);
}

float HighPassFilter::Process(float in) {
  if (!Push(in)) return in;
  // A cut-off of 0 makes the coefficient infinity over infinity: the output is 0.
  if (CutOff == 0.0f) return 0.0f;
  const float RC = 1.0f / (2.0f * CutOff * kPiF);
  const float dt = 1.0f / SampleRate;
  const float alpha = RC / (RC + dt);
  float y = Memory[0];
  for (int i = 1; i < samplesForFilt; ++i) {
    // A constant input has no differences, so only the decay of the oldest sample is left: 0.5
    // with a cut-off of 200 at 48000 gives alpha of about 0.9745 and, after nine steps, about
    // 0.396.
    y = alpha * y + alpha * (Memory[static_cast<size_t>(i)] - Memory[static_cast<size_t>(i - 1)]);
  }
  if (!(y == y)) return 0.0f;
  return std::clamp(y, -1.0f, 1.0f);
}

}  // namespace gq::sonnetide
