/*
 * Drives the layer switches, notices, soft switches, launch override and font loading against a
 * console slot, and checks the resulting layers, memory words and settings. The fixture subscribes
 * a recorder to the UI commands and installs a web editor bridge whose state a test can flip.
 * Tests call the real functions and then read layer flags, bounds and screen cells back from the
 * slot. Since notices are hidden by timer threads, those checks poll for the change rather than
 * expect it at once.
 */
#include "core/hardware/apple2helpers/layer_switches.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

#include "core/hardware/apple2helpers/services.h"
#include "core/hardware/apple2helpers/testing/console_fixture.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/settings/slot_state.h"
#include "core/settings/text.h"
#include "utils/testing/wait_until.h"

namespace gq::apple2helpers {
namespace {

using namespace std::chrono_literals;
using testsupport::ConsoleTest;
using Bounds4 = std::array<uint16_t, 4>;

// The texts of GQUICommand messages sent to slot 0.
class UICommands : public servicebus::ServiceBusSubscriber {
 public:
  void HandleServiceBusInjection(const servicebus::ServiceBusHandler&) override {}
  servicebus::ServiceBusReply HandleServiceBusRequest(
      const servicebus::ServiceBusRequest& request) override {
    // Get yields null when the payload is not a string; the marker then makes the comparison of
    // texts fail instead of dereferencing null.
    const auto* text = request.Payload.Get<std::string>();
    Texts.push_back(text ? *text : "<not text>");
    return {std::nullopt, true};
  }
  void InjectServiceBusRequest(const servicebus::ServiceBusRequest&) override {}
  std::vector<std::string> Texts;
};

class Server : public WebEditorBridge {
 public:
  bool ServerRunning() override { return Running; }
  // Tests flip this to choose between the text strip and the hidden text, as VectorLayerEnable
  // asks for it on every switch to the vector view.
  bool Running = false;
};

class LayerSwitches : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    servicebus::Subscribe(0, servicebus::GQUICommand, ui);
    SetWebEditorBridge(server);
  }
  void TearDown() override {
    // The subscription, the bridge and the notice time are process-wide, so they are undone here,
    // before the base fixture goes, or they would carry over into the next test.
    servicebus::Unsubscribe(0, ui.get());
    SetWebEditorBridge(nullptr);
    SetNoticeTime(3000ms);
    ConsoleTest::TearDown();
  }
  // at() throws for an unknown id, so a mistyped id fails the test rather than adding an empty
  // entry.
  LayerPtr HUD(const std::string& id) { return slot->HUD.at(id); }
  LayerPtr VCTR() { return slot->GFX.at("VCTR"); }
  // The characters on row 0 of the on-screen display, anchor cells only.
  std::vector<uint64_t> OSDGlyphs() {
    std::vector<uint64_t> glyphs;
    for (int64_t x = 0; x < types::wideBufferWidth; ++x) {
      const uint64_t word = Cell(x, 0, "OOSD");
      // A glyph in this font is wider than one cell. Cells holding the filler words are skipped so
      // that each glyph is counted once; otherwise the bar lengths below would not match.
      if (word != types::cmSpace && word != types::cmFilled) {
        glyphs.push_back(types::decodePackedCharLegacy(word).Char);
      }
    }
    while (!glyphs.empty() && glyphs.back() == ' ') glyphs.pop_back();
    return glyphs;
  }

  std::shared_ptr<UICommands> ui = std::make_shared<UICommands>();
  std::shared_ptr<Server> server = std::make_shared<Server>();
};

TEST_F(LayerSwitches, VectorLayerPlacesTheTextStripOrHidesTheText) {
  VectorLayerEnable(*slot, true, true);
  EXPECT_TRUE(VCTR()->GetActive());
  EXPECT_TRUE(HUD("TEXT")->GetActive());
  // Columns 0 to 99 come from the text window, rows 40 to 47 from the split view, which makes the
  // 8 lines of paging checked next.
  EXPECT_EQ(HUD("TEXT")->GetBounds(), (Bounds4{0, 40, 99, 47}));
  EXPECT_EQ(settings::Paging.MaxLines.load(), 8);

  server->Running = true;
  // Set to a nonzero count so that the reset to 0 can be seen.
  settings::Paging.LineCount = 3;
  VectorLayerEnable(*slot, true, true);
  EXPECT_FALSE(HUD("TEXT")->GetActive());
  EXPECT_EQ(HUD("TEXT")->GetBounds(), (Bounds4{100, 48, 100, 48}));
  EXPECT_EQ(settings::Paging.MaxLines.load(), 0);
  EXPECT_EQ(settings::Paging.LineCount.load(), 0);
  EXPECT_EQ(ui->Texts, (std::vector<std::string>{"show-overlay", "hide-overlay"}));

  // A narrower window shows that the layer takes its columns from the screen and not from fixed
  // numbers.
  Screen().SetWindow(10, 0, 89, 47);
  VectorLayerEnable(*slot, false, false);
  EXPECT_FALSE(VCTR()->GetActive());
  EXPECT_TRUE(HUD("TEXT")->GetActive());
  EXPECT_EQ(HUD("TEXT")->GetBounds(), (Bounds4{10, 0, 89, 47}));
  // Still the two earlier commands: leaving the vector view sends none.
  EXPECT_EQ(ui->Texts.size(), 2u);

  VectorLayerEnableFullText(*slot, true);
  EXPECT_TRUE(VCTR()->GetActive());
  EXPECT_EQ(settings::Paging.MaxLines.load(), 48);
}

