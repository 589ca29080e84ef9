// The gyrodeck verbs, the space commands and the user functions through the executor, and the
// title and description operations behind them.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/exec/trigger_registry.h"
#include "core/dialect/logo/prims/procs/language_bindings.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/workspace/formal_save.h"
#include "core/dialect/logo/workspace/workspace_host.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "files/testing/testutil.h"
#include "files/users.h"

namespace gq::logo {
namespace {

namespace fs = std::filesystem;

// Keeps the working folder in a plain string, so a test can set it before a command and read what
// a title change left in it.
struct VerbConsole : testsupport::CapturingConsole {
  std::string workDir;
  std::string GetWorkDir() override { return workDir; }
  void SetWorkDir(const std::string& p) override { workDir = p; }
};

// The static is built on the first call and then shared by the tests. A failed build throws, which
// leaves the static unset, so the next call tries again.
std::shared_ptr<PrimitiveRegistry> VerbRegistry() {
  static const std::shared_ptr<PrimitiveRegistry> registry = [] {
    auto made = NewPrimitiveRegistry(LanguageBindings());
    if (!made) throw Abort(made.error().Message);
    return *made;
  }();
  return registry;
}

// Gives each test its own user manager, workspace host and driver over the base class's home
// folder, with a console that captures output. Tests send command lines through Run, call LogIn
// when a verb needs a user, and use Deck to look at the files on disk.
class Verbs : public files::testsupport::UserAreaTest {
 protected:
  void SetUp() override {
    // The base class goes first, as the user manager is built on its home folder.
    UserAreaTest::SetUp();
    files::SetUSERS(files::NewUserManager(home.Path() + "/gyroquill"));
    SetTriggerRegistries(nullptr, nullptr);
    DriverServices s;
    s.Registry = VerbRegistry();
    s.Collector = std::make_shared<StatementCollector>();
    s.Host = std::make_shared<WorkspaceHost>();
    t = std::make_unique<testsupport::TestDriver>(std::move(s));
    // The driver gets a bare pointer to the fixture's console, so the console has to outlive it.
    t->d->ent = &console;
  }
  void TearDown() override {
    // The driver goes first, while the console, the trigger registries and the user manager are
    // still in place.
    t.reset();
    SetTriggerRegistries(nullptr, nullptr);
    files::SetUSERS(nullptr);
    UserAreaTest::TearDown();
  }
  LogoDriver& d() { return *t->d; }
  // Returns what was printed, then "!" and the message if the line failed, so one string compares
  // both. Output and driver are reset first, which keeps an earlier line out of the result.
  std::string Run(const std::string& line) {
    console.out.clear();
    d().Reset();
    auto r = d().RunCommandLines({line});
    std::string s = console.out;
    if (!r) s += "!" + r.error().Message;
    return s;
  }
  // Adds the user ann and then selects her, as two separate steps. The returned record is the
  // manager's active one, so a test can read later changes through it.
  std::shared_ptr<files::User> LogIn() {
    EXPECT_TRUE(files::USERS()->Add("ann").has_value());
    EXPECT_TRUE(files::USERS()->Select("ann").has_value());
    return files::USERS()->ActiveUser();
  }
  // Points into the folder of a space that still has its first title; after a settitle or a fork
  // the files are elsewhere.
  fs::path Deck(const std::string& rel) {
    return fs::path(home / "gyroquill/user_ann/untitled_gyroquill/untitled") / rel;
  }
  VerbConsole console;
  std::unique_ptr<testsupport::TestDriver> t;
};

TEST_F(Verbs, WithoutAUserMostVerbsDoNothing) {
  Put("pic.png", "x");
  for (const char* line :
       {"setabout \"hi", "describe [a b]", "delete \"pic.png", "takecover", "takesnapshot"}) {
    EXPECT_EQ(Run(line), "") << line;
  }
  // The delete above reported nothing, and this shows that it also removed nothing.
  EXPECT_TRUE(fs::exists(Guest("pic.png")));
  // The names reach the settings even without a user, flattened from the nested lists in reading
  // order.
  EXPECT_EQ(Run("creators [ann [bob [cy]] dee]"), "");
  EXPECT_EQ(settings::WASMProjectCreators.Get(),
            (std::vector<std::string>{"ann", "bob", "cy", "dee"}));
  EXPECT_EQ(Run("transcript"), "!no user selected");
  EXPECT_EQ(Run("print autosave"), "!no user selected");
  EXPECT_EQ(Run("print user"), "\r\n");
}

// Covers lists where a word is needed and the reverse. The last two lines show that delete judges
// the name left after the folder part is cut: "/x/." comes down to "." and is refused.
TEST_F(Verbs, ArgumentShapes) {
  LogIn();
  // An error that says what was expected reads as the help text's usage line.
  struct Case {
    std::string line, want;
  } cases[] = {{"settitle [a]", "!settitle needs title"}, {"creators \"a", "!creators needs names"},
               {"import [a]", "!import needs file"},      {"delete [a]", "!delete needs file"},
               {"delete \"..", "!delete needs file"},     {"delete \"/x/.", "!delete needs file"}};
  for (const auto& c : cases) EXPECT_EQ(Run(c.line), c.want) << c.line;
}

TEST_F(Verbs, ImportReadsFromTheRootAndDeleteTakesTheLastName) {
  auto u = LogIn();
  home.Put("gyroquill/user_ann/pics/cat.png", "meow");
  // A decoy: if import used the working folder /work, it would copy this file and the content
  // check would read "wrong".
  home.Put("gyroquill/user_ann/work/pics/cat.png", "wrong");
  console.workDir = "/work";
  EXPECT_EQ(Run("import \"pics/cat.png"), "");
  EXPECT_EQ(files::testsupport::Slurp(Deck("cat.png").string()), "meow");
  // The same name one level down, which the delete must leave alone.
  home.Put("gyroquill/user_ann/untitled_gyroquill/untitled/keep/cat.png", "inner");
  EXPECT_EQ(Run("delete \"/far/away/cat.png"), "");
  EXPECT_FALSE(fs::exists(Deck("cat.png")));
  EXPECT_TRUE(fs::exists(Deck("keep/cat.png")));
  // A folder is refused by its name, and the file inside it stays.
  EXPECT_EQ(Run("delete \"keep"), "!delete needs file");
  EXPECT_TRUE(fs::exists(Deck("keep/cat.png")));
  EXPECT_EQ(Run("describe [my [big] game]"), "");
  ASSERT_TRUE(u->SpaceDescription);
  EXPECT_TRUE(u->SpaceDescription->List);
}

// Loose words are wrapped into one list, a text that opens with a list keeps just that list, and
// an empty text gives an empty list.
TEST_F(Verbs, Descriptions) {
  auto u = LogIn();
  struct Case {
    std::string text, want;
  } cases[] = {{"a b", "[a b]"}, {"[x y] z", "[x y]"}, {"", "[]"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(SetDescription(d(), c.text).has_value()) << c.text;
    EXPECT_EQ(d().services.Host->DumpObjectStruct(
                  d(), std::const_pointer_cast<types::Token>(u->SpaceDescription), false),
              c.want)
        << c.text;
  }
  // An unclosed bracket is an error and leaves the description of the last case, the empty list,
  // in place.
  EXPECT_FALSE(SetDescription(d(), "[a").has_value());
  EXPECT_EQ(d().services.Host->DumpObjectStruct(
                d(), std::const_pointer_cast<types::Token>(u->SpaceDescription), false),
            "[]");
}

TEST_F(Verbs, TitlesMoveTheFolder) {
  auto u = LogIn();
  ASSERT_TRUE(StoreProcForTurtle(d(), "verire", "a", {}, {"print 1"}).has_value());
  // Saved under the first title, so that there is a file on disk for the title change to move and
  // rename.
  EXPECT_EQ(Run("save"), "");
  // Blanks and the hyphen become underscores and the quotes vanish, giving My_big_game_1; the
  // folder adds ".gqp" and the saved file inside takes the new name too.
  ASSERT_TRUE(SetTitle(d(), "My 'big' game-1").has_value());
  EXPECT_EQ(u->CurrentSpace(),
            (std::pair<std::string, std::string>{"My_big_game_1", "/My_big_game_1.gqp"}));
  EXPECT_TRUE(fs::exists(home / "gyroquill/user_ann/My_big_game_1.gqp/My_big_game_1.lgo"))
      << console.workDir;
  EXPECT_EQ(console.workDir, "/My_big_game_1.gqp");
  // The folder of the wanted title is already there, so settitle has to fail and the current title
  // has to stay.
  home.Put("gyroquill/user_ann/taken.gqp/x.txt", "x");
  EXPECT_EQ(Run("settitle \"taken"), "!target space exists");
  EXPECT_EQ(u->CurrentSpace().first, "My_big_game_1");
}

TEST_F(Verbs, FailedOldSaveCopyWritesNothing) {
  auto u = LogIn();
  ASSERT_TRUE(StoreProcForTurtle(d(), "verire", "a", {}, {"print 1"}).has_value());
  ASSERT_EQ(Run("save"), "");
  const std::string first = files::testsupport::Slurp(Deck("untitled.lgo").string());
  // A second procedure makes the next save differ from the first, so an unchanged file proves that
  // nothing was written.
  ASSERT_TRUE(StoreProcForTurtle(d(), "verire", "b", {}, {"print 2"}).has_value());
  // A file where the old-saves folder should be: the copy cannot be made.
  home.Put("gyroquill/user_ann/untitled_gyroquill/untitled/oldsaves", "in the way");
  EXPECT_NE(Run("save"), "");
  EXPECT_EQ(files::testsupport::Slurp(Deck("untitled.lgo").string()), first);
}

// Shows how a fork picks its name: "Birds" is lower-cased, a second "birds" becomes birds_1, and
// the slash in "a/b" turns into a dot. The procedure must still be there after three forks.
TEST_F(Verbs, ForkNames) {
  auto u = LogIn();
  ASSERT_TRUE(StoreProcForTurtle(d(), "verire", "a", {}, {"print 1"}).has_value());
  EXPECT_EQ(Run("fork \"Birds"), "");
  EXPECT_EQ(u->CurrentSpace(), (std::pair<std::string, std::string>{"birds", "/birds.gqp"}));
  EXPECT_EQ(Run("fork \"birds"), "");
  EXPECT_EQ(u->CurrentSpace(), (std::pair<std::string, std::string>{"birds_1", "/birds_1.gqp"}));
  EXPECT_EQ(Run("fork \"a/b"), "");
  EXPECT_EQ(u->CurrentSpace().first, "a.b");
  EXPECT_TRUE(HasProcWithTurtle(d(), "verire", "a"));
}

// One world carries through the whole table, so order matters: the current turtle moves into moon,
// moon is then deleted, and the listing below finds the turtle back in home.
TEST_F(Verbs, SpacesAndUsers) {
  struct Case {
    std::string line, want;
  } cases[] = {
      {"newspace \"Moon", ""},
      {"newspace \"MOON", "!SPACE ALREADY DEFINED"},
      {"deletespace \"home", "!DEFAULT SPACE CANNOT BE REMOVED"},
      {"deletespace \"mars", "!SPACE NOT DEFINED"},
      {"selectspace \"mars", "!NO SUCH SPACE"},
      {"newspace \"Bay", ""},
      {"selectspace \"MOON", ""},
      {"print spaces", "bay home moon\r\n"},
      {"deletespace \"moon", ""},
      {"print spaces", "bay home\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.line), c.want) << c.line;
  // The listing keeps the order of the world, here home first, while "print spaces" above sorts
  // the same names to bay, home.
  EXPECT_EQ(Run("listspaces"),
            "SPACE                TURTLES                       \r\n"
            "-----                -------                       \r\n"
            "home                 verire, snappy                \r\n"
            "bay                                                \r\n");
  EXPECT_EQ(Run("clearspaces"), "");
  EXPECT_EQ(Run("print spaces"), "home\r\n");

  LogIn();
  // The name is lower-cased before the lookup, so ANN finds the user ann.
  EXPECT_EQ(Run("print userp \"ANN"), "TRUE\r\n");
  EXPECT_EQ(Run("print userp \"bob"), "FALSE\r\n");
  EXPECT_EQ(Run("print users"), "ann\r\n");
  EXPECT_EQ(Run("print user"), "ann\r\n");
}

// A negative and a very large width are both accepted without an error, while an unknown procedure
// is reported by name.
TEST_F(Verbs, TidyTakesASaneWidth) {
  ASSERT_TRUE(
      StoreProcForTurtle(d(), "verire", "sq", {}, {"repeat 4 [print 1 print 2]"}).has_value());
  EXPECT_EQ(Run("tidy \"sq -5"), "");
  EXPECT_EQ(Run("tidy \"sq 1e12"), "");
  EXPECT_EQ(Run("tidy \"none 40"), "!No such proc none");
  EXPECT_EQ(Run("tidyall 40"), "");
  // Four rounds of 1 and 2 make eight lines, which shows that tidying changed the layout and not
  // what the procedure does.
  EXPECT_EQ(Run("sq"), "1\r\n2\r\n1\r\n2\r\n1\r\n2\r\n1\r\n2\r\n");
}

}  // namespace
}  // namespace gq::logo
