#include "core/hardware/apple2helpers/text_screen.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/hardware/apple2helpers/char_output.h"
#include "core/hardware/apple2helpers/testing/console_fixture.h"
#include "utils/utf8.h"

namespace gq::apple2helpers {
namespace {

using testsupport::ConsoleTest;
using types::WideTextBuffer;

using TextScreen = ConsoleTest;

TEST_F(TextScreen, MissingLayersAbortWithTheirMessages) {
  struct Case {
    const char* name;
    std::function<void(Interpretable&)> call;
    bool dropScreen;  // keep the layer, without its wide text screen
    const char* message;
  };
  const Case cases[] = {
      {"TEXTLAYER", [](Interpretable& s) { TEXTLAYER(s); }, false, "HUD Layer TEXT not found"},
      {"TEXT", [](Interpretable& s) { TEXT(s); }, false, "HUD Layer TEXT not found"},
      {"TEXT no screen", [](Interpretable& s) { TEXT(s); }, true,
       "HUD Layer TEXT missing control interface"},
      {"PutStr", [](Interpretable& s) { PutStr(s, "x"); }, false, "HUD Layer TEXT not found"},
      {"GetColumns no screen", [](Interpretable& s) { GetColumns(s); }, true,
       "layer has a nil control surface"},
      {"GetRealCursorPos", [](Interpretable& s) { GetRealCursorPos(s); }, false,
       "Expected layer id TEXT not found"},
      {"RealPut", [](Interpretable& s) { RealPut(s, 'x', false); }, false,
       "Expected layer id TEXT not found"},
  };
  const LayerPtr text = slot->HUD.at("TEXT");
  const auto screen = text->GetControlWide();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.dropScreen) {
      text->SetControlWide(nullptr);
    } else {
      slot->HUD.erase("TEXT");
    }
    try {
      c.call(*slot);
      ADD_FAILURE() << "no abort";
    } catch (const gq::Abort& abort) {
      EXPECT_EQ(std::string(abort.what()), c.message);
    }
    slot->HUD["TEXT"] = text;
    text->SetControlWide(screen);
  }
}

TEST_F(TextScreen, SelectHUDMovesTheActiveFlagAndKeepsTheSelectionOnAMissingLayer) {
  SelectHUD(*slot, "MONI");
  EXPECT_EQ(SelectedHUDID(*slot), "MONI");
  EXPECT_FALSE(slot->HUD.at("TEXT")->GetActive());
  EXPECT_TRUE(slot->HUD.at("MONI")->GetActive());
  EXPECT_EQ(&TEXT(*slot), &Screen("MONI"));

  try {
    SelectHUD(*slot, "NOPE");
    ADD_FAILURE() << "no abort";
  } catch (const gq::Abort& abort) {
    EXPECT_EQ(std::string(abort.what()), "HUD Layer NOPE not found");
  }
  // The failed selection changed nothing: the selected layer stays shown.
  EXPECT_TRUE(slot->HUD.at("MONI")->GetActive());
  EXPECT_EQ(SelectedHUDID(*slot), "MONI");
}

TEST_F(TextScreen, GetHUDNotesAMissingLayerOnlyWhenVerbose) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(GETHUD(*slot, "NONE"), nullptr);
  settings::Verbose = true;
  EXPECT_EQ(GETGFX(*slot, "NONE"), nullptr);
  EXPECT_EQ(GETHUD(*slot, "NONE"), nullptr);
  settings::Verbose = false;
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "GFX Layer NONE not found in vm 0HUD Layer NONE not found in vm 0");
  EXPECT_EQ(GETHUD(*slot, "TEXT"), slot->HUD.at("TEXT"));
}

