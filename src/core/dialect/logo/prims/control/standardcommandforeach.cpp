#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/control/control_support.h"
#include "core/types/token.h"

namespace gq::logo {
namespace {

class StandardCommandFOREACH : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    if (in.Size() != 3 || !in.Content[0] || !in.Content[1] || !in.Content[2] ||
        !in.Content[2]->List) {
      return Fail("EXPECT VAR, LIST|WORD, LIST");
    }
    const std::string var = in.Content[0]->List ? std::string() : in.Content[0]->Content;
    if (var.empty()) return Fail("FOR EXPECTS VAR");
    // The given list's items as they stand now: the slice below shares them, and a change made
    // to the list while the loop runs copies its items first.
    const types::TokenListPtr items =
        in.Content[1]->List ? in.Content[1]->List : ListFromString(in.Content[1]->Content)->List;
    const int64_t n = types::Size(items);
    if (n == 0) return 0;
    auto first = items->Content[0];
    // The body is the list itself, as repeat runs it.
    if (auto s = CreateForEachBlockScope(d, var, types::SubList(items, 1, n), in.Content[2]->List);
        !s) {
      return std::unexpected(s.error());
    }
    SetVar(d, var, first, false);
    return 0;
  }
};

}  // namespace

LegacyCommandPtr MakeStandardCommandFOREACH(const PrimitiveRow&) {
  return std::make_shared<StandardCommandFOREACH>();
}

}  // namespace gq::logo
