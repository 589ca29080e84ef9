// The number primitives that are plain handlers: they read their inputs from the front of the
// right inputs and ignore any surplus.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "core/dialect/logo/exec/halt_poll.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/arith/arith_internal.h"
#include "core/dialect/logo/prims/arith/logo_random.h"
#include "core/types/lower_case.h"

namespace gq::logo {

using types::TokenList;
using types::TokenPtr;
using R = Result<TokenPtr>;

namespace {

Status ArithNeed(const TokenList& in, int64_t count, const std::string& name) {
  if (in.Size() < count) return Fail("not enough inputs to " + name);
  return {};
}

// The list's items as numbers, or the messages of range and sequence.
Result<std::vector<double>> ArithRangeValues(const TokenList& in, const std::string& name,
                                             std::string_view usage) {
  if (auto ok = ArithNeed(in, 1, name); !ok) return std::unexpected(ok.error());
  const auto& list = in.Content[0];
  if (!list || list->Type != types::TokenType::LIST) return Fail("EXPECT LIST");
  std::vector<double> values;
  if (list->List) {
    if (list->List->Size() < 2 || list->List->Size() > 3) return Fail(std::string(usage));
    for (const auto& t : list->List->Content) values.push_back(types::AsExtended(t));
  }
  if (values.size() < 2) return Fail(std::string(usage));
  return values;
}

// s, s + |d|, ... while not past e (counting down when e is below s); d = 0 gives nothing. A halt
// raised meanwhile ends a long range with the halt error.
R ArithBuildRange(LogoDriver& driver, double s, double e, double d) {
  if (d == 0) return ListOfFloat64s({});
  if (s == e) return ListOfFloat64s({s});
  const double step = std::fabs(d);
  const bool up = s < e;
  // The size is known before anything is built, and the walk itself is bounded too, since a
  // step below the spacing of doubles there never moves.
  const double estimate = std::fabs(e - s) / step + 1;
  const std::string tooMany =
      "a range may hold at most " + std::to_string(kMaxRangeItems) + " items";
  if (!(estimate <= static_cast<double>(kMaxRangeItems))) return Fail(tooMany);
  std::vector<TokenPtr> values;
  values.reserve(static_cast<size_t>(estimate) + 1);
  HaltPoll poll(HaltImmediateOf(driver));
  for (double v = s; up ? v <= e : v >= e;) {
    if (static_cast<int64_t>(values.size()) >= kMaxRangeItems) return Fail(tooMany);
    if (poll.Raised()) return std::unexpected(ErrHalt);
    values.push_back(Float64Token(v));
    const double next = up ? v + step : v - step;
    // A step that no longer moves the value would repeat it without end.
    if (next == v) return Fail(tooMany);
    v = next;
  }
  TokenPtr out = types::NewToken(types::TokenType::LIST, "");
  out->List = types::NewTokenList();
  out->List->Content = std::move(values);
  return out;
}

// The input's record for the result, taken by GeneralTokenIn only when nothing else holds it.
TokenPtr ArithSpare(TokenPtr& input) { return std::move(input); }

}  // namespace

R ArithModOf(TokenPtr* in, const std::string&) {
  const double a = types::AsExtended(in[0]);
  const double b = types::AsExtended(in[1]);
  if (b == 0) return Fail(std::string(kDivideByZero));
  if (!BeyondInt64(std::trunc(a / b)))
    return GeneralTokenIn(ArithSpare(in[1]), a - b * std::trunc(a / b));
  // A quotient past the 64-bit range: the remainder of the exact decimals.
  auto da = ExactOperand(in[0], a);
  if (!da) return std::unexpected(da.error());
  auto db = ExactOperand(in[1], b);
  if (!db) return std::unexpected(db.error());
  if (db->IsZero()) return Fail(std::string(kDivideByZero));
  auto q = ExactTruncQuotient(*da, *db);
  if (!q) return std::unexpected(q.error());
  auto product = q->Mul(*db);
  if (!product) return std::unexpected(product.error());
  auto rest = da->Sub(*product);
  if (!rest) return std::unexpected(rest.error());
  return GeneralToken(rest->ToDouble());
}

R ArithFractionOf(TokenPtr* in, const std::string&) {
  const double x = types::AsExtended(in[0]);
  if (std::isinf(x)) return GeneralTokenIn(ArithSpare(in[0]), std::copysign(0.0, x));
  return GeneralTokenIn(ArithSpare(in[0]), x - std::trunc(x));
}

R ArithDivisorpOf(TokenPtr* in, const std::string&) {
  const double d = types::AsExtended(in[0]);
  const double n = types::AsExtended(in[1]);
  if (d == 0) return Fail(std::string(kDivideByZero));
  // Whole numbers past the doubles' exact range are tested exactly: a double quotient would round
  // away the remainder.
  if ((std::fabs(n) >= 9007199254740992.0 || std::fabs(d) >= 9007199254740992.0) &&
      std::isfinite(n) && std::isfinite(d)) {
    auto dn = ExactOperand(in[1], n);
    auto dd = ExactOperand(in[0], d);
    if (dn && dd && dn->IsInteger() && dd->IsInteger()) {
      auto q = ExactTruncQuotient(*dn, *dd);
      if (!q) return std::unexpected(q.error());
      auto product = q->Mul(*dd);
      if (!product) return std::unexpected(product.error());
      return BooleanToken(*product == *dn);
    }
  }
  const double q = std::trunc(n / d);
  return BooleanToken(std::fabs(q * d - n) < 1e-8);
}

R ArithMaxMinOf(TokenPtr* in, const std::string& name) {
  const bool isMax = types::EqualsFold(name, "max");
  if (!isMax && !types::EqualsFold(name, "min")) return Fail("unimplemented: " + name);
  const double a = types::AsExtended(in[0]);
  const double b = types::AsExtended(in[1]);
  if (std::isnan(a) || std::isnan(b)) return GeneralToken(std::nan(""));
  if (a == b) {  // +0 and -0: +0 is the larger
    const bool aNeg = std::signbit(a);
    return GeneralTokenIn(ArithSpare(in[1]), isMax ? (aNeg ? b : a) : (aNeg ? a : b));
  }
  return GeneralTokenIn(ArithSpare(in[1]), isMax ? std::max(a, b) : std::min(a, b));
}

R ArithTanOf(TokenPtr* in, const std::string& name) {
  double x = types::AsExtended(in[0]);
  if (types::EqualsFold(name, "tan")) x = x * 3.141592653589793 / 180;
  return GeneralTokenIn(ArithSpare(in[0]), std::tan(x));
}

namespace {

// One of the functions above as a function object: called where its inputs lie, or on a list of
// them. The inputs past its count are left unread.
class ArithInPlace final : public NumberFunction, public InPlaceFunction {
 public:
  PrimitiveFacets Facets() override { return FacetsOf(this); }
  ArithInPlace(int64_t inputs, ArithWork work)
      : NumberFunction(inputs, std::numeric_limits<int64_t>::max()), work_(work) {}