TEST_F(TextScreen, ActiveLayerTablesRoundTrip) {
  auto [gfx, hud] = GetActiveLayers(*slot);
  EXPECT_EQ(gfx, (LayerActiveTable{{"VCTR", false}}));
  EXPECT_TRUE(hud.at("TEXT"));
  EXPECT_FALSE(hud.at("OOSD"));
  SetActiveLayers(*slot, {{"VCTR", true}, {"GONE", true}}, {{"TEXT", false}, {"OOSD", true}});
  EXPECT_TRUE(slot->GFX.at("VCTR")->GetActive());
  EXPECT_FALSE(slot->HUD.at("TEXT")->GetActive());
  EXPECT_TRUE(slot->HUD.at("OOSD")->GetActive());
}

TEST_F(TextScreen, TextModesSetBoundsFontAndGeometry) {
  TEXT40(*slot);
  EXPECT_EQ(slot->HUD.at("TEXT")->GetBounds(), (std::array<uint16_t, 4>{10, 0, 89, 47}));
  EXPECT_EQ(Screen().Font.load(), types::W_NORMAL_H_NORMAL);
  EXPECT_EQ(GetColumns(*slot), 50);
  EXPECT_EQ(GetFullColumns(*slot), 40);
  EXPECT_EQ(GetRows(*slot), 24);
  EXPECT_EQ(GetFullRows(*slot), 24);

  TEXT100(*slot);
  EXPECT_EQ(slot->HUD.at("TEXT")->GetBounds(), (std::array<uint16_t, 4>{0, 0, 99, 47}));
  EXPECT_EQ(GetColumns(*slot), 100);
  EXPECT_EQ(GetFullColumns(*slot), 80);
  EXPECT_TRUE(Screen().SwitchInterleave.load());

  TEXTMAXHALF(*slot);
  EXPECT_EQ(GetColumns(*slot), 50);
  EXPECT_EQ(GetRows(*slot), 48);
  EXPECT_EQ(GetRealWindow(*slot), (std::array<int64_t, 6>{0, 0, 49, 47, 1, 1}));

  // A horizontal code of 4 or more counts as one cell.
  Screen().Font = static_cast<types::TextSize>(16);
  Screen().SetWindow(0, 0, 99, 47);
  EXPECT_EQ(GetFullColumns(*slot), 80);
  EXPECT_EQ(GetColumns(*slot), 100);
}

TEST_F(TextScreen, CustomTextClearsOnlyWhenTheCheckAgrees) {
  PutStr(*slot, "keep");
  TEXTCUSTOM(*slot, 0, 0, 99, 47, types::W_NORMAL_H_NORMAL, [](WideTextBuffer&) { return false; });
  EXPECT_EQ(Row(0), "keep");
  EXPECT_EQ(Screen().Font.load(), types::W_HALF_H_NORMAL);
  TEXTCUSTOM(*slot, 0, 0, 99, 47, types::W_NORMAL_H_NORMAL, [](WideTextBuffer&) { return true; });
  EXPECT_EQ(Row(0), "");
  EXPECT_EQ(Screen().Font.load(), types::W_NORMAL_H_NORMAL);
}

// A mode switch and a clear, as one call or one after the other, leave the same cells, cursor and
// window, whether the second clear is needed or not.
TEST_F(TextScreen, TextModeThenClearEndsAsTheModeAndTheClear) {
  struct Case {
    const char* name;
    std::function<void(Interpretable&)> before;
  };
  const Case cases[] = {
      {"text on a normal screen", [](Interpretable& s) { PutStr(s, "some text"); }},
      {"an inverse attribute",
       [](Interpretable& s) {
         PutStr(s, "text");
         Attribute(s, types::VA_INVERSE);
       }},
      {"another screen selected",
       [](Interpretable& s) {
         PutStr(s, "text");
         SelectHUD(s, "MONI");
       }},
  };
  struct Ending {
    std::vector<uint64_t> cells;
    int64_t cx, cy, sx, sy, ex, ey;
  };
  const auto ending = [this] {
    Ending e;
    for (int64_t i = 0; i < types::wideBufferWidth * types::wideBufferHeight; ++i) {
      e.cells.push_back(Cell(i % types::wideBufferWidth, i / types::wideBufferWidth));
    }
    auto& t = Screen();
    e.cx = t.CX.load(), e.cy = t.CY.load(), e.sx = t.SX.load(), e.sy = t.SY.load();
    e.ex = t.EX.load(), e.ey = t.EY.load();
    return e;
  };
  const auto start = [this](const Case& c) {
    SelectHUD(*slot, "TEXT");
    Attribute(*slot, types::VA_NORMAL);
    TEXT40(*slot);
    c.before(*slot);
  };
  for (void (*mode)(Interpretable&) : {TEXT50, TEXT80}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      start(c);
      mode(*slot);
      Clearscreen(*slot);
      const Ending apart = ending();
      start(c);
      TextModeThenClear(*slot, mode);
      const Ending joined = ending();
      EXPECT_EQ(joined.cells, apart.cells);
      EXPECT_EQ(std::tie(joined.cx, joined.cy, joined.sx, joined.sy, joined.ex, joined.ey),
                std::tie(apart.cx, apart.cy, apart.sx, apart.sy, apart.ex, apart.ey));
    }
  }
}

