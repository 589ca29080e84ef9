#include "core/memory/share/share_service.h"

#include <gtest/gtest.h>

#include "core/memory/layout.h"
#include "core/memory/memory_map.h"
#include "core/settings/network.h"
#include "core/settings/text.h"
#include "encoding/mempak/mempak.h"
#include "fastserv/testing/fake_peer.h"
#include "log/log.h"
#include "net/tcp/tcp.h"
#include "utils/gzip.h"
#include "utils/testing/wait_until.h"

namespace gq::share {
namespace {

using namespace std::chrono_literals;
using fastserv::testsupport::FakePeer;
using utils::testing::WaitUntil;

class FakeControl final : public memory::ShareControl {
 public:
  std::vector<uint8_t> Freeze(int) override { return frozen; }
  void Halt(int) override { ++halts; }
  void InjectCommands(int, const std::string& text) override {
    std::lock_guard lock(mu);
    typed.push_back(text);
  }
  void ResumeTheWorld(int) override { ++resumes; }
  void StopTheWorld(int) override { ++stops; }
  std::vector<std::string> Typed() {
    std::lock_guard lock(mu);
    return typed;
  }

  std::vector<uint8_t> frozen;
  std::atomic<int> halts{0}, resumes{0}, stops{0};
  std::mutex mu;
  std::vector<std::string> typed;
};

std::string Bytes(const mempak::Bytes& b) { return std::string(b.begin(), b.end()); }

std::string Count(int n) {
  return {static_cast<char>(n >> 16), static_cast<char>((n >> 8) & 0xff),
          static_cast<char>(n & 0xff)};
}

class SlotShareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    map = memory::NewMemoryMap();
    map->CreateMemoryHint(0, "screen", {{1024, 256}});
    control = std::make_shared<FakeControl>();
  }
  void TearDown() override {
    if (service) service->Stop();
    service.reset();
  }
  void Start(ShareOptions options = {}) {
    service = NewShareService(options);
    service->Start(control, *map, 0, 0);
    ASSERT_NE(service->Port(), 0);
  }
  std::unique_ptr<FakePeer> Join(const std::string& name) {
    auto p = std::make_unique<FakePeer>(service->Port());
    p->Identify("F" + name + ":" + service->Token());
    EXPECT_EQ(p->Next(), "H");
    return p;
  }

  std::shared_ptr<memory::MemoryMap> map;
  std::shared_ptr<FakeControl> control;
  std::shared_ptr<SlotShare> service;
};

TEST_F(SlotShareTest, AOneWordWriteBecomesOneRecordAndABlockOneEntry) {
  Start();
  auto alice = Join("alice");
  ASSERT_TRUE(WaitUntil([&] { return control->resumes.load() == 1; }));
  map->LogMCBWrite(1024, 7, 0);
  auto one = alice->NextOf('B');
  ASSERT_TRUE(one);
  EXPECT_EQ(*one, "B" + Count(1) + Bytes(*mempak::Encode(0, 1024, 7, false)));

  std::vector<uint64_t> words(100), prev(100);
  for (int i = 0; i < 100; ++i) words[i] = 1000 + i;
  map->LogMCBWriteBlock(1024, words, prev);
  auto block = alice->NextOf('B');
  ASSERT_TRUE(block);
  const std::string encoded = Bytes(*mempak::EncodeBlock(0, 1024, words));
  EXPECT_EQ(*block, "B" + Count(1) + std::string(1, '\x18') +
                        Count(static_cast<int>(encoded.size())) + encoded);
  EXPECT_GT(service->ByteCount(), 0);
}

TEST_F(SlotShareTest, UnmappedAndExcludedWritesAreNeverSentAndAQuietTickSendsNothing) {
  Start();
  auto alice = Join("alice");
  EXPECT_FALSE(alice->Next(30ms));                              // ticks without changes
  map->LogMCBWrite(2000, 1, 0);                                 // below the machine, unmapped
  map->LogMCBWrite(memory::KELBRIN_MAPPED_CAM_BASE + 3, 1, 0);  // the mapped cameras
  map->LogMCBWrite(memory::KELBRIN_DISKII_BASE + 1, 1, 0);      // the drive state
  EXPECT_FALSE(alice->Next(30ms));
  map->LogMCBWrite(1030, 9, 0);
  auto b = alice->NextOf('B');
  ASSERT_TRUE(b);
  EXPECT_EQ(*b, "B" + Count(1) + Bytes(*mempak::Encode(0, 1030, 9, false)));
}

