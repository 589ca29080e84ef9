/*
 * Drives the help controller through a fake editor, with help files held in memory and a console
 * fixture supplying the slot. Most tests add files, set a script or queue keys, and run the
 * controller; the fake draws once, runs the script, then feeds queued keys to the controller until
 * it stops. Its trail and drawn lines, the file read log and the controller's own state are what
 * the tests check. Files, script and keys must be in place before the run, since Do returns only
 * after the editor has finished.
 */
#include "core/hardware/control/help.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/hardware/apple2helpers/testing/console_fixture.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/settings/input.h"
#include "core/settings/switches.h"
#include "core/settings/text.h"

namespace gq::control {
namespace {

using apple2helpers::testsupport::ConsoleTest;

// Assign decodes UTF-8, so the bytes ee 84 84 in a test string become the single rune 0xE104.
RuneString Runes(const std::string& text) {
  RuneString s;
  s.Assign(text);
  return s;
}

// A final newline gives an empty last line, and empty text gives one empty line, so content built
// here has at least one line.
std::vector<RuneString> Lines(const std::string& text) {
  std::vector<RuneString> lines;
  size_t from = 0;
  for (;;) {
    const auto nl = text.find('\n', from);
    lines.push_back(Runes(text.substr(from, nl == std::string::npos ? nl : nl - from)));
    if (nl == std::string::npos) break;
    from = nl + 1;
  }
  return lines;
}

// Serves documents from a map keyed by full path.
class FakeHelpFiles : public ControlFiles {
 public:
  Result<std::string> ReadBytesViaProvider(const std::string& folder,
                                           const std::string& file) override {
    // Logged before the lookup, so failed reads are seen too. The bar shows where the controller
    // split folder from file.
    Reads.push_back(folder + "|" + file);
    auto it = Files.find(folder + "/" + file);
    if (it == Files.end()) return Fail("FILE NOT FOUND");
    return it->second;
  }
  std::string GetPatternAll() override { return "*.(all)"; }
  std::string GetPatternCustom(const std::vector<std::string>&) override { return "*.(x)"; }
  std::vector<std::string> GetExtensionsDisk() override { return {"dsk"}; }
  bool System() override { return false; }
  void SetSystem(bool) override {}
  bool Project() override { return false; }
  void SetProject(bool) override {}

  std::map<std::string, std::string> Files;
  std::vector<std::string> Reads;
};

// An editor that takes its keys from the settings key queue, hands each to the listener and
// then to its hooks, and stops when the queue is empty or Running is cleared. After every key it
// notes what it shows.
class FakeEdit : public CoreEdit {
 public:
  struct Seen {
    std::string SubTitle;
    int64_t Voffset = 0;
    int64_t Line = 0;
    std::string FirstLine;
  };

  // The first Display renders the visible lines and thereby records their links, so the script and
  // the first key can already find them. Keys behind the one that stops the loop stay in the
  // queue.
  int64_t Run() override {
    Running = true;
    Display();
    if (Script) Script(*this);
    while (Running) {
      auto key = settings::KeyBuffer.Pop();
      if (!key) break;
      bool used = EventHandler->OnEditorKeypress(*this, *key);
      // A hook sees a key only if the listener turned it down, which is how the quit key gets
      // through.
      if (!used) {
        auto hook = Hooks.find(*key);
        if (hook != Hooks.end()) hook->second.Hook(*this);
      }
      // Noted for the stopping key as well, so the trail has one entry for each key taken.
      Trail.push_back({SubTitle, Voffset, Line, Content.empty() ? "" : Content.front().String()});
    }
    // Reached on a normal end only; a script that throws leaves Run without this call.
    EventHandler->OnEditorExit(*this);
    return 0;
  }
  // Passes each visible line through the controller's highlighter, which refreshes the recorded
  // links as a side effect.
  void Display() override {
    ++Displays;
    Shown.clear();
    for (int64_t l = Voffset; l < Voffset + Height && l < static_cast<int64_t>(Content.size());
         ++l) {
      Shown.push_back(UserProcessHighlight(l, Content[static_cast<size_t>(l)]));
    }
  }
  void SetText(const std::string& text) override { Content = Lines(text); }
  // Held at the first line, so paging up near the top does not give a negative offset.
  void CursorPageUp() override {
    Voffset = std::max<int64_t>(0, Voffset - Height);
    Line = Voffset;
  }
  void CursorPageDown() override {
    const auto last = static_cast<int64_t>(Content.size()) - 1;
    // Moves only if another page has content: with 51 lines and a height of 45 the offset goes
    // from 0 to 45 and then stays.
    if (Voffset + Height <= last) Voffset += Height;
    Line = Voffset;
  }

