// bench-deps: gq_decoding gq_decoding_ogg gq_decoding_wav gq_sonnetide
// bench-deps: gq_kelbrin_vectorstreamer_audio gq_core_types gq_core_settings PkgConfig::SNDFILE
// Sound-file decoding and text-song pulls as audio seconds per second ("audio_x"), the beep render
// and the spreading of a 1,000-word note list.

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/types/token_list.h"
#include "decoding/ogg/ogg.h"
#include "decoding/wav/wav.h"
#include "kelbrin/vectorstreamer/audio/renderer.h"
#include "sonnetide/song.h"

namespace {

using namespace gq;

// Feeds decoders, a song player and note-list code with input made on the spot, and times them.
// Encode writes two sine tones through libsndfile to a temporary file and hands back its bytes, so
// the decoding benchmarks start from a file held in memory. The song and note-list benchmarks
// build their text and tokens themselves, ahead of the timed loop. Where audio_x is reported, it
// is the seconds of sound per iteration times the iterations, divided by the measured time.
std::string Encode(int format, double seconds) {
  const auto path = std::filesystem::temp_directory_path() / "gq_audio_bench.snd";
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return {};
  const auto frames = static_cast<int64_t>(seconds * 44100);
  // Samples are interleaved, one channel at 2i and the other at 2i + 1: 10 seconds make 441,000
  // frames and 882,000 floats.
  std::vector<float> d(static_cast<size_t>(2 * frames));
  for (int64_t i = 0; i < frames; ++i) {
    d[2 * i] = 0.4f * static_cast<float>(std::sin(0.0627 * i));
    d[2 * i + 1] = 0.3f * static_cast<float>(std::sin(0.0431 * i));
  }
  sf_writef_float(f, d.data(), frames);
  // Closing completes the header and flushes buffered data, so it has to come before the file is
  // read back.
  sf_close(f);
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::filesystem::remove(path);
  return ss.str();
}

void BM_OggDecode10s(benchmark::State& state) {
  const std::string bytes = Encode(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 10);
  for (auto _ : state) {
    // A new decoder per iteration puts both New and Samples inside the measured time.
    auto b = decoding::ogg::New(bytes);
    auto s = (*b)->Samples();
    benchmark::DoNotOptimize(s->data());
  }
  // 100 iterations in 2 seconds would give 10 * 100 / 2 = 500, that is 500 times real time.
  state.counters["audio_x"] =
      benchmark::Counter(10.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OggDecode10s)->Unit(benchmark::kMillisecond);

void BM_WavDecode10s(benchmark::State& state) {
  const std::string bytes = Encode(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 10);
  for (auto _ : state) {
    auto b = decoding::wav::New(bytes);
    benchmark::DoNotOptimize((*b)->Samples()->data());
  }
  state.counters["audio_x"] =
      benchmark::Counter(10.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WavDecode10s)->Unit(benchmark::kMillisecond);

void BM_SongPullEightVoices(benchmark::State& state) {
  std::string text = "INSTRUMENT lead WAVE=SQUARE:VOLUME=0.5:ADSR=0,0,2000,0\n";
  std::string names;
  // The names gathered here end up in one line, PATTERN p t0 t1 ... t7, which puts the eight
  // tracks in the same pattern.
  for (int t = 0; t < 8; ++t) {
    text += "TRACK t" + std::to_string(t) + " INSTRUMENT=lead LENGTH=2 LOOP=1\nC4\nE4\n";
    names += " t" + std::to_string(t);
  }
  text += "PATTERN p" + names + "\nSONG p\n";
  int64_t now = 0;
  auto song = *sonnetide::NewSong("", [&now] { return now; });
  (void)song->LoadString(text);
  song->Looping = true;
  constexpr int kSamples = 4410;
  for (auto _ : state) {
    for (int i = 0; i < kSamples; ++i) benchmark::DoNotOptimize(song->PullSampleStereo());
    // 4,410 samples at 44,100 per second last 100 ms, so the song's clock moves in step with the
    // sound pulled.
    now += 100;
  }
  state.counters["audio_x"] =
      benchmark::Counter(kSamples / 44100.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SongPullEightVoices);

void BM_BeepRender(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        audio::SimpleWaveSound(sonnetide::SQUARE, 933, 44100, std::chrono::milliseconds(100)));
  }
}
BENCHMARK(BM_BeepRender)->Unit(benchmark::kMicrosecond);

void BM_VoiceStreams1000(benchmark::State& state) {
  auto list = std::make_shared<types::Token>();
  list->Type = types::TokenType::LIST;
  list->List = types::NewTokenList();
  for (int i = 0; i < 1000; ++i) {
    // Of the 1,000 entries, 100 are nested three-note lists, 300 are T120 and 600 are D4; entry 9,
    // for instance, is T120 and entry 10 a chord.
    if (i % 10 == 0) {
      auto chord = std::make_shared<types::Token>();
      chord->Type = types::TokenType::LIST;
      chord->List = types::NewTokenList();
      for (const char* n : {"C", "E", "G"})
        chord->List->Push(types::NewToken(types::TokenType::WORD, n));
      list->List->Push(chord);
    } else {
      list->List->Push(types::NewToken(types::TokenType::WORD, i % 3 ? "D4" : "T120"));
    }
  }
  for (auto _ : state) benchmark::DoNotOptimize(audio::GetVoiceStreams(*list));
}
BENCHMARK(BM_VoiceStreams1000)->Unit(benchmark::kMicrosecond);

}  // namespace
