/*
 * Runs both envelope generators sample by sample and compares the levels with values worked out by
 * hand. Tests of the simple generator's raw table values set AllowSharpChange, since the
 * per-sample limit would otherwise hide them. The remaining cases check that limit itself,
 * retriggering, looping and delayed changes of frequency.
 */
#include "sonnetide/envelope.h"

#include <gtest/gtest.h>

#include <cmath>

namespace gq::sonnetide {
namespace {

TEST(AYVolTable, StepsOfOneAndAHalfDecibels) {
  const auto vt = buildAYVolTable();
  EXPECT_EQ(vt[31], 1.0f);
  EXPECT_EQ(vt[0], 0.0f);
  EXPECT_NEAR(vt[30], 0.841395, 1e-6);
  // Entry 16 lies 15 steps below the top, which is 22.5 dB down.
  EXPECT_NEAR(vt[16], 0.074989, 1e-6);
  EXPECT_NEAR(vt[1], 0.005623, 1e-6);
}

TEST(ADSR, PiecewiseLinearCourse) {
  // One millisecond is 48 samples, so index 240 is 5 ms and index 2880 is 60 ms. The steepest
  // slope is the attack, 1/480 or about 0.0021 a sample.
  EnvelopeGenerator e(48000, 10, 20, 30, 40);
  e.Trigger();
  std::vector<float> v;
  for (int i = 0; i <= 5000; ++i) v.push_back(e.GetAmplitude(false));
  EXPECT_NEAR(v[240], 0.5, 1e-3);          // half way up the attack
  EXPECT_NEAR(v[480], 1.0, 1e-3);          // 10 ms
  EXPECT_NEAR(v[960], 1 - 1.0 / 6, 1e-3);  // half way down the decay
  EXPECT_NEAR(v[1440], 2.0 / 3, 1e-3);     // 30 ms
  EXPECT_NEAR(v[2000], 2.0 / 3, 1e-6);     // sustain
  EXPECT_NEAR(v[2880], 2.0 / 3, 1e-3);     // 60 ms
  EXPECT_NEAR(v[3840], 1.0 / 3, 1e-3);     // half way down the release
  EXPECT_NEAR(v[4800], 0.0, 1e-3);         // 100 ms
  EXPECT_EQ(v[5000], 0.0f);
  // At these slopes the limit never acts: no step reaches 0.01.
  for (size_t i = 1; i < v.size(); ++i) EXPECT_LT(std::fabs(v[i] - v[i - 1]), 0.0099);
}

TEST(ADSR, ReleaseZeroHoldsAndZeroTimesHoldOne) {
  // A release of 0 has gradient 0, so the level stays at the 2/3 left by the decay.
  EnvelopeGenerator e(48000, 1, 1, 1, 0);
  e.Trigger();
  float last = 0;
  for (int i = 0; i < 10000; ++i) last = e.GetAmplitude(false);
  EXPECT_NEAR(last, 2.0 / 3, 1e-6);

  EnvelopeGenerator z(48000, 0, 0, 0, 0);
  EXPECT_EQ(z.GetAmplitude(false), 0.0f);  // not triggered
  z.Trigger();
  // The limit lets the output rise by 0.01 a sample to 1 and hold it.
  EXPECT_NEAR(z.GetAmplitude(false), 0.01f, 1e-6);
  // About 100 steps of 0.01 reach the top. The result is exactly 1 because a remaining distance
  // within the limit is taken in full.
  for (int i = 0; i < 200; ++i) last = z.GetAmplitude(false);
  EXPECT_EQ(last, 1.0f);
}

TEST(ADSR, RetriggerGlidesAndPeekDoesNotAdvanceTime) {
  EnvelopeGenerator e(48000, 0, 0, 10, 10);
  e.Trigger();
  // 700 samples are about 14.6 ms. With no decay the release starts from 1 at 10 ms and lasts 10
  // ms, so the level is near 0.54.
  for (int i = 0; i < 700; ++i) e.GetAmplitude(false);  // into the release
  const float mid = e.lastOut;
  EXPECT_GT(mid, 0.3f);
  EXPECT_LT(mid, 0.9f);
  e.Trigger();
  // The target after the trigger is 1 again, so the first sample is one limit step above the old
  // level.
  const float a = e.GetAmplitude(false);
  EXPECT_NEAR(a, mid + 0.01f, 1e-6);
  const double t = e.offsetMS;
  const float p1 = e.GetAmplitude(true);
  const float p2 = e.GetAmplitude(true);
  EXPECT_EQ(e.offsetMS, t);
  EXPECT_NEAR(p1, a + 0.01f, 1e-6);  // the peek moves lastOut
  EXPECT_NEAR(p2, a + 0.02f, 1e-6);
}

TEST(ADSR, SetEnvelopeNeedsFourValues) {
  EnvelopeGenerator e(48000, 5, 6, 7, 8);
  e.SetEnvelope({1, 2});
  EXPECT_EQ(e.Attack, 5);
  EXPECT_EQ(e.Release, 8);
  e.SetEnvelope({1, 2, 3, 4});
  EXPECT_EQ(e.Attack, 1);
  EXPECT_EQ(e.Decay, 2);
  EXPECT_EQ(e.Sustain, 3);
  EXPECT_EQ(e.Release, 4);
  // Shows that the gradients were recalculated along with the times: 1 / 1 ms.
  EXPECT_DOUBLE_EQ(e.attackGradient, 1.0);
}

TEST(ADSR, StateStepModes) {
  EnvelopeGenerator e(48000, 0, 0, 0, 0);
  e.Trigger();
  e.SetStateFrequency(240);  // 48000 / 480 = 100 samples a step
  // Shape 14 is attack, decay, loop to 0, so its cycle is 200 samples. The attack ends at 0.99,
  // and the 1.0 at index 100 is the first decay sample.
  e.SetState(14);
  EXPECT_EQ(e.stateSamplePeriod, 100);
  std::vector<float> v;
  for (int i = 0; i < 400; ++i) v.push_back(e.GetAmplitude(false));
  EXPECT_FLOAT_EQ(v[0], 0.0f);
  EXPECT_FLOAT_EQ(v[50], 0.5f);
  EXPECT_FLOAT_EQ(v[99], 0.99f);
  EXPECT_FLOAT_EQ(v[100], 1.0f);
  EXPECT_FLOAT_EQ(v[150], 0.5f);
  EXPECT_FLOAT_EQ(v[200], 0.0f);  // repeats
  EXPECT_FLOAT_EQ(v[350], 0.5f);

  // One-shot shape 13: rises, then holds high through the loop back to its held step.
  e.SetState(13);
  for (int i = 0; i < 100; ++i) e.GetAmplitude(false);
  // 300 samples cross the loop entry several times, so a loop played as a step would show up as a
  // 0.
  for (int i = 0; i < 300; ++i) EXPECT_EQ(e.GetAmplitude(false), 1.0f);

  // A frequency of 0 gives a period that counts as 1; a state above 15 names no list.
  e.SetStateFrequency(0);
  EXPECT_EQ(e.stateSamplePeriod, 1);
  e.SetState(16);
  EXPECT_EQ(e.GetAmplitude(false), 0.0f);
  e.SetState(-1);
  EXPECT_EQ(e.State, -1);
}

TEST(EnvStateModes, SixteenLists) {
  // Shape 9 shares its list with 0 to 3, and shape 15 shares its list with 4 to 7.
  EXPECT_EQ(EnvStateModes(9), (std::vector<EnvelopeState>{esDECAY, esLOW, esLOOP1}));
  EXPECT_EQ(EnvStateModes(15), (std::vector<EnvelopeState>{esATTACK, esLOW, esLOOP1}));
  EXPECT_EQ(EnvStateModes(8), (std::vector<EnvelopeState>{esDECAY, esLOOP0}));
  EXPECT_EQ(EnvStateModes(10), (std::vector<EnvelopeState>{esDECAY, esATTACK, esLOOP0}));
  EXPECT_EQ(EnvStateModes(11), (std::vector<EnvelopeState>{esDECAY, esHIGH, esLOOP1}));
  EXPECT_EQ(EnvStateModes(12), (std::vector<EnvelopeState>{esATTACK, esLOOP0}));
  EXPECT_TRUE(EnvStateModes(16).empty());
}

TEST(AYEnvelope, ShapeEightFallsAndRestarts) {
  EnvelopeGeneratorSimple e(48000);
  const auto vt = buildAYVolTable();
  e.AllowSharpChange = true;  // the raw table values
  e.SetFrequency(100);
  e.SetShape(8);
  e.SetEnabled(true);
  EXPECT_EQ(e.TicksPerPhase, 480);
  std::vector<float> v;
  // One sample more than two ramps of 480, to see both restarts.
  for (int i = 0; i < 961; ++i) v.push_back(e.GetAmplitude(false));
  EXPECT_EQ(v[0], 1.0f);
  // 31 * (1 - 1/480) is 30.9, which truncates to entry 30. At sample 479 the product is about
  // 0.06, so entry 0 is already reached.
  EXPECT_EQ(v[1], vt[30]);
  EXPECT_EQ(v[479], 0.0f);
  EXPECT_EQ(v[480], 1.0f);
  EXPECT_EQ(v[960], 1.0f);
}

TEST(AYEnvelope, PerSampleLimitAndHeldShapes) {
  EnvelopeGeneratorSimple e(48000);
  e.SetFrequency(100);
  e.SetShape(13);
  e.SetEnabled(true);
  // Matches the initial lastOut, so the first sample is held to the limit too.
  float prev = 0;
  // Covers the 480-sample ramp and leaves time to settle; a full swing alone needs about 250
  // samples at 0.004. The small slack in the check allows for float rounding.
  for (int i = 0; i < 2000; ++i) {
    const float a = e.GetAmplitude(false);
    EXPECT_LE(std::fabs(a - prev), 0.004f + 1e-6f);
    prev = a;
  }
  EXPECT_EQ(prev, 1.0f);  // shape 13 holds entry 31
  e.SetShape(9);
  for (int i = 0; i < 2000; ++i) prev = e.GetAmplitude(false);
  EXPECT_EQ(prev, 0.0f);  // shape 9 holds entry 0
  e.SetShape(99);
  // An unknown shape has amplitude 0, and the level already rests there, so no glide remains.
  EXPECT_EQ(e.GetAmplitude(false), 0.0f);
  e.SetEnabled(false);
  EXPECT_EQ(e.GetAmplitude(false), 0.0f);
}

TEST(AYEnvelope, NewFrequencyWaitsForTwoRamps) {
  EnvelopeGeneratorSimple e(48000);
  e.AllowSharpChange = true;
  e.SetFrequency(100);
  e.SetShape(8);
  e.SetEnabled(true);
  for (int i = 0; i < 100; ++i) e.GetAmplitude(false);
  e.SetFrequency(200);
  EXPECT_TRUE(e.RequestRecalculate);
  e.SetFrequency(200);  // the same value again changes nothing
  e.SetFrequency(-5);
  EXPECT_EQ(e.frequency, 200.0f);
  // Brings the calls to 959, one short of two ramps, so the old length must still be in use.
  for (int i = 100; i < 959; ++i) e.GetAmplitude(false);
  EXPECT_EQ(e.TicksPerPhase, 480);
  e.GetAmplitude(false);  // t reaches 960 = 2P
  EXPECT_EQ(e.TicksPerPhase, 240);
  EXPECT_EQ(e.TicksSinceTrigger, 0);
  EXPECT_FALSE(e.RequestRecalculate);
  // Frequency 0 at creation: ramps of one sample.
  EnvelopeGeneratorSimple z(48000);
  // 48000 / 0 is infinite, so the ramp length falls back to 1.
  z.Trigger();
  EXPECT_EQ(z.TicksPerPhase, 1);
}

TEST(AYEnvelope, StereoPairsFromOneAmplitude) {
  EnvelopeGeneratorSimple e(48000);
  e.AllowSharpChange = true;
  e.SetFrequency(100);
  e.SetShape(8);
  e.SetEnabled(true);
  // Six values come from ticks 0, 1 and 2. The second pair is 1.5 times entry 30, about 1.26.
  const auto v = e.GetAmplitude2f(6, 1.5f);
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(v[0], 1.5f);
  EXPECT_EQ(v[1], 1.5f);
  EXPECT_EQ(v[2], v[3]);
  EXPECT_LT(v[2], 1.5f);
}

}  // namespace
}  // namespace gq::sonnetide