  std::string Title;
  std::function<void(FakeEdit&)> Script;
  std::vector<Seen> Trail;
  std::vector<HRec> Shown;
  int Displays = 0;
};

// Installs the fake files and an editor factory around the console fixture. The controller under
// test makes its editor through that factory.
class HelpTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    files = std::make_shared<FakeHelpFiles>();
    SetControlFiles(files);
    SetCoreEditFactory(
        [this](Interpretable& s, const std::string& title, const std::string& text, bool, bool) {
          auto e = std::make_unique<FakeEdit>();
          e->Title = title;
          e->Content = Lines(text);
          e->Height = 45;
          e->Int = &s;
          // Copied when the editor is made, so a script assigned after that has no effect.
          e->Script = script;
          edit = e.get();
          return e;
        });
  }
  void TearDown() override {
    SetControlFiles(nullptr);
    SetCoreEditFactory(nullptr);
    // The help base is a global setting that some tests change, so it is put back for the others.
    settings::HelpBase.Set("/boot/help");
    ConsoleTest::TearDown();
  }

  void AddFile(const std::string& path, const std::string& text) { files->Files[path] = text; }

  // The script, when set, runs inside the editor's run.
  void RunHelp(HelpController& help) { help.Do(*slot); }

  std::shared_ptr<FakeHelpFiles> files;
  std::function<void(FakeEdit&)> script;
  // The editor made last. Its controller owns it, so it may be used only while that controller
  // lives.
  FakeEdit* edit = nullptr;
};

// Works the packing out separately from the code under test: 14 on 2 is 46.
int32_t Colour(int fg, int bg) { return fg + 16 * bg; }

