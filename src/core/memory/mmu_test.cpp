#include "core/memory/mmu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/memory/region.h"
#include "core/memory/testing/testutil.h"
#include "core/settings/settings.h"
#include "core/switches/switches.h"
#include "log/log.h"

namespace gq::memory {
namespace {

using testsupport::FakeMappable;

// Leaves Base and Size at 0 and sets no control block, so the result serves tests about labels and
// devices. With no size it touches no page and enters no cache list.
MemoryBlockRef Block(const std::string& label, std::shared_ptr<Mappable> device = nullptr) {
  auto b = std::make_shared<MemoryBlock>();
  b->Label = label;
  b->mr = std::move(device);
  return b;
}

TEST(MemoryManagementUnit, FreshUnitIsEmptyAndItsEndIsHarmless) {
  auto unit = NewMemoryManagementUnit();
  EXPECT_TRUE(unit->m.empty());
  EXPECT_TRUE(unit->listeners.empty());
  for (int i = 0; i < MMUPageCount; i++) {
    EXPECT_EQ(unit->PageREAD[i], nullptr);
    EXPECT_EQ(unit->PageWRITE[i], nullptr);
    EXPECT_EQ(unit->HeatMap[i], 0);
  }
  // Both calls must cope with having nothing to work on: Done finds no blocks, and Reset finds an
  // empty ResetFunc, which would throw std::bad_function_call if it were invoked untested.
  unit->Done();
  unit->Reset(false);
  EXPECT_TRUE(unit->m.empty());
}

TEST(MemoryManagementUnit, ResetRunsTheCallbackWithTheFlagThenClearsTheHeatMap) {
  auto unit = NewMemoryManagementUnit();
  std::vector<bool> calls;
  // One write in the high nibble and two reads in the low one, so both halves have something to
  // lose.
  unit->HeatMap[3] = 0x12;
  unit->Reset(true);  // no callback yet
  EXPECT_EQ(unit->HeatMap[3], 0);

  // The unit is captured by reference. A copy of the shared pointer stored in the unit's own
  // ResetFunc would form a cycle and keep the unit alive for good.
  unit->ResetFunc = [&](bool skip) {
    // The heat map is cleared only after the callback has run.
    EXPECT_EQ(unit->HeatMap[7], 0xF1);
    calls.push_back(skip);
  };
  unit->HeatMap[7] = 0xF1;
  unit->Reset(true);
  // The previous Reset zeroed this byte, and the callback expects to find 0xF1 again.
  unit->HeatMap[7] = 0xF1;
  unit->Reset(false);
  EXPECT_EQ(calls, (std::vector<bool>{true, false}));
  EXPECT_EQ(unit->HeatMap[7], 0);
}

TEST(MemoryManagementUnit, RegisterReplacesByLabelAndDoneReachesEveryDevice) {
  auto unit = NewMemoryManagementUnit();
  auto ram = std::make_shared<FakeMappable>("ram device");
  auto rom = std::make_shared<FakeMappable>("rom device");
  unit->Register(Block("ram", ram));
  unit->Register(Block("plain"));
  unit->Register(Block("rom", rom));
  // A null block is ignored, so the count below stays at three.
  unit->Register(nullptr);
  ASSERT_EQ(unit->m.size(), 3u);
  EXPECT_EQ(unit->IndexOf("rom"), 2);
  EXPECT_EQ(unit->IndexOf("none"), -1);
  EXPECT_EQ(unit->Get("none"), nullptr);

  // A block of the same label takes the old one's place; its device is finished with.
  auto ram2 = std::make_shared<FakeMappable>("ram device 2");
  auto replacement = Block("ram", ram2);
  unit->Register(replacement);
  ASSERT_EQ(unit->m.size(), 3u);
  EXPECT_EQ(unit->m[0], replacement);
  EXPECT_EQ(unit->Get("ram"), replacement);
  EXPECT_EQ(ram->done, 1);

  // The first "ram" device was told when its block was replaced and is no longer reachable from
  // the unit, so its count must stay at 1. The block "plain" has no device and has to be passed
  // over.
  unit->Done();
  EXPECT_EQ(ram->done, 1);
  EXPECT_EQ(ram2->done, 1);
  EXPECT_EQ(rom->done, 1);
}

TEST(MemoryManagementUnit, RegisterListenerReplacesByLabel) {
  auto unit = NewMemoryManagementUnit();
  auto make = [](const std::string& label, int64_t start) {
    auto l = std::make_shared<MemoryListener>();
    l->Label = label;
    l->Start = start;
    return l;
  };
  unit->RegisterListener(make("a", 1));
  unit->RegisterListener(make("b", 2));
  // The second "a" takes the place of the first instead of going to the end, which matters because
  // listeners run in list order.
  unit->RegisterListener(make("a", 3));
  ASSERT_EQ(unit->listeners.size(), 2u);
  EXPECT_EQ(unit->listeners[0]->Label, "a");
  EXPECT_EQ(unit->listeners[0]->Start, 3);
  EXPECT_EQ(unit->listeners[1]->Label, "b");
}

// A readable, writable, active block over its own words.
MemoryBlockRef Ram(const std::string& label, int64_t base, int64_t size, int type = 0,
                   int64_t gstart = 0) {
  auto b = Block(label);
  b->Base = base;
  b->Size = size;
  b->Type = type;
  b->ReadOk = b->WriteOk = b->Active = true;
  b->mcb = NewMemoryControlBlock(nullptr, false);
  // The chunk's global start is separate from Base and GlobalBase, so a test can tell an address
  // taken from the chunk from one computed out of the block's fields.
  b->mcb->Add(NewWordChunk(static_cast<size_t>(size)), gstart);
  return b;
}

// Captures verbose output while it lives, with Verbose switched as asked.
class VerboseCapture {
 public:
  explicit VerboseCapture(bool on) : was_(switches::Verbose.load()) {
    switches::Verbose = on;
    // The sink holds a pointer to this object, so it has to be removed before text is destroyed.
    // The destructor body does that, since members are destroyed only after it has run.
    log::SetVerboseSink([this](std::string_view s) { text += s; });
  }
  ~VerboseCapture() {
    // Clears the sink instead of restoring an earlier one, so two captures must not overlap in
    // time.
    log::SetVerboseSink(nullptr);
    switches::Verbose = was_;
  }
  std::string text;

