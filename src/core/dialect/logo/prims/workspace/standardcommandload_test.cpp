// load, the user commands and the structural loader through the executor.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/exec/trigger_registry.h"
#include "core/dialect/logo/prims/files/file_paths.h"
#include "core/dialect/logo/prims/procs/language_bindings.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/workspace/loaders.h"
#include "core/dialect/logo/workspace/workspace_host.h"
#include "core/dialect/logo/workspace/workspace_reader.h"
#include "core/settings/settings.h"
#include "files/testing/testutil.h"
#include "files/users.h"

namespace gq::logo {
namespace {

namespace fs = std::filesystem;

// Captures output like its base and keeps the work directory in a plain field, so a test can set
// it before a command and read it afterwards.
struct DirConsole : testsupport::CapturingConsole {
  std::string workDir;
  std::string GetWorkDir() override { return workDir; }
  void SetWorkDir(const std::string& p) override { workDir = p; }
};

// Built on first use and shared by the tests of this process. If building fails, the throw leaves
// the static uninitialised, and the next call tries again.
std::shared_ptr<PrimitiveRegistry> Registry() {
  static const std::shared_ptr<PrimitiveRegistry> registry = [] {
    auto made = NewPrimitiveRegistry(LanguageBindings());
    if (!made) throw Abort(made.error().Message);
    return *made;
  }();
  return registry;
}

// Gives each test its own user manager, driver and console. The user manager and the trigger
// registries are process-wide, so SetUp installs them and TearDown clears them, or one test's
// state would reach the next.
class LoadPrims : public files::testsupport::UserAreaTest {
 protected:
  void SetUp() override {
    UserAreaTest::SetUp();
    files::SetUSERS(files::NewUserManager(home.Path() + "/gyroquill"));
    SetTriggerRegistries(nullptr, nullptr);
    DriverServices s;
    s.Registry = Registry();
    s.Collector = std::make_shared<StatementCollector>();
    s.Host = std::make_shared<WorkspaceHost>();
    t = std::make_unique<testsupport::TestDriver>(std::move(s));
    // The driver keeps a plain pointer to the console, so the console must outlive it; TearDown
    // destroys the driver first.
    t->d->ent = &console;
  }
  void TearDown() override {
    t.reset();
    SetTriggerRegistries(nullptr, nullptr);
    files::SetUSERS(nullptr);
    UserAreaTest::TearDown();
  }
  LogoDriver& d() { return *t->d; }
  // Returns what the line printed, followed by "!" and the message if it failed. An empty string
  // therefore means silent success, and "!user exists" a failure that printed nothing.
  std::string Run(const std::string& line) {
    console.out.clear();
    d().Reset();
    auto r = d().RunCommandLines({line});
    std::string s = console.out;
    if (!r) s += "!" + r.error().Message;
    return s;
  }
  // The path is relative to the home directory and fixed to the user ann, so tests using it must
  // create that user.
  std::string UserHost(const std::string& rel) { return "gyroquill/user_ann/" + rel; }