TEST_F(TextScreen, Mode40PreserveActsOnlyOnTheTextLayer) {
  SelectHUD(*slot, "MONI");
  slot->HUD.at("MONI")->SetActive(false);
  MODE40Preserve(*slot);
  EXPECT_FALSE(slot->HUD.at("MONI")->GetActive());
  EXPECT_EQ(slot->HUD.at("MONI")->GetSubFormat(), 0);
  SelectHUD(*slot, "TEXT");
  MODE40Preserve(*slot);
  EXPECT_TRUE(slot->HUD.at("TEXT")->GetActive());
  EXPECT_EQ(slot->HUD.at("TEXT")->GetSubFormat(), 3);
}

TEST_F(TextScreen, NamedWindowsReplaceTheWindowButNotTheCursor) {
  Screen().CX = 7;
  TextUseWindow(*slot, "missing");
  EXPECT_EQ(GetRealWindow(*slot)[2], 99);
  TextAddWindow(*slot, "side", 50, 10, 59, 20);
  TextAddWindow(*slot, "side", 60, 10, 69, 20);
  TextUseWindow(*slot, "side");
  const auto window = GetRealWindow(*slot);
  EXPECT_EQ((std::array<int64_t, 4>{window[0], window[1], window[2], window[3]}),
            (std::array<int64_t, 4>{60, 10, 69, 20}));
  EXPECT_EQ(GetCursorX(*slot), 7);
}

TEST_F(TextScreen, CursorPositionsRealAndVirtual) {
  Screen().Font = types::W_NORMAL_H_NORMAL;
  SetRealWindow(*slot, 10, 4, 89, 47);
  SetVirtualCursorPosHUD(slot->HUD.at("TEXT"), 3, 2);
  EXPECT_EQ(GetRealCursorPos(*slot), (std::pair<int64_t, int64_t>{16, 8}));
  EXPECT_EQ(GetVirtualCursorPos(*slot), (std::pair<int64_t, int64_t>{3, 2}));

  // NLIN at the left edge does nothing; one column in it returns and feeds.
  SetRealCursorPos(*slot, 10, 8);
  NLIN(*slot);
  EXPECT_EQ(GetRealCursorPos(*slot), (std::pair<int64_t, int64_t>{10, 8}));
  SetRealCursorPos(*slot, 11, 8);
  NLIN(*slot);
  EXPECT_EQ(GetRealCursorPos(*slot), (std::pair<int64_t, int64_t>{10, 10}));
}

TEST_F(TextScreen, PutStrMarksOnlyWrappedCharactersAsContinued) {
  PutStr(*slot, "ab");
  EXPECT_FALSE(types::decodePackedCharLegacy(Cell(1, 0)).Continuation);
  // A window one cell wide: "a" fills it, so "b" starts at the left edge of the next row.
  Screen().SetWindow(0, 4, 0, 47);
  Screen().CX = 0;
  Screen().CY = 4;
  PutStr(*slot, "ab");
  EXPECT_EQ(CharAt(0, 4), 'a');
  EXPECT_FALSE(types::decodePackedCharLegacy(Cell(0, 4)).Continuation);
  EXPECT_EQ(CharAt(0, 6), 'b');
  EXPECT_TRUE(types::decodePackedCharLegacy(Cell(0, 6)).Continuation);
}

