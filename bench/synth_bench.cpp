// bench-deps: gq_sonnetide gq_core_settings
// FillStereo of a 1,024-frame buffer at 48,000 Hz; "audio_x" is audio seconds rendered per second.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/settings/settings.h"
#include "sonnetide/instrument.h"
#include "sonnetide/mixer.h"

namespace {

using namespace gq;

constexpr size_t kFrames = 1024;

std::unique_ptr<sonnetide::Mixer> Setup() {
  settings::SampleRate = 48000;
  settings::BlueScreen = false;
  settings::MixerVolume = 0.5;
  return sonnetide::NewMixer();
}

void Run(benchmark::State& state, sonnetide::Mixer& m) {
  std::vector<float> b(2 * kFrames);
  for (auto _ : state) {
    m.FillStereo(b);
    benchmark::DoNotOptimize(b.data());
  }
  state.counters["audio_x"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kFrames / 48000.0, benchmark::Counter::kIsRate);
}

// The two AY chips' voices: six square tones, each coloured by a noise voice.
void BM_AYVoices(benchmark::State& state) {
  auto m = Setup();
  for (int i = 0; i < 6; ++i) {
    auto noise = m->SetupVoice(0, 6 + i, "psgnoise" + std::to_string(i), "WAVE=NOISE:VOLUME=1.0");
    noise->SetIsColour(true);
    noise->SetVolume(1);
    noise->SetFrequency(2000);
    auto tone = m->SetupVoice(0, i, "psgtone" + std::to_string(i), "WAVE=SQUARE:VOLUME=1.0");
    tone->SetVolume(0.5);
    tone->SetFrequency(220 + 50 * i);
    tone->SetColour(noise);
    tone->SetColourRatio(0.3f);
  }
  Run(state, *m);
}
BENCHMARK(BM_AYVoices);

// The profile's tone voices: sixteen band-limited sawtooths at 440 Hz.
void BM_SixteenSawtooths(benchmark::State& state) {
  auto m = Setup();
  for (int i = 0; i < 16; ++i) {
    auto v = m->SetupVoice(0, i, "tone" + std::to_string(i), "WAVE=SAWTOOTH:VOLUME=1.0");
    v->SetVolume(0.5);
    v->SetFrequency(440);
  }
  Run(state, *m);
}
BENCHMARK(BM_SixteenSawtooths);

// Every voice sounding, two sawtooth oscillators each.
void BM_AllVoices(benchmark::State& state) {
  auto m = Setup();
  for (int i = 0; i < 64; ++i) {
    auto v = m->SetupVoice(0, i, "v" + std::to_string(i),
                           "WAVE=SAWTOOTH:VOLUME=1.0;WAVE=SAWTOOTH:VOLUME=1.0");
    v->SetVolume(0.2);
    v->SetFrequency(110 + 7 * i);
  }
  Run(state, *m);
}
BENCHMARK(BM_AllVoices);

}  // namespace
