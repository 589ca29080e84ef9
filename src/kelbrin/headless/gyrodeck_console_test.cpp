// The gyrodeck verbs typed into the booted console with a user: undo, redo and revert over real
// autosave folders, formal saves, and transcripts. Nothing here may wait for a window.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "files/testing/testutil.h"
#include "files/userarea.h"
#include "kelbrin/headless/headless_console.h"

namespace gq::logo::headless {
namespace {

namespace fs = std::filesystem;

// Errors are shown with a capital letter.
std::string Low(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

class GyrodeckConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    files::SetActiveUser(std::nullopt);
    files::ForgetUDProvider();
    HeadlessOptions options;
    options.NoStartup = true;
    options.LineTimeout = std::chrono::seconds(20);
    auto booted = HeadlessConsole::Boot(options);
    ASSERT_TRUE(booted.has_value()) << booted.error().Message;
    console = std::move(*booted);
  }
  void TearDown() override {
    console.reset();
    files::SetActiveUser(std::nullopt);
    files::ForgetUDProvider();
  }
  // What the line printed.
  std::string Type(const std::string& line) {
    const size_t before = console->Transcript().size();
    EXPECT_EQ(console->TypeLine(line), Settled::Idle) << line;
    std::string out = console->Transcript().substr(before);
    // The echo of the line itself is not part of the answer.
    if (const size_t at = out.find(line); at != std::string::npos) out.erase(0, at + line.size());
    while (!out.empty() && (out.front() == '\r' || out.front() == '\n')) out.erase(0, 1);
    if (const size_t prompt = out.rfind("verire"); prompt != std::string::npos) out.erase(prompt);
    while (!out.empty() && (out.back() == '\r' || out.back() == '\n')) out.pop_back();
    return out;
  }
  void LogIn() {
    Type("createuser \"ann");
    Type("selectuser \"ann");
  }
  std::string Deck(const std::string& rel = "") {
    return std::string(home / "gyroquill/user_ann/untitled_gyroquill/untitled") +
           (rel.empty() ? "" : "/" + rel);
  }
  size_t Count(const std::string& folder) {
    std::error_code ec;
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(folder, ec)) n += e.is_regular_file() ? 1 : 0;
    return n;
  }

  // What a kill -9 leaves behind: the user area as it stands on disk while the console runs.
  // The console is dropped and the area put back as it was, so nothing its ending writes
  // counts; then the program starts again.
  void KillAndRestart() {
    utils::testsupport::TempFolder left("gqkilled");
    const fs::path area = home / "gyroquill", kept = fs::path(left.Path()) / "gyroquill";
    fs::copy(area, kept, fs::copy_options::recursive);
    console.reset();
    fs::remove_all(area);
    fs::copy(kept, area, fs::copy_options::recursive);
    TearDown();
    SetUp();
  }
  // The folders below the user's own, with their permission bits.
  std::vector<std::pair<std::string, unsigned>> FolderModes() {
    std::vector<std::pair<std::string, unsigned>> out;
    const fs::path user = home / "gyroquill/user_ann";
    for (const auto& e : fs::recursive_directory_iterator(user)) {
      if (!e.is_directory()) continue;
      out.emplace_back(fs::relative(e.path(), user).string(),
                       static_cast<unsigned>(e.status().permissions()) & 0777u);
    }
    return out;
  }

  utils::testsupport::ScopedHome home;
  std::unique_ptr<HeadlessConsole> console;
};

