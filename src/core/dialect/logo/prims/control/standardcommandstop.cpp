/*
 * Ends a procedure or a loop with no value to hand back, the row's ScopeOnly flag choosing which
 * when the command is built.
 */
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/control/control_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"

namespace gq::logo {
namespace {

// stop ends the running procedure; break (ScopeOnly) ends the innermost loop.
class StandardCommandSTOP : public LegacyCommand {
 public:
  explicit StandardCommandSTOP(bool scopeOnly) : scopeOnly_(scopeOnly) {}

  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList&,
                          const std::string&) override {
    if (scopeOnly_) {
      // Leaving a loop can fail, and that error becomes the command's own; the procedure path
      // below has no result to check.
      if (auto s = ReturnFromLoop(d, nullptr); !s) return std::unexpected(s.error());
      return 0;
    }
    ReturnFromProcLegacy(d, nullptr);
    return 0;
  }

 private:
  bool scopeOnly_;
};

}  // namespace

LegacyCommandPtr MakeStandardCommandSTOP(const PrimitiveRow& row) {
  return std::make_shared<StandardCommandSTOP>(row.HasFlag("ScopeOnly"));
}

}  // namespace gq::logo
