/*
 * Runs the user manager and the gyrodeck operations against real folders under a temporary home,
 * checking both the returned values and what ends up on disk. The fixture clears the process-wide
 * active user and mount table around each of its tests, so none inherits the user another one
 * selected. Most cases add a user, select it and then work on the active record, because selecting
 * is what mounts the user's folder and prepares the untitled gyrodeck.
 */
#include "files/users.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "files/testing/testutil.h"
#include "files/userarea.h"

namespace gq::files {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using Names = std::vector<std::string>;

// Turns success into "", so one comparison with the expected text checks both that a call failed
// and why. It takes results with or without a value.
template <class T>
std::string UserErrorOf(const std::expected<T, Error>& outcome) {
  return outcome ? "" : outcome.error().Message;
}

// HOME points at a fresh folder with the user area set up; the manager works over the real path
// space of the active user.
class UsersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This state outlives a single test, so it is dropped before the area is set up under the new
    // home.
    SetActiveUser(std::nullopt);
    ForgetUDProvider();
    ASSERT_TRUE(SetupUserArea());
    users = NewUserManager(Area());
  }
  void TearDown() override {
    SetActiveUser(std::nullopt);
    ForgetUDProvider();
  }
  std::string Area() const { return home.Path() + "/gyroquill"; }
  bool IsDir(const std::string& rel) const { return fs::is_directory(Area() + "/" + rel); }

  // Declared before the manager and therefore destroyed after it.
  utils::testsupport::ScopedHome home;
  std::shared_ptr<UserManager> users;
};

TEST_F(UsersTest, UsersAreTheUserFolders) {
  EXPECT_EQ(users->Names(), Names{});
  // A plain file with the right prefix must not become a user, while the bare folder "user_"
  // counts as the user with the empty name.
  home.Put("gyroquill/user_file", "not a folder");
  fs::create_directories(Area() + "/user_");
  fs::create_directories(Area() + "/user_Ann");
  fs::create_directories(Area() + "/other");
  EXPECT_EQ(users->Names(), (Names{"", "ann"}));
  // A folder with capitals is found whatever case is asked.
  ASSERT_TRUE(users->Exists("ANN"));
  EXPECT_EQ(users->Get("ann")->RootFolder, "user_Ann");
  EXPECT_EQ(users->Get("ann")->HostFolder(), Area() + "/user_Ann");
  EXPECT_FALSE(users->Exists("bob"));
  // No folder "user_ANN" exists; the refusal comes from comparing lower-cased names with
  // "user_Ann".
  EXPECT_EQ(UserErrorOf(users->Add("ANN")), "user exists");

  ASSERT_TRUE(users->Add("Bob"));
  EXPECT_TRUE(IsDir("user_bob"));
  EXPECT_EQ(UserErrorOf(users->Add("BOB")), "user exists");
  EXPECT_EQ(users->Names(), (Names{"", "ann", "bob"}));
}

TEST_F(UsersTest, UserNamesAreLettersDigitsAndUnderscore) {
  // The empty name takes a path of its own: Add refuses it explicitly, and Exists is false only
  // because there is no "user_" folder here. The last entry is two bytes outside ASCII.
  for (const char* bad : {"../evil", "a b", "a/b", "x.y", "", "..", "a\\b", "\xc3\xa4"}) {
    EXPECT_EQ(UserErrorOf(users->Add(bad)), "invalid user name") << bad;
    EXPECT_FALSE(users->Exists(bad)) << bad;
  }
  EXPECT_FALSE(fs::exists(home.Path() + "/evil"));
  EXPECT_EQ(users->Names(), Names{});
  ASSERT_TRUE(users->Add("Kid_42"));
  EXPECT_TRUE(IsDir("user_kid_42"));
}

TEST_F(UsersTest, SelectStartsInTheUntitledGyrodeck) {
  EXPECT_EQ(UserErrorOf(users->Select("nobody")), "no such user");
  EXPECT_EQ(users->ActiveUser(), nullptr);
  ASSERT_TRUE(users->Add("bob"));
  ASSERT_TRUE(users->Select("Bob"));
  const auto bob = users->ActiveUser();
  ASSERT_NE(bob, nullptr);
  EXPECT_EQ(bob->CurrentSpace(),
            (std::pair<std::string, std::string>{"untitled", "/untitled_Gyroquill/untitled"}));
  // The path space makes folders in lower case.
  EXPECT_TRUE(IsDir("user_bob/untitled_gyroquill/untitled"));
  // SavePath is spelled with a capital while the folder on disk is lower case. Activating must
  // find the existing folder, and the next check would catch a second one made beside it.
  ASSERT_TRUE(bob->ActivateSpace());
  EXPECT_FALSE(IsDir("user_bob/untitled_Gyroquill"));
  ASSERT_TRUE(GetActiveUser());
  EXPECT_EQ(GetActiveUser()->RootFolder, "user_bob");

  // Selecting again gives a fresh record, back in the untitled gyrodeck.
  bob->SwitchSpace("demo.gqp", "//decks//demo.gqp");
  EXPECT_EQ(bob->CurrentSpace(), (std::pair<std::string, std::string>{"demo", "/decks/demo.gqp"}));
  // `bob` still points at the old record, which now names "demo"; the new record must come from
  // ActiveUser.
  ASSERT_TRUE(users->Select("bob"));
  EXPECT_EQ(users->ActiveUser()->Gyrodeck, "untitled");

  users->ClearActive();
  EXPECT_EQ(users->ActiveUser(), nullptr);
  EXPECT_FALSE(GetActiveUser());
}

