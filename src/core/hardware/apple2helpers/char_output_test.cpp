/*
 * Drives the character sink through RealPut and RealPutRun against a fixture console and checks
 * what lands in the screen cells, the output file, the dribble copy, the captured DOS command, the
 * paging count and the audio port. Fake file and audio services record their calls, so a test sets
 * state on the slot or in the settings, puts characters and then reads the records back. The
 * paging settings, key buffer and service hooks are shared by the whole process, so tests set the
 * values they depend on first. Output blocks while a paging prompt waits, so the tests that reach
 * one answer it from a second thread, which must be started before the output.
 */
#include "core/hardware/apple2helpers/char_output.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/hardware/apple2helpers/services.h"
#include "core/hardware/apple2helpers/testing/console_fixture.h"
#include "core/settings/text.h"
#include "core/settings/text_memory.h"
#include "utils/testing/wait_until.h"

namespace gq::apple2helpers {
namespace {

using namespace std::chrono_literals;
using testsupport::ConsoleTest;
using types::WideTextBuffer;

// Records what reaches the output channel and the dribble file.
class FakeFiles : public ConsoleFiles {
 public:
  std::string Dribble() override { return DribblePath; }
  // Splits at the last slash: "/work/out.txt" gives "/work" here and "out.txt" from GetFilename.
  // Without a slash both return the whole text, as npos + 1 wraps to 0.
  std::string GetPath(const std::string& path) override { return path.substr(0, path.rfind('/')); }
  std::string GetFilename(const std::string& path) override {
    return path.substr(path.rfind('/') + 1);
  }
  Status DOSPRINT(const std::string& folder, const std::string& name,
                  const ByteList& bytes) override {
    // Appends, because the sink makes one call per character; the text of a file is the sum of
    // many calls.
    Written[folder + "|" + name].append(bytes.begin(), bytes.end());
    return {};
  }
  Status DOSDRIBBLEDATA(const ByteList& bytes) override {
    Dribbled.append(bytes.begin(), bytes.end());
    return {};
  }

  std::string DribblePath;
  std::map<std::string, std::string> Written;
  std::string Dribbled;
};

class CharOutput : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    SetConsoleFiles(files);
  }
  // The hooks outlive a test, so they are dropped here. A test's paging clock may refer to a local
  // variable of its body, which is gone by now.
  void TearDown() override {
    SetConsoleFiles(nullptr);
    SetConsoleAudio(nullptr);
    SetPagingClock(nullptr);
    ConsoleTest::TearDown();
  }
  // Each character is a RealPut of its own, never continued, so the target is looked up afresh for
  // each one, unlike in a run.
  void Out(std::u32string_view text) {
    for (const char32_t ch : text) RealPut(*slot, static_cast<int32_t>(ch), false);
  }

  std::shared_ptr<FakeFiles> files = std::make_shared<FakeFiles>();
};

TEST_F(CharOutput, CarriageReturnAndLineFeedMakeOneNewLine) {
  Out(U"A\r\nB");
  EXPECT_EQ(Row(0), "A");
  EXPECT_EQ(Row(2), "B");  // font 1: a line is two cells high
  EXPECT_EQ(Row(4), "");

  Screen().ClearScreen();
  Screen().GotoXY(0, 0);
  slot->LastChar = 0;
  // The line feed follows 'A', not a carriage return, so it moves down a line; the return then
  // moves down another. That puts B two lines, or four cells, below A.
  Out(U"A\n\rB");
  EXPECT_EQ(Row(0), "A");
  EXPECT_EQ(Row(2), "");
  EXPECT_EQ(Row(4), "B");
}

