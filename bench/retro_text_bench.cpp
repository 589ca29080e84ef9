// bench-deps: gq_kelbrin_video gq_core_hardware gq_core_types gq_core_memory gq_core_settings
//
// The retro screens against a frame at 60 frames a second: a teletext page processed and drawn
// with every cell changed and with none, a ZX fetch and update of 256 by 192, the 80-column
// screen's 192 scan lines, and a 160 by 80 picture dithered with Floyd-Steinberg.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/hardware/dither.h"
#include "core/memory/layout.h"
#include "core/memory/mcb.h"
#include "core/memory/memory_map.h"
#include "core/memory/region.h"
#include "core/settings/decal_font.h"
#include "core/settings/slot_state.h"
#include "core/settings/text_memory.h"
#include "core/types/screen/text_buffer.h"
#include "core/types/screen/video_color.h"
#include "kelbrin/video/graphics_layer.h"
#include "kelbrin/video/layer_graphics.h"
#include "kelbrin/video/text_layer.h"

namespace gq {
namespace {

// Runs the text and graphics layers on the CPU by giving them an uploader that drops the image and
// returns a default Status. The teletext cases share a fixture that writes a page of codes into a
// block and then fetches and updates the layer, while the ZX, scan line and dither cases set up
// their own source once and repeat the work on it. Clocks are replaced by constants, so rounds do
// not differ through elapsed time. The uploader and the font are installed in shared places,
// before the code that uses them runs.
class CpuGraphics : public video::LayerGraphics {
 public:
  Status Upload(vantor::Texture*, const accelimage::RGBAImage&) override { return {}; }
};

types::VideoPalette Colours(int n) {
  types::VideoPalette p;
  for (int i = 0; i < n; ++i) {
    // The low three bits of the index switch red, green and blue: 5 gives 255, 0, 255. The pattern
    // repeats after eight, so a palette of 16 holds each colour twice.
    p.Add(std::make_shared<types::VideoColor>(static_cast<uint8_t>((i & 1) * 255),
                                              static_cast<uint8_t>((i >> 1 & 1) * 255),
                                              static_cast<uint8_t>((i >> 2 & 1) * 255), 255));
  }
  return p;
}

struct Teletext {
  Teletext() {
    // Installed before the layer is created and not put back afterwards, so it stays in place for
    // benchmarks that run later in the process.
    video::SetLayerGraphics(std::make_shared<CpuGraphics>());
    types::LayerSpec s;
    s.ID = "TTXT";
    s.Format = types::LF_BBC_TELE_TEXT;
    s.Active = 1;
    s.Width = 40;
    s.Height = 25;
    s.Bounds = {0, 0, 39, 24};
    s.Palette = Colours(8);
    spec = types::NewLayerSpecMapped(nullptr, s, 0, memory::KELBRIN_HUD_BASE);
    block = memory::NewMemoryControlBlock(nullptr, false);
    block->Add(memory::NewWordChunk(4096), 0);
    layer = *video::NewTextLayer(40, 25, 1706.6666f, 960, block, spec, nullptr, nullptr);
    // The clock stands still at 100 ms, so nothing that depends on time can change between frames.
    layer->NowNanos = [] { return int64_t{100'000'000}; };
  }
  // A page of colour codes, text and mosaics; `shift` changes every visible cell.
  void Write(int shift) {
    for (int i = 0; i < video::ttxtCells; ++i) {
      const int column = i % 40;
      // Text codes run from 33 to 122: cell 41 with shift 1 gets 33 + 42 = 75. Moving the shift by
      // one always gives a different code.
      uint64_t code = 33 + (i + shift) % 90;
      // Column 0 holds a code from 129 to 135 that depends on the row and the shift.
      if (column == 0) code = 129 + (i / 40 + shift) % 7;
      // Column 20 holds a code from 145 to 151 that depends on the row alone, so it stays the same
      // whatever the shift.
      if (column == 20) code = 145 + (i / 40) % 7;
      block->Write(i, code);
    }
  }
  void Frame() {
    layer->Fetch();
    // Set after Fetch and before Update, so the unchanged case enters Update with the flag raised
    // as well, whatever Fetch found.
    layer->SetChanged(true);
    layer->Update();
  }
  std::shared_ptr<types::LayerSpecMapped> spec;
  std::shared_ptr<memory::MemoryControlBlock> block;
  std::shared_ptr<video::TextLayer> layer;
};

void BM_TeletextEveryCellChanged(benchmark::State& state) {
  Teletext t;
  int shift = 0;
  for (auto _ : state) {
    // The page is written inside the timed part, so the figure includes storing its cells.
    t.Write(++shift);
    t.Frame();
  }
}
BENCHMARK(BM_TeletextEveryCellChanged)->Unit(benchmark::kMillisecond);

void BM_TeletextUnchanged(benchmark::State& state) {
  Teletext t;
  t.Write(1);
  // Takes up the page once before timing, so the loop fetches cells that no longer change.
  t.Frame();
  for (auto _ : state) t.Frame();
}
BENCHMARK(BM_TeletextUnchanged)->Unit(benchmark::kMillisecond);

void BM_ZXFetchAndUpdate(benchmark::State& state) {
  types::LayerSpec s;
  s.ID = "ZXSC";
  s.Type = types::LayerKindGraphics;
  s.Format = types::LF_SPECTRUM_0;
  s.Active = 1;
  s.Width = 256;
  s.Height = 192;
  s.Palette = Colours(16);
  auto spec = types::NewLayerSpecMapped(nullptr, s, 0, memory::KELBRIN_GFX_BASE);
  spec->SetSubFormat(types::LSF_SINGLE_LAYER);
  auto block = memory::NewMemoryControlBlock(nullptr, false);
  // A ZX screen is 256 * 192 / 8 = 6,144 bitmap bytes and 32 * 24 = 768 attribute bytes, 6,912
  // together, held here one to a word.
  block->Add(memory::NewWordChunk(6912), 0);
  // As 37 is odd, any 256 words in a row hold every byte value once; word 7, for example, gets 259
  // & 0xFF = 3.
  for (int i = 0; i < 6912; ++i) block->Write(i, static_cast<uint64_t>(i * 37) & 0xFF);
  auto made = video::NewGraphicsLayer(256, 192, 1706.6666f, 960, types::LF_SPECTRUM_0, block, spec);
  if (!made) {
    state.SkipWithError(made.error().Message.c_str());
    return;
  }
  auto layer = *made;
  // Held at zero, so flashing cells cannot change phase between rounds.
  layer->ZXNanos = [] { return int64_t{0}; };
  for (auto _ : state) {
    layer->FetchUpdatesZXVideo();
    layer->MakeUpdatesZXVideo();
  }
}
BENCHMARK(BM_ZXFetchAndUpdate)->Unit(benchmark::kMillisecond);

class RowFont final : public settings::DecalFont {
 public:
  std::array<uint8_t, 8> GetBytes7x8(uint32_t code, bool inverted) override {
    // Gives each code its own rows without a font file, using the low seven bits only. Code 65,
    // row 2 is 457 & 0x7F = 0x49, and inverted 0x49 ^ 0x7F = 0x36.
    std::array<uint8_t, 8> rows{};
    for (size_t r = 0; r < 8; ++r)
      rows[r] = static_cast<uint8_t>((code * 7 + r) & 0x7F) ^ (inverted ? 0x7F : 0);
    return rows;
  }
};

void BM_SyncScanlines(benchmark::State& state) {
  settings::DefaultFont[0].Set(std::make_shared<RowFont>());
  memory::WarmStart = false;
  auto region = memory::NewMappedRegionAdHoc(nullptr, settings::GetTextBufferMemory("BENCH"), 0, 0,
                                             types::bufferSize, "BENCH");
  auto screen = types::NewTextBufferMapped(false, 0, types::W_HALF_H_NORMAL, region, nullptr);
  // Forty times 44 characters makes 1,760, as many as 22 full rows of 80.
  for (int i = 0; i < 40; ++i) screen->PutStr("THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG ");
  for (auto _ : state) screen->SyncScanlines(types::LSF_FIXED_80_24, [] { return int64_t{0}; });
  // Empties the shared font slot, so RowFont does not carry over into later benchmarks.
  settings::DefaultFont[0].Set(nullptr);
}
BENCHMARK(BM_SyncScanlines)->Unit(benchmark::kMillisecond);

void BM_DitherFloydSteinberg(benchmark::State& state) {
  auto src = accelimage::NewRGBA(accelimage::MakeRect(0, 0, 160, 80));
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < 160; ++x) {
      // Red runs from 0 to 255 across and green from 0 to 255 down: x = 80 gives 20400 / 159 =
      // 128. Blue never wraps, since x + y is at most 238.
      src->Set(x, y,
               {static_cast<uint8_t>(x * 255 / 159), static_cast<uint8_t>(y * 255 / 79),
                static_cast<uint8_t>((x + y) % 256), 255});
    }
  }
  const types::VideoPalette palette = Colours(16);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        hardware::DitherImage(palette, *src, 1, hardware::FloydSteinberg, false));
  }
}
BENCHMARK(BM_DitherFloydSteinberg)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace gq
