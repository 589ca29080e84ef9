#include "core/dialect/logo/workspace/loaders.h"

#include <string>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/exec/trigger_registry.h"
#include "core/dialect/logo/prims/procs/bury_erase.h"
#include "core/dialect/logo/workspace/workspace_reader.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/settings.h"
#include "utils/scope_exit.h"

namespace gq::logo {

namespace {

bool SystemTurtle(const std::string& name) {
  std::string lower = name;
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.starts_with("system");
}

// Raises a process-wide flag for the length of a scope and restores what it was.
class Raised {
 public:
  explicit Raised(std::atomic<bool>& flag) : flag_(flag), was_(flag.exchange(true)) {}
  ~Raised() { flag_.store(was_); }
  Raised(const Raised&) = delete;
  Raised& operator=(const Raised&) = delete;

 private:
  std::atomic<bool>& flag_;
  bool was_;
};

}  // namespace

LoadResult LoadWorkspaceNew(LogoDriver& d, std::string_view data, bool /*performAutoStart*/, bool /*noEcho*/,
                            LoadCleanMode cleanMode) {
  std::lock_guard lock(CodeUpdateMutex());
  Raised blockPaste(settings::BlockPaste);
  Raised partial(settings::SuppressPartialWorkspace);
  Raised updates(settings::SuppressLogoUpdateAll);
  Raised defines(settings::LogoSuppressDefines[0]);

  std::vector<std::string> lines;
  for (size_t at = 0; at <= data.size();) {
    size_t lf = data.find('\n', at);
    if (lf == std::string_view::npos) lf = data.size();
    lines.emplace_back(data.substr(at, lf - at));
    at = lf + 1;
  }
  // The reader checks everything before anything is erased or installed.
  WorkspaceRead read = WorkspaceToProcs(d, lines);
  if (read.Err) return {read.Err, read.Details};

  if (cleanMode == LCMEraseAll || cleanMode == LCMEraseProcsOnly || cleanMode == LCMEraseProcsAndMissing) {
    EraseAllProcsAllTurtles(d);
  } else if (cleanMode == LCMEraseProcsAndMissingIgnoreHidden) {
    EraseAllVisibleProcsAllTurtles(d);
  } else if (cleanMode == LCMEraseProcsAndMissingIgnoreSystem) {
    EraseAllVisibleProcsAllTurtlesNoSystem(d);
  }
  if (cleanMode <= LCMEraseProcsAndMissingIgnoreHidden) {
    TRIGGERS()->ClearAllTriggers();
    BALETRIGGERS()->ClearAllTriggers();
  }

  Raised create(settings::TurtleCanCreate);
  settings::DefinesCount = 0;
  const auto announce = [&](const std::string& kind, const std::string& owner, const types::LogoProcPtr& p,
                            const std::string& name) {
    if (!p || !p->NewFlag) return;
    d.PutStr((p->PreExisting ? "UPDATED " : "DEFINED ") + kind + owner + ":" + name + "\r\n");
    settings::DefinesCount.fetch_add(1);
    p->NewFlag = false;
    p->PreExisting = false;
  };
  for (const auto& [owner, procs] : read.Procs) {
    if (owner.starts_with("bale:")) continue;  // bales are made by the concurrency layer
    CheckProcsTurtle(d, owner);
    for (const auto& [name, proc] : procs) {
      if (!SystemTurtle(owner)) announce("", owner, proc, name);
      StoreProcForTurtlePB(d, owner, name, proc);
    }
  }
  for (const auto& [owner, triggers] : read.Triggers) {
    const bool bale = owner.starts_with("bale:");
    for (const auto& [name, trigger] : triggers) {
      if (!trigger) continue;
      if (bale || !SystemTurtle(owner)) announce(bale ? "BALE TRIGGER " : "TRIGGER ", trigger->Turtle, trigger->Action, name);
      (bale ? BALETRIGGERS() : TRIGGERS())->StoreTrigger(d, trigger);
    }
  }
  if (settings::DefinesCount.load() > 0) {
    if (d.ent) d.ent->SetNeedsPrompt(true);
    settings::DefinesCount = 0;
  }
  return {};
}

}  // namespace gq::logo
