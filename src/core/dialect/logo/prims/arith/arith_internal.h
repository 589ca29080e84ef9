#pragma once
// Shared pieces of the number primitives: the function base their classes build on, the three
// text forms of numeric results and the input readings.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/decimal/decimal.h"
#include "core/dialect/logo/exec/command_spec.h"
#include "core/dialect/logo/exec/inplace_function.h"
#include "core/errors/error.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "core/types/token_vector.h"

namespace gq::logo {

// A function object that checks its input count, reads its inputs from the call's list and
// leaves exactly one result on its stack. -1 bounds are taken as 1 at the first call.
class NumberFunction : public LegacyFunction, public DirectFunction {
 public:
  PrimitiveFacets Facets() override { return FacetsOf(this); }
  NumberFunction(int64_t minParams, int64_t maxParams)
      : MinParams(minParams), MaxParams(maxParams) {}

  Status FunctionExecute(LogoDriver& driver, types::Turtle* turtle, types::TokenListPtr inputs,
                         const std::string& name) final;
  Result<types::TokenPtr> CallDirect(LogoDriver& driver, types::Turtle* turtle,
                                     const types::TokenList& inputs, const std::string& name) final;
  int64_t GetMaxParams() override { return MaxParams < 0 ? 1 : MaxParams; }
  types::TokenListPtr GetStack() override { return Stack; }
  void SetAllowMoreParams(bool on) override { AllowMoreParams = on; }

  int64_t MinParams;
  int64_t MaxParams;
  bool AllowMoreParams = false;
  types::TokenListPtr Stack = types::NewTokenList();

 protected:
  // Inline, as every call makes it: a count in range, the usual call, returns at once.
  Status CheckCount(size_t count, const std::string& name) {
    const auto n = static_cast<int64_t>(count);
    if (MinParams >= 0 && MaxParams >= 0 && n >= MinParams && (n <= MaxParams || AllowMoreParams))
        [[likely]]
      return {};
    return CheckCountSlow(count, name);
  }
  Status CheckCountSlow(size_t count, const std::string& name);

  // The result of the call; the inputs hold at least MinParams tokens.
  virtual Result<types::TokenPtr> Compute(const types::TokenVector& in,
                                          const std::string& name) = 0;
};

// A number function of its last input as a double, whose output is that of GeneralToken. Called
// where its inputs lie, the output takes the record of the last input when nothing else holds it.
class FloatFunction : public NumberFunction, public InPlaceFunction {
 public:
  PrimitiveFacets Facets() override { return FacetsOf(this); }
  FloatFunction() : NumberFunction(-1, 1) {}

  Result<types::TokenPtr> CallInPlace(types::TokenPtr* inputs, size_t count,
                                      const std::string& name) final;

 protected:
  virtual double Apply(double x) const = 0;
  Result<types::TokenPtr> Compute(const types::TokenVector& in, const std::string& name) final;
};

// General text: 12 significant digits, "NaN", "+Inf" and "-Inf".
std::string GeneralText(double value);
types::TokenPtr GeneralToken(double value);
// The same, made in the record of spare by the rule of types::NewNumberTokenIn; spare is left
// empty.
types::TokenPtr GeneralTokenIn(types::TokenPtr&& spare, double value);
// Integer text.
types::TokenPtr IntegerToken(int64_t value);
// A double cut towards minus infinity or towards zero into the 64-bit range (NaN gives 0).
int64_t FloorToInt(double value);
int64_t TruncToInt(double value);
// The decimal parse of a token's text; text that does not parse counts as 0.
decimal::Decimal TextDecimal(const types::TokenPtr& token);
// A NUMBER token in decimal text, or the error of a value too long to write.
Result<types::TokenPtr> DecimalToken(const decimal::Decimal& value);
types::TokenPtr BooleanToken(bool value);

// Whether a double lies outside what a 64-bit integer holds (NaN and the infinities included):
// such operands are worked in exact decimals instead, so that no result is clamped.
bool BeyondInt64(double value);
// The value a number token holds when it is known to be the parse of its text, else null.
// Inline, as HeldWhole: every number primitive asks it of each input.
[[gnu::always_inline]] inline const decimal::Decimal* HeldDecimal(const types::TokenPtr& token) {
  if (!token || !token->NumericCached ||
      (token->Type != types::TokenType::NUMBER && token->Type != types::TokenType::INTEGER))
    return nullptr;
  // A text still to be written is the value's. A written one is the parse of the text when the
  // value is not zero (the text of a value too long to write is empty, and a copy makes it "0").
  const types::TokenText& text = token->Content;
  if (text.FromNumber() ||
      (!token->FloatVal.IsZero() && !text.empty() && !(text.size() == 1 && text[0] == '0')))
    return &token->FloatVal;
  return nullptr;
}
// For a token whose HeldDecimal is a whole number of magnitude below 2^53 (so that its float, its
// floor and its AsInteger are all that number): true, with the number in out.
[[gnu::always_inline]] inline bool HeldWhole(const types::TokenPtr& token, int64_t& out) {
  constexpr int64_t kExactInDouble = int64_t{1} << 53;
  const decimal::Decimal* held = HeldDecimal(token);
  int64_t whole = 0;
  if (!held || !held->SmallWhole(whole) || whole <= -kExactInDouble || whole >= kExactInDouble)
    return false;
  out = whole;
  return true;
}
// For a token whose HeldDecimal is a whole number that int64_t holds: true, with it in out.
inline bool HeldWhole64(const types::TokenPtr& token, int64_t& out) {
  const decimal::Decimal* held = HeldDecimal(token);
  return held && held->SmallWhole(out);
}
// types::AsExtended(token), in line for a number whose text is written from its value (every
// computed result): the double of that value.
inline double InputDouble(const types::TokenPtr& token) {
  const types::Token* t = token.get();
  if (t && t->NumericCached &&
      (t->Type == types::TokenType::NUMBER || t->Type == types::TokenType::INTEGER) &&
      t->Content.FromNumber()) [[likely]]
    return t->FloatVal.ToDouble();
  return types::AsExtended(token);
}
// The exact decimal of a token's text, or of the double when the text is no decimal.
Result<decimal::Decimal> ExactOperand(const types::TokenPtr& token, double value);
// a / b cut towards zero to a whole number, exact; "division by zero" is the caller's.
Result<decimal::Decimal> ExactTruncQuotient(const decimal::Decimal& a, const decimal::Decimal& b);
// The exact floors of two operands past the 64-bit range, the second never zero ("division by
// zero" otherwise), for the whole-number divisions.
struct ExactFloors {
  decimal::Decimal A, B;
};
Result<ExactFloors> ExactFloorsOf(const types::TokenPtr& ta, double fa, const types::TokenPtr& tb,
                                  double fb);

inline constexpr std::string_view kDivideByZero = "divide by zero";
inline constexpr std::string_view kDivisionByZero = "division by zero";
// Most items a range or sequence may build.
inline constexpr int64_t kMaxRangeItems = 10'000'000;
// Bounds of the fields form writes.
inline constexpr int64_t kMaxFormWidth = 1024;
inline constexpr int64_t kMaxFormPlaces = 64;

}  // namespace gq::logo

