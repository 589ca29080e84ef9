#include <gtest/gtest.h>

#include <functional>

#include "api/client.h"
#include "api/testing/fake_service.h"
#include "core/settings/network.h"
#include "core/settings/text.h"
#include "server/chatapi/chatApi.pb.h"
#include "server/forumapi/forumApi.pb.h"
#include "server/remoteapi/remoteApi.pb.h"
#include "utils/testing/wait_until.h"

namespace gq::api {
namespace {

using namespace std::chrono_literals;
using testsupport::FakeService;
using utils::testing::WaitUntil;

const std::string kMsgSession(32, 'M');

template <class T>
Result<std::string> Text(const Result<T>& r) {
  if (!r) return std::unexpected(r.error());
  return r->ShortDebugString();
}

std::string Encoded(const google::protobuf::Message& m) {
  std::string out;
  m.SerializeToString(&out);
  return out;
}

struct Row {
  std::string name;
  std::function<Result<std::string>(Client&)> call;
  std::string request;   // the request id
  std::string encoding;  // what follows the session
  std::string reply;     // the reply id
  bool caught;
  bool fixedError;  // an ERR gives "i/o error"
};

std::vector<Row> Rows() {
  chatapi::FetchMessagesRequest fkm;
  fkm.set_chat_id(3);
  fkm.set_count(-1);  // the low 32 bits of the count
  chatapi::PostChatMessageRequest pkm;
  pkm.set_chat_id(3);
  pkm.set_message("hi");
  pkm.set_isaction(true);
  chatapi::JoinChatRequest jkr;
  jkr.set_chat_id(3);
  chatapi::LeaveChatRequest lkr;
  lkr.set_chat_id(3);
  chatapi::UpdateTopicRequest ckt;
  ckt.set_chat_id(3);
  ckt.set_topic("t");
  forumapi::FetchMessagesRequest ffm;
  ffm.set_forum_id(4);
  ffm.set_parent_id(5);
  forumapi::FetchUnreadMessagesRequest ffu;
  ffu.set_forum_id(4);
  forumapi::PostMessageRequest fpm;
  fpm.set_forum_id(4);
  fpm.set_parent_id(5);
  fpm.set_subject("s");
  fpm.set_body("b");
  forumapi::FetchMessageRequest fms;
  fms.set_forum_id(4);
  fms.set_message_id(6);
  forumapi::MarkMessageRequest fmr;
  fmr.set_forum_id(4);
  fmr.set_message_id(6);
  forumapi::SearchForumRequest fsq;
  fsq.set_forum_id(4);
  fsq.set_search_term("q");
  remoteapi::RemoteStatusRequest rsr;
  rsr.mutable_status()->set_host("h");

  return {
      {"FetchChatMessages", [](Client& c) { return Text(c.FetchChatMessages(3, 0x1FFFFFFFFLL)); },
       "FKM", Encoded(fkm), "FKM", true, false},
      {"FetchChats", [](Client& c) { return Text(c.FetchChats()); }, "FKL", "", "FKL", true, false},
      {"PostChatMessage", [](Client& c) { return Text(c.PostChatMessage(3, "hi", true)); }, "PKM",
       Encoded(pkm), "PKM", true, false},
      {"JoinChat", [](Client& c) { return Text(c.JoinChat(3)); }, "JKR", Encoded(jkr), "JKR", true,
       false},
      {"LeaveChat", [](Client& c) { return Text(c.LeaveChat(3)); }, "LKR", Encoded(lkr), "LKR",
       true, false},
      {"AwayChat", [](Client& c) { return Text(c.AwayChat(3)); }, "SKA", Encoded(lkr), "SKA", true,
       false},
      {"ChangeChatTopic", [](Client& c) { return Text(c.ChangeChatTopic(3, "t")); }, "CKT",
       Encoded(ckt), "CKT", false, false},
      {"FetchForumMessages", [](Client& c) { return Text(c.FetchForumMessages(4, 5)); }, "FFM",
       Encoded(ffm), "FMR", false, true},
      {"FetchForums", [](Client& c) { return Text(c.FetchForums()); }, "FFF", "", "FFR", false,
       true},
      {"FetchForumUnread", [](Client& c) { return Text(c.FetchForumUnread(4)); }, "FFU",
       Encoded(ffu), "FUR", false, true},
      {"PostMessage", [](Client& c) { return Text(c.PostMessage(4, 5, "s", "b")); }, "FPM",
       Encoded(fpm), "FPR", false, false},
      {"FetchMessage", [](Client& c) { return Text(c.FetchMessage(4, 6)); }, "FMS", Encoded(fms),
       "FSR", false, true},
      {"MarkMessageRead", [](Client& c) { return Text(c.MarkMessageRead(4, 6)); }, "FMR",
       Encoded(fmr), "FRR", false, true},
      {"SearchForumMessages", [](Client& c) { return Text(c.SearchForumMessages(4, "q")); }, "FSQ",
       Encoded(fsq), "FSR", false, true},
      {"FetchForumsWithNewActivity", [](Client& c) { return Text(c.FetchForumsWithNewActivity()); },
       "FNA", "", "FNA", true, false},
      {"ReportStatus", [rsr](Client& c) { return Text(c.ReportStatus(rsr)); }, "RSR", Encoded(rsr),
       "RSR", true, false},
      {"RequestRemoteList", [](Client& c) { return Text(c.RequestRemoteList()); }, "RLR", "", "RLR",
       true, false},
  };
}

class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    Timings t;
    t.Reply = 2s;
    t.Caught = 2s;
    t.Transport.ClosePause = 10ms;
    t.Transport.AfterConnect = 1ms;
    SetDefaultTimings(t);
    settings::APIInitialSession.Set(kMsgSession);
    client = New("127.0.0.1", service.PortText());
    ASSERT_TRUE(client->Attach("tester"));
  }
  void TearDown() override {
    client.reset();
    SetDefaultTimings({});
    settings::APIInitialSession.Set("");
  }

