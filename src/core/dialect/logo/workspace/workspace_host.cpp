#include "core/dialect/logo/workspace/workspace_host.h"

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/frontend/help_search.h"
#include "core/dialect/logo/exec/object_views.h"
#include "core/dialect/logo/frontend/transcript.h"
#include "core/interfaces/interpretable.h"
#include "core/interfaces/vm.h"
#include "core/settings/input.h"
#include "core/settings/input_ops.h"
#include "core/settings/settings.h"

namespace gq::logo {

bool WorkspaceHost::HasCBreak(LogoDriver& d) {
  // Asked before every statement: an empty key queue holds no break, and saying so takes no lock.
  if (!d.ent || settings::KeyBuffer.Empty()) return false;
  return settings::KeyBufferHasBreak(d.ent->GetMemIndex());
}

bool WorkspaceHost::HasReboot(LogoDriver& d) {
  if (!d.ent) return false;
  // The machine is looked up (a shared handle taken under a lock) only while one is dying.
  if (settings::DyingMachines.load(std::memory_order_acquire) != 0) {
    if (auto vm = d.ent->VM(); vm && vm->IsDying()) return true;
  }
  if (d.IsMainCoroutine()) d.ent->WaitForWorld();
  return settings::SlotRestart.load();
}

void WorkspaceHost::TsOut(LogoDriver&, const std::string& text) { tsOut(text); }

std::optional<std::string> WorkspaceHost::SearchHelpUsage(LogoDriver&, const std::string& name) {
  return searchHelpUsage(name);
}

std::string WorkspaceHost::DumpObjectStruct(LogoDriver&, const types::TokenPtr& t, bool printMode) {
  return logo::DumpObjectStruct(t, printMode);
}

std::string WorkspaceHost::DumpObjectStructView(LogoDriver&, const types::TokenPtr& t, bool printMode) {
  return logo::DumpObjectStructView(t, printMode);
}

}  // namespace gq::logo
