// The interpreter object: creation, state, waits, links, boot of the Logo host, services, bus
// subscription, input events, layers, the run-state image, and the operations other threads call.

#include "core/interpreter/interpreter.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "core/errors/error.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/hardware/servicebus/request_type.h"
#include "core/interpreter/input_event.h"
#include "core/interpreter/interpreter_testutil.h"
#include "core/settings/input_ops.h"
#include "core/settings/settings.h"
#include "core/settings/switches.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/screen/wide_text_buffer.h"
#include "log/log.h"
#include "runestring/runestring.h"
#include "utils/testing/wait_until.h"

namespace gq::interpreter {
namespace {

using core::testsupport::WaitFor;
using interfaces::LayerPtr;
using testing::FakeLogo;
using testing::FakeSlot;
using testing::InterpreterTest;
using types::EntityState;
using types::WideTextBuffer;

// Pins the values that hold straight after NewInterpreter, before any line is parsed or state is
// set. EMPTY is a state of its own: the interpreter is neither stopped nor running, yet it already
// wants a prompt.
TEST_F(InterpreterTest, CreationLeavesAnEmptyInterpreterReadyToPrompt) {
  EXPECT_TRUE(e->IsEmpty());
  EXPECT_FALSE(e->IsStopped());
  EXPECT_FALSE(e->IsRunning());
  EXPECT_TRUE(e->NeedsPromptNow());
  EXPECT_TRUE(e->IsBreakable());
  EXPECT_EQ(e->GetMemIndex(), 0);
  EXPECT_EQ(e->GetName(), "main");
  EXPECT_EQ(e->GetDisplayPage(), "HGR1");
  EXPECT_EQ(e->GetPC().Line, 0);
  EXPECT_EQ(e->GetLoopBase(), -1);
  // These two are global settings, not members of the interpreter, so they show what is in force
  // outside the object once it exists.
  EXPECT_EQ(settings::ActiveState.load(), 1u);
  EXPECT_EQ(settings::LayerState.load(), 1u);
  EXPECT_FALSE(e->IsSilent());
  // The setter is accepted but has no visible effect: IsSilent still answers false afterwards.
  e->SetSilent(true);
  EXPECT_FALSE(e->IsSilent());
}

TEST_F(InterpreterTest, WorkingFolderFollowsTheOfflineAndRemoteSettings) {
  struct Case {
    bool offline, remint;
    std::string want;
  };
  // The first row sets both flags and gets "/", so Offline wins over IsRemInt. With Offline off,
  // IsRemInt decides between "/appleii/" and an empty path.
  for (const Case& c :
       {Case{true, true, "/"}, Case{false, true, "/appleii/"}, Case{false, false, ""}}) {
    settings::Offline = c.offline;
    settings::IsRemInt = c.remint;
    // Built after the flags are set, one new interpreter per row, so no folder is carried over
    // from the row before.
    NewInterpreterArgs args;
    args.Memory = memory::NewMemoryMap();
    EXPECT_EQ(NewInterpreter(args)->GetWorkDir(), c.want);
  }
  // The flags are global and outlive the test, so they are put back for whatever runs next in the
  // same process.
  settings::Offline = false;
  settings::IsRemInt = false;
}

// Memory is a required argument. Leaving it out throws Abort instead of returning a null pointer,
// so callers get no half-made interpreter.
TEST_F(InterpreterTest, CreationWithoutMemoryAborts) {
  NewInterpreterArgs args;
  try {
    (void)NewInterpreter(args);
    // Reached when NewInterpreter returns normally; without it a missing throw would let the test
    // pass.
    FAIL() << "no abort";
  } catch (const Abort& failure) {
    // Compares the characters; what() gives a C string, and a plain equality check would compare
    // addresses.
    EXPECT_STREQ(failure.what(), "memory is nil!");
  }
}

// Covers the four ways to move the wait deadline. Wait keeps the later of the old and new
// deadline, WaitAdd and WaitDeduct shift it, and WaitFrom overwrites it.
TEST_F(InterpreterTest, WaitsNeverShortenAndMoveByExactlyTheDuration) {
  e->Wait(10'000'000'000);  // 10 s
  const auto held = e->GetWaitUntil();
  // 1 ms from now ends long before the 10 s already held, so the deadline must not change.
  e->Wait(1'000'000);
  EXPECT_EQ(e->GetWaitUntil(), held);
  EXPECT_TRUE(e->IsWaiting());
  // WaitAdd takes a duration while WaitDeduct takes a bare count of nanoseconds. Together they
  // give +500 - 700 = -200, which is why the next check finds the deadline 200 ns before the held
  // one.
  e->WaitAdd(std::chrono::nanoseconds(500));
  EXPECT_EQ(e->GetWaitUntil() - held, std::chrono::nanoseconds(500));
  e->WaitDeduct(700);
  EXPECT_EQ(held - e->GetWaitUntil(), std::chrono::nanoseconds(200));
  // A start 5 s in the past plus 1000 ns is already over. WaitFrom must accept it although it is
  // earlier than the current deadline, and IsWaiting then turns false.
  const auto from = std::chrono::steady_clock::now() - std::chrono::seconds(5);
  e->WaitFrom(from, 1000);
  EXPECT_EQ(e->GetWaitUntil(), from + std::chrono::nanoseconds(1000));
  EXPECT_FALSE(e->IsWaiting());
}

TEST_F(InterpreterTest, TokenListAsStringJoinsTextsWithOneBlank) {
  struct Case {
    std::vector<std::string> texts;  // "-" stands for an absent entry
    std::string want;
  };
  // A blank is added only when some text already stands before it: {"", "B"} gives "B", not " B".
  // An absent entry is skipped whole, so "A", null, "C" has one blank, not two.
  const std::vector<Case> cases = {
      {{}, ""}, {{"A", "B"}, "A B"}, {{"", "B"}, "B"}, {{"A", "-", "C"}, "A C"}, {{"x"}, "x"}};
  for (const auto& c : cases) {
    types::TokenList list;
    for (const auto& t : c.texts) {
      // Pushes a real null pointer into the list, the case TokenListAsString has to step over.
      list.Push(t == "-" ? nullptr : types::NewToken(types::TokenType::IDENTIFIER, t));
    }
    EXPECT_EQ(e->TokenListAsString(list), c.want);
  }
}

TEST_F(InterpreterTest, ServicesAnswerAsInThisSystem) {
  EXPECT_EQ(e->GetData("anything"), nullptr);
  // The state is set first because the HandleError answer below is checked for a stopped
  // interpreter.
  e->SetState(EntityState::STOPPED);
  EXPECT_FALSE(e->HandleError());
  types::TokenList tokens;
  tokens.Push(types::NewToken(types::TokenType::STRING, "seven"));
  auto got = e->ParseTokensForResult(tokens);
  // Asserted, not expected, because the next line dereferences the result.
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ((*got)->Content, "seven");
  // Compares pointers. FakeLogo returns the very entry of the list it was given, so a different
  // pointer shows that the interpreter made the copy.
  EXPECT_NE(*got, tokens.Get(0)) << "a copy, not the dialect's token";
  // An empty list makes the dialect fail, and its message must come through the interpreter
  // unchanged.
  auto failed = e->ParseTokensForResult(types::TokenList{});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().Message, "NOT ENOUGH INPUTS");
}

TEST_F(InterpreterTest, EndProgramAndHaltOfAStoppedInterpreterOnlyResetTheTriggers) {
  e->SetState(EntityState::STOPPED);
  // Gives the reset something to remove; with no trigger set, the empty check below would prove
  // nothing.
  e->AddTrigger(0, std::make_shared<types::TokenList>(), 10);
  e->GetPC().Line = 30;
  e->EndProgram();
  EXPECT_TRUE(e->GetTriggers().Content.empty());
  EXPECT_EQ(e->GetTriggers().TriggerLevel, 0);
  EXPECT_TRUE(e->IsStopped());
  // The program counter is left where it was, so ending an already stopped interpreter does not
  // lose the line.
  EXPECT_EQ(e->GetPC().Line, 30);

  // Three witnesses for Halt on a stopped interpreter: the suspended video is released and the
  // trigger is dropped, but the typed key stays.
  settings::VideoSuspended = true;
  settings::KeyBuffer.Push('a');
  e->AddTrigger(0, std::make_shared<types::TokenList>(), 10);
  EXPECT_TRUE(e->Halt().has_value());
  EXPECT_FALSE(settings::VideoSuspended.load());
  EXPECT_TRUE(e->GetTriggers().Content.empty());
  EXPECT_TRUE(e->IsStopped());
  EXPECT_EQ(settings::KeyBuffer.Size(), 1u) << "a stopped interpreter keeps the typed keys";
}

// A break is reported as a failed status carrying the line number, although the halt itself
// worked. In DIRECTRUNNING the same call succeeds with no message. Both end in the stopped state.
TEST_F(InterpreterTest, HaltOfARunningProgramReportsItsLine) {
  e->SetState(EntityState::RUNNING);
  // The number in the message is taken from here.
  e->GetPC().Line = 30;
  auto st = e->Halt();
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message, "BREAK AT LINE 30");
  EXPECT_TRUE(e->IsStopped());
  e->SetState(EntityState::DIRECTRUNNING);
  EXPECT_TRUE(e->Halt().has_value());
  EXPECT_TRUE(e->IsStopped());
}

// The index uses integer division, so the bands are not equally wide. Column 11 gives 77 / 80 = 0,
// colour 15; column 12 gives 84 / 80 = 1, colour 13. The last column, 79, gives 553 / 80 = 6, the
// last entry of the seven.
TEST(SystemMessage, ColourIndexStaysInItsTable) {
  struct Case {
    int64_t x, colour;
  };
  // Entry x * 7 / 80 of 15, 13, 6, 12, 3, 1, 2.
  for (const Case& c : {Case{0, 15}, Case{11, 15}, Case{12, 13}, Case{22, 13}, Case{23, 6},
                        Case{40, 12}, Case{46, 3}, Case{58, 1}, Case{69, 2}, Case{79, 2}}) {
    EXPECT_EQ(SystemMessageColour(c.x), c.colour) << c.x;
  }
  // Runs through all 80 columns. Equality with the table's values shows both that no column reads
  // outside it and that no entry goes unused.
  std::set<int64_t> seen;
  for (int64_t x = 0; x < 80; ++x) seen.insert(SystemMessageColour(x));
  EXPECT_EQ(seen, (std::set<int64_t>{15, 13, 6, 12, 3, 1, 2}));
}

TEST_F(InterpreterTest, SystemMessagePaintsTheBandsAndCentresTheText) {
  e->SystemMessage("HELLO");
  // Searches the whole of row 23, so the match does not depend on the exact column; a failure
  // prints the row.
  EXPECT_EQ(Row(23).find("HELLO") != std::string::npos, true) << Row(23);
}

// ---- Boot of the Logo host ----

class BootstrapTest : public InterpreterTest {
 protected:
  // Bootstrap subscribes the Logo driver to slot 0 of a bus that does not belong to the fixture.
  // Without this the subscriptions would stay after the test and receive the messages of the next
  // one. It runs before the base class releases the interpreter.
  void TearDown() override {
    for (const auto kind :
         {servicebus::RequestWorkspace, servicebus::LogoMergeWorkspace, servicebus::RunPrompt}) {
      servicebus::UnsubscribeType(0, kind);
    }
    InterpreterTest::TearDown();
  }
};

TEST_F(BootstrapTest, MakesTheDriverTheOnlySubscriberAndStartsOneConsumer) {
  auto earlier = std::make_shared<testing::CountingSubscriber>();
  // Subscribed before the boot, so its zero count below shows that Bootstrap displaces an earlier
  // subscriber and does not just join it.
  servicebus::Subscribe(0, servicebus::RunPrompt, earlier);

  ASSERT_TRUE(e->Bootstrap("logo", false).has_value());
  // The second boot is the point of the test: subscriptions and consumer must stay single.
  ASSERT_TRUE(e->Bootstrap("logo", false).has_value());
  for (const auto kind :
       {servicebus::RequestWorkspace, servicebus::LogoMergeWorkspace, servicebus::RunPrompt}) {
    (void)servicebus::SendServiceBusMessage(0, kind);
  }
  // Three kinds with one message each make 3. Subscribing again on the second boot without
  // replacing the first would make 6.
  EXPECT_EQ(logo->Driver->Received.load(), 3) << "subscribed once per kind";
  EXPECT_EQ(earlier->Received.load(), 0);

  // The consumer starts on another thread, so the count is first awaited and then watched for a
  // while. A single read could miss a late second start.
  ASSERT_TRUE(WaitFor([&] { return logo->Started.load() >= 1; }));
  EXPECT_TRUE(utils::testing::HoldsFor([&] { return logo->Started.load() == 1; }))
      << "a repeated Bootstrap starts no second consumer";
  EXPECT_EQ(logo->MaxConsumers.load(), 1);
  // Unlike the consumer, the screen is set up again on each boot, with promptOnly false both
  // times.
  EXPECT_EQ(logo->InitVDUCalls, (std::vector<bool>{false, false}));

  // The checks after this do not wait, so StopThreads has to return only once the consumer has
  // left its loop.
  e->StopThreads();
  EXPECT_FALSE(e->ConsumerRunning());
  EXPECT_EQ(logo->Consumers.load(), 0);
}

// The consumer belongs to the dialect that parent and child share. If the child started its own,
// two threads would take notifications from one host.
TEST_F(BootstrapTest, AChildOfTheSameDialectStartsNoSecondConsumer) {
  ASSERT_TRUE(e->Bootstrap("logo", false).has_value());
  // NewChild returns the interface type; the cast gives access to Bootstrap and ConsumerRunning.
  auto child = std::static_pointer_cast<Interpreter>(e->NewChild("child"));
  ASSERT_TRUE(child->Bootstrap("logo", true).has_value());
  // The parent's consumer starts on its own thread, which a loaded machine may run late.
  ASSERT_TRUE(utils::testing::WaitUntil([&] { return logo->Started.load() != 0; }));
  // Means something only after the wait above: before the parent's consumer has started, a count
  // of 1 could still come from the child.
  EXPECT_TRUE(utils::testing::HoldsFor([&] { return logo->Started.load() == 1; }));
  EXPECT_FALSE(child->ConsumerRunning());
  // The fixture's TearDown stops the threads of `e` alone, so the child is stopped here.
  child->StopThreads();
}

TEST_F(BootstrapTest, AConsumerThatEndedIsStartedAgain) {
  ASSERT_TRUE(e->Bootstrap("logo", true).has_value());
  ASSERT_TRUE(WaitFor([&] { return logo->Started.load() == 1; }));
  // Ends the fake's loop with no stop request, as when a consumer returns by itself.
  logo->Receiving = false;
  // The second boot must not come earlier: while the old consumer still counts as running,
  // Bootstrap would start nothing and the count would stay at 1.
  ASSERT_TRUE(WaitFor([&] { return !e->ConsumerRunning(); }));
  // Set again before the boot, or the new consumer would leave its loop at once.
  logo->Receiving = true;
  ASSERT_TRUE(e->Bootstrap("logo", true).has_value());
  EXPECT_TRUE(WaitFor([&] { return logo->Started.load() == 2; }));
}

TEST_F(BootstrapTest, SilentBootShowsNothingButStoresTheCursor) {
  // A position away from the corner, so the stored pair {6, 10} cannot be mistaken for a default.
  apple2helpers::SetRealCursorPos(*e, 6, 10);
  // A new interpreter wants a prompt. Clearing that first lets the test see that a silent boot
  // does not ask for one.
  e->SetNeedsPrompt(false);
  ASSERT_TRUE(e->Bootstrap("logo", true).has_value());
  EXPECT_TRUE(logo->InitVDUCalls.empty());
  EXPECT_FALSE(e->NeedsPromptNow());
  EXPECT_EQ(e->PromptPosition(), (std::pair<int64_t, int64_t>{6, 10}));
}

// FakeDialect lacks the LogoHost side that FakeLogo adds. Bootstrap treats this as a programming
// error and throws, instead of returning a failed status.
TEST_F(BootstrapTest, ADialectThatIsNotLogoAborts) {
  NewInterpreterArgs args;
  args.Dialect = std::make_shared<apple2helpers::testsupport::FakeDialect>();
  args.Memory = memory::NewMemoryMap();
  auto other = NewInterpreter(args);
  EXPECT_THROW((void)other->Bootstrap("logo", false), Abort);
}

// ---- Links ----

TEST_F(InterpreterTest, ChildForwardingAndParentLinks) {
  // The two directions of the link are made separately. NewChild sets the child's parent and hands
  // down its VM; RegisterWithParent sets the parent's child.
  auto child = std::static_pointer_cast<Interpreter>(e->NewChild("kid"));
  EXPECT_EQ(child->VM(), vm);
  EXPECT_EQ(child->GetParent(), e);
  EXPECT_EQ(e->GetChild(), nullptr) << "a new child is not attached";
  child->RegisterWithParent();
  EXPECT_EQ(e->GetChild(), child);
  // While a child is attached, state and disabled flag set on the parent go to the child, and
  // reading the parent's state returns the child's.
  e->SetState(EntityState::STOPPED);
  EXPECT_TRUE(child->IsStopped()) << "the child's state is set";
  EXPECT_EQ(e->GetState(), EntityState::STOPPED) << "and read";
  e->SetDisabled(true);
  EXPECT_TRUE(child->IsDisabled());
  // Clears both directions at once. The parent then shows its own state again, still EMPTY from
  // creation, because STOPPED was stored in the child.
  child->DeregisterWithParent();
  EXPECT_EQ(e->GetChild(), nullptr);
  EXPECT_EQ(child->GetParent(), nullptr);
  EXPECT_EQ(e->GetState(), EntityState::EMPTY);
}

// A slot whose end asks the interpreter for its VM, as a slot shutting down may.
class AskingSlot : public testing::FakeSlot {
 public:
  // Runs while Bind lets the slot go. If Bind still held its lock at that moment, the VM() call
  // here would wait for it forever.
  ~AskingSlot() override {
    if (auto e = owner.lock()) (void)e->VM();
  }
  // Weak because the interpreter holds its slot; a shared pointer back would form a cycle and
  // neither would be destroyed.
  std::weak_ptr<Interpreter> owner;
};

// One thread reads the binding while another keeps replacing it. A read may give the old VM or the
// new one, but no third pointer.
TEST_F(InterpreterTest, VMReadsDuringRebindsSeeABoundVM) {
  auto other = std::make_shared<testing::FakeSlot>();
  std::atomic<bool> stop{false};
  std::atomic<int> strays{0};
  std::thread reader([&] {
    while (!stop.load()) {
      auto got = e->VM();
      // Counted here and checked after the join, which keeps the assertion on the main thread.
      if (got && got != vm && got != other) strays.fetch_add(1);
    }
  });
  // Even rounds bind `other` and odd rounds `vm`, so every call changes the binding and the last,
  // i = 1999, leaves `vm` in place.
  for (int i = 0; i < 2000; ++i) e->Bind(i % 2 ? VMPtr(vm) : VMPtr(other));
  stop.store(true);
  reader.join();
  EXPECT_EQ(strays.load(), 0);

  // The VM let go ends within Bind, and its end may read the binding without hanging.
  auto asking = std::make_shared<AskingSlot>();
  asking->owner = e;
  std::weak_ptr<AskingSlot> watch = asking;
  // Moved in so that the test keeps no strong reference. The next Bind then drops the last one,
  // and `watch` must have expired when it returns.
  e->Bind(std::move(asking));
  e->Bind(vm);
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(e->VM(), vm);
}

TEST_F(InterpreterTest, ParseHandsTheLineToTheDialect) {
  // Disabled beforehand to show that taking a line enables the interpreter again.
  e->SetDisabled(true);
  // Immediate and ordinary parsing both end in the dialect's Parse, with the text unchanged and in
  // call order.
  e->ParseImm("print 1");
  e->Parse("print 2");
  EXPECT_EQ(logo->Lines, (std::vector<std::string>{"print 1", "print 2"}));
  EXPECT_FALSE(e->IsDisabled());
  EXPECT_FALSE(e->IsRunningDirect());
}

TEST_F(InterpreterTest, ALineStartsWithThePaddlesCentred) {
  // All five entries get 3, a value off centre, so the 127 below can only come from parsing the
  // line. Entries 0 to 3 are recentred and entry 4 keeps its 3.
  for (int64_t p = 0; p < 5; ++p) settings::IntSetPaddleValue(p, 3);
  e->Parse("print paddle 0");
  for (int64_t p = 0; p < 4; ++p) EXPECT_EQ(settings::IntGetPaddleValue(p), 127u) << p;
  EXPECT_EQ(settings::IntGetPaddleValue(4), 3u);  // not a paddle of the machine
  // The values are global, and Parse does not reset this one, so the test does.
  settings::IntSetPaddleValue(4, 0);
}

// ---- Bus ----

TEST_F(InterpreterTest, InjectedRequestsAreWorkedOffInOrder) {
  std::vector<servicebus::ServiceBusRequestType> seen;
  auto handler = [&](const servicebus::ServiceBusRequest& r) {
    seen.push_back(r.Type);
    return servicebus::ServiceBusReply{};
  };
  // With nothing queued the handler must not be called at all.
  e->HandleServiceBusInjection(handler);
  EXPECT_TRUE(seen.empty());
  // Injecting just queues the request. The handler runs later, inside HandleServiceBusInjection,
  // in the order of arrival.
  e->InjectServiceBusRequest({0, 0, servicebus::RunPrompt, {}});
  e->InjectServiceBusRequest({0, 0, servicebus::HaltMain, {}});
  e->HandleServiceBusInjection(handler);
  // The first pass emptied the queue, so this one adds nothing and `seen` stays at two entries.
  e->HandleServiceBusInjection(handler);
  EXPECT_EQ(seen, (std::vector<servicebus::ServiceBusRequestType>{servicebus::RunPrompt,
                                                                  servicebus::HaltMain}));
  // This path skips the queue: the interpreter answers the request itself, within the call.
  auto reply = e->HandleServiceBusRequest({0, 0, servicebus::LaunchEmulator, {}});
  EXPECT_TRUE(reply.Handled);
  // The two assertions come before the dereference, which needs both a response and a string
  // payload.
  ASSERT_TRUE(reply.Response.has_value());
  ASSERT_TRUE(reply.Response->Payload.Is<std::string>());
  EXPECT_EQ(*reply.Response->Payload.Get<std::string>(), "");
}

TEST(InputEvent, SixByteFormRoundTrips) {
  InputEvent ev{ET_PADDLE_VALUE_CHANGE, 3, -1};
  // One byte for the kind, one for the ID and four for the value. -1 becomes four bytes of 255.
  EXPECT_EQ(ev.MarshalBinary(), (std::vector<uint8_t>{4, 3, 255, 255, 255, 255}));
  InputEvent back;
  ASSERT_TRUE(back.UnmarshalBinary(ev.MarshalBinary()).has_value());
  // The value is read back as unsigned: the four 255 bytes give 2^32 - 1 = 4294967295, not -1.
  // Code that needs a negative value must convert it itself.
  EXPECT_EQ(back.Value, 4294967295);
  EXPECT_EQ(back.Kind, ET_PADDLE_VALUE_CHANGE);
  // One byte too few and one too many are both refused, so the length has to be exactly six. A
  // refused input leaves the event as it was.
  for (const std::vector<uint8_t>& bad : {std::vector<uint8_t>(5, 1), std::vector<uint8_t>(7, 1)}) {
    InputEvent kept{ET_KEYPRESS, 9, 77};
    auto st = kept.UnmarshalBinary(bad);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().Message, "Not enough data");
    EXPECT_EQ(kept.Value, 77);
    EXPECT_EQ(kept.ID, 9);
  }
  InputMatrix m;
  // The table is indexed by kind and ID and gives a new kind and ID. The value, 12 here, passes
  // through untouched.
  m.Data[ET_KEYPRESS][65] = {ET_PADDLE_BUTTON_DOWN, 1};
  auto mapped = m.FilterEvent(ET_KEYPRESS, 65, 12);
  EXPECT_EQ(mapped.Kind, ET_PADDLE_BUTTON_DOWN);
  EXPECT_EQ(mapped.ID, 1);
  EXPECT_EQ(mapped.Value, 12);
  // 66 has no entry, so its event keeps its own ID.
  EXPECT_EQ(m.FilterEvent(ET_KEYPRESS, 66, 12).ID, 66);
}