// Checks shown runes, colours and link columns for each piece of mark-up. The cases run inside the
// editor's script because the text colours 15 and 2 come from the configured editor.
TEST_F(HelpTest, MarkupRendersHeadingsBulletsColoursAndLinks) {
  constexpr int N = 15;  // text colour
  constexpr int B = 2;   // background
  const auto same = [](size_t n, int32_t colour) { return std::vector<int32_t>(n, colour); };
  const auto join = [](std::vector<int32_t> a, const std::vector<int32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    std::string line;
    std::u32string shown;
    std::vector<int32_t> colours;
    std::vector<HelpItem> links;
  };
  // Link columns are inclusive: the 18 runes of "About this program" cover 0 to 17. In the case
  // with blanks the target is trimmed to "deep", the second part is the label and the third is
  // dropped.
  const std::vector<Case> cases = {
      {"==Title", U"Title", same(5, Colour(13, B)), {}},
      {"= x", U" x", same(2, Colour(N, B)), {}},
      {"*item", U"\u045Ditem", join({Colour(13, B)}, same(4, Colour(N, B))), {}},
      {"a*b", U"a*b", same(3, Colour(N, B)), {}},
      {"[[about|About this program]]",
       U"About this program",
       same(18, Colour(14, B)),
       {{"About this program", 7, 0, 17, "about"}}},
      {"go [[about]]",
       U"go about",
       join(same(3, Colour(N, B)), same(5, Colour(14, B))),
       {{"about", 7, 3, 7, "about"}}},
      {"ab[[open|never closed", U"ab", same(2, Colour(N, B)), {}},
      {"ab\xee\x84\x84"
       "cd",
       U"abcd",
       join(same(2, Colour(N, B)), same(2, Colour(4, B))),
       {}},
      {"a\xee\x84\x93z", U"az", {Colour(N, B), Colour(N, 3)}, {}},
      {"[[ \tdeep\r |x|y]]", U"x", {Colour(14, B)}, {{"x", 7, 0, 0, "deep"}}},
      {"==See [[x]]",
       U"See x",
       join(same(4, Colour(13, B)), {Colour(14, B)}),
       {{"x", 7, 4, 4, "x"}}},
      // "[[" inside a link is link text; the link ends at the first "]]".
      {"[[a [[b]] c",
       U"a [[b c",
       join(same(5, Colour(14, B)), same(2, Colour(N, B))),
       {{"a [[b", 7, 0, 4, "a [[b"}}},
      {"[[x]][[yz]]", U"xyz", same(3, Colour(14, B)), {{"x", 7, 0, 0, "x"}, {"yz", 7, 1, 2, "yz"}}},
  };
  AddFile("/boot/help/quickhelp.hlp", "first");
  script = [&](FakeEdit& e) {
    HelpController& help = *static_cast<HelpController*>(e.EventHandler);
    help.SetPointed(0, 0);
    e.Line = 0;
    e.Column = 0;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.line);
      const HRec shown = e.UserProcessHighlight(7, Runes(c.line));
      EXPECT_EQ(std::u32string(shown.Data.Runes.begin(), shown.Data.Runes.end()), c.shown);
      EXPECT_EQ(shown.Colour.Runes, c.colours);
      EXPECT_EQ(e.UserRecombine(7, shown), shown.Data);
      // Goes over every shown column, so plain text must give no hit as surely as link text gives
      // the right one.
      for (int64_t col = 0; col < shown.Data.Length(); ++col) {
        auto hit = help.LinkAtPos(7, col);
        const HelpItem* want = nullptr;
        int64_t place = 0;
        for (size_t i = 0; i < c.links.size(); ++i) {
          if (c.links[i].IsPresent(7, col)) {
            want = &c.links[i];
            place = static_cast<int64_t>(i);
          }
        }
        ASSERT_EQ(hit.has_value(), want != nullptr) << col;
        if (!want) continue;
        EXPECT_EQ(hit->Item.Label, want->Label);
        EXPECT_EQ(hit->Item.Target, want->Target);
        EXPECT_EQ(hit->Item.X0, want->X0);
        EXPECT_EQ(hit->Item.X1, want->X1);
        EXPECT_EQ(hit->Index, place);
        EXPECT_EQ(hit->Count, static_cast<int64_t>(c.links.size()));
      }
    }
  };
  HelpController help("Help System", "/boot/help", "quickhelp");
  RunHelp(help);
}

// The line shows as "ab xyz y", with links on columns 3 to 5 and on column 7. The pointer is put
// on the first and then the cursor on the second; each alone must invert its own link and leave
// the other plain.
TEST_F(HelpTest, LinkUnderCursorOrPointerIsInverted) {
  AddFile("/boot/help/quickhelp.hlp", "first");
  script = [&](FakeEdit& e) {
    HelpController& help = *static_cast<HelpController*>(e.EventHandler);
    const RuneString line = Runes("ab [[x|xyz]] [[y]]");
    e.Line = 0;
    e.Column = 0;
    help.SetPointed(3, 4);
    HRec shown = help.ProcessHighlight(3, line);
    EXPECT_EQ(shown.Colour.Runes[3], Colour(2, 14));
    EXPECT_EQ(shown.Colour.Runes[7], Colour(14, 2));
    help.SetPointed(0, 0);
    e.Line = 3;
    e.Column = 7;
    shown = help.ProcessHighlight(3, line);
    EXPECT_EQ(shown.Colour.Runes[3], Colour(14, 2));
    EXPECT_EQ(shown.Colour.Runes[7], Colour(2, 14));
  };
  HelpController help("Help System", "/boot/help", "quickhelp");
  RunHelp(help);
}

