#pragma once

// A driver over the control primitives, or the whole vocabulary, with print and show captured.

#include <memory>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/prims/control/control_primitives.h"
#include "core/dialect/logo/prims/procs/language_bindings.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/testing/exec_prims.h"
#include "core/errors/error.h"

namespace gq::logo::testsupport {

struct CtlDriver {
  std::shared_ptr<testsupport::PrintedLines> out = std::make_shared<testsupport::PrintedLines>();
  std::unique_ptr<TestDriver> t;

  // whole: the language's whole vocabulary, its print and show captured as well.
  explicit CtlDriver(bool whole = false) {
    PrimitiveBindings b = whole ? LanguageBindings() : PrimitiveBindings{};
    if (!whole) BindControlPrimitives(b);
    testsupport::BindCapturingShow(b, out);
    auto reg = NewPrimitiveRegistry(b);
    if (!reg) throw Abort(reg.error().Message);
    DriverServices s;
    s.Registry = *reg;
    s.Collector = std::make_shared<StatementCollector>();
    t = std::make_unique<TestDriver>(std::move(s));
  }
  LogoDriver& d() { return *t->d; }
  // What the line printed, "; "-joined, then "!" and the error when it failed.
  std::string Run(const std::string& line) {
    out->lines.clear();
    out->printed = 0;
    d().Reset();  // a failed line leaves its scopes for the front end to clear
    auto r = d().RunCommandLines({line});
    std::string s;
    for (const auto& p : out->lines) s += (s.empty() ? "" : "; ") + p;
    if (!r) s += "!" + r.error().Message;
    return s;
  }
  void Define(const std::string& name, const std::vector<std::string>& args,
              const std::vector<std::string>& lines) {
    testsupport::DefineProc(d(), name, args, lines);
  }
};

}  // namespace gq::logo::testsupport
