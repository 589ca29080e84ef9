// Infix operators and value comparison. Arithmetic is exact decimal arithmetic (division and the
// remainder round to 16 places); equality and order of numbers use their binary floating-point
// values.

#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "core/dialect/logo/driver.h"
#include "core/dialect/logo/driverstream_internal.h"
#include "core/settings/switches.h"
#include "core/types/lower_case.h"

namespace gq::logo {

using decimal::Decimal;
using types::NewToken;
using types::TokenList;
using types::TokenPtr;
using types::TokenType;

namespace {

// Folds INTEGER into NUMBER so that the two count as one kind, in the operand check as well as in
// compare.
TokenType OpsKind(const TokenPtr& t) { return t->Type == TokenType::INTEGER ? TokenType::NUMBER : t->Type; }

// Booleans pass as numbers, so TRUE + 1 is accepted and gives 2 through OpsDecimal.
bool OpsNumeric(TokenType k) { return k == TokenType::BOOLEAN || k == TokenType::NUMBER; }

bool OpsTrue(const types::Token& t) { return types::EqualsFold(t.Content, "true"); }

// The exact value of a number operand: booleans count 1 and 0; text that is no number counts 0.
Decimal OpsDecimal(const types::Token& t) {
  if (t.Type == TokenType::BOOLEAN) return Decimal(OpsTrue(t) ? 1 : 0);
  if (t.NumericCached) return t.FloatVal;  // the constructors read it from the text
  auto parsed = Decimal::Parse(t.Content.empty() ? std::string_view("0") : std::string_view(t.Content));
  return parsed ? *parsed : Decimal();
}

// A number token that holds the value of its text.
bool OpsCachedNumber(const types::Token& t) {
  return t.NumericCached && (t.Type == TokenType::NUMBER || t.Type == TokenType::INTEGER);
}

// The binary counterpart of OpsDecimal, used by ~ and by compare, with booleans again as 1 and 0.
double OpsDouble(const types::Token& t) {
  if (t.Type == TokenType::BOOLEAN) return OpsTrue(t) ? 1 : 0;
  if (t.NumericCached) return t.FloatVal.ToDouble();
  return t.AsExtended();
}

// = == != <> < > <= >=, told apart by their characters.
bool OpsIsComparison(const std::string& text, char c0, char c1) {
  switch (text.size()) {
    case 1:
      return c0 == '=' || c0 == '<' || c0 == '>';
    case 2:
      // The one accepted pair without a trailing = is <>. A reversed form such as =< is not a
      // comparison.
      return c1 == '=' ? (c0 == '=' || c0 == '!' || c0 == '<' || c0 == '>') : (c0 == '<' && c1 == '>');
    default:
      return false;
  }
}

// Both tokens are built once and shared by all results, so changing one in place would change it
// everywhere.
const TokenPtr& OpsBool(bool v) {
  static const TokenPtr kTrue = NewToken(TokenType::BOOLEAN, "TRUE");
  static const TokenPtr kFalse = NewToken(TokenType::BOOLEAN, "FALSE");
  return v ? kTrue : kFalse;
}

// Turns an arithmetic result into a token and passes an arithmetic error through unchanged.
Result<TokenPtr> OpsNumber(Result<Decimal> value) {
  if (!value) return std::unexpected(std::move(value.error()));
  // A result must be writable in plain notation. A modest exponent usually gives a short text,
  // which is within the bound without counting it.
  if (const int32_t e = value->Exponent(); e >= -40 && e <= 20) {
    TokenPtr token = types::NewNumberToken(TokenType::NUMBER, *value);
    const size_t n = token->Content.size();
    if (n > 0 && n <= static_cast<size_t>(Decimal::kShortTextSize)) return token;
  }
  // The length is worked out before the text is made, so a value with a huge exponent fails here
  // instead of first filling memory with digits.
  if (value->TextLength() > Decimal::kMaxDigits) return Fail("number too large");
  return types::NewNumberToken(TokenType::NUMBER, *value);
}

Result<TokenPtr> OpsArithmetic(char op, const Decimal& a, const Decimal& b) {
  switch (op) {
    case '+':
      return OpsNumber(a.Add(b));
    case '-':
      return OpsNumber(a.Sub(b));
    case '*':
      return OpsNumber(a.Mul(b));
    case '/':
      if (b.IsZero()) return Fail("division by zero");
      return OpsNumber(a.Div(b));
    case '%':
      if (b.IsZero()) return Fail("division by zero");
      return OpsNumber(a.Mod(b));
    case '^': {
      // The exponent loses its fraction first: 2 ^ 3.9 is worked out as 2 ^ 3 and gives 8. One
      // that does not fit 64 bits is an error.
      auto n = b.Trunc().ToInt64();
      if (!n) return Fail("number too large");
      return OpsNumber(a.PowInt(*n));
    }
    default:
      return Fail("unimplemented operator");
  }
}

}  // namespace

// Takes two operands off vstack, applies op and pushes the result. The operands are gone even when
// it fails. The optional done flag ends up false only for an operator that is not known here; a
// bad operand or a division by zero leaves it true.
Status LogoDriver::resolveOp(const TokenPtr& op, TokenList& vstack, bool* done) {
  if (done) *done = true;
  TokenPtr left, right;
  if (auto& values = vstack.Content; values.size() >= 2) {
    // Both operands leave the top of the stack in one cut, the top one on the left.
    TokenPtr* top = values.data() + values.size() - 2;
    // With 3 pushed first and 7 on top, the operator - gives 7 - 3 = 4, so the right operand has
    // to be pushed before the left one.
    left = std::move(top[1]);
    right = std::move(top[0]);
    values.resize(values.size() - 2);
  } else {
    left = vstack.Pop();
    right = vstack.Pop();
  }
  const std::string& text = op->Content;
  // A minus with a single operand is a sign: a lone 5 becomes 0 - 5. For other operators a missing
  // operand is an error.
  if (left && !right && text == "-") {
    static const TokenPtr kZero = NewToken(TokenType::NUMBER, "0");
    right = std::move(left);
    left = kZero;
  }
  if (!left || !right) return Fail(fmt::format("operation: {} has a null operand", text));
  const char c0 = text.empty() ? '\0' : text[0];
  const char c1 = text.size() > 1 ? text[1] : '\0';
  const bool arithmetic =
      text.size() == 1 && (c0 == '+' || c0 == '-' || c0 == '*' || c0 == '/' || c0 == '%' || c0 == '^');
  if (arithmetic && op->Type == TokenType::OPERATOR && OpsCachedNumber(*left) && OpsCachedNumber(*right)) {
    // Two numbers that hold their values: straight to the arithmetic, no copies of the values.
    auto r = OpsArithmetic(c0, left->FloatVal, right->FloatVal);
    if (!r) return std::unexpected(std::move(r.error()));
    StreamPush(vstack, std::move(*r));
    return {};
  }
  // Bare words are classified before the type check, which would otherwise judge them as
  // identifiers.
  if (left->Type == TokenType::IDENTIFIER) left = StreamClassify(*this, left);
  if (right->Type == TokenType::IDENTIFIER) right = StreamClassify(*this, right);

  if (op->Type == TokenType::OPERATOR) {
    // This covers comparisons too: under an OPERATOR token, = refuses a list. With another token
    // type the operands go on unchecked, and in arithmetic text that is no number counts 0.
    for (const TokenPtr* t : {&left, &right}) {
      if (!OpsNumeric(OpsKind(*t))) {
        return Fail(fmt::format("'{}' doesn't like {} as input", text,
                                services.Host->DumpObjectStruct(*this, *t, false)));
      }
    }
  }

  TokenPtr result;
  if (arithmetic) {
    auto r = OpsArithmetic(c0, OpsDecimal(*left), OpsDecimal(*right));
    if (!r) return std::unexpected(std::move(r.error()));
    result = std::move(*r);
  } else if (text.size() == 1 && c0 == '~') {
    // Equal after rounding to whole numbers, halves away from zero: 1.6 ~ 2.4 is TRUE because both
    // round to 2, while 2.4 ~ 2.5 is FALSE.
    result = OpsBool(std::round(OpsDouble(*left)) == std::round(OpsDouble(*right)));
  } else if (OpsIsComparison(text, c0, c1)) {
    Comparison cmp;
    if (OpsCachedNumber(*left) && OpsCachedNumber(*right)) {
      // Two numbers compare by their binary values, as compare would find.
      const double a = left->FloatVal.ToDouble(), b = right->FloatVal.ToDouble();
      cmp = a == b ? Comparison{true, 0} : Comparison{false, a < b ? -1 : 1};
    } else {
      cmp = compare(left, right);
    }
    bool v = false;
    if (c0 == '=') {
      v = cmp.isSame;
    } else if (c0 == '!' || (c0 == '<' && c1 == '>')) {
      v = !cmp.isSame;
    } else if (c0 == '<') {
      // Operands without an order come back as not the same with diffDir 0, so <, >, <= and >= are
      // all FALSE for them and only != and <> are TRUE.
      v = c1 == '=' ? (cmp.isSame || cmp.diffDir == -1) : cmp.diffDir == -1;
    } else {
      v = c1 == '=' ? (cmp.isSame || cmp.diffDir == 1) : cmp.diffDir == 1;
    }
    result = OpsBool(v);
  } else {
    if (done) *done = false;
    return Fail("unimplemented operator " + text);
  }
  StreamPush(vstack, std::move(result));
  return {};
}

// Gives isSame, and in diffDir -1 when left sorts first, 1 when right does, and 0 when they are
// the same or have no order. Two nulls are the same; a null and a token are not.
LogoDriver::Comparison LogoDriver::compare(const TokenPtr& left, const TokenPtr& right) {
  if (!left || !right) return {left == right, 0};
  // Lists are compared item by item through an explicit stack, so nesting costs no native stack.
  struct Pair {
    const TokenList* a;
    const TokenList* b;
    size_t next;
  };
  std::vector<Pair> pending;
  const auto one = [&](const TokenPtr& l, const TokenPtr& r, bool& decided) -> Comparison {
    decided = true;
    if (!l || !r) return {l == r, 0};
    const TokenType lk = OpsKind(l);
    // Different kinds are never the same and have no order, so TRUE and 1 differ here although
    // both count 1 in arithmetic.
    if (lk != OpsKind(r)) return {false, 0};
    if (lk == TokenType::LIST) {
      // Length decides before content: [9] sorts before [1 2].
      const int64_t ln = types::Size(l->List), rn = types::Size(r->List);
      if (ln < rn) return {false, -1};
      if (ln > rn) return {false, 1};
      static const TokenList kEmpty;
      // The pairs hold plain pointers into the operands' lists, which left and right keep alive
      // during the call. A list token without a list counts as empty.
      pending.push_back({l->List ? l->List.get() : &kEmpty, r->List ? r->List.get() : &kEmpty, 0});
      decided = false;
      return {};
    }
    if (lk == TokenType::BOOLEAN || lk == TokenType::NUMBER) {
      const double a = OpsDouble(*l), b = OpsDouble(*r);
      if (a == b) return {true, 0};
      return {false, a < b ? -1 : 1};
    }
    // Other kinds are compared by their dumped text, byte by byte, after lower-casing both when
    // the setting asks for it.
    std::string ls = services.Host->DumpObjectStruct(*this, l, true);
    std::string rs = services.Host->DumpObjectStruct(*this, r, true);
    if (settings::CaseInsensitiveCompare.load(std::memory_order_relaxed)) {
      ls = types::LowerCase(ls);
      rs = types::LowerCase(rs);
    }
    if (ls == rs) return {true, 0};
    return {false, ls < rs ? -1 : 1};
  };
  bool decided = false;
  Comparison top = one(left, right, decided);
  if (decided) return top;
  while (!pending.empty()) {
    Pair& p = pending.back();
    // A list used up without a difference is dropped, and the list around it goes on with its next
    // item.
    if (p.next >= p.a->Content.size()) {
      pending.pop_back();
      continue;
    }
    // The index moves on before one() runs, because one() may push to pending and move its
    // storage, after which p must not be used.
    const size_t i = p.next++;
    const TokenPtr& l = p.a->Content[i];
    const TokenPtr& r = i < p.b->Content.size() ? p.b->Content[i] : types::AbsentToken();
    Comparison c = one(l, r, decided);
    // The first differing items decide for the whole: [1 5 0] against [1 3 9] gives 1 from the
    // second item.
    if (decided && !c.isSame) return {false, c.diffDir};
  }
  return {true, 0};
}

}  // namespace gq::logo
