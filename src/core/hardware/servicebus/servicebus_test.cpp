/*
 * Exercises the bus with fake subscribers: delivery order, the rules for subscribing and
 * unsubscribing, calls made from inside handlers, queued injections, and subscriber lifetime
 * across threads. FakeSubscriber writes the requests it handles to a CallLog, so a test can
 * compare both the answers a send returned and the calls that really took place. Two further fakes
 * cover a queue that blocks when full and a subscriber destroyed under load. The last test works
 * on the process-wide bus and therefore removes its subscriptions again.
 */
#include "core/hardware/servicebus/servicebus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/hardware/servicebus/queued_subscriber.h"
#include "core/syncmanager/bounded_queue.h"
#include "utils/testing/wait_until.h"

namespace gq::servicebus {
namespace {

using namespace std::chrono_literals;

// Calls seen by the fakes, in order, across threads.
class CallLog {
 public:
  void Add(std::string entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
  }
  // Returns a copy made under the lock, so the result stays stable while other threads go on
  // adding.
  std::vector<std::string> Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

// Answers with its own name (or nothing) and reports handled as configured; queues injections.
class FakeSubscriber : public QueuedServiceBusSubscriber {
 public:
  // The log is held by reference and must outlive the subscriber, which is why the tests declare
  // it first. By default a fake answers and lets the message go on to the next subscriber.
  FakeSubscriber(std::string name, CallLog& log, bool answers = true, bool handled = false)
      : name_(std::move(name)), log_(log), answers_(answers), handled_(handled) {}

  // The call is logged before onCall runs, so anything a nested send logs comes after the entry of
  // the message that caused it.
  ServiceBusReply HandleServiceBusRequest(const ServiceBusRequest& request) override {
    log_.Add(name_ + " " + request.String());
    kept.push_back(request);
    // Calling an empty std::function would throw, and most fakes are used without a hook.
    if (onCall) onCall(request);
    ServiceBusReply reply;
    reply.Handled = handled_;
    if (answers_) reply.Response = ServiceBusResponse{request.Type, name_};
    return reply;
  }

  std::function<void(const ServiceBusRequest&)> onCall;
  // Unlike the log, this list has no lock; read it only when no other thread can be sending to
  // this subscriber.
  std::vector<ServiceBusRequest> kept;

