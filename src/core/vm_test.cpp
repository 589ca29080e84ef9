/*
 * Drives a slot through its whole life against fake services and checks what a machine profile
 * leaves behind. A profile comes either from NewVM by name or from YAML text that MakeFakeVM
 * stores in the fake assets and loads itself; both paths return the slot with the load status. The
 * tests then read the results from the slot's layer lists, the process-wide settings, the memory
 * map and the calls the fake services recorded. Because the settings and the warm-start flag
 * outlive a slot, the fixture restores them between tests, and values are seeded before a load so
 * that a change can be told from a default.
 */
#include "core/vm.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <any>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/hardware/machine_spec.h"
#include "core/memory/memory_map.h"
#include "core/memory/mmu.h"
#include "core/memory/region.h"
#include "core/memory/testing/testutil.h"
#include "core/producer.h"
#include "core/settings/layers/layers.h"
#include "core/settings/settings.h"
#include "core/settings/slot_state.h"
#include "core/settings/text.h"
#include "core/settings/text_memory.h"
#include "core/testing/slot_testutil.h"
#include "core/types/retro/cube_screen.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/screen/memory_publisher.h"
#include "core/types/screen/text_buffer.h"
#include "core/types/screen/wide_text_buffer.h"
#include "log/log.h"

namespace gq::core {
namespace {

using testsupport::SlotKeeper;
using testsupport::SlotServicesScope;
using testsupport::SlotSettings;
using testsupport::TestFont;
using testsupport::TestInterpreter;
using testsupport::TestServices;

// Profiles by name, as the embedded assets would hold them under "profile/".
class FakeAssets : public hardware::AssetReader {
 public:
  // Adding "test.yaml" stores the key "profile/test.yaml". A second Add under the same name
  // replaces the text, which lets one test load several profiles in turn.
  void Add(const std::string& name, std::string yaml) {
    files_["profile/" + name] = std::move(yaml);
  }
  // Takes the full key including the prefix; an unknown name is an error result, not an empty
  // text.
  Result<std::string> Asset(std::string_view name) const override {
    auto it = files_.find(std::string(name));
    if (it == files_.end()) return Fail("asset not found: " + std::string(name));
    return it->second;
  }
  Result<std::vector<std::string>> AssetDir(std::string_view) const override { return {}; }

 private:
  std::map<std::string, std::string> files_;
};

// Notes every screen the slot asks the services for, with the warm-start flag at that moment.
class RecordingServices : public TestServices {
 public:
  // Returning no screen is enough here, since the recorded line is the whole result. A null region
  // is written as "-" with size -1, so it can't be mistaken for an unlabelled or empty one.
  std::shared_ptr<types::TextBuffer> NewTextBufferMapped(
      bool linear, int64_t base, int64_t csize, std::shared_ptr<memory::MappedRegion> region,
      interfaces::InterpretablePtr publisher) override {
    Record(fmt::format("text linear={} base={:#x} csize={} label={} size={} warm={} publisher={}",
                       linear, base, csize, region ? region->GetLabel() : "-",
                       region ? region->GetSize() : -1, memory::WarmStart.load(),
                       publisher != nullptr));
    return nullptr;
  }
  std::shared_ptr<types::VectorBuffer> NewVectorBufferMapped(int slot, bool temporary,
                                                             const types::VideoPalette&) override {
    Record(fmt::format("vector slot={} temporary={}", slot, temporary));
    return nullptr;
  }
  // A missing block prints as -1, which keeps it apart from a block of size 0, the value
  // ScreensByKindAndFormat expects.
  std::shared_ptr<types::CubeScreen> NewCubeScreen(
      int64_t base, int64_t size, std::shared_ptr<memory::MemoryControlBlock> block) override {
    Record(fmt::format("cube base={:#x} size={} block={}", base, size, block ? block->Size : -1));
    return nullptr;
  }
  // Hands out a copy taken under the lock, so the caller can compare it while another thread still
  // records.
  std::vector<std::string> Screens() const {
    std::lock_guard lock(mu_);
    return screens_;
  }

 private:
  // Locked because a load may ask for screens from more than one thread.
  void Record(std::string s) {
    std::lock_guard lock(mu_);
    screens_.push_back(std::move(s));
  }
  mutable std::mutex mu_;
  std::vector<std::string> screens_;
};

// Puts back the settings a profile load writes; breaks the slot-interpreter reference cycle of
// every slot the test made.
class VMTest : public ::testing::Test {
 protected:
  void SetUp() override { memory::WarmStart = false; }

  void TearDown() override {
    slots_.Release();
    memory::WarmStart = false;
    log::SetLogSink(nullptr);
  }

  std::shared_ptr<VM> Keep(std::shared_ptr<VM> vm) { return slots_.Keep(std::move(vm)); }

  // The slot is kept even when the load failed, since NewVM then still returns one and its
  // interpreter cycle needs breaking too.
  std::pair<std::shared_ptr<VM>, Status> MakeVM(const std::string& spec) {
    auto [vm, st] = NewVM(0, ram_, nullptr, spec, VMModeInterpreter);
    Keep(vm);
    return {vm, st};
  }

