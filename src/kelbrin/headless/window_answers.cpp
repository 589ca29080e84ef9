/*
 * A background thread takes window requests off the shared queue and answers true to those that
 * carry a reply channel.
 */
#include "kelbrin/headless/window_answers.h"

#include <chrono>

#include "core/settings/requests.h"

namespace gq::logo::headless {

WindowAnswers::WindowAnswers()
    : thread_([](std::stop_token stop) {
        while (!stop.stop_requested()) {
          auto request = settings::WindowRequests.PopFor(std::chrono::milliseconds(50), stop);
          if (request && request->Resp) (void)request->Resp->TryPush(true);
        }
      }) {}

WindowAnswers::~WindowAnswers() {
  // Only a stop request ends the loop, so joining first would hang.
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace gq::logo::headless
