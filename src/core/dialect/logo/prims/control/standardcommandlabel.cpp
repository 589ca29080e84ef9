#include "core/dialect/logo/prims/control/control_support.h"
#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/types/lower_case.h"
#include "core/types/token.h"

namespace gq::logo {
namespace {

// label marks a place; go moves the cursor to the label statement, leaving block and loop
// scopes of the running procedure but never the procedure itself.
class StandardCommandLABEL : public LegacyCommand {
 public:
  explicit StandardCommandLABEL(bool go) : go_(go) {}

  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in, const std::string&) override {
    if (in.Size() < 1 || !in.Content[0]) return Fail("LABEL EXPECTED");
    if (!go_ || !d.S) return 0;
    const std::string target = types::LowerCase(in.Content[0]->Content);
    auto pattern = d.ParseText("label \"" + target);
    if (!pattern) return std::unexpected(pattern.error());
    while (d.S) {
      const LogoScopePtr scope = d.S;
      if (scope->ProcRef) {
        if (auto pos = scope->ProcRef->LocatePattern(*pattern)) {
          scope->ProcLine = pos->Line;
          scope->ProcStmt = pos->Stmt;
          return 0;
        }
      }
      if (scope == d.GetProcScope()) return Fail("label not found");
      if (auto popped = d.DestroyScope(); !popped) return std::unexpected(popped.error());
    }
    return 0;
  }

 private:
  bool go_;
};

}  // namespace

LegacyCommandPtr MakeStandardCommandLABEL(const PrimitiveRow& row) {
  return std::make_shared<StandardCommandLABEL>(row.HasFlag("Go"));
}

}  // namespace gq::logo