  Result<TokenPtr> CallInPlace(TokenPtr* inputs, size_t count, const std::string& name) override {
    if (static_cast<int64_t>(count) < MinParams) return Fail("not enough inputs to " + name);
    return work_(inputs, name);
  }

 protected:
  Result<TokenPtr> Compute(const types::TokenVector& in, const std::string& name) override {
    // The list's tokens are read, never taken: the work gets copies of the ones it reads.
    std::array<TokenPtr, 2> own;
    for (size_t i = 0; i < static_cast<size_t>(MinParams); ++i) own[i] = in[i];
    return work_(own.data(), name);
  }

 private:
  ArithWork work_;
};

}  // namespace

LegacyFunctionPtr ArithInPlaceFunction(int64_t inputs, ArithWork work) {
  return std::make_shared<ArithInPlace>(inputs, work);
}

R ArithRandomBooleanHandler(LogoDriver&, types::Turtle*, const std::string&, const TokenList&,
                            const TokenList&) {
  return BooleanToken(RandomBelow(256) % 2 == 1);
}

R ArithRerandomHandler(LogoDriver&, types::Turtle*, const std::string&, const TokenList&,
                       const TokenList&) {
  SeedRandom(static_cast<uint64_t>(LogoRandomSeed()));
  return TokenPtr{};
}

R ArithRangeHandler(LogoDriver& d, types::Turtle*, const std::string& name, const TokenList&,
                    const TokenList& in) {
  auto v = ArithRangeValues(in, name, "expect [start end <step>]");
  if (!v) return std::unexpected(v.error());
  return ArithBuildRange(d, (*v)[0], (*v)[1], v->size() == 3 ? (*v)[2] : 1);
}

R ArithSequenceHandler(LogoDriver& d, types::Turtle*, const std::string& name, const TokenList&,
                       const TokenList& in) {
  auto v = ArithRangeValues(in, name, "expect [start end <steps>]");
  if (!v) return std::unexpected(v.error());
  const double s = (*v)[0], e = (*v)[1];
  return ArithBuildRange(d, s, e, v->size() == 3 ? (e - s) / (*v)[2] : 1);
}

}  // namespace gq::logo
