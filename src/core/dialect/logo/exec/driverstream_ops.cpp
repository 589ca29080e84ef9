// Infix operators and value comparison. Arithmetic is exact decimal arithmetic (division and the
// remainder round to 16 places); equality and order of numbers use their binary floating-point
// values.

#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/driverstream_internal.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/settings/switches.h"
#include "core/types/lower_case.h"
#include "core/types/word_texts.h"

namespace gq::logo {

using decimal::Decimal;
using types::NewToken;
using types::TokenList;
using types::TokenPtr;
using types::TokenType;

namespace {

TokenType OpsKind(const TokenPtr& t) {
  return t->Type == TokenType::INTEGER ? TokenType::NUMBER : t->Type;
}

bool OpsNumeric(TokenType k) { return k == TokenType::BOOLEAN || k == TokenType::NUMBER; }

bool OpsTrue(const types::Token& t) { return types::EqualsFold(t.Content, "true"); }

// The exact value of a number operand: booleans count 1 and 0; text that is no number counts 0.
Decimal OpsDecimal(const types::Token& t) {
  if (t.Type == TokenType::BOOLEAN) return Decimal(OpsTrue(t) ? 1 : 0);
  if (t.NumericCached) return t.FloatVal;  // the constructors read it from the text
  auto parsed =
      Decimal::Parse(t.Content.empty() ? std::string_view("0") : std::string_view(t.Content));
  return parsed ? *parsed : Decimal();
}

bool OpsCachedNumber(const types::Token& t) { return StreamCachedNumber(t); }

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
      return c1 == '=' ? (c0 == '=' || c0 == '!' || c0 == '<' || c0 == '>')
                       : (c0 == '<' && c1 == '>');
    default:
      return false;
  }
}

// The truth words, looked up once.
const TokenPtr& OpsBool(bool v) {
  static const TokenPtr* const kWords[2] = {&StreamTruthWord(false), &StreamTruthWord(true)};
  return *kWords[v ? 1 : 0];
}

// The token of a result, made in spare's record where it can be. A result must be writable in
// plain notation; a short text always is.
Result<TokenPtr> OpsNumber(TokenPtr& spare, const Result<Decimal>& value) {
  if (!value) return std::unexpected(value.error());
  if (!value->HasShortText() && value->TextLength() > Decimal::kMaxDigits)
    return Fail("number too large");
  return types::NewNumberTokenIn(std::move(spare), TokenType::NUMBER, *value);
}

// a and b may belong to spare: the result is computed before spare is written.
Result<TokenPtr> OpsArithmetic(char op, const Decimal& a, const Decimal& b, TokenPtr& spare) {
  switch (op) {
    case '+':
      return OpsNumber(spare, a.Add(b));
    case '-':
      return OpsNumber(spare, a.Sub(b));
    case '*':
      return OpsNumber(spare, a.Mul(b));
    case '/':
      if (b.IsZero()) return Fail("division by zero");
      return OpsNumber(spare, a.Div(b));
    case '%':
      if (b.IsZero()) return Fail("division by zero");
      return OpsNumber(spare, a.Mod(b));
    case '^': {
      auto n = b.Trunc().ToInt64();
      if (!n) return Fail("number too large");
      return OpsNumber(spare, a.PowInt(*n));
    }
    default:
      return Fail("unimplemented operator");
  }
}

// The truth of a comparison operator (one OpsIsComparison accepts) for the comparison found.
bool OpsCompared(const LogoDriver::Comparison& cmp, char c0, char c1) {
  if (c0 == '=') return cmp.isSame;
  if (c0 == '!' || (c0 == '<' && c1 == '>')) return !cmp.isSame;
  if (c0 == '<') return c1 == '=' ? (cmp.isSame || cmp.diffDir == -1) : cmp.diffDir == -1;
  return c1 == '=' ? (cmp.isSame || cmp.diffDir == 1) : cmp.diffDir == 1;
}

// OpsCompared for two binary values (never NaN: decimals are finite), without the comparison
// record.
bool OpsComparedValues(double a, double b, char c0, char c1) {
  if (c0 == '=') return a == b;
  if (c0 == '!' || (c0 == '<' && c1 == '>')) return a != b;
  if (c0 == '<') return c1 == '=' ? a <= b : a < b;
  return c1 == '=' ? a >= b : a > b;
}

