// The file catalogue end to end on a virtual display: cat and the slot-interrupt key open it, keys
// browse into folders and launch a Logo file; -launch of a Logo file loads it.

#include <gtest/gtest.h>

#include <string>

#include "core/interpreter/interpreter_testutil.h"
#include "core/settings/settings.h"
#include "core/settings/text_memory.h"
#include "core/testing/slot_testutil.h"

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
    Put("local/resume.txt", "hello from the file\r\n");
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
    EXPECT_EQ(Xdotool({"type", "--delay", "30", prefix}), 0);
    EXPECT_EQ(Xdotool({"key", "Return"}), 0);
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

TEST_F(CatalogWindow, LaunchOptionLoadsALogoFile) {
  const std::string host = home.Put("elsewhere/hello.lgo", "to hello\r\nprint 23 * 29\r\nend\r\n");
  StartProgram({"gyroquill", "-launch", host});
  TypeAfterBoot("print 2 * 21");
  if (HasFatalFailure()) return;
  // The driver loads the file once the slot runs; its procedure is then defined.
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
