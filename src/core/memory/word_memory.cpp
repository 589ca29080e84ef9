#include "core/memory/word_memory.h"

#include <algorithm>

#include "core/memory/layout.h"
#include "core/memory/memory_map.h"

namespace gq::memory {
namespace {

class MapWordMemory final : public WordMemory {
 public:
  explicit MapWordMemory(const std::shared_ptr<MemoryMap>& map) : map_(map) {}
  uint64_t Read(int slot, int64_t address) override {
    auto map = map_.lock();
    return map ? map->ReadInterpreterMemorySilent(slot, address) : 0;
  }
  void Write(int slot, int64_t address, uint64_t word) override {
    if (auto map = map_.lock()) map->WriteInterpreterMemorySilent(slot, address, word);
  }

 private:
  std::weak_ptr<MemoryMap> map_;
};

}  // namespace

WordMemoryRef NewMapWordMemory(const std::shared_ptr<MemoryMap>& map) {
  return std::make_shared<MapWordMemory>(map);
}

void LiveWordMemory::Write(int slot, int64_t address, uint64_t word) {
  if (slot != 0 || address < 0 || address >= KELBRIN_MEMORY_SIZE) return;
  const auto at = static_cast<size_t>(address);
  if (at >= words_.size()) {
    if (word == 0) return;  // unwritten words already read 0
    words_.resize(std::max(
        at + 1, std::min<size_t>(words_.size() * 2, static_cast<size_t>(KELBRIN_MEMORY_SIZE))));
  }
  words_[at] = word;
}

}  // namespace gq::memory
