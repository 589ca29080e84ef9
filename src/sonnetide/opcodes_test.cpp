/*
 * Drives voices through the Mixer form of ExecuteOpcode and checks both the returned word and the
 * state of the voice behind it. The fixture puts voices at entries 3 and 5 of slot 0; other
 * entries serve as empty ones or take a voice that a test adds. The last test renders audio to
 * show that a series of sets sounds a note and that the envelope ends it.
 */
#include "sonnetide/opcodes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/settings/settings.h"
#include "sonnetide/envelope.h"
#include "sonnetide/lfo.h"
#include "sonnetide/mixer.h"
#include "sonnetide/oscillator.h"
#include "sonnetide/voice.h"

namespace gq::sonnetide {
namespace {

class Opcodes : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stored before the mixer and its voices are built; the beep test counts on 48 frames per
    // millisecond.
    settings::SampleRate.store(48000);
    settings::BlueScreen.store(false);
    mixer = NewMixer();
    v3 = mixer->SetupVoice(0, 3, "three", "WAVE=SQUARE:VOLUME=1.0:ADSR=0,0,100,1");
    v5 = mixer->SetupVoice(0, 5, "five", "WAVE=SINE:VOLUME=1.0");
  }
  // The settings are global, so BlueScreen is set to true again for tests that run later in the
  // same process.
  void TearDown() override { settings::BlueScreen.store(true); }
  uint64_t Op(int64_t voice, int64_t op, uint64_t w) {
    return ExecuteOpcode(*mixer, 0, voice, op, w);
  }
  std::unique_ptr<Mixer> mixer;
  std::shared_ptr<Voice> v3, v5;
};

TEST_F(Opcodes, SetsAndGetsInTheirEncodings) {
  // A set hands back the word it was given, while the get below must replace the unrelated 12345.
  EXPECT_EQ(Op(3, RF_setVolume, FloatWord(0.5)), FloatWord(0.5));
  EXPECT_DOUBLE_EQ(v3->volume, 0.5);
  EXPECT_EQ(Op(3, RF_getVolume, 12345), FloatWord(0.5));
  // The opcode is taken modulo 256.
  Op(3, RF_setVolume + 256, FloatWord(0.25));
  EXPECT_DOUBLE_EQ(v3->volume, 0.25);

  Op(3, RF_setFrequency, FloatWord(933.0));
  EXPECT_EQ(Op(3, RF_getFrequency, 0), FloatWord(933.0));

  Op(3, RF_setEnvelopeAttack, 7);
  EXPECT_EQ(Op(3, RF_getEnvelopeAttack, 0), 7u);
  EXPECT_EQ(v3->GetOSC(0)->GetEnvelope()->Attack, 7);

  Op(3, RF_setPan, FloatWord(-0.5));
  EXPECT_EQ(Op(3, RF_getPan, 0), FloatWord(-0.5));
  // Any non-zero word enables and reads back as 1, not 9. The second read starts from 5 to prove
  // that the 0 is really written.
  Op(3, RF_setEnabled, 9);
  EXPECT_EQ(Op(3, RF_getEnabled, 0), 1u);
  Op(3, RF_setEnabled, 0);
  EXPECT_EQ(Op(3, RF_getEnabled, 5), 0u);
  Op(3, RF_setColourRatio, FloatWord(0.5));
  EXPECT_EQ(Op(3, RF_getColourRatio, 0), FloatWord(0.5));
  EXPECT_EQ(Op(3, RF_initFunc, 0), 1u);
  EXPECT_DOUBLE_EQ(v3->volume, 0);
}

TEST_F(Opcodes, OutOfRangeAndEmptyReturnTheWordUnchanged) {
  struct Case {
    int64_t voice, op;
  };
  // 64 and -1 lie outside the table and 7 is empty; 20 is just past the last get, 19, and 200 is
  // past the last set, 147.
  for (const Case c : {Case{64, RF_setVolume}, Case{-1, RF_setVolume}, Case{7, RF_setVolume},
                       Case{3, 20}, Case{3, 200}}) {
    EXPECT_EQ(Op(c.voice, c.op, 0xABCD), 0xABCDu) << c.voice << " " << c.op;
  }
  // A voice without an LFO keeps the word on the LFO gets.
  EXPECT_EQ(Op(3, RF_getLFOFreq, 77), 77u);
}

TEST_F(Opcodes, ColourByIndex) {
  EXPECT_EQ(Op(3, RF_getColour, 42), 42u);  // no colour: nothing written
  Op(3, RF_setColour, 5);
  EXPECT_EQ(v3->GetColour(), v5);
  EXPECT_EQ(Op(3, RF_getColour, 0), 5u);
  // The colour voice leaves the table: 999.
  mixer->SetupVoice(0, 5, "other", "WAVE=SINE");
  EXPECT_EQ(Op(3, RF_getColour, 0), 999u);
  Op(3, RF_setColour, 70);
  EXPECT_EQ(v3->GetColour(), nullptr);
  // Set again first, so that the next line has a colour to clear.
  Op(3, RF_setColour, 5);
  Op(3, RF_setColour, 9);  // an empty entry clears it too
  EXPECT_EQ(v3->GetColour(), nullptr);
}

TEST_F(Opcodes, EnvShapeFreqIgnoresNonPositive) {
  ASSERT_TRUE(v3->ENV);
  Op(3, RF_setEnvShapeFreq, FloatWord(10.0));
  EXPECT_FLOAT_EQ(v3->ENV->frequency, 10.0f);
  // Both words fail the f > 0 test, so the earlier 10 must survive them.
  Op(3, RF_setEnvShapeFreq, FloatWord(0.0));
  Op(3, RF_setEnvShapeFreq, FloatWord(-4.0));
  EXPECT_FLOAT_EQ(v3->ENV->frequency, 10.0f);
}

// The machine beep's seven sets sound the voice, and the 100 ms sustain ends it.
TEST_F(Opcodes, BeepSequenceSoundsAboutOneHundredMilliseconds) {
  auto beep = mixer->SetupVoice(0, 2, "beep", "WAVE=SQUARE:VOLUME=1.0:ADSR=0,0,100,1");
  Op(2, RF_setVolume, FloatWord(0.0));
  Op(2, RF_setEnvelopeAttack, 0);
  Op(2, RF_setEnvelopeDecay, 0);
  Op(2, RF_setEnvelopeSustain, 100);
  Op(2, RF_setEnvelopeRelease, 1);
  Op(2, RF_setFrequency, FloatWord(933.0));
  Op(2, RF_setVolume, FloatWord(1.0));
  auto peak = [&](int ms) {
    // Two floats per frame at 48 frames per millisecond make 4800 floats for 50 ms. Each call
    // renders the next stretch, so the three calls below cover 0 to 50, 50 to 120 and 120 to 170
    // ms.
    std::vector<float> b(static_cast<size_t>(48 * ms * 2));
    mixer->FillStereo(b);
    float p = 0;
    for (float s : b) p = std::max(p, std::fabs(s));
    return p;
  };
  EXPECT_GT(peak(50), 0.05f);
  peak(70);  // into the release
  // This stretch starts after the 100 ms sustain and the 1 ms release, so the output must be
  // exactly zero and not merely quiet.
  EXPECT_EQ(peak(50), 0.0f);
}

}  // namespace
}  // namespace gq::sonnetide