  FakeService service;
  std::shared_ptr<Client> client;
};

TEST_F(Messages, EachOperationSendsItsRequestAndDecodesItsReply) {
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 17u);
  chatapi::LeaveChatResponse answer;  // a payload every reply message reads (field 2 = 7)
  answer.set_chat_id(7);
  for (const Row& r : rows) service.Reply(r.request, {r.reply, Encoded(answer), true});
  for (const Row& r : rows) {
    auto got = r.call(*client);
    ASSERT_TRUE(got) << r.name << ": " << got.error().Message;
    auto sent = service.ReceivedWithID(r.request);
    ASSERT_FALSE(sent.empty()) << r.name;
    EXPECT_TRUE(sent.back().Binary) << r.name;
    EXPECT_EQ(sent.back().Payload, kMsgSession + r.encoding) << r.name;
  }
  // An empty reply decodes to defaults; an undecodable one is the decoder's error.
  service.Reply("LKR", {"LKR", "", true});
  EXPECT_EQ(client->LeaveChat(1)->chat_id(), 0);
  service.Reply("LKR", {"LKR", "\x12\x05x", true});
  auto bad = client->LeaveChat(1);
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().Message.find("chatapi.LeaveChatResponse"), std::string::npos);
  service.Reply("LKR", {"LKR", std::string("\x10\x07", 2), true});
  EXPECT_EQ(client->LeaveChat(1)->chat_id(), 7);
}

TEST_F(Messages, ErrorRepliesAndStrayBundlesFollowTheWaitKind) {
  const auto rows = Rows();
  for (const Row& r : rows) service.Reply(r.request, {"ERR", "nope", true});
  for (const Row& r : rows) {
    auto got = r.call(*client);
    ASSERT_FALSE(got) << r.name;
    EXPECT_EQ(got.error().Message, r.fixedError ? "i/o error" : "nope") << r.name;
  }
  service.Reply("FKL", {"ERR", "", true});
  auto empty = client->FetchChats();
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Message, "");

  // A stray bundle first: a caught wait takes only its own id, a queued wait the next bundle.
  for (const Row& r : rows) {
    service.Replies(r.request, {{"XYZ", "", true}, {r.reply, "", true}});
    auto got = r.call(*client);
    if (r.caught) {
      EXPECT_TRUE(got) << r.name;
    } else {
      ASSERT_FALSE(got) << r.name;
      EXPECT_EQ(got.error().Message, "Unexpected message") << r.name;
      // The row's own reply comes after the wait ended: once it is in, the next send drops it
      // as stale, instead of a later row's wait taking it for its answer.
      ASSERT_TRUE(WaitUntil([&] { return client->GetDT()->Incoming.Size() > 0; })) << r.name;
    }
  }
}

TEST_F(Messages, NothingIsSentWithoutATransportOrWithBadText) {
  auto bare = New("127.0.0.1", service.PortText());
  for (const Row& r : Rows()) {
    auto got = r.call(*bare);
    ASSERT_FALSE(got) << r.name;
    EXPECT_EQ(got.error().Message, "Not connected") << r.name;
  }
  EXPECT_EQ(service.Connections(), 1);  // only the fixture's client

  const std::size_t before = service.Received().size();
  EXPECT_FALSE(client->ChangeChatTopic(1, "bad \xff text"));
  EXPECT_FALSE(client->PostChatMessage(1, "\xc0\xaf", false));  // an overlong "/"
  remoteapi::RemoteStatusRequest nested;
  nested.mutable_status()->add_activeusers("ok");
  nested.mutable_status()->add_activeusers("\xed\xa0\x80");  // a surrogate
  EXPECT_FALSE(client->ReportStatus(nested));
  EXPECT_EQ(service.Received().size(), before);

  // With an empty session the payload is the encoding alone.
  client->SetSession("");
  service.Reply("JKR", {"JKR", "", true});
  ASSERT_TRUE(client->JoinChat(0));
  EXPECT_EQ(service.ReceivedWithID("JKR").back().Payload, "");
}

TEST_F(Messages, SilenceEndsBothWaitsWithATimeout) {
  Timings t = DefaultTimings();
  t.Reply = 50ms;
  t.Caught = 50ms;
  SetDefaultTimings(t);
  auto quick = New("127.0.0.1", service.PortText());
  ASSERT_TRUE(quick->Attach("tester"));
  service.Silent(true);
  EXPECT_EQ(quick->JoinChat(1).error().Message, "timeout");
  EXPECT_EQ(quick->FetchForums().error().Message, "timeout");
  // The default waits are 10 s for a caught reply and 20 s for the next bundle.
  EXPECT_EQ(Timings{}.Caught, 10s);
  EXPECT_EQ(Timings{}.Reply, 20s);
}

}  // namespace
}  // namespace gq::api