// A word that every host shows, printed, as its text: no kind with marks (those show their
// items), and no |bar| word (the workspace's host shows one without its bars).
bool OpsShowsAsText(const types::Token& t) {
  switch (t.Type) {
    case TokenType::LIST:
    case TokenType::TABLE:
    case TokenType::COMMANDLIST:
    case TokenType::EXPRESSIONLIST:
    case TokenType::EVALLIST:
      return false;
    case TokenType::IDENTIFIER:
      return !t.Content.starts_with('|');
    default:
      return true;
  }
}

// The comparison that an order of two texts (negative, zero or positive) makes.
LogoDriver::Comparison OpsOrdered(int order) {
  if (order == 0) return {true, 0};
  return {false, order < 0 ? -1 : 1};
}

// Two numbers compare by their binary values, as compare would find.
LogoDriver::Comparison OpsCompareNumbers(const types::Token& left, const types::Token& right) {
  const double a = left.FloatVal.ToDouble(), b = right.FloatVal.ToDouble();
  return a == b ? LogoDriver::Comparison{true, 0} : LogoDriver::Comparison{false, a < b ? -1 : 1};
}

}  // namespace

namespace {

// left op right for two numbers that hold their values, as resolveOp works them: the result in
// right's place. leftSpare, when given, holds left and may lend its record to a result. False,
// with nothing changed, when resolveOp must take the operands (another operator or operand, a
// failing arithmetic).
// kWholeTried: the caller tried StreamOpWhole on these operands already.
template <bool kWholeTried>
[[gnu::always_inline]] inline bool OpsOnSlots(const types::Token& op, const types::Token& left,
                                              TokenPtr* leftSpare, TokenPtr& right) {
  const std::string& text = op.Content;
  if (text.size() != 1) return false;
  // Comparisons are told by their text alone; arithmetic is an operator's.
  const bool arithmetic = op.Type == TokenType::OPERATOR;
  if (!right || !OpsCachedNumber(left) || !OpsCachedNumber(*right)) return false;
  // Whole numbers first; what that leaves is exact arithmetic or a binary comparison.
  if constexpr (!kWholeTried) {
    if (StreamOpWhole(op, left, leftSpare, right)) return true;
  }
  const char c = text[0];
  switch (c) {
    case '+':
    case '-':
    case '*':
    case '/':
    case '%':
    case '^': {
      if (!arithmetic) return false;
      // The value is worked out before an operand's record is written.
      TokenPtr& spare = leftSpare && leftSpare->use_count() == 1 ? *leftSpare : right;
      auto made = OpsArithmetic(c, left.FloatVal, right->FloatVal, spare);
      if (!made) return false;
      right = std::move(*made);
      return true;
    }
    case '=':
    case '<':
    case '>':
      right =
          OpsBool(OpsComparedValues(left.FloatVal.ToDouble(), right->FloatVal.ToDouble(), c, '\0'));
      return true;
    default:
      return false;
  }
}

}  // namespace

// Operands at the top of a stack its owner alone uses: the result takes the slot of the right
// operand and the left one goes, as if both had been taken off and the result pushed. Only a
// result made commits; an arithmetic that fails changes nothing and is left to resolveOp, which
// gives its error.
bool StreamOpInPlace(const types::Token& op, types::TokenVector& values) {
  TokenPtr* slots = values.SoleBack(2);
  if (!slots) return false;
  TokenPtr& left = slots[1];  // the top of the stack is the left operand
  TokenPtr& right = slots[0];
  // Two whole numbers that int64_t holds, the loops' usual operands, worked here at once.
  if (left && StreamOpWhole(op, *left, &left, right)) [[likely]] {
    values.DropBackSole();
    return true;
  }
  if (!left || !OpsOnSlots<false>(op, *left, &left, right)) return false;
  values.DropBackSole();
  return true;
}

bool StreamOpOnTop(const types::Token& op, const types::Token& left, TokenPtr* leftSpare,
                   types::TokenVector& values) {
  TokenPtr* top = values.SoleBack(1);
  return top && OpsOnSlots<true>(op, left, leftSpare, *top);
}

