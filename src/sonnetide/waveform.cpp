/*
 * Turns a cycle angle into a sample value for the waveform kinds and plays queued PCM. The
 * band-limited kinds take a term count from the oscillator's rate and frequency, then sum sines
 * read from a shared table; the others apply a direct formula or hold a level. The PCM player has
 * two sides: Stimulate converts and queues buffers on the caller's thread, and ValueForInputSignal
 * takes them off and steps one sample per call. A mutex guards the state both sides touch, while
 * the queue is used outside it when pushing.
 */
#include "sonnetide/waveform.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

#include "sonnetide/oscillator.h"
#include "sonnetide/tables.h"

namespace gq::sonnetide {

namespace {

// The mask wraps an index only while RESOLUTION is a power of two. Negative indices wrap as well:
// -1 becomes the last entry.
constexpr int kMask = RESOLUTION - 1;
constexpr int64_t kMaxHarmonics = 64;

// N = min(SampleRate / (d x trunc(f)), 64), 64 when trunc(f) is 0, 0 (no terms) when negative.
int64_t HarmonicCount(const Oscillator* o, double f, int64_t d) {
  // Rejecting NaN and huge values first keeps the cast to int64_t defined.
  if (!std::isfinite(f) || std::fabs(f) >= 1.0e15) return 0;
  const auto k = static_cast<int64_t>(f);
  if (k == 0) return kMaxHarmonics;
  // At 48000 Hz with f = 440 and d = 2 this is 48000 / 880 = 54. A divisor above the sample rate
  // gives 0, so the series is silent.
  const int64_t n = o->SampleRate / (d * k);
  if (n < 0) return 0;
  return std::min(n, kMaxHarmonics);
}

// The sum over n = 1 .. N of sign(n) x T(mult(n) x z) / weight(n), where mult(n) = step x n - off.
// The table index is computed by a multiply and a mask.
template <class Weight>
double Series(double z, int64_t N, int64_t step, int64_t off, Weight weight) {
  const LookupTables& t = Tables();
  const double base = z / kTwoPi * RESOLUTION;
  const double maxMult = static_cast<double>(step * N);
  // No multiple exceeds maxMult, so this bound keeps each product below inside int64_t, where the
  // cast is defined. Other angles take the slower TableSin path.
  const bool fast = std::isfinite(base) && std::fabs(base) * maxMult < 9.0e18;
  double sum = 0;
  for (int64_t n = 1; n <= N; ++n) {
    const int64_t m = step * n - off;
    double s;
    if (fast) {
      s = t.sval[static_cast<int64_t>(base * static_cast<double>(m)) & kMask];
    } else {
      s = TableSin(t, static_cast<double>(m) * z);
    }
    sum += weight(n, m) * s;
  }
  return sum;
}

}  // namespace

std::string String(WAVEFORM w) {
  switch (w) {
    case SINE:
      return "sine";
    case SAWTOOTH:
      return "sawtooth";
    case SQUARE:
      return "square";
    case PULSE:
      return "pulse";
    case NOISE:
      return "noise";
    case TRIANGLE:
      return "triangle";
    case CUSTOM:
      return "pcm";
    case BUZZER:
      return "buzzer";
    case TRISAW:
      return "trisaw";
    case FMSYNTH:
      return "fm";
    case ADDSYNTH:
      return "additive";
    default:
      return "unknown";
  }
}

WAVEFORM StringToWAVEFORM(std::string_view s) {
  std::string l(s);
  // Passing a negative char to tolower is undefined, hence the unsigned char step.
  for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (l == "sawtooth") return SAWTOOTH;
  if (l == "square") return SQUARE;
  if (l == "pulse") return PULSE;
  if (l == "noise") return NOISE;
  if (l == "custom" || l == "wave") return CUSTOM;
  if (l == "buzzer") return BUZZER;
  if (l == "fm") return FMSYNTH;
  if (l == "additive") return ADDSYNTH;
  // "pcm", the text String gives for CUSTOM, also ends here, so text forms do not all parse back.
  return SINE;
}

std::vector<float> resampleIfNeeded(const std::vector<float>& in, int64_t current, int64_t target) {
  if (current == target || current == 0) return in;
  // Inside these limits the ratio stays between 1/192 and 192, so the division by it further down
  // is never by zero.
  if (current < kMinConvertRate || current > kMaxConvertRate || target < kMinConvertRate ||
      target > kMaxConvertRate) {
    return in;
  }
  const float ratio = static_cast<float>(target) / static_cast<float>(current);
  const float lenf = static_cast<float>(in.size()) * ratio;
  size_t len = static_cast<size_t>(lenf);
  len = std::min(len, kMaxConvertedSamples);
  std::vector<float> out(len);
  // Without this return, in.size() - 1 would wrap to a huge index.
  if (in.empty()) return out;
  const size_t last = in.size() - 1;
  for (size_t i = 0; i < len; ++i) {
    size_t j = static_cast<size_t>(static_cast<float>(i) / ratio);
    // The min keeps a float quotient that rounds up from reading past the end.
    out[i] = in[std::min(j, last)];
  }
  return out;
}

double WaveformSINE::ValueForInputSignal(double z) { return TableSin(Tables(), z); }

double WaveformSAWTOOTH::ValueForInputSignal(double z) {
  // With d = 2 the highest harmonic stays at or below half the sample rate: 54 x 440 = 23760 Hz at
  // 48000.
  const int64_t N = HarmonicCount(osc_, osc_->EffectiveFrequency(), 2);
  return Series(z, N, 1, 0, [](int64_t n, int64_t) { return 1.0 / static_cast<double>(n); });
}

double WaveformSQUARE::GetPulseWidth() const { return osc_->PulseWidth + osc_->dPulseWidth; }

double WaveformSQUARE::ValueForInputSignal(double z) {
  if (cheap) return z < std::numbers::pi ? 1.0 : -1.0;
  double f = osc_->EffectiveFrequency();
  if (f == 0) f = 1;
  const int64_t N = HarmonicCount(osc_, f, 2);
  // Step 2 and offset 1 give the odd multiples 1, 3, 5 and so on.
  return Series(z, N, 2, 1, [](int64_t, int64_t m) { return 1.0 / static_cast<double>(m); });
}

double WaveformPULSE::GetPulseWidth() const { return osc_->PulseWidth + osc_->dPulseWidth; }

double WaveformPULSE::ValueForInputSignal(double z) {
  const double p = GetPulseWidth();
  double zp;
  // Warps the angle so that 0 .. p fills the first half cycle and p .. 2pi the second. With p =
  // pi/2, z = pi/4 maps to pi/2 and z = pi to 4pi/3.
  if (z < p) {
    zp = (z / (2 * p)) * kTwoPi;
  } else {
    zp = (0.5 + (z - p) / ((kTwoPi - p) * 2)) * kTwoPi;
  }
  double f = osc_->EffectiveFrequency();
  if (f == 0) f = 1;
  const int64_t N = HarmonicCount(osc_, f, 2);
  return Series(zp, N, 2, 1, [](int64_t, int64_t m) { return 1.0 / static_cast<double>(m); });
}

double WaveformNOISE::ValueForInputSignal(double z) {
  if (altMethod) {
    // A new level is drawn when the angle falls back (a new cycle) or crosses pi; otherwise the
    // old one is held.
    if (z < lastZ || (lastZ < std::numbers::pi && z >= std::numbers::pi))
      lastValue = 2 * UniformRandom() - 1;
    lastZ = z;
    return lastValue;
  }
  if (UniformRandom() < osc_->Frequency / 2000.0) lastValue = 2 * UniformRandom() - 1;
  return lastValue;
}

double WaveformTRIANGLE::ValueForInputSignal(double z) {
  const int64_t N = HarmonicCount(osc_, osc_->EffectiveFrequency(), 4);
  return Series(z, N, 2, 1, [](int64_t n, int64_t m) {
    // Odd n is negative, so at pi/2 every term is below zero and the wave starts downward.
    const double s = (n % 2 == 1) ? -1.0 : 1.0;
    return s / (static_cast<double>(m) * static_cast<double>(m));
  });
}

double WaveformTRISAW::ValueForInputSignal(double z) {
  const LookupTables& t = Tables();
  const int i = TableIndex(z / 2);
  // The half angle's tangent makes this climb from -1 at 0 to 1 near 2pi; the factor is 2/pi,
  // which scales the arctangent to that range.
  const double ramp = -(0.6366197723675814) * std::atan(1.0 / (t.sval[i] / t.cval[i]));
  const double s = t.sval[TableIndex(z)];
  int k = static_cast<int>((1 + s) * 0.5 * RESOLUTION);
  // A sine of exactly 1 gives RESOLUTION, one past the last entry.
  k = std::clamp(k, 0, RESOLUTION - 1);
  const double tri = 0.6366197723675814 * t.asval[k];
  return (ramp + tri) * 0.5;
}

double WaveformFM::ValueForInputSignal(double z) {
  if (Data.empty()) return 0;
  const LookupTables& t = Tables();
  double m = 0, scale = 1;
  for (const FMOperator& op : Data) {
    // Each operator's output shifts the phase of the next, so the order of Data matters and only
    // the last result is heard.
    m = TableSin(t, op.F * z + m) * op.A;
    scale += op.A;
  }
  if (scale == 0 || !std::isfinite(m / scale)) return 0;
  return m / scale;
}

double WaveformAdditive::ValueForInputSignal(double z) {
  const LookupTables& t = Tables();
  // The fundamental is present with amplitude 1, which is why scale starts at 1.
  double m = TableSin(t, z), scale = 1;
  size_t count = Harmonics.size();
  if (MaxHarmonics > 0) count = std::min(count, static_cast<size_t>(MaxHarmonics));
  for (size_t i = 0; i < count; ++i) {
    const AdditiveOperator& op = Harmonics[i];
    m += TableSin(t, static_cast<double>(op.Harmonic) * z) * op.Amplitude;
    scale += op.Amplitude;
  }
  if (scale == 0 || !std::isfinite(m / scale)) return 0;
  return m / scale;
}

// ---- sample-buffer player ----

bool WaveformCUSTOM::Stimulate(std::vector<float> b, bool loop, bool, int64_t rate,
                               std::stop_token stop) {
  Queued q{resampleIfNeeded(b, rate, osc_->SampleRate), rate, loop};
  // Push may wait for room that the player makes while holding mu_, so mu_ must not be held here.
  if (!bufferqueue_.Push(std::move(q), stop)) return false;
  std::lock_guard lock(mu_);
  loop_ = false;
  Playing_ = true;
  return true;
}

void WaveformCUSTOM::Drop() {
  while (bufferqueue_.TryPop()) {
  }
  std::lock_guard lock(mu_);
  buffer_.clear();
  // An empty buffer at position 0 counts as spent, so the next call turns to the queue. Playing_
  // changes only then.
  hasBuffer_ = true;
  buffptr_ = 0;
  SamplesLeft_ = 0;
  loop_ = false;
}

bool WaveformCUSTOM::IsPlaying() const {
  std::lock_guard lock(mu_);
  return Playing_;
}
int64_t WaveformCUSTOM::GetSamplesLeft() const {
  std::lock_guard lock(mu_);
  return SamplesLeft_;
}
int64_t WaveformCUSTOM::GetLateSamples() const {
  std::lock_guard lock(mu_);
  return LateSamples_;
}
double WaveformCUSTOM::GetLastValue() const {
  std::lock_guard lock(mu_);
  return lastval_;
}

double WaveformCUSTOM::ValueForInputSignal(double) {
  std::lock_guard lock(mu_);
  double v = lastval_;
  if (!hasBuffer_ || buffptr_ >= buffer_.size()) {
    if (loop_ && hasBuffer_) {
      buffptr_ = 0;
    } else {
      hasBuffer_ = false;
      if (auto q = bufferqueue_.TryPop()) {
        // Already converted when queued.
        buffer_ = std::move(q->Data);
        hasBuffer_ = true;
        bufferrate_ = q->Rate;
        loop_ = q->Loop;
        buffptr_ = 0;
      }
    }
  }
  if (hasBuffer_) {
    LateSamples_ = 0;
    const size_t len = buffer_.size();
    if (buffptr_ >= len && loop_) {
      buffptr_ = 0;
      Playing_ = true;
      SamplesLeft_ = static_cast<int64_t>(len);
    }
    // An empty buffer without looping takes the else branch: the held value repeats for one call.
    if (buffptr_ < len) {
      v = buffer_[buffptr_];
      buffptr_ += 1;
      Playing_ = true;
      SamplesLeft_ = static_cast<int64_t>(len - buffptr_);
    } else {
      Playing_ = false;
      SamplesLeft_ = 0;
    }
  } else {
    Playing_ = false;
    SamplesLeft_ = 0;
    // Counts calls made while dry; the next buffer resets it.
    LateSamples_ += 1;
  }
  lastval_ = v;
  return v;
}

}  // namespace gq::sonnetide
