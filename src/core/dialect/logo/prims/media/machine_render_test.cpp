// The note song and the console beep rendered through the machine's voices: the profile's voices
// behind the audio ports and the glue, on the test sink, pulled as the device callback would.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/media/music_prims.h"
#include "core/dialect/logo/prims/media/sound_output.h"
#include "core/dialect/logo/prims/media/sound_playing.h"
#include "core/dialect/logo/prims/media/sound_prims.h"
#include "core/dialect/logo/testing/audio_measure.h"
#include "core/dialect/logo/testing/turtle_world_driver.h"
#include "core/dialect/logo/workspace/bus/music_store.h"
#include "core/dialect/logo/workspace/bus/sound_store.h"
#include "core/hardware/apple2helpers/services.h"
#include "core/hardware/sonnetide/audio_ports.h"
#include "core/interfaces/testing/stub_interpretable.h"
#include "core/memory/memory_map.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "kelbrin/clientperipherals/audio_glue.h"
#include "kelbrin/clientperipherals/sound_pod.h"
#include "patterndeck/mock/mock_driver.h"
#include "patterndeck/tracker/song.h"
#include "sonnetide/driver/output.h"
#include "sonnetide/oscillator.h"
#include "sonnetide/voice.h"
#include "sonnetide/waveform.h"
#include "utils/testing/wait_until.h"

namespace gq::logo {
namespace machine_render_test {

namespace ports = hardware::sonnetide;
using kelbrin::clientperipherals::SoundPod;
constexpr int kRate = 48000;

class PodOutput : public SoundOutput {
 public:
  explicit PodOutput(SoundPod& pod) : pod_(pod) {}
  void PassWaveBufferNB(LogoDriver&, int64_t channel, const std::vector<float>& s, bool loop,
                        int64_t rate) override {
    pod_.PassWaveBuffer(0, static_cast<int>(channel), s, loop, rate);
  }
  void SendScript(const std::string& script) override { pod_.SendCommands(script); }

 private:
  SoundPod& pod_;
};

// The interpreter's sample output, straight onto the pod as the memory map's wave callback does.
// Music goes as the interpreter sends it: sample words into the memory map, whose music callback
// the glue installs.
class PodSlot : public interfaces::StubInterpretable {
 public:
  PodSlot(SoundPod& pod, memory::MemoryMapRef ram) : pod_(pod), ram_(std::move(ram)) {}
  void PassWaveBufferNB(int64_t channel, const std::vector<float>& s, bool loop,
                        int64_t rate) override {
    pod_.PassWaveBuffer(0, static_cast<int>(channel), s, loop, rate);
  }
  void PassMusicBufferNB(const std::vector<float>& s, bool, int64_t rate,
                         int64_t channels) override {
    std::vector<uint64_t> words;
    words.reserve(s.size());
    for (const float x : s) {
      uint32_t bits = 0;
      std::memcpy(&bits, &x, sizeof bits);
      words.push_back(bits);
    }
    ram_->DirectSendDigitalMusic(0, words, rate, channels);
  }