Status LogoDriver::resolveOp(const TokenPtr& op, TokenList& vstack, bool* done) {
  if (done) *done = true;
  if (StreamOpInPlace(*op, vstack.Content)) return {};
  // The top of the stack is the left operand.
  TokenPtr left = vstack.Content.TakeBack();
  TokenPtr right = vstack.Content.TakeBack();
  const std::string& text = op->Content;
  if (left && !right && text == "-") {
    static const TokenPtr kZero = NewToken(TokenType::NUMBER, "0");
    right = std::move(left);
    left = kZero;
  }
  if (!left || !right) return Fail(fmt::format("operation: {} has a null operand", text));
  // Read once: the stores below could otherwise make the compiler read the flags again.
  const bool cached = OpsCachedNumber(*left) && OpsCachedNumber(*right);
  if (text.size() == 1 && cached) {
    // Two whole numbers that int64_t holds and a one-character operator, in straight-line code.
    // A sum, difference or product beyond 64 bits goes on to the exact arithmetic below; whole
    // numbers compare as their doubles, as every number does.
    int64_t x = 0, y = 0;
    if (left->FloatVal.SmallWhole(x) && right->FloatVal.SmallWhole(y)) {
      int64_t r = 0;
      bool fits = false;
      switch (text[0]) {
        case '+':
          fits = !__builtin_add_overflow(x, y, &r);
          break;
        case '-':
          fits = !__builtin_sub_overflow(x, y, &r);
          break;
        case '*':
          fits = !__builtin_mul_overflow(x, y, &r);
          break;
        case '=':
          StreamPush(vstack, OpsBool(static_cast<double>(x) == static_cast<double>(y)));
          return {};
        case '<':
          StreamPush(vstack, OpsBool(static_cast<double>(x) < static_cast<double>(y)));
          return {};
        case '>':
          StreamPush(vstack, OpsBool(static_cast<double>(x) > static_cast<double>(y)));
          return {};
        default:
          break;
      }
      if (fits && op->Type == TokenType::OPERATOR) {
        // Operands held elsewhere too (a variable's value, a literal) cannot take the result:
        // a new record then, without asking them again.
        TokenPtr* spare = left.use_count() == 1 ? &left : right.use_count() == 1 ? &right : nullptr;
        StreamPush(vstack,
                   spare ? types::NewWholeNumberTokenIn(std::move(*spare), TokenType::NUMBER, r)
                         : types::NewWholeNumberToken(TokenType::NUMBER, r));
        return {};
      }
    }
  }
  const char c0 = text.empty() ? '\0' : text[0];
  const char c1 = text.size() > 1 ? text[1] : '\0';
  const bool arithmetic = text.size() == 1 && (c0 == '+' || c0 == '-' || c0 == '*' || c0 == '/' ||
                                               c0 == '%' || c0 == '^');
  if (cached) {
    // Two numbers that hold their values: straight to the arithmetic or the comparison, no copies
    // of the values; a result may take the record of an operand that nothing else holds.
    if (arithmetic && op->Type == TokenType::OPERATOR) {
      TokenPtr& spare = left.use_count() == 1 ? left : right;
      auto r = OpsArithmetic(c0, left->FloatVal, right->FloatVal, spare);
      if (!r) return std::unexpected(std::move(r.error()));
      StreamPush(vstack, std::move(*r));
      return {};
    }
    if (OpsIsComparison(text, c0, c1)) {
      StreamPush(vstack, OpsBool(OpsComparedValues(left->FloatVal.ToDouble(),
                                                   right->FloatVal.ToDouble(), c0, c1)));
      return {};
    }
  }
  if (left->Type == TokenType::IDENTIFIER && right->Type == TokenType::IDENTIFIER &&
      op->Type != TokenType::OPERATOR && !left->List && !right->List &&
      OpsIsComparison(text, c0, c1)) {
    // Two unquoted words whose texts settle the comparison need not be read first: words of one
    // text are the same whatever they read as; texts that differ settle only (in)equality.
    const types::WordTexts said =
        types::CompareWordTexts(left->Content, right->Content,
                                settings::CaseInsensitiveCompare.load(std::memory_order_relaxed));
    const bool equality = c0 == '=' || c0 == '!' || (c0 == '<' && c1 == '>');
    if (said == types::WordTexts::kSame || (said == types::WordTexts::kDiffer && equality)) {
      StreamPush(vstack, OpsBool(OpsCompared({said == types::WordTexts::kSame, 0}, c0, c1)));
      return {};
    }
  }
  if (left->Type == TokenType::IDENTIFIER) left = StreamClassify(*this, left);
  if (right->Type == TokenType::IDENTIFIER) right = StreamClassify(*this, right);

  if (op->Type == TokenType::OPERATOR) {
    for (const TokenPtr* t : {&left, &right}) {
      if (!OpsNumeric(OpsKind(*t))) {
        return Fail(fmt::format("'{}' doesn't like {} as input", text,
                                services.Host->DumpObjectStruct(*this, *t, false)));
      }
    }
  }

  TokenPtr result;
  if (arithmetic) {
    TokenPtr spare;
    auto r = OpsArithmetic(c0, OpsDecimal(*left), OpsDecimal(*right), spare);
    if (!r) return std::unexpected(std::move(r.error()));
    result = std::move(*r);
  } else if (text.size() == 1 && c0 == '~') {
    result = OpsBool(std::round(OpsDouble(*left)) == std::round(OpsDouble(*right)));
  } else if (OpsIsComparison(text, c0, c1)) {
    const Comparison cmp = OpsCachedNumber(*left) && OpsCachedNumber(*right)
                               ? OpsCompareNumbers(*left, *right)
                               : compare(left, right);
    if (cmp.halted) return std::unexpected(ErrHalt);
    result = OpsBool(OpsCompared(cmp, c0, c1));
  } else {
    if (done) *done = false;
    return Fail("unimplemented operator " + text);
  }
  StreamPush(vstack, std::move(result));
  return {};
}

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
    if (lk != OpsKind(r)) return {false, 0};
    if (lk == TokenType::LIST) {
      const int64_t ln = types::Size(l->List), rn = types::Size(r->List);
      if (ln < rn) return {false, -1};
      if (ln > rn) return {false, 1};
      // A list compared with itself (or with a view of the same items) is the same at once.
      if (l->List == r->List || ln == 0 ||
          std::as_const(l->List->Content).data() == std::as_const(r->List->Content).data()) {
        return {true, 0};
      }
      static const TokenList kEmpty;
      pending.push_back({l->List ? l->List.get() : &kEmpty, r->List ? r->List.get() : &kEmpty, 0});
      decided = false;
      return {};
    }
    if (lk == TokenType::BOOLEAN || lk == TokenType::NUMBER) {
      const double a = OpsDouble(*l), b = OpsDouble(*r);
      if (a == b) return {true, 0};
      return {false, a < b ? -1 : 1};
    }
    const bool fold = settings::CaseInsensitiveCompare.load(std::memory_order_relaxed);
    if (OpsShowsAsText(*l) && OpsShowsAsText(*r)) {
      const std::string_view a = l->Content, b = r->Content;
      return OpsOrdered(fold ? types::CompareFold(a, b) : a.compare(b));
    }
    std::string ls = services.Host->DumpObjectStruct(*this, l, true);
    std::string rs = services.Host->DumpObjectStruct(*this, r, true);
    if (fold) {
      ls = types::LowerCase(ls);
      rs = types::LowerCase(rs);
    }
    if (ls == rs) return {true, 0};
    return {false, ls < rs ? -1 : 1};
  };
  bool decided = false;
  Comparison top = one(left, right, decided);
  if (decided) return top;
  // A long comparison looks for a halt every few thousand items.
  constexpr uint32_t kHaltEvery = 4096;
  uint32_t untilHaltCheck = kHaltEvery;
  while (!pending.empty()) {
    if (--untilHaltCheck == 0) {
      untilHaltCheck = kHaltEvery;
      if (HaltImmediate.load(std::memory_order_relaxed)) return {false, 0, true};
    }
    Pair& p = pending.back();
    if (p.next >= p.a->Content.size()) {
      pending.pop_back();
      continue;
    }
    const size_t i = p.next++;
    const TokenPtr& l = p.a->Content[i];
    const TokenPtr& r = i < p.b->Content.size() ? p.b->Content[i] : types::AbsentToken();
    Comparison c = one(l, r, decided);
    if (decided && !c.isSame) return {false, c.diffDir};
  }
  return {true, 0};
}

}  // namespace gq::logo
