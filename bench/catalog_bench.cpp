// bench-deps: gq_core_editor gq_files gq_core_hardware_apple2helpers gq_core_settings
// gq_core_memory gq_core_types gq_core_interfaces gq_utils GTest::gtest The file catalogue over a
// local folder of 10,000 files on a headless slot: entering it up to the first full redraw (read,
// sort, accent removal, text, editor, Display), a cursor step and a type-ahead key with their
// redraw and panel, and Escape back to the parent folder with its listing and redraw.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/editor/catalog.h"
#include "core/hardware/apple2helpers/testing/console_fixture.h"
#include "core/settings/input.h"
#include "files/filetypes.h"
#include "files/userarea.h"

namespace {

using namespace gq;
using apple2helpers::testsupport::FakeInterpreter;

constexpr uint32_t kQuit = 0xE081;

// Quits at once, or takes one Escape first.
class QuickCatalog : public editor::FileCatalog {
 public:
  void OnEditorBegin(control::CoreEdit&) override {
    if (EscapeFirst) {
      EscapeFirst = false;
      settings::KeyBuffer.Push(27);
    } else {
      settings::KeyBuffer.Push(kQuit);
    }
  }
  bool EscapeFirst = false;
};

struct Rig {
  std::shared_ptr<FakeInterpreter> slot = std::make_shared<FakeInterpreter>();
  std::shared_ptr<QuickCatalog> cat = std::make_shared<QuickCatalog>();
  std::string home;

  Rig() {
    home = (std::filesystem::temp_directory_path() / "gq-catalog-bench").string();
    std::filesystem::remove_all(home);
    const std::string folder = home + "/gyroquill/guest/local/many";
    std::filesystem::create_directories(folder);
    for (int i = 0; i < 10000; ++i) {
      std::ofstream(folder + "/f\xc3\xa9" + std::to_string(i) + (i % 2 ? ".lgo" : ".txt")) << "x";
    }
    ::setenv("HOME", home.c_str(), 1);
    (void)files::SetupUserArea();
    memory::WarmStart = false;
    for (const char* id : {"TEXT", "TXT2", "MONI", "OOSD", "CTRL"}) {
      auto words = settings::GetTextBufferMemory(std::string("catbench.") + id);
      auto region = memory::NewMappedRegionAdHoc(nullptr, words, 0, 0, types::wideBufferSize, id);
      auto screen = types::NewWideTextBufferMapped(true, 0, types::W_HALF_H_NORMAL, region, nullptr,
                                                   std::string("catbench.") + id);
      types::LayerSpec spec;
      spec.ID = id;
      spec.Format = types::LF_TEXT_LINEAR;
      spec.Width = 100;
      spec.Height = 48;
      spec.Bounds = {0, 0, 99, 47};
      spec.ControlWide = screen;
      auto layer = types::NewLayerSpecMapped(nullptr, spec, 0, 0);
      layer->SetControlWide(screen);
      slot->HUD[id] = layer;
    }
    slot->HUD["TEXT"]->SetActive(true);
    cat->Int = slot.get();
    cat->PopupHold = std::chrono::milliseconds(0);
    cat->Title = "File Manager";
    cat->Filter = files::GetPatternAll();
    cat->KeyRepeatInterval = std::chrono::milliseconds(100);
    cat->KeyRepeatStart = std::chrono::milliseconds(1000);
  }
  ~Rig() { std::filesystem::remove_all(home); }
};

Rig& TheRig() {
  static Rig rig;
  return rig;
}

void BM_EnterFolder(benchmark::State& state) {
  auto& r = TheRig();
  for (auto _ : state) {
    r.cat->Path = "/local/many";
    benchmark::DoNotOptimize(r.cat->Do(0));
  }
  state.counters["entries"] = static_cast<double>(r.cat->recs.size());
}
BENCHMARK(BM_EnterFolder)->Unit(benchmark::kMillisecond);

void BM_CursorStep(benchmark::State& state) {
  auto& r = TheRig();
  r.cat->Path = "/local/many";
  (void)r.cat->Do(0);
  auto& e = *r.cat->edit;
  e.GotoLine(5000);
  bool down = true;
  for (auto _ : state) {
    if (down) {
      e.CursorDown();
    } else {
      e.CursorUp();
    }
    down = !down;
    r.cat->OnEditorMove(e);
    e.Display();
  }
}
BENCHMARK(BM_CursorStep)->Unit(benchmark::kMicrosecond);

void BM_TypeAheadKey(benchmark::State& state) {
  auto& r = TheRig();
  r.cat->Path = "/local/many";
  (void)r.cat->Do(0);
  auto& e = *r.cat->edit;
  auto now = editor::FileCatalog::Clock::now();
  r.cat->Now = [&] { return now; };
  for (auto _ : state) {
    now += std::chrono::seconds(2);  // a new search each time
    (void)r.cat->OnEditorKeypress(e, 'f');
    r.cat->OnEditorMove(e);
    e.Display();
  }
  r.cat->Now = [] { return editor::FileCatalog::Clock::now(); };
}
BENCHMARK(BM_TypeAheadKey)->Unit(benchmark::kMicrosecond);

// Entering the big folder and going back up, less BM_EnterFolder, is the Escape.
void BM_EnterAndEscape(benchmark::State& state) {
  auto& r = TheRig();
  for (auto _ : state) {
    r.cat->Path = "/local/many";
    r.cat->EscapeFirst = true;
    benchmark::DoNotOptimize(r.cat->Do(0));
  }
}
BENCHMARK(BM_EnterAndEscape)->Unit(benchmark::kMillisecond);

}  // namespace
