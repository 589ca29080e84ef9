/*
 * Checks the generators against values worked out separately: table sines, term-by-term series and
 * written-out formulas. Most tests build an oscillator through Osc, fetch a generator from it and
 * feed it angles directly. The player tests queue buffers and then read sample by sample on the
 * same thread, so the order of Stimulate, Drop and read calls decides the expected values.
 */
#include "sonnetide/waveform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

#include "sonnetide/oscillator.h"
#include "sonnetide/tables.h"

namespace gq::sonnetide {
namespace {

constexpr double kPi = std::numbers::pi;

// Frequency is overwritten after construction, so a test can set values such as NaN or -440
// directly on the finished oscillator.
std::unique_ptr<Oscillator> Osc(WAVEFORM wf, double freq, int64_t rate = 48000) {
  auto o = NewOscillator("osc0", wf, 440, rate, true);
  o->Frequency = freq;
  return o;
}

// The band-limited series computed term by term from the same table.
double Series(double z, int64_t n, bool odd, bool triangle) {
  // Each term goes through TableSin, so comparing with this sum also checks the multiply-and-mask
  // shortcut in the code under test.
  const auto& t = Tables();
  double sum = 0;
  for (int64_t k = 1; k <= n; ++k) {
    const double m = odd ? static_cast<double>(2 * k - 1) : static_cast<double>(k);
    double w = triangle ? 1.0 / (m * m) : 1.0 / m;
    // The triangle's signs run -, +, -, starting with a negative fundamental.
    if (triangle && k % 2 == 1) w = -w;
    sum += w * TableSin(t, m * z);
  }
  return sum;
}

TEST(Waveforms, SineReadsTheTableByAngle) {
  auto o = Osc(SINE, 440);
  struct Case {
    double z;
    double want;
  };
  // The last three angles are not finite or far too large to index with, and must read as 0.
  for (const Case& c :
       {Case{0, 0}, Case{kPi / 2, 1}, Case{kPi, 0}, Case{3 * kPi / 2, -1}, Case{2 * kPi, 0},
        Case{-kPi / 2, -1}, Case{NAN, 0}, Case{INFINITY, 0}, Case{1e300, 0}}) {
    EXPECT_NEAR(o->GetWfSINE()->ValueForInputSignal(c.z), c.want, 1e-6) << c.z;
  }
}

TEST(Waveforms, BandLimitedHarmonicCounts) {
  struct Case {
    WAVEFORM wf;
    double f;
    int64_t n;
  };
  // Sawtooth 440 Hz at 48 kHz: 54 terms; 200 Hz: capped at 64; under 1 Hz: 64; triangle 440: 27.
  for (const Case& c : {Case{SAWTOOTH, 440, 54}, Case{SAWTOOTH, 200, 64}, Case{SAWTOOTH, 0.5, 64},
                        Case{TRIANGLE, 440, 27}}) {
    // The counts come from 48000 / 880 = 54.5, 48000 / 400 = 120 before the cap, and 48000 / 1760
    // = 27.3, each cut to a whole number.
    auto o = Osc(c.wf, c.f);
    const bool tri = c.wf == TRIANGLE;
    Waveformer* w = tri ? static_cast<Waveformer*>(o->GetWfTRIANGLE()) : o->GetWfSAWTOOTH();
    for (double z : {0.3, 1.1, 2.9, 4.4, 6.0}) {
      EXPECT_NEAR(w->ValueForInputSignal(z), Series(z, c.n, tri, tri), 1e-9) << c.f << " " << z;
    }
    // One term more or less would show at some angle.
    double maxDiff = 0;
    for (double z = 0.01; z < 6.2; z += 0.01) {
      maxDiff =
          std::max(maxDiff, std::fabs(w->ValueForInputSignal(z) - Series(z, c.n - 1, tri, tri)));
    }
    // The smallest last term here is the triangle's, 1 / 53² or about 0.00036, so a missing term
    // clears this threshold at some angle.
    EXPECT_GT(maxDiff, 1e-4) << c.f;
  }
  auto neg = Osc(SAWTOOTH, -440);
  // 48000 / -880 is negative, so no terms are summed and the result is exactly 0.
  EXPECT_EQ(neg->GetWfSAWTOOTH()->ValueForInputSignal(1.0), 0.0);
  auto nan = Osc(SAWTOOTH, NAN);
  EXPECT_EQ(nan->GetWfSAWTOOTH()->ValueForInputSignal(1.0), 0.0);
}

TEST(Waveforms, CheapSquareAndPulseWarp) {
  auto o = Osc(SQUARE, 440);
  // The step lies exactly at pi: the nearest double below it is still high, and pi itself is low.
  // NaN fails the comparison and so comes out low.
  EXPECT_EQ(o->GetWfSQUARE()->ValueForInputSignal(std::nextafter(kPi, 0.0)), 1.0);
  EXPECT_EQ(o->GetWfSQUARE()->ValueForInputSignal(kPi), -1.0);
  EXPECT_EQ(o->GetWfSQUARE()->ValueForInputSignal(NAN), -1.0);

  auto p = Osc(PULSE, 440);
  auto* pulse = p->GetWfPULSE();
  // Width pi is the band-limited square.
  p->PulseWidth = kPi;
  // At this width both branches of the warp return z unchanged, so the plain odd series with 54
  // terms must match.
  for (double z : {0.5, 2.0, 4.0, 5.5})
    EXPECT_NEAR(pulse->ValueForInputSignal(z), Series(z, 54, true, false), 1e-9);
  // Width pi/2: the positive half fills the first quarter of the cycle.
  p->PulseWidth = kPi / 2;
  // pi/4 is the middle of the positive part and warps to pi/2; pi warps to 4pi/3, inside the
  // negative half.
  EXPECT_GT(pulse->ValueForInputSignal(kPi / 4), 0.5);
  EXPECT_LT(pulse->ValueForInputSignal(kPi), -0.5);
  // Width 0: the whole cycle is warped into the negative half.
  p->PulseWidth = 0;
  // With width 0 the angle becomes pi + z/2, so these three land between pi and 2pi. The branch
  // that divides by the width is not taken.
  for (double z : {0.5, 2.0, 4.0}) EXPECT_LT(pulse->ValueForInputSignal(z), 0.0);
  // Width exactly 2pi at 2pi: a non-finite angle reads entry 0.
  p->PulseWidth = 2 * kPi;
  // Here z < p is false and the other branch computes 0 / 0.
  EXPECT_TRUE(std::isfinite(pulse->ValueForInputSignal(2 * kPi)));
}

TEST(Waveforms, NoiseRenewsTwicePerCycle) {
  auto o = Osc(NOISE, 440);
  auto* n = o->GetWfNOISE();
  // This first value is the initial level 0: moving from angle 0 to 0.1 neither falls back nor
  // crosses pi, so nothing is drawn yet.
  const double a = n->ValueForInputSignal(0.1);
  EXPECT_EQ(n->ValueForInputSignal(0.1), a);
  EXPECT_EQ(n->ValueForInputSignal(2.0), a);
  const double b = n->ValueForInputSignal(3.5);  // crossed pi
  EXPECT_EQ(n->ValueForInputSignal(5.0), b);
  const double c = n->ValueForInputSignal(0.2);  // wrapped
  EXPECT_EQ(n->ValueForInputSignal(1.0), c);
  for (double v : {a, b, c}) {
    EXPECT_GE(v, -1.0);
    EXPECT_LT(v, 1.0);
  }
  // Over many cycles the levels differ (drawn, not fixed).
  std::set<double> levels;
  // Each pass draws twice, once on the fall to 0.1 and once on crossing pi, which makes 40 draws;
  // the limit of 30 leaves room for repeats.
  for (int i = 0; i < 20; ++i) {
    levels.insert(n->ValueForInputSignal(0.1));
    levels.insert(n->ValueForInputSignal(4.0));
  }
  EXPECT_GT(levels.size(), 30u);
}

TEST(Waveforms, TrisawFmAndAdditiveFormulas) {
  auto o = Osc(TRISAW, 440);
  const auto& t = Tables();
  // At the angle of table entry 4096 (sine exactly 1) the triangle part is at its top.
  const double v = o->GetWfTRISAW()->ValueForInputSignal(kPi / 2);
  // A sine of 1 computes index 16384, which is clamped to 16383. The ramp reads entry 2048 because
  // it uses half the angle.
  const double tri = 0.6366197723675814 * t.asval[16383];
  const double ramp = -0.6366197723675814 * std::atan(1.0 / (t.sval[2048] / t.cval[2048]));
  EXPECT_NEAR(v, (ramp + tri) * 0.5, 1e-12);
  EXPECT_GT(tri, 0.98);

  auto* fm = o->GetwfFMSYNTH();
  EXPECT_EQ(fm->ValueForInputSignal(1.0), 0.0);
  // One operator of amplitude 1 makes the divisor 1 + 1 = 2.
  fm->Data = {{1, 1}};
  for (double z : {0.4, 2.2, 5.0})
    EXPECT_NEAR(fm->ValueForInputSignal(z), TableSin(t, z) / 2, 1e-12);
  // The divisor is now 1 - 1 = 0, which must give 0 and not an infinity.
  fm->Data = {{-1, 1}};  // amplitudes summing to -1
  EXPECT_EQ(fm->ValueForInputSignal(1.0), 0.0);

  auto* add = o->GetwfADDITIVE();
  EXPECT_NEAR(add->ValueForInputSignal(0.7), TableSin(t, 0.7), 1e-12);
  // The divisor is 1 for the fundamental plus 1 plus 0.5, so 2.5.
  add->Harmonics = {{2, 1}, {3, 0.5}};
  for (double z : {0.4, 2.2, 5.0}) {
    EXPECT_NEAR(add->ValueForInputSignal(z),
                (TableSin(t, z) + TableSin(t, 2 * z) + 0.5 * TableSin(t, 3 * z)) / 2.5, 1e-12);
  }
  // The limit counts list entries, not harmonic numbers: the entry for harmonic 2 still sounds and
  // the one for 3 is left out.
  add->MaxHarmonics = 1;
  EXPECT_NEAR(add->ValueForInputSignal(0.4), (TableSin(t, 0.4) + TableSin(t, 0.8)) / 2, 1e-12);
  add->MaxHarmonics = 0;
  add->Harmonics = {{2, -1}};
  EXPECT_EQ(add->ValueForInputSignal(1.0), 0.0);
}

TEST(Waveforms, BuzzerFlips) {
  auto o = Osc(BUZZER, 440);
  auto* b = o->GetWfBUZZER();
  EXPECT_EQ(b->ValueForInputSignal(1), 0.0);
  // The starting level 0 is not above 0, so the first flip goes to 1. The changing angles show
  // that the level does not depend on them.
  b->Stimulate();
  EXPECT_EQ(b->ValueForInputSignal(5), 1.0);
  b->Stimulate();
  EXPECT_EQ(b->ValueForInputSignal(0), -1.0);
}

TEST(CustomWaveform, BuffersPlayBackToBackAndHoldWhenDry) {
  auto o = Osc(CUSTOM, 440);
  auto* c = o->GetWfCUSTOM();
  ASSERT_TRUE(c->Stimulate({0.1f, 0.2f, 0.3f}, false, false, 48000));
  ASSERT_TRUE(c->Stimulate({0.4f}, false, false, 48000));
  EXPECT_EQ(c->Waiting(), 2);
  std::vector<float> got;
  // Four samples are queued and six are read, so the last two reads find nothing and repeat 0.4.
  for (int i = 0; i < 6; ++i) got.push_back(static_cast<float>(c->ValueForInputSignal(0)));
  EXPECT_EQ(got, (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.4f, 0.4f}));
  EXPECT_FALSE(c->IsPlaying());
  EXPECT_GT(c->GetLateSamples(), 0);
}

TEST(CustomWaveform, LoopRepeatsUntilANewerBufferAndDropHolds) {
  auto o = Osc(CUSTOM, 440);
  auto* c = o->GetWfCUSTOM();
  ASSERT_TRUE(c->Stimulate({0.5f, -0.5f}, true, false, 48000));
  std::vector<float> got;
  // Five reads stop after the first sample of the third pass, leaving -0.5 still to play when the
  // next buffer is queued.
  for (int i = 0; i < 5; ++i) got.push_back(static_cast<float>(c->ValueForInputSignal(0)));
  EXPECT_EQ(got, (std::vector<float>{0.5f, -0.5f, 0.5f, -0.5f, 0.5f}));
  ASSERT_TRUE(c->Stimulate({0.9f, 0.8f}, false, false, 48000));
  got.clear();
  for (int i = 0; i < 3; ++i) got.push_back(static_cast<float>(c->ValueForInputSignal(0)));
  // The looping buffer finishes its pass, then the new one follows.
  EXPECT_EQ(got, (std::vector<float>{-0.5f, 0.9f, 0.8f}));
  ASSERT_TRUE(c->Stimulate({0.1f, 0.2f}, false, false, 48000));
  c->Drop();
  EXPECT_EQ(c->Waiting(), 0);
  // The read comes before the IsPlaying check because Drop leaves the playing flag as Stimulate
  // set it; this dry read clears it.
  EXPECT_EQ(c->ValueForInputSignal(0), 0.8f);
  EXPECT_FALSE(c->IsPlaying());
}

TEST(CustomWaveform, QueuedBuffersAreConvertedToTheOscillatorRate) {
  auto o = Osc(CUSTOM, 440, 44100);
  auto* c = o->GetWfCUSTOM();
  // 44100 / 22050 = 2, so each sample is played twice and eight reads use up the buffer.
  ASSERT_TRUE(c->Stimulate({1, 2, 3, 4}, false, false, 22050));
  std::vector<float> got;
  for (int i = 0; i < 8; ++i) got.push_back(static_cast<float>(c->ValueForInputSignal(0)));
  EXPECT_EQ(got, (std::vector<float>{1, 1, 2, 2, 3, 3, 4, 4}));
  EXPECT_EQ(c->GetSamplesLeft(), 0);
}

TEST(Resample, SampleAndHoldWithSaneRatesOnly) {
  const std::vector<float> in{1, 2, 3, 4};
  EXPECT_EQ(resampleIfNeeded(in, 22050, 44100), (std::vector<float>{1, 1, 2, 2, 3, 3, 4, 4}));
  // The ratio is 0.5, so the length is 2 and the samples read are those at index 0 and 2.
  EXPECT_EQ(resampleIfNeeded(in, 44100, 22050), (std::vector<float>{1, 3}));
  EXPECT_EQ(resampleIfNeeded(in, 44100, 44100), in);
  EXPECT_EQ(resampleIfNeeded(in, 0, 44100), in);
  // A claimed rate of 1 Hz (or a negative one) would turn a buffer into billions of samples: the
  // buffer plays unconverted instead.
  EXPECT_EQ(resampleIfNeeded(in, 1, 48000), in);
  EXPECT_EQ(resampleIfNeeded(in, -8000, 48000), in);
  EXPECT_EQ(resampleIfNeeded(in, 48000, 5000000), in);
  EXPECT_EQ(resampleIfNeeded({}, 22050, 44100), std::vector<float>{});
}

TEST(WaveformNames, TextFormsAndWords) {
  EXPECT_EQ(String(SINE), "sine");
  EXPECT_EQ(String(CUSTOM), "pcm");
  EXPECT_EQ(String(ADDSYNTH), "additive");
  // BITPOP is in the enum but has no text form, just like a number outside it.
  EXPECT_EQ(String(BITPOP), "unknown");
  EXPECT_EQ(String(static_cast<WAVEFORM>(40)), "unknown");
  struct Case {
    const char* s;
    WAVEFORM w;
  };
  // Mixed case must match, while a part of a word such as "add" must not.
  for (const Case& c :
       {Case{"Square", SQUARE}, Case{"triangle", SINE}, Case{"", SINE}, Case{"trisaw", SINE},
        Case{"wave", CUSTOM}, Case{"CUSTOM", CUSTOM}, Case{"FM", FMSYNTH},
        Case{"additive", ADDSYNTH}, Case{"add", SINE}, Case{"Noise", NOISE}, Case{"buzzer", BUZZER},
        Case{"PULSE", PULSE}, Case{"sawtooth", SAWTOOTH}}) {
    EXPECT_EQ(StringToWAVEFORM(c.s), c.w) << c.s;
  }
}

}  // namespace
}  // namespace gq::sonnetide
