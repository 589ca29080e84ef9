/*
 * Runs a SoundPod on a test sink and checks what its operations leave in slot 0's voices: queue
 * lengths, volumes, frequencies and samples. The fixture starts the pod and then sets up the
 * voices by label, so later calls can find them through the mixer. Nothing renders in these tests,
 * so a queued buffer stays until an operation drops it, and the counts are exact. Click timing
 * reads a clock the test moves by hand, while tone ends and music waits run in real time.
 */
#include "kelbrin/clientperipherals/sound_pod.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "core/settings/settings.h"
#include "sonnetide/oscillator.h"
#include "sonnetide/voice.h"
#include "sonnetide/waveform.h"
#include "utils/testing/wait_until.h"

namespace gq::kelbrin::clientperipherals {
namespace {

using namespace std::chrono_literals;
constexpr const char* kCustom = "WAVE=CUSTOM:VOLUME=1.0:ADSR=0,0,0,0";

class Pod : public ::testing::Test {
 protected:
  void SetUp() override {
    settings::SampleRate.store(48000);
    pod = std::make_unique<SoundPod>([this] { return now.load(); });
    sink = std::make_shared<sonnetide::driver::Sink>();
    ASSERT_TRUE(pod->StartAudio(sink));
    auto& m = pod->GetMixer();
    m.SetupVoice(0, 0, "tone", "WAVE=SAWTOOTH:VOLUME=1.0:ADSR=0,0,1,1");
    m.SetupVoice(0, 1, "beep", "WAVE=SQUARE:VOLUME=1.0:ADSR=0,0,100,1");
    // Ports 0 and 1 belong to "tone" and "beep", so the six sample voices take 2 to 7.
    int port = 2;
    for (const char* l : {"speaker", "cassette", "musicl", "musicr", "speaker1", "speaker15"}) {
      m.SetupVoice(0, port++, l, kCustom);
    }
  }
  std::shared_ptr<sonnetide::Voice> V(const std::string& l) {
    return pod->GetMixer().FindVoice(0, l);
  }
  // The label must be one that SetUp created, because a missing voice is dereferenced here
  // unchecked.
  int64_t Waiting(const std::string& l) { return V(l)->GetOSC(0)->GetWfCUSTOM()->Waiting(); }
  // Each call queues one buffer of a single sample, so n is the number of waiting buffers and not
  // of samples.
  void Fill(const std::string& l, int n) {
    for (int i = 0; i < n; ++i)
      V(l)->GetOSC(0)->GetWfCUSTOM()->Stimulate({0.1f}, false, false, 48000);
  }