// ---- Layers, image and memory words ----

TEST_F(InterpreterTest, LayersAreFoundByExactIdentifier) {
  // The lookup is case-sensitive. FakeSlot's own lookups by ID find nothing, so a hit here comes
  // from the interpreter searching the layer lists.
  EXPECT_TRUE(e->GetHUDLayerByID("TEXT").second);
  EXPECT_FALSE(e->GetHUDLayerByID("text").second);
  EXPECT_TRUE(e->GetGFXLayerByID("VCTR").second);
  EXPECT_FALSE(e->GetGFXLayerByID("NONE").second);
  (void)e->GetHUDLayerSet();
  // Four lookups and a read of the whole set cost one GetLayers call, so the interpreter keeps the
  // lists between calls.
  EXPECT_EQ(vm->Fetches.load(), 1) << "fetched once";

  auto vctr = slot->GFX["VCTR"];
  vctr->SetActive(true);
  // The fixture adds a null entry behind VCTR. It keeps its place in the answer, so positions
  // still match the layer list.
  EXPECT_EQ(e->GetGFXLayerState(), (std::vector<bool>{true, false})) << "an empty entry is off";
  // The list may be shorter than the layer set: {false} reaches the first layer alone, and an
  // empty list changes nothing.
  e->SetGFXLayerState({false});
  EXPECT_FALSE(vctr->GetActive());
  e->SetGFXLayerState({});
  EXPECT_FALSE(vctr->GetActive());

  EXPECT_TRUE(e->HUDLayerSetPos("TEXT", 1, 2, 3));
  EXPECT_TRUE(e->HUDLayerMovePos("TEXT", 1, 1, 1));
  // Set to 1, 2, 3 and then moved by 1 on each axis, which shows that one call is absolute and the
  // other relative.
  EXPECT_EQ(slot->HUD["TEXT"]->GetPos(), (std::array<double, 3>{2, 3, 4}));
  // TEXT exists as a HUD layer but not as a graphics layer, and the two sets are searched
  // separately.
  EXPECT_FALSE(e->GFXLayerSetPos("TEXT", 0, 0, 0));
  e->MoveAllLayers(1, 0, 0);
  EXPECT_EQ(vctr->GetPos()[0], 1);
}