// RealPut in a loop is the reference: RealPutRun takes shortcuts for plain text and returns, and
// must leave the same cells, update marks, last character and file contents behind.
TEST_F(CharOutput, ARunEndsAsPuttingEachCharacterInTurn) {
  struct Case {
    const char* name;
    std::u32string text;
    int64_t sx, ex, cx;  // the window's columns and the cursor's column
    std::string channel, dribble;
    types::TextSize font = types::W_HALF_H_HALF;
  };
  const std::u32string longLine(130, U'w');
  const Case cases[] = {
      {"plain", U"hello world", 0, 99, 0, "", ""},
      {"wraps the window", U"ab " + longLine + U" cd", 10, 60, 10, "", ""},
      {"starts at the edge", U"xyz", 0, 99, 99, "", ""},
      {"left of the window", U"left of it", 20, 70, 5, "", ""},
      {"lines and colours",
       U"one\r\ntwo\x06"
       U"5three\r\n\ttab\x08z\U0000E103ink",
       0, 99, 0, "", ""},
      {"wide characters", U"\u00e9t\u00e9 \u20ac5 \u65e5\u672c", 0, 99, 0, "", ""},
      {"output channel", U"to the file\r\n", 0, 99, 0, "/work/out.txt", ""},
      {"dribble", U"kept\r\nand shown", 0, 99, 0, "", "/work/dribble"},
      {"glyphs two cells high", U"tall " + longLine, 0, 99, 0, "", "", types::W_HALF_H_NORMAL},
      {"glyphs two cells wide", U"wide " + longLine, 0, 99, 0, "", "", types::W_NORMAL_H_NORMAL},
  };
  const std::string layer = prefix + "TEXT";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<int32_t> runes(c.text.begin(), c.text.end());
    const auto start = [&] {
      WideTextBuffer& screen = Screen();
      screen.Font = c.font;
      screen.FGColor = 15;
      screen.SetWindow(c.sx, 0, c.ex, 47);
      screen.ClearScreen();
      screen.GotoXY(c.sx, 3);
      // Set directly after GotoXY so that a case can start outside its window, such as column 5
      // with a window of 20 to 70.
      screen.CX = c.cx;
      slot->LastChar = 0;
      slot->OutChannel = c.channel;
      files->DribblePath = c.dribble;
      files->Written.clear();
      files->Dribbled.clear();
      settings::GetTextUpdates();
    };
    const auto marks = [&] {
      // A missing table or layer counts as default marks, so a case that touches no cell can still
      // be compared.
      const auto table = settings::GetTextUpdates();
      return table && table->contains(layer) ? table->at(layer) : settings::TextUpdateMarks{};
    };

    start();
    for (size_t i = 0; i < runes.size(); ++i) {
      const WideTextBuffer& screen = Screen();
      // The same rule for a continued character as in the run: never the first, and later ones
      // only when the cursor stands at the window's left edge before the put.
      RealPut(*slot, runes[i], i > 0 && screen.CX.load() == screen.SX.load());
    }
    const auto wantWords = displays.at("TEXT")->ReadSlice(0, types::wideBufferSize);
    const auto wantMarks = marks();
    const int32_t wantLast = slot->LastChar;
    const auto wantWritten = files->Written;
    const std::string wantDribbled = files->Dribbled;

    start();
    RealPutRun(*slot, runes);
    EXPECT_EQ(displays.at("TEXT")->ReadSlice(0, types::wideBufferSize), wantWords);
    EXPECT_EQ(marks(), wantMarks);
    EXPECT_EQ(slot->LastChar, wantLast);
    EXPECT_EQ(files->Written, wantWritten);
    EXPECT_EQ(files->Dribbled, wantDribbled);
  }
}

TEST_F(CharOutput, ColourCodesSwitchTheStyleAndPrintNothing) {
  // The literal is split because a hex escape takes every hex digit after it, and "\x063" would be
  // one character. The byte after code 6 is masked with 15, so '3' (0x33) selects colour 3 and is
  // not printed.
  Out(U"\x06"
      U"3X");
  EXPECT_EQ(Row(0), "X");
  EXPECT_EQ(types::decodePackedCharLegacy(Cell(0, 0)).FG, 3u);
  EXPECT_FALSE(slot->NextByteColor);

  // Each code carries its value as an offset from its range: 0xE105 is foreground 5, 0xE112
  // background 2 and 0xE123 shade 3. 0xE200 and escape are swallowed.
  Out(U"\uE105\uE112\uE123Y\uE200\x1B"
      U"Z");
  const auto y = types::decodePackedCharLegacy(Cell(1, 0));
  EXPECT_EQ(y.Char, static_cast<uint64_t>('Y'));
  EXPECT_EQ(y.FG, 5u);
  EXPECT_EQ(y.BG, 2u);
  EXPECT_EQ(y.Shade, 3u);
  EXPECT_EQ(Row(0), "XYZ");
}

TEST_F(CharOutput, IgnoredSpecialPrintsTheGlyphForCodeFour) {
  slot->IgnoreSpecial = true;
  // The code is swapped for the glyph before the screen codes are looked at, so no command capture
  // starts, and the last character records the glyph rather than 4.
  Out(U"\x04");
  EXPECT_EQ(CharAt(0, 0), 1058u);
  EXPECT_EQ(slot->LastChar, 1058);
  EXPECT_FALSE(slot->DosCommand);
}

