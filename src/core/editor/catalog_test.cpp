/*
 * Drives the catalogue without a person, on a temporary home folder and a slot that records what
 * it is told to run. A test puts files under the guest folder, hands Run one batch of keys for
 * each listing cycle, and then checks the returned choice, the files on disk, the recorded
 * commands and the pop-ups kept in Shown. Line numbers come from the last listing, so a test
 * usually runs once without keys before it builds its batches. Launch requests, services and drive
 * volumes are process-wide, so the fixture or a scope guard puts them back.
 */
#include "core/editor/catalog.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "core/editor/viewer.h"
#include "core/hardware/apple2helpers/testing/console_fixture.h"
#include "core/hardware/servicebus/payloads.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/settings/input.h"
#include "core/settings/scene.h"
#include "core/settings/slot_state.h"
#include "core/settings/text.h"
#include "files/pathspace.h"
#include "files/testing/testutil.h"
#include "utils/scope_exit.h"

namespace gq::editor {
namespace catalog_test {

using apple2helpers::testsupport::ConsoleTest;
using apple2helpers::testsupport::FakeInterpreter;

// The same sum as in the catalogue's own key table, so that 'C' gives 0xE073.
constexpr uint32_t CtrlShift(char c) { return 0xE030 + static_cast<uint32_t>(c); }
// The code that CtrlShift('Q') gives: 0xE030 + 0x51.
constexpr uint32_t kQuit = 0xE081;

// Keeps the commands instead of running them. Pasted and Instant hold the latest text, while
// Parsed collects every line.
class RecordingSlot : public FakeInterpreter {
 public:
  void SetPasteBuffer(const RuneString& text) override { Pasted = text.String(); }
  void SetInstantCommand(const std::string& command) override { Instant = command; }
  void Parse(const std::string& line) override { Parsed.push_back(line); }
  std::string Pasted;
  std::string Instant;
  std::vector<std::string> Parsed;
};

// Queues one batch of keys and Quit at the start of each listing cycle.
class ScriptedCatalog : public FileCatalog {
 public:
  // With no batch left it queues Quit, so a run ends even if a test supplies fewer batches than
  // there are cycles.
  void OnEditorBegin(control::CoreEdit&) override {
    ++Cycles;
    // Sampled here because the switch is put back before Do returns, when a test could no longer
    // see it.
    MetaOff = settings::DisableMetaMode[0].load();
    if (DropLeftovers) settings::KeyBuffer.Clear();
    if (Batches.empty()) {
      settings::KeyBuffer.Push(kQuit);
      return;
    }
    const auto keys = Batches.front();
    Batches.pop_front();
    // Keys left over when a cycle ends are dropped here, so every batch can end in Quit for the
    // operations that do not end the cycle.
    for (uint32_t k : keys) settings::KeyBuffer.Push(k);
    if (AutoQuit) settings::KeyBuffer.Push(kQuit);
  }
  std::deque<std::vector<uint32_t>> Batches;
  int Cycles = 0;
  // Turned off when a test's own thread supplies the Quit.
  bool AutoQuit = true;
  // Turned off to let a key that one cycle did not read reach the next.
  bool DropLeftovers = true;
  bool MetaOff = false;  // the shell's meta keys were off while the listing ran
};

// Turns an answer into keys, one for each byte, and ends it with Return (13). Meant for plain
// ASCII answers.
std::vector<uint32_t> Typed(const std::string& text) {
  std::vector<uint32_t> keys(text.begin(), text.end());
  keys.push_back(13);
  return keys;
}

class Catalog : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    // The slot is swapped before the layers are added, so that the TEXT layer switched on below
    // belongs to the recording slot.
    slot = recording;
    for (const char* id : {"TEXT", "TXT2", "MONI", "OOSD", "CTRL"}) AddHUD(id);
    slot->HUD["TEXT"]->SetActive(true);
    files::SetActiveUser(std::nullopt);
    files::ForgetUDProvider();
    ASSERT_TRUE(files::SetupUserArea().has_value());
    settings::SlotRestart = false;
    settings::VMLaunch[0].Set(nullptr);
    cat = std::make_shared<ScriptedCatalog>();
    cat->Int = slot.get();
    // Pop-ups and pastes do not wait, which keeps the tests quick. The key repeat keeps fixed
    // times, so that a test can step its own clock past them.
    cat->PopupHold = std::chrono::milliseconds(0);
    cat->PastePause = std::chrono::milliseconds(0);
    cat->KeyRepeatStart = std::chrono::milliseconds(1000);
    cat->KeyRepeatInterval = std::chrono::milliseconds(100);
    cat->Settings.Title = cat->Title = "File Manager";
    cat->Filter = cat->Settings.Pattern = files::GetPatternAll();
    cat->Settings.HidePaths = {"FILECACHE", "system", "fs", "boot", "appleii/media"};
  }
  // A restart or launch request left by one test would show up as a false result in the next.
  void TearDown() override {
    files::SetActiveUser(std::nullopt);
    files::ForgetUDProvider();
    settings::SlotRestart = false;
    settings::VMLaunch[0].Set(nullptr);
    ConsoleTest::TearDown();
  }
  // Paths are relative to the guest folder: "local/a.txt" here is "/local/a.txt" in the catalogue.
  std::string Put(const std::string& rel, const std::string& content = "") {
    return home.Put("gyroquill/guest/" + rel, content);
  }
  std::string Host(const std::string& rel) const { return home.Path() + "/gyroquill/guest/" + rel; }
  std::string Slurp(const std::string& rel) const { return files::testsupport::Slurp(Host(rel)); }
  bool Exists(const std::string& rel) const { return std::filesystem::exists(Host(rel)); }
  // Blocks until the catalogue ends. The same catalogue serves all runs of a test, so DelTarget
  // and SelectedDrive carry over from one run to the next unless the test resets them.
  control::CatalogChoice Run(const std::string& path, std::deque<std::vector<uint32_t>> batches,
                             int64_t start = 0) {
    cat->Path = path;
    cat->Batches = std::move(batches);
    return cat->Do(start);
  }
  // The visible names of the last listing, in line order.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& r : cat->recs) out.push_back(r.Name);
    return out;
  }
  // Looks in the last listing and returns the first match. A file's name stands there without its
  // extension, so a.txt is found as "a"; a missing name gives -1.
  int64_t LineOf(const std::string& name) const {
    for (size_t i = 0; i < cat->recs.size(); ++i)
      if (cat->recs[i].Name == name) return static_cast<int64_t>(i);
    return -1;
  }
  // Keys that move the cursor from line 0 to the entry.
  std::vector<uint32_t> Down(const std::string& name, uint32_t then) {
    // A fatal ASSERT needs a function that returns nothing, so a missing name is only recorded
    // here and the keys are still built.
    EXPECT_GE(LineOf(name), 0) << name;
    std::vector<uint32_t> keys(60, 0xE002);  // to the top first
    keys.insert(keys.end(), static_cast<size_t>(std::max<int64_t>(0, LineOf(name))), 0xE003);
    keys.push_back(then);
    return keys;
  }

  // Declared ahead of the slot and the catalogue, so it is destroyed after them and the folder
  // outlives both.
  utils::testsupport::ScopedHome home;
  std::shared_ptr<RecordingSlot> recording = std::make_shared<RecordingSlot>();
  std::shared_ptr<ScriptedCatalog> cat;
};

