/*
 * Resolves the procedure through the current turtle, duplicates its record and puts the duplicate
 * into the target turtle's table under the family's lock. The host then publishes that one
 * procedure and saves the space.
 */
#include "core/dialect/logo/prims/procs/standardcommandcopyto.h"

#include <mutex>
#include <shared_mutex>

#include "core/dialect/logo/exec/command_inputs.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/types/lower_case.h"
#include "core/types/proc_manager.h"

namespace gq::logo {

Result<int64_t> StandardCommandCOPYTO::Execute(LogoDriver& d, types::Turtle*,
                                               const types::TokenList& inputs, const std::string&) {
  auto packed = ParseTokensForResult(inputs);
  if (!packed || (*packed)->Type != types::TokenType::LIST || types::Size((*packed)->List) != 2 ||
      !(*packed)->List->Content[0] || !(*packed)->List->Content[1]) {
    return Fail("COPYTO EXPECTS 2 ARGUMENTS");
  }
  const std::string name = types::LowerCase((*packed)->List->Content[0]->Content);
  const std::string target = types::LowerCase((*packed)->List->Content[1]->Content);
  // Checked before the table is touched, since the indexing below would otherwise create an entry
  // for a turtle that does not exist.
  if (!ServicesOf(d).World->Globals(target)) return Fail("TURTLE NOT FOUND");
  auto source = GetProcTurtle(d, GetTurtle(d), name);
  if (!source) return Fail("I DON'T KNOW HOW TO " + name);
  auto copy = types::Copy(source);
  copy->Turtle = target;
  copy->PVars = types::NewLogoVarTable();  // its own, empty
  {
    // Exclusive because the indexing may insert; the block releases it before the host is called.
    std::unique_lock lock(*FamilyOf(d)->procMutex);
    auto& table = (*FamilyOf(d)->Procs)[target];
    if (!table) table = std::make_shared<types::ProcManager>();
    (*table)[name] = copy;
  }
  ServicesOf(d).Host->PublishProc(d, name, target);
  ServicesOf(d).Host->SaveSpace(d);
  return 0;
}

}  // namespace gq::logo
