#include "core/task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <typeindex>
#include <utility>
#include <vector>

#include "core/testing/slot_testutil.h"
#include "utils/testing/wait_until.h"

namespace gq::core {
namespace {

using namespace std::chrono_literals;

enum class Shade : int { Dark = 1 };
enum Tone : int { ToneHigh = 1 };

TaskResponse Ok(std::any value = std::string("ok")) { return TaskResponse{std::nullopt, value}; }

std::string Text(const TaskResponse& r) {
  auto* s = std::any_cast<std::string>(&r.Value);
  return s ? *s : std::string("<not text>");
}

// Serves the performer on a thread of its own, as the slot's scheduler does, and shuts the
// performer down when it ends.
class Server {
 public:
  Server(TaskPerformer& performer, TaskHandler handler)
      : performer_(performer), handler_(std::move(handler)) {
    thread_ = std::jthread([this](std::stop_token stop) {
      ServingScope scope(performer_, handler_);
      while (!stop.stop_requested()) {
        if (!performer_.ServeOne(handler_)) std::this_thread::sleep_for(200us);
      }
      performer_.Shutdown();
    });
  }
  ~Server() { Stop(); }
  // Asks the loop to end after the task in hand, without waiting.
  void RequestStop() { thread_.request_stop(); }
  void Stop() {
    RequestStop();
    if (thread_.joinable()) thread_.join();
  }

