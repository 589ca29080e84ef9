/*
 * Supplies the steps the console primitives share: joining inputs, finding a text screen and
 * running a function class. The screen lookups return an error when there is no slot, while the
 * row queries return 0. ConsoleFunction wraps a subclass's Compute so that Stack carries the
 * inputs in and the output back.
 */
#include "core/dialect/logo/prims/console/console_support.h"

#include <utility>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/interfaces/interpretable.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/screen/wide_text_buffer.h"
#include "utils/utf8.h"

namespace gq::logo {

using types::TokenPtr;
using types::TokenType;

TokenPtr OneValue(const types::TokenList& in) {
  if (in.Size() == 0) return nullptr;
  // A lone input is passed on as it is, so a caller can't tell one list of two items from two
  // separate inputs.
  if (in.Size() == 1) return in.Content[0];
  auto list = types::NewToken(TokenType::LIST, "");
  list->List = types::NewTokenList();
  for (const auto& t : in.Content) list->List->Push(t);
  return list;
}

bool IsListToken(const TokenPtr& t) { return t && t->Type == TokenType::LIST; }

Result<types::WideTextBuffer*> ConsoleText(LogoDriver& d) {
  if (!EntOf(d)) return Fail("no console");
  return apple2helpers::FindTEXT(*EntOf(d));
}

Result<types::WideTextBuffer*> TextLayerScreen(LogoDriver& d) {
  if (!EntOf(d)) return Fail("no console");
  auto layer = apple2helpers::GETHUD(*EntOf(d), "TEXT");
  if (!layer || !layer->GetControlWide()) return Fail("HUD Layer TEXT not found");
  return layer->GetControlWide().get();
}

int64_t VisibleTextRows(LogoDriver& d) {
  if (!EntOf(d)) return 0;
  auto layer = apple2helpers::GetSelectedHUD(*EntOf(d));
  if (!layer) return 0;
  const auto b = layer->GetBounds();
  // Both bounds are included: rows 40 to 47 make 8.
  return static_cast<int64_t>(b[3]) - static_cast<int64_t>(b[1]) + 1;
}

int64_t VisibleTextTop(LogoDriver& d) {
  if (!EntOf(d)) return 0;
  auto layer = apple2helpers::GetSelectedHUD(*EntOf(d));
  return layer ? static_cast<int64_t>(layer->GetBounds()[1]) : 0;
}

TokenPtr CharWordOf(char32_t code) {
  std::string text;
  if (code != 0) utils::AppendRune(text, code);
  return types::NewToken(TokenType::IDENTIFIER, text);
}

TokenPtr EmptyWord() { return types::NewToken(TokenType::IDENTIFIER, ""); }

ConsoleFunction::ConsoleFunction(std::string name, int64_t params, std::string syntax)
    : syntax_(std::move(syntax)) {
  Name = std::move(name);
  MinParams = params;
  MaxParams = params;
}

Status ConsoleFunction::FunctionExecute(LogoDriver& d, types::Turtle* turtle,
                                        types::TokenListPtr inputs, const std::string& name) {
  if (auto ok = dialect::CoreFunction::FunctionExecute(std::move(inputs)); !ok) return ok;
  // Once the base call succeeds, Stack is read as the inputs. This pointer keeps the list alive
  // for Compute even if Stack is replaced meanwhile.
  const types::TokenListPtr in = Stack ? Stack : types::NewTokenList();
  auto out = Compute(d, turtle, *in, name);
  // Emptied before the error check, so inputs are not left behind as if they were output.
  Stack = types::NewTokenList();
  if (!out) return std::unexpected(out.error());
  if (*out) Stack->Push(*out);
  return {};
}

}  // namespace gq::logo
