#include "core/producer.h"

#include <utility>

#include "core/launch_config.h"
#include "core/vm.h"

namespace gq::core {

Producer::Producer(std::shared_ptr<memory::MemoryMap> ram) : AddressSpace_(std::move(ram)) {}

Producer::~Producer() { Shutdown(); }

// Placeholders until creation, selection and the services are in.
void Producer::Activate(int64_t) {}
bool Producer::AmIActive(interfaces::Interpretable&) { return true; }
void Producer::Broadcast(const interfaces::InfernalMessage&) {}
void Producer::CallEndRemotes() { EndRemotesNeeded = true; }
void Producer::DropInterpreter(int64_t) {}
void Producer::DropVM(int64_t slot) {
  if (ValidSlot(slot)) SetVM(slot, nullptr);
}
int64_t Producer::GetContext() { return Context.load(); }
interfaces::InterpretablePtr Producer::GetInterpreter(int64_t) { return nullptr; }
std::vector<interfaces::InterpretablePtr> Producer::GetInterpreterList() { return {}; }
std::pair<double, double> Producer::GetMasterLayerPos(int64_t) { return {}; }
std::function<void(int64_t)> Producer::GetMemoryCallback(int64_t) { return {}; }
std::pair<int64_t, interfaces::Duration> Producer::GetMinWait() { return {-1, std::chrono::seconds(1)}; }
int64_t Producer::GetNumInterpreters() { return 1; }
bool Producer::HasRunningInterpreters() { return false; }
void Producer::Parse(const std::string&) {}
void Producer::Post(int64_t) {}
void Producer::RestartInterpreter(int64_t) {}
void Producer::Run() {}
void Producer::Select(int64_t) {}
Status Producer::SetContext(int64_t) { return {}; }
Status Producer::SetInputContext(int64_t) { return {}; }
void Producer::SetMasterLayerPos(int64_t, double, double) {}
void Producer::SetNeedsPrompt(bool on) { NeedsPrompt = on; }
void Producer::Stop() {}
void Producer::StopAudio() {}
void Producer::Shutdown() {}

std::shared_ptr<VM> Producer::GetVM(int64_t slot) {
  if (!ValidSlot(slot)) return nullptr;
  std::lock_guard lock(vm_mu_);
  return VMs[static_cast<std::size_t>(slot)];
}

void Producer::SetVM(int64_t slot, std::shared_ptr<VM> vm) {
  std::lock_guard lock(vm_mu_);
  VMs[static_cast<std::size_t>(slot)] = std::move(vm);
}

}  // namespace gq::core
