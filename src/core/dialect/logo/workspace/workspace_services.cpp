/*
 * Implements the default workspace services, the concurrency layer's overrides, and the one
 * instance the process shares. The default sends bus messages, disables triggers and edits the
 * family's bale procedure table under its procedure lock. The overrides forward to the free
 * functions of the same names; where a call gets no driver, they walk the agent families instead.
 * WORKSPACESERVICES hands out a shared pointer, so a caller keeps its object alive even when
 * SetWorkspaceServices replaces it meanwhile.
 */
#include "core/dialect/logo/workspace/workspace_services.h"

#include <mutex>
#include <thread>

#include "core/dialect/logo/exec/bale.h"
#include "core/dialect/logo/exec/driver_family.h"
#include "core/dialect/logo/exec/hatchling_manager.h"
#include "core/dialect/logo/exec/logo_coroutine.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/trigger_registry.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/types/lower_case.h"
#include "core/types/turtle/turtle_world.h"

namespace gq::logo {

namespace {

std::mutex wsServicesMu;
// Built on first use. The result refers to the shared pointer itself, so callers hold wsServicesMu
// while they read or assign it.
std::shared_ptr<WorkspaceServices>& WsInstalled() {
  static std::shared_ptr<WorkspaceServices> services = std::make_shared<WorkspaceServices>();
  return services;
}

}  // namespace

void WorkspaceServices::PauseContState(bool on) {
  servicebus::SendServiceBusMessage(0, servicebus::PauseContState, servicebus::PayloadValue(on));
}

void WorkspaceServices::DisableAllTriggers(LogoDriver& d) {
  BALETRIGGERS()->DisableAll(d);
  TRIGGERS()->DisableAll(d);
}

void WorkspaceServices::StopAudio() {
  servicebus::SendServiceBusMessage(0, servicebus::StopAudio,
                                    servicebus::PayloadValue(std::string()));
}

void WorkspaceServices::StopMusic() {
  servicebus::SendServiceBusMessage(0, servicebus::StopMusic,
                                    servicebus::PayloadValue(std::string()));
}

// The logo:: prefix is needed: without it the name finds this member and the call recurses without
// end.
void ConcurrencyWorkspaceServices::HaltAllCoroutines(LogoDriver& d) { logo::HaltAllCoroutines(d); }

bool ConcurrencyWorkspaceServices::HaltSettled(LogoDriver& d) {
  return CoroutineCount(d, false) == 0 && !AnyBaleRunning(*FamilyOf(d), false);
}

void ConcurrencyWorkspaceServices::SetBlockHatchesFor(const std::string& owner, bool block) {
  types::SetBlockHatchesFor(owner, block);
  // Blocking one named owner leaves the waits for hatch permits alone; just the block on "*" ends
  // them, and lifting a block interrupts nothing.
  if (block && owner == "*") types::InterruptHatchWaits();
}

void ConcurrencyWorkspaceServices::ClearHatchlingManagers() {
  for (const auto& family : AgentFamilies()) logo::ClearHatchlingManagers(*family);
}

void ConcurrencyWorkspaceServices::StopAllBales(bool includeSystem) {
  for (const auto& family : AgentFamilies()) logo::StopAllBales(*family, includeSystem);
}

void ConcurrencyWorkspaceServices::StopAllHatchlings(bool includeSystem) {
  for (const auto& family : AgentFamilies()) {
    // The managers are copied under agentMu and stopped after it is released, so Stop can wait for
    // its threads without holding the family's lock. The copied pointers keep each manager alive
    // if it leaves the map meanwhile.
    std::vector<std::shared_ptr<HatchlingManager>> all;
    {
      std::lock_guard lock(family->agentMu);
      for (const auto& [name, m] : family->Hatchlings) all.push_back(m);
    }
    for (const auto& m : all) m->Stop(includeSystem);
  }
}

void ConcurrencyWorkspaceServices::CreateBale(LogoDriver& d, const std::string& name,
                                              const std::string&) {
  (void)logo::CreateBale(d, name, "consecutive", 1, false);
}

void ConcurrencyWorkspaceServices::EraseBale(LogoDriver& d, const std::string& name) {
  logo::EraseBale(d, name);
}

void WorkspaceServices::Sleep(std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }

std::shared_ptr<WorkspaceServices> WORKSPACESERVICES() {
  std::lock_guard lock(wsServicesMu);
  return WsInstalled();
}

void SetWorkspaceServices(std::shared_ptr<WorkspaceServices> services) {
  std::lock_guard lock(wsServicesMu);
  WsInstalled() = services ? std::move(services) : std::make_shared<WorkspaceServices>();
}

void WorkspaceServices::CreateBale(LogoDriver& d, const std::string& name, const std::string&) {
  std::unique_lock lock(*FamilyOf(d)->procMutex);
  // The lookup inserts a null entry for a new name, which the next line fills; a bale that exists
  // keeps its procedures. Keys are lower case, as EraseBale expects.
  auto& table = (*FamilyOf(d)->BaleProcs)[types::LowerCase(name)];
  if (!table) table = std::make_shared<types::ProcManager>();
}

std::vector<std::string> WorkspaceServices::GetBales(LogoDriver& d) {
  std::shared_lock lock(*FamilyOf(d)->procMutex);
  std::vector<std::string> out;
  for (const auto& [name, table] : *FamilyOf(d)->BaleProcs) out.push_back(name);
  return out;
}

void WorkspaceServices::EraseBale(LogoDriver& d, const std::string& name) {
  std::unique_lock lock(*FamilyOf(d)->procMutex);
  FamilyOf(d)->BaleProcs->erase(types::LowerCase(name));
}

}  // namespace gq::logo
