#pragma once
// The message paths of a driver family: per-turtle message queues, named token channels, the
// per-turtle tables of timer slots and the tick counter.
//
// A queue's lock guards its messages: the fullness and emptiness tests are made under it with the
// append or the removal. A channel's lock guards its buffer. Every wait here that runs for a driver
// ends when the driver halts, sees a break or a reboot: the driver's Abort says so.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/errors/error.h"
#include "core/types/token.h"
#include "core/types/token_list.h"

namespace gq::logo {

class LogoDriver;

class LogoMessageQueue {
 public:
  static constexpr int64_t kDefaultCapacity = 16;
  explicit LogoMessageQueue(int64_t capacity = kDefaultCapacity) : capacity(capacity) {}

  // Each accepts a null queue: Len and Cap 0, Empty and Full false, Read nothing, Write false.
  static int64_t Len(const LogoMessageQueue* q);
  static int64_t Cap(const LogoMessageQueue* q);
  static bool Empty(const LogoMessageQueue* q);
  static bool Full(const LogoMessageQueue* q);
  static std::optional<types::TokenPtr> Read(LogoMessageQueue* q);
  // The oldest message, waiting for one in steps of at most 50 ms; nothing once stop says so.
  static std::optional<types::TokenPtr> WaitRead(LogoMessageQueue* q,
                                                 const std::function<bool()>& stop);
  // Stores a deep copy. A blocking write first waits in 50 ms steps while the queue is full; the
  // wait ends when stop (if given) says so.
  static bool Write(LogoMessageQueue* q, const types::TokenPtr& t, bool block,
                    const std::function<bool()>& stop = {});
  // Drops every waiting message.
  static void Drain(LogoMessageQueue* q);

 private:
  mutable std::mutex Mutex;
  // Woken by every write and every read, so waiting readers and writers go on at once.
  std::condition_variable changed;
  int64_t capacity;
  std::deque<types::TokenPtr> buffer;
};
using LogoMessageQueuePtr = std::shared_ptr<LogoMessageQueue>;

// A bounded queue of token references.
class LogoChannel {
 public:
  static constexpr size_t kBuffer = 1024;
  // Both wait while they cannot go on; the wait ends, failing, once stop() holds.
  Status Send(const types::TokenPtr& value, const std::function<bool()>& stop);
  Result<types::TokenPtr> Recv(const std::function<bool()>& stop);
  size_t Size() const;

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<types::TokenPtr> buffer_;
};
using LogoChannelPtr = std::shared_ptr<LogoChannel>;

// The family's locked tables of queues and channels.
class MessageQueues {
 public:
  // The turtle's queue, made (capacity 16) when it has none.
  LogoMessageQueuePtr GetOrCreate(const std::string& turtle);
  // The turtle's queue, or none.
  LogoMessageQueuePtr Get(const std::string& turtle) const;
  void Erase(const std::string& turtle);
  // Moves a queue to a new name, replacing what the new name had.
  void Rename(const std::string& from, const std::string& to);

 private:
  mutable std::mutex mu_;
  std::unordered_map<std::string, LogoMessageQueuePtr> queues_;
};

class ChannelTable {
 public:
  void Create(const std::string& name);
  LogoChannelPtr Get(const std::string& name) const;

 private:
  mutable std::mutex mu_;
  std::unordered_map<std::string, LogoChannelPtr> channels_;
};

// Reads and drops every message waiting in the turtle's queue of the driver's family.
void DrainTurtle(LogoDriver& d, const std::string& turtle);

// Channel operations of a driver: fail with "channel " + name + " does not exist".
void ChannelCreate(LogoDriver& d, const std::string& name);
Status ChannelSend(LogoDriver& d, const std::string& name, const types::TokenPtr& value);
Result<types::TokenPtr> ChannelRecv(LogoDriver& d, const std::string& name);

// Timer slots: 16 per turtle, in one process-wide table.
struct IRQ {
  uint64_t Count = 0;
  uint64_t Trigger = 0;
  types::TokenListPtr Command;
  std::string Turtle;
  std::weak_ptr<LogoDriver> Drv;
};
using IRQPtr = std::shared_ptr<IRQ>;
constexpr int64_t kIRQSlots = 16;
using IRQTable = std::array<IRQPtr, kIRQSlots>;

void RegisterIRQ(LogoDriver& d, int64_t num, uint64_t interval, const types::TokenListPtr& cmd);
void CancelIRQ(LogoDriver& d, int64_t num);
void ClearIRQs(LogoDriver& d);
void HaltAllIRQs();
// The turtle's table, when it has one.
std::optional<IRQTable> IRQTableOf(const std::string& turtle);
size_t IRQTurtleCount();

void ResetTicks(LogoDriver& d);
uint64_t TicksSinceStart();
uint64_t TicksSinceLastRead(LogoDriver& d);

}  // namespace gq::logo
