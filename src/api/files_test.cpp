#include <gtest/gtest.h>

#include <functional>

#include "api/client.h"
#include "api/testing/fake_service.h"
#include "core/settings/network.h"
#include "core/settings/text.h"
#include "net/http/testing/local_http_server.h"
#include "utils/digest.h"

namespace gq::api {
namespace {

using namespace std::chrono_literals;
using testsupport::FakeService;

const std::string kFileSession(32, 'S');
const std::string kFilePlaceholder(32, 'P');

Status DirStatus(const Result<std::string>& listing) {
  if (listing) return {};
  return std::unexpected(listing.error());
}

class ApiFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    Timings t;
    t.Reply = 5s;
    t.Transport.ClosePause = 10ms;
    t.Transport.AfterConnect = 1ms;
    SetDefaultTimings(t);
    settings::APIInitialSession.Set(kFileSession);
    settings::APIPlaceholderSession.Set(kFilePlaceholder);
  }
  void TearDown() override {
    SetCONN(nullptr);
    SetDefaultTimings({});
    settings::APIInitialSession.Set("");
    settings::APIPlaceholderSession.Set("");
    settings::LegacyFilePort.Set("6582");
  }
  std::shared_ptr<Client> Connected() {
    auto c = New("127.0.0.1", service.PortText());
    EXPECT_TRUE(c->Attach("tester"));
    return c;
  }
  // The payload of the last request with the id, less the session.
  std::string Sent(const std::string& id) {
    auto got = service.ReceivedWithID(id);
    if (got.empty()) return "<nothing sent>";
    return got.back().Payload.substr(std::min<std::size_t>(32, got.back().Payload.size()));
  }

  FakeService service;
};