// A text's characters reach the screen as the run of its decoded characters would put them,
// for short texts and for texts past the size kept on the stack, with characters of several
// bytes and line ends among them.
TEST_F(TextScreen, PutStrPutsTheTextsDecodedCharacters) {
  std::string lines;
  for (int i = 0; i < 40; ++i) lines += "line \xC3\xA9t\xC3\xA9 " + std::to_string(i) + "\r\n";
  const std::vector<std::string> texts = {
      "ab\xC3\xA9"
      "c\r\nd",
      std::string(256, 'x'), std::string(257, 'y'), std::string(255, 'z') + "\xE2\x82\xAC", lines};
  for (const std::string& text : texts) {
    const auto snapshot = [&] {
      std::vector<uint64_t> words;
      for (int64_t y = 0; y < 48; ++y) {
        for (int64_t x = 0; x < 100; ++x) words.push_back(Cell(x, y));
      }
      words.push_back(static_cast<uint64_t>(GetRealCursorPos(*slot).first));
      words.push_back(static_cast<uint64_t>(GetRealCursorPos(*slot).second));
      return words;
    };
    Clearscreen(*slot);
    PutStr(*slot, text);
    const std::vector<uint64_t> got = snapshot();
    Clearscreen(*slot);
    std::vector<int32_t> runes;
    for (size_t pos = 0; pos < text.size();) {
      runes.push_back(static_cast<int32_t>(utils::DecodeRune(text, pos)));
    }
    RealPutRun(*slot, runes);
    EXPECT_EQ(got, snapshot()) << text.size();
  }
}

