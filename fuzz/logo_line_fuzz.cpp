// The Logo line parser: a typed line into folded token lists.
#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built on the first input and kept for the rest, so a run pays for one driver only.
  static gq::logo::testsupport::TestDriver d;
  auto parsed = d->Parse(gq::fuzz::Text(data, size));
  // A parsed list is also turned back into text, which takes the printing code over whatever
  // shapes the parser produced.
  if (parsed) (void)gq::types::AsString(*parsed);
  return 0;
}

void gq::fuzz::WriteSeeds(const std::filesystem::path& dir) {
  const char* const lines[] = {
      "repeat 4 [fd 10 rt 90]",
      "make \"x (3 + 4) * -2 print :x-1",
      "to square :size repeat 4 [fd :size rt 90] end",
      "ifelse :a > 1 [print \"big] [print {1 + 2}] ; a comment",
      "show [a [b (c] d] -{1 + 2}- 1e-10 \"caf\xc3\xa9",
  };
  int i = 0;
  // The counter keeps the names apart, line0.lgo to line4.lgo; a repeated name would overwrite the
  // earlier seed.
  for (const char* line : lines) PutSeed(dir, "line" + std::to_string(i++) + ".lgo", line);
}
