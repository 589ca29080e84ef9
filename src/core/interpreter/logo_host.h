#pragma once
// LogoHost: what the interpreter asks of the Logo dialect beyond the dialect interface: the
// driver that serves the slot's service-bus kinds, its notification loop, and the state the
// prompt shows. The Logo dialect object implements it next to Dialecter; the interpreter finds it
// by a cast of its dialect. A dialect without it is not the Logo dialect.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "core/hardware/servicebus/servicebus.h"
#include "runestring/runestring.h"

namespace gq::interfaces {
class Interpretable;
}  // namespace gq::interfaces

namespace gq::types {
class TokenList;
}  // namespace gq::types

namespace gq::interpreter {

// What the prompt shows, read from the main Logo driver.
struct LogoPromptState {
  // The turtle commands go to. The host has already switched the driver back to "verire" when
  // its turtle has gone from the world.
  std::string Turtle = "verire";
  bool Paused = false;
  std::string PausedProc;      // the paused procedure, when Paused
  std::string PendingTrigger;  // an open trigger definition, or empty
  std::string PendingProc;     // an open procedure definition, or empty

  bool operator==(const LogoPromptState&) const = default;
};

class LogoHost {
 public:
  virtual ~LogoHost() = default;

  // The main driver, which becomes the only subscriber of the Logo bus kinds on the slot.
  virtual std::shared_ptr<servicebus::ServiceBusSubscriber> BusDriver() = 0;
  // The kinds the driver serves.
  virtual std::vector<servicebus::ServiceBusRequestType> BusKinds() = 0;
  // Marks the driver as receiving notifications and serves its request queue until the mark is
  // cleared or stop is asked; returns then.
  virtual void ConsumeNotifications(std::stop_token stop) = 0;
  // Readies the notification queue with no thread yet: the host calls launch(true) once, with the
  // first notification, for ConsumeNotifications to be run, or launch(false) when it stops
  // receiving before any came. False when the host has no such queue: the loop then starts at once.
  virtual bool ArmNotifications(std::function<void(bool launch)> /*launch*/) { return false; }
  // Forgets an armed launch not yet called and drops what was queued for it.
  virtual void DisarmNotifications() {}
  virtual LogoPromptState PromptState() = 0;
  // The dialect's completions for the line at the index, told that the first kept runes of the
  // line equal those of the line at the previous call, so that the work need not grow with the
  // line. Nothing when the host has no such form (the console then asks the dialect).
  virtual std::optional<std::pair<int64_t, std::shared_ptr<types::TokenList>>> CompletionsAfterEdit(
      interfaces::Interpretable&, const runestring::RuneString&, int64_t /*index*/,
      int64_t /*kept*/) {
    return std::nullopt;
  }
};

// The prompt's text and colour for a state.
struct PromptLook {
  std::string Text;
  uint64_t Colour = 0;
};
PromptLook LogoPrompt(const LogoPromptState& state);

}  // namespace gq::interpreter