  DirConsole console;
  std::unique_ptr<testsupport::TestDriver> t;
};

// The cases fix how the folder, name and extension combine: a dot in a folder ("a.b/c") does not
// count as an extension, a trailing dot is not doubled ("x." gives "x.lgo"), an existing extension
// keeps its case, and an absolute name ignores the work directory.
TEST_F(LoadPrims, ResolvePath) {
  struct Case {
    std::string workdir, name, ext, want;
  } cases[] = {{"/projects", "demo", "", "/projects/demo"},
               {"projects/", "a.b/c", "lgo", "/projects/a.b/c.lgo"},
               {"", "x.", "lgo", "x.lgo"},
               {"/p", "/abs//q", "", "/abs/q"},
               {"/p", "Art.LGO", "lgo", "/p/Art.LGO"}};
  for (const auto& c : cases) {
    console.workDir = c.workdir;
    EXPECT_EQ(resolvePath(d(), c.name, c.ext), c.want) << c.name;
  }
}

// The steps build on each other: each successful load replaces the procedures of the one before,
// and the failing loads at the end must leave art in place.
TEST_F(LoadPrims, PlainFiles) {
  Put("projects/demo.lgo", "to sq\r\nprint 4\r\nend\r\n");
  Put("work/spiral.lgo", "to spin\r\nprint 5\r\nend\r\n");
  Put("art.lgo.lgo", "to art\r\nprint 6\r\nend\r\n");
  console.workDir = "/projects";
  EXPECT_EQ(Run("load \"demo"), "DEFINED verire:sq\r\n");
  // The load stores the folder with its outer slashes trimmed, hence "projects" and not
  // "/projects".
  EXPECT_EQ(console.workDir, "projects");
  EXPECT_EQ(Run("sq"), "4\r\n");
  EXPECT_EQ(Run("load \"/Work/Spiral"), "DEFINED verire:spin\r\n");
  // The whole workspace was replaced.
  EXPECT_FALSE(HasProcWithTurtle(d(), "verire", "sq"));
  console.workDir = "";
  EXPECT_EQ(Run("load \"ART.LGO"), "DEFINED verire:art\r\n");
  // This is not the text that Execute itself returns for a list, so the check fixes the message a
  // user sees through the executor.
  EXPECT_EQ(Run("load [a]"), "!load needs file");
  EXPECT_EQ(Run("load \"missing"), "!File Not Found");
  EXPECT_TRUE(HasProcWithTurtle(d(), "verire", "art"));
  // A syntax error is shown and the command completes.
  Put("bad.lgo", "make \"x 1\r\n");
  // Run adds "!" only when the command fails, so output without one shows that the error was
  // printed and not returned.
  const std::string out = Run("load \"bad");
  EXPECT_EQ(out.find('!'), std::string::npos) << out;
  EXPECT_FALSE(out.empty());
  EXPECT_TRUE(HasProcWithTurtle(d(), "verire", "art"));
  // The failed loads must lower the flag too, or later changes would no longer be autosaved.
  EXPECT_FALSE(settings::SuppressAutoSave.load());
}

// User names ignore case: "Ann" is stored as "ann", so "ANN" is a duplicate and "ann" selects it.
// The later steps show where files go with a user selected and without one.
TEST_F(LoadPrims, Users) {
  EXPECT_EQ(Run("createuser \"Ann"), "");
  EXPECT_EQ(Run("createuser \"ANN"), "!user exists");
  EXPECT_EQ(Run("selectuser \"ann"), "");
  EXPECT_EQ(Run("selectuser \"bob"), "!no such user");
  ASSERT_TRUE(files::USERS()->ActiveUser());
  EXPECT_EQ(files::USERS()->ActiveUser()->Name, "ann");
  // A change now lands in the user's gyrodeck.
  EXPECT_EQ(Run("define \"sq [[] [print 1]]"), "");
  EXPECT_TRUE(
      fs::exists(home / UserHost("untitled_gyroquill/untitled/autosave/autosave_00001.lgo")));
  EXPECT_EQ(Run("clearuser"), "");
  EXPECT_FALSE(files::USERS()->ActiveUser());
  // With no user selected, the export lands in the guest area and gets the .lgo extension.
  EXPECT_EQ(Run("export \"g"), "");
  EXPECT_TRUE(fs::exists(Guest("g.lgo")));
}

// Covers the ways a gyrodeck name can resolve: mygame has a main text, auto has only autosaves,
// and empty has neither. A plain file is loaded in between to show that it moves the user to the
// untitled gyrodeck.
TEST_F(LoadPrims, GyrodeckLoads) {
  ASSERT_TRUE(files::USERS()->Add("ann").has_value());
  ASSERT_TRUE(files::USERS()->Select("ann").has_value());
  auto u = files::USERS()->ActiveUser();
  home.Put(UserHost("mygame.gqp/mygame.lgo"), "to game\r\nprint 7\r\nend\r\n");
  home.Put(UserHost("auto.gqp/autosave/autosave_00001.lgo"), "to old\r\nprint 1\r\nend\r\n");
  home.Put(UserHost("auto.gqp/autosave/autosave_00002.lgo"), "to newer\r\nprint 2\r\nend\r\n");
  for (const std::string name : {"mygame", "mygame.gqp"}) {
    // A gyrodeck load resets the workspace first, so each load defines anew.
    EXPECT_EQ(Run("load \"/" + name), "DEFINED verire:game\r\n") << name;
    EXPECT_TRUE(HasProcWithTurtle(d(), "verire", "game"));
    // The world reset inside the load selects the untitled gyrodeck, so this also checks that the
    // load switches back.
    EXPECT_EQ(u->CurrentSpace(), (std::pair<std::string, std::string>{"mygame", "/mygame.gqp"}));
    EXPECT_EQ(console.workDir, "/mygame.gqp");
    EXPECT_FALSE(u->NoAutoSave);
  }
  // With no auto.lgo in the folder, the last autosave is loaded: 00002, which defines newer, and
  // not 00001.
  EXPECT_EQ(Run("load \"/auto"), "DEFINED verire:newer\r\n");
  EXPECT_EQ(u->CurrentSpace().second, "/auto.gqp");
  // A plain file leaves autosave on and sends it to the untitled gyrodeck.
  home.Put(UserHost("plain.lgo"), "to plain\r\nprint 3\r\nend\r\n");
  EXPECT_EQ(Run("load \"/plain"), "DEFINED verire:plain\r\n");
  EXPECT_FALSE(u->NoAutoSave);
  EXPECT_EQ(u->CurrentSpace().first, "untitled");
  EXPECT_EQ(Run("define \"more [[] [print 1]]"), "");
  EXPECT_FALSE(fs::is_empty(home / UserHost("untitled_gyroquill/untitled/autosave")));
  // A gyrodeck whose main text is missing resets nothing when no file is found.
  fs::create_directories(home / UserHost("empty.gqp"));
  // Neither a main text nor an autosave exists, so the name falls back to "/empty.lgo", which is
  // missing too.
  EXPECT_EQ(Run("load \"/empty"), "!File Not Found");
  EXPECT_TRUE(HasProcWithTurtle(d(), "verire", "more"));
}

// Compares the two world resets: "initialize" saves, leaves the gyrodeck and empties the
// workspace, while "reset" keeps the procedures.
TEST_F(LoadPrims, InitializeStandIn) {
  ASSERT_TRUE(files::USERS()->Add("ann").has_value());
  ASSERT_TRUE(files::USERS()->Select("ann").has_value());
  auto u = files::USERS()->ActiveUser();
  fs::create_directories(home / UserHost("game.gqp"));
  u->SwitchSpace("game", "/game.gqp");
  // Stored directly and not through a command, so the gyrodeck has something to save when the
  // reset leaves it.
  ASSERT_TRUE(StoreProcForTurtle(d(), "verire", "sq", {}, {"print 1"}).has_value());
  console.workDir = "/game.gqp";
  ASSERT_TRUE(d().services.Host->ResetWorld(d(), "initialize").has_value());
  // The gyrodeck left was saved first; then the untitled one is current and the workspace empty.
  EXPECT_FALSE(fs::is_empty(home / UserHost("game.gqp/autosave")));
  EXPECT_EQ(u->CurrentSpace().first, "untitled");
  EXPECT_FALSE(HasProcWithTurtle(d(), "verire", "sq"));
  EXPECT_EQ(console.workDir, "/");
  ASSERT_TRUE(StoreProcForTurtle(d(), "verire", "sq", {}, {"print 1"}).has_value());
  ASSERT_TRUE(d().services.Host->ResetWorld(d(), "reset").has_value());
  EXPECT_TRUE(HasProcWithTurtle(d(), "verire", "sq"));
}

// Checks the loader without the load command: LCMEraseNone merges the text into the workspace,
// LCMEraseAll replaces the workspace, and a text with an error changes nothing in either case
// tested here.
TEST_F(LoadPrims, StructuralLoaderModes) {
  ASSERT_TRUE(StoreProcForTurtle(d(), "verire", "keep", {}, {"print 1"}).has_value());
  ASSERT_TRUE(StoreProcForTurtle(d(), "verire", "swap", {}, {"print 1"}).has_value());
  console.out.clear();
  // swap already exists, so it is reported as UPDATED and not DEFINED; keep is not in the text and
  // survives.
  auto r = LoadWorkspaceNew(d(), "to swap\r\nprint 2\r\nend\r\n", false, true, LCMEraseNone);
  ASSERT_FALSE(r.Err.has_value());
  EXPECT_EQ(console.out, "UPDATED verire:swap\r\n");
  EXPECT_TRUE(HasProcWithTurtle(d(), "verire", "keep"));
  // A MAKE outside a definition is the reader's error; nothing changes and the flags are down.
  r = LoadWorkspaceNew(d(), "make \"x 1\r\n", false, true, LCMEraseAll);
  ASSERT_TRUE(r.Err.has_value());
  EXPECT_TRUE(HasProcWithTurtle(d(), "verire", "keep"));
  // The error path must lower each of these process-wide flags, or they would stay raised for
  // later commands.
  for (auto* flag : {&settings::BlockPaste, &settings::SuppressLogoUpdateAll,
                     &settings::TurtleCanCreate, &settings::SuppressPartialWorkspace}) {
    EXPECT_FALSE(flag->load());
  }
  EXPECT_FALSE(settings::LogoSuppressDefines[0].load());
  bool free = false;
  // The attempt is made on another thread because the owner cannot test its own lock: try_lock by
  // the owner is undefined for a plain mutex and succeeds for a recursive one. join makes the
  // result visible here.
  std::thread([&] {
    free = CodeUpdateMutex().try_lock();
    if (free) CodeUpdateMutex().unlock();
  }).join();
  EXPECT_TRUE(free);
  // System turtles get no console line.
  console.out.clear();
  // The new text does not mention keep, so with LCMEraseAll it must be gone afterwards.
  r = LoadWorkspaceNew(d(), "to a\r\nend\r\n", false, true, LCMEraseAll);
  ASSERT_FALSE(r.Err.has_value());
  EXPECT_FALSE(HasProcWithTurtle(d(), "verire", "keep"));
}

}  // namespace
}  // namespace gq::logo
