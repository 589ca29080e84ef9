// The workspace reader: a saved workspace text into procedure and trigger records.
#include <sstream>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/testing/arity_collector.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/workspace/workspace_reader.h"
#include "core/dialect/logo/workspace/workspace_writer.h"
#include "fuzz/fuzz_support.h"

namespace {

gq::logo::testsupport::TestDriver& Driver() {
  // The collector has to be in the services when the driver is constructed, so a lambda run on the
  // spot fills them in first. The driver then stays for the whole process, shared by the target
  // and the seed writer.
  static gq::logo::testsupport::TestDriver d{[] {
    gq::logo::DriverServices s;
    s.Collector = std::make_shared<gq::logo::testsupport::ArityCollector>();
    return s;
  }()};
  return d;
}

// Splits at "\n" and drops it; a "\r" before it stays in the line. "a\n\nb\n" gives "a", an empty
// line and "b", with no extra line for the final break.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)gq::logo::WorkspaceToProcs(*Driver().d, Lines(gq::fuzz::Text(data, size)));
  return 0;
}

void gq::fuzz::WriteSeeds(const std::filesystem::path& dir) {
  // The two procedures are stored in the driver first, because the writer below takes its text
  // from what the driver holds.
  auto& d = *Driver().d;
  (void)logo::StoreProcForTurtle(d, d.GetTurtle(), "square", {":size"},
                                 {"  repeat 4 [fd :size rt 90]"});
  (void)logo::StoreProcForTurtle(d, d.GetTurtle(), "hello", {}, {"  print [hi]", "  square 10"});
  std::string text;
  // The break is added here, one after each line, so that Lines can split the text again.
  for (const auto& line : logo::GetWorkspaceBody(d)) text += line + "\n";
  PutSeed(dir, "written.ws", text);
  PutSeed(dir, "sample.ws",
          "SETABOUT |What I'm about...|\n\nCREATORS [student1]\n\nNEWTURTLE \"verire\n\nTO square "
          ":size\n"
          "  repeat 4 [fd :size rt 90]\nEND\n\nON flag flag queue []\n  fd 20\nEND\n\n");
}
