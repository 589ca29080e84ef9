#include "core/dialect/logo/prims/procs/standardcommandend.h"

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/proc_builder.h"
#include "core/dialect/logo/exec/proc_tidy.h"
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/settings.h"
#include "utils/scope_exit.h"

namespace gq::logo {
namespace {

bool EndSuppressed(LogoDriver& d) {
  const int64_t slot = EntOf(d) ? EntOf(d)->GetMemIndex() : 0;
  return settings::LogoSuppressDefines[slot].load();
}

Result<int64_t> EndTrigger(LogoDriver& d, const OpenTrigger& t) {
  auto action = CreateProc(d, t.Name, {":" + t.Name}, t.Statements);
  if (!action) return std::unexpected(action.error());  // stays pending; a later end tries again
  const std::string name = t.Name;
  if (auto filed =
          ServicesOf(d).Host->RegisterTrigger(d, t.Key, name, t.Queue, *action, t.Turtle, t.Args);
      !filed) {
    return std::unexpected(filed.error());
  }
  if (!EndSuppressed(d)) {
    const bool quiet = name.starts_with('.');
    if (!quiet) PutStr(d, "DEFINED TRIGGER " + t.Turtle + ":" + name + "\r\n");
    ++settings::DefinesCount;
    if (!settings::SuppressPartialWorkspace) {
      if (!quiet) ServicesOf(d).Host->PublishWorkspace(d, true);
      // A dot trigger is announced nowhere but saved like any other.
      ServicesOf(d).Host->SaveSpace(d);
    }
  }
  CloseTriggerDefinition(d);
  return 0;
}

}  // namespace

Result<int64_t> StandardCommandEND::Execute(LogoDriver& d, types::Turtle*, const types::TokenList&,
                                            const std::string&) {
  if (const auto trigger = OpenTriggerOf(d)) return EndTrigger(d, *trigger);
  const auto def = OpenProcOf(d);
  if (!def) return 0;
  // Pending or not, the definition ends here.
  utils::ScopeExit done([&] { CloseProcDefinition(d); });
  const std::string name = def->Name;
  const bool quiet = name.starts_with('.');
  const bool announce = !EndSuppressed(d);
  const bool save = announce && !settings::SuppressPartialWorkspace;
  const bool publish = save && !quiet;
  // The lines' tokens as the console read them, so that no line is lexed again.
  const std::vector<types::TokenListPtr>* lexed =
      def->Lexed.size() == def->Statements.size() ? &def->Lexed : nullptr;
  // A new procedure is tidied before it is filed, so no other thread ever runs its old layout.
  const BeforeFiling tidy = [&](const types::LogoProcPtr& p, const LexedWords& words) {
    if (publish) TidyProc(d, p, kEndTidyWidth, &words, lexed, true);
  };
  Result<types::LogoProcPtr> stored = Fail("");
  // The turtle is copied: filing reads the open definition, which stays in place until it ends.
  if (def->Turtle.starts_with("bale:")) {
    const std::string bale = def->Turtle.substr(5);
    stored = StoreProcForBale(d, bale, name, def->Args, def->Statements, nullptr, tidy, lexed);
  } else {
    const std::string turtle = def->Turtle;
    SetTurtle(d, turtle);
    stored = StoreProcForTurtle(d, turtle, name, def->Args, def->Statements, nullptr, tidy, lexed);
  }
  if (!stored) return std::unexpected(stored.error());
  if (announce) {
    if (!quiet) PutStr(d, "DEFINED " + name + "\r\n");
    ++settings::DefinesCount;
    if (publish) ServicesOf(d).Host->PublishWorkspace(d, true);
    // A dot procedure is announced nowhere but saved like any other.
    if (save) ServicesOf(d).Host->SaveSpace(d);
    if (settings::ParseInteractive) ServicesOf(d).Host->SendUICommand(d, "save-highlight");
  }
  return 0;
}

}  // namespace gq::logo
