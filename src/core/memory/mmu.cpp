#include "core/memory/mmu.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "core/errors/error.h"
#include "core/memory/memory_map.h"
#include "core/memory/region.h"
#include "core/settings/settings.h"
#include "core/switches/switches.h"
#include "log/log.h"

namespace gq::memory {
namespace {

constexpr int64_t kPageSize = 256;
// Pages 193 to 199 hold the machine's I/O space.
constexpr int64_t kIOFirstPage = 193;
constexpr int64_t kIOLastPage = 199;
constexpr int64_t kTraceAddress = 51200;

void CheckPage(int page) {
  if (page < 0 || page >= MMUPageCount) throw Abort(fmt::format("page {} is out of range", page));
}

// The pages a block's range touches: (first, last), or (-1, -1) when it touches none.
std::pair<int, int> PagesOf(const MemoryBlock& b) {
  if (b.Base < 0 || b.Size <= 0) return {-1, -1};
  int first = static_cast<int>((b.Base / kPageSize) % MMUPageCount);
  int last = static_cast<int>(((b.Base + b.Size - 1) / kPageSize) % MMUPageCount);
  if (first > last) return {-1, -1};
  return {first, last};
}

uint8_t BumpLow(uint8_t v) { return (v & 0x0F) < 0x0F ? static_cast<uint8_t>(v + 0x01) : v; }
uint8_t BumpHigh(uint8_t v) { return (v & 0xF0) < 0xF0 ? static_cast<uint8_t>(v + 0x10) : v; }

}  // namespace

const char* MemoryActionString(MemoryAction action) { return action == MA_READ ? "READ" : "WRITE"; }

// ---- MemoryBlock ----

void MemoryBlock::InitMemory(std::span<const uint64_t> data) {
  mcb = NewMemoryControlBlock(mm.lock(), false);
  int64_t overflow = 0;
  for (size_t i = 0; i < data.size(); i++) {
    if (static_cast<int64_t>(i) >= Size) overflow++;
    mcb->Write(static_cast<int64_t>(i), data[i]);
  }
  if (overflow > 0)
    Log(fmt::format("Data init overflowed Block by {} bytes (extra ignored)", overflow));
}

void MemoryBlock::InitROM(WordChunkRef data) {
  mcb = NewMemoryControlBlock(mm.lock(), false);
  int64_t words = data ? static_cast<int64_t>(data->size()) : 0;
  if (data) mcb->Add(std::move(data), GlobalBase + Base);
  if (words > Size)
    Log(fmt::format("Data init overflowed Block by {} bytes (extra ignored)", words - Size));
}

bool MemoryBlock::Claimed(int64_t addr, MemoryAction action) const {
  if (addr < Base || addr >= Base + Size) return false;
  return (ReadOk && action == MA_READ) || (WriteOk && action == MA_WRITE);
}

std::string MemoryBlock::GetState() const {
  if (!Active || (!ReadOk && !WriteOk)) return "off";
  if (ReadOk && WriteOk) return "rw";
  return ReadOk ? "r" : "w";
}

Status MemoryBlock::SetState(const std::string& state) {
  if (state == "r") {
    Active = true, ReadOk = true, WriteOk = false;
  } else if (state == "w") {
    Active = true, ReadOk = false, WriteOk = true;
  } else if (state == "rw") {
    Active = true, ReadOk = true, WriteOk = true;
  } else if (state == "off") {
    Active = false, ReadOk = false, WriteOk = false;
  } else {
    return Fail("invalid state: " + state + " for " + Label);
  }
  return {};
}

uint64_t MemoryBlock::DirectRead(int64_t offset) const { return mcb ? mcb->Read(offset) : 0; }

bool MemoryBlock::Do(int64_t addr, MemoryAction action, uint64_t& value) {
  if (!Claimed(addr, action)) {
    if (addr == kTraceAddress)
      log::Verbosef("not claimed %lld %lld %lld %s %s\n", static_cast<long long>(addr),
                    static_cast<long long>(Base), static_cast<long long>(Size),
                    ReadOk ? "true" : "false", MemoryActionString(action));
    return false;
  }
  std::shared_ptr<MemoryManagementUnit> unit;
  if (auto map = mm.lock(); map && GlobalBase >= 0)
    unit = map->GetBlockMapper(static_cast<int>(GlobalBase / KELBRIN_MEMORY_SIZE));
  if (unit) unit->FirmwareLastRead = nullptr;

  const int64_t offset = addr - Base;
  if (action == MA_READ) {
    if (mr) {
      value = mr->RelativeRead(offset);
    } else if (fr) {
      value = fr->FirmwareRead(offset);
      if (unit) unit->FirmwareLastRead = fr;
    } else {
      value = DirectRead(offset);
    }
  } else {
    if (mr)
      mr->RelativeWrite(offset, value);
    else if (fr)
      fr->FirmwareWrite(offset, value);
    else if (mcb)
      mcb->Write(offset, value);
  }
  return true;
}

std::pair<int64_t, bool> MemoryBlock::Absolute(int64_t addr, MemoryAction action) const {
  if (!Claimed(addr, action)) return {addr, false};
  if (mr) {
    int64_t translated = (MuxBase != 0 || ForceMux) ? MuxBase + (addr - Base) : addr;
    return {translated + GlobalBase, true};
  }
  return {mcb ? mcb->GlobalAddressOf(addr - Base) : -1, true};
}

std::string MemoryBlock::String() const {
  return fmt::format("{}@${:04x}:${:04x} (read: {}, write {}, active: {})", Label, Base,
                     Base + Size - 1, ReadOk, WriteOk, Active);
}

void MemoryBlock::Log(const std::string& message) const {
  // The block keeps its diagnostics to itself.
  (void)fmt::format("{}@${:04x}:${:04x}: {}", Label, Base, Base + Size - 1, message);
}

// ---- registration ----

void MemoryManagementUnit::Register(MemoryBlockRef block) {
  if (!block) return;
  int i = IndexOf(block->Label);
  if (i < 0) {
    m.push_back(block);
  } else {
    auto& old = m[static_cast<size_t>(i)];
    if (old->mr) {
      log::Verbosef("Replacing %s\n", old->mr->GetLabel().c_str());
      old->mr->Done();
    }
    // The old block leaves the pages the new one does not cover.
    auto [of, ol] = PagesOf(*old);
    for (int p = of; p >= 0 && p <= ol; p++) CacheRemove(p, old);
    old = block;
  }
  auto [first, last] = PagesOf(*block);
  for (int p = first; p >= 0 && p <= last; p++) CacheAdd(p, block);
}

void MemoryManagementUnit::Unregister(const std::string& name) {
  int i = IndexOf(name);
  if (i < 0) return;
  MemoryBlockRef block = m[static_cast<size_t>(i)];
  m.erase(m.begin() + i);
  auto [first, last] = PagesOf(*block);
  for (int p = first; p >= 0 && p <= last; p++) CacheRemove(p, block);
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

void MemoryManagementUnit::CacheAdd(int page, const MemoryBlockRef& block) {
  CheckPage(page);
  auto& list = cache[static_cast<size_t>(page)];
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if ((*it)->Label == block->Label) {
      *it = block;
      return;
    }
  }
  list.push_back(block);
}

void MemoryManagementUnit::CacheRemove(int page, const MemoryBlockRef& block) {
  CheckPage(page);
  auto& list = cache[static_cast<size_t>(page)];
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if ((*it)->Label == block->Label) {
      list.erase(std::next(it).base());
      return;
    }
  }
}

