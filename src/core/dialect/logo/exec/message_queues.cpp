/*
 * Passes tokens between threads and keeps timer slots. Queues and channels share one path: take
 * the lock, test for room or content, wait in short steps with the run slot given up, then move
 * one item and wake the other waiters. The tables hand out shared pointers under their own lock
 * and waiting happens on the queue's or channel's lock, so a long wait does not hold up lookups by
 * name. Timer slots and the tick counter belong to the whole process, the slots behind one mutex.
 */
#include "core/dialect/logo/exec/message_queues.h"

#include <chrono>
#include <thread>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/logo_coroutine.h"
#include "core/syncmanager/run_gate.h"

namespace gq::logo {
namespace {

using namespace std::chrono_literals;

// The polling step of a blocking queue write and of a channel wait.
constexpr auto kQueueStep = 50ms;
// A stop condition that turns true notifies nobody, so the step bounds how long a waiter sleeps
// before it asks again.
constexpr auto kChannelStep = 5ms;

std::mutex& IRQMutex() {
  static std::mutex m;
  return m;
}
// Hands out the table without locking it: callers hold IRQMutex for as long as they use the
// reference.
std::unordered_map<std::string, IRQTable>& IRQMap() {
  static std::unordered_map<std::string, IRQTable> map;
  return map;
}

std::atomic<uint64_t> ticks{0};

}  // namespace

int64_t LogoMessageQueue::Len(const LogoMessageQueue* q) {
  if (!q) return 0;
  std::lock_guard lock(q->Mutex);
  return static_cast<int64_t>(q->buffer.size());
}

int64_t LogoMessageQueue::Cap(const LogoMessageQueue* q) { return q ? q->capacity : 0; }

bool LogoMessageQueue::Empty(const LogoMessageQueue* q) { return q && Len(q) == 0; }

bool LogoMessageQueue::Full(const LogoMessageQueue* q) { return q && Len(q) >= q->capacity; }

std::optional<types::TokenPtr> LogoMessageQueue::Read(LogoMessageQueue* q) {
  if (!q) return std::nullopt;
  std::lock_guard lock(q->Mutex);
  if (q->buffer.empty()) return std::nullopt;
  auto t = std::move(q->buffer.front());
  q->buffer.pop_front();
  q->changed.notify_all();
  return t;
}

std::optional<types::TokenPtr> LogoMessageQueue::WaitRead(LogoMessageQueue* q,
                                                          const std::function<bool()>& stop) {
  if (!q) return std::nullopt;
  // Waiting lets go of the run slot; the slot is taken again once the lock is given back.
  syncmanager::RunSlotReleased away(false);
  std::unique_lock lock(q->Mutex);
  // The buffer is tested before stop, so a message already waiting is delivered even after a stop.
  // stop runs with the queue locked and must not call this queue's locking methods.
  while (q->buffer.empty()) {
    if (stop && stop()) return std::nullopt;
    away.Release();
    q->changed.wait_for(lock, kQueueStep);
  }
  auto t = std::move(q->buffer.front());
  q->buffer.pop_front();
  q->changed.notify_all();
  return t;
}

bool LogoMessageQueue::Write(LogoMessageQueue* q, const types::TokenPtr& t, bool block,
                             const std::function<bool()>& stop) {
  if (!q) return false;
  // The copy is made outside the lock: a large message does not hold up readers.
  auto copy = types::Copy(t);
  syncmanager::RunSlotReleased away(false);
  std::unique_lock lock(q->Mutex);
  while (block && static_cast<int64_t>(q->buffer.size()) >= q->capacity && !(stop && stop())) {
    away.Release();
    q->changed.wait_for(lock, kQueueStep);
  }
  // Room is tested again because the wait may have ended through stop, and a non-blocking write
  // never waited. With capacity 16, a write at size 15 is stored and one at size 16 is refused.
  if (static_cast<int64_t>(q->buffer.size()) >= q->capacity) return false;
  q->buffer.push_back(std::move(copy));
  q->changed.notify_all();
  return true;
}

void LogoMessageQueue::Drain(LogoMessageQueue* q) {
  if (!q) return;
  // Declared before the lock, so the dropped tokens are released after the mutex is given back.
  std::deque<types::TokenPtr> dropped;
  std::lock_guard lock(q->Mutex);
  dropped.swap(q->buffer);
  q->changed.notify_all();
}

Status LogoChannel::Send(const types::TokenPtr& value, const std::function<bool()>& stop) {
  syncmanager::RunSlotReleased away(false);
  std::unique_lock lock(mu_);
  // A channel with room takes the token without asking stop. With 1024 tokens waiting, the sender
  // sleeps until a Recv makes room or stop ends the wait.
  while (buffer_.size() >= kBuffer) {
    if (stop && stop()) return std::unexpected(Error{"HALT"});
    away.Release();
    cv_.wait_for(lock, kChannelStep);
  }
  buffer_.push_back(value);
  cv_.notify_all();
  return {};
}

Result<types::TokenPtr> LogoChannel::Recv(const std::function<bool()>& stop) {
  syncmanager::RunSlotReleased away(false);
  std::unique_lock lock(mu_);
  while (buffer_.empty()) {
    if (stop && stop()) return std::unexpected(Error{"HALT"});
    away.Release();
    cv_.wait_for(lock, kChannelStep);
  }
  auto t = std::move(buffer_.front());
  buffer_.pop_front();
  cv_.notify_all();
  return t;
}

size_t LogoChannel::Size() const {
  std::lock_guard lock(mu_);
  return buffer_.size();
}

LogoMessageQueuePtr MessageQueues::GetOrCreate(const std::string& turtle) {
  std::lock_guard lock(mu_);
  auto& q = queues_[turtle];
  if (!q) q = std::make_shared<LogoMessageQueue>();
  return q;
}

LogoMessageQueuePtr MessageQueues::Get(const std::string& turtle) const {
  std::lock_guard lock(mu_);
  const auto it = queues_.find(turtle);
  return it == queues_.end() ? nullptr : it->second;
}

void MessageQueues::Erase(const std::string& turtle) {
  LogoMessageQueuePtr dropped;
  std::lock_guard lock(mu_);
  if (auto it = queues_.find(turtle); it != queues_.end()) {
    dropped = std::move(it->second);
    queues_.erase(it);
  }
}

void MessageQueues::Rename(const std::string& from, const std::string& to) {
  std::lock_guard lock(mu_);
  auto it = queues_.find(from);
  if (it == queues_.end() || from == to) return;
  auto q = std::move(it->second);
  // The old entry goes before the new name is inserted, because an insertion can rehash the map
  // and invalidate the iterator.
  queues_.erase(it);
  queues_[to] = std::move(q);
}

void ChannelTable::Create(const std::string& name) {
  std::lock_guard lock(mu_);
  auto& c = channels_[name];
  if (!c) c = std::make_shared<LogoChannel>();
}

LogoChannelPtr ChannelTable::Get(const std::string& name) const {
  std::lock_guard lock(mu_);
  const auto it = channels_.find(name);
  return it == channels_.end() ? nullptr : it->second;
}

void DrainTurtle(LogoDriver& d, const std::string& turtle) {
  // The temporary shared pointer lives to the end of the statement, so the queue outlasts an Erase
  // from another thread. A turtle without a queue gives null, which Drain ignores.
  LogoMessageQueue::Drain(d.Family->MQ.Get(turtle).get());
  if (d.services.World) d.services.World->DrainTurtle(turtle);
}

void ChannelCreate(LogoDriver& d, const std::string& name) { d.Family->Channels.Create(name); }

namespace {
Error NoChannel(const std::string& name) { return Error{"channel " + name + " does not exist"}; }
}  // namespace

Status ChannelSend(LogoDriver& d, const std::string& name, const types::TokenPtr& value) {
  auto c = d.Family->Channels.Get(name);
  if (!c) return std::unexpected(NoChannel(name));
  return c->Send(value, [&d] { return RoutineWaitEnds(d); });
}

Result<types::TokenPtr> ChannelRecv(LogoDriver& d, const std::string& name) {
  auto c = d.Family->Channels.Get(name);
  if (!c) return std::unexpected(NoChannel(name));
  return c->Recv([&d] { return RoutineWaitEnds(d); });
}

void RegisterIRQ(LogoDriver& d, int64_t num, uint64_t interval, const types::TokenListPtr& cmd) {
  if (num < 0 || num >= kIRQSlots) return;
  auto irq = std::make_shared<IRQ>();
  irq->Trigger = interval;
  irq->Command = cmd;
  irq->Turtle = d.GetTurtle();
  irq->Drv = d.weak_from_this();
  std::lock_guard lock(IRQMutex());
  // std::move is only a cast here; the pointer is emptied inside the assignment, after irq->Turtle
  // has picked the table.
  IRQMap()[irq->Turtle][static_cast<size_t>(num)] = std::move(irq);
}

void CancelIRQ(LogoDriver& d, int64_t num) {
  if (num < 0 || num >= kIRQSlots) return;
  std::lock_guard lock(IRQMutex());
  // Empties the slot but keeps the turtle's table, so IRQTurtleCount still counts the turtle.
  if (auto it = IRQMap().find(d.GetTurtle()); it != IRQMap().end())
    it->second[static_cast<size_t>(num)].reset();
}

void ClearIRQs(LogoDriver& d) {
  std::lock_guard lock(IRQMutex());
  IRQMap().erase(d.GetTurtle());
}

void HaltAllIRQs() {
  std::unordered_map<std::string, IRQTable> dropped;
  std::lock_guard lock(IRQMutex());
  dropped.swap(IRQMap());
}

// Returns a copy of the slot pointers: a later cancel does not change it, but the IRQ objects are
// shared with the live table.
std::optional<IRQTable> IRQTableOf(const std::string& turtle) {
  std::lock_guard lock(IRQMutex());
  const auto it = IRQMap().find(turtle);
  if (it == IRQMap().end()) return std::nullopt;
  return it->second;
}

size_t IRQTurtleCount() {
  std::lock_guard lock(IRQMutex());
  return IRQMap().size();
}

void ResetTicks(LogoDriver& d) {
  ticks.store(0);
  d.LastClockRead = 0;
}

uint64_t TicksSinceStart() { return ticks.load(); }

uint64_t TicksSinceLastRead(LogoDriver& d) {
  // One load serves both the difference and the new mark, so no tick falls between them. A mark of
  // 40 and a counter of 55 give 15, and the mark becomes 55.
  const uint64_t now = ticks.load();
  const uint64_t since = now - d.LastClockRead;
  d.LastClockRead = now;
  return since;
}

}  // namespace gq::logo
