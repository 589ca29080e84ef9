// The console line editor, prompt and completion, driven through the interpreter's console step
// by typing key codes into the key queue and reading the text screen's words back.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/interpreter/clipboard.h"
#include "core/interpreter/interpreter.h"
#include "core/interpreter/interpreter_testutil.h"
#include "core/interpreter/logo_host.h"
#include "core/settings/input.h"
#include "core/settings/settings.h"

namespace gq::interpreter {
namespace {

constexpr uint32_t kLeft = 0xE000, kRight = 0xE001, kUp = 0xE002, kDown = 0xE003, kEnd = 0xE006,
                   kHome = 0xE007, kPaste = 0xE00A, kWordLeft = 0xE05B, kWordRight = 0xE05C;

class ConsoleEditorTest : public testing::InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    settings::InteractivePasteCPS = 50;
    e->SetState(types::EntityState::STOPPED);
    e->Now = [this] { return clock; };
    e->Interactive();  // draws the first prompt
  }
  void TearDown() override {
    SetClipboardReader(nullptr);
    settings::InteractivePasteCPS = 50;
    settings::ZizedoRunning = false;
    InterpreterTest::TearDown();
  }

  // One console step per code.
  void Keys(const std::vector<uint32_t>& codes) {
    for (const uint32_t c : codes) {
      ASSERT_TRUE(settings::KeyBuffer.Push(c));
      e->Interactive();
    }
  }
  void Type(const std::string& text) {
    for (const char c : text) Keys({static_cast<uint32_t>(static_cast<unsigned char>(c))});
  }
  std::string Line() { return e->GetCommandBuffer().String(); }
  // The screen's rows as the display reads them, joined.
  std::string Shown() {
    std::string all;
    for (int64_t y = 0; y < 48; ++y) all += Row(y) + "\n";
    return all;
  }

  interfaces::TimePoint clock = std::chrono::steady_clock::now();
};

// Keys typed ahead are taken in one console call while the slot says it has nothing else to do,
// up to the end of a line: the slot takes its pass before the next prompt. A slot with more to do
// gets its pass after every key, as before.
TEST_F(ConsoleEditorTest, TypedAheadKeysGoOnToTheEndOfTheLine) {
  struct Case {
    bool goesOn;
    std::vector<std::string> entered;
    std::string line;
    size_t left;
  };
  for (const Case& c : {Case{true, {"ab"}, "", 3}, Case{false, {}, "ab", 4}}) {
    SCOPED_TRACE(c.goesOn);
    logo->Lines.clear();
    vm->GoesOn = c.goesOn;
    settings::KeyBuffer.Clear();
    for (const char k : std::string("ab\rcd\r")) ASSERT_TRUE(settings::KeyBuffer.Push(k));
    e->Interactive();
    EXPECT_EQ(logo->Lines, c.entered);
    EXPECT_EQ(Line(), c.line);
    EXPECT_EQ(settings::KeyBuffer.Size(), c.left);
    settings::KeyBuffer.Clear();
    Keys({27});
  }
  vm->GoesOn = false;
}

TEST_F(ConsoleEditorTest, ReturnEntersTheLineAndShowsANewPrompt) {
  Type("fd 10");
  EXPECT_NE(Shown().find("fd 10"), std::string::npos) << Shown();
  Keys({13});
  EXPECT_EQ(logo->Lines, (std::vector<std::string>{"fd 10"}));
  EXPECT_EQ(logo->Transcript, "? fd 10\r\n");
  EXPECT_TRUE(settings::ParseInteractive.load());
  settings::ParseInteractive = false;
  EXPECT_EQ(e->HistoryCount(), 1);
  EXPECT_EQ(Line(), "");
  EXPECT_TRUE(e->ColourBuffer().Runes.empty());
  EXPECT_EQ(e->InsertPosition(), 0);
  EXPECT_TRUE(e->NeedsPromptNow());

  Keys({13});
  EXPECT_EQ(logo->Lines, (std::vector<std::string>{"fd 10", ""})) << "an empty line is entered too";
  Keys({13});
  EXPECT_EQ(e->HistoryCount(), 2) << "the same line twice in a row is kept once";
}