TEST_F(LayerSwitches, VectorLayerChangesNothingWhileMetaModeIsDisabled) {
  // Raised only around the call, as the flag is shared by the whole process.
  settings::DisableMetaMode[0] = true;
  VectorLayerEnable(*slot, true, false);
  settings::DisableMetaMode[0] = false;
  EXPECT_FALSE(VCTR()->GetActive());
  EXPECT_TRUE(HUD("TEXT")->GetActive());
  EXPECT_TRUE(ui->Texts.empty());
}

TEST_F(LayerSwitches, MonitorPanelMovesTheSelectionAndLeavesTheSecondTextHidden) {
  // Made active first, so that finding it hidden later proves the panel did it and that switching
  // off does not bring it back.
  HUD("TXT2")->SetActive(true);
  MonitorPanel(*slot, true);
  EXPECT_TRUE(HUD("MONI")->GetActive());
  EXPECT_FALSE(HUD("TEXT")->GetActive());
  EXPECT_FALSE(HUD("TXT2")->GetActive());
  EXPECT_EQ(SelectedHUDID(*slot), "MONI");
  MonitorPanel(*slot, false);
  EXPECT_FALSE(HUD("MONI")->GetActive());
  EXPECT_TRUE(HUD("TEXT")->GetActive());
  EXPECT_FALSE(HUD("TXT2")->GetActive());
  EXPECT_EQ(SelectedHUDID(*slot), "TEXT");

  slot->HUD.erase("MONI");
  // The inner catch checks the message and rethrows, so that EXPECT_THROW can still check the
  // type.
  EXPECT_THROW(
      {
        try {
          MonitorPanel(*slot, true);
        } catch (const gq::Abort& abort) {
          EXPECT_EQ(std::string(abort.what()), "HUD Layer MONI not found");
          throw;
        }
      },
      gq::Abort);
}

TEST_F(LayerSwitches, NoticeShowsInItsColoursAndHidesItself) {
  SetNoticeTime(60ms);
  OSDShow(*slot, "Hi");
  EXPECT_TRUE(HUD("OOSD")->GetActive());
  EXPECT_EQ(OSDGlyphs(), (std::vector<uint64_t>{'H', 'i'}));
  const auto glyph = types::decodePackedCharLegacy(Cell(0, 0, "OOSD"));
  EXPECT_EQ(glyph.FG, 13u);
  EXPECT_EQ(glyph.BG, 2u);
  EXPECT_EQ(glyph.Width, 2);
  EXPECT_TRUE(Screen("OOSD").CursorHidden());
  // The timer thread hides the layer, so the test waits for it. This also means the first timer is
  // finished before the next notice and cannot hide that one.
  EXPECT_TRUE(utils::testing::WaitUntil([&] { return !HUD("OOSD")->GetActive(); }));

  settings::HighContrastUI = true;
  OSDShowNoHide(*slot, "Hc");
  const auto contrast = types::decodePackedCharLegacy(Cell(0, 0, "OOSD"));
  EXPECT_EQ(contrast.FG, 0u);
  EXPECT_EQ(contrast.BG, 15u);
  // Held for 100 ms, longer than the 60 ms notice time, so a timer started by mistake would show
  // up here.
  EXPECT_TRUE(utils::testing::HoldsFor([&] { return HUD("OOSD")->GetActive(); }, 100ms));
}

