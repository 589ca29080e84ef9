/*
 * Turns a name and a list into a stored procedure without a pending definition: the list's first
 * element gives the inputs, each later one a body line. After the shape checks it files the result
 * for the current turtle, then publishes and saves.
 */
#include "core/dialect/logo/prims/procs/standardcommanddefine.h"

#include "core/dialect/logo/exec/command_inputs.h"
#include "core/dialect/logo/exec/object_views.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/procedure_store.h"

namespace gq::logo {
namespace {

bool DefineIsList(const types::TokenPtr& t) { return t && t->Type == types::TokenType::LIST; }

// One body line: a list's inner text; any other element its text.
std::string DefineLine(const types::TokenPtr& t) {
  if (!DefineIsList(t)) return t ? t->Content : "";
  const std::string text = DumpObjectStruct(t, false);
  // Cuts off the outer brackets, so [fd :n] becomes "fd :n".
  return text.size() >= 2 ? text.substr(1, text.size() - 2) : "";
}

}  // namespace

Result<int64_t> StandardCommandDEFINE::Execute(LogoDriver& d, types::Turtle*,
                                               const types::TokenList& inputs, const std::string&) {
  if (inputs.Size() < 2 || !inputs.Content[0]) return Fail("EXPECT 2 ARGUMENTS");
  const std::string name = inputs.Content[0]->Content;
  const auto& def = inputs.Content[1];
  if (!DefineIsList(def) || !def->List) return Fail("Expect LIST as input");
  const auto& items = def->List->Content;
  if (items.size() < 2) return Fail("Not enough inputs in LIST");
  if (!DefineIsList(items[0])) return Fail("Expect first element of LIST to be LIST");
  if (!DefineIsList(items[1])) return Fail("Expect second element of LIST to be LIST");
  std::vector<std::string> args;
  for (const auto& a : items[0]->List ? items[0]->List->Content : std::vector<types::TokenPtr>{}) {
    const std::string text = a ? a->Content : "";
    // Inputs may be given with or without the colon: [a :b] yields ":a" and ":b".
    args.push_back(text.starts_with(':') ? text : ":" + text);
  }
  std::vector<std::string> lines;
  // Elements after the second need not be lists: [[] [fd 1] x] gives the lines "fd 1" and "x".
  for (size_t i = 1; i < items.size(); ++i) lines.push_back(DefineLine(items[i]));
  auto stored = StoreProcForTurtle(d, GetTurtle(d), name, args, lines);
  ServicesOf(d).Host->PublishWorkspace(d, false);
  ServicesOf(d).Host->SaveSpace(d);
  // Tested last, so a refused store is published and saved too before its error is returned.
  if (!stored) return std::unexpected(stored.error());
  return 0;
}

}  // namespace gq::logo
