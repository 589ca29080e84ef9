#include "core/dialect/logo/exec/trigger_registry.h"

#include <utility>

#include "core/types/lower_case.h"

namespace gq::logo {

void RecordTriggerManager::StoreTrigger(LogoDriver&, const TriggerPtr& trigger) {
  if (!trigger) return;
  std::lock_guard lock(mu_);
  auto& slot = owners_[types::LowerCase(trigger->Turtle)][trigger->Type][trigger->Name];
  if (slot && slot != trigger) slot->Destroyed = true;
  slot = trigger;
}

TriggerPtr RecordTriggerManager::GetTrigger(const std::string& owner, const std::string& kind,
                                            const std::string& name) {
  std::lock_guard lock(mu_);
  const auto o = owners_.find(types::LowerCase(owner));
  if (o == owners_.end()) return nullptr;
  const auto k = o->second.find(kind);
  if (k == o->second.end()) return nullptr;
  const auto n = k->second.find(name);
  return n == k->second.end() ? nullptr : n->second;
}

TriggerManager::OwnerTriggers RecordTriggerManager::GetTurtleTriggers(const std::string& owner) {
  OwnerTriggers out;
  std::lock_guard lock(mu_);
  const auto o = owners_.find(types::LowerCase(owner));
  if (o == owners_.end()) return out;
  for (const auto& [kind, byName] : o->second) {
    if (byName.empty()) continue;
    out.Kinds.push_back(kind);
    out.Table[kind] = byName;
  }
  out.Has = !out.Kinds.empty();
  return out;
}

void RecordTriggerManager::ClearAllTriggers() {
  std::lock_guard lock(mu_);
  for (auto& [owner, kinds] : owners_) {
    for (auto& [kind, byName] : kinds) {
      for (auto& [name, t] : byName) t->Destroyed = true;
    }
  }
  owners_.clear();
}

void RecordTriggerManager::ClearOff() {
  std::lock_guard lock(mu_);
  for (auto& [owner, kinds] : owners_) {
    for (auto& [kind, byName] : kinds) {
      for (auto& [name, t] : byName) t->Disabled = false;
    }
  }
}

namespace {

struct Registries {
  std::mutex mu;
  std::shared_ptr<TriggerManager> turtles = std::make_shared<RecordTriggerManager>();
  std::shared_ptr<TriggerManager> bales = std::make_shared<RecordTriggerManager>();
};

Registries& Regs() {
  static Registries r;
  return r;
}

}  // namespace

std::shared_ptr<TriggerManager> TRIGGERS() {
  std::lock_guard lock(Regs().mu);
  return Regs().turtles;
}

std::shared_ptr<TriggerManager> BALETRIGGERS() {
  std::lock_guard lock(Regs().mu);
  return Regs().bales;
}

void SetTriggerRegistries(std::shared_ptr<TriggerManager> turtles,
                          std::shared_ptr<TriggerManager> bales) {
  std::lock_guard lock(Regs().mu);
  Regs().turtles = turtles ? std::move(turtles) : std::make_shared<RecordTriggerManager>();
  Regs().bales = bales ? std::move(bales) : std::make_shared<RecordTriggerManager>();
}

std::string TriggerModeName(int64_t mode) {
  static const char* const kModes[] = {"queue", "uqueue", "noqueue", "unoqueue", "once", "block"};
  return mode >= 0 && mode < 6 ? kModes[mode] : "queue";
}

}  // namespace gq::logo
