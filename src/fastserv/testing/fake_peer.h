#pragma once
// Test support: a memory-share peer on 127.0.0.1 that identifies and reads lines.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "encoding/ffpak/ffpak.h"
#include "net/tcp/tcp.h"
#include "wirelace/lines.h"

namespace gq::fastserv::testsupport {

class FakePeer {
 public:
  explicit FakePeer(int port) {
    auto c = net::Dial("127.0.0.1", port, std::chrono::seconds(5));
    if (c) conn_ = *c;
  }
  bool Dialled() const { return conn_ != nullptr; }
  // Sends the raw identification line.
  void Identify(const std::string& text) { (void)conn_->WriteAll(text + "\r\n", kWait); }
  void Send(const std::string& msg) { (void)conn_->WriteAll(ffpak::FFPack(msg) + "\r\n", kWait); }
  // The next message (unpacked), or nothing when none came within the wait or the server closed.
  std::optional<std::string> Next(std::chrono::milliseconds wait = kWait) {
    const auto end = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < end) {
      auto r = wirelace::ReadLineWithTimeout(*conn_, buffer_, "\r\n");
      if (!r) {
        closed_ = true;
        return std::nullopt;
      }
      if (*r) return ffpak::FFUnpack(**r);
    }
    return std::nullopt;
  }
  // The next message whose type byte is t, skipping others.
  std::optional<std::string> NextOf(char t, std::chrono::milliseconds wait = kWait) {
    const auto end = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < end) {
      auto m = Next(std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now()));
      if (!m) return m;
      if (!m->empty() && (*m)[0] == t) return m;
    }
    return std::nullopt;
  }
  // Whether the server closed the connection (reads until it does or the wait ends).
  bool ClosedByServer(std::chrono::milliseconds wait = kWait) {
    const auto end = std::chrono::steady_clock::now() + wait;
    while (!closed_ && std::chrono::steady_clock::now() < end) Next(std::chrono::milliseconds(50));
    return closed_;
  }
  void Close() { conn_->Shutdown(); }
  net::Conn& Conn() { return *conn_; }

  static constexpr std::chrono::milliseconds kWait{10'000};

 private:
  std::shared_ptr<net::Conn> conn_;
  std::string buffer_;
  bool closed_ = false;
};

}  // namespace gq::fastserv::testsupport
