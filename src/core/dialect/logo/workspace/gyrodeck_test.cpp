// The gyrodeck: path helpers, the autosave with its numbering and change detection, the report
// of failed autosaves, and forks and switches.

#include "core/dialect/logo/workspace/gyrodeck.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/prims/procs/bury_erase.h"
#include "core/dialect/logo/testing/arity_collector.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/workspace/loaders.h"
#include "core/dialect/logo/workspace/workspace_host.h"
#include "core/dialect/logo/workspace/workspace_reader.h"
#include "core/dialect/logo/workspace/workspace_writer.h"
#include "core/settings/clock.h"
#include "core/settings/settings.h"
#include "files/pathspace.h"
#include "files/provider.h"
#include "files/testing/host_faults.h"
#include "files/testing/testutil.h"
#include "files/users.h"
#include "utils/digest.h"
#include "utils/strings.h"

namespace gq::logo {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

TEST(GyrodeckPaths, SanitizePath) {
  struct Case {
    std::string in, want;
  } cases[] = {{"/a//b/", "/a/b"}, {"/a///b", "/a//b"}, {"/a/b", "/a/b"}, {"/", ""}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(sanitizePath(c.in), c.want) << c.in;
}

TEST(GyrodeckPaths, AutoSaveNumber) {
  struct Case {
    std::string name;
    int64_t want;
  } cases[] = {{"autosave_00012.lgo", 12},      {"AUTOSAVE_00001.LGO", 1},
               {"autosave_100000.lgo", 100000}, {".autosave_00003.lgo.tmp12-0", -1},
               {"autosave_.lgo", -1},           {"other.lgo", -1},
               {"autosave_12a.lgo", -1}};
  for (const auto& c : cases) EXPECT_EQ(AutoSaveNumber(c.name), c.want) << c.name;
}

class Gyrodeck : public files::testsupport::UserAreaTest {
 protected:
  void SetUp() override {
    UserAreaTest::SetUp();
    files::SetUSERS(files::NewUserManager(home.Path() + "/gyroquill"));
    t.d->ent = &console;
    settings::SuppressAutoSave = false;
  }
  void TearDown() override {
    t.d->ent = nullptr;
    settings::SuppressAutoSave = false;
    files::SetUSERS(nullptr);
    UserAreaTest::TearDown();
  }
  std::shared_ptr<files::User> LogIn(const std::string& name = "ann") {
    EXPECT_TRUE(files::USERS()->Add(name).has_value());
    EXPECT_TRUE(files::USERS()->Select(name).has_value());
    return files::USERS()->ActiveUser();
  }
  void Define(const std::string& name, const Lines& body = {"print 1"}) {
    ASSERT_TRUE(StoreProcForTurtle(d(), "verire", name, {}, body).has_value());
  }
  // The host folder of the active gyrodeck's autosaves.
  std::string AutoSaveHost() {
    auto u = files::USERS()->ActiveUser();
    // The file system keeps folder names in lower case.
    return u->HostFolder() + utils::Lower(u->CurrentSpace().second) + "/autosave";
  }
  std::vector<std::string> HostFiles(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  LogoDriver& d() { return *t.d; }

  testsupport::CapturingConsole console;
  testsupport::TestDriver t{[] {
    DriverServices s;
    s.Collector = std::make_shared<testsupport::ArityCollector>();
    s.Host = std::make_shared<WorkspaceHost>();
    return s;
  }()};
};

TEST_F(Gyrodeck, FileWithPatternDropsTheSlashAndIgnoresCase) {
  LogIn();
  const std::string folder = "/mine/oldsaves";
  ASSERT_TRUE(files::MkdirViaProvider(folder).has_value());
  ASSERT_TRUE(files::WriteBytesViaProvider(folder, "game_00001.lgo", "x").has_value());
  auto name = fileWithPattern(folder, "/Game_%.5d.lgo");
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(*name, "Game_00002.lgo");
}

TEST_F(Gyrodeck, AutosaveSituations) {
  Define("square");
  auto st = SaveSpace(d());
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message, "no user selected");

  auto u = LogIn();
  {
    // A driver whose turtles hold no procedure writes nothing and succeeds, bales or not.
    testsupport::TestDriver empty;
    EXPECT_TRUE(SaveSpace(*empty.d).has_value());
    ASSERT_TRUE(StoreProcForBale(*empty.d, "herd", "h", {}, {"print 1"}).has_value());
    EXPECT_TRUE(SaveSpace(*empty.d).has_value());
  }
  EXPECT_TRUE(HostFiles(AutoSaveHost()).empty());

  settings::SuppressAutoSave = true;
  EXPECT_TRUE(SaveSpace(d()).has_value());
  settings::SuppressAutoSave = false;
  u->NoAutoSave = true;
  EXPECT_TRUE(SaveSpace(d()).has_value());
  u->NoAutoSave = false;
  EXPECT_TRUE(HostFiles(AutoSaveHost()).empty());

  ASSERT_TRUE(SaveSpace(d()).has_value());
  ASSERT_TRUE(SaveSpace(d()).has_value());
  EXPECT_EQ(HostFiles(AutoSaveHost()), Lines{"autosave_00001.lgo"});
  EXPECT_EQ(u->UndoPointer, 0);

  // The file is the writer's text with CR LF after every line; the checksum is its MD5.
  const std::string bytes = files::testsupport::Slurp(AutoSaveHost() + "/autosave_00001.lgo");
  std::string want;
  for (const auto& line : GetWorkspaceBody(d(), kAutoSaveText)) want += line + "\r\n";
  EXPECT_EQ(bytes, want);
  EXPECT_NE(bytes.find("square"), std::string::npos);
  std::array<uint8_t, 16> sum{};
  const std::string hex = utils::MD5Hex(bytes);
  for (size_t i = 0; i < 16; ++i)
    sum[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  EXPECT_EQ(u->LastChecksum, sum);

  // After a restart (no checksum remembered) the same text finds the newest file.
  u->LastChecksum = {};
  ASSERT_TRUE(SaveSpace(d()).has_value());
  EXPECT_EQ(HostFiles(AutoSaveHost()).size(), 1u);
  EXPECT_EQ(u->LastChecksum, sum);

  Define("circle");
  ASSERT_TRUE(SaveSpace(d()).has_value());
  EXPECT_EQ(HostFiles(AutoSaveHost()), (Lines{"autosave_00001.lgo", "autosave_00002.lgo"}));
  EXPECT_EQ(u->UndoPointer, 1);
}

TEST_F(Gyrodeck, NumberingFollowsTheHighestNumber) {
  auto u = LogIn();
  Define("a");
  ASSERT_TRUE(SaveSpace(d()).has_value());
  Define("b");
  ASSERT_TRUE(SaveSpace(d()).has_value());
  // A file removed outside the program leaves a gap; the next save still comes last.
  fs::remove(AutoSaveHost() + "/autosave_00001.lgo");
  Define("c");
  ASSERT_TRUE(SaveSpace(d()).has_value());
  EXPECT_EQ(HostFiles(AutoSaveHost()), (Lines{"autosave_00002.lgo", "autosave_00003.lgo"}));
  EXPECT_EQ(u->UndoPointer, 1);
  auto list = AutoSaveList(d());
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 2u);
  EXPECT_TRUE(list->back().ends_with("autosave_00003.lgo")) << list->back();

  // Past five digits the order stays numeric, and an old lower-case name counts.
  home.Put(AutoSaveHost().substr(home.Path().size() + 1) + "/AUTOSAVE_99999.LGO", "x");
  Define("d");
  ASSERT_TRUE(SaveSpace(d()).has_value());
  list = AutoSaveList(d());
  ASSERT_TRUE(list.has_value());
  EXPECT_TRUE(list->back().ends_with("autosave_100000.lgo")) << list->back();
  EXPECT_EQ(u->UndoPointer, 3);
}

TEST_F(Gyrodeck, FailedWriteChangesNothingAndIsShownOnce) {
  auto u = LogIn();
  Define("a");
  ASSERT_TRUE(SaveSpace(d()).has_value());
  const auto sum = u->LastChecksum;
  const int64_t pointer = u->UndoPointer;
  // A plain file where the folder should be: listing and writing fail.
  fs::remove_all(AutoSaveHost());
  { std::ofstream(AutoSaveHost()) << "blocked"; }
  Define("b");
  EXPECT_FALSE(SaveSpace(d()).has_value());
  EXPECT_EQ(u->LastChecksum, sum);
  EXPECT_EQ(u->UndoPointer, pointer);

  // Through the host: one console line for a run of failures, another after a success.
  d().services.Host->SaveSpace(d());
  Define("c");
  d().services.Host->SaveSpace(d());
  const std::string line = "autosave failed: ";
  auto count = [&] {
    size_t n = 0;
    for (size_t at = 0; (at = console.out.find(line, at)) != std::string::npos; at += line.size())
      ++n;
    return n;
  };
  EXPECT_EQ(count(), 1u) << console.out;
  fs::remove(AutoSaveHost());
  d().services.Host->SaveSpace(d());
  EXPECT_EQ(HostFiles(AutoSaveHost()), Lines{"autosave_00001.lgo"});
  EXPECT_NE(u->LastChecksum, sum);
  fs::remove_all(AutoSaveHost());
  { std::ofstream(AutoSaveHost()) << "blocked"; }
  Define("e");
  d().services.Host->SaveSpace(d());
  EXPECT_EQ(count(), 2u) << console.out;
}

// A clock the test moves by hand.
struct HandClock : settings::Clock {
  settings::TimePoint now{std::chrono::hours(1)};
  settings::TimePoint Now() const override { return now; }
};

// A failing autosave names its folder as the user sees it, and is shown again while it keeps
// failing, at most once a minute.
TEST_F(Gyrodeck, FailingAutosaveIsShownWithItsLogoPathOnceAMinute) {
  auto u = LogIn();
  HandClock clock;
  testsupport::TestDriver own{[&] {
    DriverServices s;
    s.Collector = std::make_shared<testsupport::ArityCollector>();
    s.Host = std::make_shared<WorkspaceHost>(clock);
    return s;
  }()};
  testsupport::CapturingConsole screen;
  own.d->ent = &screen;
  ASSERT_TRUE(StoreProcForTurtle(*own.d, "verire", "a", {}, {"print 1"}).has_value());
  // A plain file where the gyrodeck's folder should be: the folder cannot be made.
  const std::string deck = u->HostFolder() + utils::Lower(u->CurrentSpace().second);
  fs::remove_all(deck);
  { std::ofstream(deck) << "blocked"; }
  const auto shown = [&] {
    size_t n = 0;
    for (size_t at = 0; (at = screen.out.find("autosave failed: ", at)) != std::string::npos; ++at)
      ++n;
    return n;
  };
  struct Step {
    std::chrono::seconds later;
    size_t shown;
  } steps[] = {{std::chrono::seconds(0), 1},  {std::chrono::seconds(1), 1},
               {std::chrono::seconds(58), 1}, {std::chrono::seconds(1), 2},
               {std::chrono::seconds(30), 2}, {std::chrono::seconds(31), 3}};
  for (const auto& step : steps) {
    clock.now += step.later;
    own.d->services.Host->SaveSpace(*own.d);
    EXPECT_EQ(shown(), step.shown) << screen.out;
  }
  EXPECT_EQ(screen.out.find(home.Path()), std::string::npos) << screen.out;
  EXPECT_NE(screen.out.find("autosave failed: mkdir /untitled_gyroquill/untitled"),
            std::string::npos)
      << screen.out;
  // A success ends the run; the next failure is shown at once.
  fs::remove(deck);
  own.d->services.Host->SaveSpace(*own.d);
  EXPECT_EQ(shown(), 3u);
  fs::remove_all(deck);
  { std::ofstream(deck) << "blocked"; }
  ASSERT_TRUE(StoreProcForTurtle(*own.d, "verire", "b", {}, {"print 2"}).has_value());
  own.d->services.Host->SaveSpace(*own.d);
  EXPECT_EQ(shown(), 4u) << screen.out;
  own.d->ent = nullptr;
}

// A buried procedure outlives a restart: the autosave holds it, marked, and the load of that
// autosave brings it back buried; the formal text still leaves it out.
TEST_F(Gyrodeck, TheAutosaveKeepsBuriedProceduresBuried) {
  LogIn();
  Define("keep", {"print 1"});
  Define("plain", {"print 2"});
  GetProcTurtleOnly(d(), "verire", "keep")->Buried = true;
  ASSERT_TRUE(SaveSpace(d()).has_value());
  const Lines files = HostFiles(AutoSaveHost());
  ASSERT_EQ(files, Lines{"autosave_00001.lgo"});
  const std::string saved = files::testsupport::Slurp(AutoSaveHost() + "/" + files[0]);
  EXPECT_NE(saved.find("TO keep\r\nprint 1\r\nEND\r\nBURY \"keep\r\n"), std::string::npos) << saved;
  std::string formal;
  for (const auto& line : GetWorkspaceBody(d(), kSavedText)) formal += line + "\n";
  EXPECT_EQ(formal.find("keep"), std::string::npos) << formal;

  // A new process: nothing defined, then the gyrodeck's newest autosave loaded as load does.
  EraseAllProcsAllTurtles(d());
  const LoadResult r = LoadWorkspaceNew(d(), saved, true, true, LCMEraseAll);
  ASSERT_FALSE(r.Err) << r.Err->Message;
  const auto keep = GetProcTurtleOnly(d(), "verire", "keep");
  const auto plain = GetProcTurtleOnly(d(), "verire", "plain");
  ASSERT_TRUE(keep && plain);
  EXPECT_TRUE(keep->Buried);
  EXPECT_FALSE(plain->Buried);
  EXPECT_EQ(keep->RawDef, Lines{"print 1"});

  // A BURY line outside a section's procedures names nothing defined: the text still reads.
  const WorkspaceRead odd = WorkspaceToProcs(d(), {"NEWTURTLE \"verire", "BURY \"nothing"});
  EXPECT_FALSE(odd.Err);
  for (const std::string bad : {"BURY", "BURY keep", "BURY \"a \"b"}) {
    EXPECT_TRUE(WorkspaceToProcs(d(), {"NEWTURTLE \"verire", bad}).Err) << bad;
  }
}

TEST_F(Gyrodeck, MissingFolderIsMadeNotForked) {
  auto u = LogIn();
  fs::remove_all(u->HostFolder() + utils::Lower(u->CurrentSpace().second));
  const std::string before = u->CurrentSpace().second;
  Define("a");
  ASSERT_TRUE(SaveSpace(d()).has_value());
  EXPECT_EQ(u->CurrentSpace().second, before);
  EXPECT_EQ(HostFiles(AutoSaveHost()), Lines{"autosave_00001.lgo"});
}

TEST_F(Gyrodeck, ForkTakesAFreeNameAndCopiesEverything) {
  auto u = LogIn();
  u->SwitchSpace("game", "/game.gqp");
  const std::string src = u->HostFolder() + "/game.gqp";
  home.Put(src.substr(home.Path().size() + 1) + "/game.lgo", "main");
  home.Put(src.substr(home.Path().size() + 1) + "/oldsaves/game_00001.lgo", "old");
  home.Put(src.substr(home.Path().size() + 1) + "/interactive_history.txt", "po\n");
  home.Put(src.substr(home.Path().size() + 1) + "/.DS_Store", "junk");
  Define("a");
  ASSERT_TRUE(SaveSpace(d()).has_value());
  fs::create_directories(u->HostFolder() + "/copy.gqp");

  ASSERT_TRUE(ForkWorkspace(d(), "copy").has_value());
  EXPECT_EQ(u->CurrentSpace(), (std::pair<std::string, std::string>{"copy_1", "/copy_1.gqp"}));
  const std::string dst = u->HostFolder() + "/copy_1.gqp";
  EXPECT_EQ(HostFiles(dst),
            (Lines{"autosave", "copy_1.lgo", "interactive_history.txt", "oldsaves"}));
  EXPECT_EQ(HostFiles(dst + "/oldsaves"), Lines{"game_00001.lgo"});
  EXPECT_EQ(HostFiles(dst + "/autosave"), Lines{"autosave_00001.lgo"});
  // No temporary folder is left beside the fork.
  for (const auto& name : HostFiles(u->HostFolder()))
    EXPECT_FALSE(name.starts_with(".fork")) << name;

  u->SwitchSpace("game", "/game.gqp");
  ASSERT_TRUE(ForkWorkspace(d(), "copy").has_value());
  EXPECT_EQ(u->CurrentSpace().first, "copy_2");
  // A name with a folder separator stays one folder at the top.
  u->SwitchSpace("game", "/game.gqp");
  ASSERT_TRUE(ForkWorkspace(d(), "a/b").has_value());
  EXPECT_EQ(u->CurrentSpace().second, "/a.b.gqp");
  for (const std::string bad : {"", ".", ".."})
    EXPECT_FALSE(ForkWorkspace(d(), bad).has_value()) << bad;
}

TEST_F(Gyrodeck, SwitchSpace) {
  auto u = LogIn();
  Define("a");
  fs::create_directories(u->HostFolder() + "/other.gqp");
  ASSERT_TRUE(SaveSpace(d()).has_value());
  u->UndoPointer = 7;
  Define("b");
  ASSERT_TRUE(SwitchSpace(d(), "other.gqp", "/other.gqp").has_value());
  EXPECT_EQ(u->CurrentSpace(), (std::pair<std::string, std::string>{"other", "/other.gqp"}));
  // The autosave before the switch refreshed the pointer; the switch itself keeps it.
  EXPECT_EQ(u->UndoPointer, 1);
  u->UndoPointer = 7;
  ASSERT_TRUE(SwitchSpace(d(), "other", "/other.gqp").has_value());
  EXPECT_EQ(u->UndoPointer, 7);
  auto st = SwitchSpace(d(), "none", "/none.gqp");
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message, "no such gyrodeck");
  // The gyrodeck left was autosaved first.
  EXPECT_EQ(HostFiles(u->HostFolder() + "/other.gqp/autosave").size(), 0u);
  EXPECT_EQ(HostFiles(u->HostFolder() + "/untitled_gyroquill/untitled/autosave").size(), 2u);
}

// An autosave failing at any host step returns the error and changes nothing: no new file is
// listed, the checksum and the pointer stay, and the next save writes the text.
TEST_F(Gyrodeck, AFailedStepOfTheAutosaveChangesNothing) {
  auto u = LogIn();
  Define("a");
  ASSERT_TRUE(SaveSpace(d()).has_value());
  using files::testsupport::HostFaults;
  int made = 0;
  for (const files::HostStep step :
       {files::HostStep::kWrite, files::HostStep::kSync, files::HostStep::kRename}) {
    int steps = 0;
    {
      HostFaults count(step, 0);
      Define("count" + std::to_string(made++));
      ASSERT_TRUE(SaveSpace(d()).has_value());
      steps = count.Seen();
    }
    ASSERT_GT(steps, 0);
    for (int nth = 1; nth <= steps; ++nth) {
      const std::string what =
          std::string(files::testsupport::StepName(step)) + " " + std::to_string(nth);
      Define("p" + std::to_string(made++));
      const auto sum = u->LastChecksum;
      const int64_t pointer = u->UndoPointer;
      const auto listed = AutoSaveList(d());
      ASSERT_TRUE(listed.has_value());
      {
        HostFaults fail(step, nth);
        EXPECT_FALSE(SaveSpace(d()).has_value()) << what;
        ASSERT_TRUE(fail.Fired()) << what;
      }
      EXPECT_EQ(u->LastChecksum, sum) << what;
      EXPECT_EQ(u->UndoPointer, pointer) << what;
      EXPECT_EQ(AutoSaveList(d()).value(), *listed) << what;
      ASSERT_TRUE(SaveSpace(d()).has_value()) << what;
      EXPECT_EQ(AutoSaveList(d()).value().size(), listed->size() + 1) << what;
      EXPECT_EQ(u->UndoPointer, static_cast<int64_t>(listed->size())) << what;
    }
  }
}

// A fork failing at any host step leaves the user in the source and no half copy behind, so the
// next fork still takes the plain name.
TEST_F(Gyrodeck, AFailedForkLeavesNoHalfCopy) {
  auto u = LogIn();
  u->SwitchSpace("game", "/game.gqp");
  const std::string src = u->HostFolder().substr(home.Path().size() + 1) + "/game.gqp";
  home.Put(src + "/game.lgo", "main");
  home.Put(src + "/oldsaves/game_00001.lgo", "old");
  home.Put(src + "/snapshots/snapshot.png", "png");
  home.Put(src + "/interactive_history.txt", "po\n");
  Define("a");
  ASSERT_TRUE(SaveSpace(d()).has_value());
  using files::testsupport::HostFaults;
  const auto reset = [&] {
    fs::remove_all(u->HostFolder() + "/copy.gqp");
    u->SwitchSpace("game", "/game.gqp");
  };
  for (const files::HostStep step :
       {files::HostStep::kWrite, files::HostStep::kSync, files::HostStep::kRename}) {
    int steps = 0;
    {
      HostFaults count(step, 0);
      ASSERT_TRUE(ForkWorkspace(d(), "copy").has_value());
      steps = count.Seen();
    }
    reset();
    for (int nth = 1; nth <= steps; ++nth) {
      const std::string what =
          std::string(files::testsupport::StepName(step)) + " " + std::to_string(nth);
      Status st;
      {
        HostFaults fail(step, nth);
        st = ForkWorkspace(d(), "copy");
        ASSERT_TRUE(fail.Fired()) << what;
      }
      for (const auto& name : HostFiles(u->HostFolder()))
        EXPECT_FALSE(name.starts_with(".fork")) << what << name;
      if (!st) {
        EXPECT_EQ(u->CurrentSpace().second, "/game.gqp") << what;
        EXPECT_FALSE(fs::exists(u->HostFolder() + "/copy.gqp")) << what;
      } else {
        // Only the rename of the main text inside the copy may fail without failing the fork.
        EXPECT_EQ(u->CurrentSpace().second, "/copy.gqp") << what;
        EXPECT_EQ(HostFiles(u->HostFolder() + "/copy.gqp/oldsaves"), Lines{"game_00001.lgo"})
            << what;
      }
      reset();
    }
  }
  ASSERT_TRUE(ForkWorkspace(d(), "copy").has_value());
  EXPECT_EQ(u->CurrentSpace().first, "copy");
  EXPECT_EQ(HostFiles(u->HostFolder() + "/copy.gqp"),
            (Lines{"autosave", "copy.lgo", "interactive_history.txt", "oldsaves", "snapshots"}));
}

// Every write of a file's bytes takes a while, so that savers on other threads reach the
// folder, the checksum and the pointer in the middle of a save.
class SlowWrites {
 public:
  explicit SlowWrites(std::chrono::milliseconds pause) {
    files::SetHostFaultHook([pause](files::HostStep step, const std::string&) {
      if (step == files::HostStep::kWrite) std::this_thread::sleep_for(pause);
      return 0;
    });
  }
  ~SlowWrites() { files::SetHostFaultHook(nullptr); }
};

// Drivers on several threads saving into one gyrodeck each get a file of their own, whole, and
// the pointer names the newest.
TEST_F(Gyrodeck, ConcurrentSavesTakeDistinctNumbers) {
  auto u = LogIn();
  constexpr int kThreads = 4, kSaves = 10;
  std::vector<std::unique_ptr<testsupport::TestDriver>> drivers;
  for (int i = 0; i < kThreads; ++i) drivers.push_back(std::make_unique<testsupport::TestDriver>());
  std::atomic<int> failed{0};
  {
    std::vector<std::jthread> savers;
    for (int i = 0; i < kThreads; ++i) {
      savers.emplace_back([&, i] {
        LogoDriver& mine = *drivers[i]->d;
        for (int n = 0; n < kSaves; ++n) {
          if (!StoreProcForTurtle(mine, "verire", "t" + std::to_string(i) + "_" + std::to_string(n),
                                  {}, {"print 1"})) {
            ++failed;
          }
          if (!SaveSpace(mine)) ++failed;
        }
      });
    }
  }
  EXPECT_EQ(failed.load(), 0);
  const auto list = AutoSaveList(d()).value();
  EXPECT_GE(list.size(), static_cast<size_t>(kSaves));
  EXPECT_LE(list.size(), static_cast<size_t>(kThreads * kSaves));
  EXPECT_EQ(u->UndoPointer, static_cast<int64_t>(list.size()) - 1);
  for (const auto& path : list) {
    const std::string bytes =
        files::testsupport::Slurp(AutoSaveHost() + "/" + files::GetFilename(path));
    Lines lines;
    for (size_t at = 0; at < bytes.size();) {
      const size_t lf = bytes.find('\n', at);
      lines.push_back(bytes.substr(at, lf - at));
      at = lf + 1;
    }
    EXPECT_FALSE(WorkspaceToProcs(d(), lines).Err.has_value()) << path;
    EXPECT_NE(bytes.find("TO t"), std::string::npos) << path;
  }
}

// Savers on several threads with one and the same text write it once: the checksum test and the
// write are one step.
TEST_F(Gyrodeck, ConcurrentSavesOfOneTextWriteOneFile) {
  auto u = LogIn();
  constexpr int kThreads = 4;
  std::vector<std::unique_ptr<testsupport::TestDriver>> drivers;
  for (int i = 0; i < kThreads; ++i) {
    drivers.push_back(std::make_unique<testsupport::TestDriver>());
    ASSERT_TRUE(
        StoreProcForTurtle(*drivers.back()->d, "verire", "same", {}, {"print 1"}).has_value());
  }
  SlowWrites slow(std::chrono::milliseconds(20));
  std::atomic<int> waiting{kThreads}, failed{0};
  {
    std::vector<std::jthread> savers;
    for (int i = 0; i < kThreads; ++i) {
      savers.emplace_back([&, i] {
        --waiting;
        while (waiting.load() > 0) std::this_thread::yield();
        if (!SaveSpace(*drivers[i]->d)) ++failed;
      });
    }
  }
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(HostFiles(AutoSaveHost()), Lines{"autosave_00001.lgo"});
  EXPECT_EQ(u->UndoPointer, 0);
}

// A saver killed at random moments leaves only whole autosaves behind.
TEST_F(Gyrodeck, KilledSaverLeavesWholeFiles) {
  auto u = LogIn();
  std::mt19937 rng(12345);
  // Kill points spread over a few saves' time, measured here, so a loaded machine still kills
  // saves in the middle and a fast one still lets some finish.
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) {
    (void)StoreProcForTurtle(d(), "verire", "warm" + std::to_string(i), {},
                             {"print " + std::string(200, 'x')});
    ASSERT_TRUE(SaveSpace(d()).has_value());
  }
  const auto oneSave = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - started) /
                       3;
  const int window = static_cast<int>(std::max<int64_t>(3 * oneSave.count(), 2000));
  for (int run = 0; run < 200; ++run) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      (void)!::write(ready[1], "s", 1);
      for (int i = 0;; ++i) {
        (void)StoreProcForTurtle(d(), "verire", "p" + std::to_string(run) + "_" + std::to_string(i),
                                 {}, {"print " + std::string(200, 'x')});
        (void)SaveSpace(d());
      }
    }
    ::close(ready[1]);
    pollfd wait{ready[0], POLLIN, 0};
    (void)::poll(&wait, 1, 10000);
    ::close(ready[0]);
    ::usleep(std::uniform_int_distribution<int>(0, window)(rng));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
  }
  size_t checked = 0;
  for (const auto& name : HostFiles(AutoSaveHost())) {
    if (AutoSaveNumber(name) < 0) continue;  // a temporary file of a killed save
    const std::string bytes = files::testsupport::Slurp(AutoSaveHost() + "/" + name);
    ASSERT_TRUE(bytes.ends_with("\r\n")) << name;
    Lines lines;
    for (size_t at = 0; at < bytes.size();) {
      const size_t lf = bytes.find('\n', at);
      lines.push_back(bytes.substr(at, lf - at));
      at = lf + 1;
    }
    EXPECT_FALSE(WorkspaceToProcs(d(), lines).Err.has_value()) << name;
    ++checked;
  }
  EXPECT_GT(checked, 0u);
  auto list = AutoSaveList(d());
  ASSERT_TRUE(list.has_value());
  for (const auto& p : *list) EXPECT_GE(AutoSaveNumber(files::GetFilename(p)), 1) << p;
  (void)u;
}

}  // namespace
}  // namespace gq::logo