namespace gq::logo {

struct PrimitiveRow;

// The classes whose object needs nothing from its row, as X(CLASS) for the maker
// NewStandardFunctionCLASS(); the declarations below and the binding table are made from it.
#define GQ_ARITH_PLAIN_CLASSES(X) \
  X(SUM)                          \
  X(DIFFERENCE)                   \
  X(PRODUCT)                      \
  X(QUOTIENT)                     \
  X(REMAINDER)                    \
  X(INTQUOTIENT)                  \
  X(NEG)                          \
  X(ABS)                          \
  X(INT)                          \
  X(ROUND)                        \
  X(SQR)                          \
  X(NUMBERP)                      \
  X(FORMAT)                       \
  X(RND)                          \
  X(PICK)

// The handlers of the newer primitives, as X(key, handler).
#define GQ_ARITH_HANDLERS(X)                    \
  X("randomboolean", ArithRandomBooleanHandler) \
  X("rerandom", ArithRerandomHandler)           \
  X("range", ArithRangeHandler)                 \
  X("sequence", ArithSequenceHandler)

// The newer primitives that only read numbers, as X(key, inputs, work): work reads the first
// inputs, which it may take for its result's record, and ArithInPlaceFunction makes the function
// object that calls it where the inputs lie.
#define GQ_ARITH_INPLACE(X)         \
  X("mod", 2, ArithModOf)           \
  X("fraction", 1, ArithFractionOf) \
  X("divisorp", 2, ArithDivisorpOf) \
  X("max", 2, ArithMaxMinOf)        \
  X("tan", 1, ArithTanOf)

using ArithWork = Result<types::TokenPtr> (*)(types::TokenPtr* inputs, const std::string& name);
LegacyFunctionPtr ArithInPlaceFunction(int64_t inputs, ArithWork work);
#define GQ_ARITH_DECLARE_INPLACE(KEY, INPUTS, WORK) \
  Result<types::TokenPtr> WORK(types::TokenPtr* inputs, const std::string& name);
GQ_ARITH_INPLACE(GQ_ARITH_DECLARE_INPLACE)
#undef GQ_ARITH_DECLARE_INPLACE

// The makers of the class objects, one per class; each call makes a new object for one row.
#define GQ_ARITH_DECLARE_PLAIN(CLASS) LegacyFunctionPtr NewStandardFunction##CLASS();
GQ_ARITH_PLAIN_CLASSES(GQ_ARITH_DECLARE_PLAIN)
#undef GQ_ARITH_DECLARE_PLAIN
// power, bound by its key: its row is a handler row.
LegacyFunctionPtr NewStandardFunctionPOWER();
LegacyFunctionPtr NewStandardFunctionSMALLLARGE(bool smallest);
LegacyFunctionPtr NewStandardFunctionSIN(bool arc, bool radians);
LegacyFunctionPtr NewStandardFunctionCOS(bool arc, bool radians);
LegacyFunctionPtr NewStandardFunctionATAN(bool radians);
LegacyFunctionPtr NewStandardFunctionLOG(int mode);
LegacyFunctionPtr NewStandardFunctionNUMCONST(std::string value);
LegacyFunctionPtr NewStandardFunctionCONST(std::string value, types::TokenType type);

#define GQ_ARITH_DECLARE_HANDLER(KEY, HANDLER)                                     \
  Result<types::TokenPtr> HANDLER(LogoDriver&, types::Turtle*, const std::string&, \
                                  const types::TokenList&, const types::TokenList&);
GQ_ARITH_HANDLERS(GQ_ARITH_DECLARE_HANDLER)
#undef GQ_ARITH_DECLARE_HANDLER

}  // namespace gq::logo

namespace gq::logo {
// Degrees to radians.
inline constexpr double kDegreeFactor = 0.017453292519943295;
}  // namespace gq::logo
