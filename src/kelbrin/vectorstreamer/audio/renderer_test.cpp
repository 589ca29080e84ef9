/*
 * Checks the renderer through its observable results: WAV bytes, sample counts, voice strings, and
 * the state of a voice after each call. The voice tests queue words with AddNoteStream and call
 * GetAmplitude once per tick, so their loops depend on the exact length of each note and rest.
 * Those lengths come from a global tempo setting, which the fixture pins for the test and then
 * puts back.
 */
#include "kelbrin/vectorstreamer/audio/renderer.h"

#include <gtest/gtest.h>

#include "core/settings/settings.h"
#include "core/types/token_list.h"
#include "sonnetide/instrument.h"

namespace gq::audio {
namespace {

using namespace std::chrono_literals;

types::TokenPtr Word(const std::string& w) { return types::NewToken(types::TokenType::WORD, w); }

types::TokenPtr List(std::vector<types::TokenPtr> items) {
  auto t = std::make_shared<types::Token>();
  t->Type = types::TokenType::LIST;
  t->List = types::NewTokenList();
  for (auto& i : items) t->List->Push(i);
  return t;
}

// Skips the 44-byte header and joins two bytes, low one first. The unsigned casts stop a low byte
// of 0x80 or more from spreading its sign into the high byte; the final cast restores the sample's
// sign.
int16_t SampleAt(const std::string& wav, size_t i) {
  return static_cast<int16_t>(static_cast<unsigned char>(wav[44 + 2 * i]) |
                              static_cast<unsigned char>(wav[45 + 2 * i]) << 8);
}

uint32_t U32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

TEST(Renderer, BeepAsWavBytes) {
  const std::string wav = SimpleWaveSound(sonnetide::SQUARE, 933, 44100, 100ms);
  // The period is 22,675 ns, so 100 ms holds 4,410 samples: 8,820 bytes plus the 44 of the header.
  ASSERT_EQ(wav.size(), 8864u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(U32(wav, 4), 8856u);
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(U32(wav, 16), 16u);
  // One 32-bit read covers two 16-bit fields, the first in the low half. The check at 32 does the
  // same with the 2-byte frame size and the 16 bits per sample.
  EXPECT_EQ(U32(wav, 20), 1u | (1u << 16));  // PCM, one channel
  EXPECT_EQ(U32(wav, 24), 44100u);
  EXPECT_EQ(U32(wav, 28), 88200u);
  EXPECT_EQ(U32(wav, 32), 2u | (16u << 16));
  EXPECT_EQ(wav.substr(36, 4), "data");
  EXPECT_EQ(U32(wav, 40), 8820u);
  int16_t peak = 0;
  for (size_t i = 0; i < 4410; ++i) peak = std::max<int16_t>(peak, std::abs(SampleAt(wav, i)));
  EXPECT_LE(peak, 16383);
  // The lower bound shows that the tone gets close to full level within its 100 ms.
  EXPECT_GT(peak, 16000);
  // The same square tone twice gives the same bytes; noise differs.
  EXPECT_EQ(SimpleWaveSound(sonnetide::SQUARE, 933, 44100, 100ms), wav);
  EXPECT_NE(SimpleWaveSound(sonnetide::NOISE, 933, 44100, 100ms),
            SimpleWaveSound(sonnetide::NOISE, 933, 44100, 100ms));
}

TEST(Renderer, SampleCountsAndScale) {
  auto o = sonnetide::NewOscillator("osc0", sonnetide::SINE, 440, 44100, true);
  EXPECT_EQ(SamplesForDuration(*o, 1s).size(), 44101u);  // tps truncated to 22,675
  EXPECT_EQ(SamplesForDuration(*o, 100ms).size(), 4410u);
  auto h = sonnetide::NewOscillator("osc0", sonnetide::SINE, 440, 22050, true);
  // Truncation does not always add a sample: the period here is 45,351 ns, which fits 22,050 times
  // into a second.
  EXPECT_EQ(SamplesForDuration(*h, 1s).size(), 22050u);
  // The rates and durations that would divide by zero or count negatively give nothing.
  auto z = sonnetide::NewOscillator("osc0", sonnetide::SINE, 440, 0, true);
  EXPECT_TRUE(SamplesForDuration(*z, 1s).empty());
  EXPECT_TRUE(Generate(sonnetide::SINE, 440, 2'000'000'000, 1s).empty());
  EXPECT_TRUE(Generate(sonnetide::SINE, 440, 44100, -1s).empty());
  EXPECT_TRUE(Generate(sonnetide::BITPOP, 440, 44100, 1s).empty());
  // 10 us is shorter than one sample period, so no samples are made and only a header with zero
  // data size remains.
  const std::string empty = SimpleWaveSound(sonnetide::SINE, 440, 44100, 10us);
  ASSERT_EQ(empty.size(), 44u);
  EXPECT_EQ(U32(empty, 4), 36u);
  EXPECT_EQ(U32(empty, 40), 0u);
  // A sine at full level: 1.0 is written as 16,383 and -1.0 as -16,383.
  const std::string sine = SimpleWaveSound(sonnetide::SINE, 441, 44100, 1s);
  int16_t hi = 0, lo = 0;
  for (size_t i = 0; i < 44100; ++i) {
    hi = std::max(hi, SampleAt(sine, i));
    lo = std::min(lo, SampleAt(sine, i));
  }
  EXPECT_EQ(hi, 16383);
  EXPECT_EQ(lo, -16383);
}

TEST(Renderer, VoiceStreams) {
  struct Case {
    types::TokenPtr notes;
    std::vector<std::string> want;
  };
  // The cases cover a plain word, lists without chords, uneven chords, a lower-case note, control
  // words shared by all voices, an empty word, and an empty chord, which still yields one rest.
  const std::vector<Case> cases = {
      {Word("C"), {"C"}},
      {List({Word("C"), Word("E"), Word("G")}), {"C E G "}},
      {List({List({Word("C"), Word("E")}), List({Word("D"), Word("F"), Word("G")})}),
       {"C D ", "E F ", "R G "}},
      {List({Word("c"), Word("R"), List({Word("E"), Word("G")})}), {"c R E ", "R R G "}},
      {List({}), {""}},
      {List({Word("C"), Word("D"), List({Word("E"), Word("G")}), Word("R"), Word("T120")}),
       {"C D E R T120 ", "R R G R T120 "}},
      {List({Word("bogus"), List({Word("E"), Word("G")})}), {"bogus E ", "R G "}},
      {List({Word(""), List({Word("E"), Word("G")})}), {" E ", " G "}},
      {List({List({}), Word("L5")}), {"R L5 "}},
  };
  for (const Case& c : cases) EXPECT_EQ(GetVoiceStreams(*c.notes), c.want);
  // One huge chord is spread over at most 64 voices.
  std::vector<types::TokenPtr> chord;
  for (int i = 0; i < 10000; ++i) chord.push_back(Word("C"));
  // All 1,000 entries point to the same chord token. Without the cap this input would produce
  // 10,000 strings.
  std::vector<types::TokenPtr> words(1000, List(chord));
  const auto streams = GetVoiceStreams(*List(words));
  EXPECT_EQ(streams.size(), kMaxVoiceStreams);
}

class RenderVoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = settings::DefaultMusicTempo.load();
    // At 120 a 32nd note is 44100 / (120 / 8) = 2,940 samples, the base figure of the tests below.
    settings::DefaultMusicTempo = 120;
  }
  void TearDown() override { settings::DefaultMusicTempo = saved_; }
  int64_t saved_ = 120;
};

TEST_F(RenderVoiceTest, LengthsFollowTheMusicTempoInWholeCycles) {
  auto v = audio::NewVoice("notes", 44100, sonnetide::SQUARE, 1);
  EXPECT_EQ(v->TicksForNoteLength(7), 2940 * 16);
  v->SetFrequency(441);  // a cycle of 100 samples
  EXPECT_EQ(v->TicksForNoteLengthFreq(7), 47000);
  // The remainder of a negative length is negative, which selects the single 32nd instead of
  // indexing the table.
  EXPECT_EQ(v->TicksForNoteLength(-3), 2940);
  settings::DefaultMusicTempo = 255;
  // 255 / 8 is 31 in whole numbers, and 44100 / 31 is 1,422.
  EXPECT_EQ(v->TicksForNoteLength(0), 1422);
  // Tempos below 8, and a frequency above the rate, would divide by zero.
  settings::DefaultMusicTempo = 3;
  EXPECT_EQ(v->TicksForNoteLength(0), 44100);
  // 0 is first raised to 1 by the setting's clamp, and the beat, 1 / 8, is then held at 1 as well.
  settings::DefaultMusicTempo = 0;
  EXPECT_EQ(v->TicksForNoteLength(0), 44100);
  v->SetFrequency(100000);
  EXPECT_GT(v->TicksForNoteLengthFreq(0), 0);
  v->SetFrequency(0);
  EXPECT_GT(v->TicksForNoteLengthFreq(0), 0);
}

TEST_F(RenderVoiceTest, NoteWords) {
  auto v = audio::NewVoice("notes", 44100, sonnetide::SQUARE, 1);
  sonnetide::NewInstrument("WAVE=SQUARE:VOLUME=1.0")->Apply(*v, false);
  v->AddNoteStream("V50 L0 C4 R3 D4 T240 E4");
  v->GetAmplitude();  // V50
  EXPECT_DOUBLE_EQ(v->NoteVolume, 0.5);
  EXPECT_TRUE(v->Active);
  v->GetAmplitude();  // L0
  v->GetAmplitude();  // C4: one 32nd rounded down to whole cycles of 261.6 Hz
  EXPECT_DOUBLE_EQ(v->GetOSC(0)->Frequency, 261.6);
  EXPECT_EQ(v->GetVolume(), 0.5);
  const int64_t cNote = v->TicksForNoteLengthFreq(0);
  // 44100 / 261.6 is cut to a cycle of 168, and 17 of those fit into 2,940, so the note lasts
  // 2,856 samples.
  EXPECT_EQ(cNote % 168, 0);
  // Starts at 1 because the call that read C4 was already the note's first tick. After the loop
  // the count is back at 0 and the next call reads R3.
  for (int64_t i = 1; i < cNote; ++i) v->GetAmplitude();
  v->GetAmplitude();  // R3: a rest of four 32nds that silences
  EXPECT_TRUE(v->NoteIsRest);
  EXPECT_FALSE(v->Active);
  EXPECT_EQ(v->GetVolume(), 0.0);
  for (int64_t i = 1; i < 4 * 2940; ++i) v->GetAmplitude();
  v->GetAmplitude();  // D4 restores the note volume
  EXPECT_DOUBLE_EQ(v->GetOSC(0)->Frequency, 293.7);
  EXPECT_EQ(v->GetVolume(), 0.5);
  for (int64_t i = 1; i < v->TicksForNoteLengthFreq(0); ++i) v->GetAmplitude();
  v->GetAmplitude();  // T240: the tempo word changes no length
  EXPECT_EQ(v->Tempo, 240);
  // Lengths still follow the setting of 120, not the 240 just stored in Tempo.
  EXPECT_EQ(v->TicksForNoteLength(0), 2940);

  struct Case {
    const char* word;
    bool rest;
    bool note;
  };
  for (const Case& c : {Case{"R", true, false}, Case{"R9", true, false}, Case{"R10", false, false},
                        Case{"r", false, false}, Case{"C", false, true}, Case{"C#4", false, true},
                        Case{"Db", false, true}, Case{"G8", false, true}, Case{"H", false, false},
                        Case{"C9", false, false}, Case{"C##", false, false}}) {
    auto w = audio::NewVoice("notes", 44100, sonnetide::SQUARE, 1);
    // 1 Hz serves as a marker: a word accepted as a note changes it, and a rest or an unknown word
    // leaves it alone. A new voice for each case keeps the results independent.
    w->SetFrequency(1);
    w->AddNoteStream(c.word);
    w->GetAmplitude();
    EXPECT_EQ(w->NoteIsRest, c.rest) << c.word;
    EXPECT_EQ(w->GetOSC(0)->Frequency != 1, c.note) << c.word;
  }
  auto z = audio::NewVoice("notes", 44100, sonnetide::SQUARE, 1);
  z->AddNoteStream("V150 V0 T0");
  z->GetAmplitude();
  EXPECT_EQ(z->NoteVolume, 1.0);
  z->GetAmplitude();
  EXPECT_EQ(z->NoteVolume, 0.0);
  // V0 sets the level to zero but, unlike a rest, leaves the voice active.
  EXPECT_TRUE(z->Active);
  z->GetAmplitude();  // T0 holds its divisor at 1
  EXPECT_EQ(z->Tempo, 0);
}

TEST_F(RenderVoiceTest, ApplyDoesNotClear) {
  auto v = audio::NewVoice("notes", 44100, sonnetide::SQUARE, 1);
  auto inst = sonnetide::NewInstrument("HIPASS=100");
  inst->Apply(*v, false);
  inst->Apply(*v, false);
  EXPECT_EQ(v->FilterCount(), 2u);
  v->AddNoteStream("L0 C4");
  v->AddInstrumentChange("WAVE=SINE:LOPASS=300");
  // L0 takes one call and C4 lasts 2,856, so 4,000 calls are enough to reach the queued instrument
  // change, whose filter joins the first two.
  for (int i = 0; i < 4000; ++i) v->GetAmplitude();
  EXPECT_EQ(v->FilterCount(), 3u);
}

}  // namespace
}  // namespace gq::audio
