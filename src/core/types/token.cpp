#include "core/types/token.h"

#include <re2/re2.h>

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "core/settings/switches.h"
#include "core/types/lower_case.h"
#include "core/types/token_list.h"
#include "core/types/token_match_internal.h"
#include "utils/numbers.h"

namespace gq::types {
namespace {

bool IsTrue(std::string_view text) { return EqualsFold(text, "true"); }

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

std::string BooleanText(std::string_view text) {
  std::string lower = LowerCase(text);
  bool on = lower == "1" || lower == "on" || lower == "yes" || lower == "true";
  return on ? "TRUE" : "FALSE";
}

// NewToken without the decimal parse, for callers that set FloatVal themselves.
TokenPtr MakeToken(TokenType kind, std::string_view text) {
  auto token = std::make_shared<Token>();
  token->Type = kind;
  if (kind == TokenType::BOOLEAN) {
    token->Content = BooleanText(text);
  } else if ((kind == TokenType::INTEGER || kind == TokenType::NUMBER) && text.empty()) {
    token->Content.assign(1, '0');  // not = "0": GCC 12 warns falsely (-Wrestrict) at -O2
  } else {
    token->Content = std::string(text);
  }
  return token;
}

std::string_view Present(bool set) { return set ? "set" : "<nil>"; }

}  // namespace

int64_t Token::AsInteger() const {
  switch (Type) {
    case TokenType::BOOLEAN: return IsTrue(Content) ? 1 : 0;
    case TokenType::STRING: return Content.empty() ? 0 : 1;
    default: return FloorToInt64(NumericPart(Content));
  }
}

double Token::AsFloat() const {
  switch (Type) {
    case TokenType::BOOLEAN: return IsTrue(Content) ? 1 : 0;
    case TokenType::STRING: return Content.empty() ? 0 : 1;
    default: return NumericPart(Content);
  }
}

double Token::AsExtended() const {
  if (Type == TokenType::BOOLEAN) return IsTrue(Content) ? 1 : 0;
  return DecimalParse(Content);
}

double Token::AsNumeric() const {
  switch (Type) {
    case TokenType::BOOLEAN:
      return IsTrue(Content) || EqualsFold(Content, "yes") || NumericPart(Content) != 0 ? 1 : 0;
    case TokenType::STRING: return DecimalParse(Content);
    case TokenType::INTEGER: return FloatVal.Floor().ToDouble();
    case TokenType::NUMBER: return FloatVal.ToDouble();
    case TokenType::WORD: return std::floor(NumericPart(Content));
    default: return 0;
  }
}

double Token::AsNumeric64() const {
  switch (Type) {
    case TokenType::BOOLEAN: return AsNumeric();
    case TokenType::STRING: return std::floor(NumericPart(Content));
    case TokenType::INTEGER: return FloatVal.Floor().ToDouble();
    case TokenType::NUMBER: return FloatVal.ToDouble();
    default: return 0;
  }
}

bool Token::AsBool() const {
  if (Type == TokenType::BOOLEAN || Type == TokenType::IDENTIFIER) return IsTrue(Content);
  return AsExtended() != 0;
}

std::string Token::AsString() const {
  switch (Type) {
    case TokenType::BOOLEAN: return AsInteger() >= 1 ? "true" : "false";
    case TokenType::STRING: return "\"" + Content + "\"";
    default: return Content;
  }
}

bool Token::Equals(const Token& other) const {
  if (settings::CaseInsensitiveCompare.load(std::memory_order_relaxed)) {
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

TokenPtr NewToken(TokenType kind, std::string_view text) {
  TokenPtr token = MakeToken(kind, text);
  if (kind == TokenType::INTEGER || kind == TokenType::NUMBER) {
    auto parsed = decimal::Decimal::Parse(token->Content);
    if (parsed) token->FloatVal = *parsed;
  }
  return token;
}

TokenPtr Copy(const TokenPtr& token) {
  if (!token) return MakeToken(TokenType::IDENTIFIER, "");
  TokenPtr copy = MakeToken(token->Type, token->Content);
  if (token->List) copy->List = Copy(token->List);
  copy->IsPropList = token->IsPropList;
  copy->Hidden = token->Hidden;
  copy->WSPrefix = token->WSPrefix;
  copy->WSSuffix = token->WSSuffix;
  copy->Executable = token->Executable;
  copy->ResolvedF = token->ResolvedF;
  copy->ResolvedP = token->ResolvedP;
  copy->Offset = token->Offset;
  copy->TableRef = token->TableRef;
  copy->FloatVal = token->FloatVal;
  copy->TableData = token->TableData;
  return copy;
}

int64_t AsInteger(const TokenPtr& token) { return token ? token->AsInteger() : 0; }
double AsFloat(const TokenPtr& token) { return token ? token->AsFloat() : 0; }
double AsExtended(const TokenPtr& token) { return token ? token->AsExtended() : 0; }
double AsNumeric(const TokenPtr& token) { return token ? token->AsNumeric() : 0; }
double AsNumeric64(const TokenPtr& token) { return token ? token->AsNumeric64() : 0; }
bool AsBool(const TokenPtr& token) { return token && token->AsBool(); }
decimal::Decimal AsDecimal(const TokenPtr& token) {
  return token ? token->FloatVal : decimal::Decimal();
}
std::string AsString(const TokenPtr& token) { return token ? token->AsString() : std::string(); }
bool IsNumeric(const TokenPtr& token) { return token && token->IsNumeric(); }

bool Equals(const TokenPtr& token, const TokenPtr& other) {
  static const Token blank;
  return (token ? *token : blank).Equals(other ? *other : blank);
}

TokenPtr SubListAsToken(const TokenPtr& token, int64_t start, int64_t end) {
  TokenPtr result = MakeToken(TokenType::LIST, token ? std::string_view(token->Content) : "");
  result->List = token && token->List ? SubList(token->List, start, end) : NewTokenList();
  return result;
}

namespace internal {

bool MatchCompiled(const TokenPtr& token, const re2::RE2& re, bool invert) {
  if (!token) return false;
  if (!token->List) {
    bool found = re2::RE2::PartialMatch(token->Content, re);
    return invert ? !found : found;
  }
  for (const TokenPtr& item : token->List->Content) {
    if (MatchCompiled(item, re, invert)) return true;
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
      t.Content, String(t.Type), list, t.IsPropList, t.Hidden, t.WSPrefix, t.WSSuffix, t.Order,
      t.NoExec, t.Executable, value ? *value : "?", Present(t.ResolvedF != nullptr), Present(t.ResolvedP != nullptr),
      t.Offset, Present(t.TableRef != nullptr), Present(t.TableData != nullptr));
}

}  // namespace gq::types
