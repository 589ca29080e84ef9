#include "core/vm.h"

#include <utility>

#include "core/memory/memory_map.h"
#include "core/slot_bus_subscriber.h"
#include "core/types/layer_spec.h"

namespace gq::core {

VM::VM(int index, std::shared_ptr<memory::MemoryMap> ram, Producer* producer)
    : Index(index),
      RAM(std::move(ram)),
      handler_([this](const Task& task) { return handleTask(task); }),
      GFXLayers(types::KELBRIN_MAX_GFX_LAYERS),
      HUDLayers(types::KELBRIN_MAX_HUD_LAYERS),
      bus_(std::make_shared<SlotBusSubscriber>()) {
  p.store(producer);
}

VM::~VM() { performer_.Shutdown(); }

// Placeholders until construction and layers are in.
std::unordered_map<std::string, bool> VM::DisableGFXLayers() { return {}; }
void VM::EnableGFXLayers(const std::unordered_map<std::string, bool>&) {}
std::pair<interfaces::LayerPtr, bool> VM::GetGFXLayerByID(const std::string&) { return {nullptr, false}; }
interfaces::LayerList VM::GetGFXLayerSet() { return {}; }
std::pair<interfaces::LayerPtr, bool> VM::GetHUDLayerByID(const std::string&) { return {nullptr, false}; }
interfaces::LayerList VM::GetHUDLayerSet() { return {}; }
std::pair<interfaces::LayerList, interfaces::LayerList> VM::GetLayers() { return {}; }
uint64_t VM::GetMemory(int64_t) { return 0; }
bool VM::IsDying() { return mustExitImmediately.load(); }
void VM::Logf(const std::string&, const std::vector<std::any>&) {}
void VM::SetMemory(int64_t, uint64_t) {}

}  // namespace gq::core