// A text in pieces leaves every cell, the cursor and the last character as a PutStr of each piece
// leaves them: where its first lines scroll a whole window past and are left out, and where they
// cannot be (too few lines, no line end at a piece's end, control codes).
TEST_F(TextScreen, PutPiecesLeavesTheScreenAsPuttingEachPiece) {
  const auto lines = [](int from, int count, const std::string& stem, const std::string& end) {
    std::vector<std::string> pieces;
    for (int i = from; i < from + count; ++i) pieces.push_back(stem + std::to_string(i) + end);
    return pieces;
  };
  const auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* name;
    std::array<int64_t, 4> window;  // sx, sy, ex, ey
    std::array<int64_t, 2> cursor;
    std::vector<std::string> pieces;
    types::TextSize font = types::W_HALF_H_HALF;  // glyphs of one cell: lines scroll plainly
  };
  const std::string wide(130, 'w');
  const std::vector<Case> cases = {
      {"many lines", {0, 0, 99, 47}, {0, 47}, lines(0, 300, "n ", "\r\n")},
      {"from the top", {0, 0, 99, 47}, {0, 0}, lines(0, 120, "", "\r\n")},
      {"from mid-row", {0, 0, 99, 47}, {7, 20}, join({"ab", "cd"}, lines(0, 100, "", "\r\n"))},
      {"one window's worth", {0, 0, 99, 47}, {0, 10}, lines(0, 48, "x", "\r\n")},
      {"two windows less one", {0, 0, 99, 47}, {0, 10}, lines(0, 95, "x", "\r\n")},
      {"two windows", {0, 0, 99, 47}, {0, 10}, lines(0, 96, "x", "\r\n")},
      {"two windows less two from the top", {0, 0, 99, 47}, {0, 0}, lines(0, 94, "x", "\r\n")},
      {"two windows less one from the top", {0, 0, 99, 47}, {0, 0}, lines(0, 95, "x", "\r\n")},
      {"line ends in every other piece",
       {0, 0, 99, 47},
       {0, 3},
       [&] {
         std::vector<std::string> pieces;
         for (int i = 0; i < 100; ++i) {
           pieces.push_back("a" + std::to_string(i));
           pieces.push_back("b\r\n");
         }
         return pieces;
       }()},
      {"a colour among them",
       {0, 0, 99, 47},
       {0, 3},
       join(join(lines(0, 100, "", "\r\n"), {"\xEE\x84\x85"}), lines(0, 100, "", "\r\n"))},
      {"two windows and one", {0, 0, 99, 47}, {0, 47}, lines(0, 97, "x", "\r\n")},
      {"a small window", {10, 5, 30, 12}, {12, 8}, lines(0, 60, "small ", "\r\n")},
      {"lines that wrap",
       {10, 5, 30, 12},
       {10, 5},
       join(lines(0, 30, "a long line that wraps past the edge ", "\r\n"),
            lines(0, 30, "s", "\r\n"))},
      {"wrapping at the end",
       {0, 0, 99, 47},
       {0, 0},
       join(lines(0, 100, "", "\r\n"), {wide + "\r\n", wide, wide + "\r\n", "end"})},
      {"returns alone", {0, 0, 99, 47}, {0, 3}, lines(0, 150, "r", "\r")},
      {"line feeds alone", {0, 0, 99, 47}, {0, 3}, lines(0, 150, "f", "\n")},
      {"pieces of several lines", {0, 0, 99, 47}, {0, 3}, lines(0, 60, "a\r\nb\r\n", "\r\n")},
      {"pieces without line ends",
       {0, 0, 99, 47},
       {0, 3},
       join(lines(0, 100, "t", ""), lines(0, 100, "", "\r\n"))},
      {"a clear among them",
       {0, 0, 99, 47},
       {0, 3},
       join(join(lines(0, 100, "", "\r\n"), {"\x0c"}), lines(0, 100, "", "\r\n"))},
      {"a tab among them",
       {0, 0, 99, 47},
       {0, 3},
       join(join(lines(0, 100, "", "\r\n"), {"a\tb\r\n"}), lines(0, 100, "", "\r\n"))},
      {"characters beyond ASCII",
       {0, 0, 99, 47},
       {0, 3},
       lines(0, 100, "\xC3\xA9t\xC3\xA9 ", "\r\n")},
      {"glyphs two rows high",
       {0, 0, 99, 47},
       {0, 46},
       lines(0, 100, "", "\r\n"),
       types::W_HALF_H_NORMAL},
  };
  const auto snapshot = [&] {
    std::vector<uint64_t> words;
    for (int64_t y = 0; y < 48; ++y) {
      for (int64_t x = 0; x < 100; ++x) words.push_back(Cell(x, y));
    }
    words.push_back(static_cast<uint64_t>(Screen().CX.load()));
    words.push_back(static_cast<uint64_t>(Screen().CY.load()));
    words.push_back(static_cast<uint64_t>(slot->LastChar));
    return words;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    std::vector<uint32_t> ends;
    for (const auto& piece : c.pieces) {
      text += piece;
      ends.push_back(static_cast<uint32_t>(text.size()));
    }
    // A screen full of older rows in other colours, then the case's window and cursor.
    const auto prepare = [&] {
      Screen().Font = c.font;
      Screen().SetWindow(0, 0, 99, 47);
      Screen().FGColor = 15;
      Screen().BGColor = 0;
      Clearscreen(*slot);
      for (int i = 0; i < 60; ++i) PutStr(*slot, "an older row " + std::to_string(i) + "\r\n");
      PutStr(*slot, "the last older row");
      Screen().FGColor = 3;
      Screen().BGColor = 2;
      Screen().SetWindow(c.window[0], c.window[1], c.window[2], c.window[3]);
      Screen().CX = c.cursor[0];
      Screen().CY = c.cursor[1];
      Screen().Repos();
      slot->LastChar = 0;
    };
    prepare();
    ASSERT_EQ(Screen().ScrollsPlainly(), c.font == types::W_HALF_H_HALF);
    PutPieces(*slot, text, ends);
    const std::vector<uint64_t> got = snapshot();
    prepare();
    for (size_t i = 0, at = 0; i < ends.size(); at = ends[i++]) {
      PutStr(*slot, std::string_view(text).substr(at, ends[i] - at));
    }
    EXPECT_EQ(got, snapshot());
  }
}

