/*
 * Turns a count of elapsed samples into an amplitude for two kinds of envelope. EnvelopeGenerator
 * follows four timed stages, or walks a step list from EnvStateModes while State is 0 or more.
 * EnvelopeGeneratorSimple computes a ramp from its tick counter and maps it through the volume
 * table. Trigger restarts time in both but leaves lastOut, from which ClipStep limits the next
 * move; the step-list path bypasses that limit. The fields have no locking of their own.
 */
#include "sonnetide/envelope.h"

#include <cmath>

#include "sonnetide/rinfo.h"

namespace gq::sonnetide {

namespace {

// trunc(q) when q is finite and within the 64-bit range, else `fallback`.
int64_t TruncOr(double q, int64_t fallback) {
  // Written as a negated range so that NaN also takes the fallback. Casting a double outside the
  // 64-bit range is undefined, and 9.0e18 lies just below that limit.
  if (!(q > -9.0e18 && q < 9.0e18)) return fallback;
  return static_cast<int64_t>(q);
}

// Moves lastOut towards r by at most step and returns the new level: from 0 towards 1 with step
// 0.01 it gives 0.01. A sharp change skips the limit but still stores the level, so later limiting
// starts from the right place.
float ClipStep(float& lastOut, float r, double step, bool sharp) {
  if (!sharp && std::fabs(static_cast<double>(lastOut) - static_cast<double>(r)) > step) {
    const float s = static_cast<float>(step);
    r = r > lastOut ? lastOut + s : lastOut - s;
  }
  lastOut = r;
  return r;
}

}  // namespace

// A closing esLOOPn entry names the index to continue from. Shape 13 is attack, high, loop to 1,
// so it rises once and then repeats the high step. Shapes outside 0 to 15 get an empty list. The
// lists are static, so the returned reference stays valid.
const std::vector<EnvelopeState>& EnvStateModes(int shape) {
  static const std::vector<EnvelopeState> fall{esDECAY, esLOW, esLOOP1};
  static const std::vector<EnvelopeState> rise{esATTACK, esLOW, esLOOP1};
  static const std::vector<EnvelopeState> s8{esDECAY, esLOOP0};
  static const std::vector<EnvelopeState> s10{esDECAY, esATTACK, esLOOP0};
  static const std::vector<EnvelopeState> s11{esDECAY, esHIGH, esLOOP1};
  static const std::vector<EnvelopeState> s12{esATTACK, esLOOP0};
  static const std::vector<EnvelopeState> s13{esATTACK, esHIGH, esLOOP1};
  static const std::vector<EnvelopeState> s14{esATTACK, esDECAY, esLOOP0};
  static const std::vector<EnvelopeState> none{};
  switch (shape) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 9:
      return fall;
    case 4:
    case 5:
    case 6:
    case 7:
    case 15:
      return rise;
    case 8:
      return s8;
    case 10:
      return s10;
    case 11:
      return s11;
    case 12:
      return s12;
    case 13:
      return s13;
    case 14:
      return s14;
    default:
      return none;
  }
}

std::array<float, 32> buildAYVolTable() {
  std::array<float, 32> vt{};
  vt[31] = 1.0f;
  // Runs downwards because each entry derives from the one above: entry 30 is 1 / 1.1885022, about
  // 0.8414. Entry 0 is set apart, since another division would leave about 0.0047 instead of
  // silence.
  for (int i = 30; i >= 1; --i) vt[i] = vt[i + 1] / 1.1885022f;
  vt[0] = 0.0f;
  return vt;
}

// ---- ADSR ----

