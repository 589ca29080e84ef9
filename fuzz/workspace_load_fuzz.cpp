// The workspace loader as load runs it: a file's bytes given to the structural loader with
// autostart on, no echo and everything erased first, on the slot's own world. A text the loader
// refuses must leave the workspace as it was.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/testing/buffer_world_driver.h"
#include "core/dialect/logo/testing/vector_layer_console.h"
#include "core/dialect/logo/workspace/loaders.h"
#include "core/dialect/logo/workspace/workspace_services.h"
#include "core/dialect/logo/workspace/workspace_writer.h"
#include "fuzz/fuzz_support.h"

namespace {

using World = gq::logo::testsupport::BufferWorldDriver<gq::logo::testsupport::VectorLayerConsole>;

// The halt's waits cost nothing here: no thread is left to stop.
struct NoSleeps : gq::logo::WorkspaceServices {
  void Sleep(std::chrono::milliseconds) override {}
};

World& Slot() {
  static World* w = [] {
    gq::logo::SetWorkspaceServices(std::make_shared<NoSleeps>());
    return new World();
  }();
  return *w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& w = Slot();
  (void)w.Run("define \"keep [[] [print 1]]");
  (void)w.Run("make \"v 5");
  const auto r = gq::logo::LoadWorkspaceNew(*w.d, gq::fuzz::Text(data, size), true, true,
                                            gq::logo::LCMEraseAll);
  if (r.Err && !gq::logo::IsHalt(*r.Err)) {
    // Refused: nothing of the workspace may have gone.
    if (!gq::logo::HasProcWithTurtle(*w.d, "verire", "keep") || w.Run("print :v") != "5\r\n")
      std::abort();
  }
  w.d->HaltImmediate = false;
  return 0;
}

void gq::fuzz::WriteSeeds(const std::filesystem::path& dir) {
  World& w = Slot();
  (void)w.Run("define \"square [[size] [repeat 4 [fd :size rt 90]]]");
  (void)w.Run("define \"hidden [[] [print 2]]");
  (void)w.Run("bury \"hidden");
  (void)w.Run("newturtle \"bob");
  (void)w.Run("define \"walk [[] [fd 10]]", "bob");
  std::string text;
  for (const auto& line : logo::GetWorkspaceBody(*w.d, logo::kAutoSaveText)) text += line + "\r\n";
  PutSeed(dir, "autosave.lgo", text);
  PutSeed(dir, "sample.lgo",
          "SETABOUT |What I'm about...|\n\nCREATORS [student1]\n\nNEWTURTLE \"verire\n\nTO square "
          ":size\n  repeat 4 [fd :size rt 90]\nEND\n\nON flag flag queue []\n  fd 20\nEND\n\n"
          "NEWBALE [herd concurrent]\n\nTO graze\n  fd 1\nEND\n\nON near nearmissile queue [x 5]\n"
          "  bk 1\nEND\n");
  PutSeed(dir, "damaged.lgo", "NEWTURTLE \"");
}