// ---- Listing text ----

TEST(CatalogText, ListingLinesShowNameTypeAndSize) {
  // Formats one entry and splits the result into its colour codes and its visible text, so that
  // the two can be compared apart.
  auto line = [](std::string name, files::FileType kind, std::string ext, int64_t size,
                 bool hc = false) {
    files::FileDef r;
    r.Name = std::move(name);
    r.Kind = kind;
    r.Extension = std::move(ext);
    r.Size = size;
    // Drop the two colour codes (three bytes each) and the line end.
    std::string s = ListingLine(r, hc);
    return std::make_pair(s.substr(0, 6), s.substr(6, s.size() - 8));
  };
  using files::DIRECTORY;
  using files::FILE;
  struct Case {
    std::pair<std::string, std::string> got;
    std::string codes;
    std::string text;
  };
  const std::string file = "\xee\x84\x94\xee\x84\x8f", folder = "\xee\x84\x94\xee\x84\x8d",
                    deck = "\xee\x84\x94\xee\x84\x8e";
  // An accented name is shown without its accents and still fills its column. A folder ending in
  // .gqp shows the type gqp, other folders dir. The four-letter type json leaves no gap before the
  // size. The 26-letter name is cut to 20, but the high contrast listing keeps it whole.
  const Case cases[] = {
      {line("r\xc3\xa9sum\xc3\xa9", FILE, "txt", 12), file, "resume               txt 12        "},
      {line("mydeck.gqp", DIRECTORY, "", 0), deck, "mydeck               gqp 0         "},
      {line("games", DIRECTORY, "", 0), folder, "games                dir 0         "},
      {line("data", FILE, "json", 7), file, "data                 json7         "},
      {line("abcdefghijklmnopqrstuvwxyz", FILE, "lgo", 1), file,
       "abcdefghijklmnopqrst lgo 1         "},
      {line("abcdefghijklmnopqrstuvwxyz", FILE, "lgo", 1, true), file,
       "abcdefghijklmnopqrstuvwxyz               lgo 1         "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.got.first, c.codes) << c.text;
    EXPECT_EQ(c.got.second, c.text);
  }
}

TEST(CatalogText, PadCutsAtACharacterBoundary) {
  // 19 letters and a two-byte letter: a byte cut would split it.
  const std::string name = std::string(19, 'a') + "\xe2\x82\xac";
  // The sign takes three bytes, 20 to 22, so a cut after byte 20 would leave a broken character.
  // Pad drops the whole sign and fills up with a space.
  EXPECT_EQ(Pad(name, 20), std::string(19, 'a') + " ");
  EXPECT_EQ(Pad("ab", 4), "ab  ");
  EXPECT_EQ(Pad("abcdef", 4), "abcd");
}

TEST(CatalogText, CountLineSkipsTheParentEntry) {
  files::FileDef up;
  up.Name = "..";
  up.Kind = files::DIRECTORY;
  // The count is the last line and has no line end after it. A listing that holds just ".." must
  // look the same here as an empty one.
  EXPECT_TRUE(ListingText({}, false).ends_with(" \r\n0 file(s)"));
  EXPECT_TRUE(ListingText({up}, false).ends_with(" \r\n0 file(s)"));
}

TEST(CatalogText, ProjectInfoReadsAboutAndCreators) {
  struct Case {
    std::string file;
    std::string desc;
    std::vector<std::string> creators;
  };
  // The third and fourth cases differ in what follows the first line: the quote goes on the first
  // pass and the bars on the next, which the fourth never gets. The brackets of CREATORS are cut
  // by position, so "ann bob" without them loses its outer letters and gives "nn" and "bo".
  const Case cases[] = {
      {"ABOUT [A turtle garden]\nCREATORS [ann bob]\n", "A turtle garden", {"ann", "bob"}},
      {"SETABOUT |A turtle garden|\r\n", "A turtle garden", {}},
      {"SETABOUT \"|A turtle garden|\nto x\nend\n", "A turtle garden", {}},
      {"SETABOUT \"|A turtle garden|", "|A turtle garden|", {}},
      {"CREATORS ann bob\n", "No description available.", {"nn", "bo"}},
      {"CREATORS [\"ann \"bob]\nABOUT x\n", "x", {"ann", "bob"}},
      // Too short to hold brackets, and a lone bar: no creators, nothing indexed past the end.
      {"CREATORS a\n", "No description available.", {}},
      {"CREATORS \n", "No description available.", {}},
      {"ABOUT |\n", "|", {}},
  };
  for (const auto& c : cases) {
    const GQPInfo info = ParseGQPInfo(c.file);
    EXPECT_EQ(info.desc, c.desc) << c.file;
    EXPECT_EQ(info.creators, c.creators) << c.file;
  }
}

// No words give no lines at all, not one empty line. "aa bb" fills the width of 5 exactly, and the
// long word is kept whole.
TEST(CatalogText, WrapIsGreedyAtByteWidths) {
  EXPECT_EQ(wrap("", 10), std::vector<std::string>{});
  EXPECT_EQ(wrap("aa bb cc", 5), (std::vector<std::string>{"aa bb", "cc"}));
  EXPECT_EQ(wrap("  toolongword a ", 4), (std::vector<std::string>{"toolongword", "a"}));
}

TEST(CatalogText, HelpListsTheKeysLineByLine) {
  const std::string help = HelpText();
  EXPECT_TRUE(
      help.starts_with("\r\n\r\nCtrl+Shift+O   Open (browse) into disk image, zip or "
                       "pakfile.\r\nCtrl+Shift+N   Rename file.\r\n\r\nCtrl+Shift+C"));
  EXPECT_TRUE(help.ends_with("Ctrl+Shift+R   Reboot current VM to kelmode.\r\n\r\n"));
  // The first line feed is at 1 and the first carriage return at 0, so the pair stands in the
  // right order.
  EXPECT_EQ(help.find('\n', 0) - 1, help.find('\r'));
}

// ---- Viewer and progress bar ----

class ViewerTest : public ConsoleTest {};

// A width of 24 is four columns for the percentage and 20 for the cells, so 0.5 must fill 10 of
// them and leave 10 empty.
TEST_F(ViewerTest, ProgressBarShowsPercentAndCells) {
  struct Case {
    double fraction;
    std::string percent;
    int full;
  };
  for (const Case& c : {Case{0.5, " 50%", 10}, Case{1.0, "100%", 20}, Case{0.0, "  0%", 0}}) {
    Screen().Empty();
    DrawProgressBar(Screen(), 2, 3, "Item:", c.fraction, 24);
    EXPECT_EQ(Row(3, 2), "Item:");
    std::string percent;
    // The label is in row 3 and the bar below it in row 4: the percentage in columns 2 to 5, the
    // cells in 6 to 25. Column 26 must stay untouched.
    for (int x = 2; x < 6; ++x) percent += static_cast<char>(CharAt(x, 4));
    EXPECT_EQ(percent, c.percent);
    int full = 0, empty = 0;
    for (int x = 6; x < 26; ++x) {
      full += CharAt(x, 4) == 1129 ? 1 : 0;
      empty += CharAt(x, 4) == 1060 ? 1 : 0;
    }
    EXPECT_EQ(full, c.full) << c.fraction;
    EXPECT_EQ(empty, 20 - c.full) << c.fraction;
    EXPECT_EQ(CharAt(26, 4), 0u);
  }
}