TEST_F(CharOutput, OutputChannelWritesUtf8AndTabsAsCommas) {
  slot->OutChannel = "/work/out.txt";
  Out(U"a\t€");
  EXPECT_EQ(files->Written["/work|out.txt"], "a,\xE2\x82\xAC");
  EXPECT_EQ(Row(0), "");
}

TEST_F(CharOutput, DribbleKeepsWholeCharacters) {
  files->DribblePath = "/work/dribble";
  Out(U"é€");
  EXPECT_EQ(files->Dribbled, "\xC3\xA9\xE2\x82\xAC");
  // Takes effect with the next character, since RealPut asks for the dribble state on every call.
  files->DribblePath = "";
  Out(U"x");
  EXPECT_EQ(files->Dribbled, "\xC3\xA9\xE2\x82\xAC");
}

TEST_F(CharOutput, CapturedCommandReachesTheInnermostDialect) {
  auto child = std::make_shared<testsupport::FakeInterpreter>();
  slot->Child = child;
  slot->OutChannel = "/work/out.txt";
  // Capture is tested before the output channel, so once code 4 has started it nothing reaches the
  // file. The return is kept in the buffer and erased only when the line feed runs the command.
  Out(U"\x04"
      U"CA\rT€\n");
  EXPECT_TRUE(slot->Dialect->Commands.empty());
  EXPECT_EQ(child->Dialect->Commands, (std::vector<std::string>{"CAT€"}));
  EXPECT_FALSE(slot->DosCommand);
  EXPECT_EQ(slot->DosBuffer, "");
  EXPECT_TRUE(files->Written.empty());
  EXPECT_EQ(Row(0), "");

  // A failed command goes to the dialect's handler unless the interpreter traps it.
  child->Dialect->FailCommands = true;
  Out(U"\x04"
      U"BAD\n");
  EXPECT_EQ(child->Dialect->Exceptions, (std::vector<std::string>{"BAD COMMAND"}));
  child->TrapsErrors = true;
  Out(U"\x04"
      U"BAD\n");
  // Still the one from before: an interpreter that traps the error keeps it from the dialect's
  // handler.
  EXPECT_EQ(child->Dialect->Exceptions.size(), 1u);
}

TEST_F(CharOutput, BreakInTheCommandBufferRaisesTheSpeed) {
  struct Case {
    const char* buffer;
    bool breakable;
    int64_t speed;
  };
  for (const Case c :
       {Case{"ab\x03", true, 255}, Case{"ab\x03", false, -1}, Case{"abc", true, -1}}) {
    SCOPED_TRACE(c.buffer);
    // The value -1 stands for an untouched speed; only a breakable slot whose line buffer holds
    // code 3 is set to 255.
    slot->Speed = -1;
    slot->Buffer.Assign(c.buffer);
    slot->Breakable = c.breakable;
    Out(U"x");
    EXPECT_EQ(slot->Speed, c.speed);
  }
  EXPECT_EQ(Row(0), "xxx");
}

// Runs of characters make the same check, however their returns and line feeds fall.
TEST_F(CharOutput, BreakInTheCommandBufferRaisesTheSpeedOfARun) {
  struct Case {
    std::u32string text;
    const char* buffer;
    bool breakable;
    int64_t speed;
  };
  const Case cases[] = {
      {U"x", "ab\x03", true, 255},      {U"x\r\n", "ab\x03", true, 255},
      {U"\r\n\r\n", "\x03", true, 255}, {U"a\nb\rc", "\x03", true, 255},
      {U"x\r\n", "ab\x03", false, -1},  {U"a\r\nb\r\n", "abc", true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.buffer << " breakable " << c.breakable);
    slot->Speed = -1;
    slot->Buffer.Assign(c.buffer);
    slot->Breakable = c.breakable;
    const std::vector<int32_t> runes(c.text.begin(), c.text.end());
    RealPutRun(*slot, runes);
    EXPECT_EQ(slot->Speed, c.speed);
  }
}