// A reader on another thread sees either the old user or the new one whole: never an active
// user without its gyrodeck.
TEST_F(UsersTest, SelectSwitchesAtOnceForReadersOnOtherThreads) {
  ASSERT_TRUE(users->Add("ann"));
  ASSERT_TRUE(users->Add("bob"));
  ASSERT_TRUE(users->Select("ann"));
  std::atomic<bool> done{false};
  std::atomic<int> halfMade{0}, reads{0};
  // Counts a missing user or an empty gyrodeck name as a half-made switch. Nothing is asserted in
  // this thread; the count is compared after the join.
  std::thread reader([&] {
    while (!done.load()) {
      if (const auto user = users->ActiveUser(); !user || user->CurrentSpace().first.empty())
        ++halfMade;
      ++reads;
    }
  });
  // After switch i the loop waits for at least 2 * (i + 1) reads in total, so the reader gets to
  // run between switches and has made 80 or more by the end.
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(users->Select(i % 2 ? "ann" : "bob"));
    while (reads.load() < 2 * (i + 1)) std::this_thread::yield();
  }
  // Must come before the join, since the reader loops until it sees the flag.
  done = true;
  reader.join();
  EXPECT_EQ(halfMade.load(), 0);
}

TEST_F(UsersTest, AutosavedUntitledWorkIsKeptUnderTheNextNumber) {
  ASSERT_TRUE(users->Add("bob"));
  const std::string decks = "gyroquill/user_bob/untitled_Gyroquill/";
  // Never autosaved: reused as it is.
  home.Put(decks + "untitled/autosave/notes.txt", "n");
  ASSERT_TRUE(users->Select("bob"));
  EXPECT_TRUE(fs::exists(home / (decks + "untitled/autosave/notes.txt")));

  // The extension is in capitals to show that autosaved work is recognised in any letter case; the
  // text file above did not count as work.
  home.Put(decks + "untitled/autosave/work.LGO", "to x\nend\n");
  // With 001 and 003 taken, the first gap is 002, so the old work must turn up there and not under
  // 004.
  fs::create_directories(home / (decks + "untitled_001.gqp"));
  fs::create_directories(home / (decks + "untitled_003.gqp"));
  ASSERT_TRUE(users->Select("bob"));
  EXPECT_TRUE(fs::exists(home / (decks + "untitled_002.gqp/autosave/work.LGO")));
  EXPECT_TRUE(fs::is_directory(home / (decks + "untitled")));
  EXPECT_TRUE(fs::is_empty(home / (decks + "untitled")));

  // Now 001 to 003 are all taken, which gives 004. The older method only proposes the name, so no
  // such folder may appear.
  const auto old = users->ActiveUser()->GetUntitledGQNamePathOld();
  EXPECT_EQ(old, (std::pair<std::string, std::string>{"untitled_004",
                                                      "/untitled_Gyroquill/untitled_004.gqp"}));
  EXPECT_FALSE(fs::exists(home / (decks + "untitled_004.gqp")));
}

TEST_F(UsersTest, SetGQNameRenamesTheFolderAndItsWorkspace) {
  ASSERT_TRUE(users->Add("bob"));
  ASSERT_TRUE(users->Select("bob"));
  const auto bob = users->ActiveUser();
  home.Put("gyroquill/user_bob/untitled_gyroquill/untitled/untitled.lgo", "to go\nend\n");

  // The space and the dash both become underscores. The gyrodeck also leaves the untitled folder
  // for the top of the user's own.
  ASSERT_TRUE(bob->SetGQName("my deck-1"));
  EXPECT_EQ(bob->CurrentSpace(),
            (std::pair<std::string, std::string>{"my_deck_1", "/my_deck_1.gqp"}));
  EXPECT_EQ(testsupport::Slurp(Area() + "/user_bob/my_deck_1.gqp/my_deck_1.lgo"), "to go\nend\n");
  EXPECT_FALSE(IsDir("user_bob/untitled_gyroquill/untitled"));
  // Succeeds although the target folder exists, because the name equals the current one and the
  // method returns before looking at the disk.
  EXPECT_TRUE(bob->SetGQName("my_deck_1"));

  fs::create_directories(Area() + "/user_bob/taken.gqp");
  EXPECT_EQ(UserErrorOf(bob->SetGQName("taken")), "target space exists");
  EXPECT_EQ(bob->Gyrodeck, "my_deck_1");
  EXPECT_TRUE(IsDir("user_bob/my_deck_1.gqp"));
}

