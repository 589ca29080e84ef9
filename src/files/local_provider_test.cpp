/*
 * Runs the folder provider against real files in a temporary directory and checks its answers
 * against what std::filesystem finds on disk. Most tests share a fixture whose base folder lies
 * one level below the temporary root, so files can be planted, or looked for, just outside the
 * base. A typical test puts files on disk, calls the provider, then checks both the returned
 * status or exact message and the bytes or names left behind. The load-address rule is tested as a
 * plain function, and the host root with a provider of its own. The tracing test changes a shared
 * switch and sink, so it has to put them back.
 */
#include "files/local_provider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "core/settings/switches.h"
#include "files/testing/testutil.h"
#include "log/log.h"

namespace gq::files {
namespace {

namespace fs = std::filesystem;
using testsupport::Slurp;
using testsupport::TempDir;

// The members are initialised in declaration order, and each needs the one before: tmp makes the
// directory, root is built from its path, and lfp opens root. GoogleTest builds a new fixture for
// each test, so files and the current path do not carry over.
class LocalProviderTest : public ::testing::Test {
 protected:
  TempDir tmp;
  // Putting user/.keep makes the user folder exist before the provider is created. The marker also
  // turns up in "*" listings, which is why some expected lists below contain ".keep". The
  // provider's base folder is root, not base.
  std::string base = tmp.Put("user/.keep"), root = tmp.Path() + "/user";
  std::shared_ptr<LocalFileProvider> lfp = NewLocalFileProvider(root, true, 0);

