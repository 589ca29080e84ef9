/*
 * One thread accepts connections and gives each its own reader thread, which decodes CRLF-ended
 * lines, looks up the answers and writes them back. Tests may change the answers or read the
 * record while this runs: one mutex guards the tables, the received bundles and the connection
 * list, and network writes happen outside it.
 */
#pragma once
// Test support: a network service of the test's own on 127.0.0.1, port 0. It answers the hello
// (QCK) with WCM and a 16-byte token, records every bundle it reads, answers requests from a
// table, can stay silent, and pushes bundles unasked to every connection.

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/tcp/tcp.h"
#include "wirelace/bundle.h"
#include "wirelace/lines.h"

namespace gq::api::testsupport {

class FakeService {
 public:
  using Bundle = wirelace::WirelaceBundle;
  // Computes the answer to a request; nothing means no answer.
  using Responder = std::function<std::optional<Bundle>(const Bundle&)>;

  FakeService() {
    auto l = net::Listener::Listen("127.0.0.1", 0);
    if (!l) throw std::runtime_error(l.error().Message);
    listener_ = std::move(*l);
    // Started last, since the loop uses listener_ at once.
    accept_ = std::jthread([this](std::stop_token st) { AcceptLoop(st); });
  }
  ~FakeService() {
    accept_.request_stop();
    listener_->Close();
    // The accept loop has to end before threads_ is taken below, or a late connection could add a
    // reader that nobody joins here.
    if (accept_.joinable()) accept_.join();
    std::vector<std::jthread> threads;
    {
      std::lock_guard lock(mu_);
      for (auto& c : conns_) c->Shutdown();
      // The readers are moved out and joined without the lock, because Serve takes mu_ for each
      // request and joining under it could deadlock.
      threads = std::move(threads_);
    }
    for (auto& t : threads) {
      t.request_stop();
      if (t.joinable()) t.join();
    }
  }

  // Port 0 lets the system choose, so the real number has to come from the listener.
  int Port() const { return listener_->Port(); }
  std::string PortText() const { return ":" + std::to_string(Port()); }

  // The welcome's id and payload; an empty id sends none.
  void SetWelcome(std::string id, std::string payload) {
    std::lock_guard lock(mu_);
    welcome_id_ = std::move(id);
    welcome_ = std::move(payload);
  }
  void Reply(const std::string& request, Bundle answer) {
    std::lock_guard lock(mu_);
    // A later call for the same id, here or through ReplyWith, replaces the earlier answer.
    table_[request] = [answer](const Bundle&) { return std::optional<Bundle>(answer); };
  }
  void ReplyWith(const std::string& request, Responder r) {
    std::lock_guard lock(mu_);
    table_[request] = std::move(r);
  }
  // Answers the request with several bundles, in order.
  void Replies(const std::string& request, std::vector<Bundle> answers) {
    std::lock_guard lock(mu_);
    // An entry here wins over a Reply or ReplyWith for the same id.
    multi_[request] = std::move(answers);
  }
  // Affects table answers only: requests are still recorded, the hello is still answered and
  // pushes still go out.
  void Silent(bool on) { silent_ = on; }

  // Sends the bundle on every open connection.
  void Push(const Bundle& b) {
    std::vector<std::shared_ptr<net::Conn>> conns;
    {
      std::lock_guard lock(mu_);
      // Copying the shared pointers keeps the connections alive while a write, which may take up
      // to five seconds, runs without the lock.
      conns = conns_;
    }
    for (auto& c : conns) Send(*c, b);
  }
  // The bytes go out as given, with no encoding or line end added, so a test can send broken or
  // partial lines.
  void PushRaw(const std::string& bytes) {
    std::vector<std::shared_ptr<net::Conn>> conns;
    {
      std::lock_guard lock(mu_);
      conns = conns_;
    }
    for (auto& c : conns) (void)c->WriteAll(bytes, std::chrono::seconds(5));
  }

  std::vector<Bundle> Received() const {
    std::lock_guard lock(mu_);
    return received_;
  }
  std::vector<Bundle> ReceivedWithID(const std::string& id) const {
    std::vector<Bundle> out;
    // Received takes the lock itself; holding mu_ here as well would lock a non-recursive mutex
    // twice.
    for (auto& b : Received()) {
      if (b.ID == id) out.push_back(b);
    }
    return out;
  }
  // Counts every connection ever accepted, while OpenConnections leaves out those already shut.
  int Connections() const { return accepted_.load(); }
  int OpenConnections() const {
    std::lock_guard lock(mu_);
    int n = 0;
    for (auto& c : conns_) n += !c->IsShut();
    return n;
  }
  // Drops every connection from the service's side.
  void Hangup() {
    std::lock_guard lock(mu_);
    for (auto& c : conns_) c->Shutdown();
  }

 private:
  static void Send(net::Conn& c, const Bundle& b) {
    // A bundle that cannot be encoded is dropped, and write errors are ignored because the client
    // may have gone.
    if (auto line = b.MarshalBinary()) (void)c.WriteAll(*line, std::chrono::seconds(5));
  }

  void AcceptLoop(std::stop_token st) {
    while (!st.stop_requested()) {
      // The short wait bounds how long a stop request goes unnoticed.
      auto conn = listener_->Accept(std::chrono::milliseconds(50));
      if (!conn) continue;
      std::lock_guard lock(mu_);
      ++accepted_;
      conns_.push_back(conn);
      threads_.emplace_back([this, conn](std::stop_token s) { Serve(s, conn); });
    }
  }

  void Serve(std::stop_token st, std::shared_ptr<net::Conn> conn) {
    std::string buffer;
    while (!st.stop_requested()) {
      // The buffer lives outside the loop so that bytes read beyond one line are kept for the
      // next.
      auto line = wirelace::ReadLineWithTimeout(*conn, buffer, "\r\n");
      if (!line) break;
      // No line yet is not an error; going round again checks the stop token.
      if (!*line) continue;
      Bundle b;
      if (!b.UnmarshalBinary(**line)) continue;
      std::vector<Bundle> answers;
      {
        std::lock_guard lock(mu_);
        received_.push_back(b);
        if (b.ID == "QCK") {
          if (!welcome_id_.empty()) answers.push_back(Bundle{welcome_id_, welcome_, true});
        } else if (!silent_.load()) {
          if (auto it = multi_.find(b.ID); it != multi_.end()) {
            answers = it->second;
          } else if (auto t = table_.find(b.ID); t != table_.end()) {
            // The responder runs with mu_ held, so it must not call members that lock it, such as
            // Received or Reply.
            if (auto one = t->second(b)) answers.push_back(std::move(*one));
          }
        }
      }
      for (const Bundle& answer : answers) Send(*conn, answer);
    }
    conn->Shutdown();
  }

  std::unique_ptr<net::Listener> listener_;
  mutable std::mutex mu_;
  std::string welcome_id_ = "WCM";
  std::string welcome_ = "0123456789abcdef";
  std::map<std::string, Responder> table_;
  std::map<std::string, std::vector<Bundle>> multi_;
  std::atomic<bool> silent_{false};
  std::vector<Bundle> received_;
  std::vector<std::shared_ptr<net::Conn>> conns_;
  std::vector<std::jthread> threads_;
  std::atomic<int> accepted_{0};
  std::jthread accept_;
};

}  // namespace gq::api::testsupport
