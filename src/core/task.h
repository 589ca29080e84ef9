#pragma once
// The slot's task protocol: other threads ask the slot to act by sending it a named task and
// waiting for the single reply, which only the thread serving the slot's queue writes.
//
// Two rules keep a requester from waiting for ever:
// - Once the performer is shut down (the slot is dying, stopped or its scheduler failed), every
//   task still queued and every later request is answered with the error "slot is not running".
// - A request made on the thread that serves the queue (inside a task handler, or anywhere inside
//   a ServingScope) runs the serving handler inline instead of queueing behind itself. Such a
//   request is answered before the tasks already waiting.
//
// Argument and result values are std::any: each kind keeps its exact C++ type (int64_t, uint8_t,
// float, double, std::string, bool, std::vector<uint8_t>, each enumeration type), and no kind
// reads as another.

#include <any>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/errors/error.h"
#include "core/syncmanager/bounded_queue.h"

namespace gq::core {

// The error of a request to a performer that no longer serves.
inline constexpr const char* kSlotNotRunning = "slot is not running";
// The error of a task whose handler threw instead of answering.
inline constexpr const char* kTaskAborted = "task aborted";
// The error of a chained task left unrun because an earlier one of its chain failed.
inline constexpr const char* kChainBroken = "an earlier task of the chain failed";

inline constexpr std::size_t kIncomingCapacity = 128;
inline constexpr std::size_t kResponseCapacity = 16;

struct TaskResponse {
  std::optional<Error> Err;  // absent on success
  std::any Value;
};

using ResponseQueue = syncmanager::BoundedQueue<std::shared_ptr<TaskResponse>>;

class Taskable;

struct Task {
  std::string Action;
  std::vector<std::any> Arguments;
  std::shared_ptr<ResponseQueue> Response;
  // Tasks sent together without waiting between them share this mark: once one of them is
  // answered with an error, the later ones are answered with kChainBroken without running.
  std::shared_ptr<std::atomic<bool>> Chain;

  // Hands the task to the target, waits for its reply, closes the reply queue and returns the
  // reply. Makes the reply queue first when the caller left it empty.
  TaskResponse Request(Taskable& target);
};

// A handler's outcome: a value, an error, or both.
using TaskHandler = std::function<TaskResponse(const Task&)>;

class Taskable {
 public:
  virtual ~Taskable() = default;
  // Queues the task; exactly one reply is written to its Response queue (possibly before this
  // returns, when the task is refused or runs inline).
  virtual void TaskRequest(const std::shared_ptr<Task>& task) = 0;
};

// Whether a sender waits for the replies of what it sends at once, or takes them later.
enum class ReplyWait { Here, Later };

class TaskPerformer : public Taskable {
 public:
  TaskPerformer();
  // queued runs on the requester's thread after each task is queued (not for one answered inline
  // or refused), so that the serving thread can end a rest at once.
  explicit TaskPerformer(std::function<void()> queued);
  // Shuts down, so no requester is left waiting.
  ~TaskPerformer() override;
  TaskPerformer(const TaskPerformer&) = delete;
  TaskPerformer& operator=(const TaskPerformer&) = delete;

  // Appends the task; waits while 128 tasks are queued (until one is taken or shut down).
  void TaskRequest(const std::shared_ptr<Task>& task) override;

  // One whole exchange: makes the task and its reply queue, requests, waits, returns the reply.
  TaskResponse ExecuteRequest(const std::string& action, std::vector<std::any> arguments);
  // The same exchange; the task queues behind those already waiting.
  TaskResponse ExecuteRequestImm(const std::string& action, std::vector<std::any> arguments);
  // Sends every request at once as one chain, then waits for the replies in order: the serving
  // thread runs them in order and stops at the first error. Returns the replies up to and
  // including the first error.
  std::vector<TaskResponse> ExecuteChain(
      std::vector<std::pair<std::string, std::vector<std::any>>> requests);
  // The replies of a chain sent without waiting, to be waited for later on any one thread.
  class ChainReplies {
   public:
    ChainReplies() = default;
    // The replies up to and including the first error, as ExecuteChain returns them; empty once
    // taken.
    std::vector<TaskResponse> Await();
    // Whether the last reply has come: the serving thread answers a chain's tasks in order, those
    // after a failure included.
    bool Answered() const;

   private:
    friend class TaskPerformer;
    std::vector<std::shared_ptr<ResponseQueue>> queues_;
  };
  // Sends every request as one chain, as ExecuteChain does, and returns at once with its replies
  // still to come.
  ChainReplies SendChain(std::vector<std::pair<std::string, std::vector<std::any>>> requests);
  // Sends every request as one chain, as ExecuteChain does, and waits for none of the replies:
  // for requests whose outcome nobody reads. A later request of this thread still queues behind
  // them, so that its reply comes after theirs have run.
  void PostChain(std::vector<std::pair<std::string, std::vector<std::any>>> requests);

  // Serves the queue on the calling thread until it is empty; never waits for a task.
  void HandleTasks(const TaskHandler& handler);
  // Serves at most one waiting task without blocking; true when one was served.
  bool ServeOne(const TaskHandler& handler);

  // Stops serving: answers every queued task, and every later request, with kSlotNotRunning.
  // Idempotent; safe from any thread, the serving thread included.
  void Shutdown();
  bool IsShutdown() const;

  std::size_t Waiting() const { return incoming_.Size(); }
  // Whether a task may wait, without the queue's lock: false only when none was queued since the
  // last was taken. A task still on its way in may be missed; its requester then wakes the slot.
  bool HasWaiting() const { return queued_count_.load(std::memory_order_acquire) > 0; }

 private:
  friend class ServingScope;

  // Queues the task as it stands, or answers it at once when it runs inline or is refused.
  void Queue(const std::shared_ptr<Task>& task);
  // Queues the requests as one chain, each with a reply queue (returned) or none.
  ChainReplies Chain(std::vector<std::pair<std::string, std::vector<std::any>>> requests,
                     bool replies);
  // Writes the handler's reply; a handler that throws still answers, then the exception goes on.
  static void Answer(const Task& task, const TaskHandler& handler);
  static void Refuse(const Task& task);

  syncmanager::BoundedQueue<std::shared_ptr<Task>> incoming_;
  std::function<void()> queued_;
  // Tasks pushed less tasks taken: raised after a push and lowered after a take, so it may dip
  // below zero for a moment but is never above zero with the queue empty for long.
  std::atomic<int64_t> queued_count_{0};
};

// While alive, the current thread serves the performer: requests it makes to that performer run
// the handler inline. The slot's scheduler thread holds one for its whole loop; HandleTasks and
// ServeOne make one for their duration. Scopes nest and must end in reverse order on one thread.
class ServingScope {
 public:
  ServingScope(TaskPerformer& performer, const TaskHandler& handler);
  ~ServingScope();
  ServingScope(const ServingScope&) = delete;
  ServingScope& operator=(const ServingScope&) = delete;

 private:
  friend class TaskPerformer;
  static const ServingScope* Find(const TaskPerformer* performer);

  const TaskPerformer* performer_;
  const TaskHandler* handler_;
  const ServingScope* outer_;
};

// The argument at the index when it holds exactly a T; nullptr when missing or of another kind.
template <class T>
const T* Argument(const std::vector<std::any>& arguments, std::size_t index) {
  if (index >= arguments.size()) return nullptr;
  return std::any_cast<T>(&arguments[index]);
}

}  // namespace gq::core
