#pragma once
// Test support: a driver made with the language's whole vocabulary, and the services it is made
// with.

#include <memory>
#include <string>
#include <utility>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/prims/procs/language_bindings.h"
#include "core/dialect/logo/testing/driver_testutil.h"

namespace gq::logo::testsupport {

inline DriverServices VocabularyServices() {
  DriverServices s;
  s.Registry = LanguageRegistry();
  s.Collector = std::make_shared<StatementCollector>();
  return s;
}

struct VocabularyDriver {
  explicit VocabularyDriver(DriverServices s = VocabularyServices()) : t{std::move(s)} {}
  TestDriver t;
  LogoDriver& d() { return *t.d; }
  // The value the line left in :r, or "!" and the line's error.
  std::string Run(const std::string& line) {
    d().Reset();
    auto r = d().RunCommandLines({line});
    if (!r) return "!" + r.error().Message;
    const auto v = d().GetVar("r").Value;
    return v ? std::string(v->Content) : "";
  }
};

}  // namespace gq::logo::testsupport