TEST_F(ApiFiles, PayloadsCarryPathsNamesAndDataByteForByte) {
  const std::string ph = PlaceholderDigest();
  filerecord::FileRecord current;
  current.FilePath = "/games";
  current.FileName = "a.lgo";
  current.Checksum.fill(7);
  const std::string seven(16, '\x07');
  filerecord::FileRecord meta;
  meta.FileName = "games/a.lgo";
  meta.Owner = "p1";
  meta.MetaData = filerecord::MetaTable{{"k", "v"}};

  struct Case {
    std::string id;
    std::function<void(Client&)> call;
    std::string payload;
  };
  const Case cases[] = {
      {"ULF", [](Client& c) { (void)c.LockUserFile("", "a.lgo"); }, ph + "a.lgo"},
      {"ULF", [](Client& c) { (void)c.LockUserFile("/games", "a.lgo"); }, ph + "games/a.lgo"},
      {"ULF", [](Client& c) { (void)c.LockUserFile("/", "a.lgo"); }, ph + "/a.lgo"},
      {"PLF", [](Client& c) { (void)c.LockProjectFile("p1", "games", "a.lgo"); },
       ph + "games/a.lgo:p1"},
      {"UEF", [](Client& c) { (void)c.ExistsUserFile("/games/", "a.lgo"); }, ph + "games/a.lgo"},
      {"IEF", [](Client& c) { (void)c.ExistsRemIntFile("r9", "g", "a.lgo"); }, ph + "g/a.lgo:r9"},
      {"UCD", [](Client& c) { (void)c.CreateUserDir("games", "new"); }, "games/new:"},
      {"PDF", [](Client& c) { (void)c.DeleteProjectFile("p1", "games", "a.lgo"); },
       "games/a.lgo:p1"},
      {"RFU", [](Client& c) { (void)c.RenameUserFile("games", "a.lgo", "b.lgo"); },
       "games/a.lgo::b.lgo"},
      {"RFP", [](Client& c) { (void)c.RenameProjectFile("p1", "games", "a.lgo", "b.lgo"); },
       "games/a.lgo:p1:b.lgo"},
      {"USA", [](Client& c) { (void)c.SetUserLoadAddress("games", "x.bin", 2049); },
       "games/x.bin::2049"},
      {"PSA", [](Client& c) { (void)c.SetProjectLoadAddress("p1", "/g", "x.bin", -5); },
       "/g/x.bin:p1:-5"},
      {"AUF", [](Client& c) { (void)c.AppendUserFile("games", "a.lgo", "xyz"); },
       "games/a.lgo::xyz"},
      {"USH", [](Client& c) { (void)c.ShareUserFile("games", "a.lgo"); },
       std::string(16, '\0') + "games/a.lgo"},
      {"UCF", [](Client& c) { (void)c.CacheUserFile("games", "a.lgo", "abc"); },
       utils::MD5Raw("abc") + "games/a.lgo"},
      {"PCF", [current](Client& c) { (void)c.ValidateCacheProjectFile("p1", current); },
       seven + "games/a.lgo:p1"},
      {"PMD",
       [](Client& c) {
         (void)c.MetaDataProjectFile("p1", "games", "a.lgo", {{"k", "v"}});
       },
       meta.JSON()},
      {"ULD", [](Client& c) { (void)c.FetchUserFile("/games", "a.lgo"); }, "/games/a.lgo"},
      {"SLD", [](Client& c) { (void)c.FetchSystemFile("/games", "a.lgo"); }, "games/a.lgo"},
      {"PLD", [](Client& c) { (void)c.FetchProjectFile("p1", "games", "a.lgo"); },
       "games/a.lgo:p1"},
      {"USV", [](Client& c) { (void)c.StoreUserFile("games", "a.lgo", std::string("a\0b", 3)); },
       std::string("games/a.lgo:a\0b", 15)},
      {"USV", [](Client& c) { (void)c.StoreUserFile("games", "a.lgo", ""); }, "games/a.lgo:"},
      {"PSV", [](Client& c) { (void)c.StoreProjectFile("p1", "games", "a.lgo", "abc"); },
       "games/a.lgo:p1:abc"},
      {"UDR", [](Client& c) { (void)c.FetchUserDir("games", "*.lgo"); }, "games:*.lgo"},
      {"PDR", [](Client& c) { (void)c.FetchProjectDir("p1", "games", "*.lgo"); }, "games:*.lgo:p1"},
      {"PCR", [](Client& c) { (void)c.CreateProjectDir("p1"); }, "p1"},
      {"FPL", [](Client& c) { (void)c.FetchProjectList(); }, ""},
  };
  for (const Case& c : cases) service.Reply(c.id, {"XOK", "", true});
  auto client = Connected();
  for (const Case& c : cases) {
    c.call(*client);
    EXPECT_EQ(Sent(c.id), c.payload) << c.id;
  }
  // Every request goes as a binary bundle after the session.
  for (const auto& b : service.Received()) {
    if (b.ID == "QCK") continue;
    EXPECT_TRUE(b.Binary) << b.ID;
    EXPECT_EQ(b.Payload.substr(0, 32), kFileSession) << b.ID;
  }
  EXPECT_EQ(PlaceholderDigest().size(), 16u);
}

