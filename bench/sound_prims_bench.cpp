// clang-format off
// bench-deps: gq_core_dialect_logo gq_kelbrin_clientperipherals gq_kelbrin_assets gq_core_memory gq_core_hardware_sonnetide gq_sonnetide gq_sonnetide_driver gq_patterndeck_tracker gq_decoding fmt::fmt
// clang-format on
// The sound primitives end to end: playsound of the longest built-in sound under noaudiowait (the
// call to the queued buffer, decoding included), 32 notes by playnotes, and the mixer rendering
// sixteen looping sounds with the note song on the test sink, as a multiple of real time.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/dialect/logo/prims/media/music_prims.h"
#include "core/dialect/logo/prims/media/sound_output.h"
#include "core/dialect/logo/prims/media/sound_playing.h"
#include "core/dialect/logo/prims/media/sound_prims.h"
#include "core/dialect/logo/testing/turtle_world_driver.h"
#include "core/dialect/logo/workspace/bus/sound_store.h"
#include "core/hardware/sonnetide/audio_ports.h"
#include "core/memory/memory_map.h"
#include "core/settings/settings.h"
#include "kelbrin/clientperipherals/audio_glue.h"
#include "kelbrin/clientperipherals/sound_pod.h"
#include "sonnetide/driver/output.h"

namespace gq::logo {
namespace {

namespace ports = hardware::sonnetide;
using kelbrin::clientperipherals::SoundPod;

// Runs Logo sound commands through to an audio sink that the benchmark can read itself. The
// primitives hand buffers and scripts to the installed sound output, which passes them to the pod,
// and the pod plays into the sink. Machine builds this chain and takes it down again, since the
// output, the ports and the note song live outside it. A benchmark creates one Machine, runs its
// setup lines untimed and then times further lines or pulls from the sink.
class PodOutput : public SoundOutput {
 public:
  explicit PodOutput(SoundPod& pod) : pod_(pod) {}
  void PassWaveBufferNB(LogoDriver&, int64_t channel, const std::vector<float>& s, bool loop,
                        int64_t rate) override {
    // The pod's first argument is fixed at 0, and the channel is narrowed from 64 bits to int.
    pod_.PassWaveBuffer(0, static_cast<int>(channel), s, loop, rate);
  }
  void SendScript(const std::string& script) override { pod_.SendCommands(script); }