TEST_F(ConsoleEditorTest, CursorMotionInsertAndDelete) {
  struct Case {
    std::string name;
    std::string typed;
    std::vector<uint32_t> keys;
    std::string line;
    int64_t pos;
  };
  const std::vector<Case> cases = {
      {"insert inside", "ac", {kLeft, 'b'}, "abc", 2},
      {"delete inside", "abc", {kLeft, 127}, "ac", 1},
      {"delete at end", "abc", {127}, "ab", 2},
      {"delete at start", "abc", {kHome, 127}, "abc", 0},
      {"delete empty", "", {127}, "", 0},
      {"end", "abc", {kHome, kEnd}, "abc", 3},
      {"left stops at 0", "a", {kLeft, kLeft, 8}, "a", 0},
      {"right stops at end", "a", {kRight, 21}, "a", 1},
      {"word left", "ab cd ef", {kWordLeft}, "ab cd ef", 6},
      {"word left twice", "ab cd ef", {kWordLeft, kWordLeft}, "ab cd ef", 3},
      {"word left from 1", "ab cd ef", {kHome, kRight, kWordLeft}, "ab cd ef", 0},
      {"word right", "ab cd ef", {kHome, kWordRight}, "ab cd ef", 3},
      {"word right past last stop",
       "ab cd ef",
       {kHome, kWordRight, kWordRight, kWordRight},
       "ab cd ef",
       8},
      {"control codes ignored", "a", {1, 2, 31}, "a", 1},
      {"meta keys dropped", "a", {0xE071, 0xE08A}, "a", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Keys({27});
    Type(c.typed);
    Keys(c.keys);
    EXPECT_EQ(Line(), c.line);
    EXPECT_EQ(e->InsertPosition(), c.pos);
    EXPECT_EQ(e->ColourBuffer().Runes.size(), e->GetCommandBuffer().Runes.size());
  }
}

TEST_F(ConsoleEditorTest, UpperOnlyDialectsGetCapitals) {
  logo->UpperOnly = true;
  Type("ab1");
  EXPECT_EQ(Line(), "AB1");
}

TEST_F(ConsoleEditorTest, EscapeDiscardsTheLineAndItsColours) {
  Keys({0xE102});  // foreground 2
  Type("abc");
  EXPECT_EQ(e->ColourBuffer().Runes, (std::vector<int32_t>{2, 2, 2}));
  Keys({27});
  EXPECT_EQ(Line(), "");
  EXPECT_TRUE(e->ColourBuffer().Runes.empty());
  Keys({0xE10F, 0xE111});  // foreground 15, background 1
  Type("x");
  EXPECT_EQ(e->ColourBuffer().Runes, (std::vector<int32_t>{1 * 16 + 15}))
      << "the new line is drawn in the current colours, not the discarded line's";
  EXPECT_EQ(Screen().FGColor.load(), 15u);
  EXPECT_EQ(Screen().BGColor.load(), 1u);
}

TEST_F(ConsoleEditorTest, HistoryIsRecalledWithCursorUpAndDown) {
  Type("alpha\r");
  Type("beta\r");
  Keys({kUp});
  EXPECT_EQ(Line(), "beta");
  EXPECT_EQ(e->InsertPosition(), 4);
  Keys({kUp});
  EXPECT_EQ(Line(), "alpha");
  Keys({kUp});
  EXPECT_EQ(Line(), "alpha") << "the oldest entry stays";
  Keys({kDown});
  EXPECT_EQ(Line(), "beta");
  Keys({kDown});
  EXPECT_EQ(Line(), "") << "past the newest entry is a new line";
  EXPECT_EQ(e->HistoryCount(), 2);

  // A recalled entry that is changed is appended when the user moves on.
  Keys({kUp, 'X', kUp});
  EXPECT_EQ(Line(), "alpha");
  EXPECT_EQ(e->HistoryLastN(3), (std::vector<std::string>{"betaX", "beta", "alpha"}));
}

TEST_F(ConsoleEditorTest, CursorUpOnALongLineMovesARowUp) {
  const int64_t columns = e->GetColumns();
  ASSERT_GT(columns, 0);
  Type("old\r");
  Type(std::string(static_cast<size_t>(columns + 5), 'a'));
  Keys({kUp});
  EXPECT_EQ(e->InsertPosition(), 5);
  EXPECT_EQ(Line().size(), static_cast<size_t>(columns + 5));
  Keys({kDown});
  EXPECT_EQ(e->InsertPosition(), columns + 5);
}

TEST_F(ConsoleEditorTest, CompletionsArePreviewedCycledAndAccepted) {
  logo->Candidates = {"forward", "fill"};
  Type("f");
  EXPECT_EQ(e->CompletionTexts(), (std::vector<std::string>{"forward", "fill"}));
  EXPECT_NE(Shown().find("forward"), std::string::npos) << "the selected suggestion is previewed";
  EXPECT_EQ(Line(), "f") << "the preview is not part of the line";
  Keys({kDown});
  EXPECT_EQ(e->SelectedCompletion(), 1);
  EXPECT_NE(Shown().find("fill"), std::string::npos);
  Keys({kDown});
  EXPECT_EQ(e->SelectedCompletion(), 0) << "wraps to the first";
  Keys({kUp});
  EXPECT_EQ(e->SelectedCompletion(), 1) << "wraps to the last";
  EXPECT_EQ(e->HistoryCount(), 0) << "cycling leaves the history alone";
  Keys({9});
  EXPECT_EQ(Line(), "fill");
  EXPECT_EQ(e->InsertPosition(), 4);
  EXPECT_TRUE(e->CompletionTexts().empty());
  EXPECT_EQ(e->ColourBuffer().Runes.size(), 4u);

  Keys({27});
  Type("FO");
  EXPECT_EQ(e->CompletionTexts(), (std::vector<std::string>{"forward"}));
  Keys({kRight});
  EXPECT_EQ(Line(), "FORWARD ") << "the case of the last letter typed, and a space after the word";
  EXPECT_EQ(e->InsertPosition(), 8);

  Keys({27});
  logo->Candidates = {"\"word"};
  Type("\"w");
  Keys({kRight});
  EXPECT_EQ(Line(), "\"word") << "no space after a quoted word";
}

// Printable keys already waiting go in with the one a step takes, and the line looks as if each
// had been typed in a step of its own; any other key ends the run and waits for its own step.
TEST_F(ConsoleEditorTest, KeysTypedAheadGoInTogether) {
  logo->Candidates = {"forward"};
  Type("fo");
  const std::string oneByOne = Shown();
  Keys({27});
  for (const char c : std::string("fo"))
    ASSERT_TRUE(settings::KeyBuffer.Push(static_cast<uint32_t>(c)));
  e->Interactive();
  EXPECT_TRUE(settings::KeyBuffer.Empty());
  EXPECT_EQ(Line(), "fo");
  EXPECT_EQ(e->CompletionTexts(), (std::vector<std::string>{"forward"}));
  EXPECT_EQ(Shown(), oneByOne);

  Keys({27});
  for (const uint32_t c : {uint32_t{'a'}, uint32_t{'c'}, kLeft, uint32_t{'b'}})
    ASSERT_TRUE(settings::KeyBuffer.Push(c));
  e->Interactive();
  EXPECT_EQ(Line(), "ac");
  EXPECT_EQ(settings::KeyBuffer.Size(), 2u);
  e->Interactive();
  e->Interactive();
  EXPECT_EQ(Line(), "abc");
  EXPECT_EQ(e->InsertPosition(), 2);
}

// Keys typed ahead go in together, in one step, and end as typing each in its own step: the
// line, the insert point, the colours of each character and the row shown, at the end of the line
// and inside it, in a colour set between, and folded for an upper-case dialect.
TEST_F(ConsoleEditorTest, KeysTypedAheadEndAsTypingEach) {
  struct Case {
    std::string name;
    std::vector<uint32_t> before;  // keys typed one by one first
    std::string ahead;             // then typed ahead
    bool upperOnly;
  };
  const std::vector<Case> cases = {
      {"at the end", {'a', 'b'}, "cdef", false},
      {"inside, in another colour", {'a', 'b', 'c', 0xE102, kLeft, kLeft}, "xyz", false},
      {"at the start", {'q', kHome}, "p o", false},
      {"folded", {'a', kLeft}, "bcD", true},
      {"past the colours", {0xE104, 'm', 'n', kLeft}, "op", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    logo->UpperOnly = c.upperOnly;
    const auto start = [&] {
      Keys({27, 0xE10F});
      Keys(c.before);
    };
    start();
    Type(c.ahead);
    const std::string line = Line(), shown = Shown();
    const int64_t pos = e->InsertPosition();
    const std::vector<int32_t> colours = e->ColourBuffer().Runes;

    start();
    for (const char k : c.ahead) ASSERT_TRUE(settings::KeyBuffer.Push(static_cast<uint32_t>(k)));
    e->Interactive();
    EXPECT_TRUE(settings::KeyBuffer.Empty());
    EXPECT_EQ(Line(), line);
    EXPECT_EQ(e->InsertPosition(), pos);
    EXPECT_EQ(e->ColourBuffer().Runes, colours);
    EXPECT_EQ(Shown(), shown);
  }
  logo->UpperOnly = false;
}

// A line that arrives whole with its return is entered in the step that takes it: the row it
// leaves reads as the row of the same line typed key by key, and no suggestions are asked for it.
TEST_F(ConsoleEditorTest, ALineArrivingWithItsReturnIsEnteredAtOnce) {
  logo->Candidates = {"forward"};
  Type("fo 1");
  Keys({13});
  const auto rowOf = [&](const std::string& text, int64_t after) {
    for (int64_t y = after + 1; y < 48; ++y) {
      if (Row(y).find(text) != std::string::npos) return y;
    }
    return int64_t{-1};
  };
  const int64_t first = rowOf("fo 1", -1);
  ASSERT_GE(first, 0) << Shown();
  const size_t asked = logo->Asked.size();
  for (const char c : std::string("fo 1\r"))
    ASSERT_TRUE(settings::KeyBuffer.Push(static_cast<uint32_t>(c)));
  e->Interactive();  // the printable keys
  e->Interactive();  // the return
  EXPECT_TRUE(settings::KeyBuffer.Empty());
  EXPECT_EQ(logo->Lines, (std::vector<std::string>{"fo 1", "fo 1"}));
  EXPECT_EQ(logo->Asked.size(), asked);
  const int64_t second = rowOf("fo 1", first);
  ASSERT_GT(second, first) << Shown();
  EXPECT_EQ(Row(second), Row(first));
}

// The console tells the Logo host how much of the line is as it was at the last request; the
// host skips that much of its work, so the claim must hold after every kind of edit, and it must
// cover the whole earlier line while keys are only added at the end.
TEST_F(ConsoleEditorTest, CompletionRequestsSayHowMuchOfTheLineIsUnchanged) {
  logo->Candidates = {"forward", "fill"};
  Type("fd 10 fo");
  Keys({127, 127, 'i'});                 // delete at the end, type again
  Keys({kLeft, kLeft, 'x', kEnd, 'y'});  // insert inside, then go on at the end
  Keys({kLeft, 127, kEnd, 'z'});         // delete inside
  Keys({kRight});                        // accept a suggestion
  Type(" f");
  Keys({27});
  Type("fi");
  Keys({13});
  Type("f");
  Keys({kUp, kUp});  // recall from the history
  Keys({kEnd, 'q'});
  ASSERT_GT(logo->Asked.size(), 10u);
  std::vector<int32_t> previous;
  for (size_t i = 0; i < logo->Asked.size(); ++i) {
    const auto& [line, kept] = logo->Asked[i];
    SCOPED_TRACE(i);
    ASSERT_GE(kept, 0);
    ASSERT_LE(static_cast<size_t>(kept), std::min(line.size(), previous.size()));
    EXPECT_TRUE(std::equal(line.begin(), line.begin() + kept, previous.begin()));
    // Typing one more key at the end keeps all of the earlier line.
    if (line.size() == previous.size() + 1 &&
        std::equal(previous.begin(), previous.end(), line.begin())) {
      EXPECT_EQ(kept, static_cast<int64_t>(previous.size()));
    }
    previous = line;
  }
}

TEST_F(ConsoleEditorTest, EditingInsideTheLineKeepsTheSuggestions) {
  logo->Candidates = {"forward"};
  Type("fo");
  logo->Candidates = {};
  Keys({kLeft, 'x'});
  EXPECT_EQ(e->CompletionTexts(), (std::vector<std::string>{"forward"}));
  Keys({127});
  EXPECT_TRUE(e->CompletionTexts().empty());
}

TEST_F(ConsoleEditorTest, PasteFeedsAtThePasteRateAndQueuesASecondPasteAfterTheFirst) {
  SetClipboardReader([] { return Result<std::string>(std::string("a\r\nb")); });
  Keys({kPaste});
  EXPECT_EQ(e->GetPasteBuffer().String(), "a\rb");
  for (int i = 0; i < 3; ++i) {
    clock += std::chrono::milliseconds(21);
    e->Interactive();
  }
  EXPECT_EQ(logo->Lines, (std::vector<std::string>{"a"}));
  EXPECT_EQ(Line(), "b");

  // Inside the paste gap typed keys are taken; a second paste key queues the clipboard after
  // what is left of the first.
  e->SetPasteBuffer(RuneString{{'q', 'r'}});
  clock += std::chrono::milliseconds(21);
  e->Interactive();
  Keys({'k'});
  EXPECT_EQ(Line(), "bqk");
  Keys({kPaste});
  EXPECT_EQ(e->GetPasteBuffer().String(), "ra\rb");

  settings::InteractivePasteCPS = -1;
  e->SetPasteBuffer(RuneString{{'z', 'y'}});
  e->Interactive();
  e->Interactive();
  EXPECT_EQ(Line(), "bqkzy") << "without a gap every step takes a pasted character";

  settings::InteractivePasteCPS = 50;
  SetClipboardReader([] { return Result<std::string>(Fail("no clipboard")); });
  e->SetPasteBuffer(RuneString{{'w'}});
  Keys({kPaste});
  EXPECT_EQ(e->GetPasteBuffer().String(), "w") << "a failed read changes nothing";
}

// Escape stops a long paste: the rest of it is never typed and the line typed so far goes.
TEST_F(ConsoleEditorTest, EscapeDropsWhatIsLeftOfAPaste) {
  settings::InteractivePasteCPS = -1;
  SetClipboardReader([] { return Result<std::string>(std::string(5000, 'p') + "\r"); });
  Keys({kPaste});
  for (int i = 0; i < 10; ++i) e->Interactive();
  EXPECT_EQ(Line(), std::string(10, 'p'));
  Keys({27});
  EXPECT_TRUE(e->GetPasteBuffer().Runes.empty());
  for (int i = 0; i < 10; ++i) e->Interactive();
  EXPECT_EQ(Line(), "");
  EXPECT_TRUE(logo->Lines.empty());
}

// A long paste is typed without moving what is left of it for every character.
TEST_F(ConsoleEditorTest, APasteIsTakenFromTheFrontWithoutMovingTheRest) {
  settings::InteractivePasteCPS = -1;
  RuneString paste;
  for (int i = 0; i < 4000; ++i) paste.Runes.insert(paste.Runes.end(), {'a', 'b', '\r'});
  e->SetPasteBuffer(paste);
  for (int i = 0; i < 6000; ++i) e->Interactive();
  EXPECT_EQ(e->GetPasteBuffer().Runes.size(), 6000u) << "what is left reads back";
  EXPECT_EQ(e->GetPasteBuffer().Runes.front(), 'a');
  e->AddPasteBuffer(RuneString{{'z'}});
  for (int i = 0; i < 6001; ++i) e->Interactive();
  EXPECT_TRUE(e->GetPasteBuffer().Runes.empty());
  ASSERT_EQ(logo->Lines.size(), 4000u);
  EXPECT_EQ(logo->Lines.back(), "ab");
  EXPECT_EQ(Line(), "z");
  EXPECT_LE(e->PasteRunesMoved(), 12001u);
}

// Each key writes only the glyphs that changed, and the screen reads as a whole redraw would.
TEST_F(ConsoleEditorTest, ARedrawWritesOnlyWhatChanged) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += static_cast<char>('a' + i % 26);
  const uint64_t before = e->RedrawnGlyphs();
  Type(text);
  EXPECT_LE(e->RedrawnGlyphs() - before, 320u) << "a line typed key by key";

  // Every cell word: glyph, colours and shade.
  auto cells = [&] {
    std::vector<uint64_t> all;
    for (int64_t y = 0; y < 48; ++y) {
      for (int64_t x = 0; x < types::wideBufferWidth; ++x) all.push_back(Cell(x, y));
    }
    return all;
  };
  auto matchesAFullRedraw = [&](const std::string& step) {
    const std::string shown = Shown();
    const std::vector<uint64_t> words = cells();
    const auto cursor = std::pair(Screen().CX.load(), Screen().CY.load());
    e->RedrawLineAnew();
    EXPECT_EQ(Shown(), shown) << step;
    EXPECT_TRUE(cells() == words) << step;
    EXPECT_EQ(std::pair(Screen().CX.load(), Screen().CY.load()), cursor) << step;
  };
  matchesAFullRedraw("typed");
  Keys({kLeft, kLeft, 'X', 'Y'});
  matchesAFullRedraw("inserted inside");
  Keys({kEnd, 127, 127, 127});
  matchesAFullRedraw("deleted at the end");
  logo->Candidates = {"forward"};
  Keys({kEnd, ' ', 'f', 'o'});
  matchesAFullRedraw("with a suggestion shown");
  logo->Candidates = {};
  Keys({127});
  matchesAFullRedraw("suggestion gone");
  Keys({0xE103, 'q', 0xE10F, 'r'});
  matchesAFullRedraw("coloured glyphs");
  Keys({27});
  matchesAFullRedraw("line discarded");
  EXPECT_EQ(Shown().find("abc"), std::string::npos) << Shown();
}

// The console writes the prompt once and puts runs of glyphs a row at a time; with a hook that
// sees every cursor move it takes the glyph by glyph path, which draws the prompt again before
// the line. Both leave the same words, cursor and colours, wherever the prompt and line stand.
TEST_F(ConsoleEditorTest, APromptAndLineDrawTheSameWhetherOrNotEachMoveIsWatched) {
  struct Case {
    std::string name;
    std::string turtle, pendingProc;
    int64_t startRow;  // where the prompt starts
    int64_t sx;        // the window's left edge
    std::vector<uint32_t> keys;
    bool scrollsFirst = false;  // the first redraw scrolls, and draws the prompt again
  };
  std::string wraps;
  for (int i = 0; i < 130; ++i) wraps += static_cast<char>('a' + i % 26);
  std::vector<uint32_t> wrapKeys(wraps.begin(), wraps.end());
  const std::vector<Case> cases = {
      {"short line", "gyro", "", 3, 0, {'f', 'd', ' ', '1', '0'}},
      {"pending procedure", "a", "square", 10, 0, {'r', 't', ' ', '9'}},
      {"line that wraps", "gyro", "", 5, 0, wrapKeys},
      {"prompt on the last row", "gyro", "", 47, 0, wrapKeys, true},
      {"coloured glyphs", "gyro", "", 7, 0, {'a', 0xE103, 'b', 'c', 0xE112, 'd', 'e'}},
      {"narrow window", "gyro", "", 12, 30, wrapKeys},
      {"edited inside", "gyro", "", 2, 0, {'a', 'b', 'c', 'd', kLeft, kLeft, 'X', 'Y', kEnd, 127}},
  };
  struct Drawn {
    std::vector<uint64_t> cells;
    int64_t cx, cy, px, py;
    uint64_t fg, bg;
    bool hidden;
    uint64_t prompts;
  };
  auto draw = [&](const Case& c) {
    auto& text = Screen();
    const uint64_t prompts = e->PromptsDrawn();
    settings::KeyBuffer.Clear();
    Keys({27});
    text.SetWindow(0, 0, types::wideBufferWidth - 1, 47);
    text.FGColor = 15;
    text.BGColor = 0;
    text.ClearScreen();
    text.SetWindow(c.sx, 0, types::wideBufferWidth - 1, 47);
    text.CX = c.sx;
    text.CY = c.startRow;
    text.Repos();
    {
      std::lock_guard lock(logo->mu);
      logo->Prompt.Turtle = c.turtle;
      logo->Prompt.PendingProc = c.pendingProc;
    }
    e->SetNeedsPrompt(true);
    e->Interactive();
    Keys(c.keys);
    // Keys typed ahead go in at one step, and a whole redraw writes the line in runs.
    for (const uint32_t k : c.keys) {
      if (k >= 32 && k < 127) EXPECT_TRUE(settings::KeyBuffer.Push(k));
    }
    e->Interactive();
    e->RedrawLineAnew();
    Drawn d;
    for (int64_t y = 0; y < 48; ++y) {
      for (int64_t x = 0; x < types::wideBufferWidth; ++x) d.cells.push_back(Cell(x, y));
    }
    d.cx = text.CX.load();
    d.cy = text.CY.load();
    std::tie(d.px, d.py) = e->PromptPosition();
    d.fg = text.FGColor.load();
    d.bg = text.BGColor.load();
    d.hidden = text.CursorHidden();
    d.prompts = e->PromptsDrawn() - prompts;
    return d;
  };
  // A hook once given keeps the screen on the watched path: every plain drawing comes first.
  std::vector<Drawn> plains;
  for (const Case& c : cases) plains.push_back(draw(c));
  Screen().OnTBChange.Set([](types::WideTextBuffer&) {});
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const Drawn& plain = plains[i];
    const Drawn watched = draw(c);
    EXPECT_TRUE(plain.cells == watched.cells) << Shown();
    EXPECT_EQ(std::tie(plain.cx, plain.cy, plain.px, plain.py),
              std::tie(watched.cx, watched.cy, watched.px, watched.py));
    EXPECT_EQ(std::tie(plain.fg, plain.bg, plain.hidden),
              std::tie(watched.fg, watched.bg, watched.hidden));
    EXPECT_EQ(plain.prompts + (c.scrollsFirst ? 0 : 1), watched.prompts)
        << "the fresh prompt is not written again";
    EXPECT_NE(Shown().find(c.turtle), std::string::npos) << Shown();
  }
  Screen().OnTBChange.Set(nullptr);
  Screen().SetWindow(0, 0, types::wideBufferWidth - 1, 47);
}