TEST_F(SlotShareTest, TheFrozenStateComesAsGzip) {
  Start();
  auto alice = Join("alice");
  for (const std::string frozen : {"", "state bytes"}) {
    control->frozen.assign(frozen.begin(), frozen.end());
    alice->Send("@0");
    auto a = alice->NextOf('A');
    ASSERT_TRUE(a);
    auto back = utils::UnGZIPBytes(a->substr(1));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, frozen);
  }
}

TEST_F(SlotShareTest, OnlyTheOwnerBindsProfilesAndTypes) {
  Start();
  auto alice = Join("alice");
  auto bob = Join("bob");
  ASSERT_TRUE(WaitUntil([&] { return service->GetUsers().size() == 2; }));
  EXPECT_EQ(service->ProfileOf("bob"), "JOY0");
  struct Case {
    FakePeer* from;
    std::string msg, reply;
  };
  const Case cases[] = {
      {alice.get(), "O bob : pdl1 ", std::string("P\0", 2)},
      {alice.get(), "Ocarol:joy0", std::string(1, '\0')},
      {alice.get(), "Obob", std::string(1, '\0')},
      {alice.get(), "Obob:wheel", std::string(1, '\0')},
      {bob.get(), "Oalice:joy1", std::string(1, '\0')},
      {bob.get(), "Qprint 1", std::string(1, '\0')},
      {bob.get(), "Sprint 2", std::string(1, '\0')},
      {bob.get(), "Mbob", std::string(1, '\0')},
  };
  for (const Case& c : cases) {
    c.from->Send(c.msg);
    EXPECT_EQ(c.from->Next(), c.reply) << c.msg;
  }
  EXPECT_EQ(service->ProfileOf("bob"), "PDL1");
  EXPECT_EQ(service->ProfileOf("alice"), "JOY0");
  EXPECT_TRUE(control->Typed().empty());

  alice->Send("Qprint 3");
  alice->Send("Sprint 4");
  ASSERT_TRUE(WaitUntil([&] { return control->Typed().size() == 2; }));
  EXPECT_EQ(control->Typed(), (std::vector<std::string>{"print 3", "print 4"}));
  EXPECT_EQ(control->halts.load(), 1);
  alice->Send("Mbob");
  EXPECT_EQ(alice->Next(), "N");
}

// With no token set, each start makes one of its own and tells it; a peer without it, or with
// another, is closed before anything it sends can run.
TEST_F(SlotShareTest, APeerWithoutTheMadeTokenIsRefusedAndRunsNothing) {
  settings::ShareToken.Set("");
  std::string logged;
  log::SetLogSink([&](std::string_view line) { logged += line; });
  Start();
  log::SetLogSink(nullptr);
  const std::string token = service->Token();
  ASSERT_EQ(token.size(), 64u);
  EXPECT_NE(logged.find("share token " + token), std::string::npos) << logged;
  for (const std::string& line : {std::string("Fmallory"), std::string("Fmallory:"),
                                  "Fmallory:" + token.substr(1), std::string("Qerall")}) {
    FakePeer p(service->Port());
    p.Identify(line);
    p.Send("Qerall");
    EXPECT_TRUE(p.ClosedByServer()) << line;
  }
  EXPECT_TRUE(service->GetUsers().empty());
  EXPECT_TRUE(control->Typed().empty());
  auto alice = Join("alice");
  alice->Send("Qprint 1");
  ASSERT_TRUE(WaitUntil([&] { return control->Typed().size() == 1; }));

  // The next start makes a new token; the old one no longer lets anyone in.
  service->Stop();
  service->Start(control, *map, 0, 0);
  EXPECT_NE(service->Token(), token);
  FakePeer late(service->Port());
  late.Identify("Fbob:" + token);
  EXPECT_TRUE(late.ClosedByServer());
}

TEST_F(SlotShareTest, TheTokenSettingIsTheOnePeersUse) {
  struct Restore {
    ~Restore() { settings::ShareToken.Set(""); }
  } restore;
  settings::ShareToken.Set("chosen-by-the-user");
  Start();
  EXPECT_EQ(service->Token(), "chosen-by-the-user");
  FakePeer p(service->Port());
  p.Identify("Falice:chosen-by-the-user");
  EXPECT_EQ(p.Next(), "H");
}

