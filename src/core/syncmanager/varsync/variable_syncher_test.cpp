/*
 * Checks the syncher against a fake client that records what is sent and answers with a preset
 * reply or error. The fixture installs a fresh fake as the process client and sets the key before
 * each test, so expected payloads start with "S1:K9:" unless a test changes the key. The last test
 * does without the fixture to cover a syncher that has no client.
 */
#include "core/syncmanager/varsync/variable_syncher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gq::syncmanager {
namespace {

class FakeClient : public SyncClient {
 public:
  struct Sent {
    std::string id;
    std::string payload;
    std::vector<std::string> accept;
  };

  std::string Session() override { return "S1"; }
  Result<SyncReply> SendAndWait(std::string_view id, const Bytes& payload,
                                const std::vector<std::string>& accept) override {
    // Recorded before the error check, so a failing exchange still counts as sent.
    sent.push_back({std::string(id), std::string(payload.begin(), payload.end()), accept});
    if (!error.empty()) return Fail(error);
    // The accepted ids are not compared with reply_id here; the tests check them through the
    // recorded accept list instead.
    return SyncReply{reply_id, Bytes(reply.begin(), reply.end())};
  }

  std::vector<Sent> sent;
  std::string error;
  std::string reply_id = "VUO";
  std::string reply;
};

class VariableSyncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client = std::make_shared<FakeClient>();
    SetCONN(client);
    // Has to follow SetCONN, since this call is where the syncher picks up the client.
    ASSERT_TRUE(syncher.SetSyncKey("K9").has_value());
  }
  // The process client is global, so it is cleared to keep this fake from reaching later tests.
  void TearDown() override { SetCONN(nullptr); }

  std::shared_ptr<FakeClient> client;
  VariableSyncher syncher;
};

TEST_F(VariableSyncherTest, KeepsTheFirstClientItTakes) {
  auto other = std::make_shared<FakeClient>();
  SetCONN(other);
  // The syncher already holds the fixture's client, so this call replaces the key alone: the
  // payload carries K10 but still goes to the first client.
  ASSERT_TRUE(syncher.SetSyncKey("K10").has_value());
  types::VarValue v;
  v.Value = "1";
  ASSERT_TRUE(syncher.PublishUpdate("n", v).has_value());
  EXPECT_EQ(client->sent.size(), 1u);
  EXPECT_TRUE(other->sent.empty());
  EXPECT_EQ(client->sent[0].payload, "S1:K10:n:1");
}

TEST_F(VariableSyncherTest, PublishSendsTheNewestText) {
  struct Case {
    std::string name;
    types::VarValue value;
    std::string payload;  // empty: nothing sent
  };
  types::VarValue plain;
  plain.Value = "hello";
  types::VarValue stacked;
  stacked.Value = "old";
  stacked.AssignStacked("mid");
  stacked.AssignStacked("new");
  types::VarValue remote;
  remote.Value = "old";
  remote.AssignStacked("mine");
  // Leaves a published entry on top of the unpublished "mine"; only the last entry decides, so
  // nothing is sent.
  remote.AssignStackedRemote("theirs");
  const std::vector<Case> cases = {
      {"current value", plain, "S1:K9:score:hello"},
      {"last pending", stacked, "S1:K9:score:new"},
      {"already published", remote, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client->sent.clear();
    ASSERT_TRUE(syncher.PublishUpdate("score", c.value).has_value());
    if (c.payload.empty()) {
      EXPECT_TRUE(client->sent.empty());
      continue;
    }
    ASSERT_EQ(client->sent.size(), 1u);
    EXPECT_EQ(client->sent[0].id, "VUP");
    EXPECT_EQ(client->sent[0].payload, c.payload);
    EXPECT_EQ(client->sent[0].accept, std::vector<std::string>{"VUO"});
  }
}

TEST_F(VariableSyncherTest, PullSplitsTheReplyAtZeroBytes) {
  struct Case {
    std::string payload;
    std::string value;
    std::vector<std::string> pending;
  };
  // The explicit lengths keep the embedded zeros, where a plain literal would end at the first
  // one. A trailing zero counts as a separator: "a\0" gives the value "a" and one empty pending
  // entry.
  const std::vector<Case> cases = {
      {"whole", "whole", {}},
      {std::string("a\0b\0c", 5), "a", {"b", "c"}},
      {std::string("a\0", 2), "a", {""}},
      {"", "", {}},
  };
  client->reply_id = "VPO";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    client->sent.clear();
    client->reply = c.payload;
    auto got = syncher.PullUpdate("score");
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->Value, c.value);
    EXPECT_FALSE(got->Published);
    // Asserted rather than expected, because the loop below indexes Content up to this count.
    ASSERT_EQ(got->Pending(), static_cast<int64_t>(c.pending.size()));
    for (size_t i = 0; i < c.pending.size(); ++i) {
      EXPECT_EQ(got->Content[i]->Value, c.pending[i]);
      EXPECT_FALSE(got->Content[i]->Published);
    }
    ASSERT_EQ(client->sent.size(), 1u);
    EXPECT_EQ(client->sent[0].id, "VPU");
    EXPECT_EQ(client->sent[0].payload, "S1:K9:score");
    EXPECT_EQ(client->sent[0].accept, std::vector<std::string>{"VPO"});
  }
}

TEST_F(VariableSyncherTest, ExchangeErrorsArePassedOn) {
  client->error = "timeout error";
  // With nothing pending, the empty value is still sent as "S1:K9:x:", so the publish does reach
  // the failing client.
  types::VarValue v;
  auto published = syncher.PublishUpdate("x", v);
  ASSERT_FALSE(published.has_value());
  EXPECT_EQ(published.error().Message, "timeout error");
  auto pulled = syncher.PullUpdate("x");
  ASSERT_FALSE(pulled.has_value());
  EXPECT_EQ(pulled.error().Message, "timeout error");
}

TEST(VariableSyncher, WithoutAClientFailsNotConnected) {
  SetCONN(nullptr);
  VariableSyncher syncher;
  // Setting the key succeeds even with no client to adopt; the lack of one shows only at the first
  // exchange.
  ASSERT_TRUE(syncher.SetSyncKey("k").has_value());
  auto published = syncher.PublishUpdate("x", types::VarValue{});
  ASSERT_FALSE(published.has_value());
  EXPECT_EQ(published.error().Message, "Not connected");
  auto pulled = syncher.PullUpdate("x");
  ASSERT_FALSE(pulled.has_value());
  EXPECT_EQ(pulled.error().Message, "Not connected");
}

}  // namespace
}  // namespace gq::syncmanager