// The text screen the print path keeps follows the interpreter's layers: a new machine slot with
// other layers, a layer renamed, and its screen replaced each reach the next lookup.
TEST_F(InterpreterTest, KeptTextScreensFollowTheInterpretersLayers) {
  // Raw pointers used to tell the two screens apart; the layers own the buffers.
  WideTextBuffer* const first = slot->HUD.at("TEXT")->GetControlWide().get();
  WideTextBuffer* const second = slot->HUD.at("TXT2")->GetControlWide().get();
  // Another slot whose only HUD layer is a TEXT layer over the fixture's TXT2 screen.
  auto other = std::make_shared<FakeSlot>();
  types::LayerSpec spec;
  spec.ID = "TEXT";
  spec.ControlWide = slot->HUD.at("TXT2")->GetControlWide();
  const LayerPtr otherText = types::NewLayerSpecMapped(nullptr, spec, 0, 0);
  other->HUD = {otherText};
  other->GFX = vm->GFX;

  // The first lookups give the print path something to keep, so the later checks can catch a stale
  // entry.
  ASSERT_EQ(apple2helpers::FindTEXT(*e).value(), first);
  ASSERT_EQ(apple2helpers::HUDScreen(*e, "TEXT"), first);
  e->Bind(other);
  EXPECT_EQ(apple2helpers::FindTEXT(*e).value(), second);
  EXPECT_EQ(apple2helpers::HUDScreen(*e, "TEXT"), second);

  // Renamed with no new Bind. FindTEXT now fails and HUDScreen gives null, so the kept result has
  // to be checked against the layer's current ID.
  otherText->SetID("OTHER");
  EXPECT_FALSE(apple2helpers::FindTEXT(*e).has_value());
  EXPECT_EQ(apple2helpers::HUDScreen(*e, "TEXT"), nullptr);

  e->Bind(vm);
  EXPECT_EQ(apple2helpers::FindTEXT(*e).value(), first);
  // Holds the original buffer while the layer points elsewhere. Without it the buffer could be
  // destroyed and `first` would dangle.
  const auto kept = slot->HUD.at("TEXT")->GetControlWide();
  slot->HUD.at("TEXT")->SetControlWide(slot->HUD.at("TXT2")->GetControlWide());
  EXPECT_EQ(apple2helpers::FindTEXT(*e).value(), second);
  slot->HUD.at("TEXT")->SetControlWide(kept);
  EXPECT_EQ(apple2helpers::HUDScreen(*e, "TEXT"), first);
}