const std::vector<MemoryBlockRef>& MemoryManagementUnit::CacheGet(int page) const {
  CheckPage(page);
  return cache[static_cast<size_t>(page)];
}

void MemoryManagementUnit::ClearCache() {
  for (auto& list : cache) list.clear();
}

void MemoryManagementUnit::Done() {
  for (const auto& block : m)
    if (block->mr) block->mr->Done();
}

// ---- modes and states ----

void MemoryManagementUnit::Enable(const std::string& name) {
  if (auto b = Get(name)) b->Active = true;
}
void MemoryManagementUnit::Disable(const std::string& name) {
  if (auto b = Get(name)) b->Active = false;
}
bool MemoryManagementUnit::IsEnabled(const std::string& name) const {
  auto b = Get(name);
  return b && b->Active;
}
bool MemoryManagementUnit::IsReadable(const std::string& name) const {
  auto b = Get(name);
  return b && b->Active && b->ReadOk;
}
bool MemoryManagementUnit::IsWritable(const std::string& name) const {
  auto b = Get(name);
  return b && b->Active && b->WriteOk;
}
void MemoryManagementUnit::SetMode(const std::string& name, bool r, bool w) {
  if (auto b = Get(name)) b->ReadOk = r, b->WriteOk = w;
}
void MemoryManagementUnit::SetReadMode(const std::string& name, bool r) {
  if (auto b = Get(name)) b->ReadOk = r;
}
void MemoryManagementUnit::SetWriteMode(const std::string& name, bool w) {
  if (auto b = Get(name)) b->WriteOk = w;
}
void MemoryManagementUnit::EnableBlocks(const std::vector<std::string>& names) {
  for (const auto& n : names) Enable(n);
}
void MemoryManagementUnit::DisableBlocks(const std::vector<std::string>& names) {
  for (const auto& n : names) Disable(n);
}
void MemoryManagementUnit::EnableRead(const std::vector<std::string>& names) {
  for (const auto& n : names) SetReadMode(n, true);
}
void MemoryManagementUnit::DisableRead(const std::vector<std::string>& names) {
  for (const auto& n : names) SetReadMode(n, false);
}
void MemoryManagementUnit::EnableWrite(const std::vector<std::string>& names) {
  for (const auto& n : names) SetWriteMode(n, true);
}
void MemoryManagementUnit::DisableWrite(const std::vector<std::string>& names) {
  for (const auto& n : names) SetWriteMode(n, false);
}