 private:
  // Not owned: the pod must outlive this object, so ~Machine removes the output before its members
  // go.
  SoundPod& pod_;
};

// The audio side of the machine: the profile's voices behind the audio ports, on the sink.
struct Machine {
  Machine() {
    settings::BlueScreen = false;
    // Set before the audio starts. The mixer benchmark counts on 48,000 when it pulls one second
    // of sound.
    settings::SampleRate = 48000;
    (void)pod.StartAudio(sink);
    kelbrin::clientperipherals::InstallVoiceCallbacks(pod);
    kelbrin::clientperipherals::AudioInit(pod, *ram);
    const std::string custom = "WAVE=CUSTOM:VOLUME=1.0:ADSR=0,0,0,0";
    // Ports are numbered in the order of the calls: tone is 0 and musicr 4, the psg voices take 5
    // to 16, speaker1 to speaker15 take 17 to 31, the numbered tones 32 to 47 and the noises 48 to
    // 63. A voice added in the middle shifts all those after it.
    int64_t port = 0;
    auto add = [&](const std::string& label, const std::string& inst) {
      ports::CreateVoice(port++, label, inst);
    };
    add("tone", "WAVE=SAWTOOTH:VOLUME=1.0:ADSR=0,0,1,1");
    add("beep", "WAVE=SQUARE:VOLUME=1.0:ADSR=0,0,100,1");
    add("speaker", custom);
    add("musicl", custom);
    add("musicr", custom);
    // Each c takes six ports, its three noises before its three tones: 5 to 10 for c = 0 and 11 to
    // 16 for c = 1.
    for (int c = 0; c < 2; ++c) {
      for (int n = 0; n < 3; ++n)
        add(fmt::format("psgnoise0c{}n{}", c, n), "WAVE=NOISE:VOLUME=1.0:ADSR=0,0,1,1");
      for (int v = 0; v < 3; ++v)
        add(fmt::format("psgtones0c{}v{}", c, v), "WAVE=SQUARE:VOLUME=1.0:ADSR=0,0,1,1");
    }
    // Starts at 1 because the first speaker voice, without a number, was added above.
    for (int i = 1; i < 16; ++i) add(fmt::format("speaker{}", i), custom);
    for (int i = 0; i < 16; ++i)
      add(fmt::format("tone{}", i), "WAVE=SAWTOOTH:VOLUME=1.0:ADSR=0,0,1,1");
    for (int i = 0; i < 16; ++i)
      add(fmt::format("noise{}", i), "WAVE=NOISE:VOLUME=1.0:ADSR=0,0,1,1");
    SetSoundOutput(std::make_shared<PodOutput>(pod));
  }
  ~Machine() {
    // Goes first, because the installed output refers to the pod, which is destroyed with this
    // object. The remaining calls clear shared state so that the next Machine starts afresh.
    SetSoundOutput(nullptr);
    DropNoteSong();
    kelbrin::clientperipherals::RemoveAudioGlue(ram.get());
    ports::ClearAudioPorts();
  }
  // Members are built from here down before the constructor body runs, and destroyed in reverse,
  // so the pod goes last, after the driver, the map and this object's hold on the sink.
  SoundPod pod;
  std::shared_ptr<sonnetide::driver::Sink> sink = std::make_shared<sonnetide::driver::Sink>();
  memory::MemoryMapRef ram = memory::NewMemoryMap();
  testsupport::TurtleWorldDriver w{testsupport::BoundRegistry([](PrimitiveBindings& b) {
    BindSoundStorePrimitives(b);
    BindSoundPlayPrimitives(b);
    BindMusicPrimitives(b);
  })};
};

// The longest built-in sound.
std::string LongestBuiltin() {
  std::string best;
  std::chrono::nanoseconds most{};
  auto folder = EmbeddedSoundFolder();
  auto names = folder.List();
  // Falls back to a fixed name when the folder cannot be listed.
  if (!names) return "boing";
  for (const auto& entry : *names) {
    if (!entry.ends_with(".ogg")) continue;
    auto bytes = folder.Read(entry);
    if (!bytes) continue;
    auto s = DecodeSound(*bytes, 1);
    // Entries that fail to decode are passed over. The strict comparison keeps the first of
    // several equally long sounds.
    if (s && s->Length() > most) {
      most = s->Length();
      // Cuts at the first dot, so boing.ogg becomes boing, the form the playsound line needs.
      best = entry.substr(0, entry.find('.'));
    }
  }
  return best;
}

void BM_PlaysoundNoWait(benchmark::State& state) {
  Machine m;
  // Decodes the whole folder to compare lengths, so it has to stay outside the timed loop.
  const std::string name = LongestBuiltin();
  (void)m.w.Run("noaudiowait");
  // Logo marks a word with an opening quote only, so no closing quote follows the name.
  const std::string line = "playsound \"" + name;
  for (auto _ : state) benchmark::DoNotOptimize(m.w.Run(line));
  state.SetLabel(name);
}
BENCHMARK(BM_PlaysoundNoWait)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

void BM_Playnotes32(benchmark::State& state) {
  Machine m;
  const std::string line = "playnotes \"CDEFGABCCDEFGABCCDEFGABCCDEFGABC";
  for (auto _ : state) benchmark::DoNotOptimize(m.w.Run(line));
}
BENCHMARK(BM_Playnotes32)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

// One second of output per iteration; "realtime" is the seconds of audio made per second taken.
void BM_MixerSixteenLoopsAndNotes(benchmark::State& state) {
  Machine m;
  std::string line = "noaudiowait ";
  // The trailing space separates one command from the next on the single line. The noaudiowait in
  // front comes before all sixteen loops.
  for (int i = 0; i < 16; ++i) line += "loopsound \"boing ";
  (void)m.w.Run(line);
  (void)m.w.Run("playnotes \"CDEFGABCCDEFGABCCDEFGABCCDEFGABC");
  double audio = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // One hundred pulls of 480 make 48,000, one second at the rate set in Machine. A change of
    // that rate has to be made here too, or the counter is wrong.
    for (int i = 0; i < 48000 / 480; ++i) benchmark::DoNotOptimize(m.sink->Pull(480));
    audio += 1.0;
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Five rounds make 5.0 seconds of audio; if they took 0.25 seconds, the counter would show 20.
  state.counters["realtime"] = audio / wall;
}
BENCHMARK(BM_MixerSixteenLoopsAndNotes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace gq::logo
