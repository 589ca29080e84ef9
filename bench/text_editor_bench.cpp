// bench-deps: gq_core_editor gq_core_dialect_logo gq_core_hardware_apple2helpers gq_core_settings
// gq_core_memory gq_core_types gq_core_interfaces GTest::gtest The full-screen editor over a
// 10,000-line workspace of procedures with the Logo colours on a headless slot: a typed character
// with its redraw, a cursor step that scrolls, Return with automatic indentation, a 100-line paste
// and a search without a hit. The memory that 1,000 typed characters add is reported as the counter
// "MBper1000".

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>

#include "core/dialect/logo/prims/edit/logo_highlight.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/editor/core_edit.h"
#include "core/hardware/apple2helpers/testing/console_fixture.h"
#include "core/interpreter/clipboard.h"

namespace {

using namespace gq;
using apple2helpers::testsupport::FakeInterpreter;

// The size comes from 2,000 procedures of five lines each, 10,000 lines in all. The indented
// `repeat` body gives both the highlighter and the automatic indentation something to work on.
std::string Workspace() {
  std::string text;
  for (int p = 0; p < 2000; ++p) {
    text += "to proc" + std::to_string(p) + " :size\r\n";
    text += "  repeat 4 [\r\n";
    text += "    fd :size rt 90\r\n";
    text += "  ]\r\n";
    text += "end\r\n";
  }
  return text;
}

// Member order matters here. The editor is built on `*slot`, and the highlighter on `*d.d` and
// `*e`, and members are destroyed in reverse, so `logo` goes first, then `e`, then the driver and
// the slot they refer to.
struct Rig {
  std::shared_ptr<FakeInterpreter> slot = std::make_shared<FakeInterpreter>();
  std::map<std::string, std::shared_ptr<memory::MemoryControlBlock>> displays;
  logo::testsupport::TestDriver d;
  std::unique_ptr<editor::CoreEdit> e;
  std::unique_ptr<logo::LogoHighlighter> logo;

  Rig() {
    memory::WarmStart = false;
    for (const char* id : {"TEXT", "MONI"}) {
      auto words = settings::GetTextBufferMemory(std::string("bench.") + id);
      auto region = memory::NewMappedRegionAdHoc(nullptr, words, 0, 0, types::wideBufferSize, id);
      auto screen = types::NewWideTextBufferMapped(true, 0, types::W_HALF_H_NORMAL, region, nullptr,
                                                   std::string("bench.") + id);
      types::LayerSpec spec;
      spec.ID = id;
      spec.Format = types::LF_TEXT_LINEAR;
      spec.Width = 100;
      spec.Height = 48;
      // The bounds are inclusive, so a layer 100 by 48 ends at column 99 and row 47.
      spec.Bounds = {0, 0, 99, 47};
      spec.ControlWide = screen;
      auto layer = types::NewLayerSpecMapped(nullptr, spec, 0, 0);
      layer->SetControlWide(screen);
      slot->HUD[id] = layer;
    }
    slot->HUD["TEXT"]->SetActive(true);
    // These are the command words that the workspace text uses. They go into the driver's table
    // before the highlighter is built on that driver.
    for (auto [name, output] : std::vector<std::pair<std::string, bool>>{
             {"fd", false}, {"rt", false}, {"repeat", false}, {"to", false}, {"end", false}}) {
      d->CommandTable.Set(name, logo::testsupport::SpecOf(name, output));
    }
    e = editor::NewCoreEdit(*slot, "EDIT (Logo)", Workspace(), true, true);
    logo = std::make_unique<logo::LogoHighlighter>(*d.d, *e);
    logo->Install();
    e->AutoIndent = true;
    e->InsFGColor = 15;
    e->GotoLine(5000);
  }
};

// Built on the first call and then shared by every benchmark and repetition. Edits are not undone,
// so text typed or pasted by one run is still there for the next, and results can depend on which
// benchmarks ran earlier.
Rig& TheRig() {
  static Rig rig;
  return rig;
}

void BM_TypedCharacter(benchmark::State& state) {
  Rig& r = TheRig();
  r.e->GotoLine(5002);
  r.e->CursorEnd();
  for (auto _ : state) {
    r.e->OnEditorKeypress('x');
    r.e->Display();
  }
  // The memory count runs after the timed loop, so it does not affect the time. It leaves out
  // Display, so the difference in allocated bytes comes from the keypresses alone; growth of
  // 5,242,880 bytes is reported as 5.
  const struct mallinfo2 before = mallinfo2();
  for (int i = 0; i < 1000; ++i) r.e->OnEditorKeypress('y');
  const struct mallinfo2 after = mallinfo2();
  state.counters["MBper1000"] =
      static_cast<double>(after.uordblks - before.uordblks) / (1024.0 * 1024.0);
}
BENCHMARK(BM_TypedCharacter)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_ScrollingStep(benchmark::State& state) {
  Rig& r = TheRig();
  r.e->GotoLine(100);
  // Alternating directions keeps the view near its starting place, so a long run does not reach
  // either end of the text.
  bool down = true;
  for (auto _ : state) {
    // At the bottom row every step scrolls the view.
    if (down) {
      r.e->Line = r.e->Voffset + r.e->Height - 1;
      r.e->OnEditorKeypress(57347);
    } else {
      r.e->Line = r.e->Voffset;
      r.e->OnEditorKeypress(57346);
    }
    down = !down;
    r.e->Display();
  }
}
BENCHMARK(BM_ScrollingStep)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_ReturnWithAutoIndent(benchmark::State& state) {
  Rig& r = TheRig();
  r.e->GotoLine(6002);
  for (auto _ : state) {
    // Return is pressed at the end of a line, so it opens a new line instead of splitting the text
    // of an existing one.
    r.e->CursorEnd();
    r.e->OnEditorKeypress(13);
    r.e->Display();
  }
}
BENCHMARK(BM_ReturnWithAutoIndent)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

void BM_Paste100Lines(benchmark::State& state) {
  Rig& r = TheRig();
  std::string clip;
  for (int i = 0; i < 100; ++i) clip += "fd " + std::to_string(i) + " rt 90\n";
  // The lambda holds its own copy of the clip, so the reader does not depend on this function's
  // local string. It is removed after the loop so that later benchmarks do not paste this text.
  interpreter::SetClipboardReader([clip]() -> Result<std::string> { return clip; });
  r.e->GotoLine(3000);
  for (auto _ : state) {
    r.e->Paste();
    r.e->Display();
  }
  interpreter::SetClipboardReader(nullptr);
}
BENCHMARK(BM_Paste100Lines)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_SearchWithoutHit(benchmark::State& state) {
  Rig& r = TheRig();
  for (auto _ : state) {
    // Going back to the top each time makes every search cover the whole text, wherever the
    // previous search or benchmark left the cursor. Without a Display call, only the search is
    // timed.
    r.e->Line = 0;
    r.e->Column = 0;
    benchmark::DoNotOptimize(r.e->SearchForward("nowhere to be found"));
  }
}
BENCHMARK(BM_SearchWithoutHit)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

}  // namespace