// LoadText needs no editor, so the controller is used here without a run.
TEST_F(HelpTest, LoadTextFindsFilesAndDecodesEscapes) {
  // The doubled backslash puts the written escape into the file, and loading must turn it into one
  // colour rune.
  AddFile("/boot/help/about.hlp", "A\\uE104b");
  AddFile("/boot/help/notes.txt", "notes");
  AddFile("/docs/x.hlp", "abs");
  HelpController help("Help System", "/boot/help", "quickhelp");
  struct Case {
    std::string name;
    std::string read;
    std::string text;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"about", "/boot/help|about.hlp",
       "A\xee\x84\x84"
       "b",
       true},
      {"notes.txt", "/boot/help|notes.txt", "notes", true},
      {"/docs/x", "/docs|x.hlp", "abs", true},
      {"missing", "/boot/help|missing.hlp", helpMissingText, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    files->Reads.clear();
    const HelpText loaded = help.LoadText(c.name);
    EXPECT_EQ(loaded.Text, c.text);
    // Err holds a value when the read succeeded, so it is compared with ok directly.
    EXPECT_EQ(loaded.Err.has_value(), c.ok);
    // Exactly one read is allowed for each name, so a second try under another name would fail
    // here.
    EXPECT_EQ(files->Reads, std::vector<std::string>{c.read});
  }
}

// The panel state is captured by the script because it can only be seen while the viewer is open;
// afterwards the text layer must be selected again.
TEST_F(HelpTest, PresentOpensQuickHelpOnMonitorLayerAndQuitHookStops) {
  settings::HelpBase.Set("/h");
  AddFile("/h/quickhelp.hlp", "Hello\nWorld");
  bool monitor = false;
  std::string selected;
  script = [&](FakeEdit&) {
    monitor = slot->HUD.at("MONI")->GetActive();
    selected = apple2helpers::SelectedHUDID(*slot);
  };
  // The controller does not use this key itself, so it falls through to the hook that stops the
  // editor.
  settings::KeyBuffer.Push(helpQuitKey);
  settings::KeyBuffer.Push('x');  // never read: the hook stops the editor first
  HelpPresent(*slot);
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(monitor);
  EXPECT_EQ(selected, "MONI");
  EXPECT_FALSE(slot->HUD.at("MONI")->GetActive());
  EXPECT_EQ(apple2helpers::SelectedHUDID(*slot), "TEXT");
  EXPECT_EQ(settings::KeyBuffer.Size(), 1u);
  // The key queue is global; a key left in it would be read by the next test's editor.
  settings::KeyBuffer.Clear();
}

// The script throws in the middle of Run, so the normal switch back is never reached and the guard
// in Do has to make it. The viewer's own exception must still arrive here.
TEST_F(HelpTest, FailingViewerHandsTheConsoleBack) {
  settings::HelpBase.Set("/h");
  AddFile("/h/quickhelp.hlp", "Hello");
  script = [](FakeEdit&) { throw Abort("viewer failed"); };
  EXPECT_THROW(HelpPresent(*slot), Abort);
  EXPECT_FALSE(slot->HUD.at("MONI")->GetActive());
  EXPECT_EQ(apple2helpers::SelectedHUDID(*slot), "TEXT");
}

// With no keys queued the fake stops at once, leaving the configured editor to be inspected.
TEST_F(HelpTest, ControllerConfiguresTheEditor) {
  AddFile("/boot/help/quickhelp.hlp", "Hello\nWorld");
  HelpController help("Help System", "/boot/help", "quickhelp");
  RunHelp(help);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->Title, "Help System");
  EXPECT_EQ(edit->SubTitle, "quickhelp");
  ASSERT_EQ(edit->Content.size(), 2u);
  EXPECT_EQ(edit->Content[1].String(), "World");
  EXPECT_TRUE(edit->CursorScrollWindow);
  EXPECT_TRUE(edit->CursorHidden);
  EXPECT_EQ(edit->EventHandler, &help);
  const std::vector<int> colours = {edit->BarBG,   edit->BarFG, edit->FGColor,
                                    edit->BGColor, edit->SelBG, edit->SelFG};
  EXPECT_EQ(colours, (std::vector<int>{15, 2, 15, 2, 14, 2}));
  ASSERT_EQ(edit->Hooks.count(helpQuitKey), 1u);
  const CoreEditHook& quit = edit->Hooks.at(helpQuitKey);
  EXPECT_EQ(quit.Description, "Quit");
  EXPECT_TRUE(quit.Visible);
  // An ordinary key is reported as unused.
  EXPECT_FALSE(help.OnEditorKeypress(*edit, 'q'));
}