  // A slot built as NewVM builds it, with the profile read from the fake assets.
  std::pair<std::shared_ptr<VM>, Status> MakeFakeVM(const std::string& yaml) {
    // The text must be in the assets before LoadSpec runs. A failed load still returns the slot,
    // with its interpreter already set.
    assets_.Add("test.yaml", yaml);
    auto vm = Keep(std::make_shared<VM>(0, ram_, nullptr));
    vm->SetInterpreter(vm->CreateInterpreter(
        0, "main", interfaces::GetSlotServices()->NewDialectLogo(), "test.yaml"));
    Status st = vm->LoadSpec("test.yaml", &assets_);
    return {vm, st};
  }

  // Unset positions become "", so a list can be compared with a vector of 16 strings. A layer
  // whose own identifier is empty looks the same, and needs a separate null check.
  static std::vector<std::string> IDs(const interfaces::LayerList& list) {
    std::vector<std::string> ids;
    for (const auto& l : list) ids.push_back(l ? l->GetID() : "");
    return ids;
  }

  // Members are destroyed in reverse order: the slot keeper goes first, then the assets, the
  // memory map and the services, and these saved settings last, after everything that might still
  // write to them.
  SlotSettings saved_;
  SlotServicesScope scope_;
  memory::MemoryMapRef ram_ = memory::NewMemoryMap();
  FakeAssets assets_;

 private:
  SlotKeeper slots_;
};

// Builds one YAML list entry with its newline, so calls can be joined after "layers:". The doubled
// braces are fmt escapes for single ones. The base serves both the layer and its only block:
// ("LOW3", 3, "0x3C000") gives index 3 with 0x1400 bytes at 0x3C000.
std::string WideLayer(const std::string& id, int index, const std::string& base) {
  return fmt::format(
      "  - {{id: {}, index: {}, type: 2, format: 19, active: 1, base: {}, blocks: [{{base: {}, "
      "size: 0x1400}}]}}\n",
      id, index, base, base);
}

// Both lists have 16 fixed positions, and a layer sits at its index rather than being packed, so
// the unnamed positions must stay empty.
TEST_F(VMTest, DefaultProfileBuildsItsLayersAtTheirRecordAddresses) {
  auto [vm, st] = MakeVM("apple2e-en.yaml");
  ASSERT_TRUE(st) << st.error().What();
  EXPECT_EQ(vm->SpecFile, "apple2e-en.yaml");

  auto [hud, gfx] = vm->GetLayers();
  std::vector<std::string> wantHUD(16), wantGFX(16);
  wantHUD[0] = "TEXT", wantHUD[1] = "MONI", wantHUD[2] = "TXT2", wantHUD[3] = "CTRL";
  wantHUD[4] = "OOSD", wantGFX[0] = "VCTR";
  EXPECT_EQ(IDs(hud), wantHUD);
  EXPECT_EQ(IDs(gfx), wantGFX);
  EXPECT_EQ(IDs(vm->GetHUDLayerSet()), wantHUD);
  EXPECT_EQ(IDs(vm->GetGFXLayerSet()), wantGFX);

  for (int i = 0; i < 5; i++) {
    SCOPED_TRACE(hud[i]->GetID());
    // Records lie 256 apart in position order: CTRL at position 3 is expected at the HUD base plus
    // 768.
    EXPECT_EQ(hud[i]->Base, types::KELBRIN_HUD_BASE + 256 * i);
    EXPECT_TRUE(hud[i]->GetDirty());
    EXPECT_EQ(hud[i]->GetSubFormat(), types::LSF_FREEFORM);
    EXPECT_NE(hud[i]->GetControlWide(), nullptr);
  }
  EXPECT_EQ(gfx[0]->Base, types::KELBRIN_GFX_BASE);
  // The turtle screen is built beside the text screens, on another thread.
  EXPECT_NE(gfx[0]->GetVControl(), nullptr);
  EXPECT_TRUE(hud[0]->GetActive());
  EXPECT_FALSE(hud[1]->GetActive());

  // Lookups: exact identifiers of the right kind only.
  struct Case {
    std::string id;
    bool hud, gfx;
  };
  // "VCTR" exists only as a graphics layer, so the HUD lookup must miss it. "text" proves that
  // case matters, and the empty identifier must not match an unset position.
  for (const Case& c :
       {Case{"TEXT", true, false}, Case{"OOSD", true, false}, Case{"VCTR", false, true},
        Case{"HGR1", false, false}, Case{"text", false, false}, Case{"", false, false}}) {
    SCOPED_TRACE(c.id);
    auto [h, hok] = vm->GetHUDLayerByID(c.id);
    auto [g, gok] = vm->GetGFXLayerByID(c.id);
    EXPECT_EQ(hok, c.hud);
    EXPECT_EQ(gok, c.gfx);
    EXPECT_EQ(h != nullptr, c.hud);
    if (hok) {
      EXPECT_EQ(h->GetID(), c.id);
    }
    if (gok) {
      EXPECT_EQ(g->GetID(), c.id);
    }
  }

  // The settings store's layer tables hold the very same records.
  EXPECT_EQ(layers::HUDSpecs.Get().at(0), hud);
  EXPECT_EQ(layers::GFXSpecs.Get().at(0), gfx);

  // The interpreter is bound to the slot and its layer lookups reach the slot's layers.
  auto e = scope_.Services->LastInterpreter();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(vm->GetInterpreter(), e);
  EXPECT_EQ(e->BoundVM(), vm);
  EXPECT_TRUE(e->GetHUDLayerByID("MONI").second);

  // Every text screen, whichever thread built it before the interpreter was made, publishes to
  // the interpreter.
  for (int i = 0; i < 5; i++) {
    SCOPED_TRACE(hud[i]->GetID());
    const auto screen = hud[i]->GetControlWide();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->Int, nullptr);
    // Each screen writes to its own address, 1000 to 1004, so the call recorded for one screen
    // can't satisfy the check for another.
    screen->Int->SetMemory(1000 + i, 7);
    EXPECT_TRUE(e->Called("SetMemory " + std::to_string(1000 + i) + " 7"));
  }
}

TEST_F(VMTest, WithLayerRunsTheActionOnlyOnAFoundLayer) {
  auto [vm, st] = MakeVM("apple2e-en.yaml");
  ASSERT_TRUE(st);
  std::vector<std::string> seen;
  auto note = [&](types::LayerSpecMapped& l) { seen.push_back(l.GetID()); };
  vm->WithHUDLayer("MONI", note);
  // VCTR is no HUD layer, so this adds nothing; the single "VCTR" in the expected list comes from
  // the graphics call below.
  vm->WithHUDLayer("VCTR", note);
  vm->WithGFXLayer("VCTR", note);
  vm->WithGFXLayer("HGR1", note);
  // TEXT does exist, so this reaches the case of a found layer with a null action, which must do
  // nothing.
  vm->WithHUDLayer("TEXT", nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"MONI", "VCTR"}));
}

