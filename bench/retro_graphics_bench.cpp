// bench-deps: gq_kelbrin_video gq_kelbrin_assets gq_core_hires gq_core_memory gq_core_settings
// gq_core_types gq_vantor gq_log Retro bitmap screens decoded to pixels once a frame: full and
// unchanged fetch-and-update passes of lo-res 80 x 48, double hi-res 560 x 192 and super hi-res 640
// x 200 layers in the single-layer texture mode, 128 sprites at 3x, one double hi-res scan line,
// and the RenderCubes pass of a 280 x 192 layer under Xvfb (a rebuild, and an unchanged frame that
// only sends).

#include <benchmark/benchmark.h>

#include <memory>

#include "core/hires/dhgr_screen.h"
#include "core/hires/shr_buffer.h"
#include "core/memory/mcb.h"
#include "core/memory/word_chunk.h"
#include "core/memory/word_memory.h"
#include "core/settings/settings.h"
#include "core/types/retro/sprite_controller.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/screen/video_color.h"
#include "kelbrin/video/graphics_layer.h"
#include "kelbrin/video/scene_startup.h"
#include "vantor/window.h"
#include "vantor/xvfb_test_util.h"

namespace {

using namespace gq;

// Each benchmark starts from Make, which builds a layer over a memory block that the benchmark can
// write to. Fill or a loop of its own puts words in that block, then a fetch pass takes them up
// and a make pass turns them into pixels, in that order. The full variants refill the block with
// the timer paused, and the unchanged ones run one pass before the loop and then leave memory
// alone. The sprite and cube cases bypass the block: sprites come from a controller with its own
// memory, cubes from Plot. Only the cube pair asks for a window.
struct Retro {
  std::shared_ptr<types::LayerSpecMapped> spec;
  memory::MemoryControlBlockRef block;
  std::shared_ptr<video::GraphicsLayer> layer;
};

Retro Make(types::LayerFormat f, int w, int h, int64_t words, const char* id,
           types::LayerSubFormat sub = types::LSF_SINGLE_LAYER) {
  Retro r;
  types::LayerSpec s;
  s.ID = id;
  s.Type = types::LayerKindGraphics;
  s.Format = f;
  s.Active = 1;
  s.Width = static_cast<uint16_t>(w);
  s.Height = static_cast<uint16_t>(h);
  // The right and bottom edges are inclusive, so an 80 x 48 layer gets bounds 0, 0, 79, 47.
  s.Bounds = {0, 0, static_cast<uint16_t>(w - 1), static_cast<uint16_t>(h - 1)};
  for (int i = 0; i < 16; ++i) {
    // Entry 0 gets alpha 0 and the other fifteen 255, so colour 0 is the transparent one. Red
    // climbs in steps of 16 up to 240, which keeps the entries distinct, and the last argument
    // cycles through 0 to 3.
    s.Palette.Add(std::make_shared<types::VideoColor>(
        static_cast<uint8_t>(i * 16), 200, 100, i == 0 ? 0 : 255, 0, static_cast<uint8_t>(i % 4)));
  }
  r.spec = types::NewLayerSpecMapped(nullptr, s, 0, 0);
  r.spec->SetSubFormat(sub);
  r.block = memory::NewMemoryControlBlock(nullptr, false);
  r.block->Add(memory::NewWordChunk(static_cast<size_t>(words)), 0);
  auto made = video::NewGraphicsLayer(w, h, 1706.6666f, 960, f, r.block, r.spec);
  if (made) r.layer = *made;
  return r;
}

void Fill(const Retro& r, uint64_t seed) {
  for (int64_t i = 0; i < r.block->Size; ++i) {
    // The sum is taken first, then shifted, then masked, because + binds tighter than >> and >>
    // tighter than &. With seed 1, cell 0 gives 0 and cell 1 gives 2654435762 >> 7 = 20737779,
    // whose low byte is 243.
    r.block->Write(i, (static_cast<uint64_t>(i) * 2654435761u + seed) >> 7 & 0xFF);
  }
}

void BM_LoresFull(benchmark::State& st) {
  auto r = Make(types::LF_LOWRES_WOZ, 80, 48, 4096, "GFX0");
  uint64_t seed = 1;
  for (auto _ : st) {
    st.PauseTiming();
    Fill(r, seed++);  // every cell new, so each frame paints the whole screen
    st.ResumeTiming();
    // Set again in every round and ahead of the fetch, while BM_LoresUnchanged never touches it.
    r.layer->Force = true;
    r.layer->FetchUpdatesLORES();
    r.layer->MakeUpdatesWozLORES();
  }
}
BENCHMARK(BM_LoresFull)->Unit(benchmark::kMicrosecond);

void BM_LoresUnchanged(benchmark::State& st) {
  auto r = Make(types::LF_LOWRES_WOZ, 80, 48, 4096, "GFX0");
  Fill(r, 1);
  // This untimed pass takes up the filled memory, so the timed rounds meet words that have not
  // been written since.
  r.layer->FetchUpdatesLORES();
  r.layer->MakeUpdatesWozLORES();
  for (auto _ : st) {
    r.layer->FetchUpdatesLORES();
    r.layer->MakeUpdatesWozLORES();
  }
}
BENCHMARK(BM_LoresUnchanged)->Unit(benchmark::kMicrosecond);

Retro DHGR() {
  auto r = Make(types::LF_DHGR_WOZ, 560, 192, 16384, "GFX0");
  // The screen is built on the same block as the layer, so what Fill writes is visible through
  // both.
  r.layer->HControl = std::make_shared<hires::DHGRScreen>(r.block);
  Fill(r, 3);
  return r;
}

void BM_DHGRFull(benchmark::State& st) {
  auto r = DHGR();
  uint64_t seed = 5;
  for (auto _ : st) {
    st.PauseTiming();
    Fill(r, seed++);
    st.ResumeTiming();
    // Every scan line is marked as changed before the fetch, so a full frame does not depend on
    // which words the new seed altered.
    r.layer->scanchanged.fill(true);
    r.layer->FetchUpdatesWozDHGR();
    r.layer->MakeUpdatesWozDHGR();
  }
}
BENCHMARK(BM_DHGRFull)->Unit(benchmark::kMicrosecond);

void BM_DHGRUnchanged(benchmark::State& st) {
  auto r = DHGR();
  r.layer->FetchUpdatesWozDHGR();
  r.layer->MakeUpdatesWozDHGR();
  for (auto _ : st) {
    r.layer->FetchUpdatesWozDHGR();
    r.layer->MakeUpdatesWozDHGR();
  }
}
BENCHMARK(BM_DHGRUnchanged)->Unit(benchmark::kMicrosecond);

void BM_DHGRColorsForScanLine(benchmark::State& st) {
  auto r = DHGR();
  // The cast is unchecked and holds because DHGR() always stores a DHGRScreen in HControl. The
  // layer keeps ownership, so r has to outlive this pointer.
  auto* screen = static_cast<hires::DHGRScreen*>(r.layer->HControl.get());
  // Read once outside the loop, so that only the conversion to colours is timed.
  const std::vector<uint64_t> line = screen->GetScanData(77);
  for (auto _ : st) benchmark::DoNotOptimize(screen->ColorsForScanLine(line, false));
}
BENCHMARK(BM_DHGRColorsForScanLine)->Unit(benchmark::kMicrosecond);

void BM_SHRFull(benchmark::State& st) {
  auto r = Make(types::LF_SUPER_HIRES, 640, 200, 32768, "SHR0");
  auto shr = std::make_shared<hires::SuperHiResBuffer>(r.block, 640, 200);
  shr->Init320();
  r.layer->HControl = shr;
  int64_t step = 37;
  for (auto _ : st) {
    st.PauseTiming();
    // Covers 32,000 of the 32,768 words, 160 for each of the 200 lines. With step 37, word 7 gets
    // 259 & 0xFF = 3, and with step 39 it gets 273 & 0xFF = 17. Adding 2 to the step changes every
    // word whose index is not a multiple of 128.
    for (int64_t i = 0; i < 32000; ++i) r.block->Write(i, (i * step) & 0xFF);
    step += 2;
    st.ResumeTiming();
    r.layer->FetchUpdatesSHR();
    r.layer->MakeUpdatesSHR();
  }
}
BENCHMARK(BM_SHRFull)->Unit(benchmark::kMicrosecond);

void BM_Sprites128At3x(benchmark::State& st) {
  // A process-wide setting, which stays on after this benchmark ends.
  settings::SpritesEnabled[0] = true;
  auto r = Make(types::LF_SUPER_HIRES, 640, 200, 32768, "SHR1");
  r.layer->sc = types::NewSpriteController(std::make_shared<memory::LiveWordMemory>(), 0, 0);
  types::SpritePicture pic{};
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) pic[y][x] = static_cast<uint8_t>((x + y) % 16);
  for (int i = 0; i < 128; ++i) {
    r.layer->sc->SetEnabled(i, true);
    // Lays the sprites out in 16 columns and 8 rows: sprite 17 lands at 20, 22 and the last one,
    // 127, at 300, 154.
    r.layer->sc->SetSpriteAttr(i, (i % 16) * 20, (i / 16) * 22, types::SPRITE_ROTATE_0,
                               types::SPRITE_FLIP_NONE, types::SPRITE_SCALE_3X, {0, 0, 24}, 0);
    r.layer->sc->SetSpriteData(i, pic);
  }
  for (auto _ : st) r.layer->UpdateSpriteData();
}
BENCHMARK(BM_Sprites128At3x)->Unit(benchmark::kMicrosecond);