// Whatever primitive changed a procedure, the prompt that came back means the autosave holds
// the change: a kill -9 right then and a reload of the gyrodeck give the same procedures.
TEST_F(GyrodeckConsole, EveryAcknowledgedChangeOutlivesAKill) {
  LogIn();
  Type("settitle \"deck");
  struct Case {
    std::vector<std::string> lines;
    std::string name;
    bool kept;
  } cases[] = {
      {{"to orig", "print 1", "end"}, "orig", true},
      {{"to .helper", "print 2", "end"}, ".helper", true},
      {{"copydef \"orig \"copy1"}, "copy1", true},
      {{"fd 10 rt 90 fd 20", "assemble \"walk"}, "walk", true},
      // Saved while all the others lay buried, then all of them unburied.
      {{"buryall", "define \"all [[] [print 5]]", "unburyall"}, "orig", true},
      // Buried, it stays out of a formal save but not out of the autosave.
      {{"define \"hidden [[] [print 3]]", "bury \"hidden"}, "hidden", true},
      {{"define \"back [[] [print 4]]", "bury \"back", "unbury \"back"}, "back", true},
      {{"define \"gone [[] [print 6]]", "erase \"gone"}, "gone", false},
  };
  // Killed after each case, so a later save cannot carry an earlier change.
  for (const auto& c : cases) {
    for (const auto& line : c.lines) Type(line);
    KillAndRestart();
    Type("selectuser \"ann");
    Type("load \"deck");
    EXPECT_EQ(Type("print procp \"" + c.name), c.kept ? "1" : "0")
        << c.name << " after " << c.lines.back();
  }
  EXPECT_EQ(Type("pots"), "TO .helper\nTO all\nTO back\nTO copy1\nTO hidden\nTO orig\nTO walk");
  EXPECT_EQ(Type(".helper"), "2");
  EXPECT_EQ(Type("hidden"), "3");
}

// Undo and redo across a bury bring the procedure back as it was at each step, buried or not,
// and a kill after them keeps it; a file export still leaves it out while it is buried.
TEST_F(GyrodeckConsole, UndoAndRedoAcrossABuryKeepTheProcedure) {
  LogIn();
  Type("settitle \"deck");
  Type("define \"keep [[] [print 7]]");
  Type("bury \"keep");
  Type("define \"more [[] [print 8]]");
  // Whether the procedure is there, and whether a file written now holds it.
  const auto state = [&](const std::string& tag) {
    Type("export \"/" + tag);
    const std::string text =
        files::testsupport::Slurp(home / ("gyroquill/user_ann/" + tag + ".lgo"));
    return Type("print procp \"keep") +
           (text.find("TO keep") == std::string::npos ? " out" : " in");
  };
  EXPECT_EQ(state("s1"), "1 out");
  EXPECT_EQ(Type("undo"), "");
  EXPECT_EQ(state("s2"), "1 out");
  EXPECT_EQ(Type("undo"), "");
  EXPECT_EQ(state("s3"), "1 in");
  EXPECT_EQ(Type("redo"), "");
  EXPECT_EQ(state("s4"), "1 out");
  EXPECT_EQ(Type("keep"), "7");
  KillAndRestart();
  Type("selectuser \"ann");
  Type("load \"deck");
  EXPECT_EQ(state("s5"), "1 out");
  EXPECT_EQ(Type("keep"), "7");
}

