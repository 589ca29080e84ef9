/*
 * Turns numbers into one-character words and characters into code points, and answers a few
 * printing settings. A call enters through FunctionExecute, CallDirect or CallInPlace; each runs
 * CheckFirst, then the input checks, then the subclass's Compute. FunctionExecute leaves its
 * output on Stack, while the other two share Run and return the output directly.
 */
#include "core/dialect/logo/prims/words/standardfunctionchar.h"

#include <cmath>
#include <optional>
#include <string>

#include "core/dialect/logo/prims/printing/standardcommandshow.h"
#include "core/dialect/logo/prims/words/word_list_internal.h"
#include "core/settings/screen.h"
#include "core/types/token_list.h"
#include "utils/utf8.h"

namespace gq::logo {
namespace {

using types::TokenType;

types::TokenPtr CharWord(char32_t cp) {
  // An ASCII character is one kept word, as first and item give it.
  if (cp < 0x80) {
    // The explicit length of 1 matters for code point 0, which is still passed as one character
    // and not as an empty string.
    const char ch = static_cast<char>(cp);
    return WlWord(std::string_view(&ch, 1));
  }
  std::string text;
  utils::AppendRune(text, cp);
  return types::NewToken(TokenType::IDENTIFIER, text);
}

// The floor of a number's value, when the token is one.
std::optional<double> CharNumber(const types::TokenPtr& t) {
  // Booleans count as numbers here. A null token or any other type gives nullopt, which CHAR and
  // COLCHAR turn into a space.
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
  const types::TokenVector none;
  const types::TokenVector& in = inputs ? std::as_const(inputs->Content) : none;
  if (auto first = CheckFirst(std::span(in.data(), in.size())); !first) return first;
  // The inputs are moved away here, so the references in `in` must not be used after this call;
  // the input is read back from Stack instead.
  if (auto ok = dialect::CoreFunction::FunctionExecute(std::move(inputs)); !ok) return ok;
  const auto input = types::Size(Stack) > 0 ? Stack->Content.front() : nullptr;
  auto out = Compute(input);
  // Stack is replaced before the error test, so a failed Compute leaves it empty instead of still
  // holding the inputs.
  Stack = types::NewTokenList();
  if (!out) return std::unexpected(out.error());
  Stack->Push(*out);
  return {};
}

Result<types::TokenPtr> StandardCharFunction::Run(std::span<const types::TokenPtr> in) {
  if (auto first = CheckFirst(in); !first) return std::unexpected(first.error());
  const int64_t most = AllowMoreParams ? INT64_MAX : MaxParams;
  if (auto ok = WlCheckInputs(Name, in, MinParams, most); !ok) return std::unexpected(ok.error());
  return Compute(in.empty() ? nullptr : in.front());
}

Result<types::TokenPtr> StandardCharFunction::CallDirect(LogoDriver&, types::Turtle*,
                                                         const types::TokenList& inputs,
                                                         const std::string&) {
  const types::TokenVector& in = inputs.Content;
  return Run(std::span(in.data(), in.size()));
}

Result<types::TokenPtr> StandardCharFunction::CallInPlace(types::TokenPtr* inputs, size_t count,
                                                          const std::string&) {
  return Run(std::span<const types::TokenPtr>(inputs, count));
}

Result<types::TokenPtr> StandardFunctionCHAR::Compute(const types::TokenPtr& input) {
  const auto n = CharNumber(input);
  if (!n) return CharWord(' ');
  // The range must be tested before the cast, since converting a negative or too large double to
  // char32_t is undefined. NaN fails the first comparison, and surrogates are refused. So 65.7 is
  // floored to 65 and gives A, while -0.5 becomes -1 and gives U+FFFD.
  const bool valid = *n >= 0 && *n <= 0x10FFFF && !(*n >= 0xD800 && *n <= 0xDFFF);
  return CharWord(valid ? static_cast<char32_t>(*n) : utils::kReplacement);
}

Result<types::TokenPtr> StandardFunctionCOLCHAR::Compute(const types::TokenPtr& input) {
  const auto n = CharNumber(input);
  if (!n) return CharWord(' ');
  // Reducing by 2^32 first makes a huge finite value fit the integer, and leaves the low five bits
  // as they were. 33 gives U+E101; -1 has all low bits set and gives U+E11F.
  const auto bits = static_cast<int64_t>(std::fmod(*n, 4294967296.0));
  return CharWord(static_cast<char32_t>(0xE100 + (bits & 31)));
}

Status StandardFunctionASCII::CheckFirst(std::span<const types::TokenPtr> in) {
  // Running before the count check, this gives a missing input the same message as a null one.
  if (in.empty() || !in.front()) return Fail("I NEED AN OBJECT");
  return {};
}

Result<types::TokenPtr> StandardFunctionASCII::Compute(const types::TokenPtr& input) {
  if (!input || input->Type == TokenType::LIST || input->Content.empty()) {
    return types::NewWholeNumberToken(TokenType::NUMBER, 0);
  }
  // The casts below matter where char is signed: byte 0xC3 would be negative and pass for ASCII.
  // The emptiness test above is what allows text[0].
  const std::string_view text = input->Content;
  // An ASCII byte is its own code point.
  if (static_cast<unsigned char>(text[0]) < 0x80)
    return types::NewWholeNumberToken(TokenType::NUMBER, static_cast<unsigned char>(text[0]));
  size_t pos = 0;
  const char32_t cp = utils::DecodeRune(text, pos);
  return types::NewWholeNumberToken(TokenType::NUMBER, static_cast<uint32_t>(cp));
}

Result<types::TokenPtr> JustifyHandler(LogoDriver&, types::Turtle*, const std::string&,
                                       const types::TokenList&, const types::TokenList&) {
  return types::NewToken(TokenType::IDENTIFIER, GetWrapMode());
}

Result<types::TokenPtr> PagingHandler(LogoDriver&, types::Turtle*, const std::string& name,
                                      const types::TokenList&, const types::TokenList&) {
  // The setting is shared by the whole program. Any calling name other than exactly "paging"
  // switches it off.
  settings::Paging.Enabled = name == "paging";
  return types::TokenPtr{};
}

Result<types::TokenPtr> HardspaceHandler(LogoDriver&, types::Turtle*, const std::string&,
                                         const types::TokenList&, const types::TokenList&) {
  return CharWord(0xA0);
}

}  // namespace gq::logo