EnvelopeGenerator::EnvelopeGenerator(int64_t sampleRate, int64_t attack, int64_t decay,
                                     int64_t sustain, int64_t release)
    : Decay(decay),
      Sustain(sustain),
      Attack(attack),
      SampleRate(sampleRate),
      Release(release),
      info_(new RInfo("envelopegenerator", "EnvelopeGenerator")) {
  RecalculateEnvelope();
  // The callbacks capture this, which holds because the class cannot be copied. The four time
  // setters store the field only; the gradients follow at the next RecalculateEnvelope, which
  // Trigger also calls.
  info_->AddAttribute(
      "enabled", "bool", false, [this](int64_t) { return RValue{Enabled}; },
      [this](int64_t, const RValue& v) { Enabled = AsBool(v); });
  info_->AddAttribute(
      "attack", "int", false, [this](int64_t) { return RValue{Attack}; },
      [this](int64_t, const RValue& v) { Attack = AsInt(v); });
  info_->AddAttribute(
      "decay", "int", false, [this](int64_t) { return RValue{Decay}; },
      [this](int64_t, const RValue& v) { Decay = AsInt(v); });
  info_->AddAttribute(
      "sustain", "int", false, [this](int64_t) { return RValue{Sustain}; },
      [this](int64_t, const RValue& v) { Sustain = AsInt(v); });
  info_->AddAttribute(
      "release", "int", false, [this](int64_t) { return RValue{Release}; },
      [this](int64_t, const RValue& v) { Release = AsInt(v); });
  // State and frequency go through their setters because a change must also restart the step
  // cycle.
  info_->AddAttribute(
      "state", "int", false, [this](int64_t) { return RValue{State}; },
      [this](int64_t, const RValue& v) { SetState(AsInt(v)); });
  info_->AddAttribute(
      "statefrequency", "float64", false, [this](int64_t) { return RValue{StateFrequency}; },
      [this](int64_t, const RValue& v) { SetStateFrequency(AsFloat(v)); });
}

// Defined here because the header only forward-declares RInfo, and unique_ptr needs the complete
// type to delete it.
EnvelopeGenerator::~EnvelopeGenerator() = default;

// Gradients are level changes per millisecond. Decay loses a third of full level whatever its
// length: 20 ms gives 1/60 per ms and a sustain level of 2/3. Sustain is a duration, not a level.
// A time below 1 gives gradient 0, so a release of 0 holds the sustain level.
void EnvelopeGenerator::RecalculateEnvelope() {
  msPerSample = SampleRate != 0 ? 1000.0 / static_cast<double>(SampleRate) : 0.0;
  attackGradient = Attack < 1 ? 0.0 : 1.0 / static_cast<double>(Attack);
  decayGradient = Decay < 1 ? 0.0 : 1.0 / (3.0 * static_cast<double>(Decay));
  sustainVolume = Decay >= 1 ? 1.0 - decayGradient * static_cast<double>(Decay) : 1.0;
  releaseGradient = Release < 1 ? 0.0 : sustainVolume / static_cast<double>(Release);
}

void EnvelopeGenerator::SetEnvelope(const std::vector<int64_t>& values) {
  if (values.size() < 4) return;
  Attack = values[0];
  Decay = values[1];
  Sustain = values[2];
  Release = values[3];
  RecalculateEnvelope();
}

void EnvelopeGenerator::RestartState() {
  // Two steps make one cycle: 48000 / (240 * 2) is 100 samples a step. A frequency of 0 gives no
  // finite quotient, so the period becomes 1.
  const double q = static_cast<double>(SampleRate) / (StateFrequency * 2.0);
  stateSamplePeriod = TruncOr(q, 1);
  stateSampleCount = 0;
  StateIndex = 0;
}

// lastOut is kept, so a retrigger glides from the current level instead of dropping to 0.
void EnvelopeGenerator::Trigger() {
  Enabled = true;
  RecalculateEnvelope();
  offsetMS = 0;
  RestartState();
}

void EnvelopeGenerator::SetState(int64_t state) {
  State = state;
  // With -1 GetAmplitude takes the timed stages, so there is no step cycle to restart.
  if (state != -1) RestartState();
}

void EnvelopeGenerator::ResetState() { RestartState(); }

void EnvelopeGenerator::SetStateFrequency(double f) {
  StateFrequency = f;
  RestartState();
}

float EnvelopeGenerator::Clip(float f) { return ClipStep(lastOut, f, 0.01, AllowSharpChange); }

