/*
 * Connects the Logo driver to the services around it: key breaks and restarts, help and output,
 * the service bus, triggers, autosave and the running of lines. Most methods forward to a free
 * function or to the driver's entity, adding the checks for a missing entity, listener or dialect.
 * Autosave is the part that keeps state: whether saving is failing and when that was last shown,
 * both guarded by one mutex because drivers share the host.
 */
#include "core/dialect/logo/workspace/workspace_host.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include "core/dialect/logo/exec/logo_scope.h"
#include "core/dialect/logo/exec/object_views.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/trigger_registry.h"
#include "core/dialect/logo/frontend/help_search.h"
#include "core/dialect/logo/frontend/logo_dialect.h"
#include "core/dialect/logo/frontend/transcript.h"
#include "core/dialect/logo/prims/media/music_prims.h"
#include "core/dialect/logo/prims/procs/bury_erase.h"
#include "core/dialect/logo/prims/system/reset_world.h"
#include "core/dialect/logo/workspace/gyrodeck.h"
#include "core/dialect/logo/workspace/workspace_writer.h"
#include "core/hardware/servicebus/payloads.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/interfaces/interpretable.h"
#include "core/interfaces/vm.h"
#include "core/settings/clock.h"
#include "core/settings/input.h"
#include "core/settings/input_ops.h"
#include "core/settings/settings.h"
#include "files/users.h"
#include "log/log.h"

