/*
 * Looks functions up in plain hash maps, where an absent key gives an empty value and inserts
 * nothing.
 */
#include "core/interfaces/tables.h"

#include "core/types/lower_case.h"

namespace gq::interfaces {

FunctionerPtr FunctionList::Get(const std::string& name) const {
  const auto it = Content.find(name);
  return it == Content.end() ? nullptr : it->second;
}

FunctionList NameSpaceFunctionList::Get(const std::string& nameSpace) const {
  const auto it = Content.find(nameSpace);
  return it == Content.end() ? FunctionList{} : it->second;
}

Result<FunctionLookup> NameSpaceFunctionList::GetFunctionByNameContext(
    std::string_view /*context*/, std::string_view qualified) const {
  // "a.b.Draw" splits into the name space "a.b" and the name "draw".
  const size_t dot = qualified.rfind('.');
  if (dot == std::string_view::npos) return Fail("UNDEFINED FUNCTION");
  FunctionLookup result;
  result.NameSpace = std::string(qualified.substr(0, dot));
  const std::string name = types::LowerCase(qualified.substr(dot + 1));
  const FunctionList* table = nullptr;
  if (const auto space = Content.find(result.NameSpace); space != Content.end()) {
    table = &space->second;
  } else {
    const std::string folded = types::LowerCase(result.NameSpace);
    // The map has no order, so among keys that differ only in letter case the one chosen is
    // unspecified.
    for (const auto& [key, functions] : Content) {
      if (types::LowerCase(key) == folded) {
        table = &functions;
        break;
      }
    }
  }
  if (table) {
    if (const auto fn = table->Content.find(name); fn != table->Content.end()) {
      result.Function = fn->second;
      result.Found = true;
    }
  }
  // An unknown space or function is still a successful result, with Found false and NameSpace as
  // the caller spelled it.
  return result;
}

}  // namespace gq::interfaces