// Typing at the end of a long line looks again at what it typed, not at the whole line for each
// key, with suggestions shown or not; Return draws the line without looking over it again.
TEST_F(ConsoleEditorTest, TypingALongLineLooksAtEachGlyphAFewTimes) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "fo ";
  for (const bool suggest : {false, true}) {
    SCOPED_TRACE(suggest ? "with suggestions" : "plain");
    logo->Candidates = suggest ? std::vector<std::string>{"forward"} : std::vector<std::string>{};
    Keys({27});
    const uint64_t looked = e->RedrawLookedAt(), written = e->RedrawnGlyphs();
    Type(text);
    EXPECT_LE(e->RedrawLookedAt() - looked, 2 * text.size());
    EXPECT_LE(e->RedrawnGlyphs() - written, 8 * text.size());
    Keys({13});
    EXPECT_LE(e->RedrawLookedAt() - looked, 2 * text.size() + 8);
    ASSERT_FALSE(logo->Lines.empty());
    EXPECT_EQ(logo->Lines.back().size(), text.size());
  }
}

TEST_F(ConsoleEditorTest, AStepDoesNothingWhileLogoRunsAndRunsAnInstantCommandFirst) {
  settings::ZizedoRunning = true;
  Keys({'a'});
  EXPECT_EQ(Line(), "");
  settings::ZizedoRunning = false;
  settings::KeyBuffer.Clear();
  e->SetInstantCommand("cs");
  Keys({'b'});
  EXPECT_EQ(logo->Lines, (std::vector<std::string>{"cs"}));
  EXPECT_EQ(Line(), "") << "the key waits for the next step";
  e->Interactive();
  EXPECT_EQ(Line(), "b");
}

