/*
 * Produces one sample per GetAmplitude call by multiplying the envelope, the volume and the value
 * of the selected generator at the current angle. The constructor builds the generators up front,
 * and SetWaveform only moves a plain pointer among them. A frequency or rate change through the
 * setters raises RealignFrequency, and the next audible sample recomputes the cycle length. Silent
 * calls still run the envelope but keep the place in the cycle.
 */
#include "sonnetide/oscillator.h"

#include <cmath>

#include "core/errors/error.h"
#include "sonnetide/tables.h"

namespace gq::sonnetide {

// The generators and the attribute callbacks are given this object's address, so it must not be
// copied or moved: they would go on using the first object.
Oscillator::Oscillator(const std::string& label, WAVEFORM wf, int64_t freq, int64_t sr, bool on)
    : info(label, "Oscillator"),
      Enabled(on),
      FrequencyMultiplier(1),
      Frequency(static_cast<double>(freq)),
      SampleRate(sr) {
  (void)Tables();
  envelope = std::make_unique<EnvelopeGenerator>(sr, 0, 0, 0, 0);
  wfSINE = std::make_unique<WaveformSINE>(this);
  wfSAWTOOTH = std::make_unique<WaveformSAWTOOTH>(this);
  wfSQUARE = std::make_unique<WaveformSQUARE>(this);
  wfPULSE = std::make_unique<WaveformPULSE>(this);
  wfNOISE = std::make_unique<WaveformNOISE>(this);
  wfTRIANGLE = std::make_unique<WaveformTRIANGLE>(this);
  wfCUSTOM = std::make_unique<WaveformCUSTOM>(this);
  wfBUZZER = std::make_unique<WaveformBUZZER>(this);
  wfTRISAW = std::make_unique<WaveformTRISAW>(this);
  wfFMSYNTH = std::make_unique<WaveformFM>(this);
  wfADDITIVE = std::make_unique<WaveformAdditive>(this);
  // Must follow the creation of the generators; run earlier, it would select a null pointer and
  // GetAmplitude would throw.
  SetWaveform(wf);
  info.AddAttribute(
      "frequency", "float64", false, [this](int64_t) { return RValue{Frequency}; },
      [this](int64_t, const RValue& v) { SetFrequency(AsFloat(v)); });
  // Writes the field without raising RealignFrequency, so a new multiplier waits until something
  // else causes a recompute.
  info.AddAttribute(
      "freqmult", "float64", false, [this](int64_t) { return RValue{FrequencyMultiplier}; },
      [this](int64_t, const RValue& v) { FrequencyMultiplier = AsFloat(v); });
  info.AddAttribute(
      "waveform", "WAVEFORM", false, [this](int64_t) { return RValue{waveform}; },
      [this](int64_t, const RValue& v) { SetWaveform(AsWaveform(v)); });
  info.AddAttribute(
      "enabled", "bool", false, [this](int64_t) { return RValue{Enabled}; },
      [this](int64_t, const RValue& v) { Enabled = AsBool(v); });
  info.AddAttribute(
      "pulsewidth", "float64", false, [this](int64_t) { return RValue{PulseWidth}; },
      [this](int64_t, const RValue& v) { PulseWidth = AsFloat(v); });
  info.AddAttribute(
      "phase", "float64", false, [this](int64_t) { return RValue{phase}; },
      [this](int64_t, const RValue& v) { phase = AsFloat(v); });
  // 48000 / 440 is about 109.09 samples. A freq of 0 gives infinity, so the angle then stays at
  // the phase alone.
  samplesPerCycle = static_cast<double>(sr) / (static_cast<double>(freq) * 1.0);
}

std::unique_ptr<Oscillator> NewOscillator(const std::string& label, WAVEFORM wf, int64_t freq,
                                          int64_t sr, bool on) {
  return std::make_unique<Oscillator>(label, wf, freq, sr, on);
}

void Oscillator::SetWaveform(WAVEFORM wv) {
  waveform = wv;
  switch (wv) {
    case SINE:
      w = wfSINE.get();
      break;
    case SAWTOOTH:
      w = wfSAWTOOTH.get();
      break;
    case SQUARE:
      w = wfSQUARE.get();
      break;
    case PULSE:
      w = wfPULSE.get();
      break;
    case NOISE:
      w = wfNOISE.get();
      break;
    case TRIANGLE:
      w = wfTRIANGLE.get();
      break;
    case CUSTOM:
      w = wfCUSTOM.get();
      break;
    case BUZZER:
      w = wfBUZZER.get();
      break;
    case TRISAW:
      w = wfTRISAW.get();
      break;
    case FMSYNTH:
      w = wfFMSYNTH.get();
      break;
    case ADDSYNTH:
      w = wfADDITIVE.get();
      break;
    default:
      break;  // stored, while the previous generator keeps sounding
  }
}

void Oscillator::RecalcFrequency() {
  samplesPerCycle = static_cast<double>(SampleRate) / EffectiveFrequency();
}

// Scales a full turn to 127.5 and rounds down: pi gives 63 and 2 pi gives 127. dPulseWidth is not
// counted.
int64_t Oscillator::GetPulseWidth() const {
  const double v = std::floor(PulseWidth / kTwoPi * 0.5 * 255.0);
  // Written as a negation so that NaN also returns 0; casting NaN or a value beyond int64_t would
  // be undefined.
  if (!(v > -9.0e18 && v < 9.0e18)) return 0;
  return static_cast<int64_t>(v);
}

int64_t Oscillator::GetSamplesForDuration(double seconds) const {
  const double v = std::floor(seconds * static_cast<double>(SampleRate));
  if (!(v > -9.0e18 && v < 9.0e18)) return 0;
  return static_cast<int64_t>(v);
}

float Oscillator::GetAmplitude() {
  // Read before the early returns, so envelope time passes even while the oscillator is disabled
  // or at volume 0.
  const float eamp = envelope->GetAmplitude(false);
  if (!Enabled) return 0.0f;
  const double vol = Volume + dVolume;
  if (vol == 0.0 || eamp == 0.0f) return 0.0f;
  sc += 1;
  // sc counts audible samples and cc completed cycles; both restart when sc passes one second's
  // worth, at 48001 for a rate of 48000.
  if (static_cast<double>(SampleRate) < std::trunc(sc)) {
    sc = 0;
    cc = 0;
  }
  // Advanced before use, so the first audible sample is at position 1, not 0.
  sampleNum += 1;
  if (sampleNum >= samplesPerCycle) {
    cc += 1;
    // Subtracting keeps the fraction: with 109.09 samples a cycle, 110 leaves 0.91. Resetting to 0
    // would make each cycle a whole number of samples and shift the pitch.
    sampleNum -= samplesPerCycle;
  }
  if (RealignFrequency) {
    samplesPerCycle = static_cast<double>(SampleRate) / EffectiveFrequency();
    RealignFrequency = false;
  }
  double z = (phase + dPhase) + (sampleNum / samplesPerCycle) * 2.0 * 3.141592653589793;
  if (z > kTwoPi) z -= kTwoPi;
  if (!w) throw Abort("Error initializing sonnetide");
  float v = static_cast<float>(w->ValueForInputSignal(z));
  int tries = 0;
  // Asking again can move a generator past its 999. The limit of 16 retries keeps one that stays
  // at 999 from hanging the audio thread.
  while (v == 999.0f) {
    if (++tries > kMaxNotReadyRetries) {
      v = lastGood_;
      break;
    }
    v = static_cast<float>(w->ValueForInputSignal(z));
  }
  if (v != 999.0f) lastGood_ = v;
  return static_cast<float>(vol) * (v * eamp);
}

}  // namespace gq::sonnetide