 private:
  SoundPod& pod_;
  memory::MemoryMapRef ram_;
};

class MachineRendered : public ::testing::Test {
 protected:
  void SetUp() override {
    settings::SampleRate = kRate;
    settings::BlueScreen = false;
    settings::MixerVolume = 0.5;
    settings::SpeakerVolume[0] = 1.0;
    settings::LogoBeepSound.Set("");
    ASSERT_TRUE(pod.StartAudio(sink));
    kelbrin::clientperipherals::InstallVoiceCallbacks(pod);
    kelbrin::clientperipherals::AudioInit(pod, *ram);
    // The profile's voices at the profile's ports.
    const std::string custom = "WAVE=CUSTOM:VOLUME=1.0:ADSR=0,0,0,0";
    int64_t port = 0;
    auto add = [&](const std::string& label, const std::string& inst) {
      ports::CreateVoice(port++, label, inst);
    };
    add("tone", "WAVE=SAWTOOTH:VOLUME=1.0:ADSR=0,0,1,1");
    add("beep", "WAVE=SQUARE:VOLUME=1.0:ADSR=0,0,100,1");
    add("speaker", custom);
    add("musicl", custom);
    add("musicr", custom);
    for (int c = 0; c < 2; ++c) {
      add(fmt::format("psgnoise0c{}n0", c), "WAVE=NOISE:VOLUME=1.0:ADSR=0,0,1,1");
      for (int v = 0; v < 3; ++v)
        add(fmt::format("psgtones0c{}v{}", c, v), "WAVE=SQUARE:VOLUME=1.0:ADSR=0,0,1,1");
    }
    for (int c = 0; c < 2; ++c) {
      for (int n = 1; n < 3; ++n)
        add(fmt::format("psgnoise0c{}n{}", c, n), "WAVE=NOISE:VOLUME=1.0:ADSR=0,0,1,1");
    }
    for (int i = 1; i < 16; ++i) add(fmt::format("speaker{}", i), custom);
    store = std::make_shared<SoundStore>(EmbeddedSoundFolder());
    ASSERT_TRUE(store->LoadDefaultSounds());
    SetSoundStore(store);
    SetSoundOutput(std::make_shared<PodOutput>(pod));
    // The console's beep looks its sound up in the store, as the program installs it.
    apple2helpers::SetSoundLookup([](const std::string& name) -> Result<apple2helpers::ByteList> {
      auto sound = SOUNDSTORE()->GetSound(name);
      if (!sound) return std::unexpected(sound.error());
      return std::move(sound->first);
    });
    EntOf(*w.d) = &slot;
  }
  void TearDown() override {
    // The music player asks the slot for its volume: it ends before the slot goes.
    (void)MUSICSTORE()->StopDigitalMusic();
    EntOf(*w.d) = nullptr;
    DropNoteSong(true);
    apple2helpers::SetSoundLookup(nullptr);
    settings::LogoBeepSound.Set("");
    SetSoundOutput(nullptr);
    SetSoundStore(nullptr);
    kelbrin::clientperipherals::RemoveAudioGlue(ram.get());
    ports::ClearAudioPorts();
    pod.StopAudio();
    settings::BlueScreen = true;
  }
  // Both channels of the next seconds of output.
  std::pair<std::vector<float>, std::vector<float>> RenderStereo(double seconds) {
    std::vector<float> left, right;
    const auto frames = static_cast<size_t>(seconds * kRate);
    while (left.size() < frames) {
      const auto block = sink->Pull(512);
      for (size_t i = 0; i + 1 < block.size(); i += 2) {
        left.push_back(block[i]);
        right.push_back(block[i + 1]);
      }
    }
    left.resize(frames);
    right.resize(frames);
    return {left, right};
  }
  // The left channel of the next seconds of output.
  std::vector<float> Render(double seconds) {
    std::vector<float> left;
    const auto frames = static_cast<size_t>(seconds * kRate);
    while (left.size() < frames) {
      const auto block = sink->Pull(512);
      for (size_t i = 0; i < block.size(); i += 2) left.push_back(block[i]);
    }
    left.resize(frames);
    return left;
  }
  static double Ms(size_t samples) { return 1000.0 * static_cast<double>(samples) / kRate; }
  std::shared_ptr<sonnetide::Voice> V(const std::string& l) {
    return pod.GetMixer().FindVoice(0, l);
  }