TEST_F(ViewerTest, MouseRowsPickLinesAndQuitLeavesItUnchanged) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "line " + std::to_string(i) + "\r\n";
  auto v = NewViewer(*slot, "Reader: x", text);
  v->edit->Voffset = 10;
  v->OnMouseMove(*v->edit, 5, 3);
  EXPECT_EQ(v->edit->Line, 12);
  // These rows lie outside the text, so a click there neither moves the cursor nor queues a
  // Return.
  for (int64_t row : {0, 46, 47}) {
    v->edit->MY = row;
    v->OnMouseClick(*v->edit, true, false);
    EXPECT_EQ(v->edit->Line, 12) << row;
    EXPECT_TRUE(settings::KeyBuffer.Empty()) << row;
  }
  v->edit->MY = 5;
  // In the viewer a click on another line moves there and queues Return at once, while the
  // catalogue needs a second click.
  v->OnMouseClick(*v->edit, true, false);
  EXPECT_EQ(v->edit->Line, 14);
  EXPECT_EQ(settings::KeyBuffer.Pop(), 13u);

  v->edit->Changed = true;
  settings::KeyBuffer.Clear();
  // Pushes Quit again whenever the buffer is found empty, and stops once a push has stayed unread
  // for 20 ms.
  std::thread quit([] {
    while (settings::KeyBuffer.Empty()) {
      settings::KeyBuffer.Push(kQuit);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  v->Do();
  quit.join();
  EXPECT_FALSE(v->edit->Changed);
  EXPECT_FALSE(v->edit->Running);
}

// ---- Browsing ----

TEST_F(Catalog, EmptyFolderListsNothingAndEscapeGoesUp) {
  ASSERT_TRUE(files::MkdirViaProvider("/local/empty"));
  // Line 0 is "..": the blank line and the count line take no Return.
  auto r = Run("/local/empty", {{0xE003, 13, 0xE003, 13, 27}, {}});
  EXPECT_EQ(r.Index, -1);
  EXPECT_EQ(r.Path, "");
  // Going up from the empty folder leaves the path with a trailing slash.
  EXPECT_EQ(cat->Path, "local/");
  // Escape ended the first cycle and the queued Quit the second.
  EXPECT_EQ(cat->Cycles, 2);
  EXPECT_EQ(recording->Parsed.size(), 0u);
  EXPECT_FALSE(settings::SlotRestart.load());
}

TEST_F(Catalog, EmptyFolderShowsBlankAndCount) {
  ASSERT_TRUE(files::MkdirViaProvider("/local/empty"));
  Run("/local/empty", {{}});
  EXPECT_TRUE(cat->recs.empty() || (cat->recs.size() == 1 && cat->recs[0].Name == ".."));
  const auto& lines = cat->edit->Content;
  // The last line is the count, so there must be a line above it even when the folder holds
  // nothing.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 1].String(), "0 file(s)");
}

TEST_F(Catalog, HiddenFoldersFollowTheList) {
  for (const char* f :
       {"boot/x.lgo", "Boot/x.lgo", "appleii/media/x.lgo", "media/x.lgo", "games/x.lgo"}) {
    Put(f, "x");
  }
  Run("/", {{}});
  auto names = Names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "boot"), 0);
  // "appleii/media" in the list names a path, not just a folder name, so media at the root stays
  // visible while the one below appleii is hidden.
  EXPECT_EQ(std::count(names.begin(), names.end(), "media"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "games"), 1);
  Run("/appleii", {{}});
  names = Names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "media"), 0);

  // Boot only goes when boot is in the list; a folder named boot always goes.
  cat->Settings.HidePaths = {"system"};
  Run("/", {{}});
  names = Names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "boot"), 0);
}

TEST_F(Catalog, TypeAheadFindsPrefixesWithinASecond) {
  for (const char* f : {"aa.txt", "ab.txt", "ba.txt", "bb.txt"})
    Put(std::string("local/t/") + f, "x");
  auto now = FileCatalog::Clock::now();
  // The catalogue reads this clock, so the one-second limit is crossed by adding to it and not by
  // sleeping.
  cat->Now = [&] { return now; };
  cat->Path = "local/t";
  Run("/local/t", {{}});
  auto& e = *cat->edit;
  auto at = [&] { return cat->recs[static_cast<size_t>(e.Line)].Name; };
  // Keys go straight to the handler, outside a running loop, so the editor's line can be read
  // after each one.
  auto key = [&](char c) { cat->OnEditorKeypress(e, static_cast<uint32_t>(c)); };
  e.GotoLine(LineOf("aa"));
  key('a');
  EXPECT_EQ(at(), "ab");  // one letter searches from the next line
  e.GotoLine(LineOf("aa"));
  // The two letters are joined because the clock has not moved since the 'a'.
  key('b');  // "ab" within the second
  EXPECT_EQ(at(), "ab");
  now += std::chrono::seconds(2);
  key('b');  // a new search for "b"
  EXPECT_EQ(at(), "ba");
  e.GotoLine(LineOf("aa"));
  now += std::chrono::seconds(2);
  key('A');
  key('B');  // capitals find the same names
  EXPECT_EQ(at(), "ab");
  now += std::chrono::seconds(2);
  key('b');
  key('z');  // "bz": nothing, the cursor stays
  EXPECT_EQ(at(), "ba");
  e.GotoLine(LineOf("bb"));
  now += std::chrono::seconds(2);
  key('a');  // wraps to the top, never onto line 0
  EXPECT_EQ(at()[0], 'a');
  EXPECT_GT(e.Line, 0);
}

TEST_F(Catalog, EscapeGoesUpAndLeavesAtTheRoot) {
  Put("local/games/pong.lgo", "to pong\nend\n");
  auto r = Run("/local/games", {{27}, {27}, {27}});
  EXPECT_EQ(r.Index, -1);
  EXPECT_EQ(r.Path, "");
  // The first Escape goes to local, the second to the root, and the third leaves the catalogue.
  EXPECT_EQ(cat->Cycles, 3);
  EXPECT_EQ(cat->selected, -1);
  EXPECT_EQ(cat->Path, "");
}

TEST_F(Catalog, ClicksMoveThenChoose) {
  Put("local/games/pong.lgo", "x");
  Put("local/games/tennis.lgo", "x");
  Run("/local/games", {{}});
  auto& e = *cat->edit;
  const int64_t target = LineOf("tennis");
  e.Voffset = 0;
  // With no scrolling, line n is on screen row n + 1.
  e.MY = target + 1;
  cat->OnMouseClick(e, true, false);
  EXPECT_EQ(e.Line, target);
  EXPECT_TRUE(settings::KeyBuffer.Empty());
  // The cursor is already on that line, so this second click counts as choosing and queues Return.
  cat->OnMouseClick(e, true, false);
  EXPECT_EQ(settings::KeyBuffer.Pop(), 13u);
  e.MY = 40;  // below the last line
  cat->OnMouseClick(e, true, false);
  EXPECT_EQ(e.Line, target);
  EXPECT_TRUE(settings::KeyBuffer.Empty());
}