 private:
  std::string name_;
  CallLog& log_;
  bool answers_;
  bool handled_;
};

// The answering subscribers' names, in order; "null" for an entry without an answer.
std::vector<std::string> Names(const ServiceBusSendResult& result) {
  std::vector<std::string> names;
  for (const auto& r : result.Responses) {
    // Takes for granted that an answer carries a std::string, as FakeSubscriber's answers do;
    // results from other subscribers must not be passed in.
    names.push_back(r ? *r->Payload.Get<std::string>() : std::string("null"));
  }
  return names;
}

TEST(ServiceBus, SendFollowsSubscriptionOrderUntilHandled) {
  struct Sub {
    std::string name;
    bool answers;
    bool handled;
  };
  struct Case {
    const char* title;
    std::vector<Sub> subs;  // all subscribed to GQUICommand on slot 0
    int slot;
    // A plain int, so that the table can hold -1 and LastSBRT; it is cast at the call.
    int kind;
    std::vector<std::string> responses;
    bool received;
    // Kept apart from the responses because a silent subscriber shows up as null there but by its
    // name here.
    std::vector<std::string> called;
  };
  const Case cases[] = {
      {"no subscriber", {}, 0, GQUICommand, {}, false, {}},
      {"second handles",
       {{"a", true, false}, {"b", true, true}},
       0,
       GQUICommand,
       {"a", "b"},
       true,
       {"a", "b"}},
      {"first handles", {{"a", true, true}, {"b", true, true}}, 0, GQUICommand, {"a"}, true, {"a"}},
      {"nobody handles",
       {{"a", true, false}, {"b", true, false}},
       0,
       GQUICommand,
       {"a", "b"},
       true,
       {"a", "b"}},
      {"missing answer keeps its place",
       {{"a", false, false}, {"b", true, false}},
       0,
       GQUICommand,
       {"null", "b"},
       true,
       {"a", "b"}},
      {"lone silent handler", {{"a", false, true}}, 0, GQUICommand, {"null"}, true, {"a"}},
      {"other kind", {{"a", true, true}}, 0, SyncTurtleTrack, {}, false, {}},
      {"slot 1", {{"a", true, true}}, 1, GQUICommand, {}, false, {}},
      {"negative slot", {{"a", true, true}}, -1, GQUICommand, {}, false, {}},
      {"kind past the end", {{"a", true, true}}, 0, LastSBRT, {}, false, {}},
      {"negative kind", {{"a", true, true}}, 0, -1, {}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ServiceBus bus;
    CallLog log;
    // The bus holds its subscribers only weakly, so this vector is what keeps them alive during
    // the send.
    std::vector<std::shared_ptr<FakeSubscriber>> subs;
    for (const Sub& s : c.subs) {
      subs.push_back(std::make_shared<FakeSubscriber>(s.name, log, s.answers, s.handled));
      bus.Subscribe(0, GQUICommand, subs.back());
    }
    const auto result =
        bus.Send(c.slot, static_cast<ServiceBusRequestType>(c.kind), std::string("load"));
    EXPECT_EQ(Names(result), c.responses);
    EXPECT_EQ(result.Received, c.received);
    std::vector<std::string> expectCalls;
    // GQUICommand is 98, which is 62 in hex.
    for (const auto& name : c.called) expectCalls.push_back(name + " Type: 62, Payload: load");
    EXPECT_EQ(log.Entries(), expectCalls);
    for (const auto& r : result.Responses) {
      if (r) {
        EXPECT_EQ(r->Type, GQUICommand);
      }
    }
  }
}

TEST(ServiceBus, EverySubscriberGetsItsOwnRecordSharingOnePayload) {
  // Counts copies but not moves, so a count of 0 at the receiver shows that the value was moved
  // into the payload once and shared from then on.
  struct Counted {
    Counted() = default;
    Counted(const Counted& other) : copies(other.copies + 1) {}
    Counted(Counted&& other) noexcept : copies(other.copies) {}
    int copies = 0;
  };
  ServiceBus bus;
  CallLog log;
  auto a = std::make_shared<FakeSubscriber>("a", log);
  auto b = std::make_shared<FakeSubscriber>("b", log);
  bus.Subscribe(0, SyncTurtleTrack, a);
  bus.Subscribe(0, SyncTurtleTrack, b);
  const PayloadValue payload{Counted{}};
  bus.Send(0, SyncTurtleTrack, payload);
  ASSERT_EQ(a->kept.size(), 1u);
  ASSERT_EQ(b->kept.size(), 1u);
  // The braces copy both requests once more, and even those copies must share the payload and
  // leave the count at 0.
  for (const auto& kept : {a->kept[0], b->kept[0]}) {
    EXPECT_EQ(kept.VM, 0);
    EXPECT_EQ(kept.SlotID, 0);
    EXPECT_EQ(kept.Type, SyncTurtleTrack);
    EXPECT_TRUE(kept.Payload.SameValue(payload));
    ASSERT_NE(kept.Payload.Get<Counted>(), nullptr);
    EXPECT_EQ(kept.Payload.Get<Counted>()->copies, 0);
  }
}

TEST(ServiceBus, SubscribeIgnoresDuplicatesAndKeepsOneEntryPerKind) {
  ServiceBus bus;
  CallLog log;
  auto a = std::make_shared<FakeSubscriber>("a", log);
  bus.Subscribe(0, RunFlag, a);
  bus.Subscribe(0, RunFlag, a);
  bus.Subscribe(0, RequestHelp, a);
  // A null subscriber is ignored; the send below still reaches only a.
  bus.Subscribe(0, RequestHelp, nullptr);
  bus.Subscribe(1, RunFlag, a);  // no such slot
  EXPECT_EQ(Names(bus.Send(0, RunFlag)), std::vector<std::string>{"a"});
  EXPECT_EQ(Names(bus.Send(0, RequestHelp)), std::vector<std::string>{"a"});
  EXPECT_FALSE(bus.Send(1, RunFlag).Received);
}

// The two kinds are subscribed in opposite orders, which shows that each list keeps its own:
// without b, the first gives a, c and the second c, a.
TEST(ServiceBus, UnsubscribeRemovesFromEveryKindKeepingOrder) {
  ServiceBus bus;
  CallLog log;
  auto a = std::make_shared<FakeSubscriber>("a", log);
  auto b = std::make_shared<FakeSubscriber>("b", log);
  auto c = std::make_shared<FakeSubscriber>("c", log);
  for (const auto& s : {a, b, c}) bus.Subscribe(0, MouseScrollWide, s);
  for (const auto& s : {c, b, a}) bus.Subscribe(0, CameraCommand, s);
  bus.Unsubscribe(1, b.get());  // no such slot: nothing changes
  EXPECT_EQ(Names(bus.Send(0, MouseScrollWide)), (std::vector<std::string>{"a", "b", "c"}));
  bus.Unsubscribe(0, b.get());
  EXPECT_EQ(Names(bus.Send(0, MouseScrollWide)), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(Names(bus.Send(0, CameraCommand)), (std::vector<std::string>{"c", "a"}));
  bus.Unsubscribe(0, a.get());
  // Removing a subscriber that is no longer listed changes nothing.
  bus.Unsubscribe(0, a.get());
  EXPECT_EQ(Names(bus.Send(0, MouseScrollWide)), std::vector<std::string>{"c"});
  EXPECT_EQ(Names(bus.Send(0, CameraCommand)), std::vector<std::string>{"c"});
  // Subscribing again after removal appends at the end.
  bus.Subscribe(0, CameraCommand, a);
  EXPECT_EQ(Names(bus.Send(0, CameraCommand)), (std::vector<std::string>{"c", "a"}));
}

TEST(ServiceBus, UnsubscribeTypeThenSubscribeLeavesOnlyTheNewSubscriber) {
  ServiceBus bus;
  CallLog log;
  auto a = std::make_shared<FakeSubscriber>("a", log);
  auto b = std::make_shared<FakeSubscriber>("b", log);
  auto driver = std::make_shared<FakeSubscriber>("driver", log);
  bus.Subscribe(0, HaltWorkspace, a);
  bus.Subscribe(0, HaltWorkspace, b);
  // A second kind for a, to show below that emptying one kind leaves the subscriber's other
  // subscriptions in place.
  bus.Subscribe(0, PauseMain, a);
  bus.UnsubscribeType(0, HaltWorkspace);
  EXPECT_FALSE(bus.Send(0, HaltWorkspace).Received);
  bus.Subscribe(0, HaltWorkspace, driver);
  EXPECT_EQ(Names(bus.Send(0, HaltWorkspace)), std::vector<std::string>{"driver"});
  EXPECT_EQ(Names(bus.Send(0, PauseMain)), std::vector<std::string>{"a"});
}

TEST(ServiceBus, SubscriberThatIsGoneIsSkipped) {
  ServiceBus bus;
  CallLog log;
  auto a = std::make_shared<FakeSubscriber>("a", log);
  auto b = std::make_shared<FakeSubscriber>("b", log);
  bus.Subscribe(0, RemoveTurtle, a);
  bus.Subscribe(0, RemoveTurtle, b);
  a.reset();  // its owner let it go without unsubscribing
  EXPECT_EQ(Names(bus.Send(0, RemoveTurtle)), std::vector<std::string>{"b"});
  b.reset();
  // The list still holds two entries at this point, but both are dead, so the message counts as
  // not received.
  EXPECT_FALSE(bus.Send(0, RemoveTurtle).Received);
  bus.Inject(0, RemoveTurtle, std::string("t"));
}

TEST(ServiceBus, HasReceiversOnlyWhileALiveSubscriberListens) {
  ServiceBus bus;
  CallLog log;
  EXPECT_FALSE(bus.HasReceivers(0, RemoveTurtle));
  auto a = std::make_shared<FakeSubscriber>("a", log);
  bus.Subscribe(0, RemoveTurtle, a);
  EXPECT_TRUE(bus.HasReceivers(0, RemoveTurtle));
  EXPECT_FALSE(bus.HasReceivers(0, LogoUpdateAll));  // another kind
  EXPECT_FALSE(bus.HasReceivers(1, RemoveTurtle));   // another slot
  a.reset();                                         // gone without unsubscribing
  // The entry is still in the list, so the answer has to come from the subscriber being alive and
  // not from the length of the list.
  EXPECT_FALSE(bus.HasReceivers(0, RemoveTurtle));
}

TEST(ServiceBus, HandlerMaySendInjectSubscribeAndUnsubscribe) {
  ServiceBus bus;
  CallLog log;
  auto self = std::make_shared<FakeSubscriber>("self", log);
  auto echo = std::make_shared<FakeSubscriber>("echo", log, true, true);
  auto late = std::make_shared<FakeSubscriber>("late", log);
  bus.Subscribe(0, ExecCommandOnMain, self);
  bus.Subscribe(0, MainExecComplete, echo);
  bool first = true;
  // Runs in the middle of a send. The calls below take the row's lock themselves, two of them
  // exclusively, so they would hang if the bus held that lock while calling handlers.
  self->onCall = [&](const ServiceBusRequest& request) {
    if (!first) return;
    first = false;
    const auto inner = bus.Send(0, MainExecComplete, std::string("done"));
    EXPECT_EQ(Names(inner), std::vector<std::string>{"echo"});
    // echo only queues this one; it reaches the log when echo is drained at the end of the test.
    bus.Inject(0, MainExecComplete, request.Payload);
    bus.Subscribe(0, ExecCommandOnMain, late);
    bus.Unsubscribe(0, self.get());
  };
  const auto result = bus.Send(0, ExecCommandOnMain, std::string("@cs"));
  // The subscription made meanwhile does not see the message being sent.
  EXPECT_EQ(Names(result), std::vector<std::string>{"self"});
  EXPECT_EQ(log.Entries(), (std::vector<std::string>{"self Type: 30, Payload: @cs",
                                                     "echo Type: 97, Payload: done"}));
  // Both changes made by the handler show at the next send: self is gone and late has joined.
  EXPECT_EQ(Names(bus.Send(0, ExecCommandOnMain, std::string("again"))),
            std::vector<std::string>{"late"});
  echo->ServiceBusProcessPending();
  EXPECT_EQ(log.Entries().back(), "echo Type: 97, Payload: @cs");
}

// Both subscribers report messages as handled, yet both receive the injections: the flag ends a
// send, not an injection. The drains run in the opposite order to the subscriptions, so the log
// shows b's two messages before a's.
TEST(ServiceBus, InjectionReachesEverySubscriberAndWaitsForTheDrain) {
  ServiceBus bus;
  CallLog log;
  auto a = std::make_shared<FakeSubscriber>("a", log, true, true);
  auto b = std::make_shared<FakeSubscriber>("b", log, true, true);
  bus.Subscribe(0, MouseButtonWide, a);
  bus.Subscribe(0, MouseButtonWide, b);
  bus.Inject(0, MouseButtonWide, std::string("down"));
  bus.Inject(0, MouseButtonWide, std::string("up"));
  bus.Inject(1, MouseButtonWide, std::string("slot 1"));
  bus.Inject(0, MouseScrollWide, std::string("nobody"));
  EXPECT_TRUE(log.Entries().empty());
  b->ServiceBusProcessPending();
  a->ServiceBusProcessPending();
  a->ServiceBusProcessPending();  // nothing left
  EXPECT_EQ(log.Entries(),
            (std::vector<std::string>{"b Type: 28, Payload: down", "b Type: 28, Payload: up",
                                      "a Type: 28, Payload: down", "a Type: 28, Payload: up"}));
}

TEST(ServiceBus, DrainHandlerReinjectingLandsInTheNextRound) {
  ServiceBus bus;
  CallLog log;
  auto driver = std::make_shared<FakeSubscriber>("driver", log);
  bus.Subscribe(0, HaltWorkspace, driver);
  // The new request goes into the fresh list, not the one being walked, so the first drain ends
  // after one message. The hook reacts only to key, so again does not queue anything further.
  driver->onCall = [&](const ServiceBusRequest& request) {
    if (*request.Payload.Get<std::string>() == "key") {
      bus.Inject(0, HaltWorkspace, std::string("again"));
    }
  };
  bus.Inject(0, HaltWorkspace, std::string("key"));
  driver->ServiceBusProcessPending();
  EXPECT_EQ(log.Entries(), std::vector<std::string>{"driver Type: 2f, Payload: key"});
  driver->ServiceBusProcessPending();
  EXPECT_EQ(log.Entries().back(), "driver Type: 2f, Payload: again");
}

// The log stays empty because the requests go to the given handler and not to the subscriber's
// own. No bus is involved, so the fake can live on the stack.
TEST(ServiceBus, HandleServiceBusInjectionTakesAnyHandler) {
  CallLog log;
  FakeSubscriber sub("s", log);
  sub.InjectServiceBusRequest(ServiceBusRequest{0, 0, RunFlag, std::string("x")});
  std::vector<std::string> seen;
  sub.HandleServiceBusInjection([&](const ServiceBusRequest& r) {
    seen.push_back(r.String());
    return ServiceBusReply{};
  });
  EXPECT_EQ(seen, std::vector<std::string>{"Type: a9, Payload: x"});
  EXPECT_TRUE(log.Entries().empty());
}

// A subscriber that queues into a bounded channel and waits for room, as the Logo driver does.
class ChannelSubscriber : public ServiceBusSubscriber {
 public:
  explicit ChannelSubscriber(std::size_t capacity) : channel(capacity) {}
  void HandleServiceBusInjection(const ServiceBusHandler& handler) override {
    while (auto r = channel.TryPop()) handler(*r);
  }
  ServiceBusReply HandleServiceBusRequest(const ServiceBusRequest&) override { return {}; }
  void InjectServiceBusRequest(const ServiceBusRequest& request) override {
    // Raised before the push, so the test can tell that the injection has arrived at the full
    // queue; pushed stays false until the push is over.
    waiting = true;
    // Long enough to outlast the test's own wait; a drain ends it sooner.
    pushed = channel.PushFor(request, 20s);
  }
  syncmanager::BoundedQueue<ServiceBusRequest> channel;
  std::atomic<bool> waiting{false};
  std::atomic<bool> pushed{false};
};

TEST(ServiceBus, InjectionWaitingForRoomDoesNotBlockSubscriptionChanges) {
  ServiceBus bus;
  auto driver = std::make_shared<ChannelSubscriber>(1);
  bus.Subscribe(0, ExecCommandOnMain, driver);
  // One request fills the capacity of 1, so the injection below has to wait.
  ASSERT_TRUE(driver->channel.TryPush(ServiceBusRequest{}));  // the channel is full
  std::jthread injector([&] { bus.Inject(0, ExecCommandOnMain, std::string("@bt")); });
  while (!driver->waiting) std::this_thread::yield();
  // The draining thread changes subscriptions before it drains; this must not wait for the
  // injection to find room. The changes run on their own thread: they must finish while the
  // injection is still waiting (a blocked change would only finish after the drain below).
  std::atomic<bool> changed{false};
  // Changes another kind in the same row and therefore needs the same lock that the injection
  // would be holding if it were delivered locked.
  std::jthread changer([&] {
    CallLog log;
    auto other = std::make_shared<FakeSubscriber>("other", log);
    bus.Subscribe(0, PauseMain, other);
    bus.Unsubscribe(0, other.get());
    changed = true;
  });
  // Puts a limit on the wait, so a blocked change is reported as a failure by the check below and
  // not as an endless loop.
  const auto giveUp = std::chrono::steady_clock::now() + utils::testing::kPatience;
  while (!changed && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
  EXPECT_TRUE(changed) << "subscription changes waited for the injection";
  // Shows that the injection was still waiting when the changes finished; without this the check
  // above would prove nothing.
  EXPECT_FALSE(driver->pushed);
  std::vector<std::string> drained;
  while (drained.size() < 2) {
    // Popping the filler makes room, but the second request arrives only once the injector has
    // woken up, hence a timed pop. If nothing comes, the loop ends and the comparison below fails.
    if (auto r = driver->channel.PopFor(400ms)) {
      drained.push_back(r->Payload.Text());
    } else {
      break;
    }
  }
  // Joined before pushed is read: the flag is written after the push returns, which may be later
  // than the pop that took the request.
  injector.join();
  changer.join();
  EXPECT_TRUE(driver->pushed);
  // The filler has an empty payload, which prints as <nil>.
  EXPECT_EQ(drained, (std::vector<std::string>{"<nil>", "@bt"}));
}

// Records whether it was ever called after its destructor began.
class MortalSubscriber : public ServiceBusSubscriber {
 public:
  // The counter belongs to the test and outlives the subscribers, so it can be read after they are
  // gone.
  explicit MortalSubscriber(std::atomic<int>& misuse) : misuse_(misuse) {}
  ~MortalSubscriber() override { alive_.store(0); }
  void HandleServiceBusInjection(const ServiceBusHandler&) override {}
  ServiceBusReply HandleServiceBusRequest(const ServiceBusRequest&) override {
    Touch();
    // Drops the bus's entry for the object whose handler is running; the sender's own reference
    // keeps the object alive until the call returns.
    if (unsubscribeSelf && bus != nullptr) bus->Unsubscribe(0, this);
    return ServiceBusReply{ServiceBusResponse{RunFlag, {}}, false};
  }
  void InjectServiceBusRequest(const ServiceBusRequest&) override { Touch(); }

  ServiceBus* bus = nullptr;
  bool unsubscribeSelf = false;

 private:
  // Counts a misuse when the mark is no longer the one set at construction, that is, once the
  // destructor has stored 0.
  void Touch() {
    if (alive_.load() != kAlive) misuse_.fetch_add(1);
    calls_.fetch_add(1);
  }
  static constexpr int kAlive = 0x5eed;
  std::atomic<int> alive_{kAlive};
  std::atomic<int> calls_{0};
  std::atomic<int>& misuse_;
};

TEST(ServiceBus, SubscriberLetGoDuringACallLivesUntilTheCallReturns) {
  ServiceBus bus;
  // The flags live outside the subscriber because they are read after it has been destroyed.
  std::atomic<bool> entered{false}, release{false}, destroyed{false}, destroyedInCall{false};
  // A local struct cannot use the variables of the function around it, so it gets pointers to
  // them, all set before it is subscribed.
  struct Slow : ServiceBusSubscriber {
    std::atomic<bool>* entered;
    std::atomic<bool>* release;
    std::atomic<bool>* destroyed;
    std::atomic<bool>* destroyedInCall;
    ~Slow() override { destroyed->store(true); }
    void HandleServiceBusInjection(const ServiceBusHandler&) override {}
    void InjectServiceBusRequest(const ServiceBusRequest&) override {}
    ServiceBusReply HandleServiceBusRequest(const ServiceBusRequest&) override {
      entered->store(true);
      (void)utils::testing::WaitUntil([&] { return release->load(); });
      // Looks for destruction while the handler is still running, which would mean that the sender
      // did not hold the object.
      if (destroyed->load()) destroyedInCall->store(true);
      return {};
    }
  };
  auto slow = std::make_shared<Slow>();
  slow->entered = &entered;
  slow->release = &release;
  slow->destroyed = &destroyed;
  slow->destroyedInCall = &destroyedInCall;
  bus.Subscribe(0, SyncTurtleTrack, slow);

  ServiceBusSendResult result;
  std::jthread sender([&] { result = bus.Send(0, SyncTurtleTrack); });
  while (!entered) std::this_thread::yield();
  // Must return while the handler is still running: the handler is released only further down, so
  // waiting for calls in flight would stall here.
  bus.Unsubscribe(0, slow.get());  // from another thread, while the call is in flight
  slow.reset();
  // The test has given up its own reference, so the sender's is the last one.
  EXPECT_FALSE(destroyed);
  release = true;
  // The join makes result, a plain variable, readable here, and by then the sender has dropped its
  // reference, so the destructor has run on that thread.
  sender.join();
  EXPECT_TRUE(result.Received);
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(destroyedInCall);
  EXPECT_FALSE(bus.Send(0, SyncTurtleTrack).Received);
}

// Three threads send and inject while a fourth keeps creating, subscribing and dropping
// subscribers. A call reaching an object whose destructor has begun is counted as misuse.
TEST(ServiceBus, ConcurrentSendsInjectionsAndTeardownsAreSafe) {
  ServiceBus bus;
  std::atomic<int> misuse{0};
  std::atomic<bool> stop{false};
  std::atomic<long> received{0};
  std::atomic<long> rounds{0};
  {
    // The threads join when this vector goes out of scope, after stop is set, so the counters
    // checked at the end no longer change.
    std::vector<std::jthread> threads;
    for (int i = 0; i < 3; ++i) {
      threads.emplace_back([&] {
        while (!stop) {
          if (bus.Send(0, SyncTurtleTrack, 1.5).Received) received.fetch_add(1);
          bus.Inject(0, SyncTurtleTrack);
        }
      });
    }
    threads.emplace_back([&] {
      for (int round = 0; !stop; ++round, rounds.fetch_add(1)) {
        auto s = std::make_shared<MortalSubscriber>(misuse);
        s->bus = &bus;
        // The divisors 3, 2 and 5 mix the ways of leaving. Round 0 uses all three, while round 1
        // uses none and just drops the subscriber, leaving a dead entry for the bus to skip; the
        // pattern repeats after 30 rounds.
        s->unsubscribeSelf = round % 3 == 0;
        bus.Subscribe(0, SyncTurtleTrack, s);
        // A second kind, so that unsubscribing has more than one list to change.
        bus.Subscribe(0, TurtleStatePosition, s);
        std::this_thread::yield();
        if (round % 2 == 0) bus.Unsubscribe(0, s.get());
        if (round % 5 == 0) bus.UnsubscribeType(0, SyncTurtleTrack);
      }
    });
    // Run until the senders have been answered many times and the subscriber has been
    // replaced many times over, whatever the speed of the machine.
    const auto giveUp = std::chrono::steady_clock::now() + utils::testing::kPatience;
    // Both counts must be reached, as one side alone would not show the two running against each
    // other; the time limit ends the loop if either stalls.
    while ((received < 200 || rounds < 200) && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::yield();
    }
    stop = true;
  }
  EXPECT_EQ(misuse, 0);
  EXPECT_GE(rounds, 200);
  EXPECT_GE(received, 200);
}

// This bus outlives the test, so nothing may stay subscribed when it ends.
TEST(ServiceBus, ProcessWideFunctionsServeSlotZeroOnly) {
  CallLog log;
  auto a = std::make_shared<FakeSubscriber>("a", log, true, true);
  Subscribe(0, DisplayHelp, a);
  Subscribe(1, DisplayHelp, a);
  EXPECT_EQ(Names(SendServiceBusMessage(0, DisplayHelp, std::string("topic"))),
            std::vector<std::string>{"a"});
  const auto other = SendServiceBusMessage(1, DisplayHelp, std::string("topic"));
  EXPECT_FALSE(other.Received);
  EXPECT_TRUE(other.Responses.empty());
  InjectServiceBusMessage(0, DisplayHelp, std::string("later"));
  InjectServiceBusMessage(1, DisplayHelp, std::string("never"));
  a->ServiceBusProcessPending();
  // DisplayHelp is 133, which is 85 in hex.
  EXPECT_EQ(log.Entries().back(), "a Type: 85, Payload: later");
  // One sent and one injected message; the two for slot 1 left no trace.
  EXPECT_EQ(log.Entries().size(), 2u);
  Unsubscribe(0, a.get());
  EXPECT_FALSE(SendServiceBusMessage(0, DisplayHelp).Received);
  // Subscribed again so that removal by kind has an entry to take away.
  Subscribe(0, DisplayHelp, a);
  UnsubscribeType(0, DisplayHelp);
  EXPECT_FALSE(SendServiceBusMessage(0, DisplayHelp).Received);
  // Nothing subscribes to the write-protect query: the catalog gets no answer to read.
  EXPECT_TRUE(SendServiceBusMessage(0, DiskIIQueryWriteProtect, 0).Responses.empty());
}

}  // namespace
}  // namespace gq::servicebus
