#pragma once
// Test support: two connected TCP ends on 127.0.0.1.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "net/tcp/tcp.h"

namespace gq::net::testsupport {

struct ConnPair {
  std::shared_ptr<Conn> Near, Far;
};

inline ConnPair MakeConnPair() {
  auto listener = Listener::Listen("127.0.0.1", 0);
  EXPECT_TRUE(listener.has_value());
  auto near = Dial("127.0.0.1", (*listener)->Port(), std::chrono::seconds(5));
  EXPECT_TRUE(near.has_value());
  auto far = (*listener)->Accept(std::chrono::seconds(5));
  EXPECT_NE(far, nullptr);
  return {*near, far};
}

}  // namespace gq::net::testsupport