  // Full names in sorted order, since a folder's entries come in no fixed order. Duplicates are
  // kept.
  std::vector<std::string> Names(const std::vector<FileDef>& list) {
    std::vector<std::string> out;
    for (const auto& d : list) out.push_back(d.NameExt());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST(LoadAddressRule, Table) {
  struct Case {
    std::string name;
    int64_t address;
    std::string want_name;
    int64_t want_address;
    std::string want_description;
  };
  // $c00 and 0XC00 both give 12 * 256 = 3072. An address already set wins over the one in the
  // name: 512 stays although 0x0800 is 2048, yet the tag is still cut and the stored name goes to
  // the description. The extension txt2 leaves the record unchanged, and an address too large for
  // 32 bits is held at 2147483647.
  for (const Case& c : std::vector<Case>{
           {"game#$c00.bin", 0, "game.bin", 3072, "game#$c00.bin"},
           {"GAME#0XC00.BIN", 0, "GAME.BIN", 3072, "GAME#0XC00.BIN"},
           {"game#0x0800.bin", 512, "game.bin", 512, "game#0x0800.bin"},
           {"notes#0x10.txt2", 0, "notes#0x10.txt2", 0, ""},
           {"big#0xffffffffff.bin", 0, "big.bin", 2147483647, "big#0xffffffffff.bin"},
           {"plain.bin", 0, "plain.bin", 0, ""},
       }) {
    filerecord::FileRecord r;
    r.FileName = c.name;
    r.Address = c.address;
    const auto out = filt(r);
    EXPECT_EQ(out.FileName, c.want_name) << c.name;
    EXPECT_EQ(out.Address, c.want_address) << c.name;
    EXPECT_EQ(out.Description, c.want_description) << c.name;
  }
}

TEST_F(LocalProviderTest, ReadsAnyCaseAndLoadAddressNames) {
  tmp.Put("user/Hello.LGO", "hi");
  tmp.Put("user/bin/game#$c00.bin", "G");
  EXPECT_TRUE(lfp->Exists("", "hello.lgo"));
  // With an empty file name the question is about the folder itself.
  EXPECT_TRUE(lfp->Exists("bin", ""));
  EXPECT_FALSE(lfp->Exists("", "nope.lgo"));
  auto hello = lfp->GetFileContent("", "hello.lgo");
  ASSERT_TRUE(hello.has_value());
  EXPECT_EQ(hello->Content, "hi");
  // The record carries the name as stored, not in the letter case that was asked for.
  EXPECT_EQ(hello->FileName, "Hello.LGO");
  EXPECT_TRUE(hello->UserCanWrite);

  // The plain name finds the tagged file. The record then shows the plain name, while the stored
  // one survives in Description.
  auto game = lfp->GetFileContent("bin", "game.bin");
  ASSERT_TRUE(game.has_value());
  EXPECT_EQ(game->FileName, "game.bin");
  EXPECT_EQ(game->Address, 3072);
  EXPECT_EQ(game->Description, "game#$c00.bin");
  EXPECT_EQ(game->FilePath, "bin");

  auto missing = lfp->GetFileContent("", "nope");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Message, "File Not Found");
}

TEST_F(LocalProviderTest, LoadAddressIsKeptInTheStoredName) {
  tmp.Put("user/game.bin", "code");
  // 0x300 is written into the name padded to four hex digits, and reads back as 768.
  ASSERT_TRUE(lfp->SetLoadAddress("", "game.bin", 0x300).has_value());
  EXPECT_FALSE(fs::exists(root + "/game.bin"));
  EXPECT_EQ(Slurp(root + "/game#0x0300.bin"), "code");
  EXPECT_EQ(lfp->GetFileContent("", "game.bin")->Address, 768);

  // Setting the address the file already has must succeed without rewriting it, so the
  // modification time has to stay the same.
  const auto before = fs::last_write_time(root + "/game#0x0300.bin");
  ASSERT_TRUE(lfp->SetLoadAddress("", "game.bin", 0x300).has_value());
  EXPECT_EQ(fs::last_write_time(root + "/game#0x0300.bin"), before);

  // Writing the plain name rewrites the stored file.
  ASSERT_TRUE(lfp->SetFileContent("", "game.bin", "new").has_value());
  EXPECT_EQ(Slurp(root + "/game#0x0300.bin"), "new");
  EXPECT_FALSE(fs::exists(root + "/game.bin"));

  // This message is in lower case, unlike the "File Not Found" of a read. The comparisons are
  // exact, so a change of case in either one breaks a test.
  auto gone = lfp->SetLoadAddress("", "missing.bin", 1);
  EXPECT_EQ(gone.error().Message, "file not found");
}

// Neither a case-only rename nor a new load address replaces another file that is there already.
TEST_F(LocalProviderTest, RenamesAndLoadAddressesNeverOverwrite) {
  // Two files that differ only in letter case need a case-sensitive host file system; elsewhere
  // the second Put would overwrite the first.
  tmp.Put("user/a.txt", "small");
  tmp.Put("user/A.txt", "CAPITAL");
  // Gives an empty string on success, so a call that wrongly succeeds shows up as a mismatch
  // instead of reading an error that is not there.
  auto error_of = [](const Status& st) { return st ? std::string() : st.error().Message; };
  EXPECT_EQ(error_of(lfp->Rename("", "a.txt", "A.txt")), "file exists");
  EXPECT_EQ(Slurp(root + "/a.txt"), "small");
  EXPECT_EQ(Slurp(root + "/A.txt"), "CAPITAL");

  // Both files read as "game.bin", and the second already holds the name that address 0x300 would
  // give the first.
  tmp.Put("user/game.bin", "new code");
  tmp.Put("user/game#0x0300.bin", "old code");
  EXPECT_EQ(error_of(lfp->SetLoadAddress("", "game.bin", 0x300)), "file exists");
  EXPECT_EQ(Slurp(root + "/game.bin"), "new code");
  EXPECT_EQ(Slurp(root + "/game#0x0300.bin"), "old code");
}

TEST_F(LocalProviderTest, FailedReadInSetLoadAddressIsReported) {
  fs::create_directories(root + "/dir.bin");  // found, but cannot be read as a file
  auto st = lfp->SetLoadAddress("", "dir.bin", 0x800);
  ASSERT_FALSE(st.has_value());
  // The capitals show that the failed read's own message is passed on, not the "file not found"
  // given for a missing name.
  EXPECT_EQ(st.error().Message, "File Not Found");
  EXPECT_TRUE(fs::is_directory(root + "/dir.bin"));
}

TEST_F(LocalProviderTest, ListingsApplyPatternsToFilesOnly) {
  tmp.Put("user/hello.lgo");
  tmp.Put("user/notes.lgo.bak");
  tmp.Put("user/README");
  tmp.Put("user/a+b.txt");
  tmp.Put("user/aab.txt");
  tmp.Put("user/game#0x0800.bin", "1234");
  // The REM text on the first line is what the listing is expected to show as the description.
  tmp.Put("user/intro.a", "10 REM MY INTRO\n20 PRINT\n");
  fs::create_directories(root + "/sub");

  auto lgo = lfp->DirFromBase("", "*.LGO");
  // Err is a status, so holding a value means the listing succeeded.
  ASSERT_TRUE(lgo.Err.has_value());
  // The pattern is not tied to the end of the name: "*.LGO" also takes notes.lgo.bak, and letter
  // case does not matter.
  EXPECT_EQ(Names(lgo.Files), (std::vector<std::string>{"hello.lgo", "notes.lgo.bak"}));
  // sub is listed although it does not match the pattern.
  EXPECT_EQ(Names(lgo.Folders), std::vector<std::string>{"sub"});  // no parent entry at the root
  EXPECT_EQ(lgo.Folders[0].Description, "<dir>");
  EXPECT_EQ(lgo.Folders[0].Owner, lfp);

  auto all = lfp->Dir("*");
  // The checks inside the loop run only for entries that turn up; these flags make a missing entry
  // fail the test too.
  bool saw_readme = false, saw_game = false, saw_intro = false;
  for (const auto& d : all.Files) {
    if (d.Name == "README") {
      saw_readme = true;
      EXPECT_EQ(d.Extension, "");
    }
    if (d.Name == "game") {
      saw_game = true;
      EXPECT_EQ(d.Extension, "bin");
      EXPECT_EQ(d.Size, 4);
      // A file's Path is the full host path with the stored name, tag included, although Name and
      // Extension come from the plain name.
      EXPECT_EQ(d.Path, root + "/game#0x0800.bin");
    }
    if (d.Name == "intro") {
      saw_intro = true;
      EXPECT_EQ(d.Description, "MY INTRO");
    }
  }
  EXPECT_TRUE(saw_readme);
  EXPECT_TRUE(saw_game);
  EXPECT_TRUE(saw_intro);
  EXPECT_TRUE(lfp->Dir("").Files.size() < all.Files.size());  // "*.*" wants a dot

  // Pattern characters other than "*" and "." stand for themselves.
  EXPECT_EQ(Names(lfp->Dir("a+b*").Files), std::vector<std::string>{"a+b.txt"});
  // Parentheses and "|" are the exception and give alternatives. The "+" in the check above is
  // literal: read as a regular expression, "a+b" would match aab.txt instead of a+b.txt.
  EXPECT_EQ(Names(lfp->Dir("*.(lgo|txt)").Files),
            (std::vector<std::string>{"a+b.txt", "aab.txt", "hello.lgo", "notes.lgo.bak"}));
  EXPECT_TRUE(lfp->Dir("*.(lgo").Err.has_value());  // unbalanced: no crash

  // Below the root a parent entry comes first. Its Path is the folder being listed, "sub", not the
  // parent.
  auto sub = lfp->DirFromBase("sub", "*.*");
  ASSERT_EQ(sub.Folders.size(), 1u);
  EXPECT_EQ(sub.Folders[0].Name, "..");
  EXPECT_EQ(sub.Folders[0].Path, "sub");
  // Listing from a base leaves the current path where it was.
  EXPECT_EQ(lfp->GetCurrentPath(), "");
  EXPECT_TRUE(lfp->DirFromBase("nothing", "*.*").Folders.empty());
}

// The names-only listing gives exactly the full names the listing gives, without its records:
// links are followed, folders and dangling links left out, load addresses dropped.
TEST_F(LocalProviderTest, FileNamesAreTheListingsNames) {
  tmp.Put("user/hello.lgo");
  tmp.Put("user/NOTES.LGO.bak");
  tmp.Put("user/README");
  tmp.Put("user/a+b.txt");
  tmp.Put("user/game#0x0800.bin", "1234");
  // Together with game#0x0800.bin this puts two stored files behind the one plain name "game.bin".
  tmp.Put("user/game.bin", "5678");
  tmp.Put("user/odd#name.txt");
  tmp.Put("user/sub/inner.lgo");
  fs::create_directories(root + "/folder.lgo");
  fs::create_symlink(root + "/hello.lgo", root + "/link.lgo");
  fs::create_symlink(root + "/sub", root + "/sublink.lgo");
  fs::create_symlink(root + "/missing", root + "/dangling.lgo");
  // Sorts and also drops duplicates, so that both listings can be compared as sets.
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
  };
  // "SUB" checks that the folder too is found in any letter case, and "nothing" that a missing
  // folder gives the same result both ways.
  for (const std::string folder : {"", "sub", "SUB", "nothing"}) {
    for (const std::string pattern :
         {"*.lgo", "*.LGO", "*", "*.*", "", "*.(lgo|txt)", "*.(lgo", "game*"}) {
      const std::vector<std::string> names = lfp->FileNames(folder, pattern);
      // Equal sizes before and after removing duplicates mean that FileNames gives no name twice,
      // even where two stored files share a plain name.
      EXPECT_EQ(names.size(), sorted(names).size()) << folder << " " << pattern;
      EXPECT_EQ(sorted(names), sorted(Names(lfp->DirFromBase(folder, pattern).Files)))
          << folder << " " << pattern;
    }
  }
  // A fixed list, because the comparison above would also pass if both listings were wrong in the
  // same way. folder.lgo and sublink.lgo are folders and dangling.lgo has no target, so all three
  // are absent.
  EXPECT_EQ(sorted(lfp->FileNames("", "*.lgo")),
            (std::vector<std::string>{"NOTES.LGO.bak", "hello.lgo", "link.lgo"}));
}

TEST_F(LocalProviderTest, CurrentPathMoves) {
  fs::create_directories(root + "/a/b");
  // The current path starts at the base, so there is no parent to go to.
  EXPECT_EQ(lfp->ChDir("..").error().Message, "Access is denied");
  ASSERT_TRUE(lfp->SetCurrentPath("a/b", false).has_value());
  EXPECT_EQ(lfp->GetCurrentPath(), "a/b");
  // A failed change leaves the current path as it was.
  EXPECT_EQ(lfp->SetCurrentPath("zz", false).error().Message, "File Not Found");
  EXPECT_EQ(lfp->GetCurrentPath(), "a/b");
  ASSERT_TRUE(lfp->SetCurrentPath("new/one", true).has_value());
  EXPECT_TRUE(fs::is_directory(root + "/new/one"));
  // The leading slash is kept in the current path and the trailing one is dropped, so going up
  // from here gives "/a".
  ASSERT_TRUE(lfp->SetCurrentPath("/a/b/", false).has_value());
  ASSERT_TRUE(lfp->ChDir("..").has_value());
  EXPECT_EQ(lfp->GetCurrentPath(), "/a");
  // A name other than ".." returns success here and leaves the path unchanged.
  ASSERT_TRUE(lfp->ChDir("elsewhere").has_value());
  EXPECT_EQ(lfp->GetCurrentPath(), "/a");
  // Going up from "/a" gives the empty path, not "/".
  ASSERT_TRUE(lfp->ChDir("..").has_value());
  EXPECT_EQ(lfp->GetCurrentPath(), "");
}

TEST_F(LocalProviderTest, DeleteRenameMkDir) {
  tmp.Put("user/full/one.txt");
  tmp.Put("user/a.txt", "A");
  tmp.Put("user/b.txt", "B");
  EXPECT_EQ(lfp->Delete("", "full").error().Message, "dir not empty");
  EXPECT_EQ(lfp->Delete("", "none").error().Message, "File not found");
  // Once its one file is gone, the folder that was refused above can be deleted.
  ASSERT_TRUE(lfp->Delete("full", "ONE.TXT").has_value());
  ASSERT_TRUE(lfp->Delete("", "full").has_value());
  EXPECT_FALSE(fs::exists(root + "/full"));

  EXPECT_EQ(lfp->Rename("", "a.txt", "b.txt").error().Message, "file exists");
  EXPECT_EQ(Slurp(root + "/b.txt"), "B");
  // The existing file found under the new name is the file being renamed, so a change of letter
  // case alone is allowed.
  ASSERT_TRUE(lfp->Rename("", "a.txt", "A.TXT").has_value());
  EXPECT_EQ(Slurp(root + "/A.TXT"), "A");
  ASSERT_TRUE(lfp->Rename("", "a.txt", "c.txt").has_value());
  EXPECT_EQ(lfp->Rename("", "zz.txt", "y.txt").error().Message, "file not found");
  // The new name must be one plain name: a separator of either kind would make the rename a move
  // to another folder.
  for (const std::string bad : {"", ".", "..", "x/y", "x\\y"}) {
    EXPECT_EQ(lfp->Rename("", "c.txt", bad).error().Message, "Access is denied") << bad;
  }

  fs::create_directories(root + "/Projects");
  // The existing folder is found in its stored case, so no second "projects" appears, and both
  // missing levels are made.
  ASSERT_TRUE(lfp->MkDir("projects", "new/deep").has_value());
  EXPECT_TRUE(fs::is_directory(root + "/Projects/new/deep"));
  EXPECT_TRUE(lfp->MkDir("projects", "").has_value());
}

TEST_F(LocalProviderTest, NothingLandsOutsideTheBaseFolder) {
  // Lies beside the base folder, where the paths with ".." below would reach it.
  tmp.Put("victim", "keep");
  fs::create_directories(root + "/sub");
  struct Case {
    std::string p, f;
  };
  // The ".." comes in the folder, in the file name, and after a real folder: sub/../.. goes down
  // one level and up two, ending one above the base.
  for (const Case& c : std::vector<Case>{
           {"..", "escape.txt"}, {"", "../escape.txt"}, {"sub/../..", "escape.txt"}}) {
    auto st = lfp->SetFileContent(c.p, c.f, "x");
    ASSERT_FALSE(st.has_value()) << c.p << " " << c.f;
    EXPECT_EQ(st.error().Message, "Access is denied");
  }
  EXPECT_FALSE(fs::exists(tmp / "escape.txt"));
  EXPECT_EQ(lfp->MkDir("", "../outside").error().Message, "Access is denied");
  EXPECT_EQ(lfp->MkDir("..", "outside").error().Message, "Access is denied");
  EXPECT_FALSE(fs::exists(tmp / "outside"));
  EXPECT_FALSE(lfp->Delete("..", "victim").has_value());
  EXPECT_EQ(lfp->Delete("", "").error().Message, "Access is denied");  // the base folder itself
  EXPECT_EQ(Slurp(tmp / "victim"), "keep");
  EXPECT_FALSE(lfp->Rename("..", "victim", "moved").has_value());
  EXPECT_TRUE(fs::exists(tmp / "victim"));
  EXPECT_FALSE(lfp->SetCurrentPath("../made", true).has_value());
  EXPECT_FALSE(fs::exists(tmp / "made"));

  // A link inside the folder that points outside is no way out either.
  fs::create_directory_symlink(tmp.Path(), root + "/link");
  // This path has no ".." in it; only resolving the link shows that it leaves the base.
  EXPECT_EQ(lfp->SetFileContent("link", "escape.txt", "x").error().Message, "Access is denied");
  EXPECT_FALSE(fs::exists(tmp / "escape.txt"));
}

// Reads, listings and tests resolve links as writes do: what lies outside the base is not there
// to list or test, and reading it is refused.
TEST_F(LocalProviderTest, LinksOutOfTheBaseAreNeitherReadNorListed) {
  tmp.Put("outside/secret.txt", "host");
  tmp.Put("user/own.txt", "mine");
  fs::create_directory_symlink(tmp / "outside", root + "/outlink");
  fs::create_symlink(tmp / "outside/secret.txt", root + "/passlink.txt");
  fs::create_symlink(root + "/own.txt", root + "/inlink.txt");
  // `inside` is the expected answer of every check in the loop: existence, reading, and leave to
  // read or write.
  struct Case {
    std::string p, f;
    bool inside;
  } cases[] = {{"outlink", "", false},      {"outlink", "secret.txt", false},
               {"", "passlink.txt", false}, {"", "PASSLINK.TXT", false},
               {"", "inlink.txt", true},    {"", "own.txt", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.p + "/" + c.f);
    EXPECT_EQ(lfp->Exists(c.p, c.f), c.inside);
    EXPECT_EQ(lfp->Refused(c.p, c.f, false).has_value(), c.inside);
    // An empty name means the folder itself, so there is no file to read or write.
    if (c.f.empty()) continue;
    auto read = lfp->GetFileContent(c.p, c.f);
    if (c.inside) {
      EXPECT_EQ(read->Content, "mine");
    } else {
      EXPECT_EQ(read.error().Message, "Access is denied");
    }
    EXPECT_EQ(lfp->Refused(c.p, c.f, true).has_value(), c.inside);
  }
  // Nothing is there to refuse: a missing file is only missing, and may be made.
  EXPECT_TRUE(lfp->Refused("", "none.txt", false).has_value());
  EXPECT_TRUE(lfp->Refused("", "none.txt", true).has_value());
  // Without its folder it could not be made; the error names the virtual path.
  EXPECT_EQ(lfp->Refused("nodir", "x.txt", true).error().Message,
            "open /nodir/x.txt: No such file or directory");
  EXPECT_EQ(lfp->Refused("own.txt", "x.txt", true).error().Message,
            "open /own.txt/x.txt: Not a directory");

  const Listing top = lfp->DirFromBase("", "*");
  // outlink and passlink.txt are missing, while inlink.txt, whose target is inside, is listed like
  // a plain file.
  EXPECT_EQ(Names(top.Files), (std::vector<std::string>{".keep", "inlink.txt", "own.txt"}));
  EXPECT_EQ(Names(top.Folders), std::vector<std::string>{});
  auto names = lfp->FileNames("", "*");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".keep", "inlink.txt", "own.txt"}));
  EXPECT_TRUE(lfp->DirFromBase("outlink", "*").Files.empty());
  EXPECT_TRUE(lfp->FileNames("outlink", "*").empty());
  EXPECT_EQ(lfp->SetCurrentPath("outlink", false).error().Message, "Access is denied");
  EXPECT_EQ(lfp->GetCurrentPath(), "");
}

