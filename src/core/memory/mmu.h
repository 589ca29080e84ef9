#pragma once
// MemoryManagementUnit: maps a 65,536-address space (256 pages of 256 addresses) onto named
// memory blocks, with separate read and write page tables, address-range listeners, an optional
// reset callback and a heat map of page activity. Each slot keeps one as the memory map's
// BlockMapper and replaces it whenever the slot's hardware is rebuilt.
//
// The unit takes no lock: it is built before the slot's threads start and then used from the
// slot's scheduler thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/memory/layout.h"
#include "core/memory/mcb.h"

namespace gq::memory {

class MemoryMap;
class Mappable;

inline constexpr int MMUPageCount = 256;

// One named range of addresses the unit can switch into its page tables.
struct MemoryBlock {
  MemoryControlBlockRef mcb;
  std::weak_ptr<MemoryMap> mm;
  bool ReadOk = false;
  bool WriteOk = false;
  bool Active = false;
  int64_t GlobalBase = 0;  // slot * KELBRIN_MEMORY_SIZE
  int64_t Base = 0;        // first address the block answers for
  int64_t MuxBase = 0;
  bool ForceMux = false;
  int64_t Size = 0;
  std::string Label;  // unique inside the unit
  std::shared_ptr<Mappable> mr;
  int Type = 0;
};

using MemoryBlockRef = std::shared_ptr<MemoryBlock>;

class MemoryEventProcessor {
 public:
  virtual ~MemoryEventProcessor() = default;
  // (continue with further listeners, continue with the memory access).
  virtual std::pair<bool, bool> ProcessEvent(const std::string& label, int64_t address,
                                             uint64_t& value, MemoryAction action) = 0;
};

// Watches the addresses Start to End inclusive for accesses of its Type (or any, MA_ANY).
struct MemoryListener {
  MemoryAction Type = MA_ANY;
  int64_t Start = 0;
  int64_t End = 0;
  std::string Label;
  std::shared_ptr<MemoryEventProcessor> Target;
};

class MemoryManagementUnit {
 public:
  using PageTable = std::array<MemoryBlockRef, MMUPageCount>;

  // Replaces the block of the same label in place (telling the old block's device it is done),
  // or appends the block.
  void Register(MemoryBlockRef block);
  // Position of the first block with the label, or -1.
  int IndexOf(const std::string& name) const;
  MemoryBlockRef Get(const std::string& name) const;

  // Replaces the first listener of the same label, or appends.
  void RegisterListener(std::shared_ptr<MemoryListener> listener);

  // Tells the mapped device of every block that the unit is finished with it.
  void Done();
  // Runs ResetFunc with the flag when one is set, then clears the heat map.
  void Reset(bool skip);
  void ClearHeatmap();

  std::vector<MemoryBlockRef> m;
  std::vector<std::shared_ptr<MemoryListener>> listeners;
  PageTable PageREAD{};
  PageTable PageWRITE{};
  std::function<void(bool)> ResetFunc;
  // Per page: reads in the low nibble, writes in the high nibble, each saturating at 15.
  std::array<uint8_t, MMUPageCount> HeatMap{};
};

// A unit with no blocks, no listeners and empty page tables.
std::shared_ptr<MemoryManagementUnit> NewMemoryManagementUnit();

}  // namespace gq::memory