// A Ctrl-C typed while a paging prompt holds a run reaches the check before the run goes on.
TEST_F(CharOutput, BreakTypedAtAPagingPromptRaisesTheSpeedOfTheRun) {
  Screen().SetSizeAndClear(types::W_HALF_H_NORMAL);
  // A line is two cells high in this font, so the first return counts 2, which reaches the limit
  // of 4 - 2 and prompts at once.
  settings::Paging.MaxLines = 4;
  settings::Paging.LineCount = 0;
  // A key left over from before would answer the prompt before the feeder could see it.
  settings::KeyBuffer.Clear();
  slot->Speed = -1;
  slot->Buffer.Assign("abc");
  slot->Breakable = true;
  std::atomic<bool> prompted{false};
  std::jthread feeder([&](std::stop_token stop) {
    prompted = utils::testing::WaitUntil(
                   [&] { return stop.stop_requested() || Row(2) == "Press a key"; }) &&
               !stop.stop_requested();
    runestring::RuneString typed;
    typed.Assign("abc\x03");
    // The buffer must change before the key is pushed: the key releases the run, which checks for
    // Ctrl-C again before it puts the 'm'.
    slot->SetBuffer(typed);
    settings::KeyBuffer.Push('k');
  });
  const std::u32string text = U"l\r\nm";  // one prompt, at the return
  const std::vector<int32_t> runes(text.begin(), text.end());
  RealPutRun(*slot, runes);
  feeder.join();
  EXPECT_TRUE(prompted.load());
  EXPECT_EQ(slot->Speed, 255);
}

// Counted lines before the prompt shows, by font.
TEST_F(CharOutput, PagingPromptsAtTheLineThatFillsTheWindow) {
  struct Case {
    types::TextSize font;
    int promptLine;
  };
  for (const Case c : {Case{types::W_HALF_H_NORMAL, 4}, Case{types::W_HALF_H_HALF, 9}}) {
    SCOPED_TRACE(static_cast<int>(c.font));
    Screen().SetSizeAndClear(c.font);
    settings::Paging.MaxLines = 10;
    settings::Paging.LineCount = 0;
    settings::KeyBuffer.Clear();
    const int64_t h = types::TextSizeHeight(c.font);
    for (int line = 1; line < c.promptLine; ++line) Out(U"l\r");
    EXPECT_EQ(settings::Paging.LineCount.load(), (c.promptLine - 1) * h);

    std::atomic<bool> prompted{false};
    std::jthread feeder([&](std::stop_token stop) {
      // Wait until the prompt is on the screen, then press a key.
      const int64_t row = (c.promptLine) * h;
      prompted = utils::testing::WaitUntil(
                     [&] { return stop.stop_requested() || Row(row) == "Press a key"; }) &&
                 !stop.stop_requested();
      // A zero does not answer the prompt, so the real key must follow it. Both are pushed
      // whatever the wait returned, or the main thread would stay in the prompt.
      settings::KeyBuffer.Push(0);
      settings::KeyBuffer.Push('k');
    });
    Out(U"l\r");
    feeder.join();
    EXPECT_TRUE(prompted.load());
    EXPECT_EQ(settings::Paging.LineCount.load(), 0);
    EXPECT_TRUE(settings::KeyBuffer.Empty());
    EXPECT_FALSE(settings::DisableMetaMode[0].load());
    // The prompt is wiped with blanks and the cursor back at the left edge.
    EXPECT_EQ(Row(c.promptLine * h), "");
    EXPECT_EQ(Screen().CX.load(), 0);
  }
}

TEST_F(CharOutput, PagingPromptEndsWhenTheSlotStops) {
  Screen().SetSizeAndClear(types::W_HALF_H_NORMAL);
  settings::Paging.MaxLines = 4;
  settings::Paging.LineCount = 0;
  std::jthread stopper([&](std::stop_token stop) {
    while (!stop.stop_requested() && Row(2) != "Press a key") std::this_thread::sleep_for(1ms);
    // No key is pushed: the prompt's polling loop has to notice the stopping slot by itself.
    slot->Machine->Stopping = true;
  });
  Out(U"l\r");
  stopper.request_stop();
  stopper.join();
  EXPECT_TRUE(slot->Machine->Stopping.load());
  // The flag is raised while the check runs and lowered on leaving it, also when a stop ended the
  // wait.
  EXPECT_FALSE(settings::DisableMetaMode[0].load());
  EXPECT_EQ(settings::Paging.LineCount.load(), 0);
}

TEST_F(CharOutput, PagingIsSkippedWhileSuppressedOrWithoutRows) {
  settings::Paging.MaxLines = 4;
  settings::Paging.Suppress = true;
  // Six returns would pass the limit of 4, and with no thread to press a key a prompt would hang
  // the test.
  for (int i = 0; i < 6; ++i) Out(U"s\r");
  EXPECT_EQ(settings::Paging.LineCount.load(), 0);
  settings::Paging.Suppress = false;
  settings::Paging.MaxLines = 0;
  for (int i = 0; i < 6; ++i) Out(U"s\r");
  EXPECT_EQ(settings::Paging.LineCount.load(), 0);
  settings::Paging.MaxLines = 40;
  settings::DisableMetaMode[0] = true;
  Out(U"s\r");
  EXPECT_EQ(settings::Paging.LineCount.load(), 0);
}