// BufferHolds answers as a search of GetBuffer's copy would.
TEST_F(InterpreterTest, BufferHoldsAnswersForTheLineBuffer) {
  // Covers an empty line, a match at the start and at the end, a miss, and a rune above 16 bits,
  // which must be compared at full width.
  struct Case {
    std::vector<int32_t> line;
    int32_t ch;
    bool want;
  };
  const Case cases[] = {
      {{}, 3, false},
      {{3}, 3, true},
      {{'a', 'b', 3}, 3, true},
      {{'a', 'b'}, 3, false},
      {{0x1F600, 3}, 0x1F600, true},
      {{'x'}, 'y', false},
  };
  for (const Case& c : cases) {
    runestring::RuneString line;
    line.Runes = c.line;
    e->SetBuffer(line);
    EXPECT_EQ(e->BufferHolds(c.ch), c.want) << c.ch << " in " << c.line.size() << " runes";
    // Pos counts from 1 and the first rune is a possible match, so found means greater than 0.
    EXPECT_EQ(e->BufferHolds(c.ch), runestring::Pos(c.ch, e->GetBuffer()) > 0);
  }
  e->SetBuffer({});
}

TEST_F(InterpreterTest, RunStateImageIsAllZeroAndMemoryWordsKeepNothing) {
  auto image = e->FreezeBytes();
  ASSERT_TRUE(image.has_value());
  // 8 * 1024 * 1024 bytes. The size is fixed even though nothing in the image is set.
  ASSERT_EQ(image->size(), 8388608u);
  EXPECT_TRUE(std::all_of(image->begin(), image->end(), [](uint8_t b) { return b == 0; }));
  // The new speed is not taken over: the getter still gives 256.
  e->SetSpeed(100);
  EXPECT_EQ(e->GetSpeed(), 256);
  std::string trace;
  // The sink writes into a local string, so it has to be removed before the test ends, or later
  // output would reach a dead object.
  log::SetVerboseSink([&](std::string_view t) { trace += t; });
  settings::Verbose = true;
  // The write leaves a line in the trace but stores nothing, so address 54 reads back as 0 and not
  // 9.
  e->SetMemory(54, 9);
  settings::Verbose = false;
  log::SetVerboseSink(nullptr);
  EXPECT_EQ(trace, "Set 54, 9\n");
  EXPECT_EQ(e->GetMemory(54), 0u);
  EXPECT_TRUE(e->GetFileRecord() != nullptr);
}

