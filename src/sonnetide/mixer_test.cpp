/*
 * Exercises the mixer through its public calls and checks the samples, voice table, volume and
 * recorded bytes that result. The fixture pins the shared settings before making a mixer and
 * restores them after destroying it, so one test's settings do not leak into the next. Constant
 * supplies a voice of known level and Fill pulls one buffer, which turns expected output into
 * arithmetic: sum of levels x 0.75 x volume. Buffers are interleaved stereo, so n values advance
 * the voices by n / 2 frames. The last test runs fills against table changes made from a second
 * thread.
 */
#include "sonnetide/mixer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/settings/settings.h"
#include "sonnetide/instrument.h"

namespace gq::sonnetide {
namespace {

class MixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = {settings::BlueScreen.load(), settings::TemporaryMute.load()};
    savedRate_ = settings::SampleRate.load();
    savedVol_ = settings::MixerVolume.load();
    settings::BlueScreen = false;
    settings::TemporaryMute = false;
    settings::SampleRate = 48000;
    settings::MixerVolume = 0.5;
    // Made after the settings are in place, so construction already sees the test's values.
    mixer_ = NewMixer();
  }
  void TearDown() override {
    // Destroyed before the settings go back, so this mixer never runs under the restored values.
    mixer_.reset();
    settings::BlueScreen = saved_.first;
    settings::TemporaryMute = saved_.second;
    settings::SampleRate = savedRate_;
    settings::MixerVolume = savedVol_;
  }

  // A voice in the table playing a constant PCM level (after the envelope's first 100 frames).
  std::shared_ptr<Voice> Constant(const std::string& label, float level, int64_t port = -1) {
    // A port puts the voice at that table index through SetupVoice, which leaves its volume at 0;
    // the assignment to volume below makes both routes equally loud.
    auto v = port >= 0 ? mixer_->SetupVoice(0, port, label, "WAVE=CUSTOM")
                       : mixer_->CreateVoice(0, label);
    Oscillator* o = v->GetOSC(0);
    {
      auto l = v->Lock();
      o->SetWaveform(CUSTOM);
      o->Volume = 1;
      o->envelope->AllowSharpChange = true;
      o->Trigger();
      v->volume = 1;
    }
    EXPECT_TRUE(o->GetWfCUSTOM()->Stimulate(std::vector<float>(64, level), true, false, 48000));
    return v;
  }

  std::vector<float> Fill(size_t n) {
    // Prefilled with 7 so that a fill which leaves values untouched cannot pass for silence.
    std::vector<float> b(n, 7.0f);
    mixer_->FillStereo(b);
    return b;
  }

  std::unique_ptr<Mixer> mixer_;
  // First is BlueScreen, second is TemporaryMute.
  std::pair<bool, bool> saved_;
  int64_t savedRate_ = 0;
  double savedVol_ = 0;
};

TEST_F(MixerTest, EmptyTableOrBlueScreenGivesZerosAndAdvancesNothing) {
  EXPECT_EQ(Fill(64), std::vector<float>(64, 0.0f));
  auto v = mixer_->CreateVoice(0, "tone");
  v->GetOSC(0)->Volume = 1;
  v->SetFrequency(440);
  settings::BlueScreen = true;
  EXPECT_EQ(Fill(64), std::vector<float>(64, 0.0f));
  // A sample number still at 0 shows that the blue screen skips rendering altogether, rather than
  // rendering and discarding the result.
  EXPECT_EQ(v->GetOSC(0)->GetSampleNum(), 0.0);
  settings::BlueScreen = false;
  Fill(64);
  EXPECT_GT(v->GetOSC(0)->GetSampleNum(), 0.0);
}

TEST_F(MixerTest, SumTimesThreeQuartersTimesVolumeUnclipped) {
  Constant("a", 0.8f);
  Constant("b", 0.8f);
  // 400 values are 200 frames, enough to get past the envelope's first 100 before levels are
  // compared.
  Fill(400);
  const auto b = Fill(64);
  for (float x : b) EXPECT_FLOAT_EQ(x, 0.6f);  // 1.2 x 0.5
  settings::MixerVolume = 1.0;
  for (float x : Fill(64)) EXPECT_FLOAT_EQ(x, 1.2f);  // beyond 1: the device clips
  EXPECT_EQ(mixer_->GetVolume(), 1.0f);
}