TEST_F(UsersTest, SetGQNameRollsBackWhenTheWorkspaceCannotMove) {
  ASSERT_TRUE(users->Add("bob"));
  ASSERT_TRUE(users->Select("bob"));
  const auto bob = users->ActiveUser();
  const std::string deck = "gyroquill/user_bob/untitled_gyroquill/untitled/";
  home.Put(deck + "untitled.lgo", "work");
  // Makes "mine.lgo" a folder with something in it. The gyrodeck folder can still move, but the
  // workspace file cannot be renamed onto a filled folder, so the failure falls between the two
  // steps.
  home.Put(deck + "mine.lgo/blocker", "a folder where the workspace must go");

  // Only the presence of an error is checked, as its text comes from the failed rename.
  EXPECT_NE(UserErrorOf(bob->SetGQName("mine")), "");
  EXPECT_EQ(bob->CurrentSpace(),
            (std::pair<std::string, std::string>{"untitled", "/untitled_Gyroquill/untitled"}));
  EXPECT_EQ(testsupport::Slurp(home / (deck + "untitled.lgo")), "work");
  EXPECT_FALSE(IsDir("user_bob/mine.gqp"));
}

// A gyrodeck path that climbs out of the user's folder is refused by everything that touches the
// host, so nothing is made or moved outside it.
TEST_F(UsersTest, GyrodeckPathsStayInTheUsersFolder) {
  ASSERT_TRUE(users->Add("bob"));
  ASSERT_TRUE(users->Select("bob"));
  const auto bob = users->ActiveUser();
  home.Put("gyroquill/user_ann/ann.gqp/ann.lgo", "ann's work");
  // The first and third paths both resolve to "escape" in the home folder, the third by way of a
  // subfolder; the second points at another user's gyrodeck.
  for (const std::string path : {"/../../escape", "/../user_ann/ann.gqp", "/sub/../../../escape"}) {
    SCOPED_TRACE(path);
    bob->SwitchSpace("ann", path);
    EXPECT_EQ(UserErrorOf(bob->ActivateSpace()), "Access is denied");
    // The new name differs from the current "ann", so the call gets past the same-name shortcut
    // and reaches the path checks.
    EXPECT_EQ(UserErrorOf(bob->SetGQName("stolen")), "Access is denied");
  }
  EXPECT_FALSE(fs::exists(home / "escape"));
  EXPECT_FALSE(fs::exists(home / "gyroquill/escape"));
  EXPECT_EQ(testsupport::Slurp(Area() + "/user_ann/ann.gqp/ann.lgo"), "ann's work");
  EXPECT_FALSE(IsDir("user_bob/stolen.gqp"));

  // The refusals leave the record usable: an ordinary path works straight afterwards.
  bob->SwitchSpace("fine", "/fine.gqp");
  ASSERT_TRUE(bob->ActivateSpace());
  EXPECT_TRUE(IsDir("user_bob/fine.gqp"));
}

TEST_F(UsersTest, ResolveSpaceTakesTheLastHit) {
  ASSERT_TRUE(users->Add("bob"));
  ASSERT_TRUE(users->Select("bob"));
  const auto bob = users->ActiveUser();
  fs::create_directories(Area() + "/user_bob/a/demo.gqp");
  fs::create_directories(Area() + "/user_bob/b/demo.gqp");
  // "a" and "b" both hold the gyrodeck and "c" does not, so the answer is the later hit, with the
  // slashes around "b" normalised and the suffix not doubled.
  EXPECT_EQ(bob->ResolveSpace("demo.gqp", {"a", "/b/", "c"}),
            (std::pair<std::string, bool>{"/b/demo.gqp", true}));
  EXPECT_EQ(bob->ResolveSpace("demo", {"a"}), (std::pair<std::string, bool>{"/a/demo.gqp", true}));
  EXPECT_EQ(bob->ResolveSpace("other", {"a", "b"}), (std::pair<std::string, bool>{"", false}));
  // The name plays no part in the lookup; the path alone decides.
  EXPECT_TRUE(bob->HasSpace("ignored", "/a/demo.gqp"));
}

// Covers each replacement: spaces and dashes to underscores, both slashes to dots, both kinds of
// quote removed, and a plain name left unchanged.
TEST(SanitizeName, MakesFolderSafeNames) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"my deck-1", "my_deck_1"},
               {"a\\b/c", "a.b.c"},
               {"say \"hi\" 'there'", "say_hi_there"},
               {"plain", "plain"}};
  for (const auto& c : cases) EXPECT_EQ(sanitizeName(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace gq::files