TEST_F(CharOutput, APauseResetsTheLineCount) {
  auto now = std::chrono::steady_clock::now();
  // Captured by reference, so adding to the local variable moves the clock that the paging check
  // reads.
  SetPagingClock([&] { return now; });
  Screen().SetSizeAndClear(types::W_HALF_H_HALF);
  settings::Paging.MaxLines = 40;
  for (int i = 0; i < 3; ++i) Out(U"q\r");
  EXPECT_EQ(settings::Paging.LineCount.load(), 3);
  now += 1600ms;  // more than 3 x 0.5 s
  Out(U"q\r");
  EXPECT_EQ(settings::Paging.LineCount.load(), 1);
  // Within the 0.5 s that a count of 1 allows, so the line adds to the count instead of restarting
  // it.
  now += 400ms;
  Out(U"q\r");
  EXPECT_EQ(settings::Paging.LineCount.load(), 2);
}

TEST_F(CharOutput, WrappedLinesCountForPaging) {
  Screen().SetSizeAndClear(types::W_HALF_H_HALF);
  Screen().SetWindow(0, 0, 3, 47);
  settings::Paging.MaxLines = 40;
  // The window is four columns wide, so 'd' and 'h' each send the cursor back to the left edge;
  // each wrap counts as a line without any return.
  Out(U"abcdefgh");
  EXPECT_EQ(settings::Paging.LineCount.load(), 2);
  EXPECT_EQ(Row(1), "efgh");
}

class FakeAudio : public ConsoleAudio {
 public:
  Status PlaySound(const std::string& name, bool loop, double volume,
                   const Player& player) override {
    Asked = name;
    if (!HasSound) return Fail("sound not found");
    return player(ByteList{1, 2, 3}, loop, volume);
  }
  Result<DecodedSound> DecodeOggVorbis(const ByteList&, double) override {
    if (!Decodes) return Fail("bad ogg");
    // 441 samples at 44100 a second last 10 ms, which keeps a blocking beep short.
    return DecodedSound{std::vector<float>(441), 44100};
  }
  // Any other label gives -1, so a wrong one would show up in the recorded commands.
  int64_t GetAudioPort(const std::string& label) override { return label == "beep" ? 7 : -1; }
  void CommandF(int64_t port, int64_t opcode, double value) override {
    Commands.push_back({port, opcode, static_cast<int64_t>(value)});
  }
  void CommandI(int64_t port, int64_t opcode, uint64_t value) override {
    Commands.push_back({port, opcode, static_cast<int64_t>(value)});
    Ints.push_back(opcode);
  }

  bool HasSound = false;
  bool Decodes = true;
  std::string Asked;
  std::vector<std::array<int64_t, 3>> Commands;
  std::vector<int64_t> Ints;  // opcodes sent as integers
};

TEST_F(CharOutput, BeepPlaysTheSoundOrFallsBackToTheTone) {
  auto audio = std::make_shared<FakeAudio>();
  SetConsoleAudio(audio);
  settings::LogoBeepSound.Set("ding");
  audio->HasSound = true;
  Beep(*slot, true);
  EXPECT_EQ(audio->Asked, "ding");
  EXPECT_EQ(slot->Waves, (std::vector<std::array<int64_t, 3>>{{0, 441, 44100}}));
  EXPECT_TRUE(audio->Commands.empty());

  // The failed decode comes back through the player as PlaySound's result, which sends Beep to the
  // tone.
  audio->Decodes = false;
  Out(U"\x07");  // a blocking beep
  const std::vector<std::array<int64_t, 3>> tone = {
      {7, RF_setVolume, 0},          {7, RF_setEnvelopeAttack, 0},
      {7, RF_setEnvelopeDecay, 0},   {7, RF_setEnvelopeSustain, 100},
      {7, RF_setEnvelopeRelease, 1}, {7, RF_setFrequency, 933},
      {7, RF_setVolume, 1}};
  EXPECT_EQ(audio->Commands, tone);
  // Envelope phases are integers, never float bits.
  EXPECT_EQ(audio->Ints, (std::vector<int64_t>{RF_setEnvelopeAttack, RF_setEnvelopeDecay,
                                               RF_setEnvelopeSustain, RF_setEnvelopeRelease}));
  EXPECT_EQ(Row(0), "");
  settings::LogoBeepSound.Set("");
}

}  // namespace
}  // namespace gq::apple2helpers