// The match is on the exact label: neither a longer name nor a different letter case gets through.
TEST_F(MixerTest, TemporaryMuteLetsOnlyBeepThrough) {
  auto beep = Constant("beep", 0.4f);
  auto beep2 = Constant("beep2", 0.4f);
  auto Beep = Constant("Beep", 0.4f);
  settings::TemporaryMute = true;
  Fill(400);
  for (float x : Fill(16)) EXPECT_FLOAT_EQ(x, 0.4f * 0.75f * 0.5f);
  // The muted ones did not advance.
  EXPECT_EQ(beep2->GetOSC(0)->GetWfCUSTOM()->Waiting(), 1);
  EXPECT_EQ(Beep->GetOSC(0)->GetWfCUSTOM()->Waiting(), 1);
  EXPECT_EQ(beep->GetOSC(0)->GetWfCUSTOM()->Waiting(), 0);
}

TEST_F(MixerTest, MutedMixerStillAdvancesVoices) {
  auto v = mixer_->CreateVoice(0, "tone");
  NewInstrument("WAVE=SQUARE:VOLUME=1.0")->Apply(*v);
  v->AddNoteStream("L0 C4 D4 E4");
  mixer_->SetMute(true);
  EXPECT_TRUE(mixer_->IsMuted());
  for (float x : Fill(2 * 4000)) EXPECT_EQ(x, 0.0f);
  // L0 is taken at frame 1, C4 at frame 2 and D4 at frame 3002, as the shortest note lasts 3000
  // frames; E4 is not due until frame 6002, beyond the 4000 filled.
  EXPECT_EQ(v->NoteIndex, 3);  // L0, C4 and D4 taken while muted
}

TEST_F(MixerTest, InaudibleVoiceWithEnvelopeContributesIt) {
  auto v = mixer_->SetupVoice(0, 0, "psg0", "WAVE=SQUARE");
  ASSERT_FALSE(v->IsAudible());  // volume 0
  {
    auto l = v->Lock();
    v->ENV->AllowSharpChange = true;
    v->ENV->SetShape(13);
    v->ENV->SetFrequency(48000);  // one-sample ramps
    v->ENV->SetEnabled(true);
  }
  ASSERT_TRUE(v->IsAudible());    // volume 0 with ENV enabled counts as audible
  v->GetOSC(0)->Enabled = false;  // now only the envelope path is left
  ASSERT_FALSE(v->IsAudible());
  // Discards eight frames so that the ramp is over before the level is checked.
  Fill(16);
  for (float x : Fill(16)) EXPECT_FLOAT_EQ(x, 1.5f * 0.75f * 0.5f);
  v->ENV->Enabled = false;
  for (float x : Fill(16)) EXPECT_EQ(x, 0.0f);
}

TEST_F(MixerTest, ColourVoicesSoundOnlyThroughTheirUsers) {
  auto c = Constant("noise", 0.8f);
  // Without this flag the voice would give 0.8 x 0.75 x 0.5 = 0.3.
  c->SetIsColour(true);
  Fill(400);
  for (float x : Fill(16)) EXPECT_EQ(x, 0.0f);
}