std::vector<MemoryBlockRef> MemoryManagementUnit::GetActiveBlocks(MemoryAction action) const {
  std::vector<MemoryBlockRef> out;
  if (action == MA_ANY) return out;
  for (const auto& b : m) {
    if (b->Active && (action == MA_WRITE ? b->WriteOk : b->ReadOk)) out.push_back(b);
  }
  return out;
}

std::span<const MemoryBlockRef> MemoryManagementUnit::GetMappedBlocks(MemoryAction action) const {
  if (action == MA_WRITE) return PageWRITE;
  if (action == MA_READ) return PageREAD;
  return {};
}

void MemoryManagementUnit::BuildDefaultMap() {
  DefaultMap.clear();
  for (const auto& b : m) {
    DefaultMap[b->Label] = b->GetState();
    log::Verbosef("Default: %s ~~> [%s]\n", b->Label.c_str(), b->GetState().c_str());
  }
}

Status MemoryManagementUnit::SetMap(const StateMap& table) {
  // Every state is checked before any block changes.
  for (const auto& [label, state] : table) {
    if (!Get(label)) continue;
    if (state != "r" && state != "w" && state != "rw" && state != "off")
      return Fail("invalid state: " + state + " for " + label);
  }
  for (const auto& [label, state] : table) {
    if (auto b = Get(label)) (void)b->SetState(state);
  }
  return {};
}

// ---- page tables ----

void MemoryManagementUnit::SetBankREAD(int start, int end, const MemoryBlockRef& block) {
  for (int p = start; p < end; p++) {
    CheckPage(p);
    PageREAD[static_cast<size_t>(p)] = block;
  }
  LastMem = block;
}

void MemoryManagementUnit::SetBankWRITE(int start, int end, const MemoryBlockRef& block) {
  for (int p = start; p < end; p++) {
    CheckPage(p);
    PageWRITE[static_cast<size_t>(p)] = block;
  }
}

void MemoryManagementUnit::FillBanksREAD(bool cond, int start, int end, const MemoryBlockRef& tbank,
                                         const MemoryBlockRef& fbank) {
  SetBankREAD(start, end, cond ? tbank : fbank);
}

void MemoryManagementUnit::FillBanksWRITE(bool cond, int start, int end,
                                          const MemoryBlockRef& tbank,
                                          const MemoryBlockRef& fbank) {
  SetBankWRITE(start, end, cond ? tbank : fbank);
}

void MemoryManagementUnit::PageSetREAD(int page, const MemoryBlockRef& block) {
  CheckPage(page);
  PageREAD[static_cast<size_t>(page)] = block;
  LastMem = block;
}

void MemoryManagementUnit::PageSetWRITE(int page, const MemoryBlockRef& block) {
  CheckPage(page);
  PageWRITE[static_cast<size_t>(page)] = block;
}

// ---- access ----

bool MemoryManagementUnit::Do(int64_t addr, MemoryAction action, uint64_t& value) {
  if (addr < 0) return false;
  if (!NoListeners && !listeners.empty() && !ProcessListeners(addr, value, action)) return true;
  const int64_t page = addr / kPageSize;
  if (page >= MMUPageCount) return false;
  const bool io = page >= kIOFirstPage && page <= kIOLastPage;
  if (action == MA_WRITE) {
    const auto& block = PageWRITE[static_cast<size_t>(page)];
    if (!block) return false;
    HeatMapWrite(addr, page, block->Type);
    return block->Do(addr, action, value);
  }
  if (action == MA_READ) {
    const auto& block = PageREAD[static_cast<size_t>(page)];
    if (!block) {
      log::Verbosef("Request for block %d is nil\n", static_cast<int>(page));
      if (io) value = 160;
      return false;
    }
    HeatMapRead(addr, page, block->Type);
    if (addr == kTraceAddress) log::Verbosef("%s\n", block->Label.c_str());
    bool ok = block->Do(addr, action, value);
    if (io && value == 0 && addr % kPageSize == 0 && IndexOf("apple2iochip") >= 0) value = 96;
    return ok;
  }
  return false;
}

