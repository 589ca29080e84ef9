/*
 * Checks the instrument text from parsing to its effect on a real voice, then the pack that
 * applies several instruments at once. Parsing tests read the stored maps directly; the others go
 * through Applied and inspect the oscillators, envelope, LFO and filters of the voice. Many cases
 * fix what malformed input does, since a wrong text is meant to give a defined result and not an
 * error.
 */
#include "sonnetide/instrument.h"

#include <gtest/gtest.h>

#include <numbers>

#include "sonnetide/voice.h"

namespace gq::sonnetide {
namespace {

// The instrument is a temporary that dies once applied, so what the tests read afterwards is held
// by the voice itself.
std::shared_ptr<Voice> Applied(const std::string& spec) {
  auto v = NewVoice("tone", 48000, SQUARE, 1);
  NewInstrument(spec)->Apply(*v);
  return v;
}

TEST(InstrumentText, ParsesSectionsItemsAndKeys) {
  // The "::" makes an empty item, which is skipped without disturbing ADSR after it. The third
  // section would put FM over NOISE if it were not cut off.
  auto i = NewInstrument(" WAVE = square : VOLUME=0.5=9 :: ADSR=1,2,3,4 ; WAVE=NOISE;WAVE=FM");
  EXPECT_EQ(i->oNum, 2);  // a third section is ignored
  EXPECT_EQ(i->params[0].at("WAVE"), "square");
  EXPECT_EQ(i->params[0].at("VOLUME"), "0.5");  // up to a second "="
  EXPECT_EQ(i->params[0].at("ADSR"), "1,2,3,4");
  EXPECT_EQ(i->params[1].at("WAVE"), "NOISE");
  auto tabs = NewInstrument("WAVE=\tSQUARE");
  EXPECT_EQ(tabs->params[0].at("WAVE"), "\tSQUARE");  // only spaces are trimmed
  // "novalue" has no "=" and "=x" has no key, so neither is stored. The trailing ";" opens a
  // second section that is empty too.
  auto odd = NewInstrument(":novalue:=x:;");
  EXPECT_TRUE(odd->params[0].empty());
  EXPECT_TRUE(odd->params[1].empty());
}

TEST(InstrumentText, ApplySetsUpBothOscillators) {
  // The single section fills only the first map; the empty second map is what switches oscillator
  // 1 off.
  auto v = Applied("WAVE=SQUARE:VOLUME=1.0:ADSR=0,0,100,1");
  Oscillator* o = v->GetOSC(0);
  EXPECT_TRUE(o->Enabled);
  EXPECT_EQ(o->GetWaveform(), SQUARE);
  EXPECT_EQ(o->Volume, 1.0);
  EXPECT_EQ(o->envelope->Sustain, 100);
  EXPECT_EQ(o->envelope->Release, 1);
  EXPECT_TRUE(o->envelope->Enabled);
  EXPECT_FALSE(v->GetOSC(1)->Enabled);  // one section

  struct Case {
    const char* spec;
    WAVEFORM osc0;
    WAVEFORM osc1;
  };
  // "wave" is stored but matches no key, so that oscillator is enabled with the default SINE.
  // "SAW" and "additive" are not in the word table and fall back to SINE as well.
  for (const Case& c :
       {Case{"WAVE=square", SQUARE, SINE}, Case{"wave=SQUARE", SINE, SINE},
        Case{"WAVE=SAW;WAVE=SQUARE", SINE, SQUARE}, Case{"WAVE=add;WAVE=additive", ADDSYNTH, SINE},
        Case{"WAVE=trisaw;WAVE=Triangle", TRISAW, TRIANGLE},
        Case{"WAVE=fm;WAVE=buzzer", FMSYNTH, BUZZER}}) {
    auto w = Applied(c.spec);
    EXPECT_EQ(w->GetOSC(0)->GetWaveform(), c.osc0) << c.spec;
    // Rows with one section leave oscillator 1 disabled, so their osc1 value is just a filler and
    // is not compared.
    if (w->GetOSC(1)->Enabled) EXPECT_EQ(w->GetOSC(1)->GetWaveform(), c.osc1) << c.spec;
  }
}

TEST(InstrumentText, ValuesAndDefaults) {
  // "loud" gives 0 and not the default 1: a bad value differs from a missing one. PULSEWIDTH is
  // missing here and so keeps pi.
  auto v = Applied("VOLUME=loud:PHASESHIFT=1.5:FREQMULT=2");
  Oscillator* o = v->GetOSC(0);
  EXPECT_EQ(o->Volume, 0.0);
  EXPECT_EQ(o->phase, 1.5);
  EXPECT_EQ(o->FrequencyMultiplier, 2.0);
  EXPECT_EQ(o->PulseWidth, std::numbers::pi);
  // A short ADSR list changes nothing; numbers beyond 32 bits are clamped.
  auto s = Applied("ADSR=5,6");
  EXPECT_EQ(s->GetOSC(0)->envelope->Attack, 0);
  // The first two numbers saturate at the 32-bit ends, "x" holds its place as 0, and the fifth
  // number is dropped.
  auto big = Applied("ADSR=99999999999,-99999999999,x,4,7");
  EXPECT_EQ(big->GetOSC(0)->envelope->Attack, 2147483647);
  EXPECT_EQ(big->GetOSC(0)->envelope->Decay, -2147483648);
  EXPECT_EQ(big->GetOSC(0)->envelope->Sustain, 0);
  EXPECT_EQ(big->GetOSC(0)->envelope->Release, 4);
}

TEST(InstrumentText, OperatorPairs) {
  // Both lists have an odd length, so the closing 0.3 and 0.5 find no partner and vanish.
  auto v = Applied("AOPS=1,1,0.5,2,0.3:FMOPS=1,2,0.5");
  const auto& h = v->GetOSC(0)->GetwfADDITIVE()->Harmonics;
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[0].Amplitude, 1.0);
  EXPECT_EQ(h[0].Harmonic, 1);
  EXPECT_EQ(h[1].Amplitude, 0.5);
  EXPECT_EQ(h[1].Harmonic, 2);
  const auto& f = v->GetOSC(0)->GetwfFMSYNTH()->Data;
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].A, 1.0);
  EXPECT_EQ(f[0].F, 2.0);
  // The harmonic is truncated, not rounded, hence 2 for 2.9.
  EXPECT_EQ(Applied("AOPS=1,2.9")->GetOSC(0)->GetwfADDITIVE()->Harmonics[0].Harmonic, 2);
  // A text cannot make the audio thread evaluate thousands of operators a sample.
  std::string many = "FMOPS=1";
  // The loop leaves 5001 numbers, which is 2500 pairs before the limit applies. Below, substr(6)
  // cuts off "FMOPS=" so the same numbers serve for AOPS.
  for (int i = 0; i < 5000; ++i) many += ",1";
  EXPECT_EQ(Applied(many + ":AOPS=" + many.substr(6))->GetOSC(0)->GetwfFMSYNTH()->Data.size(), 64u);
  EXPECT_EQ(Applied("AOPS=" + many.substr(6))->GetOSC(0)->GetwfADDITIVE()->Harmonics.size(), 64u);
}

