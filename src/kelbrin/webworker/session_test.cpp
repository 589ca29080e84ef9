/*
 * Most tests send messages over the real service bus to a session whose writer is a Recorder
 * instead of a browser, then compare the decoded events. The bus and the settings are shared by
 * the whole process, so the fixture resets the settings it relies on before each test and removes
 * the subscriptions afterwards. Delivery happens on the sending thread, which lets those tests
 * check at once; the text mirror writes from its own thread and has to be waited for. The envelope
 * and base64 tests need neither bus nor session.
 */
#include "kelbrin/webworker/session.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "core/hardware/servicebus/payloads.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "kelbrin/webworker/base64.h"
#include "kelbrin/webworker/envelope.h"

namespace gq::webworker {
namespace {
namespace sb = servicebus;

// The events a session wrote, decoded: type and the packet.
struct Sent {
  std::string Type;
  // The parsed eventData, which holds "data" and, for typed packets, "type".
  ordered_json Packet;
};

// The mutex is needed because the mirror's thread writes while the test's thread reads. The writer
// captures this object's address, so a Recorder must outlive any session that may still write to
// it.
class Recorder {
 public:
  MessageWriter Writer() {
    return [this](const std::string& text) {
      std::lock_guard hold(mutex_);
      raw_.push_back(text);
      changed_.notify_all();
      return true;
    };
  }
  std::vector<Sent> Events() {
    std::lock_guard hold(mutex_);
    std::vector<Sent> out;
    for (const auto& text : raw_) {
      auto m = DecodeEnvelope(text);
      EXPECT_TRUE(m);
      EXPECT_TRUE(m->EventData.is_string());
      // The event data is JSON inside a JSON string, so it takes a second parse after the
      // envelope's.
      out.push_back({m->EventType, ordered_json::parse(m->EventData.get<std::string>())});
    }
    return out;
  }
  std::vector<std::string> Raw() {
    std::lock_guard hold(mutex_);
    return raw_;
  }
  bool WaitFor(size_t n) {
    std::unique_lock hold(mutex_);
    // The condition is tested before waiting, so messages that came earlier count. The result is
    // false when fewer than n have arrived after five seconds.
    return changed_.wait_for(hold, std::chrono::seconds(5), [&] { return raw_.size() >= n; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> raw_;
};

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These values are set before the session exists, so what an earlier test left behind can't
    // alter the events.
    settings::WASMProjectDescription.Set("Describe your project here!!");
    settings::WASMProjectCreators.Set({});
    settings::SuppressLogoUpdateAll.store(false);
    session_ = NewSessionManager(rec_.Writer());
  }
  void TearDown() override {
    // Without this the bus would still have this test's session as a subscriber when the next test
    // starts.
    for (auto kind : SessionKinds()) sb::UnsubscribeType(0, kind);
  }
  // Declared before the session so that it is destroyed after it; the session's writer points into
  // it.
  Recorder rec_;
  std::shared_ptr<SessionManager> session_;
};

TEST(Envelope, KeysInOrderAndDataIsAJsonString) {
  // The whole text is compared, which pins the key order as well as the escaped quotes inside
  // eventData.
  EXPECT_EQ(
      EncodeEvent("general-success", "T"),
      R"({"eventType":"general-success","eventData":"{\"type\":1,\"data\":\"T\"}","eventId":0})");
  // Untyped packets leave "type" out; an empty text is still written.
  EXPECT_EQ(EncodeEvent("x", "", false),
            R"({"eventType":"x","eventData":"{\"data\":\"\"}","eventId":0})");
}

TEST(Envelope, AngleBracketsAndAmpersandAreEscaped) {
  const std::string text = EncodeEvent("general-error", "<a & b>");
  // The raw text must hold none of the three characters, while the decoded data further down must
  // still equal the input, so the escaping loses nothing.
  EXPECT_EQ(text.find('<'), std::string::npos);
  EXPECT_EQ(text.find('>'), std::string::npos);
  EXPECT_EQ(text.find('&'), std::string::npos);
  auto m = DecodeEnvelope(text);
  ASSERT_TRUE(m);
  EXPECT_EQ(ordered_json::parse(m->EventData.get<std::string>())["data"], "<a & b>");
  // Invalid UTF-8 cannot be serialised: nothing is made.
  EXPECT_EQ(EncodeEvent("general-error", std::string("\xff\xfe")), "");
}

TEST(Envelope, DecodesIncomingMessages) {
  struct Case {
    const char* text;
    bool ok;
    const char* type;
    double id;
  };
  // A fractional id is kept as 3.9, while a missing id or one given as a string counts as 0. A
  // type that isn't a string, a top-level array and text that isn't JSON are refused.
  const Case cases[] = {
      {R"({"eventType":"pause-cont","eventData":{"a":1},"eventId":3.9})", true, "pause-cont", 3.9},
      {R"({"eventType":"x"})", true, "x", 0},
      {R"({"eventType":"x","eventId":"7"})", true, "x", 0},
      {R"({"eventType":5})", false, "", 0},
      {R"([1,2])", false, "", 0},
      {"not json", false, "", 0},
  };
  for (const auto& c : cases) {
    auto m = DecodeEnvelope(c.text);
    EXPECT_EQ(m.has_value(), c.ok) << c.text;
    // Refused rows have nothing to compare; their type and id are only fillers.
    if (!m) continue;
    EXPECT_EQ(m->EventType, c.type);
    EXPECT_EQ(m->EventID, c.id);
  }
}

// Nested eventData: up to the bound it decodes; deeper it is no envelope, and the deepest is
// refused without a native stack as deep as the message.
TEST(Envelope, DeepNestingIsNoEnvelope) {
  // The envelope's own object is one level too, so an array depth of kMaxEnvelopeDepth - 1 just
  // reaches the bound and kMaxEnvelopeDepth passes it.
  auto nested = [](size_t depth) {
    return R"({"eventType":"logo-command","eventData":)" + std::string(depth, '[') +
           std::string(depth, ']') + R"(,"eventId":1})";
  };
  struct Case {
    size_t depth;
    bool ok;
  };
  for (const Case c : {Case{1, true}, Case{kMaxEnvelopeDepth - 1, true},
                       Case{kMaxEnvelopeDepth, false}, Case{150'000, false}}) {
    auto m = DecodeEnvelope(nested(c.depth));
    EXPECT_EQ(m.has_value(), c.ok) << c.depth;
    if (m) EXPECT_EQ(m->EventType, "logo-command");
  }
  // The same depth again with objects in place of arrays, so that both kinds of nesting are shown
  // to be bounded.
  std::string objects = R"({"eventType":"x","eventData":)";
  for (int i = 0; i < 150'000; ++i) objects += R"({"a":)";
  objects += "1" + std::string(150'000, '}') + "}";
  EXPECT_FALSE(DecodeEnvelope(objects));
  // Three nested arrays fail with a bound of 2 and pass with 3, so the bound itself is still
  // allowed.
  EXPECT_FALSE(ParseBoundedJson("[[[1]]]", 2));
  EXPECT_TRUE(ParseBoundedJson("[[[1]]]", 3));
}

TEST(Base64, RoundTripKeepsPadding) {
  struct Case {
    std::vector<uint8_t> bytes;
    const char* text;
  };
  // One, two and three bytes give two, one and no padding signs. The last row yields both "/" and
  // "+", which fixes the standard alphabet and not the one for web addresses.
  const Case cases[] = {{{}, ""},
                        {{'a'}, "YQ=="},
                        {{'a', 'b'}, "YWI="},
                        {{'a', 'b', 'c'}, "YWJj"},
                        {{0, 0xff, 0xfe, 0x80}, "AP/+gA=="}};
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Encode(c.bytes), c.text);
    auto d = Base64Decode(c.text);
    EXPECT_EQ(d.Error, "");
    EXPECT_EQ(d.Bytes, c.bytes);
  }
}

TEST(Base64, ErrorsKeepWhatDecodedBefore) {
  struct Case {
    const char* text;
    std::vector<uint8_t> before;
  };
  // Whole groups before the error survive: "YWJjYQ" keeps "abc" and drops the unpadded rest. Text
  // after padding is an error too, and "Y===" has a single character, whose six bits can't fill a
  // byte.
  const Case cases[] = {{"%%%", {}},
                        {"YWJj%%%%", {'a', 'b', 'c'}},
                        {"YWJjYQ", {'a', 'b', 'c'}},
                        {"YQ==YQ==", {'a'}},
                        {"Y===", {}}};
  for (const auto& c : cases) {
    auto d = Base64Decode(c.text);
    EXPECT_NE(d.Error, "") << c.text;
    EXPECT_EQ(d.Bytes, c.before) << c.text;
  }
}

TEST_F(SessionTest, EventTable) {
  struct Case {
    sb::ServiceBusRequestType kind;
    sb::PayloadValue payload;
    const char* type;
    ordered_json data;
  };
  // Its two data bytes are expected as "YWI=" in the event.
  sb::FileDownloadDetails file{"a.png", "image/png", {'a', 'b'}, "print"};
  const Case cases[] = {
      {sb::RequestOpenURL, std::string("http://x"), "open-url", "http://x"},
      {sb::UpdateProjectName, std::string("p"), "update-project-name", "p"},
      {sb::LogoParseError, sb::LogoErrorDetails{2, 3, "bad"}, "logo-parse-error",
       ordered_json{{"line", 2}, {"column", 3}, {"message", "bad"}}},
      {sb::GQUICommand, std::string("show-overlay"), "ui-command", "show-overlay"},
      {sb::PauseContState, true, "set-pause-state", true},
      {sb::PauseContState, false, "set-pause-state", false},
      {sb::GeneralError, std::string("e"), "general-error", "e"},
      {sb::GeneralSuccess, std::string("T"), "general-success", "T"},
      {sb::DisplayHelp, std::string("@<b>fd</b>"), "set-help-text", "<b>fd</b>"},
      {sb::DisplayHelp, std::string("@"), "set-help-text", ""},
      {sb::DisplayHelp, std::string(""), "set-tooltip", ""},
      {sb::DisplayHelp, std::string("tip"), "set-tooltip", "tip"},
      {sb::SendProjectCreator, std::string("ann"), "update-project-creator", "ann"},
      {sb::MainExecComplete, sb::PayloadValue(), "main-exec-complete", ""},
      {sb::LogoDictionary, sb::LogoDictionaryData{{"fd"}, {"sum"}}, "logo-dictionary",
       ordered_json{{"builtins", {"fd"}}, {"functions", {"sum"}}}},
      {sb::SetVisibleBounds, sb::VisibleBoundsRequest{1, 2, 3, 4, "n"}, "set-visible-bounds",
       ordered_json{{"x0", 1}, {"y0", 2}, {"x1", 3}, {"y1", 4}, {"name", "n"}}},
      {sb::FileDownload, file, "file-download",
       ordered_json{
           {"name", "a.png"}, {"type", "image/png"}, {"data", "YWI="}, {"action", "print"}}},
      {sb::FileDownload, sb::FileDownloadDetails{}, "file-download",
       ordered_json{{"name", ""}, {"type", ""}, {"data", ""}, {"action", ""}}},
      {sb::FormRequest, sb::WebFormRequest{"id1", "Name?", {"a"}, {}}, "form-request",
       ordered_json{{"requestId", "id1"}, {"prompt", "Name?"}, {"labels", {"a"}}}},
  };
  for (const auto& c : cases) {
    // Each row must add exactly one event to those already recorded, so both a lost and a doubled
    // event fail.
    const size_t before = rec_.Raw().size();
    auto result = sb::SendServiceBusMessage(0, c.kind, c.payload);
    // Received tells that the bus found a subscriber; SessionNone below covers the opposite.
    EXPECT_TRUE(result.Received);
    auto events = rec_.Events();
    // This has to be an assertion that stops the test, because back() on an empty list is
    // undefined.
    ASSERT_EQ(events.size(), before + 1) << c.type;
    EXPECT_EQ(events.back().Type, c.type);
    EXPECT_EQ(events.back().Packet["type"], 1) << c.type;
    EXPECT_EQ(events.back().Packet["data"], c.data) << c.type;
  }
}

TEST_F(SessionTest, WrongPayloadsSendNothing) {
  // Each payload has a type its handler doesn't ask for: the text "true" is no bool, a single
  // string is no list of lines, and bare bytes are no download record.
  const std::pair<sb::ServiceBusRequestType, sb::PayloadValue> cases[] = {
      {sb::GeneralError, 5},
      {sb::GeneralSuccess, sb::PayloadValue()},
      {sb::PauseContState, std::string("true")},
      {sb::LogoUpdateAll, std::string("to a")},
      {sb::LogoParseError, std::string("x")},
      {sb::FileDownload, std::vector<uint8_t>{1}},
      {sb::ScreenShot, 3},
  };
  for (const auto& [kind, payload] : cases) (void)sb::SendServiceBusMessage(0, kind, payload);
  // The handlers have already run on this thread, so an empty record here is final and needs no
  // waiting.
  EXPECT_TRUE(rec_.Raw().empty());
}

TEST_F(SessionTest, ScreenShotNamesTheServersAddress) {
  (void)sb::SendServiceBusMessage(0, sb::ScreenShot, std::string("x"));
  // Both sessions write to the same recorder, but this one takes the kinds over, so the second
  // message is answered with its address alone.
  auto other = NewSessionManager(rec_.Writer(), "127.0.0.1:4242");
  (void)sb::SendServiceBusMessage(0, sb::ScreenShot, std::string("x"));
  auto events = rec_.Events();
  ASSERT_EQ(events.size(), 2u);
  const std::string first = events[0].Packet["data"], second = events[1].Packet["data"];
  EXPECT_TRUE(first.starts_with("http://localhost:1967/screen?")) << first;
  EXPECT_TRUE(second.starts_with("http://127.0.0.1:4242/screen?")) << second;
  // At least 16 digits must follow the question mark. A time in nanoseconds has 19 today, while
  // one in seconds or milliseconds, with 10 or 13, would fail.
  EXPECT_GT(first.size(), std::string("http://localhost:1967/screen?").size() + 15);
}

TEST_F(SessionTest, WorkspaceStepsTrimTheDescriptionAndSendFourEvents) {
  // The bar between the words must survive while those at the ends go.
  settings::WASMProjectDescription.Set("| my | project |\n");
  settings::WASMProjectCreators.Set({"ann", "bob"});
  const std::vector<std::string> lines = {"to a", "end"};
  (void)sb::SendServiceBusMessage(0, sb::LogoUpdateAllSave, lines);
  auto events = rec_.Events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].Type, "logo-update-all");
  EXPECT_EQ(events[0].Packet["data"], "to a\nend");
  EXPECT_EQ(events[1].Type, "logo-update-creator");
  EXPECT_EQ(events[1].Packet["data"], "ann bob");
  EXPECT_EQ(events[2].Type, "logo-update-description");
  EXPECT_EQ(events[2].Packet["data"], "my | project");
  EXPECT_EQ(events[3].Type, "revert-point");
  EXPECT_EQ(events[3].Packet["data"], "");
  // The trimmed text must also have replaced the setting, not just gone out in the event.
  EXPECT_EQ(settings::WASMProjectDescription.Get(), "my | project");

