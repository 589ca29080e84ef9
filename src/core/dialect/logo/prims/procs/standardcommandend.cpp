#include "core/dialect/logo/prims/procs/standardcommandend.h"

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/proc_builder.h"
#include "core/dialect/logo/exec/proc_tidy.h"
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/settings.h"
#include "utils/scope_exit.h"

namespace gq::logo {
namespace {

bool EndSuppressed(LogoDriver& d) {
  const int64_t slot = d.ent ? d.ent->GetMemIndex() : 0;
  return settings::LogoSuppressDefines[slot].load();
}

Result<int64_t> EndTrigger(LogoDriver& d) {
  auto action = CreateProc(d, d.PendingTriggerName, {":" + d.PendingTriggerName}, d.PendingTriggerStatements);
  if (!action) return std::unexpected(action.error());  // stays pending; a later end tries again
  const std::string name = d.PendingTriggerName;
  if (auto filed = d.services.Host->RegisterTrigger(d, d.PendingTriggerKey, name, d.PendingTriggerQueue, *action,
                                                    d.PendingTriggerTurtle, d.PendingTriggerArgs);
      !filed) {
    return std::unexpected(filed.error());
  }
  if (!EndSuppressed(d)) {
    const bool quiet = name.starts_with('.');
    if (!quiet) d.PutStr("DEFINED TRIGGER " + d.PendingTriggerTurtle + ":" + name + "\r\n");
    ++settings::DefinesCount;
    if (!quiet && !settings::SuppressPartialWorkspace) {
      d.services.Host->PublishWorkspace(d, true);
      d.services.Host->SaveSpace(d);
    }
  }
  d.PendingTriggerName.clear();
  d.resolveCache.clear();
  return 0;
}

}  // namespace

Result<int64_t> StandardCommandEND::Execute(LogoDriver& d, types::Turtle*, const types::TokenList&,
                                            const std::string&) {
  if (!d.PendingTriggerName.empty()) return EndTrigger(d);
  if (d.PendingProcName.empty()) return 0;
  // Pending or not, the definition ends here.
  utils::ScopeExit done([&] {
    d.PendingProcName.clear();
    d.resolveCache.clear();
  });
  const std::string name = d.PendingProcName;
  const bool quiet = name.starts_with('.');
  const bool announce = !EndSuppressed(d);
  const bool publish = announce && !quiet && !settings::SuppressPartialWorkspace;
  // A new procedure is tidied before it is filed, so no other thread ever runs its old layout.
  const BeforeFiling tidy = [&](const types::LogoProcPtr& p, const LexedWords& words) {
    if (publish) TidyProc(d, p, kEndTidyWidth, &words);
  };
  Result<types::LogoProcPtr> stored = Fail("");
  if (d.PendingProcTurtle.starts_with("bale:")) {
    d.PendingProcTurtle.erase(0, 5);
    stored = StoreProcForBale(d, d.PendingProcTurtle, name, d.PendingProcArgs, d.PendingProcStatements, nullptr,
                              tidy);
  } else {
    d.SetTurtle(d.PendingProcTurtle);
    stored = StoreProcForTurtle(d, d.PendingProcTurtle, name, d.PendingProcArgs, d.PendingProcStatements, nullptr,
                                tidy);
  }
  if (!stored) return std::unexpected(stored.error());
  if (announce) {
    if (!quiet) d.PutStr("DEFINED " + name + "\r\n");
    ++settings::DefinesCount;
    if (publish) {
      d.services.Host->PublishWorkspace(d, true);
      d.services.Host->SaveSpace(d);
    }
    if (settings::ParseInteractive) d.services.Host->SendUICommand(d, "save-highlight");
  }
  return 0;
}

}  // namespace gq::logo
