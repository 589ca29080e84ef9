#include "core/types/token.h"

#include <re2/re2.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/switches/switches.h"
#include "core/types/lower_case.h"
#include "core/types/sole_holder.h"
#include "core/types/token_blocks.h"
#include "core/types/token_list.h"
#include "core/types/token_match_internal.h"
#include "utils/numbers.h"
#include "utils/utf8.h"

namespace gq::types {
namespace {

bool IsTrue(std::string_view text) {
  // A short ASCII text (every TRUE and FALSE) is told without folding; others fold as ever.
  if (text.size() <= 8) {
    bool ascii = true;
    for (const char c : text) ascii &= static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
      return text.size() == 4 && (text[0] | 0x20) == 't' && (text[1] | 0x20) == 'r' &&
             (text[2] | 0x20) == 'u' && (text[3] | 0x20) == 'e';
    }
  }
  return EqualsFold(text, "true");
}

// The numeric part of a text as a float; 0 when there is none.
double NumericPart(std::string_view text) { return utils::StrToFloat64(text); }

// The exact parse of the whole text as a float; 0 when it does not parse.
double DecimalParse(std::string_view text) {
  auto parsed = decimal::Decimal::Parse(text);
  return parsed ? parsed->ToDouble() : 0.0;
}

// Floors and truncates to 64 bits, saturating at the ends of the range; NaN gives 0.
int64_t FloorToInt64(double f) {
  if (std::isnan(f)) return 0;
  f = std::floor(f);
  if (f >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (f < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(f);
}

std::string_view BooleanText(std::string_view text) {
  // The texts the system itself writes, without folding.
  if (text == "TRUE" || text == "1" || text == "true") return "TRUE";
  if (text == "FALSE" || text == "0" || text.empty() || text == "false") return "FALSE";
  std::string lower = LowerCase(text);
  bool on = lower == "1" || lower == "on" || lower == "yes" || lower == "true";
  return on ? "TRUE" : "FALSE";
}

// Enough blocks for a program that builds and drops a few thousand-item lists over and over;
// about 2 MB of tokens at most.
constexpr size_t kKeptTokens = 8192;

TokenPtr NewBlankToken() {
  return std::allocate_shared<Token>(internal::BlockAllocator<Token, kKeptTokens>{});
}

// NewToken without the decimal parse, for callers that set FloatVal themselves.
TokenPtr MakeToken(TokenType kind, std::string_view text) {
  TokenPtr token = NewBlankToken();
  token->Type = kind;
  if (kind == TokenType::BOOLEAN) {
    const std::string_view truth = BooleanText(text);
    token->Content.assign(truth.data(), truth.size());
  } else if ((kind == TokenType::INTEGER || kind == TokenType::NUMBER) && text.empty()) {
    token->Content.assign(1, '0');  // not = "0": GCC 12 warns falsely (-Wrestrict) at -O2
  } else if (!text.empty()) {
    // A blank token's text is empty, and known to be ASCII, already.
    token->Content.assign(text.data(), text.size());
  }
  return token;
}

// Text of the plain form [-]digits[.digits], which both the float and the decimal parse read the
// same way, so the float value can come from the decimal one.
bool IsPlainNumber(std::string_view text) {
  size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
  bool digit = false, point = false;
  for (; i < text.size(); ++i) {
    char ch = text[i];
    if (ch >= '0' && ch <= '9') {
      digit = true;
    } else if (ch == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

// A NumericCache of these bits (a signalling NaN, which no conversion or arithmetic gives) stands
// for FloatVal.ToDouble(), worked out when read.
constexpr uint64_t kValueDoubleBits = 0x7ff4'0000'0000'0d0dULL;

bool IsValueDouble(double cache) {
  uint64_t bits;
  std::memcpy(&bits, &cache, sizeof bits);
  return bits == kValueDoubleBits;
}

// NumericCache for a number token whose float is its exact value's: the float itself where a
// conversion or one operation gives it, else the mark that it is to be worked out when read.
[[gnu::always_inline]] inline void CacheValueDouble(Token& token) {
  int64_t whole = 0;
  if (token.FloatVal.QuickDouble(token.NumericCache)) {
  } else if (token.FloatVal.SmallWhole(whole)) {
    token.NumericCache = static_cast<double>(whole);
  } else {
    std::memcpy(&token.NumericCache, &kValueDoubleBits, sizeof(double));
  }
  token.NumericCached = true;
}

// The float a token's NumericCache stands for.
double CachedDouble(const Token& token) {
  return IsValueDouble(token.NumericCache) ? token.FloatVal.ToDouble() : token.NumericCache;
}

// The words a computed infinity or NaN is written as; a number token holding one reads as that
// value, so that what follows (a move, a comparison) sees it rather than 0.
bool SpecialFloat(const TokenText& text, double& out) {
  if (text == "+Inf")
    out = std::numeric_limits<double>::infinity();
  else if (text == "-Inf")
    out = -std::numeric_limits<double>::infinity();
  else if (text == "NaN")
    out = std::numeric_limits<double>::quiet_NaN();
  else
    return false;
  return true;
}

void CacheNumeric(Token& token, bool parsed) {
  if (token.Type == TokenType::BOOLEAN) {
    token.NumericCache = IsTrue(token.Content) ? 1 : 0;
  } else if (parsed && IsPlainNumber(token.Content)) {
    CacheValueDouble(token);
    return;
  } else if (token.Type == TokenType::NUMBER && SpecialFloat(token.Content, token.NumericCache)) {
  } else {
    token.NumericCache = NumericPart(token.Content);
  }
  token.NumericCached = true;
}

bool HoldsNumber(TokenType kind) {
  return kind == TokenType::INTEGER || kind == TokenType::NUMBER || kind == TokenType::BOOLEAN;
}

std::string_view Present(bool set) { return set ? "set" : "<nil>"; }

}  // namespace

#if defined(__clang__)
const Token::RareFields Token::kNoRare{};
#else
constinit const Token::RareFields Token::kNoRare{};
#endif

const logo::CommandSpec* SpecRef::Keep(const std::shared_ptr<const logo::CommandSpec>& spec) {
  const logo::CommandSpec* address = spec.get();
  // The specs a thread kept lately, looked at before the process-wide set and its lock.
  constexpr size_t kRecent = 64;
  thread_local const logo::CommandSpec* recent[kRecent] = {};
  const size_t slot = (reinterpret_cast<uintptr_t>(address) >> 4) % kRecent;
  if (recent[slot] == address) return address;
  static std::mutex lock;
  static auto* kept =
      new std::unordered_map<const logo::CommandSpec*, std::shared_ptr<const logo::CommandSpec>>();
  {
    std::lock_guard hold(lock);
    kept->try_emplace(address, spec);
  }
  recent[slot] = address;
  return address;
}

Token::RareRef Token::RareRef::Make(const RareFields& fields) {
  RareRef made;
  made.box_ = new Box{{1}, fields};
  return made;
}

void Token::RareRef::Release(Box* box) noexcept {
  if (box->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete box;
}

Token::RareFields& Token::WritableRare() {
  if (!rare_ || !rare_.Sole()) rare_ = RareRef::Make(rare_ ? *rare_ : kNoRare);
  return *rare_;
}

void Token::SetWSPrefix(std::string_view text) {
  if (rare_ || !text.empty()) WritableRare().WSPrefix.assign(text.data(), text.size());
}

void Token::SetWSSuffix(std::string_view text) {
  if (!rare_ && text == " ") {
    // The one suffix the word and list primitives give, in a record all such tokens share.
    static const RareRef blank = [] {
      RareRef record = RareRef::Make(kNoRare);
      record->WSSuffix = " ";
      return record;
    }();
    rare_ = blank;
    return;
  }
  if (rare_ || !text.empty()) WritableRare().WSSuffix.assign(text.data(), text.size());
}

void Token::AppendWSSuffix(std::string_view text) {
  // A lone blank after a word with no side record yet is the shared blank suffix.
  if (!rare_ && text == " ") return SetWSSuffix(text);
  if (!text.empty()) WritableRare().WSSuffix.append(text.data(), text.size());
}

void Token::SetOffset(int64_t line) {
  // A shared record is copied only to change it.
  if (line != Offset()) WritableRare().Offset = line;
}

void Token::SetResolvedP(std::shared_ptr<LogoProc> proc) {
  if (rare_ || proc) WritableRare().ResolvedP = std::move(proc);
}

void Token::SetTableRef(std::shared_ptr<LogoVarTable> table) {
  if (rare_ || table) WritableRare().TableRef = std::move(table);
}

void Token::SetTableData(TokenTablePtr grid) {
  if (rare_ || grid) WritableRare().TableData = std::move(grid);
}

void Token::SetPieces(TokenListPtr pieces) {
  HasPieces = pieces != nullptr;
  if (!rare_ && !pieces) return;
  RareFields& rare = WritableRare();
  rare.Pieces = std::move(pieces);
  rare.PiecesOf = HasPieces ? Content.str() : std::string();
}

const TokenListPtr& Token::Pieces() const {
  if (!HasPieces || !rare_ || !rare_->Pieces || Content.view() != rare_->PiecesOf)
    return kNoRare.Pieces;
  return rare_->Pieces;
}

int64_t Token::AsInteger() const {
  if (NumericCached && Type != TokenType::BOOLEAN) return FloorToInt64(CachedDouble(*this));
  switch (Type) {
    case TokenType::BOOLEAN:
      return IsTrue(Content) ? 1 : 0;
    case TokenType::STRING:
      return Content.empty() ? 0 : 1;
    default:
      return FloorToInt64(NumericPart(Content));
  }
}

double Token::AsFloat() const {
  if (NumericCached) return CachedDouble(*this);
  switch (Type) {
    case TokenType::BOOLEAN:
      return IsTrue(Content) ? 1 : 0;
    case TokenType::STRING:
      return Content.empty() ? 0 : 1;
    default:
      return NumericPart(Content);
  }
}

double Token::AsExtended() const {
  if (Type == TokenType::BOOLEAN) return IsTrue(Content) ? 1 : 0;
  // A computed infinity or NaN (its cache holds the value itself, see SpecialFloat).
  if (NumericCached && !std::isfinite(NumericCache) && Type == TokenType::NUMBER) {
    double special = 0;
    if (SpecialFloat(Content, special)) return special;
  }
  // A number token from the constructors holds the parse of its text (0 for text that does not
  // parse), so its double is the parse's. Not so for the empty text of a value too long to
  // write, nor the "0" a copy gives that text. A text still to be written from the value is the
  // value's.
  if (NumericCached && (Type == TokenType::INTEGER || Type == TokenType::NUMBER) &&
      (Content.FromNumber() ||
       (!Content.empty() && (Content.size() != 1 || Content[0] != '0' || FloatVal.IsZero())))) {
    return FloatVal.ToDouble();
  }
  return DecimalParse(Content);
}

double Token::AsNumeric() const {
  switch (Type) {
    case TokenType::BOOLEAN:
      return IsTrue(Content) || EqualsFold(Content, "yes") || NumericPart(Content) != 0 ? 1 : 0;
    case TokenType::STRING:
      return DecimalParse(Content);
    case TokenType::INTEGER:
      return FloatVal.Floor().ToDouble();
    case TokenType::NUMBER:
      return FloatVal.ToDouble();
    case TokenType::WORD:
      return std::floor(NumericPart(Content));
    default:
      return 0;
  }
}

double Token::AsNumeric64() const {
  switch (Type) {
    case TokenType::BOOLEAN:
      return AsNumeric();
    case TokenType::STRING:
      return std::floor(NumericPart(Content));
    case TokenType::INTEGER:
      return FloatVal.Floor().ToDouble();
    case TokenType::NUMBER:
      return FloatVal.ToDouble();
    default:
      return 0;
  }
}

bool Token::AsBool() const {
  if (Type == TokenType::BOOLEAN || Type == TokenType::IDENTIFIER) return IsTrue(Content);
  return AsExtended() != 0;
}

std::string Token::AsString() const {
  switch (Type) {
    case TokenType::BOOLEAN:
      return AsInteger() >= 1 ? "true" : "false";
    case TokenType::STRING:
      return "\"" + Content + "\"";
    default:
      return Content;
  }
}

bool Token::Equals(const Token& other) const {
  if (switches::CaseInsensitiveCompare.load(std::memory_order_relaxed)) {
    return EqualsFold(Content, other.Content);
  }
  return Content == other.Content;
}

bool Token::IsIn(std::initializer_list<TokenType> kinds) const {
  for (TokenType kind : kinds) {
    if (Type == kind) return true;
  }
  return false;
}

bool Token::IsNumeric() const {
  return Type == TokenType::BOOLEAN || Type == TokenType::INTEGER || Type == TokenType::NUMBER;
}

uint64_t WordShapeScans() { return TextShapeScans(); }

namespace {

// The value of text of the form [-]digits with at most 18 digits, which int64_t holds exactly.
std::optional<int64_t> ShortWhole(std::string_view text) {
  const size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
  if (text.size() == start || text.size() - start > 18) return std::nullopt;
  int64_t value = 0;
  for (size_t i = start; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + (ch - '0');
  }
  return start ? -value : value;
}

// The coefficient and exponent of text of the form [-]digits[.digits][(e|E)[+|-]digits] with at
// most 18 significant digits and a short exponent, read as Decimal::Parse reads it.
struct ShortParts {
  int64_t coefficient;
  int64_t exponent;
};
std::optional<ShortParts> ShortNumber(std::string_view text) {
  size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
  const bool negative = i == 1;
  int64_t c = 0, e = 0;
  int significant = 0;
  bool any = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    any = true;
    if (c == 0 && text[i] == '0') continue;
    if (++significant > 18) return std::nullopt;
    c = c * 10 + (text[i] - '0');
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      any = true;
      --e;
      if (c == 0 && text[i] == '0') continue;
      if (++significant > 18) return std::nullopt;
      c = c * 10 + (text[i] - '0');
    }
  }
  if (!any) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    const bool expNegative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t digits = i;
    int64_t x = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && i - digits < 4; ++i)
      x = x * 10 + (text[i] - '0');
    if (i == digits) return std::nullopt;
    e += expNegative ? -x : x;
  }
  if (i != text.size()) return std::nullopt;
  return ShortParts{negative ? -c : c, e};
}

// 10^n as a Decimal for n in [-kPowers, kPowers].
constexpr int kPowers = 64;
const decimal::Decimal& PowerOfTen(int64_t n) {
  static const auto powers = [] {
    std::vector<decimal::Decimal> all;
    for (int k = -kPowers; k <= kPowers; ++k)
      all.push_back(*decimal::Decimal::Parse("1e" + std::to_string(k)));
    return all;
  }();
  return powers[static_cast<size_t>(n + kPowers)];
}

// The exact value and float of a number token whose text ShortNumber reads, without the general
// parse; false, changing nothing, for other text.
bool ParseShortNumber(Token& token) {
  const auto parts = ShortNumber(token.Content);
  // Zero is left to the general parse, which keeps the sign of "-0e0" in the float.
  if (!parts || parts->coefficient == 0 || parts->exponent < -kPowers || parts->exponent > kPowers)
    return false;
  auto value = decimal::Decimal(parts->coefficient).Mul(PowerOfTen(parts->exponent));
  if (!value) return false;
  token.FloatVal = *value;
  // A coefficient and a power of ten that doubles hold exactly give the correctly rounded float
  // in one operation, as the parse of the text does.
  static constexpr double kExact[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const int64_t c = parts->coefficient, e = parts->exponent;
  if (c > -(int64_t{1} << 53) && c < (int64_t{1} << 53) && e >= -22 && e <= 22) {
    const auto f = static_cast<double>(c);
    token.NumericCache = e >= 0 ? f * kExact[e] : f / kExact[-e];
    token.NumericCached = true;
  } else {
    CacheNumeric(token, true);
  }
  return true;
}

}  // namespace

TokenPtr NewToken(TokenType kind, std::string_view text) {
  TokenPtr token = MakeToken(kind, text);
  if (kind == TokenType::INTEGER || kind == TokenType::NUMBER) {
    // Whole numbers, the common case, without the general parse; the float of a whole number
    // that int64_t holds is its correctly rounded value, as ToDouble gives it.
    if (const auto whole = ShortWhole(token->Content)) {
      token->FloatVal = decimal::Decimal(*whole);
      token->NumericCache = static_cast<double>(*whole);
      token->NumericCached = true;
      return token;
    }
    if (ParseShortNumber(*token)) return token;
    auto parsed = decimal::Decimal::Parse(token->Content);
    if (parsed) token->FloatVal = *parsed;
    CacheNumeric(*token, parsed.has_value());
  } else if (kind == TokenType::BOOLEAN) {
    CacheNumeric(*token, false);
  }
  return token;
}

TokenPtr NewBoolToken(bool value) {
  TokenPtr token = NewBlankToken();
  token->Type = TokenType::BOOLEAN;
  token->Content.assign(value ? "TRUE" : "FALSE", value ? 4 : 5);
  token->NumericCache = value ? 1 : 0;
  token->NumericCached = true;
  return token;
}

TokenPtr NewNumberToken(const decimal::Decimal& value) {
  return NewNumberToken(value.IsInteger() ? TokenType::INTEGER : TokenType::NUMBER, value);
}

namespace {

// WriteNumber for a value whose text is long or too long to write.
[[gnu::noinline]] void WriteLongNumber(Token& token, const decimal::Decimal& value) {
  if (auto exact = value.Text()) {
    token.Content = std::move(*exact);
    // The plain text is the exact value, so its nearest float is the value's: read from the text
    // at hand instead of writing the coefficient out a second time.
    double numeric = 0;
    const char* end = token.Content.data() + token.Content.size();
    const auto read = std::from_chars(token.Content.data(), end, numeric);
    token.NumericCache = read.ec == std::errc() && read.ptr == end ? numeric : value.ToDouble();
    token.NumericCached = true;
    return;
  }
  token.Content.clear();  // a value too long to write keeps its exact value and empty text
  token.NumericCache = value.ToDouble();
  token.NumericCached = true;
}

// The text, exact value and float of a number token. A value of short text has its text written
// when it is first read, and a float that takes more than one operation when it is first asked for.
[[gnu::always_inline]] inline void WriteNumber(Token& token, const decimal::Decimal& value) {
  token.FloatVal = value;
  if (value.HasShortText()) [[likely]] {
    token.Content.SetNumber(&token.FloatVal);
    CacheValueDouble(token);
    return;
  }
  WriteLongNumber(token, token.FloatVal);
}

// A whole number's text, exact value and float; the text is written when first read.
[[gnu::always_inline]] inline void WriteWhole(Token& token, int64_t value) {
  token.FloatVal.SetWhole(value);
  token.Content.SetNumber(&token.FloatVal);
  // The float of a whole number is its correctly rounded value, as ToDouble gives it.
  token.NumericCache = static_cast<double>(value);
  token.NumericCached = true;
}

}  // namespace

TokenPtr NewNumberToken(TokenType kind, const decimal::Decimal& value) {
  TokenPtr token = NewBlankToken();
  token->Type = kind;
  WriteNumber(*token, value);
  return token;
}

TokenPtr NewWholeNumberToken(TokenType kind, int64_t value) {
  TokenPtr token = NewBlankToken();
  token->Type = kind;
  WriteWhole(*token, value);
  return token;
}

inline bool Token::ReusableForNumber() const {
  // The flags and the fields in two tests rather than one branch each.
  const bool flags = IsPropList | Hidden | NoExec | Executable | !NumericCached;
  const auto fields = reinterpret_cast<uintptr_t>(List.get()) |
                      reinterpret_cast<uintptr_t>(ResolvedF.get()) |
                      reinterpret_cast<uintptr_t>(rare_.get()) | static_cast<uintptr_t>(Order);
  return (Type == TokenType::INTEGER || Type == TokenType::NUMBER) && !flags && fields == 0;
}

bool PlainWholeNumber(const Token& token, TokenType& kind, int64_t& value) {
  int64_t whole = 0;
  if (!token.ReusableForNumber() || token.HasPieces || !token.Content.FromNumber() ||
      !token.FloatVal.SmallWhole(whole) || token.NumericCache != static_cast<double>(whole))
    return false;
  // The same exponent as the value made again, which strips every trailing zero into it: the
  // coefficient left (whole over 10^exponent, exact) ends in no zero, or the value is 0 with
  // exponent 0.
  const int32_t exponent = token.FloatVal.Exponent();
  const int64_t coefficient =
      exponent == 0 ? whole : whole / static_cast<int64_t>(decimal::kPow10[exponent]);
  if (coefficient % 10 == 0 && (coefficient != 0 || exponent != 0)) return false;
  kind = token.Type;
  value = whole;
  return true;
}

TokenPtr NewNumberTokenIn(TokenPtr spare, TokenType kind, const decimal::Decimal& value) {
  // The count first: a spare held elsewhere too is the common miss, and the cheaper test.
  if (!spare || !SoleHolder(spare) || !spare->ReusableForNumber())
    return NewNumberToken(kind, value);
  spare->Type = kind;
  WriteNumber(*spare, value);
  return spare;
}

TokenPtr NewWholeNumberTokenIn(TokenPtr spare, TokenType kind, int64_t value) {
  // The count first: a spare held elsewhere too is the common miss, and the cheaper test.
  if (!spare || !SoleHolder(spare) || !spare->ReusableForNumber())
    return NewWholeNumberToken(kind, value);
  spare->Type = kind;
  WriteWhole(*spare, value);
  return spare;
}

void WriteWholeNumberInto(TokenPtr& slot, TokenType kind, int64_t value) {
  if (!slot || !SoleHolder(slot) || !slot->ReusableForNumber()) {
    slot = NewWholeNumberToken(kind, value);
    return;
  }
  slot->Type = kind;
  WriteWhole(*slot, value);
}

const TokenPtr& BlankToken() {
  static const TokenPtr blank = MakeToken(TokenType::INVALID, "");
  return blank;
}

bool CopiesAsItself(const Token& token) {
  return token.ReusableForNumber() && !token.HasPieces && token.Content.FromNumber();
}

// CopyFields of a number token that sets nothing but its kind, value and float, with its text
// still to be written: the copy's text is left to be written from its own value, the same text.
// Null for any other token.
TokenPtr CopyPlainNumber(const Token& token) {
  if (!CopiesAsItself(token)) return nullptr;
  TokenPtr copy = NewBlankToken();
  copy->Type = token.Type;
  copy->NumericCached = true;
  copy->NumericCache = token.NumericCache;
  copy->FloatVal = token.FloatVal;
  copy->Content.SetNumber(&copy->FloatVal);
  return copy;
}

namespace {

// A copy of the whole record, its sub-list shared: made in one step rather than field by field,
// then Order and NoExec start fresh and the text is normalised as NewToken would have it.
TokenPtr CopyFields(const TokenPtr& token) {
  if (TokenPtr number = CopyPlainNumber(*token)) return number;
  TokenPtr copy =
      std::allocate_shared<Token>(internal::BlockAllocator<Token, kKeptTokens>{}, *token);
  copy->NoExec = false;
  copy->Order = 0;
  copy->NumericCached = token->NumericCached && HoldsNumber(token->Type);
  if (token->Type == TokenType::BOOLEAN) {
    const std::string_view truth = BooleanText(copy->Content);
    if (truth != copy->Content) copy->Content.assign(truth.data(), truth.size());
  } else if ((token->Type == TokenType::INTEGER || token->Type == TokenType::NUMBER) &&
             copy->Content.empty()) {
    copy->Content.assign(1, '0');
  }
  return copy;
}

}  // namespace

namespace internal {

void CopyItems(const TokenList& source, TokenList& target) {
  // Each pending pair is a source list whose copies still have to be appended to its new list.
  std::vector<std::pair<const TokenList*, TokenList*>> pending;
  pending.emplace_back(&source, &target);
  // A sub-list the structure reaches more than once is copied once, and the copy is reached the
  // same ways, so a copy costs the distinct structure, not the paths through it. Only a list that
  // can be reached twice is remembered: one held by more than one record, or one whose holder is
  // held twice or sits in storage that another list sees too.
  std::unordered_map<const TokenList*, TokenListPtr> copied;
  while (!pending.empty()) {
    auto [from, to] = pending.back();
    pending.pop_back();
    const TokenVector& items = from->Content;
    const bool sharedStorage = items.StorageShared();
    to->Content.reserve(to->Content.size() + items.size());
    for (const TokenPtr& item : items) {
      if (!item) continue;
      TokenPtr copy = CopyFields(item);
      if (item->List) {
        const TokenList* sub = item->List.get();
        const bool reachable = sharedStorage || item.use_count() > 1 || item->List.use_count() > 1;
        if (!reachable) {
          copy->List = NewTokenList();
          pending.emplace_back(sub, copy->List.get());
        } else if (auto [at, fresh] = copied.try_emplace(sub, nullptr); !fresh) {
          copy->List = at->second;
        } else {
          copy->List = NewTokenList();
          at->second = copy->List;
          pending.emplace_back(sub, copy->List.get());
        }
      }
      to->Content.push_back(std::move(copy));
    }
  }
}

}  // namespace internal

TokenPtr Copy(const TokenPtr& token) {
  if (!token) return MakeToken(TokenType::IDENTIFIER, "");
  TokenPtr copy = CopyFields(token);
  if (token->List) {
    copy->List = NewTokenList();
    internal::CopyItems(*token->List, *copy->List);
  }
  return copy;
}

TokenPtr CopySharingList(const TokenPtr& token) {
  if (!token) return MakeToken(TokenType::IDENTIFIER, "");
  return CopyFields(token);
}

int64_t AsInteger(const TokenPtr& token) { return token ? token->AsInteger() : 0; }
double AsFloat(const TokenPtr& token) { return token ? token->AsFloat() : 0; }
double AsExtended(const TokenPtr& token) { return token ? token->AsExtended() : 0; }
double AsNumeric(const TokenPtr& token) { return token ? token->AsNumeric() : 0; }
double AsNumeric64(const TokenPtr& token) { return token ? token->AsNumeric64() : 0; }
bool AsBool(const TokenPtr& token) { return token && token->AsBool(); }
bool ConditionTruth(const TokenPtr& token) {
  if (!token || token->List || token->Type == TokenType::LIST) return false;
  if (token->Type != TokenType::BOOLEAN && !token->NumericCached) {
    std::string_view text = token->Content.view();
    if (text.starts_with('"')) text.remove_prefix(1);
    if (text.size() == 4 && IsTrue(text)) return true;
    if (text.size() == 5 && (text[0] | 0x20) == 'f' && (text[1] | 0x20) == 'a' &&
        (text[2] | 0x20) == 'l' && (text[3] | 0x20) == 's' && (text[4] | 0x20) == 'e')
      return false;
  }
  return token->AsInteger() != 0;
}
decimal::Decimal AsDecimal(const TokenPtr& token) {
  return token ? token->FloatVal : decimal::Decimal();
}
std::string AsString(const TokenPtr& token) { return token ? token->AsString() : std::string(); }
bool IsNumeric(const TokenPtr& token) { return token && token->IsNumeric(); }

bool Equals(const TokenPtr& token, const TokenPtr& other) {
  static const Token blank;
  return (token ? *token : blank).Equals(other ? *other : blank);
}

TokenPtr NewListToken(TokenVector items, std::string_view text) {
  TokenPtr token = NewBlankToken();
  token->Type = TokenType::LIST;
  // A blank token's text is empty and known to be ASCII already.
  if (!text.empty()) token->Content.assign(text);
  token->List = NewTokenList(std::move(items));
  return token;
}

TokenPtr TakeSoleList(TokenPtr& slot) {
  Token* t = slot.get();
  if (!t || t->Type != TokenType::LIST || slot.use_count() != 1 || !t->List ||
      t->List.use_count() != 1)
    return nullptr;
  const bool flags =
      t->IsPropList | t->Hidden | t->NoExec | t->Executable | t->HasPieces | t->NumericCached;
  const auto fields = reinterpret_cast<uintptr_t>(t->ResolvedF.get()) |
                      reinterpret_cast<uintptr_t>(t->rare_.get()) |
                      static_cast<uintptr_t>(t->Order);
  if (flags || fields != 0 || t->NumericCache != 0 || !t->FloatVal.IsZero() ||
      t->FloatVal.Exponent() != 0 || !t->List->PlainForChange())
    return nullptr;
  t->List->ForgetAsked();
  return std::move(slot);
}

TokenPtr SubListAsToken(const TokenPtr& token, int64_t start, int64_t end) {
  const std::string_view text = token ? std::string_view(token->Content) : std::string_view();
  if (!token || !token->List) return NewListToken({}, text);
  const TokenVector& items = std::as_const(token->List->Content);
  start = std::max<int64_t>(start, 0);
  end = std::min(end, static_cast<int64_t>(items.size()));
  if (end <= start) return NewListToken({}, text);
  return NewListToken(items.Slice(static_cast<size_t>(start), static_cast<size_t>(end)), text);
}

namespace internal {

bool MatchCompiled(const TokenPtr& token, const re2::RE2& re, bool invert) {
  if (!token) return false;
  auto matches = [&](const Token& word) {
    bool found = re2::RE2::PartialMatch(word.Content.view(), re);
    return invert ? !found : found;
  };
  if (!token->List) return matches(*token);
  // Any item at any depth: the lists still to search, without recursion.
  std::vector<const TokenList*> pending{token->List.get()};
  while (!pending.empty()) {
    const TokenList* list = pending.back();
    pending.pop_back();
    for (const TokenPtr& item : list->Content) {
      if (!item) continue;
      if (item->List) {
        pending.push_back(item->List.get());
      } else if (matches(*item)) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace internal

bool Match(const TokenPtr& token, std::string_view pattern, bool invert) {
  re2::RE2::Options options;
  options.set_log_errors(false);
  re2::RE2 re(pattern, options);
  if (!re.ok()) return false;
  return internal::MatchCompiled(token, re, invert);
}

std::string DebugString(const TokenPtr& token) {
  if (!token) return "<nil>";
  const Token& t = *token;
  auto value = t.FloatVal.Text();
  std::string list = t.List ? fmt::format("[{} items]", t.List->Size()) : "<nil>";
  return fmt::format(
      "{{Content:{} Type:{} List:{} IsPropList:{} Hidden:{} WSPrefix:{} WSSuffix:{} Order:{} "
      "NoExec:{} Executable:{} FloatVal:{} ResolvedF:{} ResolvedP:{} Offset:{} TableRef:{} "
      "TableData:{}}}",
      t.Content, String(t.Type), list, t.IsPropList, t.Hidden, t.WSPrefix(), t.WSSuffix(), t.Order,
      t.NoExec, t.Executable, value ? *value : "?", Present(t.ResolvedF != nullptr),
      Present(t.ResolvedP() != nullptr), t.Offset(), Present(t.TableRef() != nullptr),
      Present(t.TableData() != nullptr));
}

}  // namespace gq::types
