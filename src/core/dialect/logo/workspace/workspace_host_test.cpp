/*
 * Runs the workspace host through a real driver, together with the transcript, procedure burying
 * and erasing, the word lists and the help search. One fixture gives a driver the host and a
 * console that records output; another replaces the boot file reader with one backed by a map. The
 * key buffer, settings flags, dribble sink and boot reader outlive a single test, so fixture
 * destructors or the test body put them back. The expectations within a test build on each other,
 * so their order matters.
 */
#include "core/dialect/logo/workspace/workspace_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/frontend/help_search.h"
#include "core/dialect/logo/frontend/transcript.h"
#include "core/dialect/logo/prims/procs/bury_erase.h"
#include "core/dialect/logo/prims/procs/standardcommanderall.h"
#include "core/dialect/logo/prims/words/wordlists.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/settings/input.h"
#include "core/settings/settings.h"
#include "kelbrin/assets/assets.h"
#include "utils/testing/scoped_home.h"

namespace gq::logo {
namespace {

std::string HostRead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct HostFixture {
  // Must stay ahead of d: members are initialised in declaration order, and the lambda that builds
  // d reads this pointer.
  std::shared_ptr<WorkspaceHost> host = std::make_shared<WorkspaceHost>();
  testsupport::TestDriver d{[this] {
    DriverServices s;
    s.Host = host;
    return s;
  }()};
  testsupport::CapturingConsole console;
  HostFixture() { d->ent = &console; }
  // Clears the shared input state even when an ASSERT leaves a test early, so a queued key or a
  // set flag cannot reach the next test.
  ~HostFixture() {
    settings::KeyBuffer.Clear();
    settings::NoEscape = false;
    settings::SlotRestart = false;
  }
};

TEST(WorkspaceHost, EscapeInTheKeyBufferIsABreakUnlessNoEscape) {
  HostFixture f;
  EXPECT_FALSE(f.d->HasCBreak());
  settings::KeyBuffer.Push('a');
  EXPECT_FALSE(f.d->HasCBreak());
  // The 'a' is still queued, so the break has to be found in a buffer that also holds other keys.
  settings::KeyBuffer.Push(27);
  EXPECT_TRUE(f.d->HasCBreak());
  EXPECT_TRUE(f.d->HasCBreak());  // the key is not taken
  EXPECT_EQ(settings::KeyBuffer.Size(), 2u);
  settings::NoEscape = true;
  EXPECT_FALSE(f.d->HasCBreak());
  // The 27 is still queued and NoEscape goes back off, so only the missing interpreter can account
  // for the final false.
  f.d->ent = nullptr;
  settings::NoEscape = false;
  EXPECT_FALSE(f.d->HasCBreak());
}

TEST(WorkspaceHost, RestartRequestsStopTheDriver) {
  HostFixture f;
  EXPECT_FALSE(f.d->HasReboot());
  settings::SlotRestart = true;
  EXPECT_TRUE(f.d->HasReboot());
  // The same request also makes Abort true, without a key in the buffer.
  EXPECT_TRUE(f.d->Abort());
}

TEST(WorkspaceHost, TranscriptGetsWholeCharactersAndDribble) {
  utils::testsupport::TempFolder tmp;
  std::string dribbled;
  SetDribbleSink([&](std::string_view bytes) { dribbled += bytes; });
  tsOut("before");  // no transcript: only the dribble file
  ASSERT_TRUE(tsOpen(tmp / "first.txt"));
  EXPECT_TRUE(tsIsOpen());
  HostFixture f;
  // C3 is the first byte of a two-byte UTF-8 character. The transcript holds it back, so the file
  // reads "caf" until A9 completes the character in the next write.
  f.d->PutStr("caf\xC3");
  EXPECT_EQ(HostRead(tmp / "first.txt"), "caf");
  f.d->PutStr("\xA9!\r\n");
  EXPECT_EQ(HostRead(tmp / "first.txt"), "caf\xC3\xA9!\r\n");
  // Opening a second transcript while one is open switches the output over; the first file keeps
  // what it had and gets nothing more.
  ASSERT_TRUE(tsOpen(tmp / "second.txt"));
  f.d->PutStr("next");
  EXPECT_EQ(HostRead(tmp / "first.txt"), "caf\xC3\xA9!\r\n");
  EXPECT_EQ(HostRead(tmp / "second.txt"), "next");
  tsClose();
  EXPECT_FALSE(tsIsOpen());
  // The sink refers to a local string, so it has to be detached before that string goes away.
  SetDribbleSink(nullptr);
  EXPECT_EQ(dribbled, "beforecaf\xC3\xA9!\r\nnext");
  EXPECT_EQ(f.console.out, "caf\xC3\xA9!\r\nnext");
  // A failed open leaves no transcript open.
  EXPECT_FALSE(tsOpen(tmp / "missing/folder/t.txt"));
  EXPECT_FALSE(tsIsOpen());
}

TEST(WorkspaceHost, BuryAndEraseFollowTheLookup) {
  HostFixture f;
  auto& d = *f.d.d;
  // The record itself is kept, so its Buried flag can be read directly after the call that goes
  // through the lookup.
  auto lib = *StoreProcForTurtle(d, "libby", "tool", {}, {"fd 1"});
  ASSERT_TRUE(StoreProcForTurtle(d, "verire", "mine", {}, {"fd 1"}));
  ASSERT_TRUE(StoreProcForTurtle(d, "verire", ".hidden", {}, {"fd 1"}));
  ASSERT_TRUE(StoreProcForTurtle(d, "systemlib", "core", {}, {"fd 1"}));
  // The lookup ignores letter case and reaches libby's procedure, although the call names no
  // turtle.
  SetBuryProc(d, "TOOL", true);
  EXPECT_TRUE(lib->Buried);
  // Erasing by name does not touch the library: "tool" still resolves from verire afterwards,
  // whereas verire's own "mine" below is gone.
  EraseProc(d, "tool");
  EXPECT_TRUE(d.GetProcTurtle("verire", "tool"));
  EraseProc(d, "MINE");
  EXPECT_FALSE(GetProc(d, "mine"));
  SetBuryAllProcs(d, true);
  EXPECT_TRUE(GetProc(d, ".hidden")->Buried);

  // The three erasers run from narrow to wide. This one drops libby's procedure but leaves
  // systemlib's and the buried ".hidden"; the next also takes systemlib's; the last takes
  // ".hidden" too, yet keeps verire's now empty table.
  EraseAllVisibleProcsAllTurtlesNoSystem(d);
  EXPECT_TRUE(GetProcTurtleOnly(d, "systemlib", "core"));
  EXPECT_FALSE(GetProcTurtleOnly(d, "libby", "tool"));
  EXPECT_EQ(GetProcList(d), std::vector<std::string>{".hidden"});
  EraseAllVisibleProcsAllTurtles(d);
  EXPECT_FALSE(GetProcTurtleOnly(d, "systemlib", "core"));
  EXPECT_TRUE(GetProc(d, ".hidden"));
  EraseAllProcsAllTurtles(d);
  EXPECT_TRUE(d.Family->Procs->contains("verire"));
  EXPECT_TRUE(GetProcList(d).empty());
  // An owner without a table gives an empty list, not an error.
  EXPECT_TRUE(GetProcListTurtle(d, "nobody").empty());
  EXPECT_TRUE(GetProcListBale(d, "nobody").empty());

  ASSERT_TRUE(d.WithGlobals("", [](const types::LogoVarTablePtr& t) {
    return t->Set("x", types::NewToken(types::TokenType::NUMBER, "1"));
  }));
  SetBuryAllVars(d, true);
  bool buried = false;
  // The callback can return only a Status, so the flag comes out through a captured bool.
  ASSERT_TRUE(d.WithGlobals("", [&](const types::LogoVarTablePtr& t) -> Status {
    buried = t->IsBuried("x");
    return {};
  }));
  EXPECT_TRUE(buried);
  SetBuryVar(d, "x", false);
  ASSERT_TRUE(d.WithGlobals("", [&](const types::LogoVarTablePtr& t) -> Status {
    buried = t->IsBuried("x");
    return {};
  }));
  EXPECT_FALSE(buried);
}

TEST(WorkspaceHost, EraseprocsLeavesOtherTurtlesAndStillPublishes) {
  // Replaces both outgoing calls with entries in one list, so that their order can be checked as
  // well as their number.
  struct Recorder : WorkspaceHost {
    std::vector<std::string> events;
    void PublishWorkspace(LogoDriver&, bool) override { events.push_back("publish"); }
    void SaveSpace(LogoDriver&) override { events.push_back("save"); }
  };
  auto host = std::make_shared<Recorder>();
  DriverServices s;
  s.Host = host;
  testsupport::TestDriver d(s);
  ASSERT_TRUE(StoreProcForTurtle(*d.d, "verire", "a", {}, {}));
  ASSERT_TRUE(StoreProcForTurtle(*d.d, "snappy", "b", {}, {}));
  // Any value but 0 would do; it makes the reset to 0 below visible.
  settings::LastEditLine = 9;
  StandardCommandERALL erps(1);
  ASSERT_TRUE(erps.Execute(*d.d, nullptr, {}, "erps"));
  EXPECT_FALSE(GetProc(*d.d, "a"));
  EXPECT_TRUE(GetProcTurtleOnly(*d.d, "snappy", "b"));
  EXPECT_EQ(settings::LastEditLine.load(), 0);
  // The text is published before the autosave, and each happens once.
  EXPECT_EQ(host->events, (std::vector<std::string>{"publish", "save"}));
}

// Serves boot files from the map. The installed reader captures this object's address, so the
// object must stay where it is until the destructor removes the reader.
struct BootFiles {
  std::map<std::string, std::string> files;
  int reads = 0;
  BootFiles() {
    SetBootFileReader([this](const std::string& path) -> Result<std::string> {
      // Counted before the lookup, so failed reads count too.
      ++reads;
      if (path == "/boot/dict/english.txt") {
        auto embedded = assets::Asset("bootsystem/boot/dict/english.txt");
        if (!embedded) return std::unexpected(embedded.error());
        return *embedded;
      }
      const auto it = files.find(path);
      if (it == files.end()) return Fail("file not found: " + path);
      return it->second;
    });
  }
  ~BootFiles() { SetBootFileReader(nullptr); }
};

TEST(WordLists, TheEnglishListIsEmbeddedAndLoadedOnce) {
  BootFiles boot;
  auto first = GetDictionary("english");
  ASSERT_TRUE(first) << first.error().Message;
  const auto& words = **first;
  EXPECT_GT(words.size(), 50000u);
  EXPECT_TRUE(std::none_of(words.begin(), words.end(), [](const std::string& w) {
    return w.empty() || w.find('\r') != std::string::npos;
  }));
  const int reads = boot.reads;
  auto second = GetDictionary("english");
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *first);
  // The counter never goes down, so a value no higher than before means the second call read no
  // file.
  EXPECT_LE(boot.reads, reads);
  EXPECT_FALSE(GetDictionary("klingon"));
  // Asked twice, because a failed load must not leave an entry that makes the next request
  // succeed.
  EXPECT_FALSE(GetDictionary("klingon"));
  EXPECT_EQ(loadDictionary("../secret").error().Message, "bad language name");
}

TEST(WordLists, PatternsAndLengths) {
  const std::vector<std::string> list = {"cat", "coat", "cot",  "cut", "dig",       "dog",
                                         "dug", "duck", "dusk", "d.g", "ducklings", "abandon"};
  struct Case {
    std::string pattern;
    int64_t min, max;
    std::vector<std::string> words;
  };
  // A pattern must fit the whole word: "c?t" takes "cut" but not "coat". A dot stands for one
  // character just as "?" does, a leading quote is dropped and letter case is ignored. -1 sets no
  // limit; with 4 to 8, "DU*" loses "dug" (3 letters) and "ducklings" (9).
  const std::vector<Case> cases = {
      {"du*", -1, -1, {"dug", "duck", "dusk", "ducklings"}},
      {"\"du*", -1, -1, {"dug", "duck", "dusk", "ducklings"}},
      {"c?t", -1, -1, {"cat", "cot", "cut"}},
      {"d.g", -1, -1, {"dig", "dog", "dug", "d.g"}},
      {"DU*", 4, 8, {"duck", "dusk"}},
      {"[cd]o?", -1, -1, {"cot", "dog"}},
  };
  for (const auto& c : cases) {
    auto got = matchStringPattern(list, c.pattern, c.min, c.max);
    ASSERT_TRUE(got) << c.pattern;
    EXPECT_EQ(*got, c.words) << c.pattern;
  }
  EXPECT_EQ(matchStringPattern(list, "(", -1, -1).error().Message, "bad pattern");
  EXPECT_TRUE(matchStringLength(list, 0).empty());
  EXPECT_EQ(matchStringLength(list, 4), (std::vector<std::string>{"coat", "duck", "dusk"}));
}

TEST(HelpSearch, FindsEntriesByTitleWord) {
  BootFiles boot;
  // Entries begin at "###" and their parts are separated by blank lines: title, group, usage, then
  // the rest. The second entry stops after one part and so has no usage to find.
  boot.files["/boot/help.txt"] =
      "###\r\n\r\nforward fd\r\n\r\nTurtle\r\n\r\nforward distance\r\n\r\nnone\r\n\r\nMoves "
      "forward.\r\n"
      "###\r\nshort\r\n\r\nx\r\n###\r\nback bk\r\n\r\nTurtle\r\n\r\nback distance\r\n";
  auto fd = searchHelp("FD");
  ASSERT_GE(fd.size(), 5u);
  EXPECT_EQ(fd.front(), "forward fd");
  EXPECT_EQ(fd.back(), "Moves forward.");
  EXPECT_EQ(searchHelpUsage("fd"), std::optional<std::string>("forward distance"));
  EXPECT_EQ(searchHelpUsage("bk"), std::optional<std::string>("back distance"));
  // The word occurs only in the description, which shows that titles alone are searched.
  EXPECT_TRUE(searchHelp("moves").empty());
  EXPECT_FALSE(searchHelpUsage("short"));
  EXPECT_EQ(slurpHelp("help.txt").front(), "###");
  // A leading slash makes no difference to the file found.
  EXPECT_EQ(slurpHelp("/help.txt").size(), slurpHelp("help.txt").size());
  EXPECT_TRUE(slurpHelp("intro.txt").empty());

  HostFixture f;
  EXPECT_EQ(f.host->SearchHelpUsage(*f.d.d, "forward"),
            std::optional<std::string>("forward distance"));
}

}  // namespace
}  // namespace gq::logo