TEST_F(TextScreen, PutWritesWithoutControlCodes) {
  Put(*slot, 'A');
  Put(*slot, 13);
  EXPECT_EQ(GetRealCursorPos(*slot), (std::pair<int64_t, int64_t>{0, 0}));
  Put(*slot, 10);
  Put(*slot, 6);
  EXPECT_EQ(GetRealCursorPos(*slot), (std::pair<int64_t, int64_t>{1, 2}));
  EXPECT_EQ(CharAt(0, 2), 6u);
  Clearscreen(*slot);
  EXPECT_EQ(Row(0), "");
  EXPECT_EQ(GetRealCursorPos(*slot), (std::pair<int64_t, int64_t>{0, 0}));
}

TEST_F(TextScreen, CursorVisibilityFollowsTheControlWord) {
  TextShowCursor(*slot);
  EXPECT_FALSE(CursorHidden(*slot));
  TextHideCursor(*slot);
  EXPECT_TRUE(CursorHidden(*slot));
  EXPECT_NE(displays.at("TEXT")->Read(types::wideControlState) & types::wideCursorHidden, 0u);
}

// A slot that keeps a layer generation as the interpreter does: layers found by their id, the
// generation moved by a layer's own changes and by a replaced list (ReplaceHUD).
class TrackedSlot : public testsupport::FakeInterpreter {
 public:
  uint64_t HUDLayerGeneration() override { return types::LayerGeneration(); }
  std::pair<LayerPtr, bool> GetHUDLayerByID(const std::string& id) override {
    for (const auto& [key, layer] : HUD) {
      if (layer && layer->HasID(id)) return {layer, true};
    }
    return {nullptr, false};
  }
  void ReplaceHUD(const std::string& key, LayerPtr layer) {
    HUD[key] = std::move(layer);
    types::BumpLayerGeneration();
  }
};

