#pragma once
// WordMemory: the interpreter's word memory as the retro structures see it (variable tables,
// value records, sprite blocks), one slot-local word address per access.
//
// In the program it is the memory map's per-interpreter accessors, which hold nothing: reads give
// 0 and writes are dropped. LiveWordMemory keeps every word written, for tests and benches.

#include <cstdint>
#include <memory>
#include <vector>

namespace gq::memory {

class MemoryMap;

class WordMemory {
 public:
  virtual ~WordMemory() = default;
  virtual uint64_t Read(int slot, int64_t address) = 0;
  virtual void Write(int slot, int64_t address, uint64_t word) = 0;
};

using WordMemoryRef = std::shared_ptr<WordMemory>;

// Through ReadInterpreterMemorySilent and WriteInterpreterMemorySilent of the map; a map that is
// gone reads 0.
WordMemoryRef NewMapWordMemory(const std::shared_ptr<MemoryMap>& map);

// Keeps every word written at addresses 0 to KELBRIN_MEMORY_SIZE - 1 of slot 0; other addresses
// and slots read 0 and drop writes. Storage grows to the highest address written.
class LiveWordMemory final : public WordMemory {
 public:
  uint64_t Read(int slot, int64_t address) override {
    if (slot != 0 || address < 0 || static_cast<uint64_t>(address) >= words_.size()) return 0;
    return words_[static_cast<size_t>(address)];
  }
  void Write(int slot, int64_t address, uint64_t word) override;

  // The words 0 to the highest written, for comparing snapshots.
  const std::vector<uint64_t>& Words() const { return words_; }

 private:
  std::vector<uint64_t> words_;
};

}  // namespace gq::memory