TEST_F(Catalog, RepeatThreadStepsThroughTheRunLoop) {
  for (int i = 0; i < 5; ++i) Put("local/r/f" + std::to_string(i) + ".txt", "x");
  auto now = FileCatalog::Clock::now();
  std::mutex m;
  // The catalogue reads the clock while the feeder thread moves it, so both take the lock.
  cat->Now = [&] {
    std::lock_guard lock(m);
    return now;
  };
  cat->KeyRepeatInterval = std::chrono::milliseconds(5);
  cat->Path = "/local/r";
  cat->Batches = {{58145}};
  // With AutoQuit on, the Quit queued right behind the held key could end the listing before the
  // key repeats.
  cat->AutoQuit = false;
  std::thread feeder([&] {
    // Time runs on by a repeat interval every few milliseconds once the held key moved a line.
    // The editor is the run loop's own, so the feeder does not look at it: it runs time on long
    // enough for several repeats.
    for (int i = 0; i < 300; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      std::lock_guard lock(m);
      // The first step of 1000 ms equals the fixture's KeyRepeatStart. Each later step of 10 ms
      // covers two repeat intervals of 5 ms.
      now += i == 0 ? std::chrono::milliseconds(1000) : std::chrono::milliseconds(10);
    }
    settings::KeyBuffer.Push(58153);
    settings::KeyBuffer.Push(kQuit);
  });
  cat->Do(0);
  feeder.join();
  EXPECT_GE(cat->edit->Line, 4);
  EXPECT_EQ(cat->RepeatKey.load(), 0u);
}

// ---- Choosing ----

TEST_F(Catalog, PickerReturnsThePathAndOpensDecks) {
  Put("local/games/pong.lgo", "x");
  Put("local/garden.gqp/garden.lgo", "ABOUT x\n");
  cat->Settings.FilePick = true;
  cat->Path = "/local/games";
  // Run without batches to load the listing, because Down counts its keys from the lines found
  // there.
  Run("/local/games", {});
  auto r = Run("/local/games", {Down("pong", 13)});
  EXPECT_EQ(r.Index, -1);
  EXPECT_EQ(r.Path, "/local/games/pong.lgo");
  // A picker hands back the path and starts nothing.
  EXPECT_FALSE(settings::SlotRestart.load());

  Run("/local", {});
  // Return on a deck in a picker opens it as a folder, so a second cycle lists its inside. Nothing
  // is pasted to load it, and quitting there returns no path.
  r = Run("/local", {Down("garden.gqp", 13), {}});
  EXPECT_EQ(cat->Path, "local/garden.gqp");
  EXPECT_EQ(r.Path, "");
  EXPECT_EQ(recording->Pasted, "");
}

TEST_F(Catalog, ManagerLaunchesLogoFilesAndReturnsTheirLine) {
  Put("local/games/pong.lgo", "x");
  Put("local/games/a.lgo", "x");
  Run("/local/games", {});
  const int64_t line = LineOf("pong");
  auto r = Run("/local/games", {Down("pong", 13)});
  EXPECT_EQ(r.Index, line);
  EXPECT_EQ(r.Path, "/local/games/pong.lgo");
  EXPECT_TRUE(settings::SlotRestart.load());
  auto launch = settings::VMLaunch[0].Get();
  ASSERT_TRUE(launch);
  EXPECT_EQ(launch->Dialect, "logo");
  // The command names the file without its .lgo and marks it with a leading quote. A name with a
  // space is put between bars instead.
  EXPECT_EQ(launch->RunCommand, "load \"/local/games/pong\r\n");

  // The next call starts on that line: Return alone launches it again.
  settings::SlotRestart = false;
  r = Run("/local/games", {{13}}, r.Index);
  EXPECT_EQ(r.Index, line);
  EXPECT_TRUE(settings::SlotRestart.load());
}

TEST_F(Catalog, NamesNoLiteralHoldsAreNotLaunched) {
  // The bar in this name would close a |...| literal early and leave "print 1" to be read as a
  // command of its own, so the launch is refused and the listing goes on.
  Put("local/odd/a|print 1.lgo", "x");
  Put("local/odd/two words.lgo", "x");
  Run("/local/odd", {});
  auto r = Run("/local/odd", {Down("a|print 1", 13), {}});
  EXPECT_EQ(r.Index, -1);
  EXPECT_FALSE(settings::SlotRestart.load());
  ASSERT_FALSE(cat->Shown.empty());
  EXPECT_EQ(
      cat->Shown.back(),
      std::make_pair(std::string("Launch"), std::string("\r\nThis file name cannot be launched.")));
  r = Run("/local/odd", {Down("two words", 13)});
  EXPECT_EQ(settings::VMLaunch[0].Get()->RunCommand, "load |/local/odd/two words|\r\n");
}

TEST_F(Catalog, TextFilesOpenInTheEditorAtOnce) {
  Put("local/r\xc3\xa9sum\xc3\xa9.txt", "hello");
  Run("/local", {});
  auto r = Run("/local", {Down("r\xc3\xa9sum\xc3\xa9", 13)});
  // The file is opened through the instant command, with no parsed line and no restart of the
  // slot.
  EXPECT_TRUE(recording->Parsed.empty());
  EXPECT_EQ(recording->Instant, "editfile |/local/r\xc3\xa9sum\xc3\xa9.txt|");
  EXPECT_FALSE(settings::SlotRestart.load());
  EXPECT_EQ(r.Path, "/local/r\xc3\xa9sum\xc3\xa9.txt");
}

TEST_F(Catalog, SongsGoToTheTrackerAndCapitalsTakeTheTable) {
  std::vector<std::string> registered;
  CatalogServices s;
  // Stands in for the music service and records the names it is asked to add.
  s.AddMusic = [&](const std::string& name, auto) {
    registered.push_back(name);
    return Status{};
  };
  SetCatalogServices(s);
  // The services are process-wide. The guard clears them even when a failed ASSERT leaves the test
  // early.
  utils::ScopeExit unset([] { SetCatalogServices({}); });
  Put("local/tune.sng", "");  // an empty file does not load
  Run("/local", {});
  auto r = Run("/local", {Down("tune", 13), {}});
  EXPECT_TRUE(registered.empty());
  EXPECT_EQ(recording->Instant, "");

  // With a capital extension the song is not registered as music but launched by a restart that
  // runs the music editor's command.
  Put("local/SHOUT.SNG", "x");
  Run("/local", {});
  r = Run("/local", {Down("SHOUT", 13)});
  EXPECT_TRUE(registered.empty());
  EXPECT_TRUE(settings::SlotRestart.load());
  EXPECT_EQ(settings::VMLaunch[0].Get()->RunCommand, "@music.edit{\"/local/SHOUT.SNG\"}\r\n");
}

TEST_F(Catalog, UnknownTypesShowAPopupAndStay) {
  // The usual pattern would not list this type; with "*" it is listed and can be chosen.
  cat->Filter = "*";
  Put("local/x.qqq", "x");
  Run("/local", {});
  auto r = Run("/local", {Down("x", 13), {}});
  EXPECT_EQ(r.Index, -1);
  ASSERT_FALSE(cat->Shown.empty());
  EXPECT_EQ(cat->Shown.front().first, "Unsupported FileType");
  EXPECT_EQ(cat->Shown.front().second, "\r\nNo handler for this filetype.");
}