// A link whose target does not exist yet is judged by where that target would be: a write
// through one that points out is refused and creates nothing, one that points in makes its file.
TEST_F(LocalProviderTest, DanglingLinksAreJudgedByWhereTheyPoint) {
  tmp.Put("outside/.keep");
  fs::create_symlink(tmp / "outside/made.txt", root + "/out.txt");
  // A relative target counts from the folder holding the link, so this one leads to
  // outside/rel.txt beside the base.
  fs::create_symlink("../outside/rel.txt", root + "/rel.txt");
  fs::create_symlink(root + "/out.txt", root + "/chain.txt");  // a link to the link out
  // Here even the target's folder is missing, so the decision has to come from the path alone.
  fs::create_symlink(tmp / "gone/deeper.txt", root + "/nofolder.txt");
  fs::create_symlink(root + "/own.txt", root + "/in.txt");
  // A link to itself has no final target, so it is refused, and following it must come to an end.
  fs::create_symlink(root + "/loop.txt", root + "/loop.txt");
  struct Case {
    std::string f;
    bool allowed;
  } cases[] = {{"out.txt", false},      {"rel.txt", false}, {"chain.txt", false},
               {"nofolder.txt", false}, {"in.txt", true},   {"loop.txt", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.f);
    EXPECT_EQ(lfp->Refused("", c.f, true).has_value(), c.allowed);
    const Status wrote = lfp->SetFileContent("", c.f, "bytes");
    EXPECT_EQ(wrote.has_value(), c.allowed);
    if (!c.allowed) {
      EXPECT_EQ(wrote.error().Message, "Access is denied");
    }
    // symlink_status looks at the link itself, so this shows that the write did not replace it
    // with a regular file.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(root + "/" + c.f))) << "the link stays";
  }
  EXPECT_EQ(Slurp(root + "/own.txt"), "bytes") << "the link in was written through";
  for (const char* name : {"made.txt", "rel.txt"})
    EXPECT_FALSE(fs::exists(tmp / (std::string("outside/") + name)));
  EXPECT_FALSE(fs::exists(tmp / "gone"));
}

