#pragma once
// MappedRegion: a named range of a slot's word addresses backed by a memory control block, with
// optional handlers that intercept reads, writes and executions of its first 256 words.
//
// A relative offset is an address minus Base; entry k of a handler table belongs to relative
// offset k. Accesses at a negative offset or at or beyond Size are ignored (reads give 0). The
// region takes no lock: handler tables are filled before the region is shared, and its words
// follow MemoryControlBlock's rules. A table is allocated only once it holds a handler: most
// regions have none, and three tables of 256 empty handlers are 24 KiB each region.
//
// Mappable is the form of a device mapped into the interpreter's address space. MappedRegion
// offers every Mappable operation but Done and is not one.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/memory/layout.h"
#include "core/memory/mcb.h"

namespace gq::memory {

class MemoryMap;
class MappedRegion;

// Handler entries per table: only the first this many words of a region can have handlers.
inline constexpr int64_t RegionHandlerCount = 256;

using ExecSubscriptionHandler = std::function<void(MappedRegion& region, int64_t offset)>;
using ReadSubscriptionHandler = std::function<uint64_t(MappedRegion& region, int64_t offset)>;
using WriteSubscriptionHandler =
    std::function<void(MappedRegion& region, int64_t offset, uint64_t value)>;

using ExecHandlerTable = std::array<ExecSubscriptionHandler, RegionHandlerCount>;
using ReadHandlerTable = std::array<ReadSubscriptionHandler, RegionHandlerCount>;
using WriteHandlerTable = std::array<WriteSubscriptionHandler, RegionHandlerCount>;

class Mappable {
 public:
  virtual ~Mappable() = default;
  virtual bool ClaimsAddress(int64_t address) const = 0;
  virtual void Done() = 0;
  virtual int64_t GetBase() const = 0;
  virtual std::string GetLabel() const = 0;
  virtual int64_t GetSize() const = 0;
  virtual bool IsDirty() const = 0;
  virtual bool IsEnabled() const = 0;
  virtual bool IsMaskEnabled() const = 0;
  virtual uint64_t Read(int64_t address) = 0;
  virtual uint64_t ReadData(int64_t offset) = 0;
  virtual uint64_t RelativeRead(int64_t offset) = 0;
  virtual void RelativeWrite(int64_t offset, uint64_t value) = 0;
  virtual void SetDirty(bool dirty) = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual void SetMaskEnabled(bool enabled) = 0;
  virtual void SubscribeReadHandler(int64_t offset, ReadSubscriptionHandler handler) = 0;
  virtual void SubscribeWriteHandler(int64_t offset, WriteSubscriptionHandler handler) = 0;
  virtual void Write(int64_t address, uint64_t value) = 0;
  virtual void WriteData(int64_t offset, uint64_t value) = 0;
};

class MappedRegion {
 public:
  MappedRegion(const std::shared_ptr<MemoryMap>& global, std::string label,
               MemoryControlBlockRef data, int64_t base, int64_t globalBase, int64_t size);
  MappedRegion(const std::shared_ptr<MemoryMap>& global, std::string label,
               MemoryControlBlockRef data, int64_t base, int64_t globalBase, int64_t size,
               const ReadHandlerTable& r_map, const ExecHandlerTable& e_map,
               const WriteHandlerTable& w_map);

  MappedRegion(const MappedRegion&) = delete;
  MappedRegion& operator=(const MappedRegion&) = delete;

  // With a handler at the offset its result, else the block's word.
  uint64_t RelativeRead(int64_t offset);
  // Writes the block's word, marks the region dirty, then calls the handler at the offset.
  void RelativeWrite(int64_t offset, uint64_t value);
  void RelativeExec(int64_t offset);

  uint64_t Read(int64_t address) { return RelativeRead(address - Base); }
  void Write(int64_t address, uint64_t value) { RelativeWrite(address - Base, value); }
  void Exec(int64_t address) { RelativeExec(address - Base); }

