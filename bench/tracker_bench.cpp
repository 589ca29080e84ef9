// bench-deps: gq_patterndeck_tracker gq_patterndeck_mock gq_kelbrin_assets
// Tracker songs: a full song's file round trip, one full row played, and note entry.

#include <benchmark/benchmark.h>

#include "patterndeck/mock/mock_driver.h"
#include "patterndeck/tracker/song.h"

namespace tracker = gq::patterndeck::tracker;

namespace {

std::shared_ptr<tracker::TSong> FullSong() {
  auto s = tracker::NewSong(120, gq::patterndeck::mock::NewMockDriver(0xC400));
  // The replacement sleeper returns at once, so waits that go through it add no real time to a
  // measurement.
  s->SetSleeper([](std::chrono::nanoseconds) {});
  for (int p = 0; p < tracker::MaxSongPatterns; ++p) {
    // Each pattern is listed once, in order, and every note of every track gets all its fields, so
    // no cell is left empty to make encoding or playing cheaper.
    s->PatternList[p] = p;
    for (auto& t : s->Patterns[p]->Tracks) {
      for (int r = 0; r < tracker::MaxTrackNotes; ++r) {
        tracker::SetNote(t->Notes[r], "C#");
        tracker::SetOctave(t->Notes[r], 4);
        tracker::SetInstrument(t->Notes[r], 1);
        tracker::SetVolume(t->Notes[r], 12);
        tracker::SetCommand(t->Notes[r], 'c');
        tracker::SetCommandValue(t->Notes[r], 0x21);
      }
    }
  }
  return s;
}

void BM_SaveLoadFullSong(benchmark::State& state) {
  auto s = FullSong();
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string file = tracker::EncodeSong(*s);
    auto back = tracker::DecodeSong(file);
    // The song does not change between iterations, so the size kept from the last one stands for
    // them all.
    bytes = file.size();
    benchmark::DoNotOptimize(back);
  }
  state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SaveLoadFullSong)->Unit(benchmark::kMillisecond);

void BM_PlayLineFullRow(benchmark::State& state) {
  auto s = FullSong();
  // The benchmark library chooses the iteration count, which may exceed the rows in the song, so
  // the song is played in its looping mode.
  s->PlayMode = tracker::PMLoopSong;
  for (auto _ : state) benchmark::DoNotOptimize(s->PlayLine(-1));
}
BENCHMARK(BM_PlayLineFullRow)->Unit(benchmark::kMicrosecond);

void BM_EnterThousandNotes(benchmark::State& state) {
  auto s = tracker::NewSong(120, gq::patterndeck::mock::NewMockDriver(0xC400));
  s->SetSleeper([](std::chrono::nanoseconds) {});
  // One call takes 2,001 characters: the leading P and 1,000 two-character notes. The string is
  // built before the loop, so only the entry is timed, and each iteration enters the same text
  // into the same song.
  std::string text = "P";
  for (int i = 0; i < 1000; ++i) text += "C4";
  for (auto _ : state) s->EnterNotes(0, text);
}
BENCHMARK(BM_EnterThousandNotes)->Unit(benchmark::kMillisecond);

}  // namespace
