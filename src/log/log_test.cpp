#include "log/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/switches/switches.h"

namespace gq::log {
namespace {

// Captures both sinks for one test and restores the defaults afterwards.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogSink([this](std::string_view s) { diagnostics.emplace_back(s); });
    SetVerboseSink([this](std::string_view s) { verbose.emplace_back(s); });
    switches::Verbose = false;
  }
  void TearDown() override {
    SetLogSink(nullptr);
    SetVerboseSink(nullptr);
    switches::Verbose = false;
  }
  std::vector<std::string> diagnostics;
  std::vector<std::string> verbose;
};

// "YYYY/MM/DD HH:MM:SS " with digits where the letters are.
bool HasTimePrefix(const std::string& entry) {
  const std::string shape = "dddd/dd/dd dd:dd:dd ";
  if (entry.size() < shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(entry[i]))
                        : entry[i] != shape[i])
      return false;
  }
  return true;
}

TEST_F(LogTest, PrintfWritesOneStampedEntryWithOneLineEnd) {
  Printf("checking phrase [%s] for badwords", "hello");
  Printf("count %d\n", 3);
  Println("plain");
  ASSERT_EQ(diagnostics.size(), 3u);
  for (const auto& e : diagnostics) EXPECT_TRUE(HasTimePrefix(e)) << e;
  EXPECT_EQ(diagnostics[0].substr(20), "checking phrase [hello] for badwords\n");
  EXPECT_EQ(diagnostics[1].substr(20), "count 3\n");
  EXPECT_EQ(diagnostics[2].substr(20), "plain\n");
}

TEST_F(LogTest, DataIsNeverTakenAsFormat) {
  Printf("%s", "100%s %d");
  Println("50% %n");
  ASSERT_EQ(diagnostics.size(), 2u);
  EXPECT_EQ(diagnostics[0].substr(20), "100%s %d\n");
  EXPECT_EQ(diagnostics[1].substr(20), "50% %n\n");
}

TEST_F(LogTest, LongEntriesAreNotCut) {
  std::string big(5000, 'x');
  Printf("<%s>", big.c_str());
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].substr(20), "<" + big + ">\n");
}

TEST_F(LogTest, VerboseOutputOnlyWhileSwitchedOn) {
  Verbosef("step %d\n", 1);
  VerbosePrintln("hidden");
  EXPECT_TRUE(verbose.empty());
  switches::Verbose = true;
  Verbosef("step %d", 2);
  VerbosePrintln("shown");
  EXPECT_EQ(verbose, (std::vector<std::string>{"step 2", "shown\n"}));
  EXPECT_TRUE(diagnostics.empty());
}

TEST_F(LogTest, ConcurrentEntriesStayWhole) {
  constexpr int kThreads = 4, kEach = 200;
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t] {
        for (int i = 0; i < kEach; ++i) Printf("thread %d entry %d", t, i);
      });
    }
  }
  ASSERT_EQ(diagnostics.size(), static_cast<size_t>(kThreads * kEach));
  for (const auto& e : diagnostics) {
    EXPECT_TRUE(HasTimePrefix(e));
    EXPECT_EQ(e.find('\n'), e.size() - 1);
  }
}

TEST(LogDefaultSink, NullRestoresStandardError) {
  SetLogSink([](std::string_view) {});
  SetLogSink(nullptr);
  char path[] = "/tmp/gq_log_testXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::fflush(stderr);
  int saved = dup(STDERR_FILENO);
  dup2(fd, STDERR_FILENO);
  Printf("to %s", "stderr");
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::string got(256, '\0');
  ssize_t n = pread(fd, got.data(), got.size(), 0);
  close(fd);
  unlink(path);
  ASSERT_GT(n, 0);
  got.resize(static_cast<size_t>(n));
  EXPECT_TRUE(HasTimePrefix(got));
  EXPECT_EQ(got.substr(20), "to stderr\n");
}

}  // namespace
}  // namespace gq::log