TEST_F(ApiFiles, ErrorRepliesGiveTheirFixedTexts) {
  struct Case {
    std::string id;
    std::function<Status(Client&)> call;
    std::string text;
  };
  const Case cases[] = {
      {"ULF", [](Client& c) { return c.LockUserFile("g", "a"); }, "LOCK FAILED"},
      {"UCD", [](Client& c) { return c.CreateUserDir("g", "a"); }, "MKDIR FAILED"},
      {"UDF", [](Client& c) { return c.DeleteUserFile("g", "a"); }, "DELETE FAILED"},
      {"RFU", [](Client& c) { return c.RenameUserFile("g", "a", "b"); }, "RENAME FAILED"},
      {"UMD", [](Client& c) { return c.MetaDataUserFile("g", "a", {}); }, "META UPDATE FAILED"},
      {"AUF", [](Client& c) { return c.AppendUserFile("g", "a", "x"); }, "disk full"},
      {"USA", [](Client& c) { return c.SetUserLoadAddress("g", "a", 1); }, "disk full"},
      {"UCF", [](Client& c) { return c.CacheUserFile("g", "a", "x").Err; }, "i/o error"},
      {"USH", [](Client& c) { return c.ShareUserFile("g", "a").second; }, "i/o error"},
      {"ULD", [](Client& c) { return c.FetchUserFile("g", "a").Err; }, "registration failed"},
      {"USV", [](Client& c) { return c.StoreUserFile("g", "a", "x"); }, "registration failed"},
      {"SSV", [](Client& c) { return c.StoreSystemFile("g", "a", "x"); }, "registration failed"},
      {"LSV", [](Client& c) { return c.StoreLegacyFile("g", "a", "x"); }, "failed"},
      {"PSV", [](Client& c) { return c.StoreProjectFile("p1", "g", "a", "x"); }, "disk full"},
      {"UDR", [](Client& c) { return DirStatus(c.FetchUserDir("g", "*")); }, "registration failed"},
      {"PCR", [](Client& c) { return c.CreateProjectDir("p1"); }, "Project create failed"},
      {"PST", [](Client& c) { return c.ProjectStatus("p1").second; }, "Project status failed"},
      {"FPL", [](Client& c) { return c.FetchProjectList().second; }, "Project fetch list failed"},
  };
  for (const Case& c : cases) service.Reply(c.id, {"ERR", "disk full", true});
  service.Reply("UEF", {"ERR", "disk full", true});
  auto client = Connected();
  for (const Case& c : cases) {
    const Status st = c.call(*client);
    ASSERT_FALSE(st) << c.id;
    EXPECT_EQ(st.error().Message, c.text) << c.id;
  }
  // An exists answered ERR is a missing file, not a failure.
  auto [found, st] = client->ExistsUserFile("g", "a");
  EXPECT_FALSE(found);
  EXPECT_TRUE(st);
}

TEST_F(ApiFiles, OtherRepliesSucceedEmpty) {
  for (const char* id : {"ULF", "UCD", "UDF", "RFU", "UMD", "AUF", "USA", "ULD", "USV", "UDR",
                         "USH", "UCF", "UEF", "PST", "FPL"}) {
    service.Reply(id, {"ZZQ", "junk", true});
  }
  auto client = Connected();
  EXPECT_TRUE(client->LockUserFile("g", "a"));
  EXPECT_TRUE(client->CreateUserDir("g", "a"));
  EXPECT_TRUE(client->DeleteUserFile("g", "a"));
  EXPECT_TRUE(client->RenameUserFile("g", "a", "b"));
  EXPECT_TRUE(client->MetaDataUserFile("g", "a", {}));
  EXPECT_TRUE(client->AppendUserFile("g", "a", "x"));
  EXPECT_TRUE(client->SetUserLoadAddress("g", "a", 1));
  EXPECT_TRUE(client->StoreUserFile("g", "a", "x"));
  auto load = client->FetchUserFile("g", "a");
  EXPECT_TRUE(load.Err);
  EXPECT_EQ(load.ReplyID, "ZZQ");
  EXPECT_EQ(load.Record, filerecord::FileRecord{});
  EXPECT_EQ(client->FetchUserDir("g", "*").value_or("x"), "");
  auto [share, shareSt] = client->ShareUserFile("g", "a");
  EXPECT_TRUE(shareSt);
  EXPECT_EQ(share.Host, "");
  EXPECT_FALSE(client->ExistsUserFile("g", "a").first);
  auto [flags, flagSt] = client->ProjectStatus("p");
  EXPECT_TRUE(flagSt);
  EXPECT_FALSE(flags.ex || flags.ow || flags.ed);
  EXPECT_TRUE(client->FetchProjectList().first.empty());
}

