#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/control/control_support.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "core/types/word_pieces.h"

namespace gq::logo {
namespace {

using types::TokenType;

// A bound of the loop as the exact number its text reads as.
Result<decimal::Decimal> ForBound(const types::TokenPtr& t) {
  if (!t) return decimal::Decimal(0);
  if (auto parsed = decimal::Decimal::Parse(t->Content)) return *parsed;
  if (auto near = decimal::Decimal::FromDouble(t->AsFloat())) return *near;
  return Fail("FOR EXPECTS NUMBERS");
}

// for [var start end step] [body]: the control list is read as written, not evaluated.
class StandardCommandFOR : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    if (in.Size() != 2 || !in.Content[0] || !in.Content[1]) return Fail("I NEED 2 LISTS");
    // Words typed without blanks ("1+2") count as the words they stand for, as when run.
    const types::TokenListPtr& given = in.Content[0]->List;
    const types::TokenListPtr ctl =
        given && types::HasPiecesIn(*given) ? types::WithPiecesSplit(*given) : given;
    const int64_t n = types::Size(ctl);
    if (n != 3 && n != 4) return Fail("I NEED 3 OR 4 VALUES IN FIRST LIST");
    const std::string var = ctl->Content[0]->Content;
    if (var.empty()) return Fail("FOR EXPECTS VAR");
    if (!in.Content[1]->List) return Fail("FOR NEEDS COMMAND LIST");

    // Start, end and step are exact: a large start or a small step moves by the whole step.
    auto start = types::NewToken(TokenType::NUMBER, ctl->Content[1]->Content);
    auto from = ForBound(start);
    if (!from) return std::unexpected(from.error());
    auto end = ForBound(ctl->Content[2]);
    if (!end) return std::unexpected(end.error());
    decimal::Decimal step(1);
    if (n == 4) {
      auto given = ForBound(ctl->Content[3]);
      if (!given) return std::unexpected(given.error());
      step = *given;
    } else if (*end < *from) {
      step = decimal::Decimal(-1);
    } else if (*end == *from) {
      step = decimal::Decimal(0);
    }
    auto first = step.Sign() >= 0 ? from->Add(step) : from->Sub(step);
    if (!first) return std::unexpected(first.error());
    const bool enter = step.Sign() >= 0 ? *end >= *first : *end <= *first;
    if (!enter) return 0;
    // The list itself, as repeat runs it.
    if (auto s = CreateForBlockScope(d, var, *end, step, in.Content[1]->List); !s) {
      return std::unexpected(s.error());
    }
    SetVar(d, var, start, false);
    return 0;
  }
};

}  // namespace

LegacyCommandPtr MakeStandardCommandFOR(const PrimitiveRow&) {
  return std::make_shared<StandardCommandFOR>();
}

}  // namespace gq::logo