  (void)sb::SendServiceBusMessage(0, sb::WorkspaceRestorePos, std::vector<std::string>{});
  events = rec_.Events();
  // Four more events: the cursor one comes first and there is no revert point. An empty list of
  // lines still sends its text, as an empty string.
  ASSERT_EQ(events.size(), 8u);
  EXPECT_EQ(events[4].Type, "restore-cursor");
  EXPECT_EQ(events[5].Type, "logo-update-all");
  EXPECT_EQ(events[5].Packet["data"], "");
  EXPECT_EQ(events[7].Type, "logo-update-description");

  (void)sb::SendServiceBusMessage(0, sb::LogoUpdateAll, lines);
  // The plain update has neither the cursor event nor the revert point, so it adds three: 8 + 3 =
  // 11.
  EXPECT_EQ(rec_.Raw().size(), 11u);
}

TEST_F(SessionTest, SuppressedWorkspaceUpdatesAreHandledAndDropped) {
  settings::SuppressLogoUpdateAll.store(true);
  // The handler is called directly because the test needs the reply's Handled flag.
  auto reply = session_->HandleServiceBusRequest(
      {0, 0, sb::LogoUpdateAll, std::vector<std::string>{"to a"}});
  settings::SuppressLogoUpdateAll.store(false);
  EXPECT_TRUE(reply.Handled);
  EXPECT_TRUE(rec_.Raw().empty());
  reply = session_->HandleServiceBusRequest({0, 0, sb::GeneralError, std::string("e")});
  // An event that was sent is reported as not handled; only the suppressed update gives true.
  EXPECT_FALSE(reply.Handled);
}

TEST_F(SessionTest, TheNewestSessionTakesTheKinds) {
  Recorder later;
  auto second = NewSessionManager(later.Writer());
  (void)sb::SendServiceBusMessage(0, sb::GeneralError, std::string("e"));
  // Creating the second session is enough to silence the first, with no CurrentSession involved.
  EXPECT_TRUE(rec_.Raw().empty());
  EXPECT_EQ(later.Raw().size(), 1u);
}

TEST_F(SessionTest, AnEarlierSessionIsToldItWasSupersededAndTakesOverWhenTheLaterEnds) {
  CurrentSession current;
  current.Set(session_);
  Recorder later, latest;
  auto second = NewSessionManager(later.Writer());
  current.Set(second);
  // The notice comes from Set. Creating the second session had already moved the kinds but told
  // the first one nothing.
  ASSERT_EQ(rec_.Events().size(), 1u);
  EXPECT_EQ(rec_.Events()[0].Type, "session-state");
  EXPECT_EQ(rec_.Events()[0].Packet["data"], "superseded");

  // The later one ends: the earlier takes the kinds back and hears the bus again.
  second->Running.store(false);
  current.ClearIf(second.get());
  // The earlier session was waiting as a weak pointer; it can return because the fixture still
  // owns it.
  EXPECT_EQ(current.Get(), session_);
  ASSERT_EQ(rec_.Events().size(), 2u);
  EXPECT_EQ(rec_.Events()[1].Packet["data"], "connected");
  (void)sb::SendServiceBusMessage(0, sb::GeneralError, std::string("e"));
  ASSERT_EQ(rec_.Events().size(), 3u);
  EXPECT_EQ(rec_.Events()[2].Type, "general-error");
  // The later session was neither replaced while running nor brought back, so it got no notice,
  // and the error went to the other one.
  EXPECT_EQ(later.Events().size(), 0u);

  // A waiting session that ended first is skipped; none left clears the current one.
  auto third = NewSessionManager(latest.Writer());
  current.Set(third);
  session_->Running.store(false);
  // This session is waiting and not current, so the call only removes it from the queue and the
  // third stays.
  current.ClearIf(session_.get());
  EXPECT_EQ(current.Get(), third);
  third->Running.store(false);
  current.ClearIf(third.get());
  // The queue is empty by now, so nobody takes over.
  EXPECT_EQ(current.Get(), nullptr);
  for (const auto& e : latest.Events()) EXPECT_NE(e.Type, "session-state");
}

TEST(SessionNone, NoSessionNoEvent) {
  // There is no fixture here, so the test clears the kinds itself and doesn't depend on what ran
  // before.
  for (auto kind : SessionKinds()) sb::UnsubscribeType(0, kind);
  auto result = sb::SendServiceBusMessage(0, sb::GeneralError, std::string("e"));
  EXPECT_FALSE(result.Received);
}

TEST_F(SessionTest, TextMirrorSendsOnlyChangesToTheCurrentSession) {
  CurrentSession current;
  // Guards the queue and the counter, which the mirror's thread uses through take.
  std::mutex mutex;
  std::vector<settings::TextUpdateTable> pending;
  int takes = 0;
  auto take = [&]() -> std::optional<settings::TextUpdateTable> {
    std::lock_guard hold(mutex);
    // Counts the rounds that found a running session, since the mirror doesn't call this without
    // one.
    ++takes;
    if (pending.empty()) return std::nullopt;
    auto t = pending.front();
    pending.erase(pending.begin());
    return t;
  };
  // Declared after everything its thread uses, so it is destroyed, and its thread joined, before
  // any of that goes away.
  TextMirror mirror(current, std::chrono::milliseconds(1), take);
  {
    std::lock_guard hold(mutex);
    pending.push_back({{"TEXT", {{12, {1, 2}}}}});
  }
  // No session yet: the table waits.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // About twenty intervals have passed. The mirror looks for a session before it takes a table, so
  // the table is still queued.
  EXPECT_TRUE(rec_.Raw().empty());
  current.Set(session_);
  ASSERT_TRUE(rec_.WaitFor(1));
  auto events = rec_.Events();
  EXPECT_EQ(events[0].Type, "textbuffer-response");
  // RefreshText sends untyped packets, unlike the bus events.
  EXPECT_FALSE(events[0].Packet.contains("type"));
  EXPECT_EQ(events[0].Packet["data"], (ordered_json{{"TEXT", {{"12", {1, 2}}}}}));
  // Rounds without a change send nothing.
  const int seen = [&] {
    std::lock_guard hold(mutex);
    return takes;
  }();
  // Waiting for five more takes proves that rounds really ran and found nothing; a fixed sleep
  // would prove less on a slow machine.
  while ([&] {
    std::lock_guard hold(mutex);
    return takes < seen + 5;
  }())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(rec_.Raw().size(), 1u);
  // A session that has ended gets nothing and the table waits for the next one.
  session_->Running.store(false);
  {
    std::lock_guard hold(mutex);
    pending.push_back({{"TEXT", {{1, {3, 0}}}}});
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(rec_.Raw().size(), 1u);
  // This lock is declared after the mirror and so released before the mirror's destructor joins;
  // the thread could otherwise block in take forever.
  std::lock_guard hold(mutex);
  // The table was left in the queue, not taken and dropped.
  EXPECT_EQ(pending.size(), 1u);
}

}  // namespace
}  // namespace gq::webworker
