// `setstate` input: a typed list read as a turtle's saved state.
#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/prims/turtle/turtle_state_list.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/types/token_list.h"
#include "fuzz/fuzz_support.h"

namespace {
gq::logo::testsupport::TestDriver& Driver() {
  // Shared by all inputs and built on first use.
  static gq::logo::testsupport::TestDriver d;
  return d;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parsed = Driver()->Parse(gq::fuzz::Text(data, size));
  // Two separate cases: the parse failed, or it succeeded with a null list. Both must be ruled out
  // before Content is read.
  if (!parsed || !*parsed) return 0;
  for (const auto& t : (*parsed)->Content) {
    // Only a token that holds a list is tried as a state; words and numbers at the top level are
    // passed over.
    if (!t || !t->List) continue;
    if (auto s = gq::logo::DecodeTBS(t)) (void)gq::logo::EncodeTBS(*s);
  }
  return 0;
}

void gq::fuzz::WriteSeeds(const std::filesystem::path& dir) {
  types::TurtleBackupState s;
  // Two fields are set so that this seed differs from the default state written after it.
  s.Pen.PenUp = true;
  s.Model = "7";
  PutSeed(dir, "state.lgo", logo::DisplayForm(logo::EncodeTBS(s)));
  PutSeed(dir, "default.lgo", logo::DisplayForm(logo::EncodeTBS(types::TurtleBackupState{})));
}