 private:
  TaskPerformer& performer_;
  TaskHandler handler_;
  std::jthread thread_;
};

std::shared_ptr<Task> Queued(TaskPerformer& performer, const std::string& action) {
  auto task = std::make_shared<Task>(Task{action, {}, nullptr});
  performer.TaskRequest(task);
  return task;
}

std::optional<TaskResponse> ReplyOf(const Task& task) {
  auto reply = task.Response->TryPop();
  if (!reply) return std::nullopt;
  return **reply;
}

TEST(TaskPerformer, RequestReachesHandlerAndCarriesValueAndError) {
  TaskPerformer performer;
  std::vector<std::string> seen;
  Server server(performer, [&](const Task& task) {
    seen.push_back(task.Action + "/" + std::to_string(task.Arguments.size()));
    if (task.Action == "vm.both") return TaskResponse{Error{"expect bool"}, std::string("half")};
    return Ok();
  });

  TaskResponse plain = performer.ExecuteRequest("vm.music.stop", {});
  EXPECT_FALSE(plain.Err);
  EXPECT_EQ(Text(plain), "ok");

  TaskResponse both = performer.ExecuteRequestImm("vm.both", {int64_t{1}});
  ASSERT_TRUE(both.Err);
  EXPECT_EQ(both.Err->Message, "expect bool");
  EXPECT_EQ(Text(both), "half");

  Task task{"vm.music.play", {std::string("tune")}, nullptr};
  EXPECT_EQ(Text(task.Request(performer)), "ok");
  EXPECT_TRUE(task.Response->Closed());

  server.Stop();
  EXPECT_EQ(seen, (std::vector<std::string>{"vm.music.stop/0", "vm.both/1", "vm.music.play/1"}));
}

TEST(TaskPerformer, ArgumentKindsStayDistinct) {
  using Probe = std::function<bool(const std::vector<std::any>&)>;
  const std::vector<std::pair<std::string, Probe>> probes = {
      {"int64", [](auto& a) { return Argument<int64_t>(a, 0) != nullptr; }},
      {"int", [](auto& a) { return Argument<int>(a, 0) != nullptr; }},
      {"uint8", [](auto& a) { return Argument<uint8_t>(a, 0) != nullptr; }},
      {"float32", [](auto& a) { return Argument<float>(a, 0) != nullptr; }},
      {"float64", [](auto& a) { return Argument<double>(a, 0) != nullptr; }},
      {"text", [](auto& a) { return Argument<std::string>(a, 0) != nullptr; }},
      {"bool", [](auto& a) { return Argument<bool>(a, 0) != nullptr; }},
      {"bytes", [](auto& a) { return Argument<std::vector<uint8_t>>(a, 0) != nullptr; }},
      {"Shade", [](auto& a) { return Argument<Shade>(a, 0) != nullptr; }},
      {"Tone", [](auto& a) { return Argument<Tone>(a, 0) != nullptr; }},
  };
  struct Case {
    std::any value;
    std::string kind;
  };
  const std::vector<Case> cases = {
      {int64_t{7}, "int64"},  {7, "int"},
      {uint8_t{7}, "uint8"},  {7.0f, "float32"},
      {7.0, "float64"},       {std::string("7"), "text"},
      {true, "bool"},         {std::vector<uint8_t>{7}, "bytes"},
      {Shade::Dark, "Shade"}, {ToneHigh, "Tone"},
  };

  TaskPerformer performer;
  std::vector<std::string> matched;
  Server server(performer, [&](const Task& task) {
    std::string kinds;
    for (const auto& [name, probe] : probes) {
      if (probe(task.Arguments)) kinds += (kinds.empty() ? "" : ",") + name;
    }
    return Ok(kinds);
  });
  for (const Case& c : cases) {
    EXPECT_EQ(Text(performer.ExecuteRequest("vm.kind", {c.value})), c.kind) << c.kind;
  }
  EXPECT_EQ(Argument<int64_t>({}, 0), nullptr);
}

TEST(TaskPerformer, HandleTasksServesInOrderAndNeverWaits) {
  TaskPerformer performer;
  std::vector<std::string> order;
  TaskHandler handler = [&](const Task& task) {
    order.push_back(task.Action);
    return Ok(task.Action);
  };

  performer.HandleTasks(handler);  // a fresh performer: nothing to serve, returns at once
  EXPECT_TRUE(order.empty());

  auto a = Queued(performer, "vm.a");
  auto b = Queued(performer, "vm.b");
  auto c = Queued(performer, "vm.c");
  EXPECT_EQ(performer.Waiting(), 3u);
  EXPECT_TRUE(performer.ServeOne(handler));
  EXPECT_EQ(performer.Waiting(), 2u);
  performer.HandleTasks(handler);
  EXPECT_FALSE(performer.ServeOne(handler));

  EXPECT_EQ(order, (std::vector<std::string>{"vm.a", "vm.b", "vm.c"}));
  for (auto& [task, action] : {std::pair{a, "vm.a"}, std::pair{b, "vm.b"}, std::pair{c, "vm.c"}}) {
    auto reply = ReplyOf(*task);
    ASSERT_TRUE(reply) << action;
    EXPECT_EQ(Text(*reply), action);
  }
}

TEST(TaskPerformer, ChainRunsInOrderAndStopsAtTheFirstError) {
  struct Case {
    const char* failing;  // the action the handler refuses; "" for none
    std::vector<std::string> run;
    std::size_t replies;
  };
  const std::vector<Case> cases = {
      {"", {"vm.a", "vm.b", "vm.c"}, 3},
      {"vm.b", {"vm.a", "vm.b"}, 2},
      {"vm.a", {"vm.a"}, 1},
  };
  for (const auto& c : cases) {
    TaskPerformer performer;
    std::mutex mu;
    std::vector<std::string> run;
    Server server(performer, [&](const Task& task) {
      std::lock_guard lock(mu);
      run.push_back(task.Action);
      if (task.Action == c.failing) return TaskResponse{Error{"refused"}, {}};
      return Ok(task.Action);
    });
    auto replies = performer.ExecuteChain({{"vm.a", {}}, {"vm.b", {}}, {"vm.c", {}}});
    // Every task of the chain is answered before the server stops, run or not.
    server.Stop();
    std::lock_guard lock(mu);
    EXPECT_EQ(run, c.run) << c.failing;
    ASSERT_EQ(replies.size(), c.replies) << c.failing;
    for (std::size_t i = 0; i + 1 < replies.size(); ++i) EXPECT_FALSE(replies[i].Err) << c.failing;
    EXPECT_EQ(replies.back().Err.has_value(), *c.failing != '\0') << c.failing;
  }
  // A stopped performer refuses the chain at its first task.
  TaskPerformer stopped;
  stopped.Shutdown();
  auto refused = stopped.ExecuteChain({{"vm.a", {}}, {"vm.b", {}}});
  ASSERT_EQ(refused.size(), 1u);
  ASSERT_TRUE(refused[0].Err);
  EXPECT_EQ(refused[0].Err->Message, kSlotNotRunning);
}

TEST(TaskPerformer, APostedChainWaitsForNoReplyAndALaterRequestComesAfterIt) {
  // Nothing serves the performer while the chain is posted: the post must not wait for it.
  for (const char* failing : {"", "vm.b"}) {
    TaskPerformer performer;
    performer.PostChain({{"vm.a", {}}, {"vm.b", {}}, {"vm.c", {}}});
    EXPECT_EQ(performer.Waiting(), 3u) << failing;
    std::vector<std::string> run;
    Server server(performer, [&](const Task& task) {
      run.push_back(task.Action);
      if (task.Action == failing) return TaskResponse{Error{"refused"}, {}};
      return Ok(task.Action);
    });
    // A request made after the post is answered once the chain has run, a broken one included.
    EXPECT_EQ(Text(performer.ExecuteRequest("vm.after", {})), "vm.after") << failing;
    server.Stop();
    const std::vector<std::string> expected =
        *failing ? std::vector<std::string>{"vm.a", "vm.b", "vm.after"}
                 : std::vector<std::string>{"vm.a", "vm.b", "vm.c", "vm.after"};
    EXPECT_EQ(run, expected) << failing;
  }
  // A stopped performer refuses the posted tasks without waiting either.
  TaskPerformer stopped;
  stopped.Shutdown();
  stopped.PostChain({{"vm.a", {}}});
  EXPECT_EQ(stopped.Waiting(), 0u);
}

TEST(TaskPerformer, ASentChainReturnsAtOnceAndItsRepliesAreTakenLater) {
  // Nothing serves the performer while the chain is sent; its replies are taken after it has run.
  for (const char* failing : {"", "vm.b"}) {
    TaskPerformer performer;
    TaskPerformer::ChainReplies replies =
        performer.SendChain({{"vm.a", {}}, {"vm.b", {}}, {"vm.c", {}}});
    EXPECT_EQ(performer.Waiting(), 3u) << failing;
    std::vector<std::string> run;
    performer.HandleTasks([&](const Task& task) {
      run.push_back(task.Action);
      if (task.Action == failing) return TaskResponse{Error{"refused"}, {}};
      return Ok(task.Action);
    });
    const std::vector<TaskResponse> out = replies.Await();
    if (*failing) {
      EXPECT_EQ(run, (std::vector<std::string>{"vm.a", "vm.b"}));
      ASSERT_EQ(out.size(), 2u);
      EXPECT_EQ(Text(out[0]), "vm.a");
      ASSERT_TRUE(out[1].Err.has_value());
      EXPECT_EQ(out[1].Err->Message, "refused");
    } else {
      ASSERT_EQ(out.size(), 3u);
      EXPECT_EQ(Text(out[2]), "vm.c");
    }
    EXPECT_TRUE(replies.Await().empty()) << "the replies are taken once";
  }
}

TEST(TaskPerformer, ImmediateRequestQueuesBehindWaitingTasks) {
  TaskPerformer performer;
  std::vector<std::string> order;
  TaskHandler handler = [&](const Task& task) {
    order.push_back(task.Action);
    return Ok();
  };
  Queued(performer, "vm.first");
  Queued(performer, "vm.second");
  auto imm =
      std::async(std::launch::async, [&] { return performer.ExecuteRequestImm("vm.imm", {}); });
  ASSERT_TRUE(testsupport::WaitFor([&] { return performer.Waiting() == 3; }));
  performer.HandleTasks(handler);
  EXPECT_EQ(Text(imm.get()), "ok");
  EXPECT_EQ(order, (std::vector<std::string>{"vm.first", "vm.second", "vm.imm"}));
}

TEST(TaskPerformer, FullQueueBlocksUntilATaskIsTaken) {
  TaskPerformer performer;
  std::vector<std::shared_ptr<Task>> tasks;
  for (std::size_t i = 0; i < kIncomingCapacity; ++i) tasks.push_back(Queued(performer, "vm.fill"));

  std::atomic<bool> answered{false};
  auto extra = std::async(std::launch::async, [&] {
    TaskResponse r = performer.ExecuteRequest("vm.extra", {});
    answered = true;
    return r;
  });
  EXPECT_TRUE(utils::testing::HoldsFor([&] { return !answered.load(); }));
  EXPECT_EQ(performer.Waiting(), kIncomingCapacity);

  std::vector<std::string> served;
  TaskHandler handler = [&](const Task& task) {
    served.push_back(task.Action);
    return Ok();
  };
  ASSERT_TRUE(performer.ServeOne(handler));
  ASSERT_TRUE(testsupport::WaitFor([&] { return performer.Waiting() == kIncomingCapacity; }));
  performer.HandleTasks(handler);
  EXPECT_EQ(Text(extra.get()), "ok");
  ASSERT_EQ(served.size(), kIncomingCapacity + 1);
  EXPECT_EQ(served.back(), "vm.extra");
  for (auto& task : tasks) EXPECT_TRUE(ReplyOf(*task));
}

TEST(TaskPerformer, ConcurrentRequestersEachGetTheirOwnReply) {
  TaskPerformer performer;
  Server server(performer,
                [](const Task& task) { return Ok(*Argument<int64_t>(task.Arguments, 0) * 2); });
  std::vector<std::future<bool>> results;
  for (int64_t t = 0; t < 4; ++t) {
    results.push_back(std::async(std::launch::async, [&performer, t] {
      for (int64_t i = 0; i < 50; ++i) {
        int64_t n = t * 1000 + i;
        TaskResponse r = performer.ExecuteRequest("vm.double", {n});
        if (r.Err || std::any_cast<int64_t>(r.Value) != 2 * n) return false;
      }
      return true;
    }));
  }
  for (auto& f : results) EXPECT_TRUE(f.get());
}

// A slot that is dying or whose serving thread has ended answers with an error instead of
// leaving its requesters waiting.
TEST(TaskPerformer, RequestsToAStoppedPerformerEndWithAnError) {
  auto expect_refused = [](const TaskResponse& r) {
    ASSERT_TRUE(r.Err);
    EXPECT_EQ(r.Err->Message, kSlotNotRunning);
  };

  {  // asked after the shutdown
    TaskPerformer performer;
    performer.Shutdown();
    EXPECT_TRUE(performer.IsShutdown());
    expect_refused(performer.ExecuteRequest("vm.music.stop", {}));
    Task task{"vm.music.play", {}, nullptr};
    expect_refused(task.Request(performer));
  }
  {  // waiting in the queue, and waiting for room in a full queue, when the slot dies
    TaskPerformer performer;
    for (std::size_t i = 0; i + 1 < kIncomingCapacity; ++i) Queued(performer, "vm.fill");
    auto queued =
        std::async(std::launch::async, [&] { return performer.ExecuteRequest("vm.q", {}); });
    ASSERT_TRUE(testsupport::WaitFor([&] { return performer.Waiting() == kIncomingCapacity; }));
    auto blocked =
        std::async(std::launch::async, [&] { return performer.ExecuteRequest("vm.b", {}); });
    EXPECT_TRUE(utils::testing::HoldsFor(
        [&] { return blocked.wait_for(0s) == std::future_status::timeout; }, 10ms));
    performer.Shutdown();
    expect_refused(queued.get());
    expect_refused(blocked.get());
    EXPECT_EQ(performer.Waiting(), 0u);
  }
  {  // the serving thread ends while a requester waits
    TaskPerformer performer;
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    auto server = std::make_unique<Server>(performer, [&](const Task& task) {
      if (task.Action == "vm.slow") {
        entered.set_value();
        released.wait();
      }
      return Ok();
    });
    auto slow =
        std::async(std::launch::async, [&] { return performer.ExecuteRequest("vm.slow", {}); });
    entered.get_future().wait();
    auto late =
        std::async(std::launch::async, [&] { return performer.ExecuteRequest("vm.late", {}); });
    ASSERT_TRUE(testsupport::WaitFor([&] { return performer.Waiting() == 1; }));
    // The stop is asked for while the slow task is still in hand, so the loop ends after it.
    server->RequestStop();
    release.set_value();
    server->Stop();
    EXPECT_EQ(Text(slow.get()), "ok");  // the task in hand still gets its answer
    expect_refused(late.get());
  }
  {  // a handler that stops its own slot still answers, and what comes later is refused
    TaskPerformer performer;
    TaskHandler handler = [&](const Task& task) {
      if (task.Action == "vm.stop") performer.Shutdown();
      return Ok();
    };
    auto stop = Queued(performer, "vm.stop");
    auto after = Queued(performer, "vm.after");
    performer.HandleTasks(handler);
    auto answered = ReplyOf(*stop);
    ASSERT_TRUE(answered);
    EXPECT_FALSE(answered->Err);
    auto reply = ReplyOf(*after);
    ASSERT_TRUE(reply);
    expect_refused(*reply);
    Server server(performer, handler);
    expect_refused(performer.ExecuteRequest("vm.stop", {}));
  }
  {  // a performer destroyed with tasks waiting answers them
    auto performer = std::make_unique<TaskPerformer>();
    auto task = Queued(*performer, "vm.orphan");
    performer.reset();
    auto reply = ReplyOf(*task);
    ASSERT_TRUE(reply);
    expect_refused(*reply);
  }
}

// A handler (or a scheduler step) that asks its own slot for something is served at once
// instead of waiting for itself.
TEST(TaskPerformer, RequestOnTheServingThreadRunsInline) {
  TaskPerformer performer;
  std::thread::id server_thread;
  std::vector<std::string> log;
  TaskHandler handler = [&](const Task& task) {
    log.push_back(task.Action);
    EXPECT_EQ(std::this_thread::get_id(), server_thread);
    if (task.Action == "vm.presentation.apply") {
      TaskResponse inner = performer.ExecuteRequest("vm.gfx.setbackdrop", {});
      Task nested{"vm.input.setmousemode", {}, nullptr};
      TaskResponse viaTask = nested.Request(performer);
      return Ok(Text(inner) + "+" + Text(viaTask));
    }
    return Ok(task.Action);
  };

  std::promise<std::string> step_result;
  std::jthread scheduler([&](std::stop_token stop) {
    server_thread = std::this_thread::get_id();
    ServingScope scope(performer, handler);
    // A scheduler step outside any task handler.
    step_result.set_value(Text(performer.ExecuteRequest("vm.hardware.setcpuwarp", {})));
    while (!stop.stop_requested()) {
      if (!performer.ServeOne(handler)) std::this_thread::sleep_for(200us);
    }
    performer.Shutdown();
  });
  // Should a request wait for itself, shutting down frees it so the test fails instead of hanging.
  auto step = step_result.get_future();
  if (step.wait_for(500ms) != std::future_status::ready) performer.Shutdown();
  EXPECT_EQ(step.get(), "vm.hardware.setcpuwarp");
  auto r = std::async(std::launch::async,
                      [&] { return performer.ExecuteRequest("vm.presentation.apply", {}); });
  if (r.wait_for(500ms) != std::future_status::ready) performer.Shutdown();
  EXPECT_EQ(Text(r.get()), "vm.gfx.setbackdrop+vm.input.setmousemode");
  scheduler.request_stop();
  scheduler.join();
  EXPECT_EQ(log, (std::vector<std::string>{"vm.hardware.setcpuwarp", "vm.presentation.apply",
                                           "vm.gfx.setbackdrop", "vm.input.setmousemode"}));

  // Inline service applies only to the performer being served.
  TaskPerformer other;
  auto a = Queued(other, "vm.elsewhere");
  {
    ServingScope scope(performer, handler);
    auto b = Queued(other, "vm.elsewhere");
    EXPECT_EQ(other.Waiting(), 2u);
  }
  EXPECT_FALSE(ReplyOf(*a));
}

// The queued hook tells the serving side about each task that waits for it, and only those.
TEST(TaskPerformer, QueuedHookRunsForEachTaskThatWaits) {
  std::atomic<int> queued{0};
  TaskPerformer performer([&] { queued.fetch_add(1); });
  TaskHandler handler = [](const Task& task) { return Ok(task.Action); };

  auto a = Queued(performer, "vm.first");
  auto b = Queued(performer, "vm.second");
  EXPECT_EQ(queued.load(), 2);
  EXPECT_EQ(performer.Waiting(), 2u);
  {
    // Answered inline on the serving thread: nothing waits, nobody is told.
    ServingScope scope(performer, handler);
    EXPECT_EQ(Text(performer.ExecuteRequest("vm.inline", {})), "vm.inline");
  }
  EXPECT_EQ(queued.load(), 2);
  performer.HandleTasks(handler);
  EXPECT_EQ(Text(*ReplyOf(*a)), "vm.first");
  EXPECT_EQ(Text(*ReplyOf(*b)), "vm.second");

  // Refused after the shutdown: nothing waits either.
  performer.Shutdown();
  auto c = Queued(performer, "vm.late");
  EXPECT_EQ(queued.load(), 2);
  const auto refused = ReplyOf(*c);
  ASSERT_TRUE(refused && refused->Err);
  EXPECT_EQ(refused->Err->Message, kSlotNotRunning);
}

TEST(TaskPerformer, HandlerThatThrowsStillAnswers) {
  TaskPerformer performer;
  auto task = Queued(performer, "vm.boom");
  TaskHandler handler = [](const Task&) -> TaskResponse { throw std::runtime_error("boom"); };
  EXPECT_THROW(performer.HandleTasks(handler), std::runtime_error);
  auto reply = ReplyOf(*task);
  ASSERT_TRUE(reply);
  ASSERT_TRUE(reply->Err);
  EXPECT_EQ(reply->Err->Message, kTaskAborted);
}

// The requester watches for its reply a short while before it sleeps: a reply given at once,
// within the watch or long after it arrives whole, and a slot that dies during the watch or the
// sleep ends the wait with the refusal.
TEST(TaskPerformer, ReplyArrivesWhateverItsDelay) {
  for (const auto delay : {0us, 50us, 250us, 2000us, 20000us}) {
    SCOPED_TRACE(delay.count());
    TaskPerformer performer;
    Server server(performer, [&](const Task& task) {
      std::this_thread::sleep_for(delay);
      return Ok(task.Action);
    });
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Text(performer.ExecuteRequest("vm.late", {})), "vm.late");
  }
  for (const auto delay : {0us, 100us, 20000us}) {
    SCOPED_TRACE(delay.count());
    TaskPerformer performer;
    auto asked =
        std::async(std::launch::async, [&] { return performer.ExecuteRequest("vm.lost", {}); });
    ASSERT_TRUE(testsupport::WaitFor([&] { return performer.Waiting() == 1; }));
    std::this_thread::sleep_for(delay);
    performer.Shutdown();
    const TaskResponse refused = asked.get();
    ASSERT_TRUE(refused.Err);
    EXPECT_EQ(refused.Err->Message, kSlotNotRunning);
  }
}

}  // namespace
}  // namespace gq::core
