#include <cmath>
#include <limits>

#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/arith/arith_internal.h"

namespace gq::logo {

using types::TokenPtr;
using types::TokenType;

Status NumberFunction::CheckCountSlow(size_t inputs, const std::string& name) {
  if (MinParams < 0) MinParams = 1;
  if (MaxParams < 0) MaxParams = 1;
  const auto count = static_cast<int64_t>(inputs);
  if (count < MinParams) return Fail("not enough inputs to " + name);
  if (count > MaxParams && !AllowMoreParams) return Fail("too many inputs to " + name);
  return {};
}

Result<TokenPtr> NumberFunction::CallDirect(LogoDriver&, types::Turtle*,
                                            const types::TokenList& inputs,
                                            const std::string& name) {
  if (auto counted = CheckCount(inputs.Content.size(), name); !counted)
    return std::unexpected(counted.error());
  return Compute(inputs.Content, name);
}

Status NumberFunction::FunctionExecute(LogoDriver&, types::Turtle*, types::TokenListPtr inputs,
                                       const std::string& name) {
  static const types::TokenVector kNone;
  // The inputs are read in place, not copied out.
  const types::TokenVector& in = inputs ? inputs->Content : kNone;
  if (auto counted = CheckCount(in.size(), name); !counted) return counted;
  // The stack ends the call holding the result alone, so the caller's wrapper outputs it. A stack
  // nobody else holds is emptied and used again.
  if (Stack && Stack.use_count() == 1) {
    Stack->Content.clear();
  } else {
    Stack = types::NewTokenList();
  }
  auto out = Compute(in, name);
  if (!out) return std::unexpected(out.error());
  Stack->Push(std::move(*out));
  return {};
}

std::string GeneralText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  return FormatFloat(value);
}

namespace {

// GeneralTokenIn, in line where the float functions call it.
[[gnu::always_inline]] inline TokenPtr GeneralTokenOf(TokenPtr&& spare, double value) {
  // Between 10^-4 and 10^11 the general text is plain notation: the plain text of the value
  // rounded to 12 digits. The token is made from that decimal, without writing and reading the
  // text. (Zero keeps the text route, for the sign of -0.)
  const double magnitude = std::fabs(value);
  if (magnitude >= 1e-4 && magnitude <= 1e11) [[likely]] {
    if (decimal::Decimal rounded; decimal::Decimal::FromDoubleDigitsShort(value, 12, rounded))
        [[likely]]
      return types::NewNumberTokenIn(std::move(spare), TokenType::NUMBER, rounded);
    if (auto rounded = decimal::Decimal::FromDoubleDigits(value, 12)) {
      return types::NewNumberTokenIn(std::move(spare), TokenType::NUMBER, *rounded);
    }
  }
  TokenPtr out = types::NewToken(TokenType::NUMBER, GeneralText(value));
  spare.reset();  // the spare is the call's, used or not
  return out;
}

}  // namespace

TokenPtr GeneralToken(double value) { return GeneralTokenOf(nullptr, value); }

TokenPtr GeneralTokenIn(TokenPtr&& spare, double value) {
  return GeneralTokenOf(std::move(spare), value);
}

Result<TokenPtr> FloatFunction::CallInPlace(TokenPtr* inputs, size_t count,
                                            const std::string& name) {
  // One input within bounds already set passes the check without it.
  if (count != 1 || MinParams != 1 || MaxParams < 1) [[unlikely]] {
    if (auto counted = CheckCount(count, name); !counted) return std::unexpected(counted.error());
  }
  TokenPtr& last = inputs[count - 1];
  const double x = InputDouble(last);
  return GeneralTokenOf(std::move(last), Apply(x));
}

Result<TokenPtr> FloatFunction::Compute(const types::TokenVector& in, const std::string&) {
  return GeneralToken(Apply(types::AsExtended(in.back())));
}

TokenPtr IntegerToken(int64_t value) { return IntToken(value); }

namespace {
int64_t ArithClampWhole(double whole) {
  if (std::isnan(whole)) return 0;
  if (whole >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (whole < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(whole);
}
}  // namespace

int64_t FloorToInt(double value) { return ArithClampWhole(std::floor(value)); }
int64_t TruncToInt(double value) { return ArithClampWhole(std::trunc(value)); }

decimal::Decimal TextDecimal(const TokenPtr& token) {
  if (!token) return {};
  // Number tokens made by the constructors hold the parse of their text already.
  if (token->NumericCached &&
      (token->Type == TokenType::NUMBER || token->Type == TokenType::INTEGER)) {
    return token->FloatVal;
  }
  auto parsed = decimal::Decimal::Parse(token->Content);
  return parsed ? *parsed : decimal::Decimal{};
}

Result<TokenPtr> DecimalToken(const decimal::Decimal& value) {
  if (!value.HasShortText() && value.TextLength() > decimal::Decimal::kMaxDigits) {
    return Fail("number too large to write");
  }
  return types::NewNumberToken(TokenType::NUMBER, value);
}

TokenPtr BooleanToken(bool value) {
  return types::NewToken(TokenType::BOOLEAN, value ? "TRUE" : "FALSE");
}

// -2^63 itself counts as beyond: the numbers just below it round to it as doubles.
bool BeyondInt64(double value) {
  return !(value > -9223372036854775808.0 && value < 9223372036854775808.0);
}

Result<decimal::Decimal> ExactOperand(const TokenPtr& token, double value) {
  if (const decimal::Decimal* held = HeldDecimal(token)) return *held;
  if (token) {
    if (auto parsed = decimal::Decimal::Parse(token->Content)) return *parsed;
  }
  if (std::isnan(value) || std::isinf(value)) return Fail("number too large");
  return decimal::Decimal::FromDouble(value);
}

Result<ExactFloors> ExactFloorsOf(const TokenPtr& ta, double fa, const TokenPtr& tb, double fb) {
  auto a = ExactOperand(ta, fa);
  if (!a) return std::unexpected(a.error());
  auto b = ExactOperand(tb, fb);
  if (!b) return std::unexpected(b.error());
  ExactFloors out{a->Floor(), b->Floor()};
  if (out.B.IsZero()) return Fail(std::string(kDivisionByZero));
  return out;
}

Result<decimal::Decimal> ExactTruncQuotient(const decimal::Decimal& a, const decimal::Decimal& b) {
  auto rounded = a.Div(b);
  if (!rounded) return std::unexpected(rounded.error());
  decimal::Decimal q = rounded->Trunc();
  // The division rounds at its last place, which can carry a quotient just below a whole number
  // up to it: the remainder then has the wrong sign, and the quotient moves back by one.
  auto product = q.Mul(b);
  if (!product) return std::unexpected(product.error());
  auto rest = a.Sub(*product);
  if (!rest) return std::unexpected(rest.error());
  if (!rest->IsZero() && rest->Sign() != a.Sign()) {
    auto back = q.Sub(decimal::Decimal(a.Sign() * b.Sign()));
    if (!back) return std::unexpected(back.error());
    q = *back;
  }
  return q;
}

}  // namespace gq::logo