// No file is added, so the first load fails; the viewer must still open, with the message as its
// only line.
TEST_F(HelpTest, MissingFirstDocumentShowsTheMissingText) {
  HelpController help("Help System", "/boot/help", "quickhelp");
  RunHelp(help);
  ASSERT_NE(edit, nullptr);
  ASSERT_EQ(edit->Content.size(), 1u);
  EXPECT_EQ(edit->Content[0].String(), "Oh, where oh where did my little help go!");
}

// Walks two documents deep and back out using queued keys only.
TEST_F(HelpTest, FollowingLinksAndEscapingBack) {
  AddFile("/boot/help/quickhelp.hlp", "Top\nsee [[about|About this program]] or [[gone]]");
  AddFile("/boot/help/about.hlp", "About\n* [[sub/deep]]");
  AddFile("/boot/help/sub/deep.hlp", "Deep");
  // Sets a scroll and cursor position other than zero, so that restoring them can be told from a
  // reset.
  script = [](FakeEdit& e) {
    e.Voffset = 1;
    e.Line = 1;
    e.Column = 2;
  };
  for (uint32_t key : {0xE003u, 13u, 0xE003u, 32u, 27u, 27u, 27u, uint32_t{'z'}}) {
    settings::KeyBuffer.Push(key);
  }
  HelpController help("Help System", "/boot/help", "quickhelp");
  RunHelp(help);
  ASSERT_NE(edit, nullptr);
  const auto& t = edit->Trail;
  // Seven of the eight keys are taken, and each entry shows the state after its key: t[1] follows
  // Enter, t[3] follows Space.
  ASSERT_EQ(t.size(), 7u);
  // Down points at the first link; Enter opens it.
  EXPECT_EQ(t[0].SubTitle, "quickhelp");
  EXPECT_EQ(t[1].SubTitle, "about");
  EXPECT_EQ(t[1].FirstLine, "About");
  EXPECT_EQ(t[1].Voffset, 0);
  EXPECT_EQ(t[3].SubTitle, "deep");
  EXPECT_EQ(t[3].FirstLine, "Deep");
  // Two Escapes return to the first document with its cursor and scroll position.
  EXPECT_EQ(t[4].SubTitle, "about");
  EXPECT_EQ(t[4].FirstLine, "About");
  EXPECT_EQ(t[5].SubTitle, "quickhelp");
  EXPECT_EQ(t[5].FirstLine, "Top");
  EXPECT_EQ(t[5].Voffset, 1);
  EXPECT_EQ(t[5].Line, 1);
  EXPECT_EQ(edit->Column, 2);
  EXPECT_EQ(help.Filename(), "quickhelp");
  EXPECT_TRUE(help.Stack().empty());
  // The third Escape quits; the last key stays queued.
  EXPECT_FALSE(edit->Running);
  EXPECT_EQ(settings::KeyBuffer.Size(), 1u);
  settings::KeyBuffer.Clear();
  // The target "sub/deep" becomes a folder below the help base and a file name with the extension
  // added.
  EXPECT_EQ(files->Reads.back(), "/boot/help/sub|deep.hlp");
}

// Enter counts as used in both cases, yet title, content and stack stay as they were. The link
// covers columns 6 to 9, so column 7 is inside it.
TEST_F(HelpTest, LinkToMissingFileOrNoLinkChangesNothing) {
  AddFile("/boot/help/quickhelp.hlp", "plain [[gone]]");
  script = [](FakeEdit& e) {
    auto& help = *static_cast<HelpController*>(e.EventHandler);
    help.SetPointed(0, 0);
    EXPECT_TRUE(help.OnEditorKeypress(e, 13));  // no link there
    help.SetPointed(0, 7);
    EXPECT_TRUE(help.OnEditorKeypress(e, 13));  // a link to a missing file
    EXPECT_EQ(e.SubTitle, "quickhelp");
    EXPECT_EQ(e.Content[0].String(), "plain [[gone]]");
    EXPECT_TRUE(help.Stack().empty());
  };
  HelpController help("Help System", "/boot/help", "quickhelp");
  RunHelp(help);
  // Proves that the second Enter did try to load the target rather than miss the link.
  EXPECT_EQ(files->Reads.back(), "/boot/help|gone.hlp");
}

