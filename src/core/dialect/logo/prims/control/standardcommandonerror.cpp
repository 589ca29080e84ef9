#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/control/control_support.h"

namespace gq::logo {
namespace {

// Attaches the list as the handler of the next error in this scope or below it.
class StandardCommandONERROR : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    if (in.Size() < 1 || !in.Content[0] || !HasCurrentScope(d)) return 0;
    // A word is no handler: refused rather than silently ignored.
    if (!in.Content[0]->List) return Fail("EXPECT LIST");
    SetScopeErrorHandler(d, types::Copy(in.Content[0]->List));
    return 0;
  }
};

}  // namespace

LegacyCommandPtr MakeStandardCommandONERROR(const PrimitiveRow&) {
  return std::make_shared<StandardCommandONERROR>();
}

}  // namespace gq::logo
