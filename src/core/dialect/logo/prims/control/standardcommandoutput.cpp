#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/control/control_support.h"

namespace gq::logo {
namespace {

class StandardCommandOUTPUT : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    if (in.Size() < 1 || !in.Content[0]) return 0;
    // With no procedure to hand it to, the value would be lost without a word.
    if (!InsideProcedure(d)) return Fail("output can only be used inside a procedure");
    ReturnFromProc(d, in.Content[0]);
    return 0;
  }
};

}  // namespace

LegacyCommandPtr MakeStandardCommandOUTPUT(const PrimitiveRow&) {
  return std::make_shared<StandardCommandOUTPUT>();
}

}  // namespace gq::logo