TEST_F(LayerSwitches, AnEarlierNoticeTimerHidesALaterNotice) {
  // The second notice's own timer is far off; only the first one's can hide it in time.
  SetNoticeTime(50ms);
  OSDShow(*slot, "one");
  // The first timer copied its 50 ms when it started, so this lengthens only the second. That one
  // is still waiting when the test ends; it is stopped at process exit.
  SetNoticeTime(60s);
  OSDShow(*slot, "two");
  EXPECT_EQ(OSDGlyphs(), (std::vector<uint64_t>{'t', 'w', 'o'}));
  EXPECT_TRUE(utils::testing::WaitUntil([&] { return !HUD("OOSD")->GetActive(); }));
  SetNoticeTime(3000ms);
}

TEST_F(LayerSwitches, NoticesWaitWhileTheMenuIsOpen) {
  settings::MenuActive = true;
  OSDShow(*slot, "menu");
  OSDShowProgress(*slot, "menu", 0.5);
  settings::MenuActive = false;
  EXPECT_FALSE(HUD("OOSD")->GetActive());
  // The layer being inactive is not enough: the empty row shows that nothing was drawn behind the
  // menu either.
  EXPECT_TRUE(OSDGlyphs().empty());
}

TEST_F(LayerSwitches, ProgressBarFillsTheLineUpToFortyGlyphs) {
  struct Case {
    std::string label;
    double fraction;
    size_t filled, empty;
  };
  // The label takes its length out of 40 glyphs: ten characters leave 30, split 15 and 15 at one
  // half, and a label of 40 leaves none.
  const Case cases[] = {
      {"0123456789", 0.5, 15, 15},
      {"0123456789", 1.0, 30, 0},
      {std::string(40, 'x'), 0.5, 0, 0},
      // Out-of-range fractions are held to the bar.
      {"0123456789", 2.0, 30, 0},
      {"0123456789", 1e12, 30, 0},
      {"0123456789", -0.5, 0, 30},
      {"0123456789", std::nan(""), 0, 30},
      {"0123456789", -std::numeric_limits<double>::infinity(), 0, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label + " " + std::to_string(c.fraction));
    OSDShowProgress(*slot, c.label, c.fraction);
    const auto glyphs = OSDGlyphs();
    // An assertion that ends the test, because the iterator arithmetic on the next line needs at
    // least as many glyphs as the label has.
    ASSERT_EQ(glyphs.size(), c.label.size() + c.filled + c.empty);
    const auto bar = std::vector<uint64_t>(glyphs.begin() + c.label.size(), glyphs.end());
    EXPECT_EQ(std::count(bar.begin(), bar.end(), osdBarFilled), static_cast<long>(c.filled));
    EXPECT_EQ(std::count(bar.begin(), bar.end(), osdBarEmpty), static_cast<long>(c.empty));
    // front() needs a bar that is not empty, and the label of 40 leaves none. Checking the first
    // glyph shows that the filled part comes before the empty one.
    if (c.filled > 0) {
      EXPECT_EQ(bar.front(), osdBarFilled);
    }
  }
  EXPECT_TRUE(HUD("OOSD")->GetActive());
}

TEST_F(LayerSwitches, HiresColourWordByBankAndLevel) {
  // Colour 30 lies above the banked ranges, so it keeps only its level: 30 & 7 is 6, which gives
  // 213. Colour 16 is the start of the third bank with level 0, so 512.
  for (const auto& [c, word] :
       {std::pair{13, 426}, std::pair{30, 213}, std::pair{3, 127}, std::pair{16, 512}}) {
    SetHCOLOR(*slot, c);
    EXPECT_EQ(slot->Memory[228], static_cast<uint64_t>(word)) << c;
  }
}

TEST_F(LayerSwitches, ResetOverrideRequestsARestartWithTheLaunch) {
  // Given a value beforehand, so that its replacement by the call is visible.
  settings::PureBootVolume[0].Set("disk.dsk");
  CommandResetOverride(*slot, "logo", "/work", "run me");
  const auto launch = settings::VMLaunch[0].Get();
  ASSERT_TRUE(launch);
  EXPECT_EQ(launch->WorkingDir, "/work");
  EXPECT_EQ(launch->RunCommand, "run me");
  EXPECT_EQ(launch->Dialect, "logo");
  EXPECT_EQ(settings::PureBootVolume[0].Get(), "");
  // exchange checks the request and lowers it in one step, so the next test does not start with a
  // restart pending.
  EXPECT_TRUE(settings::SlotRestart.exchange(false));
  settings::VMLaunch[0].Set(nullptr);
}