std::pair<int64_t, bool> MemoryManagementUnit::Absolute(int64_t addr, MemoryAction action) const {
  if (addr < 0) return {addr, false};
  const int64_t page = addr / kPageSize;
  if (page >= MMUPageCount) return {addr, false};
  MemoryBlockRef block;
  if (action == MA_WRITE) block = PageWRITE[static_cast<size_t>(page)];
  if (action == MA_READ) block = PageREAD[static_cast<size_t>(page)];
  if (!block) return {addr, false};
  return block->Absolute(addr, action);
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

bool MemoryManagementUnit::ProcessListeners(int64_t addr, uint64_t& value, MemoryAction action) {
  NoListeners = true;
  bool cont = true;
  // A copy: a listener may register another while it runs.
  auto current = listeners;
  for (const auto& l : current) {
    if (l->Type != action && l->Type != MA_ANY) continue;
    if (addr < l->Start || addr > l->End || !l->Target) continue;
    auto [further, access] = l->Target->ProcessEvent(l->Label, addr, value, action);
    cont = access;
    if (!further) break;
  }
  NoListeners = false;
  return cont;
}

// ---- heat map ----

void MemoryManagementUnit::SetHeatMapMode(int slot, settings::HeatMapMode mode, int64_t bank) {
  if (slot != 0) throw Abort(fmt::format("slot {} is out of range", slot));
  settings::HeatMap[slot].store(mode);
  settings::HeatMapBank[slot].store(bank);
  HeatMapMode = mode;
  HeatMapBank = bank;
  ClearHeatmap();
}

void MemoryManagementUnit::ClearHeatmap() { HeatMap.fill(0); }

void MemoryManagementUnit::CoolHeatmap() {
  for (auto& v : HeatMap) {
    uint8_t lo = v & 0x0F, hi = v >> 4;
    if (lo > 1) lo--;
    if (hi > 1) hi--;
    v = static_cast<uint8_t>(hi << 4 | lo);
  }
}

void MemoryManagementUnit::HeatMapRead(int64_t addr, int64_t page, int type) {
  const auto byPage = static_cast<size_t>(page & 0xFF);
  const auto byAddr = static_cast<size_t>(addr & 0xFF);
  switch (HeatMapMode) {
    case settings::HMMain:
      if (type != 1) HeatMap[byPage] = BumpLow(HeatMap[byPage]);
      break;
    case settings::HMAux:
      if (type != 0) HeatMap[byPage] = BumpLow(HeatMap[byPage]);
      break;
    case settings::HMMainBank:
      if (type != 1 && page == HeatMapBank) HeatMap[byAddr] = BumpLow(HeatMap[byAddr]);
      break;
    case settings::HMAuxBank:
      if (type != 0 && page == HeatMapBank) HeatMap[byAddr] = BumpLow(HeatMap[byAddr]);
      break;
    case settings::HMExecCombined:
      if (!CPURead || type == 2) break;
      if (type == 0) HeatMap[byPage] = BumpLow(HeatMap[byPage]);
      if (type == 1) HeatMap[byPage] = BumpHigh(HeatMap[byPage]);
      break;
    default:
      break;
  }
}

void MemoryManagementUnit::HeatMapWrite(int64_t addr, int64_t page, int type) {
  const auto byPage = static_cast<size_t>(page & 0xFF);
  const auto byAddr = static_cast<size_t>(addr & 0xFF);
  switch (HeatMapMode) {
    case settings::HMMain:
      if (type != 1) HeatMap[byPage] = BumpHigh(HeatMap[byPage]);
      break;
    case settings::HMAux:
      if (type != 0) HeatMap[byPage] = BumpHigh(HeatMap[byPage]);
      break;
    case settings::HMMainBank:
      if (type != 1 && page == HeatMapBank) HeatMap[byAddr] = BumpHigh(HeatMap[byAddr]);
      break;
    case settings::HMAuxBank:
      if (type != 0 && page == HeatMapBank) HeatMap[byAddr] = BumpHigh(HeatMap[byAddr]);
      break;
    default:
      break;
  }
}

// ---- reset and diagnostics ----

void MemoryManagementUnit::Reset(bool skip) {
  if (ResetFunc) ResetFunc(skip);
  ClearHeatmap();
}

void MemoryManagementUnit::DumpMap() const {
  if (!switches::Verbose.load()) return;
  const std::string edge = "+" + std::string(30, '-') + "+\n";
  auto box = [&](const char* title, MemoryAction action) {
    std::string out = edge + fmt::format("|{:<30}|\n", title) + edge;
    for (const auto& b : GetActiveBlocks(action)) out += fmt::format("|{:<30}|\n", " " + b->Label);
    out += edge;
    log::Verbosef("%s", out.c_str());
  };
  box("MEMORY READ", MA_READ);
  log::Verbosef("\n");
  box(" MEMORY WRITE", MA_WRITE);
}

void MemoryManagementUnit::Log(const std::string& message) const {
  (void)fmt::format("MemoryManagementUnit: {}", message);
}

std::shared_ptr<MemoryManagementUnit> NewMemoryManagementUnit() {
  return std::make_shared<MemoryManagementUnit>();
}

}  // namespace gq::memory