 private:
  bool was_;
};

// Returns a fixed pair of answers and notes the label of each event it gets, so a test can see
// which listeners ran and steer the chain. It leaves the value alone.
class Recorder : public MemoryEventProcessor {
 public:
  Recorder(bool further, bool access) : further_(further), access_(access) {}
  std::pair<bool, bool> ProcessEvent(const std::string& label, int64_t, uint64_t&,
                                     MemoryAction) override {
    seen.push_back(label);
    return {further_, access_};
  }
  std::vector<std::string> seen;

 private:
  bool further_, access_;
};

std::shared_ptr<MemoryListener> Listener(const std::string& label, MemoryAction type, int64_t start,
                                         int64_t end,
                                         std::shared_ptr<MemoryEventProcessor> target) {
  auto l = std::make_shared<MemoryListener>();
  l->Label = label;
  l->Type = type;
  l->Start = start;
  l->End = end;
  l->Target = std::move(target);
  return l;
}

TEST(MemoryManagementUnit, FreshUnitMapsNothingAndAnswersTheIOSpace) {
  auto unit = NewMemoryManagementUnit();
  // Covers both ends of the address space, an I/O page, the first address past the end and two
  // negative ones. MA_ANY selects neither page table, so it fails like an unmapped write.
  for (int64_t addr : {0LL, 10LL, 49408LL, 65535LL, 65536LL, -1LL, -70000LL}) {
    uint64_t v = 7;
    EXPECT_FALSE(unit->Do(addr, MA_WRITE, v)) << addr;
    EXPECT_FALSE(unit->Do(addr, MA_ANY, v)) << addr;
  }
  uint64_t v = 0;
  // The result is false because no block answered, yet the value is still replaced: 49408 is 193 *
  // 256, the start of an I/O page.
  EXPECT_FALSE(unit->Do(49408, MA_READ, v));
  EXPECT_EQ(v, 160u);  // page 193, no block
  v = 5;
  // Page 16 lies outside the I/O pages, so an unmapped read leaves the caller's value as it was.
  EXPECT_FALSE(unit->Do(4096, MA_READ, v));
  EXPECT_EQ(v, 5u);
  v = 5;
  EXPECT_FALSE(unit->Do(-49408, MA_READ, v));  // no page below 0
  EXPECT_EQ(v, 5u);
  // A failed translation hands back the address it was given, together with false.
  EXPECT_EQ(unit->Absolute(-5, MA_READ), (std::pair<int64_t, bool>{-5, false}));
  EXPECT_EQ(unit->Absolute(70000, MA_READ), (std::pair<int64_t, bool>{70000, false}));
}

TEST(MemoryManagementUnit, ResetFalseClearsOnlyTheHeatMap) {
  auto unit = NewMemoryManagementUnit();
  auto ram = Ram("ram", 0, 256);
  // Registering enters the block in the cache list of page 0; the page table entry is set
  // separately on the next line. Reset must keep both.
  unit->Register(ram);
  unit->PageSetREAD(0, ram);
  unit->RegisterListener(Listener("l", MA_ANY, 0, 0, std::make_shared<Recorder>(true, true)));
  unit->HeatMap[0] = 0x33;
  unit->Reset(false);
  EXPECT_EQ(unit->HeatMap[0], 0);
  EXPECT_EQ(unit->m.size(), 1u);
  EXPECT_EQ(unit->PageREAD[0], ram);
  EXPECT_EQ(unit->listeners.size(), 1u);
  EXPECT_EQ(unit->CacheGet(0).size(), 1u);
}

TEST(MemoryManagementUnit, ReadsAndWritesGoThroughThePageTables) {
  auto unit = NewMemoryManagementUnit();
  auto low = Ram("low", 0, 512);
  auto high = Ram("high", 512, 512);
  unit->Register(low);
  unit->Register(high);
  // The end page is exclusive: 0 to 2 sets pages 0 and 1, which are the 512 addresses of the low
  // block.
  unit->SetBankREAD(0, 2, low);
  unit->SetBankWRITE(0, 2, low);
  EXPECT_EQ(unit->LastMem, low);
  // A false condition picks the last argument and a true one the block before it. The arguments
  // are swapped between the two calls, so both end up mapping the high block on pages 2 and 3.
  unit->FillBanksREAD(false, 2, 4, low, high);
  unit->FillBanksWRITE(true, 2, 4, high, low);
  EXPECT_EQ(unit->LastMem, high);

  uint64_t v = 42;
  EXPECT_TRUE(unit->Do(300, MA_WRITE, v));
  EXPECT_EQ(low->DirectRead(300), 42u);
  v = 43;
  // Address 600 is on page 2. The high block starts at 512, so the word lands at offset 600 - 512
  // = 88.
  EXPECT_TRUE(unit->Do(600, MA_WRITE, v));
  EXPECT_EQ(high->DirectRead(88), 43u);
  v = 0;
  EXPECT_TRUE(unit->Do(600, MA_READ, v));
  EXPECT_EQ(v, 43u);
  // A page mapped to a block that does not claim the address is not handled.
  unit->PageSetREAD(5, low);
  // Address 1280 is past the 512 addresses of the low block. The page table only chooses the
  // candidate; the block still checks its own range.
  EXPECT_FALSE(unit->Do(5 * 256, MA_READ, v));
  // A read-only block refuses writes.
  low->WriteOk = false;
  v = 1;
  EXPECT_FALSE(unit->Do(300, MA_WRITE, v));
  EXPECT_EQ(low->DirectRead(300), 42u);
  EXPECT_THROW(unit->PageSetREAD(256, low), Abort);
  // The exclusive end 257 would take in page 256, one past the table.
  EXPECT_THROW(unit->SetBankWRITE(250, 257, low), Abort);
}

TEST(MemoryManagementUnit, AZeroReadAtAnIOPageStartIsTheChipsIdleValue) {
  auto unit = NewMemoryManagementUnit();
  // Seven pages, 193 to 199, all holding zero words, so a change in the value read comes from the
  // unit and not from the block.
  auto io = Ram("io", 193 * 256, 7 * 256);
  unit->Register(io);
  unit->SetBankREAD(193, 200, io);
  struct Case {
    int64_t addr;
    bool chip;
    uint64_t want;
  };
  for (auto c : std::vector<Case>{{193 * 256, false, 0},
                                  {193 * 256, true, 96},
                                  {199 * 256, true, 96},
                                  {193 * 256 + 1, true, 0},
                                  {200 * 256, true, 9}}) {  // page 200 has no block and is not I/O
    // Only the presence of a block with this label matters, as it has no range of its own.
    // Registering it again replaces it, and unregistering it in the first case, where it is
    // absent, does nothing.
    if (c.chip)
      unit->Register(Block("apple2iochip"));
    else
      unit->Unregister("apple2iochip");
    // Starting from 9 separates a read that returned 0 from one that left the value untouched, as
    // happens on page 200.
    uint64_t v = 9;
    (void)unit->Do(c.addr, MA_READ, v);
    EXPECT_EQ(v, c.want) << c.addr << " " << c.chip;
  }
  // Index 256 is the start of page 194, because the block begins at page 193. The chip block is
  // still registered from the last case, so only the non-zero word keeps the 5 from becoming 96.
  io->mcb->Write(256, 5);  // a non-zero value is left alone
  uint64_t v = 0;
  EXPECT_TRUE(unit->Do(194 * 256, MA_READ, v));
  EXPECT_EQ(v, 5u);
}

TEST(MemoryManagementUnit, RegistrationKeepsThePageCaches) {
  auto unit = NewMemoryManagementUnit();
  auto ram = Ram("ram", 0, 4096);
  unit->Register(ram);
  // 4096 addresses divided by 256 per page gives the pages 0 to 15.
  for (int p = 0; p < 16; p++) ASSERT_EQ(unit->CacheGet(p), std::vector<MemoryBlockRef>{ram}) << p;
  EXPECT_TRUE(unit->CacheGet(16).empty());

  auto ram2 = Ram("ram", 0, 4096);
  unit->Register(ram2);
  ASSERT_EQ(unit->m, std::vector<MemoryBlockRef>{ram2});
  for (int p = 0; p < 16; p++) EXPECT_EQ(unit->CacheGet(p), std::vector<MemoryBlockRef>{ram2});

  // A replacement over fewer pages leaves the others.
  unit->Register(Ram("ram", 0, 256));
  // The replaced block must also leave pages 1 to 15, which the new one does not cover; otherwise
  // those lists would keep a block the unit no longer has.
  EXPECT_EQ(unit->CacheGet(0).size(), 1u);
  EXPECT_TRUE(unit->CacheGet(1).empty());

  struct Case {
    int64_t base, size;
    int first, last;  // -1: no page
  };
  // Page numbers wrap at 256: 0x10000 is page 256 and lands on page 0. With size 0x200 at 0xFF00
  // the range runs from page 255 to page 256, so its last page would come before its first and it
  // enters no list. A negative start or a zero size gives none either.
  for (auto c : std::vector<Case>{{0xFF00, 0x100, 255, 255},
                                  {0xFF00, 0x200, -1, -1},  // wraps past page 255
                                  {0x10000, 0x100, 0, 0},
                                  {-256, 512, -1, -1},
                                  {0x1234, 0, -1, -1}}) {
    auto u = NewMemoryManagementUnit();
    u->Register(Ram("b", c.base, std::max<int64_t>(c.size, 1)));
    if (c.size == 0) {
      // The one-word block registered above has already entered a page list, so the zero-size case
      // needs a new unit. Size is set to 0 only after Ram has built its chunk.
      u = NewMemoryManagementUnit();
      auto b = Ram("b", c.base, 1);
      b->Size = 0;
      u->Register(b);
    }
    for (int p = 0; p < MMUPageCount; p++) {
      bool in = c.first >= 0 && p >= c.first && p <= c.last;
      EXPECT_EQ(u->CacheGet(p).size(), in ? 1u : 0u) << c.base << " page " << p;
    }
  }
  EXPECT_THROW((void)unit->CacheGet(-1), Abort);
  EXPECT_THROW(unit->CacheAdd(256, ram), Abort);
  unit->ClearCache();
  EXPECT_TRUE(unit->CacheGet(0).empty());
}

TEST(MemoryManagementUnit, UnregisterAndTheCacheOperationsActOnTheLastOfALabel) {
  struct Case {
    std::vector<std::string> labels;
    std::string remove;
    std::vector<std::string> left;
  };
  for (const auto& c : std::vector<Case>{{{"a", "b", "c"}, "a", {"b", "c"}},
                                         {{"a", "b", "c"}, "b", {"a", "c"}},
                                         {{"a", "b", "c"}, "c", {"a", "b"}},
                                         {{"a", "b", "c"}, "x", {"a", "b", "c"}}}) {
    auto unit = NewMemoryManagementUnit();
    // All the blocks share page 0, so that page's cache list must match the unit's own list in
    // content and order.
    for (const auto& l : c.labels) unit->Register(Ram(l, 0, 256));
    unit->Unregister(c.remove);
    std::vector<std::string> left, cached;
    for (const auto& b : unit->m) left.push_back(b->Label);
    for (const auto& b : unit->CacheGet(0)) cached.push_back(b->Label);
    EXPECT_EQ(left, c.left) << c.remove;
    EXPECT_EQ(cached, c.left) << c.remove;
  }

  auto unit = NewMemoryManagementUnit();
  auto a1 = Ram("a", 0, 1), b = Ram("b", 0, 1), a2 = Ram("a", 0, 1), a3 = Ram("a", 0, 1);
  unit->CacheAdd(7, a1);
  unit->CacheAdd(7, b);
  unit->CacheAdd(7, a1);  // replaces, does not append
  EXPECT_EQ(unit->CacheGet(7), (std::vector<MemoryBlockRef>{a1, b}));
  // Pushed straight into the list, because CacheAdd replaces by label and would not leave two
  // blocks called "a".
  unit->cache[7].push_back(a2);
  unit->CacheAdd(7, a3);  // the last "a" is the one replaced
  EXPECT_EQ(unit->CacheGet(7), (std::vector<MemoryBlockRef>{a1, b, a3}));
  // Removal goes by label, not by pointer: although a1 is passed, it is a3, the last "a", that
  // goes, and a1 stays.
  unit->CacheRemove(7, a1);
  EXPECT_EQ(unit->CacheGet(7), (std::vector<MemoryBlockRef>{a1, b}));
  unit->CacheRemove(7, Ram("zz", 0, 1));
  EXPECT_EQ(unit->CacheGet(7).size(), 2u);
}

TEST(MemoryManagementUnit, ClaimedPerFlagAndAction) {
  struct Case {
    bool r, w;
    int64_t addr;
    MemoryAction action;
    bool want;
  };
  // The block answers for 100 to 149, so 150 is the first address past it. MA_ANY is not claimed
  // even with both flags set.
  for (auto c : std::vector<Case>{{true, false, 100, MA_READ, true},
                                  {true, false, 100, MA_WRITE, false},
                                  {false, true, 100, MA_WRITE, true},
                                  {false, true, 100, MA_READ, false},
                                  {true, true, 100, MA_ANY, false},
                                  {true, true, 99, MA_READ, false},
                                  {true, true, 100 + 50, MA_READ, false},
                                  {true, true, 149, MA_WRITE, true}}) {
    auto b = Ram("b", 100, 50);
    b->ReadOk = c.r;
    b->WriteOk = c.w;
    EXPECT_EQ(b->Claimed(c.addr, c.action), c.want) << c.r << c.w << " " << c.addr;
  }
}

TEST(MemoryManagementUnit, AbsoluteTranslatesThroughMuxAndDevice) {
  struct Case {
    int64_t mux;
    bool force, device;
    int64_t addr;
    std::pair<int64_t, bool> want;
  };
  const int64_t g = KELBRIN_MEMORY_SIZE;  // the block's slot base
  // With a device, the result is GlobalBase plus the address unless a mux applies; then it is
  // GlobalBase + MuxBase + (address - Base). For 0x1010 and mux 0x8000 that gives g + 0x8000 +
  // 0x10. A MuxBase of 0 means no mux unless ForceMux is set, which yields g + 0x10. Without a
  // device the chunk's own address counts and both mux fields are ignored.
  for (auto c : std::vector<Case>{
           {0, false, true, 0x1010, {g + 0x1010, true}},
           {0x8000, false, true, 0x1010, {g + 0x8010, true}},
           {0, true, true, 0x1010, {g + 0x0010, true}},
           {0, false, false, 0x1010, {5000 + 0x10, true}},      // the chunk's own address
           {0x8000, true, false, 0x1010, {5000 + 0x10, true}},  // no device: no mux
           {0, false, true, 0x0FFF, {0x0FFF, false}},
           {0, false, true, 0x2000, {0x2000, false}},
       }) {
    auto b = Ram("b", 0x1000, 0x1000, 0, 5000);
    b->GlobalBase = g;
    b->MuxBase = c.mux;
    b->ForceMux = c.force;
    if (c.device) b->mr = std::make_shared<FakeMappable>();
    EXPECT_EQ(b->Absolute(c.addr, MA_READ), c.want) << c.mux << c.force << c.device << c.addr;
    auto unit = NewMemoryManagementUnit();
    // Pages 0x10 to 0x1F match the block's range exactly, so the unit gives the block's own
    // answers. Nothing is mapped for writing, so the write translation below fails for every case.
    unit->SetBankREAD(0x10, 0x20, b);
    EXPECT_EQ(unit->Absolute(c.addr, MA_READ), c.want);
    EXPECT_EQ(unit->Absolute(c.addr, MA_WRITE), (std::pair<int64_t, bool>{c.addr, false}));
  }
}

TEST(MemoryManagementUnit, StatesAreTextAndABadOneChangesNothing) {
  auto lc = Ram("lc", 0, 256);
  struct Case {
    std::string state;
    bool active, r, w;
  };
  for (const auto& c : std::vector<Case>{{"r", true, true, false},
                                         {"w", true, false, true},
                                         {"rw", true, true, true},
                                         {"off", false, false, false}}) {
    ASSERT_TRUE(lc->SetState(c.state).has_value());
    EXPECT_EQ(lc->Active, c.active);
    EXPECT_EQ(lc->ReadOk, c.r);
    EXPECT_EQ(lc->WriteOk, c.w);
    EXPECT_EQ(lc->GetState(), c.state);
  }
  // An active block that permits neither reading nor writing has no state text of its own and
  // reports "off".
  lc->Active = true;
  lc->ReadOk = lc->WriteOk = false;
  EXPECT_EQ(lc->GetState(), "off");
  // Puts the block in state "w", so that a refused change which still altered a flag would show.
  lc->WriteOk = true;
  auto bad = lc->SetState("x");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Message, "invalid state: x for lc");
  EXPECT_EQ(lc->GetState(), "w");