TEST_F(Catalog, DeckFoldersLoadThroughTheConsoleAndShowThePanel) {
  Put("local/garden.gqp/garden.lgo", "ABOUT [A turtle garden]\nCREATORS [ann bob]\n");
  // The content need not be a picture, since the test looks at the chosen path and not at what is
  // drawn.
  Put("local/garden.gqp/cover.png", "png");
  Run("/local", {});
  const int64_t line = LineOf("garden.gqp");
  cat->CheckSelectionThumb(line);
  auto overlay = settings::PositionOverlay.Get();
  ASSERT_TRUE(overlay);
  EXPECT_EQ(overlay->Path, "/local/garden.gqp/cover.png");
  EXPECT_EQ(overlay->X, 1200);
  // The title is drawn in a wider font and may read back with a gap after each letter, so both
  // forms count.
  EXPECT_EQ(Row(24, 50).find("g a r d e n") != std::string::npos ||
                Row(24, 50).find("garden") != std::string::npos,
            true);
  // The rows depend on how the text wraps, so the right half is searched from row 24 to the
  // bottom.
  bool creators = false, desc = false;
  for (int y = 24; y < 48; ++y) {
    creators |= Row(y, 50).find("Creators: ann, bob") != std::string::npos;
    desc |= Row(y, 50).find("A turtle garden") != std::string::npos;
  }
  EXPECT_TRUE(creators);
  EXPECT_TRUE(desc);
  // A line outside the listing must clear the picture again.
  cat->CheckSelectionThumb(-1);
  EXPECT_FALSE(settings::PositionOverlay.Get());

  // With no user selected, the deck's main file is loaded from its folder.
  auto r = Run("/local", {Down("garden.gqp", 13)});
  EXPECT_EQ(recording->Pasted, "load \"/local/garden.gqp/garden.lgo\r");
  // The deck is loaded by pasted text, so the choice carries its path but no line to come back to.
  EXPECT_EQ(r.Index, -1);
  EXPECT_EQ(r.Path, "/local/garden.gqp");
}

TEST_F(Catalog, QuitAfterOpeningAFolderLaunchesNothing) {
  Put("local/games/pong.lgo", "x");
  Run("/local", {});
  // Opening a folder must leave no selection behind that the Quit of the next cycle could hand
  // back as a choice.
  auto r = Run("/local", {Down("games", 13), {kQuit}});
  EXPECT_EQ(r.Index, -1);
  EXPECT_EQ(r.Path, "");
  EXPECT_FALSE(settings::SlotRestart.load());
}

TEST_F(Catalog, InfoPopupBoxIsCentredInTheLeftHalf) {
  apple2helpers::TEXTMAXHALF(*slot);
  cat->InfoPopup(*NewCoreEdit(*slot, "t", "", false, false), "Delete", "\r\nOK.");
  auto& t = Screen();
  EXPECT_EQ(t.SX.load(), 0);  // "std" again
  EXPECT_EQ(t.EX.load(), 49);
  // Three lines from column 20; the shadow in the box's last column, nine to the right.
  EXPECT_EQ(Row(21, 20), "Delete");
  // The middle row is the empty line made by the message's leading \r\n, so the first mark found
  // on it is the shadow.
  EXPECT_EQ(Row(22, 20, "TEXT").find_first_not_of(' '), 9u);
  EXPECT_EQ(Row(23, 20).substr(0, 3), "OK.");
  EXPECT_EQ(Row(21, 0).find_first_not_of(' '), 20u);
  EXPECT_EQ(Row(20), "");
  EXPECT_EQ(Row(24, 30), "");
}

// The keys before the n and the Y must be read and ignored. The empty buffer at the end shows that
// each call stopped at its answer and that nothing was left over.
TEST_F(Catalog, YesNoTakesOnlyItsLetters) {
  auto e = NewCoreEdit(*slot, "t", "", false, false);
  for (uint32_t k : {uint32_t{'x'}, uint32_t{'1'}, uint32_t{13}, uint32_t{'n'}})
    settings::KeyBuffer.Push(k);
  EXPECT_FALSE(cat->YesNoPopup(*e, "Sure", "?"));
  for (uint32_t k : {uint32_t{'q'}, uint32_t{'Y'}}) settings::KeyBuffer.Push(k);
  EXPECT_TRUE(cat->YesNoPopup(*e, "Sure", "?"));
  EXPECT_TRUE(settings::KeyBuffer.Empty());
}

// ---- Operations ----

TEST_F(Catalog, PasteCopiesAndMovesInOneGo) {
  Put("local/a/notes.txt", "new");
  Put("local/a/moved.txt", "m");
  Put("local/a/README", "r");
  Put("local/b/notes.txt", "old");
  Put("local/b/notes 1.txt", "old1");
  Put("local/b/README", "r0");
  Put("local/b/moved.txt", "keep");
  cat->Filter = "*";
  Run("/local", {});
  // Built while the listing of /local is the last one, because Down takes its lines from there.
  // The keys for the files are built after a run in /local/a for the same reason.
  const auto intoB = Down("b", 13);
  Run("/local/a", {});
  const auto notes = Down("notes", CtrlShift('C'));
  const auto readme = Down("README", CtrlShift('C'));
  const auto moved = Down("moved", CtrlShift('X'));
  // Marks stay while the folder changes within one run.
  Run("/local/a", {notes, readme, moved, {27}, intoB, {CtrlShift('V')}, {}});
  // notes.txt and notes 1.txt are both taken in the target, so the copy gets the number 2. README
  // has no extension, so its number goes at the end.
  EXPECT_EQ(Slurp("local/b/notes 2.txt"), "new");
  EXPECT_EQ(Slurp("local/b/notes.txt"), "old");
  EXPECT_EQ(Slurp("local/b/README 1"), "r");
  // The moved file does not overwrite one of its name, and leaves its folder.
  EXPECT_EQ(Slurp("local/b/moved.txt"), "keep");
  EXPECT_EQ(Slurp("local/b/moved 1.txt"), "m");
  EXPECT_FALSE(Exists("local/a/moved.txt"));
  ASSERT_FALSE(cat->Shown.empty());
  EXPECT_EQ(cat->Shown.back().second, "\r\nOK");
  EXPECT_TRUE(cat->CopyList.empty());
  EXPECT_TRUE(cat->CutList.empty());
}

// A key typed while the copy's pop-up shows, after its cycle has ended, is taken by the next
// cycle: the paste typed then pastes.
TEST_F(Catalog, AKeyTypedDuringAPopupReachesTheNextCycle) {
  Put("local/notes.txt", "n");
  Run("/local", {});
  auto keys = Down("notes", CtrlShift('C'));
  // Stands behind the copy key in the same batch. Copy ends the cycle, so this key is still unread
  // when the next one begins.
  keys.push_back(CtrlShift('V'));
  // Otherwise the next cycle would clear the buffer and the paste key with it.
  cat->DropLeftovers = false;
  Run("/local", {keys});
  // The paste lands in the folder of the source, where the name is taken, so a numbered copy
  // appears.
  EXPECT_EQ(Slurp("local/notes 1.txt"), "n");
  ASSERT_FALSE(cat->Shown.empty());
  EXPECT_EQ(cat->Shown.front().second, "\r\nAdded file");
  EXPECT_EQ(cat->Shown.back().second, "\r\nOK");
}

TEST_F(Catalog, CutFilePastedInItsOwnFolderIsNotTouched) {
  Put("local/a/self.txt", "s");
  Run("/local/a", {});
  Run("/local/a", {Down("self", CtrlShift('X')), {CtrlShift('V')}, {}});
  // The target path equals the source path, so the move is skipped: the file is neither renumbered
  // nor deleted.
  EXPECT_EQ(Slurp("local/a/self.txt"), "s");
  EXPECT_FALSE(Exists("local/a/self 1.txt"));
}