// Every change that moves the layer generation reaches the next lookup of each kind, after
// lookups that were kept: the screen replaced or dropped, layers renamed, the list replaced, the
// selection moved, and another slot asking.
TEST_F(TextScreen, KeptScreensGiveWayToEveryLayerChange) {
  struct Case {
    const char* name;
    // Makes the change on the slot; the screen the selected lookups should find then (nullptr:
    // the TEXT layer has no screen).
    std::function<WideTextBuffer*(TrackedSlot&)> change;
  };
  int madeCount = 0;
  const auto fresh = [&] {
    const std::string id = prefix + "KEPT" + std::to_string(madeCount++);
    auto words = settings::GetTextBufferMemory(id);
    auto region = memory::NewMappedRegionAdHoc(nullptr, words, 0, 0, types::wideBufferSize, id);
    return types::NewWideTextBufferMapped(true, 0, types::W_HALF_H_NORMAL, region, nullptr, id);
  };
  std::vector<std::shared_ptr<WideTextBuffer>> made;
  const Case cases[] = {
      {"screen replaced",
       [&](TrackedSlot& s) {
         made.push_back(fresh());
         s.HUD.at("TEXT")->SetControlWide(made.back());
         return made.back().get();
       }},
      {"screen dropped",
       [&](TrackedSlot& s) {
         s.HUD.at("TEXT")->SetControlWide(nullptr);
         return static_cast<WideTextBuffer*>(nullptr);
       }},
      {"layers renamed",
       [&](TrackedSlot& s) {
         s.HUD.at("TEXT")->SetID("OLD");
         s.HUD.at("TXT2")->SetID("TEXT");
         return s.HUD.at("TXT2")->GetControlWide().get();
       }},
      {"list replaced",
       [&](TrackedSlot& s) {
         const LayerPtr moni = s.HUD.at("MONI");
         s.HUD.erase("MONI");
         moni->SetID("TEXT");  // renamed while out of the list
         s.HUD.erase("TEXT");
         s.ReplaceHUD("TEXT", moni);
         return moni->GetControlWide().get();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case works on layers of its own, so that renames do not reach the fixture's.
    TrackedSlot tracked;
    for (const char* id : {"TEXT", "TXT2", "MONI"}) {
      types::LayerSpec spec;
      spec.ID = id;
      spec.Format = types::LF_TEXT_LINEAR;
      made.push_back(fresh());
      spec.ControlWide = made.back();
      tracked.HUD[id] = types::NewLayerSpecMapped(nullptr, spec, 0, 0);
    }
    ASSERT_EQ(*FindTEXT(tracked), tracked.HUD.at("TEXT")->GetControlWide().get());
    ASSERT_EQ(HUDScreen(tracked, "TEXT"), *FindTEXT(tracked));
    WideTextBuffer* const want = c.change(tracked);
    EXPECT_EQ(HUDScreen(tracked, "TEXT"), want);
    const auto found = FindTEXT(tracked);
    if (want) {
      ASSERT_TRUE(found.has_value());
      EXPECT_EQ(*found, want);
      EXPECT_EQ(&TEXT(tracked), want);
    } else {
      ASSERT_FALSE(found.has_value());
      EXPECT_EQ(found.error().Message, "HUD Layer TEXT missing control interface");
    }
  }

  // The selection and the slot are part of what is kept.
  TrackedSlot one, two;
  for (TrackedSlot* s : {&one, &two}) s->HUD = slot->HUD;
  made.push_back(fresh());
  types::LayerSpec spec;
  spec.ID = "TEXT";
  spec.ControlWide = made.back();
  two.HUD["TEXT"] = types::NewLayerSpecMapped(nullptr, spec, 0, 0);
  EXPECT_EQ(*FindTEXT(one), &Screen("TEXT"));
  EXPECT_EQ(*FindTEXT(two), made.back().get());
  EXPECT_EQ(HUDScreen(one, "TEXT"), &Screen("TEXT"));
  SelectHUD(one, "TXT2");
  EXPECT_EQ(*FindTEXT(one), &Screen("TXT2"));
  EXPECT_EQ(HUDScreen(one, "TEXT"), &Screen("TEXT"));
  SelectHUD(one, "TEXT");
  EXPECT_EQ(*FindTEXT(one), &Screen("TEXT"));
}

// A slot whose layer generation stays put still sees every selection: the screen kept for the
// selected id is kept only for the selection it was found under.
class StillSlot : public TrackedSlot {
 public:
  uint64_t HUDLayerGeneration() override { return 7; }
};

TEST_F(TextScreen, KeptScreensFollowTheSelectionWhileTheLayersStay) {
  StillSlot still;
  still.HUD = slot->HUD;
  const std::pair<const char*, const char*> steps[] = {
      {"TEXT", "TEXT"}, {"TXT2", "TXT2"}, {"TEXT", "TEXT"}, {"MONI", "MONI"}, {"TEXT", "TEXT"}};
  for (const auto& [select, want] : steps) {
    SCOPED_TRACE(select);
    SelectHUD(still, select);
    EXPECT_EQ(*FindTEXT(still), &Screen(want));
    EXPECT_EQ(&TEXT(still), &Screen(want));
    // Another id looked up in between is kept in its place, and the selected one found again.
    EXPECT_EQ(HUDScreen(still, "TXT2"), &Screen("TXT2"));
    EXPECT_EQ(*FindTEXT(still), &Screen(want));
  }
}

// A slot without a layer generation is asked every time: a changed table is seen at once.
TEST_F(TextScreen, SlotsWithoutAGenerationAreAskedEveryTime) {
  EXPECT_EQ(*FindTEXT(*slot), &Screen("TEXT"));
  const LayerPtr text = slot->HUD.at("TEXT");
  slot->HUD["TEXT"] = slot->HUD.at("TXT2");
  EXPECT_EQ(*FindTEXT(*slot), &Screen("TXT2"));
  EXPECT_EQ(HUDScreen(*slot, "TEXT"), &Screen("TXT2"));
  slot->HUD["TEXT"] = text;
}

}  // namespace
}  // namespace gq::apple2helpers