TEST_F(ConsoleEditorTest, APromptShowsTheLogoStateInItsColour) {
  {
    std::lock_guard lock(logo->mu);
    logo->Prompt.Turtle = "a";
    logo->Prompt.PendingProc = "square";
  }
  e->SetNeedsPrompt(true);
  e->Interactive();
  EXPECT_EQ(e->GetPrompt(), "a:square> ");
  EXPECT_EQ(e->PromptColorValue(), 3);
  EXPECT_TRUE(e->UsesPromptColor());
  EXPECT_NE(Shown().find("a:square>"), std::string::npos) << Shown();
}

TEST_F(ConsoleEditorTest, TypedCharactersAreTheWordsPrintingWrites) {
  // Every printable ASCII character, on a line long enough to wrap once.
  std::string all;
  for (char c = 32; c < 127; ++c) all += c;
  Type(all);
  ASSERT_EQ(Line(), all);
  const auto [px, py] = e->PromptPosition();
  std::vector<uint64_t> typed;
  int64_t x = px, y = py;
  for (size_t i = 0; i < all.size(); ++i) {
    typed.push_back(Cell(x, y));
    if (++x == types::wideBufferWidth) x = 0, ++y;
  }
  Keys({27});

  auto& text = Screen();
  text.CX = px;
  text.CY = py;
  text.PutStr(all);
  x = px, y = py;
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(typed[i], Cell(x, y)) << "'" << all[i] << "' at " << x << "," << y;
    if (++x == types::wideBufferWidth) x = 0, ++y;
  }
  // Only the first cell of the wrapped row is marked as continuing the row above.
  EXPECT_TRUE(types::decodePackedCharLegacy(Cell(0, py + 1)).Continuation);
  EXPECT_FALSE(types::decodePackedCharLegacy(Cell(px + 1, py)).Continuation);
}

