#include "core/dialect/logo/prims/control/control_support.h"
#include "core/dialect/logo/exec/driver.h"
#include "core/types/token.h"

namespace gq::logo {
namespace {

using types::TokenType;

// for [var start end step] [body]: the control list is read as written, not evaluated.
class StandardCommandFOR : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in, const std::string&) override {
    if (in.Size() != 2 || !in.Content[0] || !in.Content[1]) return Fail("I NEED 2 LISTS");
    const auto& ctl = in.Content[0]->List;
    const int64_t n = types::Size(ctl);
    if (n != 3 && n != 4) return Fail("I NEED 3 OR 4 VALUES IN FIRST LIST");
    const std::string var = ctl->Content[0]->Content;
    if (var.empty()) return Fail("FOR EXPECTS VAR");
    if (!in.Content[1]->List) return Fail("FOR NEEDS COMMAND LIST");

    auto start = types::NewToken(TokenType::NUMBER, ctl->Content[1]->Content);
    const double from = start->AsFloat();
    const double end = ctl->Content[2]->AsFloat();
    double step = 1;
    if (n == 4) {
      step = ctl->Content[3]->AsFloat();
    } else if (end < from) {
      step = -1;
    } else if (end == from) {
      step = 0;
    }
    const bool enter = step >= 0 ? end >= from + step : end <= from - step;
    if (!enter) return 0;
    if (auto s = d.CreateForBlockScope(var, end, step, types::Copy(in.Content[1]->List)); !s) {
      return std::unexpected(s.error());
    }
    d.SetVar(var, start, false);
    return 0;
  }
};

}  // namespace

LegacyCommandPtr MakeStandardCommandFOR(const PrimitiveRow&) { return std::make_shared<StandardCommandFOR>(); }

}  // namespace gq::logo