// A save killed while it wrote leaves a temporary beside the file; the next run that opens the
// gyrodeck removes it, and only it: a user's file, a temporary of this process and one of a
// process still running stay.
TEST_F(GyrodeckConsole, TemporariesOfAKilledSaveGoWhenTheGyrodeckOpens) {
  LogIn();
  Type("settitle \"deck");
  Type("define \"a [[] [print 1]]");
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) std::_Exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string dead = std::to_string(gone), self = std::to_string(::getpid());
  KillAndRestart();
  const fs::path deck = home / "gyroquill/user_ann/deck.gqp";
  const std::vector<fs::path> stale = {
      deck / "autosave" / (".autosave_00002.lgo.tmp" + dead + "-0"),
      deck / (".interactive_history.txt.part.tmp" + dead + "-3"),
      deck / (".deck.lgo.tmp" + dead + "-1"),
      deck / "oldsaves" / (".deck_00001.lgo.tmp" + dead + "-2"),
      deck / "snapshots" / (".snapshot.png.tmp" + dead + "-4"),
      deck / "snapshots" / (".snapshot_00002.png.tmp" + dead + "-5"),
  };
  const std::vector<fs::path> kept = {
      deck / "autosave" / (".autosave_00003.lgo.tmp" + self + "-0"),  // a writer of this process
      deck / "autosave" / ".autosave_00004.lgo.tmp1-0",               // a process still running
      deck / "autosave" / (".notes.lgo.tmp" + dead + "-0"),           // not an autosave's
      deck / (".my_history.txt.part.tmp" + dead + "-1"),              // not the history's
      deck / ("interactive_history.txt.tmp" + dead + "-1"),           // no leading dot
      deck / (".other.lgo.tmp" + dead + "-1"),                        // not the main text's
      deck / "oldsaves" / (".deck_old.lgo.tmp" + dead + "-2"),        // not an old save's
  };
  fs::create_directories(deck / "oldsaves");
  fs::create_directories(deck / "snapshots");
  for (const auto& f : stale) std::ofstream(f) << "half";
  for (const auto& f : kept) std::ofstream(f) << "mine";
  Type("selectuser \"ann");
  Type("load \"deck");
  EXPECT_EQ(Type("print procp \"a"), "1");
  for (const auto& f : stale) EXPECT_FALSE(fs::exists(f)) << f;
  for (const auto& f : kept) EXPECT_TRUE(fs::exists(f)) << f;
}

// Every folder of a gyrodeck that the program makes is the owner's alone: the untitled ones,
// the autosaves, the old saves and the snapshots, and a fork's copy.
TEST_F(GyrodeckConsole, GyrodeckFoldersAreOwnerOnly) {
  LogIn();
  Type("define \"a [[] [print 1]]");
  Type("settitle \"deck");
  Type("save");
  Type("define \"b [[] [print 2]]");
  Type("save");
  Type("fork \"copy");
  Type("define \"c [[] [print 3]]");
  Type("selectuser \"ann");  // a fresh untitled gyrodeck
  const auto modes = FolderModes();
  for (const char* want :
       {"untitled_gyroquill", "untitled_gyroquill/untitled", "deck.gqp", "deck.gqp/autosave",
        "deck.gqp/oldsaves", "copy.gqp", "copy.gqp/autosave"}) {
    EXPECT_TRUE(std::any_of(modes.begin(), modes.end(), [&](const auto& m) {
      return m.first == want;
    })) << want;
  }
  for (const auto& [folder, mode] : modes) EXPECT_EQ(mode, 0700u) << folder;
}

TEST_F(GyrodeckConsole, NoUserNoUndo) {
  for (const char* verb : {"undo", "redo", "revert", "print autosave", "save", "fork \"x"}) {
    EXPECT_NE(Low(Type(verb)).find("no user selected"), std::string::npos) << verb;
  }
}

TEST_F(GyrodeckConsole, UndoAndRedoWalkTheAutosaves) {
  LogIn();
  EXPECT_NE(Low(Type("undo")).find("no undo"), std::string::npos)
      << "a new user record has nothing to undo";
  EXPECT_NE(Low(Type("redo")).find("no redo"), std::string::npos);
  Type("define \"a [[] [print 1]]");
  Type("define \"b [[] [print 2]]");
  EXPECT_EQ(Type("undo"), "");
  EXPECT_EQ(Type("print procs"), "a");
  EXPECT_NE(Low(Type("undo")).find("no undo"), std::string::npos);
  EXPECT_EQ(Type("redo"), "");
  EXPECT_EQ(Type("print procs"), "a b");
  EXPECT_NE(Low(Type("redo")).find("no redo"), std::string::npos);
  // Neither wrote an autosave.
  EXPECT_EQ(Count(Deck("autosave")), 2u);
  EXPECT_EQ(Type("b"), "2");
}