TEST(InstrumentText, LFOFields) {
  auto v = Applied("LFO=SINE,6,0.1,VOLUME,3.14");
  ASSERT_NE(v->GetLFO(), nullptr);
  EXPECT_EQ(v->GetLFO()->BoundControl, LFO_VOLUME);
  EXPECT_EQ(v->GetLFO()->Oscillator->Frequency, 6);
  EXPECT_EQ(v->GetLFO()->MaxDeviation, 0.1);
  EXPECT_EQ(v->GetLFO()->Oscillator->PulseWidth, 3.14);
  EXPECT_TRUE(v->GetLFO()->Oscillator->envelope->Enabled);
  EXPECT_EQ(v->GetLFO()->BoundVoice, v.get());

  EXPECT_EQ(Applied("LFO=SINE, 6, 0.1, VOLUME, 3.14")->GetLFO(), nullptr);  // fields keep spaces
  // A negative deviation and an unreadable pulse width each fall back to their own default without
  // spoiling the other fields.
  auto d = Applied("LFO=SINE,6,-1,VOLUME,x");
  ASSERT_NE(d->GetLFO(), nullptr);
  EXPECT_EQ(d->GetLFO()->MaxDeviation, 0.3);
  EXPECT_EQ(d->GetLFO()->Oscillator->PulseWidth, std::numbers::pi);
  // The waveform and control words work in lower case, while the unreadable frequency turns into
  // 80.
  auto f = Applied("LFO=noise,x,0.2,frequency,1");
  EXPECT_EQ(f->GetLFO()->Oscillator->Frequency, 80);
  EXPECT_EQ(f->GetLFO()->Oscillator->GetWaveform(), NOISE);
  EXPECT_EQ(f->GetLFO()->BoundControl, LFO_FREQUENCY);
  // Three fields are too few, so the key has no effect and no LFO is created.
  EXPECT_EQ(Applied("LFO=SINE,6,0.1")->GetLFO(), nullptr);

  // FREQMULT gives no control: an LFO the voice holds is removed.
  NewInstrument("LFO=SINE,6,0.1,FREQMULT,1")->Apply(*v);
  EXPECT_EQ(v->GetLFO(), nullptr);
  // Both sections naming an LFO: the second reconfigures the first.
  auto two = Applied("LFO=SINE,6,0.1,VOLUME,1;LFO=SQUARE,9,0.2,PULSEWIDTH,2");
  ASSERT_NE(two->GetLFO(), nullptr);
  EXPECT_EQ(two->GetLFO()->Oscillator->GetWaveform(), SQUARE);
  EXPECT_EQ(two->GetLFO()->Oscillator->Frequency, 9);
  EXPECT_EQ(two->GetLFO()->BoundControl, LFO_PULSEWIDTH);
}

