// The edit command on a booted slot: the editor opens over the console, keys are queued once its
// title shows, and what a save leaves behind is read back from the files and the workspace.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/settings/input.h"
#include "core/settings/settings.h"
#include "core/settings/text_memory.h"
#include "files/testing/testutil.h"
#include "kelbrin/headless/headless_console.h"

namespace gq::logo::headless {
namespace edit_command_test {

using namespace std::chrono_literals;

constexpr uint32_t kSave = 57471;  // Shift+Ctrl+O
constexpr uint32_t kQuit = 57473;  // Shift+Ctrl+Q

std::string MonitorText() {
  auto words = settings::GetTextBufferMemory("MONI");
  std::string out;
  for (size_t y = 0; y < 48; ++y) {
    for (size_t x = 0; x < 100; ++x) {
      const uint64_t w = (*words)[y * 100 + x].load(std::memory_order_relaxed);
      if (w == 0 || w == 0xFFFFFFFFu) continue;
      const char c = static_cast<char>(w & 0xFF);
      out += (c >= 32 && c < 127) ? c : ' ';
    }
    out += '\n';
  }
  return out;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return done();
}

// A step of a script: wait for a text on the editor's screen, then queue the keys one by one.
struct Step {
  std::string WaitFor;
  std::vector<uint32_t> Keys;
  std::string Absent = {};       // and for this text to be gone
  std::string* Shown = nullptr;  // the screen as the step found it
};

std::vector<uint32_t> Chars(const std::string& text) {
  return std::vector<uint32_t>(text.begin(), text.end());
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class EditCommand : public files::testsupport::UserAreaTest {
 protected:
  void SetUp() override {
    UserAreaTest::SetUp();
    HeadlessOptions options;
    options.NoStartup = true;
    options.LineTimeout = 20s;
    auto booted = HeadlessConsole::Boot(options);
    ASSERT_TRUE(booted.has_value()) << booted.error().Message;
    console = std::move(*booted);
  }
  void TearDown() override {
    console.reset();
    UserAreaTest::TearDown();
  }

  // Types the line while a second thread plays the script into the editor it opens.
  Settled Run(const std::string& line, std::vector<Step> script) {
    std::atomic<bool> lost{false};
    std::jthread player([script = std::move(script), &lost](std::stop_token stop) {
      for (const auto& step : script) {
        bool seen = false;
        WaitUntil([&] {
          const std::string shown = MonitorText();
          seen = shown.find(step.WaitFor) != std::string::npos &&
                 (step.Absent.empty() || shown.find(step.Absent) == std::string::npos);
          return seen || stop.stop_requested();
        });
        if (seen && step.Shown) *step.Shown = MonitorText();
        // The command ended, or the editor never showed the step's text.
        if (!seen) {
          lost = true;
          return;
        }
        for (uint32_t k : step.Keys) {
          settings::KeyBuffer.Push(k);
          WaitUntil([] { return settings::KeyBuffer.Empty(); }, 2s);
        }
      }
    });
    const Settled settled = console->TypeLine(line);
    player.request_stop();
    player.join();
    EXPECT_FALSE(lost.load()) << "the editor never showed\n" << MonitorText();
    return settled;
  }

  // The host folder of the slot's work folder, found by saving a new file there.
  std::string WorkFolder() {
    Run("editfile \"probe.txt", {{"probe.txt", {'p', kSave}}});
    for (const auto& e : std::filesystem::recursive_directory_iterator(home.Path())) {
      if (e.path().filename() == "probe.txt") return e.path().parent_path().string();
    }
    ADD_FAILURE() << "no probe.txt under " << home.Path();
    return home.Path();
  }

  std::unique_ptr<HeadlessConsole> console;
};

TEST_F(EditCommand, AnUnchangedFileSavesByteForByte) {
  const std::string folder = WorkFolder();
  struct Case {
    std::string name, bytes, typedResult;
  };
  const std::vector<Case> cases = {
      {"utf.txt", "caf\xC3\xA9\nline two\n", "Zcaf\xC3\xA9\nline two\n"},
      {"latin.txt", "caf\xE9\r\nline two", "Zcaf\xE9\r\nline two"},
      {"prog.lgo", "to a\n  pr \"\xC3\xA9\nend\n", "Zto a\n  pr \"\xC3\xA9\nend\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder + "/" + c.name;
    std::ofstream(path, std::ios::binary) << c.bytes;
    Run("editfile \"" + c.name, {{c.name, {kSave}}});
    EXPECT_EQ(ReadFile(path), c.bytes);
    Run("editfile \"" + c.name, {{c.name, {'Z', kSave}}});
    EXPECT_EQ(ReadFile(path), c.typedResult);
  }
}

TEST_F(EditCommand, NamesAreLowerCasedAndAMissingFileIsCreated) {
  const std::string folder = WorkFolder();
  Run("editfile \"Notes.TXT", {{"notes.txt", Chars("hello")}, {"hello", {13, 'x', kSave}}});
  EXPECT_EQ(ReadFile(folder + "/notes.txt"), "hello\r\nx");
  const size_t from = console->Transcript().size();
  console->TypeLine("editfile \"pic.png");
  // The console shows errors in its own letter case.
  EXPECT_NE(Lower(console->TranscriptSince(from)).find("cannot edit binary file"),
            std::string::npos)
      << console->TranscriptSince(from);
}

TEST_F(EditCommand, QuitAsksAfterAChangeAndCancelGoesBack) {
  const std::string folder = WorkFolder();
  Run("editfile \"q.txt", {{"q.txt", {'a', kQuit}},
                           {"Save changes?", {'c'}},
                           {"EDIT", {'b', kQuit}},
                           {"Save changes?", {'n'}}});
  EXPECT_FALSE(std::filesystem::exists(folder + "/q.txt"));
  // Unchanged, Quit leaves at once.
  EXPECT_EQ(Run("editfile \"q.txt", {{"q.txt", {kQuit}}}), Settled::Idle);
}

TEST_F(EditCommand, AFailedWriteReopensTheEditorOnTheSameText) {
  const std::string folder = WorkFolder();
  // A file where the folder should be: no write can get through it.
  std::ofstream(folder + "/blocker") << "x";
  // The second pass shows the error where the modes were, and starts marked as changed.
  Run("editfile \"blocker/kept.txt", {{"kept.txt", {'a', 'b', kSave}},
                                      {"kept.txt", {kQuit}, "INS,IND"},
                                      {"Save changes?", {'n'}}});
  EXPECT_FALSE(std::filesystem::exists(folder + "/blocker/kept.txt"));
}

TEST_F(EditCommand, AViewedTextIsReadOnlyWithItsOwnHotKeys) {
  std::string shown;
  // The footer is drawn last: once it shows, the rest of the screen is there.
  Run("view [hello there]", {{"Where", {'x', kQuit}, "", &shown}});
  for (const char* label :
       {"VIEW (PLAIN TEXT) File:", "Quit", "Save", "Select", "50/100", "Where", "hello there"}) {
    EXPECT_NE(shown.find(label), std::string::npos) << label << "\n" << shown;
  }
  for (const char* label : {"Kill", "Undo", "Paste", "AInd"}) {
    EXPECT_EQ(shown.find(label), std::string::npos) << label << "\n" << shown;
  }
}

TEST_F(EditCommand, SavingOneProcedureKeepsTheOthers) {
  console->TypeLine("to square");
  console->TypeLine("fd 10");
  console->TypeLine("end");
  console->TypeLine("to tri");
  console->TypeLine("rt 120");
  console->TypeLine("end");
  Run("edit \"tri",
      {{"EDIT (Logo)", {57347, 57351, 57345, 57345, 'f', 'd', ' ', '5', ' ', kSave}}});
  const size_t from = console->Transcript().size();
  console->TypeLine("pots");
  const std::string listed = Lower(console->TranscriptSince(from));
  EXPECT_NE(listed.find("to tri"), std::string::npos) << listed;
  EXPECT_NE(listed.find("to square"), std::string::npos) << listed;
  const size_t at = console->Transcript().size();
  console->TypeLine("po \"tri");
  EXPECT_NE(Lower(console->TranscriptSince(at)).find("fd 5 rt 120"), std::string::npos)
      << console->TranscriptSince(at);
}

}  // namespace edit_command_test
}  // namespace gq::logo::headless