TEST_F(Catalog, FailedFolderCopyIsReportedAndKeepsTheMarks) {
  Put("local/a/sub/x.txt", "x");
  Run("/local/a", {});
  // Pasting a folder into itself is refused.
  // The copy keeps the cursor on the folder, so Return opens it.
  Run("/local/a", {Down("sub", CtrlShift('C')), {13}, {CtrlShift('V'), kQuit}});
  // The paste ran while sub itself was the current folder, so the target equals the source and no
  // copy is begun.
  EXPECT_FALSE(Exists("local/a/sub/sub"));
  ASSERT_FALSE(cat->Shown.empty());
  EXPECT_EQ(cat->Shown.back(),
            std::make_pair(std::string("Paste"), std::string("\r\nFailed: sub")));
}

TEST_F(Catalog, DeleteArmsThenDeletes) {
  Put("local/d/a.txt", "a");
  Put("local/d/b.txt", "b");
  Run("/local/d", {});
  const int64_t a = LineOf("a"), b = LineOf("b");
  // The second part goes from a to b with one key down, so the two must be neighbours.
  ASSERT_EQ(b, a + 1);
  auto once = Down("a", CtrlShift('D'));
  Run("/local/d", {once});
  // One press arms the entry and does nothing else: the file stays and no pop-up is shown.
  EXPECT_EQ(cat->DelTarget, "local/d/a.txt");
  EXPECT_TRUE(Exists("local/d/a.txt"));
  EXPECT_TRUE(cat->Shown.empty());

  // The target outlives the run. Without this the next press on a.txt would count as the second
  // one and delete it.
  cat->DelTarget.clear();
  auto other = once;
  // Arms a.txt and then presses on b.txt, which has to move the target instead of deleting either
  // file.
  other.insert(other.end(), {0xE003, CtrlShift('D')});
  Run("/local/d", {other});
  EXPECT_EQ(cat->DelTarget, "local/d/b.txt");
  EXPECT_TRUE(Exists("local/d/a.txt"));

  cat->DelTarget.clear();
  auto twice = once;
  twice.push_back(CtrlShift('D'));
  // The deletion ends its cycle, so an empty batch follows for the listing after it.
  Run("/local/d", {twice, {}});
  EXPECT_FALSE(Exists("local/d/a.txt"));
  EXPECT_TRUE(Exists("local/d/b.txt"));
  EXPECT_EQ(cat->DelTarget, "");
  EXPECT_EQ(cat->Shown.back(), std::make_pair(std::string("Delete"), std::string("\r\nOK.")));
}

TEST_F(Catalog, RenameKeepsTheTypeAndRefusesPaths) {
  cat->Filter = "*";
  Put("local/n/game.dsk", "g");
  Put("local/n/other.dsk", "o");
  Run("/local/n", {});
  struct Case {
    std::string answer;
    std::string expectFile;
    std::string title;
  };
  const Case cases[] = {
      {"newgame", "local/n/newgame.dsk", "RENAME OK\r\n"},
      {"", "local/n/game.dsk", ""},
      {"../up", "local/n/game.dsk", "RENAME FAILED\r\n"},
      {"a\\b", "local/n/game.dsk", "RENAME FAILED\r\n"},
      {"..", "local/n/game.dsk", "RENAME FAILED\r\n"},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh folder, so the rename of one case cannot decide the next.
    std::filesystem::remove_all(Host("local/n"));
    Put("local/n/game.dsk", "g");
    Run("/local/n", {});
    cat->Shown.clear();
    auto keys = Down("game", CtrlShift('N'));
    const auto typed = Typed(c.answer);
    keys.insert(keys.end(), typed.begin(), typed.end());
    Run("/local/n", {keys, {}});
    EXPECT_TRUE(Exists(c.expectFile)) << c.answer;
    if (c.title.empty()) {
      // InputPopup records its question as well, so a cancelled rename leaves one entry and an
      // attempted one at least two.
      EXPECT_EQ(cat->Shown.size(), 1u) << c.answer;  // only the question
    } else {
      ASSERT_GE(cat->Shown.size(), 2u) << c.answer;
      EXPECT_EQ(cat->Shown.back().first, c.title) << c.answer;
      if (c.title == "RENAME FAILED\r\n") {
        EXPECT_EQ(cat->Shown.back().second, "Invalid name");
      }
    }
  }
  std::filesystem::remove_all(Host("local/n"));
  Put("local/n/game.dsk", "g");
  Run("/local/n", {});
  auto keys = Down("game", CtrlShift('N'));
  // A typed extension replaces the old one, so .dsk is not added.
  const auto typed = Typed("newgame.po");
  keys.insert(keys.end(), typed.begin(), typed.end());
  Run("/local/n", {keys, {}});
  EXPECT_TRUE(Exists("local/n/newgame.po"));
}

TEST_F(Catalog, NewFolderRefusesNamesThatLeaveTheFolder) {
  ASSERT_TRUE(files::MkdirViaProvider("/local/m"));
  auto keys = std::vector<uint32_t>{CtrlShift('F')};
  auto typed = Typed("fresh");
  keys.insert(keys.end(), typed.begin(), typed.end());
  Run("/local/m", {keys, {}});
  EXPECT_TRUE(std::filesystem::is_directory(Host("local/m/fresh")));
  keys = {CtrlShift('F')};
  // From local/m two steps up lead to the guest folder itself, which is why the check below looks
  // for "escape" there.
  typed = Typed("../../escape");
  keys.insert(keys.end(), typed.begin(), typed.end());
  Run("/local/m", {keys, {}});
  EXPECT_FALSE(std::filesystem::exists(Host("escape")));
  EXPECT_EQ(cat->Shown.back(),
            std::make_pair(std::string("MKDIR FAILED\r\n"), std::string("Invalid name")));
}

TEST_F(Catalog, InsertDiskKeepsOnlyQuitAndEmptyFoldersIgnoreOperations) {
  Put("local/i/a.txt", "a");
  cat->Settings.InsertDisk = true;
  Run("/local/i", {});
  std::vector<std::string> visible;
  // Edit is bound in this mode too but hidden, so Quit is the one visible key.
  for (const auto& [k, h] : cat->edit->Hooks)
    if (h.Visible) visible.push_back(h.Description);
  EXPECT_EQ(visible, std::vector<std::string>{"Quit"});
  EXPECT_EQ(cat->edit->Title, "Halvorn Disk Selector");
  // Two presses would delete the file if the key were bound. It is not, so nothing happens.
  Run("/local/i", {{CtrlShift('D'), CtrlShift('D')}});
  EXPECT_TRUE(Exists("local/i/a.txt"));

  cat->Settings.InsertDisk = false;
  ASSERT_TRUE(files::MkdirViaProvider("/local/e"));
  // Two steps down from ".." lead past the blank line to the count line. No entry is selected
  // there, so the operations return without a pop-up.
  Run("/local/e", {{0xE003, 0xE003, CtrlShift('C'), CtrlShift('X'), CtrlShift('D'), CtrlShift('D'),
                    CtrlShift('N'), CtrlShift('O')}});
  EXPECT_TRUE(cat->Shown.empty());
  EXPECT_EQ(cat->DelTarget, "");
}

