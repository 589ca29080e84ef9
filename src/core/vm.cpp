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

}  // namespace gq::core
