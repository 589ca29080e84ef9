#include "wirelace/lines.h"

#include <gtest/gtest.h>

#include "net/tcp/testing/conn_pair.h"
#include "utils/testing/wait_until.h"

namespace gq::wirelace {
namespace {

using namespace std::chrono_literals;

// Reads until a line comes or the patience runs out.
std::optional<std::string> NextLine(net::Conn& c, std::string& buf) {
  std::optional<std::string> line;
  utils::testing::WaitUntil([&] {
    auto r = ReadLineWithTimeout(c, buf, "\r\n");
    if (r && *r) line = **r;
    return line.has_value() || !r;
  });
  return line;
}

TEST(WirelaceLines, TwoLinesInOneReadComeOnePerCall) {
  auto p = net::testsupport::MakeConnPair();
  ASSERT_TRUE(p.Near->WriteAll("one\r\ntwo\r\n", 1s));
  std::string buf;
  EXPECT_EQ(NextLine(*p.Far, buf), "one");
  EXPECT_EQ(buf, "two\r\n");
  // The second comes from the buffer, without a read: the peer's shutdown does not show.
  p.Near->Shutdown();
  auto r = ReadLineWithTimeout(*p.Far, buf, "\r\n");
  ASSERT_TRUE(r);
  EXPECT_EQ(**r, "two");
}

TEST(WirelaceLines, FindsASeparatorSplitAcrossReads) {
  auto p = net::testsupport::MakeConnPair();
  std::string buf;
  ASSERT_TRUE(p.Near->WriteAll("abc\r", 1s));
  ASSERT_TRUE(utils::testing::WaitUntil([&] {
    auto r = ReadLineWithTimeout(*p.Far, buf, "\r\n");
    return r && !*r && buf == "abc\r";
  }));
  ASSERT_TRUE(p.Near->WriteAll("\nrest", 1s));
  EXPECT_EQ(NextLine(*p.Far, buf), "abc");
  EXPECT_EQ(buf, "rest");
}

TEST(WirelaceLines, AReadErrorKeepsTheBufferAndALongLineFails) {
  auto p = net::testsupport::MakeConnPair();
  std::string buf = "partial";
  p.Near->Shutdown();
  Result<std::optional<std::string>> r;
  ASSERT_TRUE(utils::testing::WaitUntil([&] {
    r = ReadLineWithTimeout(*p.Far, buf, "\r\n");
    return !r.has_value();
  }));
  EXPECT_EQ(buf, "partial");

  auto q = net::testsupport::MakeConnPair();
  std::string big;
  ASSERT_TRUE(q.Near->WriteAll(std::string(100, 'x'), 1s));
  ASSERT_TRUE(utils::testing::WaitUntil([&] {
    r = ReadLineWithTimeout(*q.Far, big, "\r\n", 64);
    return !r.has_value();
  }));
  EXPECT_EQ(r.error().Message, "line too long");
}

TEST(WirelaceLines, AWriteThatCannotProceedFailsAfterItsTries) {
  auto p = net::testsupport::MakeConnPair();
  ASSERT_TRUE(WriteLineWithTimeout(*p.Near, 100ms, 5, "PIG .\r\n").Err);
  p.Near->Shutdown();
  auto out = WriteLineWithTimeout(*p.Near, 1ms, 3, "PIG .\r\n");
  ASSERT_FALSE(out.Err);
  EXPECT_TRUE(out.Err.error().Message.starts_with("Failed after max tries exceeded: "));
  EXPECT_EQ(out.Remainder, "PIG .\r\n");
}

}  // namespace
}  // namespace gq::wirelace