TEST_F(LayerSwitches, SoftSwitchesPackFiveFlags) {
  SoftSwitchConfig config;
  // 80COL has no bit in the word, so it must survive FromUint unchanged.
  config.SoftSwitch_80COL = true;
  // 0b11010 is 16 + 8 + 2: DoubleRes, GRAPHICS and HIRES.
  config.FromUint(0b11010);
  EXPECT_TRUE(config.SoftSwitch_HIRES);
  EXPECT_TRUE(config.SoftSwitch_GRAPHICS);
  EXPECT_TRUE(config.SoftSwitch_DoubleRes);
  EXPECT_FALSE(config.SoftSwitch_PAGE2);
  EXPECT_FALSE(config.SoftSwitch_MIXED);
  EXPECT_TRUE(config.SoftSwitch_80COL);
  EXPECT_EQ(config.AsUint(), 0b11010u);
}

TEST_F(LayerSwitches, SoftSwitchReconfigurationPlacesTheGraphicsPages) {
  // The product's profile has no Apple II graphics pages.
  try {
    // LOGR is the first page looked up, so it is the one named in the message.
    RestoreSoftSwitches(*slot);
    ADD_FAILURE() << "no abort";
  } catch (const gq::Abort& abort) {
    EXPECT_EQ(std::string(abort.what()), "Expected layer id LOGR not found");
  }
  // All six are needed even though each mode shows one, as the switch looks up every page.
  for (const char* id : {"LOGR", "DLGR", "HGR1", "HGR2", "DHR1", "DHR2"}) {
    types::LayerSpec spec;
    spec.ID = id;
    slot->GFX[id] = types::NewLayerSpecMapped(nullptr, spec, 0, 0);
  }
  SoftSwitchConfig mixedHires;
  mixedHires.SoftSwitch_GRAPHICS = mixedHires.SoftSwitch_MIXED = mixedHires.SoftSwitch_HIRES = true;
  ReconfigureSoftSwitches(*slot, {}, mixedHires, true);
  EXPECT_EQ(slot->Memory[videoStateWord], 0b0110u | 0b1000u);
  EXPECT_TRUE(slot->GFX.at("HGR1")->GetActive());
  EXPECT_EQ(slot->GFX.at("HGR1")->GetBounds(), (Bounds4{0, 0, 279, 159}));
  EXPECT_FALSE(slot->GFX.at("HGR2")->GetActive());
  EXPECT_TRUE(HUD("TEXT")->GetActive());
  EXPECT_EQ(HUD("TEXT")->GetBounds(), (Bounds4{0, 40, 79, 47}));

  SoftSwitchConfig fullDouble;
  fullDouble.SoftSwitch_GRAPHICS = fullDouble.SoftSwitch_HIRES = true;
  fullDouble.SoftSwitch_DoubleRes = fullDouble.SoftSwitch_PAGE2 = true;
  // Written straight to memory, so that RestoreSoftSwitches has to unpack the word: 1 + 2 + 8 + 16
  // = 27 selects page 2 in double hi-res without text.
  slot->Memory[videoStateWord] = fullDouble.AsUint();
  RestoreSoftSwitches(*slot);
  EXPECT_TRUE(slot->GFX.at("DHR2")->GetActive());
  EXPECT_EQ(slot->GFX.at("DHR2")->GetBounds(), (Bounds4{0, 0, 559, 191}));
  // HGR1 was on from the first switch; the same pass that shows the new page must turn it off.
  EXPECT_FALSE(slot->GFX.at("HGR1")->GetActive());
  EXPECT_FALSE(HUD("TEXT")->GetActive());
}

TEST_F(LayerSwitches, DisplayFontLoadsOrAbortsWithTheLoadError) {
  std::string asked;
  // PixelFont is only declared, so no real one can be built here. The pointer borrows the address
  // of a local string, its deleter does nothing, and it is compared but never dereferenced.
  const auto font = std::shared_ptr<PixelFont>(reinterpret_cast<PixelFont*>(&asked), [](auto*) {});
  InitPixelTextFont([&](const std::string& path) -> Result<std::shared_ptr<PixelFont>> {
    asked = path;
    return font;
  });
  EXPECT_EQ(asked, "fonts/osdfont.yaml");
  EXPECT_EQ(PixelTextFont(), font);
  try {
    // A loader that fails shows that the error's own message becomes the text of the abort.
    LoadNormalFontGlyphs([](const std::string&) -> Result<std::shared_ptr<PixelFont>> {
      return Fail("asset not found");
    });
    ADD_FAILURE() << "no abort";
  } catch (const gq::Abort& abort) {
    EXPECT_EQ(std::string(abort.what()), "asset not found");
  }
}

}  // namespace
}  // namespace gq::apple2helpers
