#include "core/memory/region.h"

#include <utility>

#include "core/errors/error.h"
#include "core/memory/memory_map.h"

namespace gq::memory {

namespace {

// A copy of the table when it holds a handler, else null.
template <class Table>
std::unique_ptr<Table> CopyIfAny(const Table& table) {
  for (const auto& handler : table) {
    if (handler) return std::make_unique<Table>(table);
  }
  return nullptr;
}

template <class Table, class Handler>
void Store(std::unique_ptr<Table>& table, int64_t offset, Handler handler) {
  if (!table) {
    if (!handler) return;
    table = std::make_unique<Table>();
  }
  (*table)[static_cast<size_t>(offset)] = std::move(handler);
}

}  // namespace

MappedRegion::MappedRegion(const std::shared_ptr<MemoryMap>& global, std::string label,
                           MemoryControlBlockRef data, int64_t base, int64_t globalBase,
                           int64_t size)
    : Global(global),
      Label(std::move(label)),
      Data(std::move(data)),
      Base(base),
      GlobalBase(globalBase),
      Size(size) {}

MappedRegion::MappedRegion(const std::shared_ptr<MemoryMap>& global, std::string label,
                           MemoryControlBlockRef data, int64_t base, int64_t globalBase,
                           int64_t size, const ReadHandlerTable& r_map,
                           const ExecHandlerTable& e_map, const WriteHandlerTable& w_map)
    : MappedRegion(global, std::move(label), std::move(data), base, globalBase, size) {
  execHandlers_ = CopyIfAny(e_map);
  readHandlers_ = CopyIfAny(r_map);
  writeHandlers_ = CopyIfAny(w_map);
}

uint64_t MappedRegion::RelativeRead(int64_t offset) {
  if (!Inside(offset)) return 0;
  if (readHandlers_ && HasEntry(offset)) {
    if (const auto& handler = (*readHandlers_)[static_cast<size_t>(offset)]) {
      return handler(*this, offset);
    }
  }
  return Data->Read(offset);
}

void MappedRegion::RelativeWrite(int64_t offset, uint64_t value) {
  if (!Inside(offset)) return;
  Data->Write(offset, value);
  Dirty = true;
  if (writeHandlers_ && HasEntry(offset)) {
    if (const auto& handler = (*writeHandlers_)[static_cast<size_t>(offset)]) {
      handler(*this, offset, value);
    }
  }
}

void MappedRegion::RelativeExec(int64_t offset) {
  if (!Inside(offset)) return;
  if (execHandlers_ && HasEntry(offset)) {
    if (const auto& handler = (*execHandlers_)[static_cast<size_t>(offset)]) {
      handler(*this, offset);
    }
  }
}

void MappedRegion::SubscribeReadHandler(int64_t offset, ReadSubscriptionHandler handler) {
  if (!HasEntry(offset)) throw Abort("region handler offset out of range");
  Store(readHandlers_, offset, std::move(handler));
}

void MappedRegion::SubscribeWriteHandler(int64_t offset, WriteSubscriptionHandler handler) {
  if (!HasEntry(offset)) throw Abort("region handler offset out of range");
  Store(writeHandlers_, offset, std::move(handler));
}

void MappedRegion::SubscribeExecHandler(int64_t offset, ExecSubscriptionHandler handler) {
  if (!HasEntry(offset)) throw Abort("region handler offset out of range");
  Store(execHandlers_, offset, std::move(handler));
}

void MappedRegion::ProcessEvent(std::string_view, int64_t, MemoryAction) {
  throw Abort("this should be overridden");
}

MappedRegionRef NewMappedRegionAdHoc(const std::shared_ptr<MemoryMap>& m, WordChunkRef buffer,
                                     int64_t globalbase, int64_t base, int64_t size,
                                     std::string label) {
  auto block = NewMemoryControlBlock(m, false);
  block->Add(std::move(buffer), globalbase + base);
  return std::make_shared<MappedRegion>(m, std::move(label), std::move(block), base, globalbase,
                                        size);
}

MappedRegionRef NewMappedRegionAdHoc(const std::shared_ptr<MemoryMap>& m, WordChunkRef buffer,
                                     int64_t globalbase, int64_t base, int64_t size,
                                     std::string label, const ReadHandlerTable& r_map,
                                     const ExecHandlerTable& e_map,
                                     const WriteHandlerTable& w_map) {
  auto block = NewMemoryControlBlock(m, false);
  block->Add(std::move(buffer), globalbase + base);
  return std::make_shared<MappedRegion>(m, std::move(label), std::move(block), base, globalbase,
                                        size, r_map, e_map, w_map);
}

MappedRegionRef NewMappedRegionFromHint(const std::shared_ptr<MemoryMap>& m, int64_t globalbase,
                                        int64_t base, int64_t size, std::string label,
                                        std::string_view hint) {
  if (!m) throw Abort("memory hint without a memory map");
  auto block = m->GetHintedMemorySlice(static_cast<int>(SlotOfGlobal(globalbase)), hint);
  return std::make_shared<MappedRegion>(m, std::move(label), std::move(block), base, globalbase,
                                        size);
}

MappedRegionRef NewMappedRegionFromHint(const std::shared_ptr<MemoryMap>& m, int64_t globalbase,
                                        int64_t base, int64_t size, std::string label,
                                        std::string_view hint, const ReadHandlerTable& r_map,
                                        const ExecHandlerTable& e_map,
                                        const WriteHandlerTable& w_map) {
  if (!m) throw Abort("memory hint without a memory map");
  auto block = m->GetHintedMemorySlice(static_cast<int>(SlotOfGlobal(globalbase)), hint);
  return std::make_shared<MappedRegion>(m, std::move(label), std::move(block), base, globalbase,
                                        size, r_map, e_map, w_map);
}

}  // namespace gq::memory
