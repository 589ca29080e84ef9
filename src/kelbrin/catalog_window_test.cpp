// The file catalogue end to end on a virtual display: cat and the slot-interrupt key open it, keys
// browse into folders and launch a Logo file, open a text file in the editor and a song in the
// tracker, and copy, paste, rename and delete files; -launch of a Logo file loads it.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/interpreter/interpreter_testutil.h"
#include "core/settings/settings.h"
#include "core/settings/text_memory.h"
#include "core/testing/slot_testutil.h"
#include "files/testing/testutil.h"
#include "patterndeck/mock/mock_driver.h"
#include "patterndeck/tracker/song.h"

// The fixture last: a system header it reaches defines ET_NONE, a name the interpreter uses.
#include "kelbrin/testing/gl_window_fixture.h"

namespace gq::kelbrin {
namespace catalog_window_test {

using testsupport::ConsoleText;
using testsupport::GLWindowE2E;
using testsupport::kLongWait;
using testsupport::kWait;
using testsupport::LayerText;
using testsupport::Xdotool;

bool Shows(const std::string& text) {
  for (const char* id : {"MONI", "TEXT"}) {
    if (LayerText(id).find(text) != std::string::npos) return true;
  }
  return false;
}

class CatalogWindow : public GLWindowE2E {
 protected:
  void SetUp() override {
    GLWindowE2E::SetUp();
    if (IsSkipped()) return;
    Put("local/games/pong.lgo", "to pong\r\nprint 17 * 19\r\nend\r\n");
    Put("local/r\xC3\xA9sum\xC3\xA9.txt", "hello from the file\r\n");
    Put("local/garden.gqp/garden.lgo", "ABOUT [A turtle garden]\r\nCREATORS [ann bob]\r\n");
  }
  static size_t Prompts() {
    const std::string text = ConsoleText();
    size_t n = 0;
    for (size_t at = text.find("verire"); at != std::string::npos;
         at = text.find("verire", at + 1)) {
      ++n;
    }
    return n;
  }
  // Types a name for the type-ahead, then Return.
  void Choose(const std::string& prefix) {
    Seek(prefix);
    EXPECT_EQ(Xdotool({"key", "Return"}), 0);
  }
  // Puts the cursor on the entry that starts with the prefix. A pause of over a second first (the
  // window draws at most 60 frames a second), so the search starts anew.
  void Seek(const std::string& prefix) {
    WaitFrames(70);
    EXPECT_EQ(Xdotool({"type", "--delay", "30", prefix}), 0);
  }
  // Opens the manager with cat and goes into the folder local.
  void OpenLocal() {
    TypeAfterBoot("print 2 * 21");
    if (HasFatalFailure()) return;
    EXPECT_EQ(Xdotool({"type", "--delay", "20", "cat"}), 0);
    EXPECT_EQ(Xdotool({"key", "Return"}), 0);
    ASSERT_TRUE(core::testsupport::WaitFor([] { return Shows("file(s)"); }, kWait))
        << LayerText("MONI");
    Choose("local");
    ASSERT_TRUE(core::testsupport::WaitFor([] { return Shows("games"); }, kWait))
        << LayerText("MONI");
    // The count under the listing is drawn after its entries.
    ASSERT_TRUE(core::testsupport::WaitFor([] { return Count() > 0; }, kWait)) << LayerText("MONI");
  }
  // The number the listing on screen counts, or -1 while it shows none.
  static int Count() {
    for (const char* id : {"MONI", "TEXT"}) {
      const std::string text = LayerText(id);
      const size_t at = text.find(" file(s)");
      if (at == std::string::npos) continue;
      size_t from = at;
      while (from > 0 && std::isdigit(static_cast<unsigned char>(text[from - 1]))) --from;
      if (from < at) return std::atoi(text.substr(from, at - from).c_str());
    }
    return -1;
  }
  bool OnDisk(const std::string& rel) const { return std::filesystem::exists(Guest(rel)); }
  // The console takes lines again after the catalogue or what it opened has gone.
  void BackAtThePrompt() {
    ASSERT_TRUE(
        core::testsupport::WaitFor([] { return !settings::LogoSuspendThreads.load(); }, kWait));
    WaitFrames(20);
    TypeAndAwait("print 1", 6, 7);
  }
};

TEST_F(CatalogWindow, CatOpensFoldersAndLaunchesALogoFile) {
  StartProgram();
  TypeAfterBoot("print 2 * 21");
  if (HasFatalFailure()) return;
  EXPECT_EQ(Xdotool({"type", "--delay", "20", "cat"}), 0);
  EXPECT_EQ(Xdotool({"key", "Return"}), 0);
  ASSERT_TRUE(core::testsupport::WaitFor([] { return Shows("file(s)"); }, kWait))
      << LayerText("MONI");
  Choose("local");
  ASSERT_TRUE(core::testsupport::WaitFor([] { return Shows("games"); }, kWait))
      << LayerText("MONI");

  Choose("games");
  ASSERT_TRUE(core::testsupport::WaitFor([] { return Shows("pong"); }, kWait)) << LayerText("MONI");
  Choose("pong");
  // The slot restarts in Logo and loads the file: its procedure runs.
  ASSERT_TRUE(core::testsupport::WaitFor(
      [] { return !settings::LogoSuspendThreads.load() && !settings::SlotRestart.load(); },
      kLongWait));
  ASSERT_TRUE(core::testsupport::WaitFor(
      [] { return ConsoleText().find("Welcome") != std::string::npos && Prompts() > 0; },
      kLongWait))
      << ConsoleText();
  WaitFrames(20);
  TypeAndAwait("pong", 3, 5);
  if (HasFatalFailure()) return;
  EXPECT_NE(ConsoleText().find("323"), std::string::npos) << ConsoleText();
  CloseAndExpectAnEnd();
}

TEST_F(CatalogWindow, ATextFileOpensInTheEditorAndItsSaveReachesTheDisk) {
  StartProgram();
  OpenLocal();
  if (HasFatalFailure()) return;
  // The accented name lists without its accents and is found by them.
  ASSERT_TRUE(core::testsupport::WaitFor([] { return Shows("resume"); }, kWait))
      << LayerText("MONI");
  Choose("resume");
  ASSERT_TRUE(core::testsupport::WaitFor(
      [] { return LayerText("MONI").find("(PLAIN TEXT) File: /local/r") != std::string::npos; },
      kWait))
      << LayerText("MONI");
  ASSERT_TRUE(core::testsupport::WaitFor([] { return Shows("hello from the file"); }, kWait))
      << LayerText("MONI");
  EXPECT_EQ(Xdotool({"type", "--delay", "30", "edited "}), 0);
  ASSERT_TRUE(core::testsupport::WaitFor([] { return Shows("edited hello"); }, kWait))
      << LayerText("MONI");
  EXPECT_EQ(Xdotool({"key", "ctrl+shift+o"}), 0);
  const std::string file = Guest("local/r\xC3\xA9sum\xC3\xA9.txt");
  EXPECT_TRUE(core::testsupport::WaitFor(
      [&] {
        return files::testsupport::Slurp(file).find("edited hello from the file") !=
               std::string::npos;
      },
      kWait))
      << files::testsupport::Slurp(file);
  BackAtThePrompt();
  CloseAndExpectAnEnd();
}

// The edit key opens the file in the editor from within the catalogue, which shows again after.
TEST_F(CatalogWindow, TheEditKeyEditsAFileAndComesBackToTheListing) {
  StartProgram();
  OpenLocal();
  if (HasFatalFailure()) return;
  Seek("resume");
  EXPECT_EQ(Xdotool({"key", "ctrl+shift+e"}), 0);
  ASSERT_TRUE(core::testsupport::WaitFor(
      [] {
        return LayerText("MONI").find("(PLAIN TEXT) File: /local/r") != std::string::npos &&
               Shows("hello from the file");
      },
      kWait))
      << LayerText("MONI");
  EXPECT_EQ(Xdotool({"type", "--delay", "30", "more "}), 0);
  ASSERT_TRUE(core::testsupport::WaitFor([] { return Shows("more hello"); }, kWait))
      << LayerText("MONI");
  EXPECT_EQ(Xdotool({"key", "ctrl+shift+o"}), 0);
  const std::string file = Guest("local/r\xC3\xA9sum\xC3\xA9.txt");
  EXPECT_TRUE(core::testsupport::WaitFor(
      [&] {
        return files::testsupport::Slurp(file).find("more hello from the file") !=
               std::string::npos;
      },
      kWait))
      << files::testsupport::Slurp(file);
  ASSERT_TRUE(core::testsupport::WaitFor(
      [] { return Shows("File Manager") && Shows("file(s)") && Shows("games"); }, kWait))
      << LayerText("MONI");
  EXPECT_EQ(Xdotool({"key", "ctrl+shift+q"}), 0);
  BackAtThePrompt();
  CloseAndExpectAnEnd();
}

TEST_F(CatalogWindow, ASongOpensInTheTracker) {
  StartProgram();
  TypeAfterBoot("print 2 * 21");
  if (HasFatalFailure()) return;
  {
    auto song = patterndeck::tracker::NewSong(120, patterndeck::mock::NewMockDriver(0xC400));
    ASSERT_TRUE(song->Save("/local/tune.sng"));
  }
  ASSERT_TRUE(OnDisk("local/tune.sng"));
  EXPECT_EQ(Xdotool({"type", "--delay", "20", "cat"}), 0);
  EXPECT_EQ(Xdotool({"key", "Return"}), 0);
  ASSERT_TRUE(core::testsupport::WaitFor([] { return Shows("file(s)"); }, kWait))
      << LayerText("MONI");
  Choose("local");
  ASSERT_TRUE(core::testsupport::WaitFor([] { return Shows("tune"); }, kWait)) << LayerText("MONI");
  Choose("tune");
  ASSERT_TRUE(core::testsupport::WaitFor(
      [] {
        const std::string text = LayerText("MONI");
        return text.find("Song: ") != std::string::npos &&
               text.find("Pattern Pos") != std::string::npos;
      },
      kLongWait))
      << LayerText("MONI");
  EXPECT_TRUE(settings::PatternDeckEnabled[0].load());
  EXPECT_EQ(Xdotool({"key", "Escape"}), 0);
  ASSERT_TRUE(core::testsupport::WaitFor(
      [] { return LayerText("MONI").find("Quit patternDeck (y/n)") != std::string::npos; }, kWait))
      << LayerText("MONI");
  EXPECT_EQ(Xdotool({"key", "BackSpace"}), 0);
  EXPECT_EQ(Xdotool({"type", "--delay", "20", "y"}), 0);
  EXPECT_EQ(Xdotool({"key", "Return"}), 0);
  ASSERT_TRUE(
      core::testsupport::WaitFor([] { return !settings::PatternDeckEnabled[0].load(); }, kWait))
      << LayerText("MONI");
  // The song stays registered under its file's name.
  TypeAndAwait("print musicp \"tune", 6, 7);
  if (HasFatalFailure()) return;
  std::string text = ConsoleText();
  const size_t asked = text.rfind("print musicp");
  ASSERT_NE(asked, std::string::npos) << text;
  text = text.substr(asked);
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(text.find("\ntrue "), std::string::npos) << text;
  CloseAndExpectAnEnd();
}

// Each change shows both in the folder on disk and in the listing drawn after it.
TEST_F(CatalogWindow, CopyPasteRenameAndDeleteShowOnDiskAndOnScreen) {
  StartProgram();
  OpenLocal();
  if (HasFatalFailure()) return;
  const int before = Count();
  ASSERT_GT(before, 0) << LayerText("MONI");

  Seek("resume");
  EXPECT_EQ(Xdotool({"key", "ctrl+shift+c"}), 0);
  ASSERT_TRUE(core::testsupport::WaitFor([] { return Shows("1 files to copy"); }, kWait))
      << LayerText("MONI");
  EXPECT_EQ(Xdotool({"key", "ctrl+shift+v"}), 0);
  const std::string copy = "local/r\xC3\xA9sum\xC3\xA9 1.txt";
  ASSERT_TRUE(core::testsupport::WaitFor([&] { return OnDisk(copy); }, kWait));
  ASSERT_TRUE(core::testsupport::WaitFor(
      [&] { return Shows("resume 1") && Count() == before + 1 && !Shows("files to copy"); }, kWait))
      << LayerText("MONI");
  EXPECT_EQ(files::testsupport::Slurp(Guest(copy)), "hello from the file\r\n");

  Seek("resume 1");
  EXPECT_EQ(Xdotool({"key", "ctrl+shift+n"}), 0);
  ASSERT_TRUE(core::testsupport::WaitFor([] { return Shows("New name"); }, kWait))
      << LayerText("MONI");
  EXPECT_EQ(Xdotool({"type", "--delay", "30", "notes"}), 0);
  EXPECT_EQ(Xdotool({"key", "Return"}), 0);
  ASSERT_TRUE(core::testsupport::WaitFor([&] { return OnDisk("local/notes.txt") && !OnDisk(copy); },
                                         kWait));
  ASSERT_TRUE(core::testsupport::WaitFor(
      [&] { return Shows("notes") && !Shows("resume 1") && Count() == before + 1; }, kWait))
      << LayerText("MONI");

  Seek("notes");
  EXPECT_EQ(Xdotool({"key", "ctrl+shift+d"}), 0);
  WaitFrames(5);
  EXPECT_TRUE(OnDisk("local/notes.txt"));  // the first press only arms
  EXPECT_EQ(Xdotool({"key", "ctrl+shift+d"}), 0);
  ASSERT_TRUE(core::testsupport::WaitFor([&] { return !OnDisk("local/notes.txt"); }, kWait));
  ASSERT_TRUE(
      core::testsupport::WaitFor([&] { return !Shows("notes") && Count() == before; }, kWait))
      << LayerText("MONI");
  EXPECT_TRUE(OnDisk("local/r\xC3\xA9sum\xC3\xA9.txt"));

  // A drive key that the help names reaches the catalogue, not the shell.
  EXPECT_EQ(Xdotool({"key", "ctrl+shift+s"}), 0);
  ASSERT_TRUE(core::testsupport::WaitFor([] { return Shows("Drive 1 Selected"); }, kWait))
      << LayerText("MONI");
  EXPECT_EQ(Xdotool({"key", "ctrl+shift+q"}), 0);
  BackAtThePrompt();
  CloseAndExpectAnEnd();
}

TEST_F(CatalogWindow, FileselectPicksAFileAndGivesItsPath) {
  StartProgram();
  TypeAfterBoot("print 2 * 21");
  if (HasFatalFailure()) return;
  EXPECT_EQ(Xdotool({"type", "--delay", "20", "print fileselect \"lgo"}), 0);
  EXPECT_EQ(Xdotool({"key", "Return"}), 0);
  ASSERT_TRUE(core::testsupport::WaitFor([] { return Shows("File Picker"); }, kWait))
      << LayerText("MONI");
  Choose("local");
  ASSERT_TRUE(core::testsupport::WaitFor([] { return Shows("games"); }, kWait))
      << LayerText("MONI");
  Choose("games");
  ASSERT_TRUE(core::testsupport::WaitFor([] { return Shows("pong"); }, kWait)) << LayerText("MONI");
  Choose("pong");
  EXPECT_TRUE(core::testsupport::WaitFor(
      [] { return ConsoleText().find("/local/games/pong.lgo") != std::string::npos; }, kWait))
      << ConsoleText();
  CloseAndExpectAnEnd();
}

TEST_F(CatalogWindow, TheInterruptKeyOpensTheManagerAndEscapeLeavesIt) {
  StartProgram();
  TypeAfterBoot("print 2 * 21");
  if (HasFatalFailure()) return;
  const size_t prompts = Prompts();
  EXPECT_EQ(Xdotool({"key", "ctrl+shift+grave"}), 0);
  ASSERT_TRUE(core::testsupport::WaitFor([] { return Shows("File Manager"); }, kWait))
      << LayerText("MONI");
  EXPECT_EQ(Xdotool({"key", "Escape"}), 0);
  ASSERT_TRUE(
      core::testsupport::WaitFor([] { return !settings::LogoSuspendThreads.load(); }, kWait));
  // The console takes keys again once it shows a new prompt.
  ASSERT_TRUE(core::testsupport::WaitFor([&] { return Prompts() > prompts; }, kWait))
      << ConsoleText();
  WaitFrames();
  TypeAndAwait("print 1", 6, 7);
  CloseAndExpectAnEnd();
}

// Opened by the interrupt key, with no line of Logo running, a text file still opens at once.
TEST_F(CatalogWindow, TheInterruptKeyOpensATextFileInTheEditor) {
  StartProgram();
  TypeAfterBoot("print 2 * 21");
  if (HasFatalFailure()) return;
  EXPECT_EQ(Xdotool({"key", "ctrl+shift+grave"}), 0);
  ASSERT_TRUE(core::testsupport::WaitFor([] { return Shows("File Manager"); }, kWait))
      << LayerText("MONI");
  Choose("local");
  ASSERT_TRUE(core::testsupport::WaitFor([] { return Shows("resume"); }, kWait))
      << LayerText("MONI");
  Choose("resume");
  ASSERT_TRUE(core::testsupport::WaitFor(
      [] {
        return LayerText("MONI").find("(PLAIN TEXT) File: /local/r") != std::string::npos &&
               Shows("hello from the file");
      },
      kWait))
      << LayerText("MONI");
  EXPECT_EQ(Xdotool({"key", "ctrl+shift+q"}), 0);
  BackAtThePrompt();
  CloseAndExpectAnEnd();
}

TEST_F(CatalogWindow, LaunchOptionLoadsALogoFile) {
  const std::string host = home.Put("elsewhere/hello.lgo", "to hello\r\nprint 23 * 29\r\nend\r\n");
  StartProgram({"gyroquill", "-launch", host});
  WaitForWindow();
  if (HasFatalFailure()) return;
  // The driver loads the file once the slot runs; its procedure is then defined. The load halts
  // what runs first, so keys typed before it may be dropped: typing waits for it.
  ASSERT_TRUE(core::testsupport::WaitFor(
      [] { return ConsoleText().find("DEFINED") != std::string::npos; }, kLongWait))
      << ConsoleText();
  WaitFrames(20);
  EXPECT_EQ(Xdotool({"type", "--delay", "20", "hello"}), 0);
  EXPECT_EQ(Xdotool({"key", "Return"}), 0);
  EXPECT_TRUE(core::testsupport::WaitFor(
      [] { return ConsoleText().find("667") != std::string::npos; }, kWait))
      << ConsoleText();
  CloseAndExpectAnEnd();
}

}  // namespace catalog_window_test
}  // namespace gq::kelbrin
