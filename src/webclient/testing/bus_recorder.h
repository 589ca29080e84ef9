#pragma once
// Test support: a bus post that keeps every message the client posts, with the posting thread.

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "webclient/web_client.h"

namespace gq::webclient::testsupport {

class BusRecorder {
 public:
  struct Message {
    servicebus::ServiceBusRequestType Kind;
    servicebus::PayloadValue Payload;
    std::thread::id Thread;
  };

  BusPost Post() {
    return [this](servicebus::ServiceBusRequestType kind, servicebus::PayloadValue payload) {
      std::lock_guard lock(mu_);
      messages_.push_back({kind, std::move(payload), std::this_thread::get_id()});
    };
  }
  std::vector<Message> Messages() {
    std::lock_guard lock(mu_);
    return messages_;
  }
  void Clear() {
    std::lock_guard lock(mu_);
    messages_.clear();
  }
  // Each message as "<kind number>:<payload text>".
  std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (const auto& m : Messages())
      out.push_back(std::to_string(static_cast<int>(m.Kind)) + ":" + m.Payload.Text());
    return out;
  }

 private:
  std::mutex mu_;
  std::vector<Message> messages_;
};

}  // namespace gq::webclient::testsupport