TEST_F(HelpTest, CursorKeysStepBetweenLinksAndPageWhenNoneIsShown) {
  std::string doc = "[[a]] and [[b]]\n[[c]]";
  for (int i = 2; i < 50; ++i) doc += "\nline";
  doc += "\nfar [[d]]";  // line 50, below the first page
  AddFile("/boot/help/quickhelp.hlp", doc);
  script = [](FakeEdit& e) {
    auto& help = *static_cast<HelpController*>(e.EventHandler);
    using P = std::pair<int64_t, int64_t>;
    // Starts on the first link, which Down must pass over to reach the one on column 6.
    help.SetPointed(0, 0);
    help.OnEditorKeypress(e, 0xE003);
    EXPECT_EQ(help.Pointed(), (P{0, 6}));
    help.OnEditorKeypress(e, 0xE003);
    EXPECT_EQ(help.Pointed(), (P{1, 0}));
    const int before = e.Displays;
    help.OnEditorKeypress(e, 0xE003);  // nothing more on this page: page down
    EXPECT_EQ(e.Voffset, 45);
    EXPECT_EQ(help.Pointed(), (P{50, 4}));
    EXPECT_GT(e.Displays, before);
    help.OnEditorKeypress(e, 0xE002);  // nothing above on this page: page up
    EXPECT_EQ(e.Voffset, 0);
    EXPECT_EQ(help.Pointed(), (P{1, 0}));
    // From a link at the start of a line, up goes to the previous line's last link.
    help.OnEditorKeypress(e, 0xE002);
    EXPECT_EQ(help.Pointed(), (P{0, 6}));
    help.OnEditorKeypress(e, 0xE002);
    EXPECT_EQ(help.Pointed(), (P{0, 0}));
  };
  HelpController help("Help System", "/boot/help", "quickhelp");
  RunHelp(help);
}

TEST_F(HelpTest, MouseMovesPointAndLeftClicksFollowLinks) {
  AddFile("/boot/help/quickhelp.hlp", "x\nclick [[about]]");
  AddFile("/boot/help/about.hlp", "About");
  script = [](FakeEdit& e) {
    auto& help = *static_cast<HelpController*>(e.EventHandler);
    using P = std::pair<int64_t, int64_t>;
    e.Voffset = 0;
    e.Hoffset = 0;
    help.OnMouseMove(e, 8, 2);
    EXPECT_EQ(help.Pointed(), (P{1, 7}));
    EXPECT_TRUE(e.MouseMoved);
    // Ignored: the right button, rows outside 1 to 45 and rows below the last line.
    e.MX = 8;
    for (int64_t row : {0, 46, 3}) {
      e.MY = row;
      help.OnMouseClick(e, true, false);
      EXPECT_EQ(e.SubTitle, "quickhelp") << row;
    }
    e.MY = 2;
    help.OnMouseClick(e, false, true);
    EXPECT_EQ(e.SubTitle, "quickhelp");
    // Points away from the link, so the click has to work from its own coordinates and not from
    // the earlier move.
    help.SetPointed(0, 0);
    help.OnMouseClick(e, true, false);
    EXPECT_EQ(e.SubTitle, "about");
    EXPECT_EQ(e.Content[0].String(), "About");
    EXPECT_EQ(help.Pointed(), (P{0, 0}));
  };
  HelpController help("Help System", "/boot/help", "quickhelp");
  RunHelp(help);
}

// The script leaves text on the monitor layer during the run. The exit callback must clear it,
// using the slot that the factory stored in the editor.
TEST_F(HelpTest, LeavingTheEditorClearsTheScreen) {
  AddFile("/boot/help/quickhelp.hlp", "x");
  script = [this](FakeEdit&) { apple2helpers::PutStr(*slot, "LEFTOVER"); };
  HelpController help("Help System", "/boot/help", "quickhelp");
  RunHelp(help);
  EXPECT_EQ(Row(0, 0, "MONI"), "");
  EXPECT_EQ(Row(1, 0, "MONI"), "");
}

}  // namespace
}  // namespace gq::control
