#pragma once
// Test support: random workspaces filed into a driver's procedure store: turtles (reserved,
// system and plain), bales, procedures with random names and inputs, bodies with nested
// brackets, comments, quoted words, blank lines and lines whose first word is a keyword of the
// workspace text, dot procedures, and trigger records. Deterministic for a seed.

#include <random>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/proc_builder.h"
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/exec/trigger_registry.h"

namespace gq::logo::testsupport {

class WorkspaceGen {
 public:
  explicit WorkspaceGen(uint32_t seed) : rng_(seed) {}

  std::string Name(size_t min = 2) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz";
    std::string s;
    const size_t n = min + Pick(6);
    for (size_t i = 0; i < n; ++i) s += letters[Pick(26)];
    return s;
  }

  // One body line: a statement with brackets nested up to three deep, a comment, a quoted word,
  // or a line whose first word a reader could take for a keyword.
  std::string Line() {
    switch (Pick(10)) {
      case 0:
        return "";
      case 1:
        return "; " + Name() + " " + Name();
      case 2:
        return "print \"" + Name();
      case 3: {
        static const char* const keywords[] = {"on flag",       "setabout |x|", "creators [a]",
                                               "newturtle \"x", "newbale \"b",  "end ; done",
                                               "to x",          "END]"};
        std::string k = keywords[Pick(8)];
        return k == "END]" ? "print [END]" : "  " + k;
      }
      case 4:
        return "repeat " + std::to_string(1 + Pick(9)) + " [fd " + std::to_string(Pick(100)) +
               " rt 90]";
      case 5:
        return "  if 1 [repeat 2 [print [a [b " + Name() + "]]]]";
      default:
        return "fd " + std::to_string(Pick(1000));
    }
  }

  std::vector<std::string> Body(size_t maxLines = 5) {
    std::vector<std::string> body;
    const size_t n = Pick(maxLines + 1);
    for (size_t i = 0; i < n; ++i) body.push_back(Line());
    return body;
  }

  std::vector<std::string> Inputs() {
    std::vector<std::string> in;
    const size_t n = Pick(3);
    for (size_t i = 0; i < n; ++i) in.push_back(":" + Name(1));
    return in;
  }

  // Files procs procedures spread over the turtles and bales, and a few triggers.
  void Fill(LogoDriver& d, size_t procs, const std::vector<std::string>& turtles,
            const std::vector<std::string>& bales) {
    for (size_t i = 0; i < procs; ++i) {
      const bool dot = Pick(6) == 0;
      const std::string name = (dot ? "." : "") + Name() + std::to_string(i);
      const size_t owner = Pick(turtles.size() + bales.size());
      if (owner < turtles.size()) {
        (void)StoreProcForTurtle(d, turtles[owner], name, Inputs(), Body());
      } else {
        (void)StoreProcForBale(d, bales[owner - turtles.size()], name, Inputs(), Body());
      }
    }
  }

  size_t Pick(size_t n) {
    return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(rng_);
  }

 private:
  std::mt19937 rng_;
};

}  // namespace gq::logo::testsupport