TEST_F(GyrodeckConsole, TenAutosaves) {
  LogIn();
  for (int i = 1; i <= 10; ++i)
    Type("define \"p" + std::to_string(i) + " [[] [print " + std::to_string(i) + "]]");
  ASSERT_EQ(Count(Deck("autosave")), 10u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Type("undo"), "");
  EXPECT_EQ(Type("print count procs"), "7");
  EXPECT_EQ(Type("redo"), "");
  EXPECT_EQ(Type("print count procs"), "8");
  Type("define \"q [[] [print 0]]");
  EXPECT_EQ(Count(Deck("autosave")), 11u);
  EXPECT_EQ(Type("undo"), "");
  // The text from before the three undos.
  EXPECT_EQ(Type("print count procs"), "10");
  EXPECT_EQ(Type("print procp \"q"), "0");
}

// A stored text that would run a command outside a definition is refused before anything is
// erased; the workspace and the pointer stay.
TEST_F(GyrodeckConsole, UndoRefusesAForeignText) {
  LogIn();
  Type("define \"a [[] [print 1]]");
  Type("define \"b [[] [print 2]]");
  home.Put("gyroquill/user_ann/untitled_gyroquill/untitled/autosave/autosave_00001.lgo",
           "print \"ran\r\nTO z\r\nprint 1\r\nEND\r\n");
  const std::string out = Type("undo");
  EXPECT_NE(Low(out).find("unexpected code outside proc def"), std::string::npos) << out;
  EXPECT_EQ(out.find("ran\r\n"), std::string::npos) << out;
  EXPECT_EQ(Type("print procs"), "a b");
  EXPECT_NE(Low(Type("redo")).find("no redo"), std::string::npos);
}

// A workspace of several turtles and a bale, with dot procedures, a buried one, inputs, nested
// and multi-line brackets and body lines that look like the text's own keywords.
constexpr const char* kMixed =
    "SETABOUT |mixed|\r\n\r\nCREATORS [ann]\r\n\r\n"
    "NEWTURTLE \"verire\r\n\r\n"
    "TO square :size :n\r\n  repeat :n [fd :size rt 90]\r\n  ; a comment\r\n\r\n  print "
    "\"done\r\nEND\r\n\r\n"
    "TO .hidden\r\n  print [a [b [c]]]\r\nEND\r\n\r\n"
    "TO tricky\r\n  end ; not the end\r\n  to x\r\n  newturtle \"x\r\n  print [END]\r\nEND\r\n\r\n"
    "TO spread\r\n  repeat 2 [\r\n    print 1\r\n  ]\r\nEND\r\n\r\n"
    "TO secret\r\n  print 42\r\nEND\r\n\r\n"
    "NEWTURTLE \"bob\r\n\r\nTO b1\r\n  print 1\r\nEND\r\n\r\nTO b2 :x\r\n  print :x\r\nEND\r\n\r\n"
    "NEWBALE \"herd\r\n\r\nTO init\r\n  print \"init\r\nEND\r\n\r\n";

// Undo then redo gives back exactly the procedures that were there: every turtle's, the bale's,
// and a buried one that no stored text holds; a procedure of another turtle that the newer text
// removed does not come back.
TEST_F(GyrodeckConsole, UndoAndRedoRoundTripAWholeWorkspace) {
  LogIn();
  home.Put("gyroquill/user_ann/mixed.lgo", kMixed);
  Type("load \"/mixed");
  ASSERT_EQ(Type("print procs"), ".hidden secret spread square tricky");
  Type("bury \"secret");
  Type("export \"/before");
  Type("define \"extra [[] [print 1]]");
  Type("newturtle \"bob");
  Type("erase \"b1");
  Type("define \"b3 [[] [print 3]]");
  Type("newturtle \"verire");
  Type("export \"/after");
  const std::string before = files::testsupport::Slurp(home / "gyroquill/user_ann/before.lgo");
  const std::string after = files::testsupport::Slurp(home / "gyroquill/user_ann/after.lgo");
  ASSERT_NE(before, after);
  ASSERT_NE(before.find("TO b1"), std::string::npos);
  ASSERT_NE(before.find("NEWBALE"), std::string::npos);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Type("undo"), "") << i;
  Type("export \"/undone");
  EXPECT_EQ(files::testsupport::Slurp(home / "gyroquill/user_ann/undone.lgo"), before);
  EXPECT_EQ(Type("secret"), "42");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Type("redo"), "") << i;
  Type("export \"/redone");
  EXPECT_EQ(files::testsupport::Slurp(home / "gyroquill/user_ann/redone.lgo"), after);
  EXPECT_EQ(Type("spread"), "1\n1");
  EXPECT_EQ(Type("secret"), "42");
  // Definitions typed now go to the turtle, not to the bale the text ended with.
  Type("define \"later [[] [print 5]]");
  EXPECT_EQ(Type("later"), "5");
}