TEST(InstrumentText, ApplyStartsFromACleanVoice) {
  auto v = Applied("HIPASS=200:LOPASS=5000");
  EXPECT_EQ(v->FilterCount(), 2u);
  // The filters come from different sections yet land in one list on the voice, which is why the
  // count is 2 per application.
  auto inst = NewInstrument("HIPASS=200;WAVE=SQUARE:LOPASS=100");
  inst->Apply(*v);
  inst->Apply(*v);
  EXPECT_EQ(v->FilterCount(), 2u);  // emptied first, not accumulated
  inst->Apply(*v, false);           // the renderer's form keeps what is there
  EXPECT_EQ(v->FilterCount(), 4u);

  // Disturbs what Apply must reset (deviations and the enabled flag) together with what it must
  // keep (frequency and voice volume).
  v->GetOSC(0)->dFrequency = 5;
  v->GetOSC(1)->dVolume = 1;
  v->SetFrequency(523);
  v->SetVolume(0.3);
  v->GetOSC(1)->Enabled = true;
  NewInstrument("WAVE=PULSE")->Apply(*v);
  EXPECT_EQ(v->GetOSC(0)->dFrequency, 0);
  EXPECT_EQ(v->GetOSC(1)->dVolume, 0);
  EXPECT_FALSE(v->GetOSC(1)->Enabled);
  EXPECT_EQ(v->GetOSC(0)->Frequency, 523);  // frequency and volume stay
  EXPECT_EQ(v->GetVolume(), 0.3);
  // Applying re-triggers: the envelope's time restarts.
  for (int i = 0; i < 50; ++i) v->GetAmplitude();
  EXPECT_GT(v->GetOSC(0)->envelope->offsetMS, 0);
  NewInstrument("WAVE=PULSE")->Apply(*v);
  EXPECT_EQ(v->GetOSC(0)->envelope->offsetMS, 0);
}

TEST(InstrumentPack, AppliesUpToTheFirstEmptyEntry) {
  auto a = NewVoice("a", 48000, SQUARE, 1);
  auto b = NewVoice("b", 48000, SQUARE, 1);
  auto pack = NewInstrumentPack();
  // -1, -1 and -2 are the "leave unchanged" values, so a gets only the waveform. The second entry
  // is the reverse: no instrument, but all three numbers.
  pack.Add(a, NewInstrument("WAVE=NOISE"), -1, -1, -2);
  pack.Add(b, nullptr, 330, 0.25, -0.5);
  pack.Apply();
  EXPECT_EQ(a->GetOSC(0)->GetWaveform(), NOISE);
  EXPECT_EQ(a->GetOSC(0)->Frequency, 440);  // -1 not applied
  EXPECT_EQ(a->GetVolume(), 1.0);
  EXPECT_EQ(a->GetPan(), 0.0);
  EXPECT_EQ(b->GetOSC(0)->Frequency, 330);
  EXPECT_EQ(b->GetVolume(), 0.25);
  EXPECT_EQ(b->GetPan(), -0.5);

  auto empty = NewInstrumentPack();
  // An entry with a null voice still takes a place, and Apply ends there. Voice a therefore keeps
  // NOISE from the first pack.
  empty.Add(nullptr, NewInstrument("WAVE=NOISE"), 100, 1, 0);
  empty.Add(a, NewInstrument("WAVE=SINE"), 100, 1, 0);
  empty.Apply();
  EXPECT_EQ(a->GetOSC(0)->GetWaveform(), NOISE);  // nothing applied

  auto full = NewInstrumentPack();
  // Nine entries offer 100 to 108 for the same voice. The eighth, 107, is the last one accepted
  // and also the last applied, so it wins.
  for (int i = 0; i < 9; ++i) full.Add(a, nullptr, 100 + i, -1, -2);
  EXPECT_EQ(full.Count, 8);  // a ninth entry is ignored
  full.Apply();
  EXPECT_EQ(a->GetOSC(0)->Frequency, 107);
}

}  // namespace
}  // namespace gq::sonnetide
