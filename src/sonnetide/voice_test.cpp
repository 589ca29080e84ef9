/*
 * Checks a voice through its public interface: defaults, rendering, panning, audibility, colour
 * blending, LFO, filters and named attributes. Two helpers supply the sources: one plays a
 * constant level, so expected amplitudes can be worked out by hand, the other plays sines, which
 * take the full rendering path. Several tests use the first oscillator's sample number as a frame
 * counter, showing how often a voice was advanced and not just what it sounded like.
 */
#include "sonnetide/voice.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/settings/settings.h"
#include "sonnetide/instrument.h"
#include "sonnetide/mixer.h"

namespace gq::sonnetide {
namespace {

// A voice whose first oscillator plays a constant PCM level, so that its amplitude is known.
std::shared_ptr<Voice> ConstantVoice(const std::string& label, float level) {
  auto v = NewVoice(label, 48000, SINE, 1);
  Oscillator* o = v->GetOSC(0);
  o->SetWaveform(CUSTOM);
  o->Volume = 1;
  o->envelope->AllowSharpChange = true;
  o->Trigger();
  // The 64 equal values outnumber the frames any test here draws from this source, four at most.
  EXPECT_TRUE(o->GetWfCUSTOM()->Stimulate(std::vector<float>(64, level), true, false, 48000));
  return v;
}

// A voice of two sine oscillators at volume 1 with the envelope at full level.
std::shared_ptr<Voice> SineVoice(const std::string& label, double freq = 1000) {
  auto v = NewVoice(label, 48000, SINE, 1);
  for (int i = 0; i < 2; ++i) {
    v->GetOSC(i)->Volume = 1;
    v->GetOSC(i)->envelope->AllowSharpChange = true;
  }
  // Called after the loop because it also triggers both envelopes, which should find sharp changes
  // already allowed.
  v->SetFrequency(freq);
  return v;
}

TEST(Voice, CreationDefaults) {
  auto v = NewVoice("tone", 48000, SQUARE, 0.7);
  EXPECT_EQ(v->Label(), "tone");
  EXPECT_EQ(v->Info().GetKind(), "Voice");
  // 48000 / 8, the constructor's value; adding a note stream would recompute it.
  EXPECT_EQ(v->ticksPer32nd, 6000);
  EXPECT_EQ(v->Tempo, 120);
  EXPECT_EQ(v->NoteLength, 7);
  EXPECT_EQ(v->PrevOctave, 3);
  EXPECT_EQ(v->GetVolume(), 0.7);
  EXPECT_EQ(v->GetOSC(0)->info.GetLabel(), "osc0");
  EXPECT_EQ(v->GetOSC(1)->info.GetLabel(), "osc1");
  EXPECT_EQ(v->GetOSC(1)->GetWaveform(), SQUARE);
  EXPECT_EQ(v->GetOSC(0)->Frequency, 440);
  EXPECT_FALSE(v->ENV->Enabled);
  EXPECT_EQ(v->GetLFO(), nullptr);
  EXPECT_EQ(v->FilterCount(), 0u);
  EXPECT_EQ(v->GetOSC(2), nullptr);
}

TEST(Voice, CustomFirstOscillatorShortCuts) {
  auto v = ConstantVoice("speaker", 0.4f);
  v->SetVolume(0.5);
  v->AddNoteStream("C4 D4");
  // volume x the oscillator's value: no halving, and no note stream step.
  EXPECT_FLOAT_EQ(v->GetAmplitude(), 0.2f);
  EXPECT_EQ(v->NoteIndex, 0);
}

TEST(Voice, PanLaws) {
  struct Case {
    double pan;
    float left;
    float right;
  };
  // Pan 0 gives both sides the full 0.4. At -0.5 the shares are 0.75 and 0.25, hence 0.3 and 0.1,
  // and -3 is clamped to -1, which puts everything on the left.
  for (const Case& c :
       {Case{0, 0.4f, 0.4f}, Case{1, 0, 0.4f}, Case{-0.5, 0.3f, 0.1f}, Case{-3, 0.4f, 0}}) {
    auto v = ConstantVoice("speaker", 0.4f);
    v->SetPan(c.pan);
    const auto s = v->GetSamples2f(8);
    for (size_t i = 0; i < s.size(); i += 2) {
      EXPECT_NEAR(s[i], c.left, 1e-6) << c.pan;
      EXPECT_NEAR(s[i + 1], c.right, 1e-6) << c.pan;
    }
  }
  // A pan of 0.001 takes the linear law: each side near half the amplitude.
  auto v = ConstantVoice("speaker", 0.4f);
  v->SetPan(0.001);
  const auto s = v->GetSamples2f(2);
  EXPECT_NEAR(s[0], 0.2f, 1e-3);
  EXPECT_NEAR(s[1], 0.2f, 1e-3);
}

TEST(Voice, GetSamples2fAdvancesOncePerFrame) {
  auto v = SineVoice("tone");
  // Ten interleaved values are five frames, so the sample number must end at 5 and not 10.
  const auto s = v->GetSamples2f(10);
  for (size_t i = 0; i < s.size(); i += 2) EXPECT_EQ(s[i], s[i + 1]);
  EXPECT_EQ(v->GetOSC(0)->GetSampleNum(), 5.0);
}

TEST(Voice, AudibilityRules) {
  struct Case {
    const char* what;
    std::function<void(Voice&)> set;
    bool audible;
  };
  // Each case starts from a fresh sounding voice and alters what its name says, so a failure
  // points at one rule of IsAudible.
  const std::vector<Case> cases = {
      {"sounding", [](Voice&) {}, true},
      {"is colour", [](Voice& v) { v.SetIsColour(true); }, false},
      {"first oscillator off", [](Voice& v) { v.GetOSC(0)->Enabled = false; }, false},
      {"custom not playing", [](Voice& v) { v.GetOSC(0)->SetWaveform(CUSTOM); }, false},
      {"volume 0", [](Voice& v) { v.SetVolume(0); }, false},
      {"volume 0 with ENV",
       [](Voice& v) {
         v.SetVolume(0);
         v.ENV->SetEnabled(true);
       },
       true},
      {"no notes, envelope 0", [](Voice& v) { v.GetOSC(0)->envelope->Collapse(); }, false},
      {"notes, envelope 0",
       [](Voice& v) {
         v.GetOSC(0)->envelope->Collapse();
         // Nothing has been rendered yet, so C4 has not triggered the collapsed envelope; the
         // waiting token alone makes the voice audible.
         v.AddNoteStream("C4");
       },
       true},
      {"ended stream, envelope 0",
       [](Voice& v) {
         v.GetOSC(0)->envelope->Collapse();
         // Empty text sets the stream flag but leaves no tokens, the same state as a stream that
         // has played to its end.
         v.AddNoteStream("");
       },
       false},
  };
  for (const Case& c : cases) {
    auto v = SineVoice("tone");
    c.set(*v);
    EXPECT_EQ(v->IsAudible(), c.audible) << c.what;
  }
  // A fresh voice of volume 0 is audible only with ENV enabled.
  auto fresh = NewVoice("tone", 48000, SQUARE, 0);
  EXPECT_FALSE(fresh->IsAudible());
}

TEST(Voice, PSGVolumeAppliesToPsgAndMusicLabels) {
  // The setting is shared by the whole process, so it is put back at the end for the tests that
  // follow.
  const double saved = settings::PSGVolume.load();
  settings::PSGVolume = 0.5;
  const float plain = SineVoice("tone")->GetSamplesf(50).back();
  // With a zero reference the comparisons below would hold for any factor and prove nothing.
  ASSERT_NE(plain, 0.0f);
  struct Case {
    const char* label;
    float factor;
  };
  // The prefix match is case-sensitive: Musicl and PSG0a keep factor 1.
  for (const Case& c : {Case{"musicl", 0.5f}, Case{"musicr", 0.5f}, Case{"psg0a", 0.5f},
                        Case{"Musicl", 1}, Case{"PSG0a", 1}, Case{"beep", 1}}) {
    EXPECT_FLOAT_EQ(SineVoice(c.label)->GetSamplesf(50).back(), plain * c.factor) << c.label;
  }
  settings::PSGVolume = saved;
}

TEST(Voice, ColourBlendsAndAdvancesOncePerNamingVoice) {
  auto colour = ConstantVoice("noise", 0.6f);  // its amplitude is 0.6 (custom, volume 1)
  colour->SetIsColour(true);
  auto v = SineVoice("tone");
  v->SetColour(colour);
  v->SetColourRatio(1);
  // Ratio 1 replaces the voice's sound by colour x vol; halved at the end.
  EXPECT_FLOAT_EQ(v->GetAmplitude(), 0.5f * 0.6f);
  EXPECT_EQ(v->GetOSC(0)->GetSampleNum(), 1.0);  // its own oscillators still advance

  v->SetColourRatio(1.5f);
  EXPECT_EQ(v->GetColourRatio(), 1.0f);
  // The attribute stores the ratio as given, while the setter just above limits 1.5 to 1.
  v->Info().GetAttributes().at("colourratio").Set(0, RValue{1.5f});
  EXPECT_EQ(v->GetColourRatio(), 1.5f);

  // Three voices naming one colour voice advance it three frames per output frame.
  auto shared = SineVoice("shared", 480);
  shared->SetIsColour(true);
  std::vector<std::shared_ptr<Voice>> users;
  for (int i = 0; i < 3; ++i) {
    users.push_back(SineVoice("user"));
    users.back()->SetColour(shared);
    users.back()->SetColourRatio(0.5f);
  }
  // Each user renders the shared voice once for its own frame, and no result is reused between
  // them.
  for (auto& u : users) u->GetAmplitude();
  EXPECT_EQ(shared->GetOSC(0)->GetSampleNum(), 3.0);
}

TEST(Voice, SelfColourAndColourCyclesRender) {
  auto a = SineVoice("a", 10);
  a->SetColour(a);
  a->SetColourRatio(0.5f);
  // 200 values are 100 frames. In each the voice is rendered once as itself and once as its own
  // colour, where its colour is not followed again.
  const auto s = a->GetSamples2f(200);
  EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](float x) { return std::isfinite(x); }));
  EXPECT_EQ(a->GetOSC(0)->GetSampleNum(), 200.0);  // itself and its colour: two steps a frame

  auto b = SineVoice("b", 10);
  auto c = SineVoice("c", 10);
  b->SetColour(c);
  c->SetColour(b);
  b->SetColourRatio(0.5f);
  c->SetColourRatio(0.5f);
  b->GetSamples2f(100);
  c->GetSamples2f(100);
  EXPECT_EQ(b->GetOSC(0)->GetSampleNum(), 100.0);  // 50 frames as itself, 50 as the colour of c
}