TEST(LogoPromptLook, TextAndColourFollowTheDriverState) {
  const std::string mark = "\xD1\xBF";  // U+047F
  struct Case {
    LogoPromptState state;
    std::string text;
    uint64_t colour;
  };
  const std::vector<Case> cases = {
      {{"verire", false, "", "", ""}, "verire" + mark + " ", 4},
      {{"snappy", false, "", "", ""}, "snappy" + mark + " ", 9},
      {{"a", false, "", "", ""}, "a" + mark + " ", 3},
      {{"verire", true, "walk", "ontick", "sq"}, "verire:walk" + mark + " ", 4},
      {{"verire", false, "", "ontick", "sq"}, "verire:ontick! ", 4},
      {{"verire", false, "", "", "sq"}, "verire:sq> ", 4},
  };
  for (const auto& c : cases) {
    const PromptLook look = LogoPrompt(c.state);
    EXPECT_EQ(look.Text, c.text);
    EXPECT_EQ(look.Colour, c.colour) << c.state.Turtle;
  }
  // Any other name: 255 xor the low bytes of its code points, mod 12, into the table.
  EXPECT_EQ(LogoPrompt({"ab", false, "", "", ""}).Colour, 1u);  // 255 ^ 97 ^ 98 = 252, entry 0
}

// The bus thread asks whether the line is empty while the slot thread types and enters lines:
// every read is a whole state of the line.
TEST_F(ConsoleEditorTest, TheLineIsReadWholeFromAnotherThreadWhileLinesAreTypedAndEntered) {
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done.load()) {
      const std::string line = e->GetCommandBuffer().String();
      if (!std::string("fd 10").starts_with(line)) torn.fetch_add(1);
    }
  });
  for (int i = 0; i < 50; ++i) {
    Type("fd 10");
    Keys({13});
  }
  done = true;
  reader.join();
  settings::ParseInteractive = false;
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(logo->Lines.size(), 50u);
}

}  // namespace
}  // namespace gq::interpreter
