// bench-deps: gq_core_dialect_logo gq_core_dialect_logo_testing gq_kelbrin_video gq_vantor

// 3D type: typeset of a 64-letter line at delay 0, recorded and replayed by its one render pass;
// and the window side's rebuild of that line's boxes. The font is a 7 by 8 cell whose letters
// each light 20 dots, about what the built-in fonts light.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/dialect/logo/prims/turtle/turtle_prims.h"
#include "core/dialect/logo/prims/view/view_prims.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/testing/turtle_world_driver.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/memory/mcb.h"
#include "core/settings/decal_font.h"
#include "core/settings/text.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/turtle/turtle_glyphs.h"
#include "core/types/world/turtle_stream.h"
#include "core/types/world/vector.h"
#include "kelbrin/video/graphics_layer.h"
#include "vantor/recording_gl_test_util.h"

namespace gq {
namespace {

// Benchmarks drive the turtle language end to end: a driver runs the typeset command, and the
// boxes left in the turtle's vector list are the result. The first benchmark times that command.
// The second runs it once in setup, sends the finished list over the service bus to a graphics
// layer, and times only the layer's rendering. Both depend on the driver having installed the
// dotted font before any text is typeset.
const std::string kLine = "The quick brown fox jumps over the lazy dog, then naps: 0123456.";

class DottedFont : public settings::DecalFont {
 public:
  std::array<uint8_t, 8> GetBytes7x8(uint32_t, bool) override { return {}; }
  int GetTextWidth() override { return 7; }
  int GetTextHeight() override { return 8; }
  // The dots are computed from the code, so different letters light different cells. For 'A' (65),
  // i = 0 gives column 65 % 7 = 2 and row 325 % 8 = 5, and i = 1 gives column 5, row 6. Columns
  // repeat every 7 steps and rows every 8, so no cell repeats within 20 dots. A space returns a
  // present but empty list, not nullopt.
  std::optional<std::vector<settings::DecalDot>> GetGlyphDots(uint32_t code) override {
    if (code == ' ') return std::vector<settings::DecalDot>{};
    std::vector<settings::DecalDot> dots;
    for (int i = 0; i < 20; ++i) {
      dots.push_back(
          {static_cast<int>((code + i * 3) % 7), static_cast<int>((code * 5 + i) % 8), 255});
    }
    return dots;
  }
};

struct TypeDriver : logo::testsupport::TurtleWorldDriver {
  TypeDriver() : TurtleWorldDriver(Registry()) {
    // Slot 0 and the loader must both be in place before settypefont 0 runs. The loader ignores
    // the name it is given and returns a new DottedFont for each load.
    settings::AuxFonts[0].Set({"dotted"});
    types::SetGlyphFontLoader(
        [](const std::string&) -> Result<std::shared_ptr<settings::DecalFont>> {
          return std::make_shared<DottedFont>();
        });
    (void)Run("settypefont 0");
  }
  // The loader is shared by the whole process, so it is taken out again here. Two drivers with
  // overlapping lifetimes would disturb each other.
  ~TypeDriver() { types::SetGlyphFontLoader(nullptr); }
  // Static because it is called to build the base class argument, before this object is
  // constructed.
  static std::shared_ptr<logo::PrimitiveRegistry> Registry() {
    return logo::testsupport::BoundRegistry([](logo::PrimitiveBindings& b) {
      logo::BindTurtlePrimitives(b);
      logo::BindViewPrimitives(b);
    });
  }
};

void BM_TypesetLine(benchmark::State& state) {
  TypeDriver d;
  const std::string line = "typeset [" + kLine + "]";
  size_t boxes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    (void)d.Run("clean home");
    state.ResumeTiming();
    const std::string shown = d.Run(line);
    // Run returns the text the command showed; an error message would appear there, so any output
    // fails the benchmark.
    if (!shown.empty()) state.SkipWithError(shown.c_str());
    boxes = d.verire->vb->List.size();
  }
  state.counters["boxes"] = static_cast<double>(boxes);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kLine.size()));
}
BENCHMARK(BM_TypesetLine)->Unit(benchmark::kMillisecond);

// The boxes of the typed line as the window side receives them, and their meshes built anew.
void BM_RebuildTypedLine(benchmark::State& state) {
  TypeDriver d;
  if (auto shown = d.Run("typeset [" + kLine + "]"); !shown.empty())
    state.SkipWithError(shown.c_str());
  // Declared before the layer so that it is destroyed after it.
  vantor::RecordingGL gl;
  vantor::ScopedGL scoped(&gl);
  types::LayerSpec s;
  s.ID = "GFX0";
  s.Type = types::LayerKindGraphics;
  s.Format = types::LF_VECTOR;
  s.Active = 1;
  s.Width = 64;
  s.Height = 40;
  auto spec = types::NewLayerSpecMapped(nullptr, s, 0, memory::KELBRIN_GFX_BASE);
  auto made = video::NewGraphicsLayer(64, 40, 1706.6666f, 960, types::LF_VECTOR,
                                      memory::NewMemoryControlBlock(nullptr, false), spec);
  if (!made) {
    state.SkipWithError("no layer");
    return;
  }
  auto layer = *made;
  const types::VectorList track = d.verire->vb->List;
  servicebus::SendServiceBusMessage(0, servicebus::SyncTurtleTrack,
                                    types::TurtleTrackSync{"verire", "home", track});
  layer->Update();
  layer->RenderVectors("home");
  for (auto _ : state) {
    // Reset before each render so that the pass cannot be served from the cache. Clearing the
    // recorded GL calls afterwards keeps the recording from growing with the iteration count.
    layer->UseCache = false;
    layer->RenderVectors("home");
    gl.Clear();
  }
  state.counters["boxes"] = static_cast<double>(track.size());
}
BENCHMARK(BM_RebuildTypedLine)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace gq
