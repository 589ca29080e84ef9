/*
 * Erases the named procedures one by one and, after each, calls ReparseProcsWithWord with the
 * erased name for the owners concerned.
 */
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/prims/procs/bury_erase.h"
#include "core/dialect/logo/prims/workspace/workspace_primitives.h"
#include "core/dialect/logo/prims/workspace/workspace_prims_internal.h"
#include "core/types/lower_case.h"
#include "utils/scope_exit.h"

namespace gq::logo {

Result<int64_t> StandardCommandERASE::Execute(LogoDriver& d, types::Turtle*,
                                              const types::TokenList& in, const std::string&) {
  const auto names = wsprims::Names(in);
  // Published and saved on every way out, the error included.
  utils::ScopeExit publish([&] {
    ServicesOf(d).Host->PublishWorkspace(d, false);
    ServicesOf(d).Host->SaveSpace(d);
  });
  const std::string turtle = types::LowerCase(GetTurtle(d));
  for (const auto& name : names) {
    // Names are checked as they are reached: if b is undefined in [a b c], a is already erased and
    // c is not tried.
    if (!GetProc(d, name)) return Fail(name + " IS NOT DEFINED");
    EraseProc(d, name);
    std::vector<std::string> owners{turtle};
    // For libby the owners are the keys of the whole family table. They are copied so that the
    // shared lock ends with this block and is not held while reparsing.
    if (turtle == "libby") {
      std::shared_lock lock(*FamilyOf(d)->procMutex);
      owners.clear();
      for (const auto& [key, table] : *FamilyOf(d)->Procs) owners.push_back(key);
    }
    for (const auto& owner : owners) (void)ReparseProcsWithWord(d, owner, name);
  }
  return 0;
}

}  // namespace gq::logo