TEST_F(ApiFiles, RepliesParseIntoTheirResults) {
  struct ShareCase {
    std::string payload, host, port;
    bool created;
  };
  const ShareCase shares[] = {
      {"h:7000:0", "h", ":7000", false},       {"h:7000:1", "h", ":7000", true},
      {"h:7000:00", "h", ":7000", true},       {"h:7000:", "h", ":7000", true},
      {"h:7000:0:extra", "h", ":7000", false}, {"h", "h", ":", true},
  };
  auto client = Connected();
  for (const ShareCase& c : shares) {
    service.Reply("USH", {"EXE", c.payload, true});
    auto [share, st] = client->ShareUserFile("g", "a");
    ASSERT_TRUE(st) << c.payload;
    EXPECT_EQ(share.Host, c.host) << c.payload;
    EXPECT_EQ(share.Port, c.port) << c.payload;
    EXPECT_EQ(share.Created, c.created) << c.payload;
  }

  struct ListCase {
    std::string payload;
    std::vector<std::string> names;
  };
  for (const ListCase& c : {ListCase{"alpha:beta", {"alpha", "beta"}}, ListCase{"", {""}}}) {
    service.Reply("FPL", {"APL", c.payload, true});
    EXPECT_EQ(client->FetchProjectList().first, c.names) << c.payload;
  }
  for (auto [payload, ex, ow, ed] :
       {std::tuple{"YNY", true, false, true}, std::tuple{"NYY", false, true, true},
        std::tuple{"Y", true, false, false}}) {
    service.Reply("PST", {"PSR", payload, true});
    auto [flags, st] = client->ProjectStatus("p1");
    EXPECT_TRUE(st);
    EXPECT_EQ(std::tuple(flags.ex, flags.ow, flags.ed), std::tuple(ex, ow, ed)) << payload;
  }

  service.Reply("UEF", {"EOK", "", true});
  EXPECT_TRUE(client->ExistsUserFile("g", "a").first);

  // Validate answered COK gives the record it was given; cache answered COK gives the data sent.
  filerecord::FileRecord current;
  current.FileName = "a.lgo";
  current.Content = "mine";
  current.Address = 9;
  service.Reply("UCF", {"COK", R"({"FileName":"other","Content":"dGhlaXJz"})", true});
  auto valid = client->ValidateCacheUserFile(current);
  EXPECT_EQ(valid.Record, current);
  EXPECT_EQ(valid.ReplyID, "COK");
  auto cached = client->CacheUserFile("", "a.lgo", "sent");
  EXPECT_EQ(cached.Record.Content, "sent");
  EXPECT_EQ(cached.Record.FileName, "other");

  filerecord::FileRecord served;
  served.FileName = "a.lgo";
  served.Content = "print 1";
  service.Reply("ULD", {"FIL", served.JSON(), true});
  auto load = client->FetchUserFile("", "a.lgo");
  EXPECT_EQ(load.Record.Content, "print 1");
  EXPECT_EQ(load.ReplyID, "FIL");
  service.Reply("UDR", {"DIR", "D:sub:0:folder\r\nF:a.lgo:120:my: notes", true});
  EXPECT_EQ(client->FetchUserDir("", "*").value_or(""), "D:sub:0:folder\r\nF:a.lgo:120:my: notes");
}