// Errors name the file by its virtual path, never by the host folder behind it.
TEST_F(LocalProviderTest, ErrorsShowTheMountPathNotTheHostPath) {
  // An empty file standing where a folder is needed: the path is inside the base, so the write
  // fails in the host system and its error text carries a path.
  tmp.Put("user/blocker", "");
  tmp.Put("settings/blocker", "");
  auto settings = NewLocalFileProvider(tmp.Path() + "/settings", true, 0, "settings");
  struct Case {
    std::shared_ptr<LocalFileProvider> provider;
    // The leading space makes the virtual path begin right there; if part of the host path were
    // left in front, the text would not be found.
    std::string shown;
  } cases[] = {{lfp, " /blocker/x.txt"}, {settings, " /settings/blocker/x.txt"}};
  for (const auto& c : cases) {
    const auto st = c.provider->SetFileContent("blocker", "x.txt", "x");
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().Message.find(tmp.Path()), std::string::npos) << st.error().Message;
    EXPECT_NE(st.error().Message.find(c.shown), std::string::npos) << st.error().Message;
  }
  // A name that only begins like the base folder is left alone.
  const auto mk = lfp->MkDir("blocker", "d");
  ASSERT_FALSE(mk.has_value());
  EXPECT_EQ(mk.error().Message.find(tmp.Path()), std::string::npos) << mk.error().Message;
}