  // Declared before pod and therefore destroyed after it, since the pod's clock lambda reads this
  // value through the fixture. It counts nanoseconds and starts at 1000 seconds.
  std::atomic<int64_t> now{1'000'000'000'000};
  std::unique_ptr<SoundPod> pod;
  std::shared_ptr<sonnetide::driver::Sink> sink;
};

TEST_F(Pod, WaveBuffersReachTheirVoicesByChannel) {
  EXPECT_TRUE(sink->Running());
  settings::SpeakerVolume[0].store(0.5);
  // The speaker drops what waits; the cassette only when more than two wait.
  Fill("speaker", 3);
  // The three waiting buffers go and the new one stays, hence 1; the same call sets the voice's
  // volume from the slot's setting.
  pod->PassWaveBuffer(0, 0, {1, 2}, false, 48000);
  EXPECT_EQ(Waiting("speaker"), 1);
  EXPECT_DOUBLE_EQ(V("speaker")->volume, 0.5);
  Fill("cassette", 3);
  // Three waiting is more than two, so they are dropped and 1 remains. One more Fill makes 2,
  // which is within the limit, so the next pass appends and gives 3.
  pod->PassWaveBuffer(0, 1, {1, 2}, false, 48000);
  EXPECT_EQ(Waiting("cassette"), 1);
  Fill("cassette", 1);
  pod->PassWaveBuffer(0, 1, {1, 2}, false, 48000);
  EXPECT_EQ(Waiting("cassette"), 3);
  // The machine has no "speaker0": channel 16 plays on "speaker", 17 to 31 on speaker1..15.
  Fill("speaker1", 2);
  pod->PassWaveBuffer(0, 17, {1}, false, 48000);
  pod->PassWaveBuffer(0, 31, {1}, false, 48000);
  EXPECT_EQ(Waiting("speaker1"), 1);
  EXPECT_EQ(Waiting("speaker15"), 1);
  Fill("speaker", 2);
  pod->PassWaveBuffer(0, 16, {1, 2, 3}, false, 48000);
  EXPECT_EQ(Waiting("speaker"), 1);
  // Channels between the cassette and the turtle range, above that range, and below zero must
  // leave both queues as they were.
  for (int ch : {2, 15, 32, 40, -1}) pod->PassWaveBuffer(0, ch, {1}, false, 48000);
  EXPECT_EQ(Waiting("speaker"), 1);
  EXPECT_EQ(Waiting("cassette"), 3);
}

TEST_F(Pod, MusicBuffersSplitByChannelCount) {
  // Seven samples do not divide into stereo pairs, yet each side still gets exactly one buffer.
  pod->PassMusicBuffer(0, {1, 2, 3, 4, 5, 6, 7}, false, 48000, 2);
  EXPECT_EQ(Waiting("musicl"), 1);
  EXPECT_EQ(Waiting("musicr"), 1);
  // A mono buffer goes to both sides, while a count of 3 below is queued on neither.
  pod->PassMusicBuffer(0, {1, 2}, false, 48000, 1);
  EXPECT_EQ(Waiting("musicl"), 2);
  EXPECT_EQ(Waiting("musicr"), 2);
  pod->PassMusicBuffer(0, {1, 2}, false, 48000, 3);
  EXPECT_EQ(Waiting("musicl"), 2);
}

TEST_F(Pod, MusicWaitEndsOnTimeoutAndOnStop) {
  // Three waiting buffers leave no room on the left. The right has room, but stays at 0 after the
  // timeout: the two halves are dropped together.
  Fill("musicl", 3);
  pod->MusicWait = 20ms;
  pod->PassMusicBuffer(0, {1, 2}, false, 48000, 2);  // nothing renders: dropped after the wait
  EXPECT_EQ(Waiting("musicl"), 3);
  EXPECT_EQ(Waiting("musicr"), 0);

  // Set before the thread starts, as the field is not atomic. With an hour to wait, only StopAudio
  // can release the caller while the test runs.
  pod->MusicWait = std::chrono::hours(1);
  std::atomic<bool> done{false};
  std::thread t([&] {
    pod->PassMusicBuffer(0, {1, 2}, false, 48000, 2);
    done = true;
  });
  // Shows that the caller is really blocked before StopAudio is called; a call that returned early
  // would otherwise pass unnoticed.
  EXPECT_TRUE(utils::testing::HoldsFor([&] { return !done.load(); }));
  pod->StopAudio();
  t.join();
  EXPECT_TRUE(done.load());
  EXPECT_FALSE(sink->Running());
}

TEST_F(Pod, StopAudioKindDropsSpeakerAndMusicQueues) {
  Fill("musicl", 2);
  Fill("musicr", 1);
  Fill("speaker1", 2);
  Fill("speaker", 2);
  Fill("cassette", 2);
  pod->HandleStopAudio();
  EXPECT_EQ(Waiting("musicl"), 0);
  EXPECT_EQ(Waiting("musicr"), 0);
  EXPECT_EQ(Waiting("speaker1"), 0);
  EXPECT_EQ(Waiting("speaker"), 0);  // it carries channel 16
  EXPECT_EQ(Waiting("cassette"), 2);
}

TEST_F(Pod, MakeToneSoundsThenSilences) {
  // The pod's timer silences the tone on its own thread, under the voice's lock.
  const auto volume = [&](const char* voice) {
    // The lock keeps this read from racing with the timer thread's write to the volume.
    auto l = V(voice)->Lock();
    return V(voice)->volume;
  };
  const auto silent = [&] { return volume("beep") == 0; };
  pod->MakeTone(1000, 30);
  EXPECT_DOUBLE_EQ(volume("beep"), 0.5);
  EXPECT_DOUBLE_EQ(V("beep")->GetOSC(0)->Frequency, 1000);
  // A newer tone moves the end.
  pod->MakeTone(500, 60);
  // Taken after MakeTone returns, so slightly less than the full 60 ms may be measured; 50 ms
  // allows for that and still rules out the first tone's end at 30 ms.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(utils::testing::WaitUntil(silent));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
  pod->MakeCustomTone(700, 10);
  EXPECT_DOUBLE_EQ(volume("beep"), 0.5);
  pod->PlaySound(300);
  EXPECT_DOUBLE_EQ(volume("tone"), 0.5);
}

// Consecutive clicks start with opposite signs, the first with +1.
TEST_F(Pod, ClicksAlternateTheirSign) {
  const std::vector<std::vector<double>> clicks = {{1, -1, 1, -1}, {-1, 1, -1, 1}, {1, -1, 1, -1}};
  for (size_t i = 0; i < clicks.size(); ++i) {
    pod->Click(0);
    auto* c = V("speaker")->GetOSC(0)->GetWfCUSTOM();
    std::vector<double> got;
    // Pulls samples straight from the waveform, taking the place of a render.
    for (int k = 0; k < 4; ++k) got.push_back(c->ValueForInputSignal(0));
    EXPECT_EQ(got, clicks[i]) << "click " << i;
  }
}

TEST_F(Pod, ToneLevelFollowsTheLastClick) {
  pod->ClickFreq(600);
  auto tone = V("tone");
  EXPECT_DOUBLE_EQ(tone->GetOSC(0)->Frequency, 600);
  EXPECT_EQ(tone->GetOSC(0)->GetWaveform(), sonnetide::PULSE);
  EXPECT_DOUBLE_EQ(tone->volume, 0.5);
  struct Case {
    int64_t afterMs;
    double before, after;
  };
  // Silence sets in somewhere after 200 ms and by 300 ms without a click. The last case starts
  // muted and shows that a click 100 ms ago brings the level back to 0.5.
  for (const Case c : {Case{200, 0.5, 0.5}, Case{300, 0.5, 0}, Case{100, 0, 0.5}}) {
    // Restarts the measured time for each case. The volume is set afterwards, so that the click
    // cannot overwrite the case's starting level.
    pod->ClickFreq(0);
    tone->volume = c.before;
    // Milliseconds to nanoseconds: 300 becomes 300,000,000.
    now += c.afterMs * 1'000'000;
    pod->CheckToneLevel();
    EXPECT_DOUBLE_EQ(tone->volume, c.after) << c.afterMs;
  }
}

TEST_F(Pod, CommandBlocks) {
  std::vector<uint64_t> pause{RS_PauseSong};
  pod->Command(pause);
  EXPECT_EQ(pause, std::vector<uint64_t>{0});
  std::vector<uint64_t> sound{RS_Sound, 0, 500, 10};
  pod->Command(sound);
  EXPECT_EQ(sound[0], 0u);
  EXPECT_DOUBLE_EQ(V("beep")->GetOSC(0)->Frequency, 500);
  // A count larger than the block, and a block shorter than its layout: nothing.
  std::vector<uint64_t> liar{RS_Instrument, 1000, 'W'};
  // The block claims 1000 entries but holds one. Its first word stays as it was, which is how a
  // refused block differs from one that ran.
  pod->Command(liar);
  EXPECT_EQ(liar[0], uint64_t{RS_Instrument});
  std::vector<uint64_t> shortSound{RS_Sound, 0, 500};
  pod->Command(shortSound);
  EXPECT_EQ(shortSound[0], uint64_t{RS_Sound});
  // Code points beyond the range are replaced, not encoded.
  std::vector<uint64_t> notes{RS_PlayNotes, 3, 'C', 0x7FFFFFFFFFFFull, 'D'};
  pod->Command(notes);
  EXPECT_EQ(notes[0], 0u);
  EXPECT_DOUBLE_EQ(V("tone")->volume, 0.5);
}

// Scripts from two threads each select their voice and adjust it; no adjust lands on the other.
TEST_F(Pod, ScriptsRunWhole) {
  auto run = [&](const std::string& voice) {
    for (int i = 0; i < 100; ++i) {
      // The extra blanks exercise the trimming. If scripts interleaved, an adjust could follow the
      // other thread's use line; a single stray one would shift a sum of 100 * 0.001 by 0.001, far
      // beyond the tolerance.
      pod->SendCommands("  use mixer.voices." + voice + "  \n adjust volume 0.001\n");
    }
  };
  std::thread a(run, "speaker1"), b(run, "speaker15");
  a.join();
  b.join();
  EXPECT_NEAR(V("speaker1")->volume, 0.1, 1e-9);
  EXPECT_NEAR(V("speaker15")->volume, 0.1, 1e-9);
}

// Builds a 16-bit PCM file in memory. The integers are appended in host byte order, which matches
// the format on a little-endian machine.
std::string Wav(int frames, int channels) {
  std::string d = "RIFF";
  auto u32 = [&](uint32_t v) { d.append(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { d.append(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t bytes = static_cast<uint32_t>(frames * channels * 2);
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8 for
  // the data header make 36, plus the samples.
  u32(36 + bytes);
  d += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(static_cast<uint16_t>(channels));
  u32(48000);
  u32(48000u * channels * 2);
  u16(static_cast<uint16_t>(channels * 2));
  u16(16);
  d += "data";
  u32(bytes);
  d.append(bytes, '\x10');
  return d;
}

// A long sound plays whole: every block after the first queues behind it.
TEST_F(Pod, LongWaveQueuesEveryBlock) {
  // The 96100 frames must arrive as three buffers, the short remainder included. Data that does
  // not parse, below, neither adds to the queue nor clears it.
  pod->LoadWAVE(0, Wav(48000 * 2 + 100, 2));
  EXPECT_EQ(Waiting("speaker"), 3);
  pod->LoadWAVE(0, "not a wave");
  EXPECT_EQ(Waiting("speaker"), 3);
}

}  // namespace
}  // namespace gq::kelbrin::clientperipherals

namespace gq::kelbrin::clientperipherals {
namespace {

// The first Starved raises 384 to 448 and StartAudio puts it back; two more steps of 64 then give
// 512. No voices are set up, as the size does not depend on them.
TEST(PodBuffer, StarvedGrowsByStepsAndStartingAgainResetsIt) {
  SoundPod pod;
  pod.Starved();
  ASSERT_TRUE(pod.StartAudio(std::make_shared<sonnetide::driver::Sink>()));
  EXPECT_EQ(pod.BufferSize(), 384);
  pod.Starved();
  pod.Starved();
  EXPECT_EQ(pod.BufferSize(), 512);
  pod.StopAudio();
}

}  // namespace
}  // namespace gq::kelbrin::clientperipherals
