#include "net/tcp/tcp.h"

#include <gtest/gtest.h>

#include <thread>

#include "net/tcp/testing/conn_pair.h"
#include "utils/testing/closed_port.h"

namespace gq::net {
namespace {

using namespace std::chrono_literals;

TEST(Tcp, BytesTravelBothWaysAndAddressesAreLoopback) {
  auto p = testsupport::MakeConnPair();
  ASSERT_TRUE(p.Near->WriteAll("hello", 1s));
  auto got = p.Far->Read(64, 5s);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "hello");
  EXPECT_TRUE(p.Far->RemoteIsLoopback());
  EXPECT_TRUE(p.Far->RemoteAddr().starts_with("127.0.0.1:"));
  EXPECT_EQ(p.Far->LocalAddr(), p.Near->RemoteAddr());
}

TEST(Tcp, ReadErrorsNameTimeoutEofAndShutdown) {
  auto p = testsupport::MakeConnPair();
  auto idle = p.Far->Read(64, 10ms);
  ASSERT_FALSE(idle);
  EXPECT_NE(idle.error().Message.find("timeout"), std::string::npos);

  // A shutdown from another thread ends a long wait at once.
  std::jthread closer([&] {
    std::this_thread::sleep_for(20ms);
    p.Far->Shutdown();
  });
  auto woken = p.Far->Read(64, 60s);
  ASSERT_FALSE(woken);
  EXPECT_EQ(woken.error().Message.find("timeout"), std::string::npos);

  auto eof = p.Near->Read(64, 5s);
  ASSERT_FALSE(eof);
  EXPECT_EQ(eof.error().Message, "EOF");
}

TEST(Tcp, DialRefusesAnEmptyHostAndReportsAClosedPort) {
  auto empty = Dial("", 6581, 100ms);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Message, "dial: no host given");

  utils::testsupport::ClosedPort closed;
  ASSERT_NE(closed.Port(), 0);
  EXPECT_FALSE(Dial("127.0.0.1", closed.Port(), 1s));
}

TEST(Tcp, CloseWakesAWaitingAccept) {
  auto l = Listener::Listen("127.0.0.1", 0);
  ASSERT_TRUE(l);
  std::jthread closer([&] {
    std::this_thread::sleep_for(20ms);
    (*l)->Close();
  });
  EXPECT_EQ((*l)->Accept(60s), nullptr);
}

TEST(Tcp, SplitHostPortTable) {
  struct Case {
    const char* in;
    bool ok;
    const char* host;
    int port;
  };
  for (const Case& c :
       {Case{":6581", true, "", 6581}, Case{"127.0.0.1:80", true, "127.0.0.1", 80},
        Case{"host", false, "", 0}, Case{"h:x", false, "", 0}, Case{"h:70000", false, "", 0}}) {
    std::string host;
    int port = 0;
    EXPECT_EQ(SplitHostPort(c.in, host, port), c.ok) << c.in;
    if (c.ok) {
      EXPECT_EQ(host, c.host);
      EXPECT_EQ(port, c.port);
    }
  }
}

}  // namespace
}  // namespace gq::net