TEST_F(SlotShareTest, AUsersMemoryWriteReachesNoWord) {
  Start();
  auto alice = Join("alice");
  const uint64_t before = map->ReadInterpreterMemorySilent(0, memory::PDL0);
  alice->Send("D" + Bytes(*mempak::Encode(0, memory::PDL0, before + 5, false)));
  alice->Send("I");
  EXPECT_EQ(alice->Next(), "J");  // the write was handled first and drew no answer
  EXPECT_EQ(map->ReadInterpreterMemorySilent(0, memory::PDL0), before);
}

TEST_F(SlotShareTest, TheFirstUserResumesTheWorldAndTheLastOneOutStopsIt) {
  Start();
  auto alice = Join("alice");
  auto bob = Join("bob");
  ASSERT_TRUE(WaitUntil([&] { return control->resumes.load() == 2; }));
  alice->Send("K");
  ASSERT_TRUE(WaitUntil([&] { return service->Connections() == 1; }));
  EXPECT_EQ(control->stops.load(), 0);
  bob->Close();
  ASSERT_TRUE(WaitUntil([&] { return control->stops.load() == 1; }));
  EXPECT_EQ(service->Connections(), 0);
}

TEST_F(SlotShareTest, AudioAndEngineCommandsReachEveryUser) {
  Start();
  auto alice = Join("alice");
  ASSERT_TRUE(WaitUntil([&] { return service->GetUsers().size() == 1; }));
  service->Audio(2, 22050, false, {1, 2});
  auto e = alice->NextOf('E');
  ASSERT_TRUE(e);
  EXPECT_EQ(*e, "E" + Bytes(*mempak::PackSliceUints(std::vector<uint64_t>{22050, 1, 2})));
  map->DirectSendSonnetideCmd(0, "vol 3");
  EXPECT_EQ(alice->NextOf('U'), "Uvol 3");
}

TEST_F(SlotShareTest, AShareThatCannotListenInstallsNothingAndNeverHoldsUpWriters) {
  auto taken = net::Listener::Listen("127.0.0.1", 0);
  ASSERT_TRUE(taken);
  std::string logged;
  log::SetLogSink([&](std::string_view line) { logged += line; });
  service = NewShareService();
  service->Start(control, *map, 0, (*taken)->Port());
  log::SetLogSink(nullptr);
  EXPECT_NE(logged.find("slot sharing could not start on 127.0.0.1:" +
                        std::to_string((*taken)->Port()) + ": "),
            std::string::npos)
      << logged;
  EXPECT_FALSE(map->IsSlotShared(0));
  EXPECT_FALSE(service->Serving());
  // More writes than the queue holds: none waits.
  for (std::size_t i = 0; i < kChangeQueue + 10; ++i) {
    service->Post(std::make_shared<memory::MemoryChange>(memory::MemoryChange{0, 0, 1024, {1}}));
  }
}

TEST_F(SlotShareTest, StopTakesTheLoggersOutAndStartServesAgain) {
  Start();
  EXPECT_TRUE(map->IsSlotShared(0));
  service->Stop();
  EXPECT_FALSE(map->IsSlotShared(0));
  for (std::size_t i = 0; i < kChangeQueue + 10; ++i) map->LogMCBWrite(1024, i, 0);
  service->Start(control, *map, 0, 0);
  auto alice = Join("alice");
  map->LogMCBWrite(1024, 3, 0);
  EXPECT_TRUE(alice->NextOf('B'));
}

TEST_F(SlotShareTest, TheOtherSenderKeepsTheLatestValueOfEachWord) {
  ShareOptions o;
  o.UseNewSender = true;
  o.NewTick = 50ms;
  Start(o);
  auto alice = Join("alice");
  ASSERT_TRUE(WaitUntil([&] { return service->GetUsers().size() == 1; }));
  map->LogMCBWrite(1024, 1, 0);
  map->LogMCBWrite(1024, 2, 0);
  auto b = alice->NextOf('B');
  ASSERT_TRUE(b);
  // Both writes usually fall in one tick; a later batch then holds the second alone.
  if (*b != "B" + Count(1) + Bytes(*mempak::Encode(0, 1024, 2, false))) {
    EXPECT_EQ(alice->NextOf('B'), "B" + Count(1) + Bytes(*mempak::Encode(0, 1024, 2, false)));
  }
}

}  // namespace
}  // namespace gq::share
