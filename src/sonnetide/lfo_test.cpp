/*
 * Covers the control names, the LFO alone and on a voice, and the two window filters. The LFO
 * tests run one second of samples, 48000, so that a 5-cycle sine passes its peaks several times
 * and the extremes can be compared with the set ratio. The filter tests concentrate on the tenth
 * sample, where pass-through ends.
 */
#include "sonnetide/lfo.h"

#include <gtest/gtest.h>

#include <cmath>

#include "sonnetide/voice.h"

namespace gq::sonnetide {
namespace {

TEST(LFOType, NamesAreCaseFree) {
  struct Case {
    const char* s;
    LFOControlType t;
  };
  // "volumee" shows that the whole word must match and not just its beginning.
  for (const Case& c : {Case{"pulsewidth", LFO_PULSEWIDTH}, Case{"Volume", LFO_VOLUME},
                        Case{"FREQMULT", LFO_FREQMULT}, Case{"pan", LFO_PAN}, Case{"", LFO_NONE},
                        Case{"volumee", LFO_NONE}}) {
    EXPECT_EQ(getLFOType(c.s), c.t) << c.s;
  }
  EXPECT_EQ(String(LFO_FREQMULT), "FREQMULT");
  EXPECT_EQ(String(static_cast<LFOControlType>(9)), "NONE");
}

TEST(LFO, SilentUntilTriggeredAndPublishesItsAttributes) {
  auto v = NewVoice("tone", 48000, SINE, 1);
  auto lfo = NewLFO(SINE, 5, v.get(), LFO_NONE, 0.03);
  EXPECT_EQ(lfo->Info().GetKind(), "LFO");
  EXPECT_EQ(lfo->Info().GetLabel(), "lfo");
  EXPECT_EQ(lfo->Oscillator->Volume, 1.0);
  // The volume is already 1, so the zeros come from the envelope that has not been triggered.
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(lfo->GetVariance(), 0.0);
  const auto& attrs = lfo->Info().GetAttributes();
  // Setting the attribute triggers the envelope, which starts the output without touching the
  // oscillator directly.
  attrs.at("enabled").Set(0, RValue{true});
  double maxV = 0;
  for (int i = 0; i < 48000; ++i) maxV = std::max(maxV, std::fabs(lfo->GetVariance()));
  // The peak is the sine's full swing of 1 times the ratio 0.03.
  EXPECT_NEAR(maxV, 0.03, 1e-3);
  lfo->BoundControl = LFO_FREQMULT;
  EXPECT_EQ(AsString(attrs.at("binding").Get(0)), "FREQMULT");
  // A value outside the enum must still publish a readable name.
  lfo->BoundControl = static_cast<LFOControlType>(9);
  EXPECT_EQ(AsString(attrs.at("binding").Get(0)), "NONE");
  attrs.at("binding").Set(0, RValue{std::string("frequency")});
  EXPECT_EQ(lfo->BoundControl, LFO_FREQUENCY);
  attrs.at("enabled").Set(0, RValue{false});
  EXPECT_EQ(lfo->Oscillator->Volume, 0.0);
}

TEST(LFO, FrequencyBindingSwingsBothOscillators) {
  auto v = NewVoice("tone", 48000, SINE, 1);
  v->GetOSC(0)->Volume = 1;
  v->GetOSC(1)->Volume = 1;
  v->SetFrequency(1000);
  auto lfo = NewLFO(SINE, 5, v.get(), LFO_FREQUENCY, 0.03);
  // Triggered before the move, because lfo no longer owns the object once the voice has it.
  lfo->Oscillator->envelope->Trigger();
  v->SetLFO(std::move(lfo));
  double lo = 1e9, hi = 0;
  for (int i = 0; i < 48000; ++i) {
    v->GetAmplitude();
    // Read from oscillator 1 to show that the deviation reaches beyond the first oscillator. The
    // limits follow from 1000 * (1 - 0.03) and 1000 * (1 + 0.03).
    const double f = v->GetOSC(1)->EffectiveFrequency();
    lo = std::min(lo, f);
    hi = std::max(hi, f);
  }
  EXPECT_NEAR(lo, 970, 1);
  EXPECT_NEAR(hi, 1030, 1);
}

TEST(Filters, WindowOfTenSamples) {
  // Exact equality is right here, since a filling window hands back the input itself.
  LowPassFilter lp(1000, 48000);
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(lp.Process(0.1f * static_cast<float>(i)), 0.1f * static_cast<float>(i));
  LowPassFilter dc(1000, 48000);
  for (int i = 0; i < 9; ++i) dc.Process(0.3f);
  // With a constant input each step adds alpha times 0, so the level must hold whatever the
  // cut-off.
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(dc.Process(0.3f), 0.3f, 1e-6);
  LowPassFilter big(1000, 48000);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(big.Process(2.0f), 2.0f);
  EXPECT_EQ(big.Process(2.0f), 1.0f);  // limited from the 10th sample on

  HighPassFilter hp(200, 48000);
  const float RC = 1.0f / (2.0f * 200.0f * 3.1415927f);
  const float dt = 1.0f / 48000.0f;
  // Repeats the filter's arithmetic in float. Ten equal samples mean nine decay steps, hence the
  // ninth power below.
  const float alpha = RC / (RC + dt);
  for (int i = 0; i < 9; ++i) hp.Process(0.5f);
  EXPECT_NEAR(hp.Process(0.5f), std::pow(alpha, 9.0f) * 0.5f, 1e-6);

  // A cut-off of 0: the low-pass gives the oldest sample, the high-pass 0 rather than NaN.
  LowPassFilter lp0(0, 48000);
  HighPassFilter hp0(0, 48000);
  for (int i = 0; i < 9; ++i) {
    lp0.Process(static_cast<float>(i) * 0.05f);
    hp0.Process(0.5f);
  }
  // The oldest of the ten samples is 0 * 0.05, so the result is 0 although 0.9 has just gone in.
  EXPECT_NEAR(lp0.Process(0.9f), 0.0f, 1e-6);
  EXPECT_EQ(hp0.Process(0.5f), 0.0f);
}

}  // namespace
}  // namespace gq::sonnetide