TEST_F(VMTest, DefaultProfileWritesTheSlotSettings) {
  // Each value is set to the opposite of what the load should leave. Without this, the checks for
  // false, empty and null below would pass even if the load never touched these settings.
  settings::GlobalOverrides[0].Set({{"old", std::any(1)}});
  settings::FollowPoint[0].Set(std::make_shared<const settings::Vec3>(settings::Vec3{1, 2, 3}));
  settings::LogoSuspendRender[0] = true;
  settings::ForcePureBoot[0] = true;
  settings::PreventSuppressAlt[0] = true;
  // The font is taken from the profile only on a first boot, so the font checks below depend on
  // this flag.
  settings::FirstBoot[0] = true;

  auto [vm, st] = MakeVM("apple2e-en.yaml");
  ASSERT_TRUE(st);
  EXPECT_EQ(settings::SystemID[0].Get(), "apple2e-en");
  EXPECT_EQ(settings::SpecName[0].Get(), "Apple //e Enhanced");
  EXPECT_EQ(settings::CPUModel[0].Get(), "65C02");
  EXPECT_EQ(settings::CPUClock[0].load(), 1020484);
  EXPECT_EQ(settings::Font[0].Get(), "fonts/teletext.yaml");
  // The setting holds the font through its base type; the cast reaches the path the test font
  // remembers.
  auto font = std::dynamic_pointer_cast<TestFont>(settings::DefaultFont[0].Get());
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->Path, "fonts/teletext.yaml");
  // The profile's own font comes first, followed by its auxiliary list.
  EXPECT_EQ(settings::AuxFonts[0].Get(),
            (std::vector<std::string>{"fonts/teletext.yaml", "fonts/appleiifont.yaml",
                                      "fonts/appleiifancyfont.yaml", "fonts/appleiiscififont.yaml",
                                      "fonts/osdfont.yaml", "fonts/appleiialtairfont.yaml"}));
  EXPECT_FALSE(settings::ForcePureBoot[0].load());
  EXPECT_FALSE(settings::PreventSuppressAlt[0].load());
  EXPECT_TRUE(settings::GlobalOverrides[0].Get().empty());
  EXPECT_EQ(settings::FollowPoint[0].Get(), nullptr);
  EXPECT_FALSE(settings::LogoSuspendRender[0].load());
  // The member stays empty: the name goes to the setting.
  EXPECT_EQ(vm->SpecName, "");
}

