// inc and dec: add or take one from a numeric variable where the look-up finds it, as one change
// under the lock of the table that holds it.

#include <cmath>
#include <string>

#include "core/decimal/decimal.h"
#include "core/dialect/logo/exec/command_inputs.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/variable_support.h"
#include "core/dialect/logo/prims/arith/arith_internal.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"

namespace gq::logo {
namespace {

using types::TokenPtr;
using types::TokenType;

class StandardCommandINCDEC : public LegacyCommand {
 public:
  explicit StandardCommandINCDEC(bool neg) : Neg(neg) {}

  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    auto input = ParseTokensForResult(in);
    if (!input || !*input || (*input)->Type == TokenType::LIST || (*input)->List)
      return Fail("EXPECT VAR");
    std::string name = (*input)->Content;
    if (!name.starts_with(':')) name.insert(0, 1, ':');
    const decimal::Decimal step(Neg ? -1 : 1);
    auto found = VarUpdate(d, name, [&](const TokenPtr& current) -> Result<TokenPtr> {
      if (!current->IsIn({TokenType::BOOLEAN, TokenType::INTEGER, TokenType::NUMBER}))
        return Fail("NOT A NUMBER");
      // In decimal, so that the largest integer still steps exactly.
      // Past the 64-bit range the whole part is taken of the exact decimal.
      const bool wide =
          current->Type != TokenType::BOOLEAN && BeyondInt64(std::floor(current->AsFloat()));
      const decimal::Decimal whole =
          wide ? current->AsDecimal().Floor() : decimal::Decimal(current->AsInteger());
      auto next = whole.Add(step);
      if (!next) return std::unexpected(next.error());
      return types::NewNumberToken(TokenType::NUMBER, *next);
    });
    if (!found) return std::unexpected(found.error());
    if (!*found) return Fail("no such container");
    return 0;
  }

  bool Neg;
};

}  // namespace

LegacyCommandPtr MakeStandardCommandINCDEC(const PrimitiveRow& row) {
  return std::make_shared<StandardCommandINCDEC>(row.HasFlag("Neg"));
}

}  // namespace gq::logo