TEST_F(Catalog, ParentEntryOpensTheFolderAbove) {
  files::FileDef up;
  up.Name = "..";
  up.Kind = files::DIRECTORY;
  auto e = NewCoreEdit(*slot, "t", "x\r\ny", false, false);
  // The listing is filled in by hand, so the operation can be called directly without running the
  // catalogue.
  cat->recs = {up};
  for (auto [from, to] : {std::pair{"local/games", "local"}, std::pair{"local", ""}}) {
    cat->Path = from;
    e->GotoLine(0);
    cat->BrowseDisk(*e);
    EXPECT_EQ(cat->Path, to);
    // Changed shows that the cycle was ended, which is what makes the catalogue list the new path.
    EXPECT_TRUE(e->Changed);
  }
}

// The editor runs while the catalogue waits, on the entry's whole path whatever the name holds;
// its failure shows, and without an editor the catalogue says so and goes on.
TEST_F(Catalog, EditFileRunsTheEditorAndLeavesTheWorkFolder) {
  const CatalogServices saved = GetCatalogServices();
  // Works on a saved copy, so the services are back for later tests however this one ends.
  utils::ScopeExit restore([saved] { SetCatalogServices(saved); });
  std::vector<std::string> edited;
  std::string failWith;
  CatalogServices services = saved;
  services.EditFile = [&](Interpretable& slot, const std::string& path) -> Status {
    EXPECT_EQ(&slot, cat->Int);
    edited.push_back(path);
    if (!failWith.empty()) return Fail(failWith);
    return {};
  };
  SetCatalogServices(services);
  Put("local/c/boot.cfg", "x");
  Put("local/c/odd |name.txt", "y");
  Run("/local/c", {});
  // Return on a .cfg file and Ctrl+Shift+E both come to the same service. The name with a space
  // and a bar is passed as it is, since the path is an argument and not a command line.
  Run("/local/c", {Down("boot", 13), Down("odd |name", CtrlShift('E')), {}});
  EXPECT_TRUE(recording->Parsed.empty());
  EXPECT_EQ(edited, (std::vector<std::string>{"/local/c/boot.cfg", "/local/c/odd |name.txt"}));

  failWith = "CANNOT EDIT BINARY FILE";
  cat->Shown.clear();
  Run("/local/c", {Down("boot", CtrlShift('E')), {}});
  ASSERT_FALSE(cat->Shown.empty());
  EXPECT_EQ(cat->Shown.back(),
            std::make_pair(std::string("Edit"), std::string("\r\nCANNOT EDIT BINARY FILE")));

  // Without the service the catalogue shows a message instead of calling an empty function.
  services.EditFile = nullptr;
  SetCatalogServices(services);
  cat->Shown.clear();
  Run("/local/c", {Down("boot", CtrlShift('E')), {}});
  ASSERT_FALSE(cat->Shown.empty());
  EXPECT_EQ(cat->Shown.back(),
            std::make_pair(std::string("Edit"), std::string("\r\nNo editor in this language.")));
}

// ---- Drives and packs ----

TEST_F(Catalog, DrivesToggleAndWriteProtectWithoutAnAnswer) {
  auto e = NewCoreEdit(*slot, "t", "", false, false);
  cat->ToggleDrive(*e);
  cat->ToggleDrive(*e);
  ASSERT_EQ(cat->Shown.size(), 2u);
  EXPECT_EQ(cat->Shown[0].first, "Drive 1 Selected");
  EXPECT_EQ(cat->Shown[1].first, "Drive 0 Selected");
  // Nothing is subscribed to the slot's bus here, so the request gets no answer and the state is
  // reported as unknown.
  cat->ToggleWP1(*e);
  EXPECT_EQ(cat->Shown.back().first, "Drive 0 WriteProtect is unknown");
}

// Whoever opens the catalogue, the shell leaves its Shift and Ctrl keys to it while it runs.
TEST_F(Catalog, TheShellLeavesItsKeysToTheCatalogueWhileItRuns) {
  // Set to false first, so the checks tell switching off during the run from putting the old value
  // back.
  settings::DisableMetaMode[0] = false;
  Run("/", {});
  EXPECT_TRUE(cat->MetaOff);
  EXPECT_FALSE(settings::DisableMetaMode[0].load());
}

// The drive and restart keys that Help names reach their operations; M and J stay unbound.
TEST_F(Catalog, HelpsDriveAndRestartKeysReachTheirOperations) {
  Put("local/v/a.txt", "a");
  const bool blue = settings::BlueScreen.load();
  // These switches are shared by the whole process, so they are reset however the test ends.
  utils::ScopeExit reset([blue] {
    settings::SlotRestart = false;
    settings::CleanBootRequested = false;
    settings::BlueScreen = blue;
    settings::MetaKey = 0;
  });
  settings::BlueScreen = false;
  struct Case {
    std::vector<uint32_t> keys;
    std::vector<std::string> shown;  // pop-up titles, in order
  };
  // The selected drive is carried in the title, so S followed by W must speak of drive 1. The last
  // case presses M and then J and expects one pop-up from each.
  const Case cases[] = {
      {{CtrlShift('S'), CtrlShift('S')}, {"Drive 1 Selected", "Drive 0 Selected"}},
      {{CtrlShift('W')}, {"Drive 0 WriteProtect is unknown"}},
      {{CtrlShift('S'), CtrlShift('W')}, {"Drive 1 Selected", "Drive 1 WriteProtect is unknown"}},
      {{CtrlShift('A')}, {"Disk Status"}},
      {{CtrlShift('M'), CtrlShift('J')}, {"Mount", "Disk Status"}},
  };
  for (const auto& c : cases) {
    cat->Shown.clear();
    // The toggles of one case would otherwise decide the drive of the next.
    cat->SelectedDrive = 0;
    Run("/local/v", {c.keys});
    std::vector<std::string> titles;
    for (const auto& [title, message] : cat->Shown) titles.push_back(title);
    EXPECT_EQ(titles, c.shown) << c.keys.front();
  }

  // A restart ends the catalogue and asks the producer for it.
  cat->Cycles = 0;
  Run("/local/v", {{CtrlShift('B')}});
  EXPECT_TRUE(settings::SlotRestart.load());
  EXPECT_EQ(cat->Cycles, 1);
  cat->Cycles = 0;
  cat->KelmodePause = std::chrono::milliseconds(0);
  Run("/local/v", {{CtrlShift('R')}});
  EXPECT_TRUE(settings::CleanBootRequested.load());
  EXPECT_TRUE(settings::BlueScreen.load());
  EXPECT_EQ(settings::MetaKey.load(), 0x20E0A0);
  EXPECT_EQ(cat->Cycles, 1);
}