// Each row loads a small profile with "kept.yaml" already in the Font setting, so that name
// surviving means the load left the font alone. Only a first boot with a font that exists replaces
// it, and a missing font is an error only when it would have been read.
TEST_F(VMTest, ProfileFlagsAndFontRules) {
  struct Case {
    std::string name;
    bool firstBoot;
    std::string font;  // empty: the profile names none
    bool fontMissing;
    bool wantOK;
    std::string wantFont;  // the Font setting afterwards
  };
  const Case cases[] = {
      {"first boot loads the font", true, "fonts/a.yaml", false, true, "fonts/a.yaml"},
      {"later boots keep the font", false, "fonts/a.yaml", false, true, "kept.yaml"},
      {"no font named", true, "", false, true, "kept.yaml"},
      {"missing font fails", true, "fonts/gone.yaml", true, false, "kept.yaml"},
      {"missing font unread on later boots", false, "fonts/gone.yaml", true, true, "kept.yaml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset in each round, because a first-boot row overwrites it and would spoil the next row.
    settings::Font[0].Set("kept.yaml");
    settings::FirstBoot[0] = c.firstBoot;
    scope_.Services->MissingFonts =
        c.fontMissing ? std::vector<std::string>{c.font} : std::vector<std::string>{};
    std::string yaml =
        "name: Tiny\nid: tiny\naltpassthrough: true\nallowdisklessboot: true\n"
        "auxfonts: [fonts/x.yaml]\n";
    if (!c.font.empty()) yaml += "font: " + c.font + "\n";
    auto [vm, st] = MakeFakeVM(yaml);
    EXPECT_EQ(st.has_value(), c.wantOK);
    if (!c.wantOK) {
      EXPECT_EQ(st.error().What(), "font not found: " + c.font);
    }
    EXPECT_EQ(settings::Font[0].Get(), c.wantFont);
    // Checked for the failing row as well: the two flags are written before the font is read, so
    // they hold even when the load ends there.
    EXPECT_TRUE(settings::ForcePureBoot[0].load());
    EXPECT_TRUE(settings::PreventSuppressAlt[0].load());
    if (c.wantOK) {
      // The profile's font entry keeps its place at the front on later boots too, when the Font
      // setting itself is untouched.
      EXPECT_EQ(settings::AuxFonts[0].Get(), (std::vector<std::string>{c.font, "fonts/x.yaml"}));
    } else {
      // The load ended at the font: no hardware, no layers.
      EXPECT_EQ(IDs(vm->GetHUDLayerSet()), std::vector<std::string>(16));
    }
  }
}

TEST_F(VMTest, DefaultProfileCreatesItsVoicesAndAFreshUnit) {
  auto [vm, st] = MakeVM("apple2e-en.yaml");
  ASSERT_TRUE(st);
  auto voices = scope_.Services->Voices();
  ASSERT_EQ(voices.size(), 64u);
  // Each recorded voice starts with its port number, so cutting at the first space and comparing
  // with the index proves that ports 0 to 63 were created in order, with no gap or duplicate.
  for (size_t i = 0; i < voices.size(); i++)
    EXPECT_EQ(voices[i].substr(0, voices[i].find(' ')), std::to_string(i)) << voices[i];
  EXPECT_EQ(voices[0], "0 tone WAVE=SAWTOOTH:VOLUME=1.0:ADSR=0,0,1,1");
  EXPECT_EQ(voices[1], "1 beep WAVE=SQUARE:VOLUME=1.0:ADSR=0,0,100,1");
  EXPECT_EQ(voices[63], "63 noise15 WAVE=NOISE:VOLUME=1.0:ADSR=0,0,1,1");

  auto first = ram_->GetBlockMapper(0);
  ASSERT_NE(first, nullptr);
  // Loading again forgets the old ports and installs a new unit.
  ASSERT_TRUE(vm->LoadSpec("apple2e-en.yaml"));
  // The count stays at 64 instead of growing to 128, which shows that the second load cleared the
  // first set.
  EXPECT_EQ(scope_.Services->Voices().size(), 64u);
  EXPECT_NE(ram_->GetBlockMapper(0), first);
}

// Puts a unit with one registered device and one interpreter region in place before the slot
// exists, then rebuilds and looks for traces of either.
TEST_F(VMTest, BuildHardwareRetiresTheOldUnitAndResetsTheNewOne) {
  auto old = memory::NewMemoryManagementUnit();
  auto device = std::make_shared<memory::testsupport::FakeMappable>();
  auto block = std::make_shared<memory::MemoryBlock>();
  block->Label = "ram";
  block->mr = device;
  old->Register(block);
  ram_->SetBlockMapper(0, old);
  // A region the interpreter mapped into the old machine does not survive the rebuild.
  ram_->MapInterpreterRegion(0, {0, 256},
                             std::make_shared<memory::testsupport::FakeMappable>("io"));

  auto vm = Keep(std::make_shared<VM>(0, ram_, nullptr));
  hardware::MachineSpec spec;
  // The ports are listed as 7 then 3 and the names as b then a, so the expected result holds only
  // if voices are created in profile order, without sorting.
  spec.Sonnetide = {{"b", "WAVE=SQUARE", 7}, {"a", "WAVE=NOISE", 3}};
  vm->BuildHardware(spec, true);
  // The old unit's device must be told exactly once that it is finished; zero would leave it
  // running and two would retire it twice.
  EXPECT_EQ(device->done, 1);
  // Looked up by label and by address, since the region has to vanish from both.
  EXPECT_FALSE(ram_->InterpreterMappableByLabel(0, "io").second);
  EXPECT_EQ(ram_->InterpreterMappableAtAddress(0, 0).first, nullptr);
  auto unit = ram_->GetBlockMapper(0);
  ASSERT_NE(unit, nullptr);
  EXPECT_NE(unit, old);
  // The spec names voices but no memory, so nothing may be registered in the new unit, least of
  // all the old "ram" block.
  EXPECT_TRUE(unit->m.empty());
  EXPECT_EQ(scope_.Services->Voices(),
            (std::vector<std::string>{"7 b WAVE=SQUARE", "3 a WAVE=NOISE"}));
}

// A profile with only a name and an identifier must load without error, and lookups, disabling and
// the settings tables must all cope with 16 unset positions.
TEST_F(VMTest, ProfileWithoutLayersGivesEmptyLists) {
  auto [vm, st] = MakeFakeVM("name: Bare\nid: bare\n");
  ASSERT_TRUE(st) << st.error().What();
  auto [hud, gfx] = vm->GetLayers();
  EXPECT_EQ(IDs(hud), std::vector<std::string>(16));
  EXPECT_EQ(IDs(gfx), std::vector<std::string>(16));
  EXPECT_FALSE(vm->GetHUDLayerByID("TEXT").second);
  EXPECT_FALSE(vm->GetGFXLayerByID("VCTR").second);
  EXPECT_TRUE(vm->DisableHUDLayers().empty());
  // The settings table is replaced even by a list without layers, so no records of an earlier
  // machine remain there.
  EXPECT_EQ(layers::HUDSpecs.Get().at(0), hud);
  EXPECT_EQ(settings::AuxFonts[0].Get(), std::vector<std::string>{""});
}

TEST_F(VMTest, MissingProfileGivesTheSlotAndTheError) {
  // Seeded so that the check below can tell "left alone" from "overwritten".
  settings::SystemID[0].Set("before");
  auto [vm, st] = MakeVM("no-such-machine.yaml");
  ASSERT_NE(vm, nullptr);
  ASSERT_FALSE(st);
  EXPECT_FALSE(st.error().What().empty());
  // The interpreter is in place before the profile is read, so a failed load still leaves a slot
  // that hosts one. SpecFile stays empty because no profile was taken.
  EXPECT_TRUE(vm->IsHostingInterpreter());
  EXPECT_EQ(vm->SpecFile, "");
  EXPECT_EQ(IDs(vm->GetHUDLayerSet()), std::vector<std::string>(16));
  EXPECT_EQ(IDs(vm->GetGFXLayerSet()), std::vector<std::string>(16));
  // Nothing changed.
  EXPECT_EQ(settings::SystemID[0].Get(), "before");
  EXPECT_TRUE(scope_.Services->Voices().empty());
}

// Two layers with a valid index and two beyond 15 share one profile. The bad ones are dropped and
// logged while the load succeeds and the good ones keep their places.
TEST_F(VMTest, LayerIndexBeyondItsKindIsRefused) {
  auto capture = std::make_unique<testsupport::LogCapture>();
  // Index 16 of either kind would put its record on the other kind's records.
  auto [vm, st] = MakeFakeVM("name: Idx\nid: idx\nlayers:\n" + WideLayer("LOW3", 3, "0x3C000") +
                             WideLayer("HI19", 19, "0x3E000") +
                             "  - {id: GF16, index: 16, type: 1, format: 7}\n"
                             "  - {id: GF02, index: 2, type: 1, format: 7}\n");
  ASSERT_TRUE(st) << st.error().What();
  // The entries are copied out and the capture ended before the checks, so only lines written
  // during the load are counted.
  const auto logged = capture->Entries();
  capture.reset();

  auto [low, lowOK] = vm->GetHUDLayerByID("LOW3");
  ASSERT_TRUE(lowOK);
  // 768 is 3 * 256; the graphics layer at index 2 likewise sits 512 past its own base.
  EXPECT_EQ(low->Base, types::KELBRIN_HUD_BASE + 768);
  EXPECT_EQ(vm->GetHUDLayerSet()[3], low);
  EXPECT_FALSE(vm->GetHUDLayerByID("HI19").second);
  EXPECT_FALSE(vm->GetGFXLayerByID("GF16").second);
  EXPECT_EQ(vm->GetGFXLayerByID("GF02").first->Base, types::KELBRIN_GFX_BASE + 512);
  std::vector<std::string> want(16);
  want[3] = "LOW3";
  EXPECT_EQ(IDs(vm->GetHUDLayerSet()), want);

  int refusals = 0;
  for (const auto& line : logged)
    if (line.find("HI19") != std::string::npos || line.find("GF16") != std::string::npos)
      refusals++;
  // One line for each refused layer: a silent refusal fails the check, and so does one reported
  // twice.
  EXPECT_EQ(refusals, 2);
}

// The two layers use different memory and collide only in their index. That is not an error: the
// load succeeds and the earlier one can no longer be found.
TEST_F(VMTest, LaterLayerOfOnePositionReplacesTheEarlier) {
  auto [vm, st] = MakeFakeVM("name: Dup\nid: dup\nlayers:\n" + WideLayer("AAAA", 1, "0x3C000") +
                             WideLayer("BBBB", 1, "0x3E000"));
  ASSERT_TRUE(st);
  EXPECT_FALSE(vm->GetHUDLayerByID("AAAA").second);
  EXPECT_TRUE(vm->GetHUDLayerByID("BBBB").second);
}

TEST_F(VMTest, WozTextLayersGetAnInterleavedScreenThatAdoptsTheirWords) {
  // Words a previous boot left in the layer's memory: the warm path keeps them.
  auto words = settings::GetTextBufferMemory("WOZT");
  (*words)[5].store(0x1234);
  (*words)[types::textXPos].store(3);
  (*words)[types::textEX].store(79);
  (*words)[types::textEY].store(47);
  (*words)[types::textCSize].store(5 | (15 << 8));
  auto [vm, st] = MakeFakeVM(
      "name: Woz\nid: woz\nlayers:\n"
      "  - {id: WOZT, index: 0, type: 0, format: 1, active: 1, base: 0x400}\n"
      "  - {id: TTXT, index: 1, type: 0, format: 13, active: 1, base: 0x800}\n");
  ASSERT_TRUE(st) << st.error().What();
  auto [hud, gfx] = vm->GetLayers();
  ASSERT_TRUE(hud[0] && hud[1]);
  auto woz = hud[0]->GetControl();
  ASSERT_NE(woz, nullptr);
  EXPECT_FALSE(woz->Linear);
  EXPECT_EQ((*words)[5].load(), 0x1234u);
  // The cursor column is read back from the stored word, where 3 was put before the load.
  EXPECT_EQ(woz->CX.load(), 3);
  woz->Font = types::W_HALF_H_HALF;
  woz->GotoXY(0, 0);
  woz->PutStr("HI");
  // Interleaving shows here: column 1 is not word 1 but word 1024. The mask keeps the low 16 bits,
  // which hold the character, and drops what is stored above them.
  EXPECT_EQ((*words)[1024].load() & 0xFFFF, uint64_t{'I'});  // column 1: the odd bank
  ASSERT_NE(hud[1]->GetControl(), nullptr);
  EXPECT_TRUE(hud[1]->GetControl()->Linear);
}

TEST_F(VMTest, ScreensByKindAndFormat) {
  auto services = std::make_shared<RecordingServices>();
  // Has to happen before the profile is loaded, because the load asks the current services for its
  // screens.
  interfaces::SetSlotServices(services);
  // The entries are deliberately out of index order. ODDK has a type that is neither HUD nor
  // graphics, and the last entry is empty.
  auto [vm, st] = MakeFakeVM(
      "name: Kinds\nid: kinds\nlayers:\n"
      "  - {id: WOZT, index: 2, type: 0, format: 1, base: 0x400}\n"
      "  - {id: LINT, index: 1, type: 0, format: 0, base: 0x800}\n"
      "  - {id: LORS, index: 0, type: 1, format: 2, base: 0x2000}\n"
      "  - {id: VCTR, index: 1, type: 1, format: 7}\n"
      "  - {id: CUBE, index: 2, type: 1, format: 9, base: 0x5000, blocks: [{base: 0x5000, size: "
      "16}]}\n"
      "  - {id: HGR1, index: 3, type: 1, format: 4, base: 0x2000}\n"
      "  - {id: ODDK, index: 4, type: 5, format: 0}\n"
      "  -\n");
  ASSERT_TRUE(st) << st.error().What();
  // Requests follow profile order, not index order: WOZT at index 2 comes before LINT at index 1.
  // Only WOZT sees the warm flag raised, although the test never sets it. HGR1 is stored as a
  // layer but asks for no screen, and ODDK gets neither. The last line belongs to the empty entry.
  EXPECT_EQ(
      services->Screens(),
      (std::vector<std::string>{
          "text linear=false base=0x400 csize=5 label=WOZT size=4096 warm=true publisher=true",
          "text linear=true base=0x800 csize=5 label=LINT size=4096 warm=false publisher=true",
          "text linear=true base=0x2000 csize=5 label=Linear Lowres buffer size=4096 "
          "warm=false publisher=true",
          "vector slot=0 temporary=false",
          "cube base=0x5000 size=65536 block=0",
          "text linear=true base=0x0 csize=5 label= size=4096 warm=false publisher=true",
      }));
  // The load raised the flag for WOZT alone and must put it back, or later screens would keep old
  // words.
  EXPECT_FALSE(memory::WarmStart.load());
  // The 16-byte block covers 0x5000 to 0x500F, so 0x5008 lies inside it.
  EXPECT_TRUE(ram_->IsMappedAddress(0, 0x5008));

  std::vector<std::string> hud(16), gfx(16);
  hud[1] = "LINT", hud[2] = "WOZT";
  gfx[0] = "LORS", gfx[1] = "VCTR", gfx[2] = "CUBE", gfx[3] = "HGR1";
  EXPECT_EQ(IDs(vm->GetHUDLayerSet()), hud);
  EXPECT_EQ(IDs(vm->GetGFXLayerSet()), gfx);
  // The empty entry is a text layer with every field zero: it takes HUD position 0.
  EXPECT_NE(vm->GetHUDLayerSet()[0], nullptr);
  EXPECT_FALSE(vm->GetHUDLayerByID("ODDK").second);
  EXPECT_FALSE(vm->GetGFXLayerByID("ODDK").second);
}

// Keeps the screens the default services build.
class CubeKeeper : public TestServices {
 public:
  std::shared_ptr<types::CubeScreen> NewCubeScreen(
      int64_t base, int64_t size, std::shared_ptr<memory::MemoryControlBlock> block) override {
    // The qualified call runs the base implementation directly, so a real cube screen is built;
    // the pointer is kept so the test can inspect that screen.
    built = interfaces::SlotServices::NewCubeScreen(base, size, std::move(block));
    return built;
  }
  std::shared_ptr<types::CubeScreen> built;
};

TEST_F(VMTest, CubeLayerGetsAScreenOverTheEmptyHintedBlock) {
  auto services = std::make_shared<CubeKeeper>();
  interfaces::SetSlotServices(services);
  auto [vm, st] = MakeFakeVM(
      "name: Cube\nid: cube\nlayers:\n"
      "  - {id: CUBE, index: 2, type: 1, format: 9, base: 0x5000, blocks: [{base: 0x5000, size: "
      "16}]}\n");
  ASSERT_TRUE(st) << st.error().What();
  ASSERT_TRUE(vm->GetGFXLayerByID("CUBE").second);
  auto cube = services->built;
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(cube->baseAddr, 0x5000);
  // The size is 65536 although the profile's block gives 16.
  EXPECT_EQ(cube->bufferSize, 65536);
  EXPECT_TRUE(cube->GetMap().empty());
  // The block has no room, so the plot must be dropped: no point is stored, the size stays 0 and
  // no change is reported.
  cube->Plot(1, 2, 3, 4);
  EXPECT_EQ(cube->Size(), 0u);
  EXPECT_FALSE(cube->Changed());
  EXPECT_TRUE(cube->GetMap().empty());
}

TEST_F(VMTest, WideTextKeepsItsWordsOnlyOnAWarmStart) {
  for (bool warm : {true, false}) {
    SCOPED_TRACE(warm ? "warm" : "cold");
    // Text memory is kept by identifier, so each round needs its own name; otherwise the second
    // would start on words the first had used.
    const std::string id = warm ? "WRM1" : "CLD1";
    auto words = settings::GetTextBufferMemory(id);
    (*words)[5].store(0x1234);
    // Set before the load, which reads the flag while it builds the screen, and lowered straight
    // after so that it covers nothing else.
    memory::WarmStart = warm;
    auto [vm, st] = MakeFakeVM("name: W\nid: w\nlayers:\n" + WideLayer(id, 0, "0x400"));
    ASSERT_TRUE(st);
    memory::WarmStart = false;
    auto [layer, ok] = vm->GetHUDLayerByID(id);
    ASSERT_TRUE(ok);
    auto screen = layer->GetControlWide();
    ASSERT_NE(screen, nullptr);
    // Both sides are booleans: the warm round must still find 0x1234 and the cold round must not.
    // The next line asks the same of the memory itself, so a cold start has to wipe the words and
    // not just hide them.
    EXPECT_EQ(screen->GetValueXY(5, 0) == 0x1234, warm);
    EXPECT_EQ((*words)[5].load() == 0x1234, warm);
  }
}

TEST_F(VMTest, DisableAndEnableRestoreActiveFlags) {
  auto [vm, st] = MakeVM("apple2e-en.yaml");
  ASSERT_TRUE(st);
  // Switching on one more layer of each kind gives the HUD a mix of true and false, so restoring
  // can't pass by setting all flags alike.
  vm->GetHUDLayerByID("OOSD").first->SetActive(true);
  vm->GetGFXLayerByID("VCTR").first->SetActive(true);

  // Returns each layer's flag as it was before the call, and only then are all layers off. The map
  // is what EnableHUDLayers needs later to undo this.
  auto hud = vm->DisableHUDLayers();
  EXPECT_EQ(
      hud, (std::unordered_map<std::string, bool>{
               {"TEXT", true}, {"MONI", false}, {"TXT2", false}, {"CTRL", false}, {"OOSD", true}}));
  auto gfx = vm->DisableGFXLayers();
  EXPECT_EQ(gfx, (std::unordered_map<std::string, bool>{{"VCTR", true}}));
  for (const auto& l : vm->GetHUDLayerSet()) {
    if (l) {
      EXPECT_FALSE(l->GetActive()) << l->GetID();
    }
  }
  EXPECT_FALSE(vm->GetGFXLayerByID("VCTR").first->GetActive());

  vm->EnableHUDLayers(hud);
  vm->EnableGFXLayers(gfx);
  for (const auto& [id, active] : hud)
    EXPECT_EQ(vm->GetHUDLayerByID(id).first->GetActive(), active);
  EXPECT_TRUE(vm->GetGFXLayerByID("VCTR").first->GetActive());

  // Identifiers missing from the table switch their layers off.
  vm->EnableHUDLayers({{"MONI", true}});
  EXPECT_FALSE(vm->GetHUDLayerByID("TEXT").first->GetActive());
  EXPECT_TRUE(vm->GetHUDLayerByID("MONI").first->GetActive());
}

// GetInterpreter follows the child links from the interpreter set on the slot to the last one, so
// the answer changes as children are attached and detached without the slot being told.
TEST_F(VMTest, InterpreterIsTheInnermostChild) {
  auto vm = Keep(std::make_shared<VM>(0, ram_, nullptr));
  EXPECT_FALSE(vm->IsHostingInterpreter());
  // Without a dialect no interpreter is made, and the count below proves that the services weren't
  // even asked.
  EXPECT_EQ(vm->CreateInterpreter(1, "main", nullptr, "x.yaml"), nullptr);
  EXPECT_EQ(scope_.Services->InterpreterCount(), 0u);

  auto top = std::make_shared<TestInterpreter>();
  auto mid = std::make_shared<TestInterpreter>();
  auto leaf = std::make_shared<TestInterpreter>();
  vm->SetInterpreter(top);
  EXPECT_EQ(vm->GetInterpreter(), top);
  top->SetChild(mid);
  mid->SetChild(leaf);
  EXPECT_EQ(vm->GetInterpreter(), leaf);
  EXPECT_TRUE(vm->IsHostingInterpreter());
  // Unlinking the children makes the top interpreter the innermost again.
  top->SetChild(nullptr);
  mid->SetChild(nullptr);
  EXPECT_EQ(vm->GetInterpreter(), top);
}

TEST_F(VMTest, InterpreterGetsTheProducerOutsideTheWebBuild) {
  for (bool wasm : {false, true}) {
    SCOPED_TRACE(wasm ? "web build" : "desktop");
    auto producer = std::make_shared<Producer>(ram_);
    // A start value other than the slot number: on the desktop it must become 0, the slot's index,
    // while the web build must leave the 5.
    producer->Context = 5;
    settings::WASM = wasm;
    auto [vm, st] = NewVM(0, ram_, producer.get(), "apple2e-en.yaml", VMModeInterpreter);
    Keep(vm);
    // The setting is process-wide, so it is lowered before the first assertion that could end the
    // test early.
    settings::WASM = false;
    ASSERT_TRUE(st);
    auto e = std::dynamic_pointer_cast<TestInterpreter>(vm->GetInterpreter());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(producer->Context.load(), wasm ? 5 : 0);
    EXPECT_EQ(e->GetProducer(), wasm ? nullptr : producer);
    // The interpreter lives on in the fixture's keeper after this round, so its link to this
    // round's producer is cut here.
    e->SetProducer(nullptr);
  }
}

// Reading and writing words on the slot itself does nothing: 77 written to 0x400 reads back as 0,
// and so does a negative address.
TEST_F(VMTest, WordAccessIsInert) {
  auto vm = Keep(std::make_shared<VM>(0, ram_, nullptr));
  vm->SetMemory(0x400, 77);
  vm->Logf("ignored %d", {std::any(1)});
  for (int64_t a : {int64_t{0}, int64_t{0x400}, types::KELBRIN_HUD_BASE, int64_t{-1}})
    EXPECT_EQ(vm->GetMemory(a), 0u);
  EXPECT_FALSE(vm->IsDying());
}

TEST_F(VMTest, DependantsKeepTheirOrderAndParent) {
  auto a = Keep(std::make_shared<VM>(0, ram_, nullptr));
  auto b = Keep(std::make_shared<VM>(0, ram_, nullptr));
  auto c = Keep(std::make_shared<VM>(0, ram_, nullptr));
  auto d = Keep(std::make_shared<VM>(0, ram_, nullptr));
  a->AddDependant(b);
  a->AddDependant(c);
  a->AddDependant(d);
  // Null and the slot itself are ignored, as the expected list of three shows; a slot that
  // depended on itself would try to stop itself.
  a->AddDependant(nullptr);
  a->AddDependant(a);
  EXPECT_EQ(a->GetDependants(), (std::vector<std::shared_ptr<VM>>{b, c, d}));
  EXPECT_EQ(b->GetParent(), a);
  EXPECT_EQ(a->GetParent(), nullptr);

  a->RemoveDependant(c);
  // Removing a slot that is no longer in the list must change nothing.
  a->RemoveDependant(c);
  EXPECT_EQ(a->GetDependants(), (std::vector<std::shared_ptr<VM>>{b, d}));
  EXPECT_EQ(c->GetParent(), a);  // removal leaves the parent link alone

  // Running dependants are stopped.
  b->Start(nullptr);
  d->Start(nullptr);
  a->StopDependants();
  EXPECT_TRUE(a->GetDependants().empty());
  EXPECT_EQ(b->GetParent(), nullptr);
  EXPECT_EQ(d->GetParent(), nullptr);
  EXPECT_EQ(c->GetParent(), a);
  EXPECT_TRUE(b->IsDying());
  EXPECT_TRUE(d->IsDying());
  EXPECT_FALSE(c->IsDying());
}

}  // namespace
}  // namespace gq::core
