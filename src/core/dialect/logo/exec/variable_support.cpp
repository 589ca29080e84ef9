#include "core/dialect/logo/exec/variable_support.h"

#include <utility>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/proc_builder.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/types/sole_holder.h"
#include "core/types/token_list.h"

namespace gq::logo {

using types::TokenPtr;
using types::TokenType;

TokenPtr VarEmptyWord() { return types::NewToken(TokenType::IDENTIFIER, ""); }

std::vector<std::string> VarNames(const TokenPtr& names) {
  std::vector<std::string> out;
  if (!names) return out;
  if (!names->List) {
    out.push_back(names->Content);
    return out;
  }
  for (const auto& item : names->List->Content) {
    if (item) out.push_back(item->Content);
  }
  return out;
}

types::LogoVarTablePtr VarGlobals(LogoDriver& d) {
  return d.services.World->Globals(d.GetTurtle());
}

types::LogoVarTablePtr VarPrivates(LogoDriver& d, bool make) {
  auto proc = d.GetProcScope();
  if (!proc || proc->Virtual || !proc->ProcRef) return nullptr;
  if (!proc->ProcRef->PVars && make) {
    OwnAppliedBlock(*proc);
    proc->ProcRef->PVars = types::NewLogoVarTable();
  }
  return proc->ProcRef->PVars;
}

Result<bool> VarUpdate(LogoDriver& d, const std::string& name, const types::VarUpdate& change) {
  // A variable moved to another home meanwhile is found there on the next round; one that is
  // gone for good stops the rounds at once.
  for (int round = 0; round < 4; ++round) {
    auto found = d.GetVar(name);
    if (!found.Table || !found.Value) return false;
    // Held here, the value would always look shared and be copied before every change.
    found.Value.reset();
    bool vanished = false;
    auto done = found.Table->Update(name, [&](const TokenPtr& current) -> Result<TokenPtr> {
      if (!current) {
        vanished = true;
        return TokenPtr{};
      }
      return change(current);
    });
    if (!done) return std::unexpected(done.error());
    if (!vanished) return true;
  }
  return false;
}

Result<bool> VarSetIfPresent(const types::LogoVarTablePtr& table, const std::string& name,
                             const TokenPtr& value) {
  if (!table) return false;
  bool stored = false;
  auto done = table->Update(name, [&](const TokenPtr& current) -> Result<TokenPtr> {
    if (!current) return TokenPtr{};
    stored = true;
    return value;
  });
  if (!done) return std::unexpected(done.error());
  return stored;
}

TokenPtr VarOwnList(const TokenPtr& value) {
  if (value->List && types::SoleHolder(value) && types::SoleHolder(value->List)) return value;
  auto own = std::make_shared<types::Token>(*value);
  own->List =
      value->List ? std::make_shared<types::TokenList>(*value->List) : types::NewTokenList();
  // The copy's items get storage of their own: an item it takes in later must not land in
  // storage the original still shares, which would keep the item alive unseen (a list put into
  // itself would then hold itself for good).
  if (value->List) {
    const types::TokenVector& items = value->List->Content;
    own->List->Content = types::TokenVector(items.begin(), items.end());
  }
  own->List->Open = true;
  return own;
}

std::vector<TokenPtr> VarItems(const TokenPtr& value) {
  if (!value) return {};
  if (value->List) return value->List->Content;
  auto chars = ListFromString(value->Content);
  return chars && chars->List ? chars->List->Content : std::vector<TokenPtr>{};
}

TokenPtr VarJoin(const std::vector<TokenPtr>& items) {
  std::string text;
  for (const auto& item : items) {
    if (item) text += item->Content;
  }
  return types::NewToken(TokenType::IDENTIFIER, text);
}

TokenPtr VarList(std::vector<TokenPtr> items) {
  auto out = types::NewToken(TokenType::LIST, "");
  out->List = types::NewTokenList();
  out->List->Content = std::move(items);
  return out;
}

}  // namespace gq::logo
