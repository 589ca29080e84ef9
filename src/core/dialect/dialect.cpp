/*
 * Keeps the lookup tables of a dialect and answers questions about the screen and keyboard for it.
 * Names are folded to lower case on the way into PlusFunctions and on dynamic lookups, so both
 * sides have to fold alike. GenerateNumericTokens derives its codes from the commands, functions
 * and logicals present when it runs, so it belongs after those tables are filled.
 */
#include "core/dialect/dialect.h"

#include <algorithm>
#include <vector>

#include "core/hardware/apple2helpers/text_screen.h"
#include "core/interfaces/functioner.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/input_ops.h"
#include "core/types/lower_case.h"
#include "core/types/token_list.h"
#include "core/types/token_list_array.h"
#include "runestring/runestring.h"

namespace gq::dialect {
namespace {

// Sorting makes the result independent of the table's own iteration order, so equal tables yield
// equal codes.
template <class Table>
std::vector<std::string> SortedKeys(const Table& table) {
  std::vector<std::string> names;
  names.reserve(table.size());
  for (const auto& [name, value] : table) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

// The base object on its own: the two operations left to a concrete dialect do nothing.
class BareDialect final : public Dialect {
 public:
  interfaces::StringList GetDynamicFunctionDef(const std::string&) override { return {}; }
  void ThawVideoConfig(Interpretable&) override {}
};

}  // namespace

// An unknown name gives null. The name is matched as given; folding is left to the caller.
interfaces::DynaCoderPtr DynaMap::Get(const std::string& name) const {
  const auto it = content_.find(name);
  return it == content_.end() ? nullptr : it->second;
}

std::unique_ptr<Dialect> NewDialect() { return std::make_unique<BareDialect>(); }

// Rebuilds both directions from nothing, so names since removed lose their codes. Codes are
// positions in sorted order and can shift: FOR and PRINT get base + 0 and base + 1, but once GOTO
// is added PRINT moves to base + 2.
void Dialect::GenerateNumericTokens() {
  TokenMapping.clear();
  MappingToken.clear();
  const auto assign = [this](const std::vector<std::string>& names, uint64_t base) {
    for (size_t i = 0; i < names.size(); ++i) {
      TokenMapping[names[i]] = base + i;
      MappingToken[base + i] = names[i];
    }
  };
  // A name found in two tables keeps the code of the later one in TokenMapping, while MappingToken
  // can still turn both codes back into it.
  assign(SortedKeys(Commands.Content), kCommandCodeBase);
  assign(SortedKeys(Functions.Content), kFunctionCodeBase);
  assign(SortedKeys(Logicals), kLogicalCodeBase);
}

void Dialect::AddHiddenPlusFunction(const std::string& nameSpace, const std::string& name,
                                    interfaces::FunctionerPtr fn) {
  // A null function is still registered; only the hidden mark is skipped.
  if (fn) fn->SetHidden(true);
  AddPlusFunction(nameSpace, name, std::move(fn));
}

// Name spaces and names are both folded, so that a qualified name resolves in any letter case.
void Dialect::AddPlusFunction(const std::string& nameSpace, const std::string& name,
                              interfaces::FunctionerPtr fn) {
  // For Sys and Beep the entry goes under sys, then beep, while the shadow table is given Sys.Beep
  // as spelled. The pointer is copied here and moved only in the second store, so the order
  // matters.
  PlusFunctions.Content[types::LowerCase(nameSpace)].Content[types::LowerCase(name)] = fn;
  ShadowPlusFunctions.Content[nameSpace + "." + name] = std::move(fn);
}

void Dialect::CleanDynaCommandsByName(const interfaces::StringList& names) {
  // Folded the same way as in GetDynaCommand, so a command can be removed in any letter case.
  for (const auto& name : names) DynaCommands.Remove(types::LowerCase(name));
}

std::pair<int64_t, interfaces::TokenListPtr> Dialect::GetCompletions(Interpretable&,
                                                                     const runestring::RuneString&,
                                                                     int64_t) {
  // The default offers no completions, but still returns a list rather than null.
  return {0, types::NewTokenList()};
}

interfaces::DynaCoderPtr Dialect::GetDynaCommand(const std::string& name) {
  return DynaCommands.Get(types::LowerCase(name));
}

interfaces::DynaCoderPtr Dialect::GetDynaFunction(const std::string& name) {
  return DynaFunctions.Get(types::LowerCase(name));
}

std::pair<int64_t, int64_t> Dialect::GetRealCursorPos(Interpretable& ent) {
  return apple2helpers::GetRealCursorPos(ent);
}

std::array<int64_t, 6> Dialect::GetRealWindow(Interpretable& ent) {
  return apple2helpers::GetRealWindow(ent);
}

void Dialect::SetRealCursorPos(Interpretable& ent, int64_t x, int64_t y) {
  apple2helpers::SetRealCursorPos(ent, x, y);
}

// Both questions are always asked; nothing is taken out of the key buffer.
bool Dialect::HasCBreak(Interpretable& ent) {
  // The key buffers are kept per memory slot, so the interpreter's own index selects which one is
  // examined.
  const int64_t slot = ent.GetMemIndex();
  const bool plain = settings::KeyBufferHasBreak(slot);
  const bool special = settings::KeyBufferHasSpecialBreak(slot);
  return plain || special;
}

// The default ignores both arguments and returns an empty array.
types::TokenListArray Dialect::SplitOnToken(const types::TokenList&, const types::Token&) {
  return {};
}

}  // namespace gq::dialect
