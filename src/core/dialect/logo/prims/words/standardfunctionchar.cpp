#include "core/dialect/logo/prims/words/standardfunctionchar.h"

#include <cmath>
#include <optional>
#include <string>

#include "core/dialect/logo/prims/printing/standardcommandshow.h"
#include "core/settings/screen.h"
#include "core/types/token_list.h"
#include "utils/utf8.h"

namespace gq::logo {
namespace {

using types::TokenType;

types::TokenPtr CharWord(char32_t cp) {
  std::string text;
  utils::AppendRune(text, cp);
  return types::NewToken(TokenType::IDENTIFIER, text);
}

// The floor of a number's value, when the token is one.
std::optional<double> CharNumber(const types::TokenPtr& t) {
  if (!t || !t->IsIn({TokenType::BOOLEAN, TokenType::INTEGER, TokenType::NUMBER}))
    return std::nullopt;
  return std::floor(t->AsNumeric());
}

}  // namespace

StandardCharFunction::StandardCharFunction(std::string name) {
  Name = std::move(name);
  MinParams = 1;
  MaxParams = 1;
}

Status StandardCharFunction::FunctionExecute(LogoDriver&, types::Turtle*,
                                             types::TokenListPtr inputs, const std::string&) {
  if (auto ok = dialect::CoreFunction::FunctionExecute(std::move(inputs)); !ok) return ok;
  const auto input = types::Size(Stack) > 0 ? Stack->Content.front() : nullptr;
  auto out = Compute(input);
  Stack = types::NewTokenList();
  if (!out) return std::unexpected(out.error());
  Stack->Push(*out);
  return {};
}

Result<types::TokenPtr> StandardFunctionCHAR::Compute(const types::TokenPtr& input) {
  const auto n = CharNumber(input);
  if (!n) return CharWord(' ');
  const bool valid = *n >= 0 && *n <= 0x10FFFF && !(*n >= 0xD800 && *n <= 0xDFFF);
  return CharWord(valid ? static_cast<char32_t>(*n) : utils::kReplacement);
}

Result<types::TokenPtr> StandardFunctionCOLCHAR::Compute(const types::TokenPtr& input) {
  const auto n = CharNumber(input);
  if (!n) return CharWord(' ');
  const auto bits = static_cast<int64_t>(std::fmod(*n, 4294967296.0));
  return CharWord(static_cast<char32_t>(0xE100 + (bits & 31)));
}

Status StandardFunctionASCII::FunctionExecute(LogoDriver& d, types::Turtle* turtle,
                                              types::TokenListPtr inputs, const std::string& name) {
  if (types::Size(inputs) == 0 || !inputs->Content.front()) return Fail("I NEED AN OBJECT");
  return StandardCharFunction::FunctionExecute(d, turtle, std::move(inputs), name);
}

Result<types::TokenPtr> StandardFunctionASCII::Compute(const types::TokenPtr& input) {
  if (!input || input->Type == TokenType::LIST || input->Content.empty()) {
    return types::NewToken(TokenType::NUMBER, "0");
  }
  size_t pos = 0;
  const char32_t cp = utils::DecodeRune(input->Content, pos);
  return types::NewToken(TokenType::NUMBER, std::to_string(static_cast<uint32_t>(cp)));
}

Result<types::TokenPtr> JustifyHandler(LogoDriver&, types::Turtle*, const std::string&,
                                       const types::TokenList&, const types::TokenList&) {
  return types::NewToken(TokenType::IDENTIFIER, GetWrapMode());
}

Result<types::TokenPtr> PagingHandler(LogoDriver&, types::Turtle*, const std::string& name,
                                      const types::TokenList&, const types::TokenList&) {
  settings::Paging.Enabled = name == "paging";
  return types::TokenPtr{};
}

Result<types::TokenPtr> HardspaceHandler(LogoDriver&, types::Turtle*, const std::string&,
                                         const types::TokenList&, const types::TokenList&) {
  return CharWord(0xA0);
}

}  // namespace gq::logo