// Stands for the slot's drives: answers an insert with the drive's folder, or with an error for
// the image named "bad".
class FakeDrives : public servicebus::ServiceBusSubscriber {
 public:
  void HandleServiceBusInjection(const servicebus::ServiceBusHandler&) override {}
  servicebus::ServiceBusReply HandleServiceBusRequest(
      const servicebus::ServiceBusRequest& r) override {
    servicebus::ServiceBusResponse answer;
    answer.Payload = std::string();
    // An insert carries a drive and a file name, an eject just the drive number, so the payload's
    // type tells the two apart.
    if (const auto* t = r.Payload.Get<servicebus::DiskTargetString>()) {
      Seen.push_back(std::to_string(static_cast<int>(r.Type)) + " " + std::to_string(t->Drive) +
                     " " + t->Filename);
      // Success and failure are both strings here: a folder path for a mounted disk, and other
      // text as the error to show.
      answer.Payload = t->Filename.find("bad") != std::string::npos
                           ? std::string("not a disk")
                           : "/disk" + std::to_string(t->Drive) + "/";
    } else if (const auto* d = r.Payload.Get<int64_t>()) {
      Seen.push_back(std::to_string(static_cast<int>(r.Type)) + " " + std::to_string(*d));
    }
    return {answer, true};
  }
  void InjectServiceBusRequest(const servicebus::ServiceBusRequest&) override {}
  // One line for each request: its type number, the drive and, for an insert, the file name.
  std::vector<std::string> Seen;
};

// Mount puts the selected image into the selected drive (a large one through the SmartPort) and
// records it for the status; eject empties the selected drive only.
TEST_F(Catalog, MountAndEjectUseTheSelectedDrive) {
  auto drives = std::make_shared<FakeDrives>();
  // Three kinds are answered. Other drive requests on this slot still find no subscriber.
  for (auto kind : {servicebus::DiskIIInsertFilename, servicebus::SmartPortInsertFilename,
                    servicebus::DiskIIEject}) {
    servicebus::Subscribe(0, kind, drives);
  }
  utils::ScopeExit unsubscribe([&] {
    servicebus::Unsubscribe(0, drives.get());
    // The recorded volumes are process-wide and would otherwise appear in the status of a later
    // test.
    for (auto* t : {&settings::PureBootVolume[0], &settings::PureBootVolume2[0],
                    &settings::PureBootSmartVolume[0]}) {
      t->Set("");
    }
  });
  // The two images of 143360 bytes go to the drives, while the one of 800 KiB has to take the
  // SmartPort.
  Put("local/v/one.dsk", std::string(143360, '\0'));
  Put("local/v/two.DO", std::string(143360, '\0'));
  Put("local/v/big.po", std::string(800 * 1024, '\0'));
  Put("local/v/bad.dsk", "x");
  Put("local/v/a.txt", "a");
  Run("/local/v", {});
  auto status = [&] { return cat->Shown.empty() ? std::string() : cat->Shown.back().second; };
  cat->Shown.clear();
  Run("/local/v", {Down("one", CtrlShift('M'))});
  EXPECT_EQ(status(), "\r\n\r\nDrive A: /local/v/one.dsk\r\nDrive B: \r\nSmartPort: \r\n");
  // Selects drive 1 in a run of its own. The choice holds for the mounts and the eject that
  // follow.
  Run("/local/v", {Down("two", CtrlShift('S'))});
  Run("/local/v", {Down("two", CtrlShift('M'))});
  EXPECT_EQ(status(),
            "\r\n\r\nDrive A: /local/v/one.dsk\r\nDrive B: /local/v/two.DO\r\nSmartPort: \r\n");
  // The request still carries drive 1, but the path is recorded for the SmartPort and drive B
  // keeps two.DO.
  Run("/local/v", {Down("big", CtrlShift('M'))});
  EXPECT_EQ(settings::PureBootSmartVolume[0].Get(), "/local/v/big.po");
  // Drive 1 is emptied, drive 0 keeps its disk.
  Run("/local/v", {{CtrlShift('J')}});
  // After the eject the status shows the SmartPort empty as well as drive B.
  EXPECT_EQ(status(), "\r\n\r\nDrive A: /local/v/one.dsk\r\nDrive B: \r\nSmartPort: \r\n");
  EXPECT_EQ(drives->Seen, (std::vector<std::string>{"3 0 /local/v/one.dsk", "3 1 /local/v/two.DO",
                                                    "14 1 /local/v/big.po", "0 1"}));

  // A failed mount says why and records nothing; a file that is no image is not sent at all.
  cat->Shown.clear();
  Run("/local/v", {Down("bad", CtrlShift('M'))});
  ASSERT_FALSE(cat->Shown.empty());
  EXPECT_EQ(cat->Shown.back().first, "Mount failed");
  EXPECT_EQ(cat->Shown.back().second, "\r\nnot a disk");
  // Drive 1 is still selected, and its record was emptied by the eject. The failed mount must not
  // fill it.
  EXPECT_EQ(settings::PureBootVolume2[0].Get(), "");
  const auto sent = drives->Seen.size();
  Run("/local/v", {Down("a", CtrlShift('M'))});
  EXPECT_EQ(drives->Seen.size(), sent);
  // Return on an image mounts it as well.
  Run("/local/v", {Down("one", 13)});
  ASSERT_EQ(drives->Seen.size(), sent + 1);
  // Return uses the selected drive, as the mount key does, so the image goes to drive 1.
  EXPECT_EQ(drives->Seen.back(), "3 1 /local/v/one.dsk");
}

TEST_F(Catalog, PacksFromTheBootedVolume) {
  settings::PBState[0] = false;
  settings::ForcePureBoot[0] = false;
  // With both pure boot switches off there is no volume to pack, so an error comes back and no
  // name.
  auto none = CreateKelafileFromState(*slot, "/");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message, "Only pureboot right now ;)");

  settings::PBState[0] = true;
  utils::ScopeExit reset([] {
    settings::PBState[0] = false;
    settings::PureBootVolume[0].Set("");
  });
  // A volume that does not exist is not an error: the call succeeds with an empty name.
  settings::PureBootVolume[0].Set("local:/nowhere/at/all.dsk");
  auto empty = CreateKelafileFromState(*slot, "/");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, "");

  const std::string host = home.Put("disks/disk.dsk", std::string(1024, 'd'));
  ASSERT_TRUE(files::MkdirViaProvider("/local"));
  settings::PureBootVolume[0].Set("local:" + host);
  auto made = CreateKelafileFromState(*slot, "/local");
  ASSERT_TRUE(made) << made.error().Message;
  // The pack lands in the folder given and takes the image's name with its extension changed to
  // .pak.
  EXPECT_EQ(*made, "/local/disk.pak");
  EXPECT_TRUE(Exists("local/disk.pak"));

  // A volume named without an extension still gives a pack of its own name.
  const std::string bare = home.Put("disks/plain", std::string(1024, 'p'));
  settings::PureBootVolume[0].Set("local:" + bare);
  made = CreateKelafileFromState(*slot, "/local");
  ASSERT_TRUE(made) << made.error().Message;
  EXPECT_EQ(*made, "/local/plain.pak");
}

TEST_F(Catalog, CreateKelafileSkipsArchivesAndFolders) {
  Put("local/k/a.zip", "z");
  Put("local/k/b.pak", "p");
  Put("local/k/sub/x.txt", "x");
  Run("/local/k", {});
  for (const char* name : {"a", "b", "sub"}) {
    // The editor of the finished run still holds its lines, so the cursor can be set and the
    // operation called directly.
    cat->edit->GotoLine(LineOf(name));
    cat->Shown.clear();
    cat->CreateKelafile(*cat->edit);
    // Archives and folders are passed over in silence, without even a message.
    EXPECT_TRUE(cat->Shown.empty()) << name;
  }
  EXPECT_FALSE(Exists("local/a.pak"));
  EXPECT_FALSE(Exists("local/sub.pak"));
}

}  // namespace catalog_test
}  // namespace gq::editor