  SoundPod pod;
  std::shared_ptr<sonnetide::driver::Sink> sink = std::make_shared<sonnetide::driver::Sink>();
  memory::MemoryMapRef ram = memory::NewMemoryMap();
  std::shared_ptr<SoundStore> store;
  PodSlot slot{pod, ram};
  testsupport::TurtleWorldDriver w{testsupport::BoundRegistry([](PrimitiveBindings& b) {
    BindSoundStorePrimitives(b);
    BindSoundPlayPrimitives(b);
    BindMusicPrimitives(b);
  })};
};

// The chip rounds the tone period, so A-4 sounds at 1,020,484 / (16 x 145) Hz, not at 440.
TEST_F(MachineRendered, FirstNotesRenderAFourAtTheChipsPitch) {
  ASSERT_EQ(NoteSong(false, 0), nullptr);
  ASSERT_EQ(w.Run("playnotes \"L9A4"), "");
  auto song = NoteSong(false, 0);
  ASSERT_NE(song, nullptr);
  // The note holds for 32 rows; the samples are taken once its row has played.
  ASSERT_TRUE(utils::testing::WaitUntil(
      [&] { return (song->Drv->Reg(0, patterndeck::mock::PSGLevelAndEnvA) & 15) > 0; }));
  EXPECT_EQ(song->Drv->Reg(0, patterndeck::mock::PSGFreqFineA), 145);
  (void)Render(0.02);
  // The envelope fades the note; its crossings stay where the pitch puts them.
  const auto s = Render(1.0);
  const auto [first, last] = testsupport::ActiveSpan(s, 1e-4f);
  ASSERT_GT(Ms(last - first), 600);
  const std::vector<float> body(s.begin() + first, s.begin() + last);
  EXPECT_NEAR(testsupport::CrossingFrequency(body, kRate), 439.86, 0.04);
  EXPECT_NEAR(testsupport::PeakFrequency(body, kRate), 439.86, 0.5);
}

// A note string on the real card, glue and voices, rendered sub-tick by sub-tick as the player
// plays its rows: every note sounds at the chip's pitch for its whole length, the last one too,
// and the sound ends after it.
TEST_F(MachineRendered, EveryNoteOfANoteStringSoundsItsWholeLength) {
  struct Note {
    double tempered;  // the note table's frequency
    int rows;
  };
  struct Case {
    const char* text;
    std::vector<Note> notes;
  };
  constexpr double C4 = 261.63, D4 = 293.66, E4 = 329.63, G4 = 392.0, A4 = 440.0;
  const std::vector<Case> cases = {
      {"A4", {{A4, 1}}},
      {"C4D4E4", {{C4, 1}, {D4, 1}, {E4, 1}}},
      {"L2C4L2E4", {{C4, 3}, {E4, 3}}},
      {"L2C4L2E4L2G4", {{C4, 3}, {E4, 3}, {G4, 3}}},
  };
  // At tempo 120 a row is four sub-ticks of 31.25 ms.
  constexpr size_t kRow = kRate / 8;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DropNoteSong(true);
    auto song = NoteSong(true, 120);
    ASSERT_NE(song, nullptr);
    int rows = 0;
    for (const Note& n : c.notes) rows += n.rows;
    const size_t want = static_cast<size_t>(rows + 12) * kRow;
    std::mutex mu;
    std::vector<float> heard;
    bool started = false;
    song->SetAltTimingFunc([&](std::chrono::nanoseconds d, bool) {
      std::unique_lock lock(mu);
      if (!started || heard.size() >= want) {
        lock.unlock();
        std::this_thread::sleep_for(d);
        return;
      }
      // Exactly the sub-tick's frames, so the rendered rows keep the player's time. The player
      // may tick before the string reaches it: what it renders until the first sound is not kept.
      const auto block = sink->Pull(static_cast<size_t>(d.count() * kRate / 1'000'000'000));
      const bool sounds = !heard.empty() || std::any_of(block.begin(), block.end(), [](float v) {
        return std::abs(v) > 1e-4f;
      });
      if (!sounds) return;
      for (size_t i = 0; i + 1 < block.size(); i += 2) heard.push_back(block[i]);
    });
    {
      std::lock_guard lock(mu);
      started = true;
    }
    ASSERT_EQ(w.Run(std::string("playnotes \"") + c.text), "");
    ASSERT_TRUE(utils::testing::WaitUntil([&] {
      std::lock_guard lock(mu);
      return heard.size() >= want;
    }));
    song->SetAltTimingFunc(nullptr);
    std::lock_guard lock(mu);
    const auto [first, last] = testsupport::ActiveSpan(heard, 1e-4f);
    if (last <= first) {
      ADD_FAILURE() << "silent";
      continue;
    }
    // The whole string sounds, to within a few milliseconds, and nothing after it.
    EXPECT_NEAR(Ms(last - first), Ms(static_cast<size_t>(rows) * kRow), 3);
    size_t at = first;
    for (size_t i = 0; i < c.notes.size(); ++i) {
      SCOPED_TRACE(i);
      const Note& n = c.notes[i];
      const size_t len = static_cast<size_t>(n.rows) * kRow;
      ASSERT_LE(at + len, heard.size());
      // The chip rounds its tone period from the note's frequency.
      const double period = std::floor(0.5 + 1'020'484.0 / n.tempered * 0.0625);
      const double pitch = 1'020'484.0 / (16 * period);
      const std::vector<float> body(
          heard.begin() + static_cast<std::ptrdiff_t>(at + len / 20),
          heard.begin() + static_cast<std::ptrdiff_t>(at + len - len / 20));
      EXPECT_NEAR(testsupport::CrossingFrequency(body, kRate), pitch, pitch * 0.01);
      // Still sounding in its last 10 ms.
      const std::vector<float> tail(
          heard.begin() + static_cast<std::ptrdiff_t>(at + len - kRate / 100),
          heard.begin() + static_cast<std::ptrdiff_t>(at + len - 24));
      EXPECT_GT(testsupport::ActiveSpan(tail, 1e-4f).second, 0u) << "cut short";
      at += len;
    }
  }
}

// A stored sound played as background music, Ogg or WAV, reaches both music voices through the
// memory map's music callback and sounds there; stopmusic ends it.
TEST_F(MachineRendered, StoredSoundPlaysAsMusicOnBothChannels) {
  for (const char* name : {"boing", "jarpop"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(w.Run(std::string("playmusic [") + name + "]"), "");
    float peakL = 0, peakR = 0;
    ASSERT_TRUE(utils::testing::WaitUntil([&] {
      const auto [l, r] = RenderStereo(0.1);
      for (float x : l) peakL = std::max(peakL, std::fabs(x));
      for (float x : r) peakR = std::max(peakR, std::fabs(x));
      return peakL > 0.01f && peakR > 0.01f;
    })) << peakL
        << " " << peakR;
    EXPECT_GT(V("musicl")->GetVolume(), 0);
    EXPECT_GT(V("musicr")->GetVolume(), 0);
    ASSERT_EQ(w.Run("stopmusic"), "");
  }
}

TEST_F(MachineRendered, BeepWithoutASoundIsTheTone) {
  ASSERT_EQ(w.Run("beep"), "");
  const auto s = Render(0.4);
  const auto [first, last] = testsupport::ActiveSpan(s, 0.01f);
  EXPECT_NEAR(Ms(last - first), 100, 8);
  ASSERT_GT(last, first + 2048);
  const std::vector<float> body(s.begin() + first, s.begin() + last);
  EXPECT_NEAR(testsupport::CrossingFrequency(body, kRate), 933, 1);
}

// After setbeep the beep is the sound, and the beep lasts as long as it unless noaudiowait.
TEST_F(MachineRendered, SetBeepPlaysTheSoundAndWaitsForIt) {
  auto bytes = store->GetSound("boing");
  ASSERT_TRUE(bytes);
  auto boing = DecodeSound(bytes->first, 1);
  ASSERT_TRUE(boing);
  ASSERT_EQ(w.Run("setbeep \"boing"), "");

  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(w.Run("beep"), "");
  EXPECT_GE(std::chrono::steady_clock::now() - start, boing->Length());
  // The rendered sound spans what the decoded sound spans, at the same share of its peak.
  auto s = Render(0.8);
  float peak = 0, decodedPeak = 0;
  for (float x : s) peak = std::max(peak, std::fabs(x));
  for (float x : boing->Samples) decodedPeak = std::max(decodedPeak, std::fabs(x));
  ASSERT_GT(peak, 0.01f);
  auto [first, last] = testsupport::ActiveSpan(s, 0.1f * peak);
  const auto [dFirst, dLast] = testsupport::ActiveSpan(boing->Samples, 0.1f * decodedPeak);
  EXPECT_NEAR(Ms(last - first), 1000.0 * static_cast<double>(dLast - dFirst) / boing->Rate, 5);

  // Under noaudiowait the beep returns with the sound still queued, none of it played yet.
  ASSERT_EQ(w.Run("noaudiowait beep"), "");
  auto speaker = V("speaker")->GetOSC(0)->GetWfCUSTOM();
  EXPECT_GT(speaker->Waiting(), 0);
  s = Render(0.8);
  std::tie(first, last) = testsupport::ActiveSpan(s, 0.01f);
  EXPECT_GT(last, first);
}

}  // namespace machine_render_test
}  // namespace gq::logo
