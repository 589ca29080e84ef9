#include <gtest/gtest.h>

#include "sonnetide/instrument.h"
#include "sonnetide/voice.h"

namespace gq::sonnetide {
namespace {

std::shared_ptr<Voice> Voice48k() {
  auto v = NewVoice("tone", 48000, SQUARE, 1);
  NewInstrument("WAVE=SQUARE:VOLUME=1.0")->Apply(*v);
  return v;
}

// Frames until the stream takes its next token after the current one.
void Step(Voice& v, int64_t frames) {
  for (int64_t i = 0; i < frames; ++i) v.GetAmplitude();
}

TEST(NoteStream, Tokenising) {
  struct Case {
    const char* text;
    std::vector<std::string> tokens;
  };
  const std::vector<Case> cases = {
      {"C4 D#5 E", {"C4", "D#5", "E"}},
      {"T120V50", {"T120", "V50"}},
      {"C4 4", {"C44"}},
      {"Cb", {"Cb"}},
      {"c d e", {"cde"}},
      {"R;L5;C", {"R", "L5", "C"}},
      {"xyz C", {"xyz", "C"}},
  };
  for (const Case& c : cases) {
    auto v = Voice48k();
    v->AddNoteStream(c.text);
    EXPECT_EQ(v->GetNotes(), c.tokens) << c.text;
  }
  auto v = Voice48k();
  v->AddNoteStream("C D");
  Step(*v, 3);
  v->AddNoteStream("+E");  // appends and restarts from the first token
  EXPECT_EQ(v->GetNotes(), (std::vector<std::string>{"C", "D", "E"}));
  EXPECT_EQ(v->NoteIndex, 0);
  EXPECT_EQ(v->TickCount, 0);
}

TEST(NoteStream, NoteLengthsAtTheDefaultTempo) {
  auto v = Voice48k();
  v->AddNoteStream("C4 D4");
  EXPECT_EQ(v->ticksPer32nd, 3000);
  v->GetAmplitude();
  EXPECT_DOUBLE_EQ(v->GetOSC(0)->Frequency, 261.6);
  EXPECT_DOUBLE_EQ(v->GetOSC(1)->Frequency, 261.6);
  EXPECT_EQ(v->NoteIndex, 1);
  Step(*v, 47999);
  EXPECT_EQ(v->NoteIndex, 1);  // a half note: 48,000 frames
  v->GetAmplitude();
  EXPECT_EQ(v->NoteIndex, 2);
  EXPECT_DOUBLE_EQ(v->GetOSC(0)->Frequency, 293.7);
  // The last note sounds for one frame of stream time, then the list empties.
  Step(*v, 48000);
  EXPECT_TRUE(v->GetNotes().empty());
  EXPECT_EQ(v->NoteIndex, 0);
  EXPECT_DOUBLE_EQ(v->GetOSC(0)->Frequency, 293.7);
}

TEST(NoteStream, LengthOctaveVolumeAndTempoTokens) {
  auto v = Voice48k();
  v->AddNoteStream("L5 C D");
  v->GetAmplitude();  // L5 costs one frame
  EXPECT_EQ(v->NoteLength, 5);
  v->GetAmplitude();  // C
  Step(*v, 24000);
  EXPECT_EQ(v->NoteIndex, 3);  // D taken after a quarter note

  struct Case {
    const char* text;
    int64_t frames;
    int64_t prevOctave;
    double volume;
    double freq;
  };
  const std::vector<Case> cases = {
      {"O5 C", 2, 5, 1, 523.3}, {"C2 D", 48002, 2, 1, 73.42}, {"V50", 1, 3, 0.5, 440},
      {"V250", 1, 3, 1.0, 440}, {"V010", 1, 3, 0.08, 440},    {"R4 c d e", 3, 3, 1, 440},
      {"H C9", 2, 3, 1, 440},
  };
  for (const Case& c : cases) {
    auto w = Voice48k();
    w->AddNoteStream(c.text);
    Step(*w, c.frames);
    EXPECT_EQ(w->PrevOctave, c.prevOctave) << c.text;
    EXPECT_DOUBLE_EQ(w->GetVolume(), c.volume) << c.text;
    EXPECT_DOUBLE_EQ(w->GetOSC(0)->Frequency, c.freq) << c.text;
  }
}

TEST(NoteStream, TempoNumbers) {
  struct Case {
    const char* text;
    int64_t tempo;
    int64_t ticks;
  };
  for (const Case& c : {Case{"T60", 60, 6000}, Case{"T0120", 80, 4500}, Case{"T123", 123, 3000},
                        Case{"T99999999999", 2147483647, 1}}) {
    auto v = Voice48k();
    v->AddNoteStream(c.text);
    v->GetAmplitude();
    EXPECT_EQ(v->Tempo, c.tempo) << c.text;
    EXPECT_EQ(v->ticksPer32nd, c.ticks) << c.text;
  }
  // Tempos 0 to 3 (and the malformed T09, which reads 0) have no beat: they are ignored.
  for (const char* t : {"T0 C4 D4", "T3 C4 D4", "T09 C4 D4"}) {
    auto v = Voice48k();
    v->AddNoteStream(t);
    Step(*v, 100);
    EXPECT_EQ(v->Tempo, 120) << t;
    EXPECT_EQ(v->ticksPer32nd, 3000) << t;
  }
  // A tempo so high that a thirty-second note would last no frame holds at one frame.
  auto fast = Voice48k();
  fast->AddNoteStream("T99999999999 L0 C4 D4 E4");
  Step(*fast, 6);
  EXPECT_TRUE(fast->GetNotes().empty());
}

TEST(NoteStream, RestsAndInstrumentChanges) {
  auto v = Voice48k();
  v->AddNoteStream("L0 C4 R E4");
  Step(*v, 2 + 3000);
  EXPECT_EQ(v->NoteIndex, 3);  // the rest took one note length
  EXPECT_DOUBLE_EQ(v->GetOSC(0)->Frequency, 261.6);

  v->AddNoteStream("L0 C4 D4");
  v->AddInstrumentChange("WAVE=NOISE");
  EXPECT_EQ(v->GetOSC(0)->GetWaveform(), SQUARE);  // queued
  Step(*v, 2 + 3000 + 3000 + 1);
  EXPECT_EQ(v->GetOSC(0)->GetWaveform(), NOISE);

  auto silent = Voice48k();
  silent->AddInstrumentChange("WAVE=PULSE");
  EXPECT_EQ(silent->GetOSC(0)->GetWaveform(), PULSE);  // applied at once
  EXPECT_EQ(silent->TicksForNoteLength(17), silent->ticksPer32nd * 16);
  EXPECT_EQ(silent->TicksForNoteLength(-3), silent->ticksPer32nd);
}

}  // namespace
}  // namespace gq::sonnetide