// A stored text that reads well but fails as it is typed in leaves the workspace as it was.
TEST_F(GyrodeckConsole, AnUndoThatFailsHalfWayPutsTheWorkspaceBack) {
  LogIn();
  Type("define \"a [[] [print 1]]");
  Type("define \"b [[] [print 2]]");
  Type("bury \"b");
  // Each of the three lines saved; undo steps back to the second autosave.
  home.Put(
      "gyroquill/user_ann/untitled_gyroquill/untitled/autosave/autosave_00002.lgo",
      "NEWTURTLE \"verire\r\n\r\nTO z\r\n  print 1\r\nEND\r\n\r\nTO 12\r\n  print 2\r\nEND\r\n");
  // The text reads, but its seventh line is refused as it is typed, after z was defined.
  const std::string out = Type("undo");
  EXPECT_NE(Low(out).find("line 7: to 12"), std::string::npos) << out;
  EXPECT_EQ(Type("print procs"), "a b");
  EXPECT_EQ(Type("a"), "1");
  EXPECT_EQ(Type("b"), "2");
  // The pointer stayed on the newest autosave.
  EXPECT_NE(Low(Type("redo")).find("no redo"), std::string::npos);
}

// An undo pointer past the list (autosaves removed outside the program) steps back from the
// newest autosave left.
TEST_F(GyrodeckConsole, AnUndoPointerPastTheListCountsFromTheNewest) {
  LogIn();
  for (int i = 1; i <= 5; ++i)
    Type("define \"p" + std::to_string(i) + " [[] [print " + std::to_string(i) + "]]");
  for (int i = 3; i <= 5; ++i)
    fs::remove(Deck("autosave/autosave_0000" + std::to_string(i) + ".lgo"));
  EXPECT_EQ(Type("undo"), "");
  EXPECT_EQ(Type("print procs"), "p1");
  EXPECT_NE(Low(Type("undo")).find("no undo"), std::string::npos);
  EXPECT_EQ(Type("redo"), "");
  EXPECT_EQ(Type("print procs"), "p1 p2");
}

TEST_F(GyrodeckConsole, RevertTakesTheFirstSaveInTextOrder) {
  LogIn();
  Type("define \"a [[] [print 1]]");
  home.Put(Deck("b.lgo").substr(home.Path().size() + 1),
           "NEWTURTLE \"verire\r\n\r\nTO fromb\r\nEND\r\n");
  home.Put(Deck("a.lgo").substr(home.Path().size() + 1),
           "NEWTURTLE \"verire\r\n\r\nTO froma\r\nEND\r\n");
  EXPECT_EQ(Type("revert"), "");
  EXPECT_EQ(Type("print procs"), "froma");
}

