/*
 * Loops over a list without end by handing the while scope a condition that holds just the number
 * 1, so the condition never turns false.
 */
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/control/control_support.h"
#include "core/types/token.h"

namespace gq::logo {
namespace {

class StandardCommandFOREVER : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    // Inputs after the first are ignored; a missing, null or non-list first input is refused
    // before any scope is created.
    if (in.Size() < 1 || !in.Content[0] || !in.Content[0]->List) return Fail("Expected LIST");
    auto condition = types::NewTokenList();
    condition->Push(types::NewToken(types::TokenType::NUMBER, "1"));
    // The list itself, as repeat runs it.
    if (auto s = CreateWhileBlockScope(d, condition, in.Content[0]->List); !s) {
      return std::unexpected(s.error());
    }
    return 0;
  }
};

}  // namespace

LegacyCommandPtr MakeStandardCommandFOREVER(const PrimitiveRow&) {
  return std::make_shared<StandardCommandFOREVER>();
}

}  // namespace gq::logo