// A window on a virtual display for the box pass.
struct GLWindow {
  // Declared before the window so that it is destroyed after it: the window closes while its
  // display still exists.
  vantor::XvfbDisplay display;
  std::unique_ptr<vantor::Window> window;
  GLWindow() {
    // Without a display the window stays null, which Cubes tests for.
    if (display.Display().empty()) return;
    auto props = std::make_shared<vantor::WindowProperties>(vantor::NewWindowProperties());
    props->Width = 320;
    props->Height = 200;
    auto w = vantor::NewWindow(props);
    if (w) window = std::move(*w);
    video::StartScenePackage();
  }
};

GLWindow& Window() {
  // Built on the first call and kept until the process exits, so both cube benchmarks share one
  // display and window, and runs without them start neither.
  static GLWindow w;
  return w;
}

void Cubes(benchmark::State& st, bool rebuild) {
  if (!Window().window) {
    st.SkipWithError("Xvfb could not be started");
    return;
  }
  // Sixteen words are enough because Fill is not used here; the picture comes from Plot.
  auto r = Make(types::LF_LOWRES_LINEAR, 280, 192, 16, "GFX0", types::LSF_FREEFORM);
  // Paints blocks of 7 by 5 points in one colour each: the point 14, 10 gets 2 + 2 = 4.
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < 280; ++x) r.layer->Plot(x, y, (x / 7 + y / 5) % 16);
  // The first build happens here, outside the timing, so the unchanged case does not pay for it.
  r.layer->RenderCubes();
  for (auto _ : st) {
    // Assigned in every round, so the path taken does not depend on what the previous RenderCubes
    // left in the flag.
    r.layer->Changed = rebuild;
    r.layer->RenderCubes();
  }
}
void BM_RenderCubesRebuild(benchmark::State& st) { Cubes(st, true); }
void BM_RenderCubesUnchanged(benchmark::State& st) { Cubes(st, false); }
BENCHMARK(BM_RenderCubesRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderCubesUnchanged)->Unit(benchmark::kMillisecond);

}  // namespace
