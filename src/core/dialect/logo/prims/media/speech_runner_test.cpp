/*
 * Puts a shell script named say in front of the PATH and checks how the runner calls it, limits it
 * and copes without it. PATH and SAYLOG belong to the whole process, so they are set before the
 * first Say and put back at the end.
 */
#include "core/dialect/logo/prims/media/speech_runner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>

#include "utils/testing/scoped_home.h"

namespace gq::logo {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fake speech program on a fresh PATH: it appends its argument count and arguments to a file,
// or sleeps first when told to.
struct FakeSay {
  // The order of the members matters: the folder must exist before log is derived from it, and
  // oldPath is saved before the constructor body changes PATH.
  utils::testsupport::TempFolder dir{"gqsay"};
  std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  std::string log = dir.Path() + "/said";
  explicit FakeSay(const std::string& body) {
    const std::string prog = dir.Put("bin/say", "#!/bin/sh\n" + body + "\n");
    chmod(prog.c_str(), 0755);
    // The old path stays behind the new folder, so the script still finds commands such as sleep.
    setenv("PATH", (dir.Path() + "/bin:" + oldPath).c_str(), 1);
  }
  ~FakeSay() { setenv("PATH", oldPath.c_str(), 1); }
};

TEST(SpeechRunner, PassesTheTextAsOneArgumentWithoutAShell) {
  FakeSay fake("printf '%s|%s\\n' \"$#\" \"$1\" >> \"$SAYLOG\"");
  setenv("SAYLOG", fake.log.c_str(), 1);
  {
    SpeechRunner runner;
    struct Case {
      const char* text;
      const char* arg;
    };
    const Case cases[] = {
        {"hello big world", "hello big world"},
        {"-v evil", " -v evil"},
        {"it's $(touch pwned); `x`", "it's $(touch pwned); `x`"},
    };
    std::string expected;
    for (const auto& c : cases) {
      ASSERT_TRUE(runner.Say(c.text));
      // Waiting after each text keeps the lines in order and makes sure the script has finished
      // writing before the file is read.
      ASSERT_TRUE(runner.WaitIdle(5000));
      expected += std::string("1|") + c.arg + "\n";
    }
    EXPECT_EQ(Slurp(fake.log), expected);
  }
  unsetenv("SAYLOG");
}

TEST(SpeechRunner, AtMostFourSpeakAndShutdownEndsThem) {
  FakeSay fake("sleep 30");
  // Declared after the fake, so it is destroyed first, while the script's folder still exists.
  SpeechRunner runner;
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(runner.Say("long"));
  EXPECT_FALSE(runner.Say("one too many"));
  EXPECT_EQ(runner.Running(), 4u);
  // The destructor ends and reaps them, well before their sleep is over.
}

TEST(SpeechRunner, AMissingProgramIsNoError) {
  const std::string old = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", "/nonexistent", 1);
  SpeechRunner runner;
  EXPECT_FALSE(runner.Say("nobody listens"));
  setenv("PATH", old.c_str(), 1);
}

}  // namespace
}  // namespace gq::logo
