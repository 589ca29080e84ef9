#include "core/memory/region.h"

#include <utility>

#include "core/errors/error.h"
#include "core/memory/memory_map.h"

namespace gq::memory {

MappedRegion::MappedRegion(const std::shared_ptr<MemoryMap>& global, std::string label,
                           MemoryControlBlockRef data, int64_t base, int64_t globalBase,
                           int64_t size, const ReadHandlerTable& r_map,
                           const ExecHandlerTable& e_map, const WriteHandlerTable& w_map)
    : Global(global),
      Label(std::move(label)),
      Data(std::move(data)),
      Base(base),
      GlobalBase(globalBase),
      Size(size),
      SpecialAccessExec(e_map),
      SpecialAccessRead(r_map),
      SpecialAccessWrite(w_map) {}

uint64_t MappedRegion::RelativeRead(int64_t offset) {
  if (!Inside(offset)) return 0;
  if (HasEntry(offset) && SpecialAccessRead[offset])
    return SpecialAccessRead[offset](*this, offset);
  return Data->Read(offset);
}

void MappedRegion::RelativeWrite(int64_t offset, uint64_t value) {
  if (!Inside(offset)) return;
  Data->Write(offset, value);
  Dirty = true;
  if (HasEntry(offset) && SpecialAccessWrite[offset])
    SpecialAccessWrite[offset](*this, offset, value);
}

void MappedRegion::RelativeExec(int64_t offset) {
  if (!Inside(offset)) return;
  if (HasEntry(offset) && SpecialAccessExec[offset]) SpecialAccessExec[offset](*this, offset);
}

void MappedRegion::SubscribeReadHandler(int64_t offset, ReadSubscriptionHandler handler) {
  if (!HasEntry(offset)) throw Abort("region handler offset out of range");
  SpecialAccessRead[offset] = std::move(handler);
}

void MappedRegion::SubscribeWriteHandler(int64_t offset, WriteSubscriptionHandler handler) {
  if (!HasEntry(offset)) throw Abort("region handler offset out of range");
  SpecialAccessWrite[offset] = std::move(handler);
}

void MappedRegion::SubscribeExecHandler(int64_t offset, ExecSubscriptionHandler handler) {
  if (!HasEntry(offset)) throw Abort("region handler offset out of range");
  SpecialAccessExec[offset] = std::move(handler);
}

void MappedRegion::ProcessEvent(std::string_view, int64_t, MemoryAction) {
  throw Abort("this should be overridden");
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
                                        std::string_view hint, const ReadHandlerTable& r_map,
                                        const ExecHandlerTable& e_map,
                                        const WriteHandlerTable& w_map) {
  if (!m) throw Abort("memory hint without a memory map");
  auto block = m->GetHintedMemorySlice(static_cast<int>(SlotOfGlobal(globalbase)), hint);
  return std::make_shared<MappedRegion>(m, std::move(label), std::move(block), base, globalbase,
                                        size, r_map, e_map, w_map);
}

}  // namespace gq::memory