TEST(Voice, LFOBindingsWriteTheDeviations) {
  auto v = SineVoice("tone");
  // Half a 5 Hz cycle lasts 4800 samples at 48000, so the few calls below see the square at one
  // level. At 1 it gives 1 * 0.5, and with Volume 1 a dVolume of 0.5.
  auto lfo = NewLFO(SQUARE, 5, v.get(), LFO_VOLUME, 0.5);
  lfo->Oscillator->envelope->AllowSharpChange = true;
  lfo->Oscillator->Trigger();
  v->SetLFO(std::move(lfo));
  v->GetAmplitude();
  EXPECT_NEAR(v->GetOSC(0)->dVolume, 0.5, 1e-6);
  v->GetLFO()->BoundControl = LFO_PHASESHIFT;
  v->GetAmplitude();
  // The phase deviation is a share of a full turn and does not depend on the oscillator's own
  // phase: 2 pi * 0.5.
  EXPECT_NEAR(v->GetOSC(1)->dPhase, 2 * 3.141592653589793 * 0.5, 1e-6);
  v->GetLFO()->BoundControl = LFO_PULSEWIDTH;
  // Set to 2 to show that the deviation scales with the base value: 2 * 0.5 = 1.
  v->GetOSC(0)->PulseWidth = 2;
  v->GetAmplitude();
  EXPECT_NEAR(v->GetOSC(0)->dPulseWidth, 1.0, 1e-6);
  v->GetLFO()->BoundControl = LFO_PAN;  // accepted, no effect
  // A value planted by hand: if it survives the next frame, the pan binding wrote nothing to it.
  v->GetOSC(0)->dVolume = 0.25;
  v->GetAmplitude();
  EXPECT_EQ(v->GetOSC(0)->dVolume, 0.25);
}

