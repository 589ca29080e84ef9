#include "core/task.h"

#include <chrono>
#include <thread>
#include <utility>

#include "utils/spin_watch.h"

namespace gq::core {

namespace {

thread_local const ServingScope* innermost_scope = nullptr;

std::shared_ptr<ResponseQueue> NewResponseQueue() {
  return std::make_shared<ResponseQueue>(kResponseCapacity);
}

void Reply(const Task& task, TaskResponse response) {
  // The reply queue is fresh and holds 16, so this never blocks; a requester that has already
  // closed it gets nothing, as it asked. A posted task has no queue: nobody reads its reply.
  if (task.Response) task.Response->TryPush(std::make_shared<TaskResponse>(std::move(response)));
}

// A slot's loop answers most requests within a few hundred microseconds, between two of its steps:
// the reply is watched for that long before the wait sleeps, which spares the requester a sleep and
// a wake. The watch keeps the processor: a look every 50 us cost each reply that came after the
// first 50 us up to 100 us more (the sleep and its timer slack), three times at every start, and a
// yield after each look handed the processor, on a machine whose every core was busy, to another
// program for a whole time slice (the start took twice as long there).
constexpr auto kWatchReply = std::chrono::microseconds(300);

// Waits for the one reply, then closes the queue.
TaskResponse Await(ResponseQueue& queue) {
  auto reply = queue.TryPop();
  if (!reply) {
    utils::WatchSpinning(
        [&] {
          reply = queue.TryPop();
          return reply.has_value() || queue.Closed();
        },
        kWatchReply);
    if (!reply) reply = queue.Pop();
  }
  queue.Close();
  if (!reply || !*reply) return TaskResponse{Error{kSlotNotRunning}, {}};
  return std::move(**reply);
}

}  // namespace

TaskResponse Task::Request(Taskable& target) {
  if (!Response) Response = NewResponseQueue();
  auto shared = std::make_shared<Task>(*this);
  target.TaskRequest(shared);
  return Await(*Response);
}

TaskPerformer::TaskPerformer() : incoming_(kIncomingCapacity) {}

TaskPerformer::TaskPerformer(std::function<void()> queued)
    : incoming_(kIncomingCapacity), queued_(std::move(queued)) {}

TaskPerformer::~TaskPerformer() { Shutdown(); }

void TaskPerformer::TaskRequest(const std::shared_ptr<Task>& task) {
  if (!task) return;
  if (!task->Response) task->Response = NewResponseQueue();
  Queue(task);
}

void TaskPerformer::Queue(const std::shared_ptr<Task>& task) {
  if (IsShutdown()) {
    Refuse(*task);
    return;
  }
  if (const ServingScope* scope = ServingScope::Find(this)) {
    Answer(*task, *scope->handler_);
    return;
  }
  // A push that fails means Shutdown closed the queue meanwhile; tasks that got in before it
  // are answered by its drain.
  if (!incoming_.Push(task)) {
    Refuse(*task);
    return;
  }
  queued_count_.fetch_add(1, std::memory_order_acq_rel);
  if (queued_) queued_();
}

TaskResponse TaskPerformer::ExecuteRequest(const std::string& action,
                                           std::vector<std::any> arguments) {
  auto task =
      std::make_shared<Task>(Task{action, std::move(arguments), NewResponseQueue(), nullptr});
  auto response = task->Response;
  TaskRequest(task);
  task.reset();
  return Await(*response);
}

TaskResponse TaskPerformer::ExecuteRequestImm(const std::string& action,
                                              std::vector<std::any> arguments) {
  return ExecuteRequest(action, std::move(arguments));
}

TaskPerformer::ChainReplies TaskPerformer::Chain(
    std::vector<std::pair<std::string, std::vector<std::any>>> requests, bool replies) {
  auto chain = std::make_shared<std::atomic<bool>>(false);
  ChainReplies taken;
  if (replies) taken.queues_.reserve(requests.size());
  for (auto& [action, arguments] : requests) {
    auto queue = replies ? NewResponseQueue() : nullptr;
    if (queue) taken.queues_.push_back(queue);
    Queue(std::make_shared<Task>(
        Task{std::move(action), std::move(arguments), std::move(queue), chain}));
  }
  return taken;
}

TaskPerformer::ChainReplies TaskPerformer::SendChain(
    std::vector<std::pair<std::string, std::vector<std::any>>> requests) {
  return Chain(std::move(requests), true);
}

std::vector<TaskResponse> TaskPerformer::ChainReplies::Await() {
  auto queues = std::exchange(queues_, {});
  std::vector<TaskResponse> out;
  out.reserve(queues.size());
  for (auto& queue : queues) {
    if (!out.empty() && out.back().Err) {
      queue->Close();
      continue;
    }
    out.push_back(gq::core::Await(*queue));
  }
  return out;
}

bool TaskPerformer::ChainReplies::Answered() const {
  return queues_.empty() || queues_.back()->Size() > 0 || queues_.back()->Closed();
}

std::vector<TaskResponse> TaskPerformer::ExecuteChain(
    std::vector<std::pair<std::string, std::vector<std::any>>> requests) {
  return SendChain(std::move(requests)).Await();
}

void TaskPerformer::PostChain(std::vector<std::pair<std::string, std::vector<std::any>>> requests) {
  // With no reply queues: the slot would free each one, made on this thread, and a free of
  // another thread's memory waits for that thread's allocator lock, which a thread set aside on
  // a busy machine holds for a time slice.
  (void)Chain(std::move(requests), false);
}

void TaskPerformer::HandleTasks(const TaskHandler& handler) {
  while (ServeOne(handler)) {
  }
}

bool TaskPerformer::ServeOne(const TaskHandler& handler) {
  // Most passes find no task: they take no lock.
  if (!HasWaiting()) return false;
  ServingScope scope(*this, handler);
  auto task = incoming_.TryPop();
  if (!task) return false;
  queued_count_.fetch_sub(1, std::memory_order_acq_rel);
  if (IsShutdown()) {
    Refuse(**task);
  } else {
    Answer(**task, handler);
  }
  return true;
}

void TaskPerformer::Shutdown() {
  incoming_.Close();
  while (auto task = incoming_.TryPop()) {
    queued_count_.fetch_sub(1, std::memory_order_acq_rel);
    Refuse(**task);
  }
}

bool TaskPerformer::IsShutdown() const { return incoming_.Closed(); }

void TaskPerformer::Answer(const Task& task, const TaskHandler& handler) {
  if (task.Chain && task.Chain->load()) {
    Reply(task, TaskResponse{Error{kChainBroken}, {}});
    return;
  }
  TaskResponse response;
  try {
    response = handler(task);
  } catch (...) {
    if (task.Chain) task.Chain->store(true);
    Reply(task, TaskResponse{Error{kTaskAborted}, {}});
    throw;
  }
  if (task.Chain && response.Err) task.Chain->store(true);
  Reply(task, std::move(response));
}

void TaskPerformer::Refuse(const Task& task) {
  Reply(task, TaskResponse{Error{kSlotNotRunning}, {}});
}

ServingScope::ServingScope(TaskPerformer& performer, const TaskHandler& handler)
    : performer_(&performer), handler_(&handler), outer_(innermost_scope) {
  innermost_scope = this;
}

ServingScope::~ServingScope() { innermost_scope = outer_; }

const ServingScope* ServingScope::Find(const TaskPerformer* performer) {
  for (const ServingScope* scope = innermost_scope; scope != nullptr; scope = scope->outer_) {
    if (scope->performer_ == performer) return scope;
  }
  return nullptr;
}

}  // namespace gq::core