TEST_F(MixerTest, TableOperations) {
  auto v = mixer_->SetupVoice(0, 10, "tone", "WAVE=SQUARE:VOLUME=1.0");
  ASSERT_NE(v, nullptr);
  RMachine* m = mixer_->Slot(0);
  // The count is the highest used index plus one, not the number of voices: one voice at index 10
  // gives 11.
  EXPECT_EQ(m->CountVoices, 11);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(m->Voices[i], nullptr);
  EXPECT_EQ(v->GetVolume(), 0.0);  // volume 0 whatever the instrument says
  EXPECT_EQ(v->GetOSC(0)->GetWaveform(), SQUARE);
  EXPECT_EQ(v->parent, mixer_.get());
  Fill(64);  // empty entries are skipped
  // Index 64 is one past the end of the table, and slot 1 does not exist; both give null.
  EXPECT_EQ(mixer_->SetupVoice(0, 64, "x", ""), nullptr);
  EXPECT_EQ(mixer_->SetupVoice(1, 3, "x", ""), nullptr);

  auto fresh = NewMixer();
  auto a = fresh->CreateVoice(0, "a");
  auto b = fresh->CreateVoice(0, "b");
  auto c = fresh->CreateVoice(0, "c");
  EXPECT_EQ(fresh->CreateVoice(0, "b"), b);  // found, not made again
  EXPECT_EQ(a->GetVolume(), 1.0);
  // Removal closes the gap: c moves from index 2 to 1 and the freed last entry becomes null.
  fresh->RemoveVoice(0, b);
  RMachine* t = fresh->Slot(0);
  EXPECT_EQ(t->CountVoices, 2);
  EXPECT_EQ(t->Voices[0], a);
  EXPECT_EQ(t->Voices[1], c);
  EXPECT_EQ(t->Voices[2], nullptr);
  EXPECT_EQ(fresh->DeleteVoice(0, "c"), c);
  EXPECT_EQ(fresh->DeleteVoice(0, "c"), nullptr);
  EXPECT_EQ(t->CountVoices, 1);
  // FindVoice scans all 64 entries, not only those below the count.
  auto far = NewVoice("far", 48000, SQUARE, 1);
  // Written straight into the table, so CountVoices stays at 1 and a search bounded by the count
  // would miss it.
  t->Voices[40] = far;
  EXPECT_EQ(fresh->FindVoice(0, "far"), far);
  EXPECT_EQ(fresh->FindVoice(0, "Far"), nullptr);
  EXPECT_EQ(fresh->FindVoice(1, "far"), nullptr);
  fresh->VoiceSetVolume("a", 0.25);
  EXPECT_EQ(fresh->VoiceGetVolume("a"), 0.25);
  EXPECT_EQ(fresh->VoiceGetVolume("nobody"), 0.0);
  // A full table takes no more.
  for (int i = 0; i < 80; ++i) fresh->CreateVoice(0, "v" + std::to_string(i));
  EXPECT_EQ(t->CountVoices, 64);
}

// Each step is 0.1 and stops exactly at 0 or 1. The loops run longer than needed (four more steps
// reach 1, ten go back to 0) to push against both limits.
TEST_F(MixerTest, VolumeSteps) {
  mixer_->VolumeUp();
  EXPECT_FLOAT_EQ(mixer_->GetVolume(), 0.6f);
  for (int i = 0; i < 10; ++i) mixer_->VolumeUp();
  EXPECT_EQ(mixer_->GetVolume(), 1.0f);
  for (int i = 0; i < 12; ++i) mixer_->VolumeDown();
  EXPECT_EQ(mixer_->GetVolume(), 0.0f);
  Fill(4);
  EXPECT_EQ(mixer_->GetVolume(), 0.5f);  // the fill takes the setting again
}

TEST_F(MixerTest, MixFunctions) {
  EXPECT_EQ(mixChannelsMonoSimple({}), 0.0f);
  EXPECT_FLOAT_EQ(mixChannelsMonoSimple({1, 1}), 1.5f);
  // The factor for two voices is -0.2 dB each: 10^(-0.4 / 20), about 0.955. The product is formed
  // in float before widening, to keep float rounding in the expected value.
  const float a = static_cast<float>(std::pow(10.0, static_cast<double>(2 * -0.2f) / 20.0));
  EXPECT_FLOAT_EQ(mixChannelsMono({0.5f, 0.25f}), 0.75f * a);
  EXPECT_EQ(mixChannelsMono({1, 1, 1}), 1.0f);  // clamped
  // The stereo sum is not clamped, unlike the mono one: the left side is about 1.91.
  const auto s = mixChannelsStereo({1, 1}, {0.5f, 0.5f});
  EXPECT_FLOAT_EQ(s[0], 2 * a);
  EXPECT_FLOAT_EQ(s[1], a);
}

std::vector<int16_t> ReadPCM(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<int16_t> out;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // The low byte comes first, and the cast restores the sign: bytes 01 80 form 0x8001, which is
    // -32767. An odd trailing byte is dropped by the loop condition.
    out.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
  }
  return out;
}