namespace gq::logo {

WorkspaceHost::WorkspaceHost() { BreakWatch = &settings::KeyBuffer.SizeWatch(); }
// Only the clock's address is kept, so the clock must outlive the host. Delegating to the default
// constructor keeps BreakWatch set here too.
WorkspaceHost::WorkspaceHost(const settings::Clock& clock) : WorkspaceHost() { clock_ = &clock; }

int64_t WorkspaceHost::NoteTempo(LogoDriver&) { return logo::NoteTempo(); }
bool WorkspaceHost::NotesPlaying(LogoDriver&) { return logo::NotesPlaying(); }

bool WorkspaceHost::HasCBreak(LogoDriver& d) {
  // Asked before every statement: an empty key queue holds no break, and saying so takes no lock.
  if (!EntOf(d) || settings::KeyBuffer.Empty()) return false;
  return settings::KeyBufferHasBreak(EntOf(d)->GetMemIndex());
}

bool WorkspaceHost::HasReboot(LogoDriver& d) {
  // Asked before every statement: the slot is read once, and the coroutine's name in place.
  interfaces::Interpretable* ent = d.ent;
  if (!ent) return false;
  // The machine is looked up (a shared handle taken under a lock) only while one is dying.
  if (settings::DyingMachines.load(std::memory_order_acquire) != 0) {
    if (auto vm = ent->VM(); vm && vm->IsDying()) return true;
  }
  // The slot's flag is read after this call, so a restart raised during it is still seen by the
  // same check.
  if (d.IsMainCoroutine()) ent->WaitForWorld();
  return settings::SlotRestart.load();
}

void WorkspaceHost::TsOut(LogoDriver&, const std::string& text) { tsOut(text); }

std::optional<std::string> WorkspaceHost::SearchHelpUsage(LogoDriver&, const std::string& name) {
  return searchHelpUsage(name);
}

std::string WorkspaceHost::DumpObjectStruct(LogoDriver&, const types::TokenPtr& t, bool printMode) {
  return logo::DumpObjectStruct(t, printMode);
}

std::string WorkspaceHost::DumpObjectStructView(LogoDriver&, const types::TokenPtr& t,
                                                bool printMode) {
  return logo::DumpObjectStructView(t, printMode);
}

void WorkspaceHost::PublishWorkspace(LogoDriver& d, bool save) {
  if (settings::SuppressLogoUpdateAll) return;
  const auto kind = save ? servicebus::LogoUpdateAllSave : servicebus::LogoUpdateAll;
  // The text of the whole workspace, built at every definition, is built only for a listener:
  // otherwise defining n procedures would cost n texts of up to n procedures each.
  if (!servicebus::ServiceBusHasReceivers(0, kind)) return;
  std::vector<std::string> lines = GetWorkspaceBody(d, kSavedText);
  servicebus::SendServiceBusMessage(0, kind, servicebus::PayloadValue(std::move(lines)));
}

void WorkspaceHost::PublishProc(LogoDriver&, const std::string& name, const std::string& turtle) {
  servicebus::SendServiceBusMessage(
      0, servicebus::LogoUpdateProc,
      servicebus::PayloadValue(servicebus::LogoProcDetails{name, turtle}));
}

// An owner written "bale:tunes" goes to the bale registry as "tunes", the five-character prefix
// cut off; any other goes to the turtle registry under its full name. A turtle is looked up or
// created in the world first, when there is a world.
Status WorkspaceHost::RegisterTrigger(LogoDriver& d, const std::string& kind,
                                      const std::string& name, const std::string& mode,
                                      const types::LogoProcPtr& action, const std::string& turtle,
                                      const types::TokenPtr& args) {
  const bool bale = turtle.starts_with("bale:");
  const std::string owner = bale ? turtle.substr(5) : turtle;
  if (!bale && ServicesOf(d).World) {
    (void)ServicesOf(d).World->GetTurtleOrCreate(owner);
  }
  (bale ? BALETRIGGERS() : TRIGGERS())
      ->RegisterTriggerForTurtle(d, kind, name, mode, action, owner, args);
  return {};
}

namespace {

constexpr auto kReportAgainAfter = std::chrono::minutes(1);

}  // namespace

// Saves and, on failure, logs every time but writes to the console only for the first failure and
// then at most once a minute until a save succeeds.
void WorkspaceHost::SaveSpace(LogoDriver& d) {
  // Having no active user is not treated as a failure, and it is recognised by its message text.
  // Only a real success clears failing_, so a call without a user leaves a running failure as it
  // was.
  const Status st = logo::SaveSpace(d);
  // One state for every driver of the host: the autosave failing is a state of the disk.
  if (st || st.error().Message == ErrNoUser.Message) {
    if (st) {
      std::lock_guard lock(failing_mu_);
      failing_ = false;
    }
    return;
  }
  log::Println("autosave failed: " + st.error().Message);
  auto users = files::USERS();
  auto user = users ? users->ActiveUser() : nullptr;
  // The console gets the message as the user's InUserTerms gives it; the log above keeps the raw
  // one.
  const std::string message = user ? user->InUserTerms(st.error().Message) : st.error().Message;
  const settings::TimePoint now = (clock_ ? *clock_ : settings::SteadyClock()).Now();
  bool show = false;
  {
    std::lock_guard lock(failing_mu_);
    // The minute runs from the last message shown, since shown_ moves only when one is. Failures
    // at 0, 20 and 60 seconds show the first and third. A success in between makes the next
    // failure show at once.
    show = !failing_ || now - shown_ >= kReportAgainAfter;
    if (show) {
      failing_ = true;
      shown_ = now;
    }
  }
  // Written after the lock is released, so console output never holds up another driver's save.
  if (show) PutStr(d, "autosave failed: " + message + "\r\n");
}

Status WorkspaceHost::ResetWorld(LogoDriver& d, const std::string& name) {
  // The turtle of the current scope wins; GetTurtle is used only when there is no scope or its
  // turtle is empty.
  const std::string turtle =
      ScopeOf(d) && !ScopeOf(d)->Turtle.empty() ? ScopeOf(d)->Turtle : GetTurtle(d);
  auto found = ServicesOf(d).World->Lookup(turtle);
  // A turtle that is not live is passed as null rather than as the handle found.
  return RunReset(d, found.Live ? found.Turtle : nullptr, name);
}

void WorkspaceHost::EraseAllTurtles(LogoDriver& d) { EraseAllTurtlesOf(d); }

// With no entity, or one whose dialect is not Logo, the line is dropped and success returned, so
// an OK status does not prove that it ran.
Status WorkspaceHost::RunLine(LogoDriver& d, const std::string& line) {
  if (!EntOf(d)) return {};
  auto logo = std::dynamic_pointer_cast<DialectLogo>(EntOf(d)->GetDialect());
  if (!logo) return {};
  return logo->Parse(*EntOf(d), line);
}

// Without a Logo dialect to hand the work to, it runs at once on the caller, so the work is not
// lost.
void WorkspaceHost::RunOnSlot(LogoDriver& d, std::function<void()> work) {
  auto logo = EntOf(d) ? std::dynamic_pointer_cast<DialectLogo>(EntOf(d)->GetDialect()) : nullptr;
  if (!logo) return work();
  logo->RunOnSlot(*EntOf(d), std::move(work));
}

void WorkspaceHost::SendUICommand(LogoDriver&, const std::string& command) {
  servicebus::SendServiceBusMessage(0, servicebus::GQUICommand, command);
}

}  // namespace gq::logo
