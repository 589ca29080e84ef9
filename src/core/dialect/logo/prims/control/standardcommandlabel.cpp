#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/control/control_support.h"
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

  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    if (in.Size() < 1 || !in.Content[0]) return Fail("LABEL EXPECTED");
    if (!go_) return 0;
    if (auto moved = GoToLabel(d, types::LowerCase(in.Content[0]->Content)); !moved) {
      return std::unexpected(moved.error());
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