TEST_F(MixerTest, RecordingIsRawSixteenBitClamped) {
  const auto dir = std::filesystem::path(::testing::TempDir()) / "mixer_rec";
  std::filesystem::create_directories(dir);
  const auto file = dir / "audio.raw";
  Constant("a", 0.8f);
  Constant("b", 0.8f);
  Fill(400);
  ASSERT_TRUE(mixer_->StartRecording(file.string()));
  EXPECT_TRUE(mixer_->IsRecording());
  Fill(8);  // 0.6 each
  settings::MixerVolume = 1.0;
  Fill(4);  // 1.2: clamped to full scale instead of wrapping
  // A negative volume turns the same voices into -1.2, which reaches the lower limit; that is
  // -32767, symmetric with the upper one.
  settings::MixerVolume = -1.0;
  Fill(2);
  // Must precede the read, since samples may still sit in the stdio buffer while the recording is
  // open.
  mixer_->StopRecording();
  EXPECT_FALSE(mixer_->IsRecording());
  const auto pcm = ReadPCM(file);
  ASSERT_EQ(pcm.size(), 14u);
  // 0.6 x 32767 = 19660.2, stored as 19660.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(pcm[i], 19660);
  for (int i = 8; i < 12; ++i) EXPECT_EQ(pcm[i], 32767);
  for (int i = 12; i < 14; ++i) EXPECT_EQ(pcm[i], -32767);

  EXPECT_FALSE(mixer_->StartRecording((dir / "no" / "such" / "x.raw").string()));
  EXPECT_FALSE(mixer_->IsRecording());
  std::filesystem::remove_all(dir);
}

TEST_F(MixerTest, WriteErrorEndsTheRecordingNotTheFill) {
  ASSERT_TRUE(mixer_->StartRecording("/dev/full"));
  Constant("a", 0.5f);
  // On Linux /dev/full opens normally but fails writes for lack of space. Buffering can delay the
  // error, so up to four fills of 16,384 bytes each are tried.
  for (int i = 0; i < 4 && mixer_->IsRecording(); ++i) Fill(8192);
  EXPECT_FALSE(mixer_->IsRecording());
  Fill(64);
}

// The audio thread fills while another thread adds, removes and reconfigures voices.
TEST_F(MixerTest, ChangesWhileFillingAreSafe) {
  std::atomic<bool> stop{false};
  // Declared after stop, so its destructor joins the thread while stop still exists.
  std::jthread audio([&] {
    std::vector<float> b(512);
    // Paced like a device callback: a fill loop with no gap would keep the engine lock to itself.
    while (!stop.load()) {
      mixer_->FillStereo(b);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
  auto inst =
      NewInstrument("WAVE=SAWTOOTH:VOLUME=1:LFO=SINE,6,0.1,FREQUENCY,1:HIPASS=100:LOPASS=900");
  for (int i = 0; i < 150; ++i) {
    // Seven names against twelve indexes have no common cycle, so a name keeps coming back at a
    // different index while its older voice may still be in the table.
    const std::string name = "v" + std::to_string(i % 7);
    auto v = mixer_->SetupVoice(0, i % 12, name, "WAVE=SQUARE:VOLUME=1.0");
    v->SetVolume(1);
    inst->Apply(*v);
    v->AddNoteStream("T200 L0 C4 D E F G");
    v->AddNoteStream("+A B");
    v->AddInstrumentChange("WAVE=NOISE:LOPASS=400");
    // Offsets 0 and 3 never meet modulo 7, so a voice is not given its own name as colour; the
    // lookup may also find nothing.
    if (auto other = mixer_->FindVoice(0, "v" + std::to_string((i + 3) % 7))) {
      v->SetColour(other);
      v->SetColourRatio(0.5f);
    }
    v->GetOSC(0)->GetWfCUSTOM()->Stimulate({0.1f, 0.2f}, false, false, 22050);
    if (i % 3 == 0) mixer_->DeleteVoice(0, name);
    if (i % 5 == 0) mixer_->CreateVoice(0, "extra" + std::to_string(i));
  }
  // Has to be set before the scope ends, or the join would wait forever. There are no value
  // checks: the test passes by finishing without a crash or deadlock.
  stop = true;
}

}  // namespace
}  // namespace gq::sonnetide