void EnvelopeGenerator::Collapse() {
  Enabled = false;
  // Unlike a retrigger, the next note after a collapse rises from 0.
  lastOut = 0;
}

float EnvelopeGenerator::GetStateAmplitude(bool peek) {
  // Tested before the cast to int, which could turn a large 64-bit state into a valid shape.
  if (State > 15) return 0.0f;  // no step list for such a state
  const auto& steps = EnvStateModes(static_cast<int>(State));
  if (steps.empty()) return 0.0f;
  const int64_t P = stateSamplePeriod < 1 ? 1 : stateSamplePeriod;
  // The fields are public, so the index may not fit the current list.
  if (StateIndex < 0 || StateIndex >= static_cast<int64_t>(steps.size())) StateIndex = 0;
  const float c = static_cast<float>(stateSampleCount);
  const float p = static_cast<float>(P);
  float amp = 0.0f;
  // With a period of 4, attack gives 0, 0.25, 0.5, 0.75 and decay gives 1, 0.75, 0.5, 0.25. The
  // end value of a ramp comes from the following step.
  switch (steps[static_cast<size_t>(StateIndex)]) {
    case esATTACK:
      amp = c / p;
      break;
    case esDECAY:
      amp = 1.0f - c / p;
      break;
    case esHIGH:
      amp = 1.0f;
      break;
    default:
      amp = 0.0f;
      break;
  }
  if (peek) return amp;
  stateSampleCount += 1;
  if (stateSampleCount >= P) {
    stateSampleCount = 0;
    StateIndex += 1;
    if (StateIndex >= static_cast<int64_t>(steps.size())) StateIndex = 0;
    const EnvelopeState s = steps[static_cast<size_t>(StateIndex)];
    // The loop codes are consecutive, so esLOOP1 gives 6 - 5 = index 1. Resolving the jump here
    // means a loop entry is not played as a silent step.
    if (s >= esLOOP0 && s <= esLOOP3) StateIndex = s - esLOOP0;
  }
  return amp;
}

float EnvelopeGenerator::GetAmplitude(bool peek) {
  if (!Enabled) return 0.0f;
  if (State >= 0) return GetStateAmplitude(peek);
  const double t = offsetMS;
  const double A = static_cast<double>(Attack);
  const double D = static_cast<double>(Decay);
  const double S = static_cast<double>(Sustain);
  double amp;
  // With times 10, 20, 30 and 40: t = 5 gives 0.5, t = 20 gives 1 - 10/60, and t = 80 gives 2/3 -
  // 20/60 = 1/3. The strict comparisons skip a stage of length 0.
  if (t < A) {
    amp = t * attackGradient;
  } else if (t < A + D) {
    amp = 1.0 - (t - A) * decayGradient;
  } else if (t < A + D + S) {
    amp = sustainVolume;
  } else {
    amp = sustainVolume - (t - A - D - S) * releaseGradient;
  }
  // The release line keeps falling past its end, so this clamp is what holds the finished envelope
  // at 0.
  if (amp < 0) amp = 0;
  if (amp > 1) amp = 1;
  // A peek leaves time alone, but Clip still moves lastOut one step towards the target.
  if (!peek) offsetMS += msPerSample;
  return Clip(static_cast<float>(amp));
}

// ---- AY-style ----

EnvelopeGeneratorSimple::EnvelopeGeneratorSimple(int64_t sampleRate)
    : SampleRate(sampleRate), vt(buildAYVolTable()) {}

// At 48000 and frequency 100 a ramp takes 480 ticks and a step 480 / 32 = 15. The minimum of 1
// matters because GetAmplitude divides by the ramp length.
void EnvelopeGeneratorSimple::Recalculate() {
  const double q = static_cast<double>(SampleRate) / static_cast<double>(frequency);
  int64_t p = TruncOr(q, 1);
  if (p < 1) p = 1;
  TicksPerPhase = p;
  int64_t step = static_cast<int64_t>(static_cast<double>(p) * 0.03125);
  TicksPerStep = step < 1 ? 1 : step;
}

