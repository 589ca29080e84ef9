/*
 * Checks the sample stream of a single oscillator: where in the cycle each sample falls, what
 * silence does to the place and the envelope, when a frequency change takes hold, and how unknown
 * waveforms and 999 values are handled. A new oscillator has volume 0 and an untriggered envelope,
 * so tests that need sound set the volume and call Trigger first. AllowSharpChange is set where
 * the envelope's gradual ramp would hide the generator's own value.
 */
#include "sonnetide/oscillator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace gq::sonnetide {
namespace {

// Counts sign changes between neighbours. Pairs that hold an exact zero are skipped, so silence
// adds nothing.
int ZeroCrossings(const std::vector<float>& v) {
  int n = 0;
  for (size_t i = 1; i < v.size(); ++i) {
    if ((v[i - 1] > 0) != (v[i] > 0) && v[i - 1] != 0 && v[i] != 0) ++n;
  }
  return n;
}

// Each call goes on from where the last one left the oscillator, so successive renders form one
// continuous stream.
std::vector<float> Render(Oscillator& o, int n) {
  std::vector<float> v;
  for (int i = 0; i < n; ++i) v.push_back(o.GetAmplitude());
  return v;
}

TEST(Oscillator, FreshSquareIsSilentThenRampsThroughTheEnvelopeLimit) {
  auto o = NewOscillator("osc0", SQUARE, 440, 48000, true);
  EXPECT_EQ(o->GetAmplitude(), 0.0f);  // volume 0, envelope not triggered
  EXPECT_EQ(o->GetSampleNum(), 0.0);   // silent: the cycle does not advance
  o->SetVolume(1);
  o->Trigger();
  const auto v = Render(*o, 48000);
  EXPECT_NEAR(o->GetSamplesPerCycle(), 48000.0 / 440, 1e-9);
  // Sample k (from 1) of the first 54 is +0.01 k; the negative half follows.
  EXPECT_NEAR(v[0], 0.01f, 1e-6);
  EXPECT_NEAR(v[49], 0.50f, 1e-5);
  // v[55] is sample 56. Half a cycle is about 54.5 samples, so the square is already negative
  // while the ramp has reached 0.56.
  EXPECT_LT(v[55], 0.0f);
  EXPECT_NEAR(v[55], -0.56f, 1e-5);
  // By sample 201 the ramp has long finished its 100 steps of 0.01.
  EXPECT_EQ(std::fabs(v[200]), 1.0f);
  // 440 cycles in one second: two crossings per cycle.
  EXPECT_NEAR(ZeroCrossings(v), 880, 2);
}

TEST(Oscillator, FirstSampleIsAtPositionOne) {
  auto o = NewOscillator("osc0", SINE, 480, 48000, true);  // 100 samples a cycle
  o->SetVolume(1);
  o->envelope->AllowSharpChange = true;
  o->Trigger();
  const float first = o->GetAmplitude();
  EXPECT_EQ(o->GetSampleNum(), 1.0);
  // sin(2 pi / 100) is about 0.063; a stream that began at position 0 would give 0.
  EXPECT_NEAR(first, std::sin(2 * std::numbers::pi / 100), 1e-3);
}

TEST(Oscillator, SilenceKeepsTheCyclePlace) {
  auto o = NewOscillator("osc0", SINE, 480, 48000, true);
  o->SetVolume(1);
  o->Trigger();
  Render(*o, 30);
  const double place = o->GetSampleNum();
  o->SetVolume(0);
  // At volume 0 GetAmplitude returns before the count moves, so 500 silent samples must not shift
  // the place, and the next audible one lands a single step on.
  Render(*o, 500);
  EXPECT_EQ(o->GetSampleNum(), place);
  o->SetVolume(1);
  o->GetAmplitude();
  EXPECT_EQ(o->GetSampleNum(), place + 1);
  // The envelope runs on every call, silent or not.
  auto d = NewOscillator("osc1", SINE, 480, 48000, false);
  d->Trigger();
  // The envelope's time must grow although the disabled oscillator returns 0.
  const double t = d->envelope->offsetMS;
  EXPECT_EQ(d->GetAmplitude(), 0.0f);
  EXPECT_GT(d->envelope->offsetMS, t);
}

TEST(Oscillator, FrequencyChangesAndTheMultiplierWaits) {
  auto o = NewOscillator("osc0", SQUARE, 440, 48000, true);
  o->SetVolume(1);
  o->Trigger();
  Render(*o, 10);
  // The multiplier setter does not raise RealignFrequency, so ten more samples still use the cycle
  // of about 109.09.
  o->SetFrequencyMultiplier(2);
  Render(*o, 10);
  EXPECT_NEAR(o->GetSamplesPerCycle(), 48000.0 / 440, 1e-9);  // unchanged
  // The attribute's setter goes through SetFrequency, which raises the flag, and the waiting
  // multiplier is picked up with it.
  o->Info().GetAttributes().at("frequency").Set(0, RValue{480.0});
  o->GetAmplitude();
  EXPECT_NEAR(o->GetSamplesPerCycle(), 50.0, 1e-9);  // 480 Hz x 2 at the next sample
  // Three changes are folded into one recompute: 24000 / (100 x 1) = 240.
  o->SetFrequency(100);
  o->SetFrequencyMultiplier(1);
  o->SetSampleRate(24000);
  o->GetAmplitude();
  EXPECT_NEAR(o->GetSamplesPerCycle(), 240.0, 1e-9);
}

TEST(Oscillator, UnknownKindIsStoredWhileTheOldGeneratorSounds) {
  auto o = NewOscillator("osc0", SQUARE, 440, 48000, true);
  // BITPOP has no case in SetWaveform, so only the stored kind changes, and the attribute must
  // report that kind too.
  o->SetWaveform(BITPOP);
  EXPECT_EQ(o->GetWaveform(), BITPOP);
  EXPECT_EQ(o->Current(), o->GetWfSQUARE());
  EXPECT_EQ(std::get<WAVEFORM>(o->Info().GetAttributes().at("waveform").Get(0)), BITPOP);
  o->SetWaveform(NOISE);
  EXPECT_EQ(o->Current(), o->GetWfNOISE());
}

TEST(Oscillator, NotReadyValuesAreSkippedAndBounded) {
  auto o = NewOscillator("osc0", CUSTOM, 440, 48000, true);
  o->SetVolume(1);
  o->envelope->AllowSharpChange = true;
  o->Trigger();
  ASSERT_TRUE(o->GetWfCUSTOM()->Stimulate({0.5f, 999.0f, 0.25f, 999.0f}, false, false, 48000));
  EXPECT_EQ(o->GetAmplitude(), 0.5f);
  EXPECT_EQ(o->GetAmplitude(), 0.25f);  // 999 skipped
  // The last sample is 999 and held: the retries are bounded and the last good value is output.
  EXPECT_EQ(o->GetAmplitude(), 0.25f);
  // Asked once more to show that the fallback value can be repeated.
  EXPECT_EQ(o->GetAmplitude(), 0.25f);
}

TEST(Oscillator, PulseWidthScaleAndDurations) {
  auto o = NewOscillator("osc0", PULSE, 440, 48000, true);
  o->PulseWidth = std::numbers::pi;
  // pi / (2 pi) x 0.5 x 255 is 63.75, rounded down.
  EXPECT_EQ(o->GetPulseWidth(), 63);
  o->PulseWidth = 2 * std::numbers::pi;
  EXPECT_EQ(o->GetPulseWidth(), 127);
  o->dPulseWidth = 0.5;
  EXPECT_DOUBLE_EQ(o->GetPulseWidthRadians(), 2 * std::numbers::pi + 0.5);
  EXPECT_EQ(o->GetSamplesForDuration(0.5), 24000);
  // NaN fails the range test, so 0 comes back in place of an undefined cast.
  EXPECT_EQ(o->GetSamplesForDuration(NAN), 0);
}

TEST(Oscillator, ZeroFrequencyGivesAConstant) {
  auto o = NewOscillator("osc0", SINE, 0, 48000, true);
  o->SetVolume(1);
  // At 0 Hz the cycle length is infinite and the angle never leaves the phase; a quarter turn
  // holds the sine at its peak of 1.
  o->phase = std::numbers::pi / 2;
  o->envelope->AllowSharpChange = true;
  o->Trigger();
  const auto v = Render(*o, 20);
  for (float x : v) EXPECT_NEAR(x, 1.0f, 1e-6);
}

}  // namespace
}  // namespace gq::sonnetide