TEST_F(LocalProviderTest, ReadOnlyProviderRefusesChanges) {
  // The file exists, so the refusals below come from the provider being read-only and not from a
  // missing name.
  tmp.Put("user/a.txt", "A");
  auto ro = NewLocalFileProvider(root, false, 0);
  EXPECT_TRUE(ro->IsReadOnly());
  EXPECT_EQ(ro->SetFileContent("", "b.txt", "x").error().Message, "Access is denied");
  EXPECT_EQ(ro->Delete("", "a.txt").error().Message, "Access is denied");
  EXPECT_EQ(ro->Rename("", "a.txt", "c.txt").error().Message, "Access is denied");
  EXPECT_EQ(ro->MkDir("", "d").error().Message, "Access is denied");
  EXPECT_EQ(ro->SetLoadAddress("", "a.txt", 1).error().Message, "Access is denied");
  EXPECT_EQ(ro->GetFileContent("", "A.TXT")->Content, "A");
  EXPECT_EQ(ro->Refused("", "b.txt", true).error().Message, "Access is denied");
  // Reading is still allowed; the same question with write set is refused.
  EXPECT_TRUE(ro->Refused("", "a.txt", false).has_value());
  EXPECT_FALSE(ro->Meta("", "a.txt", {}).has_value());
  EXPECT_FALSE(ro->Share("", "a.txt").has_value());
}