void EnvelopeGeneratorSimple::Trigger() {
  TicksSinceTrigger = 0;
  Recalculate();
  RequestRecalculate = false;
}

void EnvelopeGeneratorSimple::SetFrequency(float f) {
  // The negated test rejects NaN as well as zero and negative values.
  if (f == frequency || !(f > 0)) return;
  frequency = f;
  RequestRecalculate = true;
}

void EnvelopeGeneratorSimple::SetShape(int64_t shape) {
  Shape = shape;
  Trigger();
}

void EnvelopeGeneratorSimple::SetEnabled(bool b) {
  Enabled = b;
  // Enabling restarts the ramp even if it was already running; disabling keeps the position.
  if (b) Trigger();
}

float EnvelopeGeneratorSimple::Clip(float f) {
  return ClipStep(lastOut, f, 0.004, AllowSharpChange);
}

float EnvelopeGeneratorSimple::GetAmplitude(bool peek) {
  // Goes through the limit, so a disabled envelope fades to 0 rather than cutting off.
  if (!Enabled) return Clip(0.0f);
  if (TicksPerPhase < 1) TicksPerPhase = 1;
  const int64_t P = TicksPerPhase;
  const int64_t t = TicksSinceTrigger;
  const float inv = 1.0f / static_cast<float>(P);
  // lin grows past 1 and serves the one-shot shapes; mod restarts with each ramp. With P = 480 and
  // t = 600, mod is 0.25 in the second half, so shape 10 gives 0.25 and shape 14 gives 0.75.
  const float lin = inv * static_cast<float>(t);
  const float mod = inv * static_cast<float>(t % P);
  const bool firstHalf = (t % (2 * P)) < P;
  float amp = 0.0f;
  switch (Shape) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 9:
      amp = t < P ? 1.0f - lin : 0.0f;
      break;
    case 4:
    case 5:
    case 6:
    case 7:
    case 15:
      amp = t < P ? lin : 0.0f;
      break;
    case 8:
      amp = 1.0f - mod;
      break;
    case 10:
      amp = firstHalf ? 1.0f - mod : mod;
      break;
    case 11:
      amp = t < P ? 1.0f - lin : 1.0f;
      break;
    case 12:
      amp = mod;
      break;
    case 13:
      amp = t < P ? lin : 1.0f;
      break;
    case 14:
      amp = firstHalf ? mod : 1.0f - mod;
      break;
    default:
      amp = 0.0f;
      break;
  }
  // Truncation means only an amplitude of exactly 1 reaches entry 31: one tick into a fall over
  // 480 ticks, 30.9 becomes 30.
  int idx = static_cast<int>(31.0f * amp);
  if (idx < 0) idx = 0;
  if (idx > 31) idx = 31;
  const float r = Clip(vt[static_cast<size_t>(idx)]);
  if (peek) return r;
  TicksSinceTrigger = t + 1;
  // Waiting for two ramps lets the up-and-down shapes 10 and 14 finish a cycle before the length
  // changes.
  if (TicksSinceTrigger % (2 * P) == 0 && RequestRecalculate) {
    TicksSinceTrigger = 0;
    Recalculate();
    RequestRecalculate = false;
  }
  return r;
}

void EnvelopeGeneratorSimple::FillAmplitude2f(float* out, int64_t l, float m) {
  float v = 0;
  for (int64_t i = 0; i < l; ++i) {
    // Time advances once per stereo pair, so six values use three ticks.
    if (i % 2 == 0) v = GetAmplitude(false) * m;
    out[i] = v;
  }
}

std::vector<float> EnvelopeGeneratorSimple::GetAmplitude2f(int64_t l, float m) {
  std::vector<float> out(static_cast<size_t>(l < 0 ? 0 : l));
  FillAmplitude2f(out.data(), static_cast<int64_t>(out.size()), m);
  return out;
}

}  // namespace gq::sonnetide