  // The block's word directly: no size test, no handler, no change to Dirty.
  uint64_t ReadData(int64_t offset) { return Data->Read(offset); }
  void WriteData(int64_t offset, uint64_t value) { Data->Write(offset, value); }

  bool ClaimsAddress(int64_t address) const { return Base <= address && address < Base + Size; }

  // Offsets 0 to 255; an empty handler removes the entry.
  void SubscribeReadHandler(int64_t offset, ReadSubscriptionHandler handler);
  void SubscribeWriteHandler(int64_t offset, WriteSubscriptionHandler handler);
  void SubscribeExecHandler(int64_t offset, ExecSubscriptionHandler handler);

  bool IsEnabled() const { return !Disabled.load(); }
  void SetEnabled(bool enabled) { Disabled = !enabled; }
  bool IsMaskEnabled() const { return MaskEnabled.load(); }
  void SetMaskEnabled(bool enabled) { MaskEnabled = enabled; }
  bool IsDirty() const { return Dirty.load(); }
  void SetDirty(bool dirty) { Dirty = dirty; }
  int64_t GetBase() const { return Base; }
  int64_t GetSize() const { return Size; }
  std::string GetLabel() const { return Label; }

  // A placeholder that no region implements; aborts.
  [[noreturn]] void ProcessEvent(std::string_view name, int64_t addr, MemoryAction action);

  std::shared_ptr<MemoryMap> GetGlobal() const { return Global.lock(); }

  std::weak_ptr<MemoryMap> Global;
  const std::string Label;
  const MemoryControlBlockRef Data;
  const int64_t Base;
  const int64_t GlobalBase;
  const int64_t Size;
  std::atomic<bool> Dirty{true};
  std::atomic<bool> Disabled{false};
  std::atomic<bool> MaskEnabled{false};

 private:
  // Whether the offset lies inside the region's claimed words.
  bool Inside(int64_t offset) const { return offset >= 0 && offset < Size; }
  static bool HasEntry(int64_t offset) { return offset >= 0 && offset < RegionHandlerCount; }

  // Null until the table holds a handler.
  std::unique_ptr<ExecHandlerTable> execHandlers_;
  std::unique_ptr<ReadHandlerTable> readHandlers_;
  std::unique_ptr<WriteHandlerTable> writeHandlers_;
};

using MappedRegionRef = std::shared_ptr<MappedRegion>;

// A region over `buffer` (shared, not copied) as its block's one chunk, with global start
// globalbase + base. The region claims `size` words whatever the buffer's length.
MappedRegionRef NewMappedRegionAdHoc(const std::shared_ptr<MemoryMap>& m, WordChunkRef buffer,
                                     int64_t globalbase, int64_t base, int64_t size,
                                     std::string label);
MappedRegionRef NewMappedRegionAdHoc(const std::shared_ptr<MemoryMap>& m, WordChunkRef buffer,
                                     int64_t globalbase, int64_t base, int64_t size,
                                     std::string label, const ReadHandlerTable& r_map,
                                     const ExecHandlerTable& e_map = {},
                                     const WriteHandlerTable& w_map = {});

// A region over the map's hinted block for the slot globalbase / KELBRIN_MEMORY_SIZE and the
// hint's name; that block is empty, so every word reads 0 and writes are dropped.
MappedRegionRef NewMappedRegionFromHint(const std::shared_ptr<MemoryMap>& m, int64_t globalbase,
                                        int64_t base, int64_t size, std::string label,
                                        std::string_view hint);
MappedRegionRef NewMappedRegionFromHint(const std::shared_ptr<MemoryMap>& m, int64_t globalbase,
                                        int64_t base, int64_t size, std::string label,
                                        std::string_view hint, const ReadHandlerTable& r_map,
                                        const ExecHandlerTable& e_map = {},
                                        const WriteHandlerTable& w_map = {});

}  // namespace gq::memory