TEST_F(ApiFiles, OnlySystemRequestsConnectOnDemand) {
  service.Reply("SLD", {"FIL", "{}", true});
  service.Reply("SSV", {"SOK", "", true});
  service.Reply("SDR", {"DIR", "", true});
  const std::vector<std::function<Status(Client&)>> unconnected = {
      [](Client& c) { return c.FetchUserFile("g", "a").Err; },
      [](Client& c) { return c.FetchProjectFile("p", "g", "a").Err; },
      [](Client& c) { return c.FetchRemIntFile("r", "g", "a").Err; },
      [](Client& c) { return c.FetchLegacyFileOld("g", "a").Err; },
      [](Client& c) { return c.StoreUserFile("g", "a", "x"); },
      [](Client& c) { return c.StoreLegacyFile("g", "a", "x"); },
      [](Client& c) { return c.StoreProjectFile("p", "g", "a", "x"); },
      [](Client& c) { return c.StoreRemIntFile("r", "g", "a", "x"); },
      [](Client& c) { return DirStatus(c.FetchUserDir("g", "*")); },
      [](Client& c) { return c.AppendUserFile("g", "a", "x"); },
      [](Client& c) { return c.SetUserLoadAddress("g", "a", 1); },
      [](Client& c) { return c.CreateProjectDir("p"); },
      [](Client& c) { return c.ProjectStatus("p").second; },
      [](Client& c) { return c.FetchProjectList().second; },
  };
  auto client = New("127.0.0.1", service.PortText());
  for (std::size_t i = 0; i < unconnected.size(); ++i) {
    const Status st = unconnected[i](*client);
    ASSERT_FALSE(st) << i;
    EXPECT_EQ(st.error().Message, "Not connected") << i;
  }
  EXPECT_EQ(service.Connections(), 0);

  // SDR dials under the current name and keeps it; SLD fills the placeholder session.
  client->SetSession("");
  ASSERT_TRUE(client->FetchSystemDir("g", "*"));
  EXPECT_EQ(service.ReceivedWithID("QCK").at(0).Payload, "system");
  EXPECT_EQ(service.ReceivedWithID("SDR").at(0).Payload, "g:*");
  EXPECT_TRUE(client->FetchSystemFile("g", "a").Err);
  EXPECT_EQ(service.ReceivedWithID("SLD").at(0).Payload.substr(0, 32), kFilePlaceholder);
  EXPECT_EQ(service.Connections(), 1);

  auto other = New("127.0.0.1", service.PortText());
  ASSERT_TRUE(other->StoreSystemFile("g", "a", "x"));
  EXPECT_EQ(other->Username(), "system");
  EXPECT_EQ(service.Connections(), 2);
}

TEST_F(ApiFiles, LegacyFilesComeOverHttpWithEscapedPaths) {
  net::testsupport::LocalHttpServer http;
  const std::string base = http.Base();
  settings::LegacyFilePort.Set(base.substr(base.rfind(':') + 1));
  http.Answer(200, R"({"FileName":"a.lgo","Address":2048})");
  auto client = New("127.0.0.1", service.PortText());
  SetCONN(client);

  auto got = client->FetchLegacyFile("/games", "a.lgo");
  ASSERT_TRUE(got.Err) << got.Err.error().Message;
  EXPECT_EQ(got.ReplyID, "FIL");
  EXPECT_EQ(got.Record.FileName, "a.lgo");
  EXPECT_EQ(got.Record.Address, 2048);
  EXPECT_EQ(got.Record.Content, R"({"FileName":"a.lgo","Address":2048})");
  auto reqs = http.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].Method, "GET");
  EXPECT_EQ(reqs[0].Target, "/meta/legacy/games/a.lgo");
  EXPECT_EQ(reqs[1].Target, "/files/legacy/games/a.lgo");

  (void)client->FetchLegacyFile("/my games", "a?b#c%d.lgo");
  EXPECT_EQ(http.Requests().back().Target, "/files/legacy/my%20games/a%3Fb%23c%25d.lgo");

  http.Answer(404, "{}");
  auto missing = client->FetchLegacyFile("games", "a.lgo");
  ASSERT_FALSE(missing.Err);
  EXPECT_EQ(missing.Err.error().Message, "Bad status");
  EXPECT_NE(missing.ReplyID, "FIL");

  http.Answer(200, "not json");
  EXPECT_FALSE(client->FetchLegacyFile("games", "a.lgo").Err);

  settings::LegacyFileMaxBody = 8;
  http.Answer(200, R"({"FileName":"long enough"})");
  EXPECT_FALSE(client->FetchLegacyFile("games", "a.lgo").Err);
  settings::LegacyFileMaxBody = int64_t{256} << 20;
}

}  // namespace
}  // namespace gq::api
