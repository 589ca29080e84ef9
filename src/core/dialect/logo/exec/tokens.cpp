/*
 * Builds the tokens that Logo primitives return and holds a few text helpers for paths, indents
 * and integers. Machine numbers become text first, with floats going through FormatFloat, and
 * lists gather their items in a vector that ListToken moves into a new list. Lists of tokens take
 * copies, so a result does not share its items with its source. Nothing here keeps state between
 * calls.
 */
#include "core/dialect/logo/exec/tokens.h"

#include <cmath>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "core/types/token_list.h"

namespace gq::logo {
namespace {

using types::NewToken;
using types::TokenType;

TokenPtr ListToken(TokenType kind, std::vector<TokenPtr> items) {
  auto token = NewToken(kind, "");
  token->List = types::NewTokenList();
  token->List->Content = std::move(items);
  return token;
}

// Length of the UTF-8 sequence that starts with the byte; 1 for a byte that starts none.
size_t SequenceLength(unsigned char lead) {
  // Continuation bytes (0x80 to 0xBF) and bytes from 0xF8 up start no sequence and count as one
  // byte, so a caller stepping by this length always moves on.
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

std::string FormatFloat(double value) {
  // The special values by their words; printf would write "-NAN" for a NaN with its sign set.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  // printf's "%.12G", which to_chars writes exactly, without the locale and stream machinery.
  char buffer[64];
  // Twelve digits with sign, point and exponent take about twenty characters, so the buffer cannot
  // run out and the error code is not looked at.
  char* end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 12).ptr;
  for (char* p = buffer; p != end; ++p) {
    // to_chars writes a small e: 1e12 comes out as "1e+12" and leaves here as "1E+12".
    if (*p == 'e') *p = 'E';
  }
  return std::string(buffer, end);
}

TokenPtr IntToken(int64_t value) { return types::NewWholeNumberToken(TokenType::NUMBER, value); }
TokenPtr Float64Token(double value) { return NewToken(TokenType::NUMBER, FormatFloat(value)); }
// Widening keeps the float's own rounding, which twelve digits can show: 0.1f gives
// "0.10000000149", while 2.5f is exact and gives "2.5".
TokenPtr Float32Token(float value) { return Float64Token(static_cast<double>(value)); }

TokenPtr ListOfStrings(const std::vector<std::string>& items) {
  std::vector<TokenPtr> tokens;
  tokens.reserve(items.size());
  for (const auto& s : items) tokens.push_back(NewToken(TokenType::IDENTIFIER, s));
  return ListToken(TokenType::LIST, std::move(tokens));
}

TokenPtr ListOfInts(const std::vector<int64_t>& items) {
  std::vector<TokenPtr> tokens;
  tokens.reserve(items.size());
  for (int64_t v : items) tokens.push_back(IntToken(v));
  return ListToken(TokenType::LIST, std::move(tokens));
}

TokenPtr ListOfFloat64s(const std::vector<double>& items) {
  std::vector<TokenPtr> tokens;
  tokens.reserve(items.size());
  for (double v : items) tokens.push_back(Float64Token(v));
  return ListToken(TokenType::LIST, std::move(tokens));
}

TokenPtr ListOfTokens(const std::vector<TokenPtr>& items) {
  std::vector<TokenPtr> tokens;
  tokens.reserve(items.size());
  for (const auto& t : items) tokens.push_back(types::Copy(t));
  return ListToken(TokenType::LIST, std::move(tokens));
}

TokenPtr ExprOfTokens(const std::vector<TokenPtr>& items) {
  auto token = ListOfTokens(items);
  // The list was newly made by ListOfTokens, so changing its type touches no other token.
  token->Type = TokenType::EXPRESSIONLIST;
  return token;
}

TokenPtr ListFromString(std::string_view text) {
  std::vector<TokenPtr> tokens;
  for (size_t i = 0; i < text.size();) {
    // A sequence cut off by the end of the text is shortened to the bytes left: "a\xC3" gives two
    // tokens, the second of one byte.
    const size_t n = std::min(SequenceLength(static_cast<unsigned char>(text[i])), text.size() - i);
    tokens.push_back(NewToken(TokenType::IDENTIFIER, text.substr(i, n)));
    i += n;
  }
  return ListToken(TokenType::LIST, std::move(tokens));
}

std::vector<int64_t> IntsFromStrings(const std::vector<std::string>& items) {
  std::vector<int64_t> out;
  out.reserve(items.size());
  for (const auto& s : items) {
    if (s.empty()) {
      out.push_back(0);
      continue;
    }
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 0);
    // The whole text has to be read as a number: "12abc" and "7 " give 0, though strtoll skips
    // leading blanks, so " 7" gives 7.
    if (end != s.c_str() + s.size()) {
      out.push_back(0);
      continue;
    }
    // Past the 64-bit range strtoll returns its own largest or smallest value, so these two limits
    // cover that case as well.
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    out.push_back(v);
  }
  return out;
}

TokenPtr ProcToken(const types::LogoProc& proc) {
  std::vector<TokenPtr> items;
  items.push_back(ListOfStrings(proc.Arguments));
  for (const auto& line : proc.Lines) {
    if (!line) continue;
    for (const auto& stmt : line->Statements) {
      // A null statement still adds an empty list, while a null line adds nothing.
      items.push_back(ListOfTokens(stmt ? stmt->Content : std::vector<TokenPtr>{}));
    }
  }
  return ListToken(TokenType::LIST, std::move(items));
}

std::string PathHelper(std::string_view folder, std::string_view name) {
  if (folder.empty() || name.starts_with("/")) return std::string(name);
  while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  // Trailing slashes are gone by now, so "/data/" and "a.png" give "/data/a.png", and a folder of
  // "/" alone, trimmed to nothing, gives "/a.png".
  return std::string(folder) + "/" + std::string(name);
}

std::string Indent(int64_t level, int64_t width, std::string_view text) {
  // A level or width of zero or less gives no indent rather than a negative count that the cast
  // would turn into a huge size.
  const int64_t n = level > 0 && width > 0 ? level * width : 0;
  return std::string(static_cast<size_t>(n), ' ') + std::string(text);
}

}  // namespace gq::logo
