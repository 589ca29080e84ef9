#pragma once
// MemoryManagementUnit: maps a 65,536-address space (256 pages of 256 addresses) onto named
// memory blocks, with separate read and write page tables, address-range listeners, an optional
// reset callback and a heat map of page activity. Each slot keeps one as the memory map's
// BlockMapper and replaces it whenever the slot's hardware is rebuilt.
//
// Invariant: cache[p] lists the registered blocks whose range touches page p (a range that wraps
// past page 255 touches none). A negative address belongs to no block.
//
// The unit takes no lock: it is built before the slot's threads start and then used from the
// slot's scheduler thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/errors/error.h"
#include "core/memory/layout.h"
#include "core/memory/mcb.h"
#include "core/memory/word_chunk.h"
#include "core/settings/enums.h"

namespace gq::memory {

class MemoryMap;
class Mappable;

inline constexpr int MMUPageCount = 256;

// Text form of an action: "READ" for MA_READ, "WRITE" for every other value.
const char* MemoryActionString(MemoryAction action);

// A device that answers a block's accesses as firmware.
class Firmware {
 public:
  virtual ~Firmware() = default;
  virtual int64_t FirmwareExec(int64_t op, int64_t& a, int64_t& b, int64_t& c, int64_t& d,
                               int64_t& e, int64_t& f) = 0;
  virtual uint64_t FirmwareRead(int64_t offset) = 0;
  virtual void FirmwareWrite(int64_t offset, uint64_t value) = 0;
  virtual int64_t GetID() = 0;
};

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
  std::shared_ptr<Firmware> fr;
  int Type = 0;  // read by the heat map only

  // A new empty control block, then every word offered at its index; words at Size or beyond
  // count as overflow.
  void InitMemory(std::span<const uint64_t> data);
  // The chunk itself (shared) becomes the block's memory, starting at GlobalBase + Base.
  void InitROM(WordChunkRef data);

  bool Claimed(int64_t addr, MemoryAction action) const;
  // "off", "r", "w" or "rw".
  std::string GetState() const;
  // Fails with "invalid state: <text> for <label>" and leaves the block as it was.
  Status SetState(const std::string& state);
  uint64_t DirectRead(int64_t offset) const;
  bool Do(int64_t addr, MemoryAction action, uint64_t& value);
  std::pair<int64_t, bool> Absolute(int64_t addr, MemoryAction action) const;
  std::string String() const;
  // Builds the message and drops it: the block reports nothing.
  void Log(const std::string& message) const;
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
  using StateMap = std::map<std::string, std::string>;

  // ---- registration ----
  // Replaces the block of the same label in place (telling the old block's device it is done),
  // or appends the block; then enters it in the cache list of every page its range touches.
  void Register(MemoryBlockRef block);
  // Removes the first block with the label, keeping the others' order; the device is not told.
  void Unregister(const std::string& name);
  // Position of the first block with the label, or -1.
  int IndexOf(const std::string& name) const;
  MemoryBlockRef Get(const std::string& name) const;

  // Pages must be 0 to 255 (Abort otherwise).
  void CacheAdd(int page, const MemoryBlockRef& block);
  void CacheRemove(int page, const MemoryBlockRef& block);
  const std::vector<MemoryBlockRef>& CacheGet(int page) const;
  void ClearCache();

  // Tells the mapped device of every block that the unit is finished with it.
  void Done();

  // ---- modes and states, by label (an unknown label is ignored) ----
  void Enable(const std::string& name);
  void Disable(const std::string& name);
  bool IsEnabled(const std::string& name) const;
  bool IsReadable(const std::string& name) const;
  bool IsWritable(const std::string& name) const;
  void SetMode(const std::string& name, bool r, bool w);
  void SetReadMode(const std::string& name, bool r);
  void SetWriteMode(const std::string& name, bool w);
  void EnableBlocks(const std::vector<std::string>& names);
  void DisableBlocks(const std::vector<std::string>& names);
  void EnableRead(const std::vector<std::string>& names);
  void DisableRead(const std::vector<std::string>& names);
  void EnableWrite(const std::vector<std::string>& names);
  void DisableWrite(const std::vector<std::string>& names);
  std::vector<MemoryBlockRef> GetActiveBlocks(MemoryAction action) const;
  // The page table itself; empty for MA_ANY.
  std::span<const MemoryBlockRef> GetMappedBlocks(MemoryAction action) const;
  void BuildDefaultMap();
  StateMap GetDefaultMap() const { return DefaultMap; }
  // Applies every state, or none when one of them is invalid for an existing block.
  Status SetMap(const StateMap& table);

  // ---- page tables (pages 0 to 255) ----
  void SetBankREAD(int start, int end, const MemoryBlockRef& block);
  void SetBankWRITE(int start, int end, const MemoryBlockRef& block);
  void FillBanksREAD(bool cond, int start, int end, const MemoryBlockRef& tbank,
                     const MemoryBlockRef& fbank);
  void FillBanksWRITE(bool cond, int start, int end, const MemoryBlockRef& tbank,
                      const MemoryBlockRef& fbank);
  void PageSetREAD(int page, const MemoryBlockRef& block);
  void PageSetWRITE(int page, const MemoryBlockRef& block);

  // ---- access ----
  bool Do(int64_t addr, MemoryAction action, uint64_t& value);
  std::pair<int64_t, bool> Absolute(int64_t addr, MemoryAction action) const;
  // Replaces the first listener of the same label, or appends.
  void RegisterListener(std::shared_ptr<MemoryListener> listener);
  bool ProcessListeners(int64_t addr, uint64_t& value, MemoryAction action);

  // ---- heat map ----
  // Slot must be 0 (Abort otherwise).
  void SetHeatMapMode(int slot, settings::HeatMapMode mode, int64_t bank);
  void ClearHeatmap();
  void CoolHeatmap();
  void HeatMapRead(int64_t addr, int64_t page, int type);
  void HeatMapWrite(int64_t addr, int64_t page, int type);

  // Runs ResetFunc with the flag when one is set, then clears the heat map.
  void Reset(bool skip);
  void DumpMap() const;
  void Log(const std::string& message) const;

  std::vector<MemoryBlockRef> m;
  std::array<std::vector<MemoryBlockRef>, MMUPageCount> cache{};
  std::vector<std::shared_ptr<MemoryListener>> listeners;
  PageTable PageREAD{};
  PageTable PageWRITE{};
  MemoryBlockRef LastMem;
  StateMap DefaultMap;
  bool NoListeners = false;
  std::function<void(bool)> ResetFunc;
  std::shared_ptr<Firmware> FirmwareLastRead;
  // Per page: reads in the low nibble, writes in the high nibble, each saturating at 15.
  std::array<uint8_t, MMUPageCount> HeatMap{};
  settings::HeatMapMode HeatMapMode = settings::HMOff;
  int64_t HeatMapBank = 0;
  bool CPURead = false;
};

// A unit with no blocks, no listeners and empty page tables.
std::shared_ptr<MemoryManagementUnit> NewMemoryManagementUnit();

}  // namespace gq::memory