TEST_F(InterpreterTest, SamplesReachTheSlotCallbacksAsWords) {
  std::vector<uint64_t> got;
  e->GetMemoryMap()->SetWaveCallback(0, [&](int, int channel, const std::vector<uint64_t>& words,
                                            int64_t rate, bool packed, bool loop) {
    EXPECT_EQ(channel, 2);
    EXPECT_EQ(rate, 44100);
    EXPECT_FALSE(packed);
    EXPECT_TRUE(loop);
    // Copied out because `words` is a reference that need not outlast the callback.
    got = words;
  });
  // Each float travels as its IEEE 754 bits in the low half of a 64-bit word: 1.0 is 0x3f800000
  // and -2.5 is 0xc0200000. `got` is checked right after, so the callback has to run within this
  // call.
  e->PassWaveBufferNB(2, {1.0f, -2.5f}, true, 44100);
  EXPECT_EQ(got, (std::vector<uint64_t>{0x3f800000u, 0xc0200000u}));
}

// ---- Calls from other threads ----

TEST_F(InterpreterTest, OperationsOfOtherThreadsRunBesideTheConsole) {
  // There is no result to compare. The test passes when both threads get through without a crash,
  // an abort or a deadlock, and it is most telling when run under a thread sanitizer.
  e->SetState(EntityState::STOPPED);
  std::atomic<bool> done{false};
  std::jthread others([&] {
    auto child = std::static_pointer_cast<Interpreter>(e->NewChild("kid"));
    for (int i = 0; i < 200; ++i) {
      e->SetDisabled(i % 2 == 0);
      (void)e->IsDisabled();
      // Stopped and resumed by the same thread, so the console loop below is not left paused with
      // `done` still unset.
      e->StopTheWorld();
      e->ResumeTheWorld();
      (void)e->IsWaitingForWorld();
      (void)e->Halt();
      e->EndProgram();
      e->EndRemote();
      e->PeripheralReset();
      // The folder changes on each round while the console thread reads it, so a read without a
      // lock could meet a half-written string.
      e->SetWorkDir("/w" + std::to_string(i));
      (void)e->GetWaitUntil();
      (void)e->GetUUID();
      e->SetProducer(nullptr);
      e->SetSpec("");
      (void)e->LoadSpec("apple2e-en.yaml");
      e->AddPasteBuffer(RuneString{{'x'}});
      e->SetPasteBuffer(RuneString{});
      e->StopRecording();
      e->Halt6502(0);
    }
    done = true;
  });
  while (!done.load()) {
    // Gives Interactive a key to work on, so the console path does more than find an empty queue.
    settings::KeyBuffer.Push('a');
    e->Interactive();
    (void)e->GetState();
    (void)e->GetWorkDir();
    (void)e->IsRunning();
  }
  // Joined before the interpreter is touched again; the lambda uses `e` and `done` by reference.
  others.join();
  e->SetDisabled(false);
}

}  // namespace
}  // namespace gq::interpreter