TEST_F(GyrodeckConsole, SaveKeepsOldSavesAndRevertGoesBack) {
  LogIn();
  EXPECT_NE(Low(Type("revert")).find("no save available"), std::string::npos);
  Type("define \"a [[] [print 1]]");
  EXPECT_EQ(Type("save"), "");
  EXPECT_FALSE(fs::exists(Deck("oldsaves"))) << "the first save keeps nothing";
  Type("define \"b [[] [print 2]]");
  EXPECT_EQ(Type("save"), "");
  Type("define \"c [[] [print 3]]");
  EXPECT_EQ(Type("save"), "");
  EXPECT_EQ(Count(Deck("oldsaves")), 2u);
  const std::string first = files::testsupport::Slurp(Deck("oldsaves/untitled_00001.lgo"));
  EXPECT_NE(first.find("TO a"), std::string::npos);
  EXPECT_EQ(first.find("TO b"), std::string::npos);
  EXPECT_NE(files::testsupport::Slurp(Deck("oldsaves/untitled_00002.lgo")).find("TO b"),
            std::string::npos);
  Type("erase \"a");
  Type("define \"d [[] [print 4]]");
  const size_t autosaves = Count(Deck("autosave"));
  EXPECT_EQ(Type("revert"), "");
  EXPECT_EQ(Type("print procs"), "a b c");
  EXPECT_EQ(Count(Deck("autosave")), autosaves);
  // Autosaving is on again afterwards.
  Type("define \"e [[] [print 5]]");
  EXPECT_EQ(Count(Deck("autosave")), autosaves + 1);
}

TEST_F(GyrodeckConsole, TitlesAndNumberedUntitledDecks) {
  LogIn();
  Type("define \"a [[] [print 1]]");
  EXPECT_EQ(Type("settitle \"untitled_3"), "");
  EXPECT_NE(Low(Type("save")).find("untitled gyrodeck. use settitle to name"), std::string::npos);
  EXPECT_EQ(Type("settitle \"it's-2"), "");
  EXPECT_EQ(Type("save"), "");
  EXPECT_TRUE(fs::exists(home / "gyroquill/user_ann/its_2.gqp/its_2.lgo"));
  EXPECT_EQ(Type("settitle \"it's-2"), "");
  EXPECT_EQ(Type("print autosave"), "/its_2.gqp/autosave/autosave_00001.lgo");
}

TEST_F(GyrodeckConsole, TranscriptsNeverShareAFile) {
  LogIn();
  Type("transcript");
  Type("print \"first");
  Type("transcript");
  Type("print \"second");
  Type("notranscript");
  std::vector<std::string> texts;
  for (const auto& e : fs::directory_iterator(Deck())) {
    if (e.path().filename().string().starts_with("transcript_"))
      texts.push_back(files::testsupport::Slurp(e.path().string()));
  }
  ASSERT_EQ(texts.size(), 2u);
  std::sort(texts.begin(), texts.end(),
            [](const auto& a, const auto& b) { return a.find("first") < b.find("first"); });
  const bool firstKept = std::any_of(texts.begin(), texts.end(), [](const auto& t) {
    return t.find("first") != std::string::npos;
  });
  EXPECT_TRUE(firstKept);
}

TEST_F(GyrodeckConsole, ForkAndVerbsWithoutAWindow) {
  LogIn();
  Type("define \"a [[] [print 1]]");
  EXPECT_EQ(Type("fork \"Copy"), "");
  EXPECT_EQ(Type("fork \"copy"), "");
  EXPECT_TRUE(fs::is_directory(home / "gyroquill/user_ann/copy.gqp"));
  EXPECT_TRUE(fs::is_directory(home / "gyroquill/user_ann/copy_1.gqp"));
  EXPECT_EQ(Type("print user"), "ann");
  EXPECT_EQ(Type("print autosave"), "/copy_1.gqp/autosave/autosave_00001.lgo");
  EXPECT_EQ(Type("takecover"), "");
  EXPECT_EQ(Type("takesnapshot"), "");
  EXPECT_NE(Low(Type("delete \"..")).find("delete needs file"), std::string::npos);
  EXPECT_NE(Low(Type("delete \"autosave")).find("delete needs file"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(home / "gyroquill/user_ann/copy_1.gqp/autosave"));
}

}  // namespace
}  // namespace gq::logo::headless