TEST(Voice, FiltersRunInOrder) {
  auto v = ConstantVoice("x", 0.4f);
  v->GetOSC(0)->SetWaveform(SINE);  // leave the custom short cut
  v->AddFilter(std::make_unique<LowPassFilter>(100, 48000));
  v->AddFilter(std::make_unique<HighPassFilter>(0, 48000));
  const auto s = v->GetSamplesf(20);
  EXPECT_EQ(s.back(), 0.0f);  // the second filter's output
  EXPECT_NE(s[3], 0.0f);      // both windows still filling
}

TEST(Voice, AttributesReachTheVoice) {
  auto v = NewVoice("tone", 48000, SQUARE, 0);
  const auto& a = v->Info().GetAttributes();
  // Goes through the attribute table by name, so this checks the handlers as well as the setters.
  // A frequency write reaches both oscillators and triggers their envelopes.
  a.at("frequency").Set(0, RValue{523.0});
  EXPECT_EQ(v->GetOSC(1)->Frequency, 523.0);
  EXPECT_TRUE(v->GetOSC(1)->envelope->Enabled);
  a.at("volume").Set(0, RValue{0.25});
  EXPECT_EQ(AsFloat(a.at("volume").Get(0)), 0.25);
  // The limit of -1 to 1 is applied during rendering, so the stored pan reads back unchanged.
  a.at("pan").Set(0, RValue{4.0});
  EXPECT_EQ(v->GetPan(), 4.0);  // not clamped
  a.at("instrument").Set(0, RValue{std::string("WAVE=NOISE")});
  EXPECT_EQ(v->GetOSC(0)->GetWaveform(), NOISE);
  EXPECT_FALSE(v->GetOSC(1)->Enabled);
  a.at("enabled").Set(0, RValue{false});
  EXPECT_FALSE(v->GetOSC(0)->Enabled);
  a.at("notes").Set(0, RValue{std::string("C4 D4")});
  EXPECT_EQ(v->GetNotes(), (std::vector<std::string>{"C4", "D4"}));
  // The lfo object makes a default LFO on first access.
  RQueryable* lfo = v->Info().GetObjects().at("lfo").get(0);
  // An assertion that ends the test, because the next line reads through the pointer.
  ASSERT_NE(lfo, nullptr);
  EXPECT_EQ(lfo->GetKind(), "LFO");
  ASSERT_NE(v->GetLFO(), nullptr);
  EXPECT_EQ(v->GetLFO()->MaxDeviation, 0.03);
  EXPECT_EQ(v->GetLFO()->Oscillator->Frequency, 5);
}

TEST(Voice, DumpStateText) {
  auto v = NewVoice("tone", 48000, SQUARE, 0.5);
  // Nothing has been triggered or rendered, so this is the constructor's state; the {:f} fields
  // print six decimals.
  EXPECT_EQ(v->DumpState(),
            "Voice: tone, volume: 0.500000, freq: 440.000000, env enabled: false, env shape: 0, "
            "env volume: 0.000000, color ratio: 0.000000\n");
}

}  // namespace
}  // namespace gq::sonnetide