  auto unit = NewMemoryManagementUnit();
  unit->Register(lc);
  unit->Register(Ram("main", 0, 256));
  unit->BuildDefaultMap();
  EXPECT_EQ(unit->GetDefaultMap(), (MemoryManagementUnit::StateMap{{"lc", "w"}, {"main", "rw"}}));
  // The map is ordered by label, so "lc" comes before "main". Its valid "off" must not be applied,
  // which means the states are checked before the first one is set. The bad text for "ghost" does
  // not count, as no such block exists.
  auto refused = unit->SetMap({{"lc", "off"}, {"main", "up"}, {"ghost", "nonsense"}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().Message, "invalid state: up for main");
  EXPECT_EQ(lc->GetState(), "w");  // none applied
  ASSERT_TRUE(unit->SetMap({{"lc", "off"}, {"main", "r"}, {"ghost", "nonsense"}}).has_value());
  EXPECT_EQ(lc->GetState(), "off");
  EXPECT_EQ(unit->Get("main")->GetState(), "r");
}

TEST(MemoryManagementUnit, ModesByLabel) {
  auto unit = NewMemoryManagementUnit();
  auto a = Ram("a", 0, 256), b = Ram("b", 0, 256), c = Ram("c", 0, 256);
  for (auto& x : {a, b, c}) unit->Register(x);
  unit->DisableBlocks({"a", "ghost"});
  unit->DisableWrite({"b"});
  unit->SetMode("c", false, true);
  EXPECT_FALSE(unit->IsEnabled("a"));
  // The read flag of "a" is still set; being readable needs the flag and an active block.
  EXPECT_FALSE(unit->IsReadable("a"));  // inactive
  EXPECT_TRUE(unit->IsReadable("b"));
  EXPECT_FALSE(unit->IsWritable("b"));
  EXPECT_FALSE(unit->IsEnabled("ghost"));
  EXPECT_EQ(unit->GetActiveBlocks(MA_READ), std::vector<MemoryBlockRef>{b});
  EXPECT_EQ(unit->GetActiveBlocks(MA_WRITE), std::vector<MemoryBlockRef>{c});
  EXPECT_TRUE(unit->GetActiveBlocks(MA_ANY).empty());
  // Disabling left the read and write flags alone, so "a" becomes writable again just by being
  // enabled.
  unit->EnableBlocks({"a"});
  unit->EnableWrite({"b"});
  unit->DisableRead({"a"});
  unit->EnableRead({"c"});
  EXPECT_EQ(unit->GetActiveBlocks(MA_READ), (std::vector<MemoryBlockRef>{b, c}));
  EXPECT_EQ(unit->GetActiveBlocks(MA_WRITE), (std::vector<MemoryBlockRef>{a, b, c}));
  unit->PageSetWRITE(4, a);
  auto table = unit->GetMappedBlocks(MA_WRITE);
  ASSERT_EQ(table.size(), 256u);
  // The span points into the unit's own array: later page changes show through it, and it must not
  // outlive the unit.
  EXPECT_EQ(table.data(), unit->PageWRITE.data());  // the table itself
  EXPECT_EQ(table[4], a);
  EXPECT_TRUE(unit->GetMappedBlocks(MA_ANY).empty());
}

TEST(MemoryManagementUnit, ListenersRunInOrderAndMayTakeTheAccess) {
  auto unit = NewMemoryManagementUnit();
  auto ram = Ram("ram", 0, 256);
  unit->Register(ram);
  unit->SetBankWRITE(0, 1, ram);
  auto taker = std::make_shared<Recorder>(true, false);
  unit->RegisterListener(Listener("take", MA_ANY, 0, 255, taker));
  uint64_t v = 77;
  // A listener that refuses the memory access makes Do return true, as if a block had handled the
  // write.
  EXPECT_TRUE(unit->Do(10, MA_WRITE, v));
  EXPECT_EQ(ram->DirectRead(10), 0u);  // the block was not touched
  EXPECT_FALSE(unit->NoListeners);

  // The first listener passes the access on; the second stops the chain and takes it.
  auto unit2 = NewMemoryManagementUnit();
  auto first = std::make_shared<Recorder>(true, true);
  auto stopper = std::make_shared<Recorder>(false, false);
  auto never = std::make_shared<Recorder>(true, true);
  auto reads = std::make_shared<Recorder>(true, true);
  unit2->RegisterListener(Listener("first", MA_WRITE, 5, 15, first));
  unit2->RegisterListener(Listener("reads", MA_READ, 0, 255, reads));
  unit2->RegisterListener(Listener("stop", MA_ANY, 10, 10, stopper));
  unit2->RegisterListener(Listener("never", MA_ANY, 0, 255, never));
  // At address 10 "first" passes the write on, "reads" is skipped for its type, and "stop" ends
  // the chain before "never". No block is mapped here, so the true result comes from the listeners
  // alone.
  EXPECT_TRUE(unit2->Do(10, MA_WRITE, v));
  EXPECT_EQ(first->seen.size(), 1u);
  EXPECT_EQ(stopper->seen.size(), 1u);
  EXPECT_TRUE(never->seen.empty());
  EXPECT_TRUE(reads->seen.empty());
  // "first" ends at 15 and "stop" covers only 10, so this time "never" is reached and lets the
  // access through.
  EXPECT_FALSE(unit2->Do(16, MA_WRITE, v));  // outside both ranges: on to the (empty) tables
  EXPECT_EQ(first->seen.size(), 1u);
  EXPECT_EQ(never->seen.size(), 1u);
}

TEST(MemoryManagementUnit, HeatMapCountsAndCools) {
  auto unit = NewMemoryManagementUnit();
  auto ram = Ram("ram", 0, 4096, 0);
  unit->Register(ram);
  unit->SetBankREAD(0, 16, ram);
  unit->SetBankWRITE(0, 16, ram);
  // Also stores the mode in the process-wide settings for slot 0, which the next check reads.
  unit->SetHeatMapMode(0, settings::HMMain, 0);
  EXPECT_EQ(settings::HeatMap[0].load(), settings::HMMain);
  uint64_t v = 0;
  (void)unit->Do(3 * 256 + 1, MA_READ, v);
  (void)unit->Do(3 * 256 + 2, MA_READ, v);
  (void)unit->Do(3 * 256 + 3, MA_WRITE, v);
  // Two reads in the low nibble and one write in the high nibble.
  EXPECT_EQ(unit->HeatMap[3], 0x12);
  unit->CoolHeatmap();
  // Cooling takes the read count from 2 to 1 but leaves a count of 1 alone, so a page that was
  // touched stays visible.
  EXPECT_EQ(unit->HeatMap[3], 0x11);
  unit->CoolHeatmap();
  EXPECT_EQ(unit->HeatMap[3], 0x11);
  // Starts from one write already counted. The count must stop at 15 without spilling into the
  // read nibble, which stays at 1.
  for (int i = 0; i < 40; i++) (void)unit->Do(3 * 256, MA_WRITE, v);
  EXPECT_EQ(unit->HeatMap[3], 0xF1);  // saturates at 15
  unit->SetHeatMapMode(0, settings::HMOff, 0);
  EXPECT_EQ(unit->HeatMap[3], 0);
  EXPECT_THROW(unit->SetHeatMapMode(1, settings::HMMain, 0), Abort);
  // The setting outlives this unit, so it is put back to off for whatever runs next.
  settings::HeatMap[0] = settings::HMOff;

  // (mode, bank, type, CPURead, page, address) → byte touched and its value after one read
  // and one write.
  struct Case {
    settings::HeatMapMode mode;
    int type;
    bool cpu;
    int64_t addr;
    int byte;  // -1: nothing
    uint8_t want;
  };
  // Page 5, offset 9. The whole-map modes count under the page number, 5; the bank modes count
  // under the offset, 9, and only while the page equals HeatMapBank.
  const int64_t a = 5 * 256 + 9;
  for (auto c : std::vector<Case>{
           {settings::HMOff, 0, false, a, -1, 0},
           {settings::HMMain, 0, false, a, 5, 0x11},
           {settings::HMMain, 1, false, a, -1, 0},
           {settings::HMAux, 1, false, a, 5, 0x11},
           {settings::HMAux, 0, false, a, -1, 0},
           {settings::HMMainBank, 0, false, a, 9, 0x11},
           {settings::HMMainBank, 0, false, 6 * 256 + 9, -1, 0},  // another page
           {settings::HMMainBank, 1, false, a, -1, 0},
           {settings::HMAuxBank, 2, false, a, 9, 0x11},
           {settings::HMAuxBank, 0, false, a, -1, 0},
           {settings::HMExecCombined, 0, true, a, 5, 0x01},  // reads only, low nibble
           {settings::HMExecCombined, 1, true, a, 5, 0x10},
           {settings::HMExecCombined, 2, true, a, -1, 0},
           {settings::HMExecCombined, 0, false, a, -1, 0},
       }) {
    auto u = NewMemoryManagementUnit();
    // Sets the fields directly instead of calling SetHeatMapMode, which would change the
    // process-wide setting as well.
    u->HeatMapMode = c.mode;
    u->HeatMapBank = 5;
    u->CPURead = c.cpu;
    // One read and one write give 0x11 in the ordinary modes. In HMExecCombined the write adds
    // nothing and the nibble tells the type instead: type 0 read by the CPU gives 0x01 and type 1
    // gives 0x10.
    u->HeatMapRead(c.addr, c.addr / 256, c.type);
    u->HeatMapWrite(c.addr, c.addr / 256, c.type);
    for (int i = 0; i < MMUPageCount; i++)
      EXPECT_EQ(u->HeatMap[i], i == c.byte ? c.want : 0)
          << c.mode << " type " << c.type << " " << i;
  }
}

TEST(MemoryManagementUnit, DiagnosticsOnlyUnderVerbose) {
  auto unit = NewMemoryManagementUnit();
  auto ram = Ram("ram", 0, 256);
  unit->Register(ram);
  unit->Register(Ram("rom", 0, 256));
  // Makes the two halves of the dump differ: "rom" appears under reads only.
  unit->Get("rom")->WriteOk = false;
  {
    // Scoped so that its destructor has removed the sink and restored the switch before the second
    // capture is set up.
    VerboseCapture quiet(false);
    unit->DumpMap();
    unit->BuildDefaultMap();
    EXPECT_EQ(quiet.text, "");
  }
  VerboseCapture loud(true);
  unit->DumpMap();
  const std::string edge = "+------------------------------+\n";
  // No block has been put in a page table, so the dump lists the active blocks by their flags and
  // not by what is mapped.
  EXPECT_EQ(loud.text, edge + "|MEMORY READ                   |\n" + edge +
                           "| ram                          |\n" +
                           "| rom                          |\n" + edge + "\n" + edge +
                           "| MEMORY WRITE                 |\n" + edge +
                           "| ram                          |\n" + edge);
  loud.text.clear();
  unit->BuildDefaultMap();
  EXPECT_EQ(loud.text, "Default: ram ~~> [rw]\nDefault: rom ~~> [r]\n");
  loud.text.clear();
  // The overflow report is built and dropped.
  auto b = Block("small");
  // Two words fit and two overflow; the overflow must produce no verbose text even with the switch
  // on.
  b->Size = 2;
  std::vector<uint64_t> data{1, 2, 3, 4};
  b->InitMemory(data);
  EXPECT_EQ(b->DirectRead(0), 0u);  // the new block has no chunk to keep words in
  auto rom = Block("rom");
  rom->Base = 0x100;
  rom->Size = 2;
  auto chunk = NewWordChunk(4);
  StoreWord(*chunk, 1, 9);
  rom->InitROM(chunk);
  EXPECT_EQ(rom->DirectRead(1), 9u);
  // GlobalBase is 0 here, so the chunk starts at Base alone.
  EXPECT_EQ(rom->mcb->GlobalAddressOf(0), 0x100);
  EXPECT_EQ(loud.text, "");
  // The end address printed is inclusive: 0 + 256 - 1 is $00ff.
  EXPECT_EQ(ram->String(), "ram@$0000:$00ff (read: true, write true, active: true)");
}

TEST(MemoryManagementUnit, FirmwareAnswersWhenThereIsNoDevice) {
  // Adds 1000 to the offset on reads and keeps the last write, which shows that firmware gets
  // offsets relative to Base: 0x205 - 0x200 = 5 reads as 1005.
  struct Rom : Firmware {
    int64_t FirmwareExec(int64_t, int64_t&, int64_t&, int64_t&, int64_t&, int64_t&,
                         int64_t&) override {
      return 0;
    }
    uint64_t FirmwareRead(int64_t offset) override { return 1000 + static_cast<uint64_t>(offset); }
    void FirmwareWrite(int64_t offset, uint64_t value) override { written = {offset, value}; }
    int64_t GetID() override { return 1; }
    std::pair<int64_t, uint64_t> written{};
  };
  auto fw = std::make_shared<Rom>();
  auto b = Ram("fw", 0x200, 0x100);
  b->fr = fw;
  uint64_t v = 0;
  EXPECT_TRUE(b->Do(0x205, MA_READ, v));
  EXPECT_EQ(v, 1005u);
  v = 3;
  EXPECT_TRUE(b->Do(0x206, MA_WRITE, v));
  EXPECT_EQ(fw->written, (std::pair<int64_t, uint64_t>{6, 3}));
  // The block has real memory behind it, so a write that reached both the firmware and the words
  // would show here.
  EXPECT_EQ(b->DirectRead(6), 0u);
}

}  // namespace
}  // namespace gq::memory
