/*
 * Runs OpenURL with ordinary programs in place of a desktop opener and checks what it returns,
 * what the program receives and which processes remain. A true result means that the program was
 * started, not that it has finished, so its effects have to be waited for.
 */
#include "utils/open_url.h"
#include "utils/testing/wait_until.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace gq::utils {
namespace {

// No child of this process remains, neither running nor as a zombie.
bool NoChildrenLeft() {
  int status;
  // With WNOHANG a running child gives 0 and a zombie gives its process id; only the lack of any
  // child gives ECHILD. A zombie found here is reaped by the call.
  return waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

TEST(OpenURL, StartsTheOpenerAndLeavesNoChild) {
  EXPECT_TRUE(OpenURL("https://example.invalid/", "/bin/true"));
  EXPECT_TRUE(NoChildrenLeft());
}

TEST(OpenURL, DoesNotWaitForTheOpener) {
  // An opener that outlasts the test's patience; found through PATH.
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(testing::kPatience * 2).count();
  auto start = std::chrono::steady_clock::now();
  // The address is simply the argument of sleep, so it is a number of seconds here.
  EXPECT_TRUE(OpenURL(std::to_string(seconds), "sleep"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, testing::kPatience);
  EXPECT_TRUE(NoChildrenLeft());
}

TEST(OpenURL, PassesTheAddressAsOneArgumentWithoutAShell) {
  char tmpl[] = "/tmp/gq_open_testXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  // A shell would split this name at the space and the semicolon and expand the rest. Passed as
  // one argument, it becomes a single file, which the count below confirms.
  std::string target = dir + "/a b;touch injected $(id) 'q'";
  ASSERT_TRUE(OpenURL(target, "touch"));
  EXPECT_TRUE(testing::WaitUntil([&] { return std::filesystem::exists(target); }));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
  std::filesystem::remove_all(dir);
}

TEST(OpenURL, RefusesAddressesThatLookLikeOptions) {
  auto result = OpenURL("--help", "/bin/true");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().Message.find("\"-\""), std::string::npos);
  // A lone "-" begins with the refused character too.
  EXPECT_FALSE(OpenURL("-", "/bin/true"));
  EXPECT_TRUE(NoChildrenLeft());
}

TEST(OpenURL, ReportsAnOpenerThatCannotStart) {
  // A name without "/" fails in the PATH search, before any fork. The two paths below skip that
  // search, so their exec fails in the grandchild and the error comes back through the pipe.
  EXPECT_FALSE(OpenURL("https://example.invalid/", "gq-no-such-opener"));
  auto result = OpenURL("https://example.invalid/", "/nonexistent/opener");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().Message.find("No such file or directory"), std::string::npos)
      << result.error().Message;
  EXPECT_FALSE(OpenURL("https://example.invalid/", "/etc/hostname"));  // not executable
  EXPECT_TRUE(NoChildrenLeft());
}

}  // namespace
}  // namespace gq::utils
