#include "core/memory/mmu.h"

#include <utility>

#include "core/memory/region.h"
#include "log/log.h"

namespace gq::memory {

void MemoryManagementUnit::Register(MemoryBlockRef block) {
  if (!block) return;
  int i = IndexOf(block->Label);
  if (i < 0) {
    m.push_back(std::move(block));
    return;
  }
  if (auto& old = m[static_cast<size_t>(i)]; old->mr) {
    log::Verbosef("Replacing %s\n", old->mr->GetLabel().c_str());
    old->mr->Done();
  }
  m[static_cast<size_t>(i)] = std::move(block);
}

int MemoryManagementUnit::IndexOf(const std::string& name) const {
  for (size_t i = 0; i < m.size(); i++)
    if (m[i]->Label == name) return static_cast<int>(i);
  return -1;
}

MemoryBlockRef MemoryManagementUnit::Get(const std::string& name) const {
  int i = IndexOf(name);
  return i < 0 ? nullptr : m[static_cast<size_t>(i)];
}

void MemoryManagementUnit::RegisterListener(std::shared_ptr<MemoryListener> listener) {
  if (!listener) return;
  for (auto& l : listeners) {
    if (l->Label == listener->Label) {
      l = std::move(listener);
      return;
    }
  }
  listeners.push_back(std::move(listener));
}

void MemoryManagementUnit::Done() {
  for (const auto& block : m)
    if (block->mr) block->mr->Done();
}

void MemoryManagementUnit::Reset(bool skip) {
  if (ResetFunc) ResetFunc(skip);
  ClearHeatmap();
}

void MemoryManagementUnit::ClearHeatmap() { HeatMap.fill(0); }

std::shared_ptr<MemoryManagementUnit> NewMemoryManagementUnit() {
  return std::make_shared<MemoryManagementUnit>();
}

}  // namespace gq::memory
