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
  std::string Run(const std::string& line) { return testsupport::RunCapturedLine(d(), *out, line); }
  void Define(const std::string& name, const std::vector<std::string>& args,
              const std::vector<std::string>& lines) {
    testsupport::DefineProc(d(), name, args, lines);
  }
};

}  // namespace gq::logo::testsupport
