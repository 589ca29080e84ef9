/*
 * Drives the audio glue from the machine side down to the samples. The fixture builds a machine
 * from a profile on top of a sound pod with an in-memory sink, and its tests reach the voices
 * through port commands, the console audio service or the memory map's block sends, then check
 * voice state or the sound pulled from the sink. The last two tests run the monitors alone, with
 * lambdas standing for the path reader and the selected slot. Callbacks, ports and settings
 * outlive a fixture object, so setup and teardown must stay paired.
 */
#include "kelbrin/clientperipherals/audio_glue.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "core/hardware/apple2helpers/services.h"
#include "core/hardware/machine_spec.h"
#include "core/hardware/sonnetide/audio_ports.h"
#include "core/memory/memory_map.h"
#include "core/settings/settings.h"
#include "core/vm.h"
#include "kelbrin/clientperipherals/sound_pod.h"
#include "sonnetide/envelope.h"
#include "sonnetide/opcodes.h"
#include "sonnetide/oscillator.h"
#include "sonnetide/voice.h"
#include "sonnetide/waveform.h"
#include "utils/testing/wait_until.h"

namespace gq::kelbrin::clientperipherals {
namespace {

namespace ports = hardware::sonnetide;

// Fills the upper half with junk so that only a decoder reading just the low 32 bits returns the
// value: 1.0f travels as 0xDEADBEEF3F800000.
uint64_t FloatWord32(float f) { return 0xDEAD'BEEF'0000'0000ull | std::bit_cast<uint32_t>(f); }

// A machine built from the default profile, with the glue in place and the test sink as output.
class Glue : public ::testing::Test {
 protected:
  // The callbacks go in before BuildHardware, because building the profile's voices is what calls
  // on them.
  void SetUp() override {
    settings::SampleRate.store(48000);
    settings::BlueScreen.store(false);
    ASSERT_TRUE(pod.StartAudio(sink));
    InstallVoiceCallbacks(pod);
    ram = memory::NewMemoryMap();
    AudioInit(pod, *ram);
    ASSERT_TRUE(hardware::LoadSpec("apple2e-en.yaml", spec));
    vm = std::make_shared<core::VM>(0, ram, nullptr);
    vm->BuildHardware(spec, true);
  }
  // The callbacks refer to the pod, so they come out while it still exists; members are destroyed
  // only after TearDown returns.
  void TearDown() override {
    RemoveAudioGlue(ram.get());
    ports::ClearAudioPorts();
    settings::BlueScreen.store(true);
  }
  std::shared_ptr<sonnetide::Voice> V(const std::string& l) {
    return pod.GetMixer().FindVoice(0, l);
  }
  // The label must name an existing voice, since the pointer is used untested.
  int64_t Waiting(const std::string& l) { return V(l)->GetOSC(0)->GetWfCUSTOM()->Waiting(); }
  // Asks for 48 samples per millisecond, to go with the 48000 rate from SetUp. Each call moves on
  // through the sound, so successive calls look at successive stretches.
  float Peak(int ms) {
    float p = 0;
    for (float s : sink->Pull(static_cast<size_t>(48 * ms))) p = std::max(p, std::fabs(s));
    return p;
  }

  // Declared first, hence destroyed last: the machine and memory map go before the pod.
  SoundPod pod;
  std::shared_ptr<sonnetide::driver::Sink> sink = std::make_shared<sonnetide::driver::Sink>();
  std::shared_ptr<memory::MemoryMap> ram;
  hardware::MachineSpec spec;
  std::shared_ptr<core::VM> vm;
};

TEST_F(Glue, ProfileVoicesLandAtTheirPorts) {
  ASSERT_EQ(spec.Sonnetide.size(), 64u);
  auto* table = pod.GetMixer().Slot(0);
  for (const auto& voice : spec.Sonnetide) {
    // ASSERT rather than EXPECT, because the next line dereferences the entry.
    ASSERT_NE(table->Voices[static_cast<size_t>(voice.Port)], nullptr) << voice.Name;
    EXPECT_EQ(table->Voices[static_cast<size_t>(voice.Port)]->Label(), voice.Name);
    EXPECT_EQ(ports::GetAudioPort(voice.Name), voice.Port);
  }
}

TEST_F(Glue, OpcodesAnswerThroughThePorts) {
  const int64_t port = ports::GetAudioPort("tone");
  ASSERT_GE(port, 0);
  ports::CommandF(port, sonnetide::RF_setVolume, 0.25);
  EXPECT_DOUBLE_EQ(V("tone")->volume, 0.25);
  // A get answers the voice's value, not 0.
  EXPECT_DOUBLE_EQ(ports::CommandF(port, sonnetide::RF_getVolume, 0.0), 0.25);
}

// The console's beep sequence: envelope phases travel as integers, so the tone ends.
TEST_F(Glue, ConsoleBeepSoundsAndEnds) {
  auto audio = apple2helpers::GetConsoleAudio();
  ASSERT_NE(audio, nullptr);
  const int64_t port = audio->GetAudioPort("beep");
  ASSERT_GE(port, 0);
  // Volume stays at 0 while envelope and pitch are set and is raised last, so no half-configured
  // tone is heard.
  audio->CommandF(port, apple2helpers::RF_setVolume, 0);
  audio->CommandI(port, apple2helpers::RF_setEnvelopeAttack, 0);
  audio->CommandI(port, apple2helpers::RF_setEnvelopeDecay, 0);
  audio->CommandI(port, apple2helpers::RF_setEnvelopeSustain, 100);
  audio->CommandI(port, apple2helpers::RF_setEnvelopeRelease, 1);
  audio->CommandF(port, apple2helpers::RF_setFrequency, 933);
  audio->CommandF(port, apple2helpers::RF_setVolume, 1);
  EXPECT_EQ(V("beep")->GetOSC(0)->GetEnvelope()->Sustain, 100);
  EXPECT_GT(Peak(50), 0.01f);
  // Skips ahead: sustain 100 plus release 1 ends the tone near 101 ms, and the next window starts
  // at 50 + 70 = 120 ms.
  Peak(70);
  EXPECT_EQ(Peak(50), 0.0f);
}

// The beep plays the installed store's sound; without the name it falls back to the tone.
TEST_F(Glue, ConsoleSoundsComeFromTheInstalledStore) {
  auto audio = apple2helpers::GetConsoleAudio();
  ASSERT_NE(audio, nullptr);
  apple2helpers::ByteList played;
  const auto player = [&](const apple2helpers::ByteList& b, bool, double) -> Status {
    played = b;
    return {};
  };
  // The same call before and after the lookup is installed, so the store alone makes the
  // difference.
  EXPECT_FALSE(audio->PlaySound("boing", false, 1, player));
  apple2helpers::SetSoundLookup([](const std::string& name) -> Result<apple2helpers::ByteList> {
    if (name != "boing") return Fail("NO SUCH SOUND " + name);
    return apple2helpers::ByteList{1, 2, 3};
  });
  EXPECT_TRUE(audio->PlaySound("boing", false, 1, player));
  EXPECT_EQ(played, (apple2helpers::ByteList{1, 2, 3}));
  EXPECT_FALSE(audio->PlaySound("", false, 1, player));
  // TearDown has no step for the lookup, so it is taken out here, before the next test.
  apple2helpers::SetSoundLookup(nullptr);
}

TEST_F(Glue, MemoryBlocksReachTheirVoices) {
  ram->DirectSendDigitalMusic(
      0, {FloatWord32(0.5f), FloatWord32(-0.5f), FloatWord32(0.25f), FloatWord32(-0.25f)}, 48000,
      2);
  EXPECT_EQ(Waiting("musicl"), 1);
  EXPECT_EQ(Waiting("musicr"), 1);
  ram->DirectSendAudio(0, 0, {FloatWord32(1.0f), FloatWord32(-1.0f)}, 48000, false);
  EXPECT_EQ(Waiting("speaker"), 1);
  EXPECT_EQ(DecodeWords({FloatWord32(1.0f)}, false), std::vector<float>{1.0f});
  // The count 5 limits the word to its top bits 11010: a run of two ones and a run of one, each
  // ended by a zero. At 0.25 a one, that matches 0.5 and 0.25.
  EXPECT_EQ(DecodeWords({5, 0xD0000000}, true), (std::vector<float>{0.5f, 0.25f}));
  EXPECT_TRUE(DecodeWords({}, true).empty());
}

}  // namespace
}  // namespace gq::kelbrin::clientperipherals

namespace gq::kelbrin::clientperipherals {
namespace {

TEST(Monitors, PollerRemembersEachChangeOfTheSelectedSlotsPathAndStops) {
  // Declared ahead of the monitors so they outlive the poller thread, which uses them through the
  // reader lambda.
  std::mutex mu;
  memory::SonnetidePathState state;
  std::atomic<int64_t> selected{0};
  std::vector<int> slotsRead;
  AudioMonitors m(
      [&](int slot) {
        std::lock_guard l(mu);
        slotsRead.push_back(slot);
        return state;
      },
      [&] { return selected.load(); }, std::chrono::milliseconds(1));
  m.Start();
  auto waitPolls = [&](int64_t n) {
    EXPECT_TRUE(utils::testing::WaitUntil([&] { return m.Polls() >= n; }));
  };
  waitPolls(1);
  // A default record has an empty path and a false flag, leaving just the colon and the flag.
  EXPECT_EQ(m.Remembered(0), ":false");
  {
    std::lock_guard l(mu);
    state = {true, "/local/song.ogg", true};
  }
  // Two more polls, not one: the poll under way may have read the old record already, while the
  // second starts after the change.
  waitPolls(m.Polls() + 2);
  EXPECT_EQ(m.Remembered(0), "/local/song.ogg:true");
  selected = 3;
  waitPolls(m.Polls() + 2);
  EXPECT_EQ(m.Remembered(3), "/local/song.ogg:true");
  m.Stop();
  // Stop has joined the poller, so the count is final here.
  const int64_t after = m.Polls();
  EXPECT_TRUE(
      utils::testing::HoldsFor([&] { return m.Polls() == after; }, std::chrono::milliseconds(5)));
  std::lock_guard l(mu);
  EXPECT_EQ(slotsRead.front(), 0);
  EXPECT_EQ(slotsRead.back(), 3);
}

TEST(Monitors, StopEndsTheIntervalWaitAtOnce) {
  AudioMonitors m([](int) { return memory::SonnetidePathState{}; }, nullptr, std::chrono::hours(1));
  m.Start();
  const auto t0 = std::chrono::steady_clock::now();
  m.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, utils::testing::kPatience)
      << "the stop waited out the hour";
  // Zero polls also means that the wait comes before the first read, not after it.
  EXPECT_EQ(m.Polls(), 0);
}

}  // namespace
}  // namespace gq::kelbrin::clientperipherals
