// Text songs: loading, then playing a few lines of what loaded.
#include "fuzz/fuzz_support.h"
#include "sonnetide/song.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The song's clock. The lambda holds it by reference, so it is declared before the song and
  // outlives it.
  int64_t now = 1000;
  auto s = gq::sonnetide::NewSong("", [&now] { return now; });
  if (!s) return 0;
  if (!(*s)->LoadString(gq::fuzz::Text(data, size))) return 0;
  for (int i = 0; i < 16; ++i) {
    // The clock moves by the song's own speed before each pull, so sixteen steps of playing pass
    // without any real waiting.
    now += (*s)->GetSpeed();
    (*s)->PullSampleStereo();
  }
  return 0;
}

void gq::fuzz::WriteSeeds(const std::filesystem::path& dir) {
  PutSeed(dir, "basic.song",
          "INSTRUMENT lead WAVE=SQUARE:VOLUME=0.5\n"
          "TRACK t1 INSTRUMENT=lead LENGTH=2\n"
          "C4\n"
          "E4 V80\n"
          "PATTERN p1 t1\n"
          "SONG p1\n");
  // Two tracks in one pattern, a pattern used twice, a sharp note and a "-" line.
  PutSeed(dir, "two.song",
          "INSTRUMENT a WAVE=SINE\nINSTRUMENT b WAVE=NOISE:VOLUME=0.2\n"
          "TRACK t1 INSTRUMENT=a LENGTH=3\nC4\nD#5\n-\nTRACK t2 INSTRUMENT=b LENGTH=1\nA2\n"
          "PATTERN p1 t1 t2\nPATTERN p2 t2\nSONG p1 p2 p1\n");
}