// A listing from a base gives the folder asked for while another thread moves the current path
// and lists it.
TEST_F(LocalProviderTest, ListingFromABaseIgnoresAnotherThreadsCurrentPath) {
  tmp.Put("user/a/in_a.txt");
  tmp.Put("user/b/in_b.txt");
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  {
    // The jthread joins when the block ends, so done must be set before the closing brace or the
    // join would wait forever. After it, wrong has its final value.
    std::jthread mover([&] {
      for (int i = 0; !done; ++i) {
        EXPECT_TRUE(lfp->SetCurrentPath(i % 2 ? "/b" : "a", false));
        (void)lfp->Dir("*.*");
        (void)lfp->ChDir("..");
      }
    });
    for (int i = 0; i < 200; ++i) {
      // If this listing went through the shared current path, it could show in_b.txt or nothing
      // whenever the other thread moved in between.
      const Listing listing = lfp->DirFromBase("a", "*.txt");
      if (Names(listing.Files) != std::vector<std::string>{"in_a.txt"}) ++wrong;
    }
    done = true;
  }
  EXPECT_EQ(wrong, 0);
}

// This base is itself a separator, so path joining and the test for being inside the base must
// work without a folder name before the slash. The provider is read-only, and the test relies on
// the host having a /tmp folder.
TEST(LocalProviderRoot, HostRootIsFoundAndListed) {
  auto fsroot = NewLocalFileProvider("/", false, 0);
  EXPECT_TRUE(fsroot->Exists("", ""));
  auto listing = fsroot->DirFromBase("", "*.*");
  ASSERT_TRUE(listing.Err.has_value());
  bool saw_tmp = false;
  for (const auto& d : listing.Folders) saw_tmp |= d.Name == "tmp";
  EXPECT_TRUE(saw_tmp);
}

TEST_F(LocalProviderTest, TracesOnlyWhenVerbose) {
  std::string seen;
  // The sink holds a reference to the local `seen`, so it must be removed before the test returns.
  log::SetVerboseSink([&](std::string_view s) { seen += s; });
  settings::Verbose = false;
  lfp->Exists("", "x");
  EXPECT_EQ(seen, "");
  settings::Verbose = true;
  lfp->Exists("", "x");
  // The switch is shared with other code, so it is turned off again before the results are
  // checked.
  settings::Verbose = false;
  log::SetVerboseSink(nullptr);
  EXPECT_NE(seen.find("lfp check existence for"), std::string::npos);
  EXPECT_NE(seen.find("LFP::Exists() -> false"), std::string::npos);
}

}  // namespace
}  // namespace gq::files
