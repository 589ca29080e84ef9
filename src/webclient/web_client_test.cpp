#include "webclient/web_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/switches/switches.h"
#include "log/log.h"
#include "utils/testing/closed_port.h"
#include "webclient/testing/bus_recorder.h"
#include "webclient/testing/fake_project_service.h"

namespace gq::webclient {
namespace {

using namespace std::chrono_literals;
using testsupport::BusRecorder;
using testsupport::FakeProjectService;
namespace sb = servicebus;

const std::string kSalt(kSaltBytes, 's');

// Keeps the project settings the client writes, and puts them back.
struct ProjectSettings {
  int64_t id = settings::WASMProjectID.load();
  int64_t origUser = settings::WASMOrigUserID.load();
  std::string name = settings::WASMProjectName.Get();
  std::string origName = settings::WASMOrigProjectName.Get();
  ~ProjectSettings() {
    settings::WASMProjectID.store(id);
    settings::WASMOrigUserID.store(origUser);
    settings::WASMProjectName.Set(name);
    settings::WASMOrigProjectName.Set(origName);
  }
};

struct Fixture {
  FakeProjectService fake{kSalt};
  BusRecorder bus;
  WebClient client;
  explicit Fixture(std::string salt = kSalt, net::HttpLimits limits = {1000ms, 2000ms, 1 << 20})
      : client(WebClientConfig{fake.Base(), std::move(salt), limits}, bus.Post()) {}
  FakeProjectService::Request Only() {
    auto requests = fake.Requests();
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? FakeProjectService::Request{} : requests.back();
  }
};

template <class T, class F>
std::string Summary(const Result<T>& r, F show) {
  return r ? "ok " + show(*r) : "err " + r.error().Message;
}
std::string Summary(const Status& r) { return r ? "ok" : "err " + r.error().Message; }

std::string ShowProject(const JProject& p) { return std::to_string(p.Id) + " " + p.Name; }
std::string ShowText(const WorkspaceText& w) { return w.Name + "|" + w.Workspace; }
std::string ShowResources(const ProjectResources& r) {
  std::string out;
  for (const auto& f : r.Files)
    out += std::to_string(f.BlobID) + " " + f.Name + " " + f.Type + " " + (f.Active ? "1" : "0");
  return out;
}

struct Row {
  const char* name;
  std::string method, path, contentType, requestBody;
  std::function<std::string(WebClient&)> call;
  std::string okBody, okSummary, failSummary;
};

TEST(WebClient, EveryOperationSendsItsRequestAndReadsItsAnswers) {
  ProjectSettings keep;
  const std::string hash = HashSHA256("pw", kSalt);
  const std::string failBody = R"({"statusCode":500,"message":"boom"})";
  auto ws = [](auto f) {
    return [f](WebClient& c) { return Summary<WorkspaceText>(f(c), ShowText); };
  };
  auto rec = [](auto f) {
    return [f](WebClient& c) { return Summary<JProject>(f(c), ShowProject); };
  };
  auto res = [](auto f) {
    return [f](WebClient& c) { return Summary<ProjectResources>(f(c), ShowResources); };
  };
  auto num = [](auto f) {
    return [f](WebClient& c) {
      return Summary<int64_t>(f(c), [](const int64_t& v) { return std::to_string(v); });
    };
  };
  auto bytes = [](auto f) {
    return [f](WebClient& c) {
      return Summary<std::string>(f(c), [](const std::string& v) { return v; });
    };
  };
  const Row rows[] = {
      {"Login", "POST", "/login/ann", "text/plain", hash,
       [](WebClient& c) { return Summary(c.Login("ann", "pw")); }, "tok1", "ok", "err " + failBody},
      {"Register", "POST", "/register", "application/json",
       R"({"id":0,"name":"ann","country":"NZ","email":"a@b","active":false,"badges":null,"passwd":")" +
           hash + "\"}",
       [](WebClient& c) { return Summary(c.Register("ann", "pw", "NZ", "a@b")); }, "tok1", "ok",
       "err boom"},
      {"AuthCheck", "GET", "/auth", "", "",
       [](WebClient& c) { return Summary(c.AuthCheck("ann", "tok0")); }, "tok1", "ok",
       "err Auth failed: Status 500"},
      {"Ping", "GET", "/ping", "", "", [](WebClient& c) { return Summary(c.Ping()); }, "", "ok",
       "err Auth failed: Status 500"},
      {"CrashDump", "POST", "/crash", "text/html", "trace",
       [](WebClient& c) { return Summary(c.CrashDump("trace")); }, "", "ok", "ok"},
      {"SaveWorkspace", "POST", "/project/update/7", "application/json",
       R"({"id":0,"name":"n","description":"d","workspace":"ws","active":false,"snapshotFile":"snap","isShared":false,"hasSnapshot":false,"isPublished":false,"publishedId":0,"originalName":"orig","originalUser":9,"fork":true})",
       [](WebClient& c) { return Summary(c.SaveWorkspace(7, "n", "d", "ws", "snap", true)); },
       "42,untitled", "ok", "err " + failBody},
      {"GetWorkspace", "GET", "/project/workspace/5", "", "",
       ws([](WebClient& c) { return c.GetWorkspace(5); }), "W\na\nb", "ok W|a\nb",
       "err GetWorkspace failed: Status 500"},
      {"GetTemplateWorkspace", "GET", "/project/template/workspace/5", "", "",
       ws([](WebClient& c) { return c.GetTemplateWorkspace(5); }), "W\na", "ok W|a",
       "err GetWorkspace failed: Status 500"},
      {"GetPublishedWorkspace", "GET", "/project/published/workspace/5", "", "",
       ws([](WebClient& c) { return c.GetPublishedWorkspace(5); }), "W\n", "ok W|",
       "err GetWorkspace failed: Status 500"},
      {"GetProject", "GET", "/project/5", "", "", rec([](WebClient& c) { return c.GetProject(5); }),
       R"({"ID":5,"NAME":"W","extra":[1],"userName":null})", "ok 5 W",
       "err Get Project failed: Status 500"},
      {"GetTemplate", "GET", "/template/5", "", "",
       rec([](WebClient& c) { return c.GetTemplate(5); }), R"({"id":5,"name":"T"})", "ok 5 T",
       "err Get Template Project failed: Status 500"},
      {"GetPublished", "GET", "/published/5", "", "",
       rec([](WebClient& c) { return c.GetPublished(5); }), R"({"id":5,"name":"P"})", "ok 5 P",
       "err Get Published Project failed: Status 500"},
      {"GetUserProjectByPubIdSignature", "GET", "/project/pubsig/5/a%20b%2Fc", "", "",
       [](WebClient& c) {
         auto r = c.GetUserProjectByPubIdSignature(5, "a b/c");
         if (!r) return "err " + r.error().Message;
         return *r ? "ok " + ShowProject(**r) : std::string("ok none");
       },
       "null", "ok none", "err Get Project failed: Status 500"},
      {"SetSharePath", "POST", "/project/share/5", "text/plain", "http://x/y",
       [](WebClient& c) { return Summary(c.SetSharePath(5, "http://x/y")); }, "", "ok",
       "err Login failed: Status 500"},
      {"PublishProject", "GET", "/project/publish/5", "", "",
       num([](WebClient& c) { return c.PublishProject(5); }), "1005", "ok 1005", "err boom"},
      {"UnPublishProject", "GET", "/project/unpublish/5", "", "",
       [](WebClient& c) { return Summary(c.UnPublishProject(5)); }, "", "ok",
       "err Login failed: Status 500"},
      {"ForkProject", "GET", "/project/fork/5", "", "",
       [](WebClient& c) {
         auto r = c.ForkProject(5);
         return r ? "ok " + std::to_string(r->Id) + "|" + r->Rest : "err " + r.error().Message;
       },
       "17\nname\nmore", "ok 17|name\nmore", "err Login failed: Status 500"},
      {"DeleteProject", "GET", "/project/delete/5", "", "",
       num([](WebClient& c) { return c.DeleteProject(5); }), "0x1F", "ok 31",
       "err Login failed: Status 500"},
      {"UnDeleteProject", "GET", "/project/undelete/5", "", "",
       num([](WebClient& c) { return c.UnDeleteProject(5); }), "12\n", "ok 0",
       "err Login failed: Status 500"},
      {"GetProfile", "GET", "/profile.json", "", "",
       [](WebClient& c) {
         auto r = c.GetProfile();
         return r ? "ok " + r->User.Name + " " + std::to_string(r->Projects.size())
                  : "err " + r.error().Message;
       },
       R"({"user":{"name":"ann","badges":["a"]},"projects":[{"id":1},{"id":2}]})", "ok ann 2",
       "err GetProfile failed: Status 500"},
      {"GetBlobs", "GET", "/project/resource/get/5", "", "",
       res([](WebClient& c) { return c.GetBlobs(5); }),
       R"({"files":[{"blobId":3,"name":"a.png","type":"image/png","active":true}]})",
       "ok 3 a.png image/png 1", "err Get Project Resources failed: Status 500"},
      {"GetPublishedBlobs", "GET", "/published/resource/get/5", "", "",
       res([](WebClient& c) { return c.GetPublishedBlobs(5); }), "{}", "ok ",
       "err Get Project Resources failed: Status 500"},
      {"GetTemplateBlobs", "GET", "/template/resource/get/5", "", "",
       res([](WebClient& c) { return c.GetTemplateBlobs(5); }), R"({"files":null})", "ok ",
       "err Get Template Resources failed: Status 500"},
      {"GetBlob", "GET", "/blob/fetch/3", "", "", bytes([](WebClient& c) { return c.GetBlob(3); }),
       "\x89PNG", "ok \x89PNG", "err Get blob failed: Status 500"},
      {"UploadBlob", "POST", "/blob/upload/audio/ogg", "audio/ogg", "OggS",
       num([](WebClient& c) { return c.UploadBlob("OggS", "audio/ogg"); }), "12", "ok 12",
       "err Upload blob failed: Status 500"},
      {"SaveProjectResource", "POST", "/project/resource/add/5", "application/json",
       R"({"blobId":3,"name":"a.png","type":"image/png","active":true})",
       [](WebClient& c) { return Summary(c.SaveProjectResource(5, 3, "a.png", "image/png")); }, "",
       "ok", "err Save resource failed: Status 500"},
      {"GetResource", "POST", "/fetch", "application/json", R"({"url":"http://x/B.PNG"})",
       bytes([](WebClient& c) { return c.GetResource("http://x/B.PNG"); }), "img", "ok img",
       "err Get Published Project failed: Status 500"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    settings::WASMOrigProjectName.Set("orig");
    settings::WASMOrigUserID.store(9);
    Fixture f;
    f.fake.Override(row.path, {200, row.okBody});
    EXPECT_EQ(row.call(f.client), row.okSummary);
    auto sent = f.Only();
    EXPECT_EQ(sent.Method, row.method);
    EXPECT_EQ(sent.Target, "/api/v1" + row.path);
    EXPECT_EQ(sent.Header("content-type").value_or(""), row.contentType);
    EXPECT_EQ(sent.Body, row.requestBody);
    EXPECT_EQ(sent.Header("host").value_or(""), f.fake.Base().substr(7));

    f.fake.ClearRequests();
    f.fake.Override(row.path, {500, failBody});
    EXPECT_EQ(row.call(f.client), row.failSummary);
    EXPECT_EQ(f.fake.Requests().size(), 1u);
  }
}

TEST(WebClient, TheTokenTravelsWholeAndOnlyWhenThereIsOne) {
  Fixture f;
  f.fake.AddUser("ann", "pw");
  ASSERT_TRUE(f.client.Ping());
  EXPECT_FALSE(f.Only().Header("authorization").has_value());
  ASSERT_TRUE(f.client.Login("ann", "pw"));
  const std::string token = f.client.Token();
  EXPECT_EQ(f.client.User(), "ann");
  EXPECT_EQ(f.client.Hashed(), HashSHA256("pw", kSalt));
  f.fake.ClearRequests();
  ASSERT_TRUE(f.client.Ping());
  EXPECT_EQ(f.Only().Header("authorization"), token);
}

TEST(WebClient, ARepliedTokenRenewsOnlyForTheOperationsThatReadTheirReply) {
  struct Case {
    const char* name;
    std::string path;
    std::function<void(WebClient&)> call;
    int status;
    bool renews;
  };
  const Case cases[] = {
      {"GetProject", "/project/5", [](WebClient& c) { (void)c.GetProject(5); }, 200, true},
      {"GetBlob failed", "/blob/fetch/5", [](WebClient& c) { (void)c.GetBlob(5); }, 404, true},
      {"Ping", "/ping", [](WebClient& c) { (void)c.Ping(); }, 200, true},
      {"GetResource", "/fetch", [](WebClient& c) { (void)c.GetResource("a.png"); }, 200, true},
      {"SetSharePath", "/project/share/5", [](WebClient& c) { (void)c.SetSharePath(5, "p"); }, 200,
       false},
      {"UploadBlob", "/blob/upload/image/png",
       [](WebClient& c) { (void)c.UploadBlob("x", "image/png"); }, 200, false},
      {"SaveProjectResource", "/project/resource/add/5",
       [](WebClient& c) { (void)c.SaveProjectResource(5, 1, "a", "image/png"); }, 200, false},
      {"CrashDump", "/crash", [](WebClient& c) { (void)c.CrashDump("x"); }, 200, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.fake.Override(c.path, {c.status, "{}", "fresh-token"});
    c.call(f.client);
    EXPECT_EQ(f.client.Token(), c.renews ? "fresh-token" : "");
  }
  // A header that could not go out again is ignored and its value never logged.
  Fixture f;
  std::string logged;
  log::SetLogSink([&](std::string_view s) { logged += s; });
  f.fake.Override("/project/5", {200, "{}", std::string(kMaxTokenBytes + 1, 'x')});
  EXPECT_TRUE(f.client.GetProject(5));
  log::SetLogSink(nullptr);
  EXPECT_EQ(f.client.Token(), "");
  EXPECT_NE(logged.find("refused"), std::string::npos);
  EXPECT_EQ(logged.find("xxxx"), std::string::npos);
}

TEST(WebClient, LoginFailuresKeepTheSignedInUser) {
  Fixture f;
  f.fake.AddUser("alice", "pw");
  ASSERT_TRUE(f.client.Login("alice", "pw"));
  const std::string token = f.client.Token();
  const std::string hash = f.client.Hashed();

  auto bad = f.client.Login("bob", "x");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message, "bad password");
  f.fake.Override("/login/bob", {500, ""});
  EXPECT_EQ(Summary(f.client.Login("bob", "x")), "err Login failed: Status 500");
  f.fake.Override("/login/bob", {200, "two words"});
  EXPECT_EQ(Summary(f.client.Login("bob", "x")), "err invalid token");
  EXPECT_EQ(f.client.User(), "alice");
  EXPECT_EQ(f.client.Token(), token);
  EXPECT_EQ(f.client.Hashed(), hash);
}

TEST(WebClient, AuthCheckSendsTheGivenTokenAndChangesNothingWhenItFails) {
  Fixture f;
  f.fake.AddUser("alice", "pw");
  ASSERT_TRUE(f.client.Login("alice", "pw"));
  const std::string token = f.client.Token();
  f.fake.ClearRequests();

  EXPECT_EQ(Summary(f.client.AuthCheck("bob", "stale")), "err Auth failed: Status 401");
  EXPECT_EQ(f.Only().Header("authorization"), "stale");
  EXPECT_EQ(f.client.User(), "alice");
  EXPECT_EQ(f.client.Token(), token);

  f.fake.ClearRequests();
  for (const std::string& bad :
       std::vector<std::string>{"", "a b", std::string(kMaxTokenBytes + 1, 'x'), "t\r\nX: 1"})
    EXPECT_EQ(Summary(f.client.AuthCheck("bob", bad)), "err invalid token");
  EXPECT_TRUE(f.fake.Requests().empty());

  ASSERT_TRUE(f.client.AuthCheck("alice", token));
  EXPECT_NE(f.client.Token(), token);
  EXPECT_EQ(f.fake.Tokens()[f.client.Token()], "alice");
}

TEST(WebClient, SignInWithoutTheSaltIsRefusedUnsent) {
  for (const std::string& salt : std::vector<std::string>{
           std::string(), std::string(kSaltBytes - 1, 's'), std::string(kSaltBytes + 1, 's')}) {
    Fixture f(salt);
    EXPECT_EQ(Summary(f.client.Login("ann", "pw")), "err password salt is not configured");
    EXPECT_EQ(Summary(f.client.Register("ann", "pw", "", "")),
              "err password salt is not configured");
    EXPECT_TRUE(f.fake.Requests().empty());
    EXPECT_TRUE(f.bus.Messages().empty());
  }
}

TEST(WebClient, HashIsTheSaltedSHA256InLowerCaseHex) {
  // SHA-256 of "abc".
  EXPECT_EQ(HashSHA256("ab", "c"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(WebClient, SaveWorkspaceStoresTheIdAndNameAndPostsInOrder) {
  struct Case {
    std::string reply;
    int64_t id;
    std::string name;
    std::vector<std::string> posted;
  };
  const std::string online = std::to_string(int(sb::Online)) + ":Service online";
  const std::string nameMsg = std::to_string(int(sb::SendProjectName)) + ":";
  const std::string idMsg = std::to_string(int(sb::SendProjectId)) + ":";
  const Case cases[] = {
      {"42,My Turtles", 42, "My Turtles", {online, nameMsg + "My Turtles", idMsg + "42"}},
      {"42,untitled", 42, "untitled", {online, idMsg + "42"}},
      {"43,untitled,more", 43, "untitled", {online, idMsg + "43"}},
      {"44", 44, "untitled", {online, idMsg + "44"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    ProjectSettings keep;
    settings::WASMProjectName.Set("untitled");
    settings::WASMProjectID.store(-1);
    Fixture f;
    f.fake.Override("/project/update/-1", {200, c.reply});
    ASSERT_TRUE(f.client.SaveWorkspace(-1, "n", "", "ws", "", false));
    EXPECT_EQ(settings::WASMProjectID.load(), c.id);
    EXPECT_EQ(settings::WASMProjectName.Get(), c.name);
    EXPECT_EQ(f.bus.Texts(), c.posted);
  }
}

TEST(WebClient, AFailedSaveLeavesTheProjectSettingsAlone) {
  ProjectSettings keep;
  settings::WASMProjectName.Set("mine");
  settings::WASMProjectID.store(8);
  Fixture f;
  f.fake.Override("/project/update/8", {403, "forbidden"});
  EXPECT_EQ(Summary(f.client.SaveWorkspace(8, "n", "", "ws", "", false)), "err forbidden");
  EXPECT_EQ(f.bus.Texts(),
            (std::vector<std::string>{
                std::to_string(int(sb::Online)) + ":Service online",
                std::to_string(int(sb::UserLoginFailed)) + ":User login has failed."}));
  f.fake.Override("/project/update/8", FakeProjectService::Answer::Closing());
  EXPECT_FALSE(f.client.SaveWorkspace(8, "n", "", "ws", "", false));
  EXPECT_EQ(settings::WASMProjectID.load(), 8);
  EXPECT_EQ(settings::WASMProjectName.Get(), "mine");
}

TEST(WebClient, RepliesWithoutTheirSecondPart) {
  Fixture f;
  for (const char* path :
       {"/project/workspace/5", "/project/template/workspace/5", "/project/published/workspace/5"})
    f.fake.Override(path, {200, "just a name"});
  using Get = Result<WorkspaceText> (WebClient::*)(int64_t);
  for (Get call : std::vector<Get>{&WebClient::GetWorkspace, &WebClient::GetTemplateWorkspace,
                                   &WebClient::GetPublishedWorkspace}) {
    EXPECT_EQ(Summary<WorkspaceText>((f.client.*call)(5), ShowText),
              "err GetWorkspace failed: no line feed in the reply");
  }
  f.fake.Override("/project/fork/5", {200, "17"});
  auto fork = f.client.ForkProject(5);
  ASSERT_TRUE(fork);
  EXPECT_EQ(fork->Id, 17);
  EXPECT_EQ(fork->Rest, "");
}

TEST(WebClient, RecordGetsTellAnErrorObjectFromABodyThatIsNoJSON) {
  Fixture f;
  f.fake.Override("/project/resource/get/5", {404, "<html>gone</html>"});
  auto page = f.client.GetBlobs(5);
  ASSERT_FALSE(page);
  EXPECT_EQ(page.error().Message, "json: the reply is not JSON");
  f.fake.Override("/project/resource/get/5", {404, R"({"statusCode":404,"message":"no"})"});
  EXPECT_EQ(Summary<ProjectResources>(f.client.GetBlobs(5), ShowResources),
            "err Get Project Resources failed: Status 404");
  // Byte GETs give their text whatever the body.
  f.fake.Override("/blob/fetch/5", {404, "<html>gone</html>"});
  EXPECT_EQ(Summary<std::string>(f.client.GetBlob(5), [](auto& s) { return s; }),
            "err Get blob failed: Status 404");
}

TEST(WebClient, OutsideTextIsCheckedBeforeItReachesAPathOrHeader) {
  Fixture f;
  struct Case {
    std::function<std::string(WebClient&)> call;
    std::string expected;
  };
  const Case cases[] = {
      {[](WebClient& c) { return Summary(c.Login("", "pw")); }, "err invalid path segment"},
      {[](WebClient& c) { return Summary(c.Login("..", "pw")); }, "err invalid path segment"},
      {[](WebClient& c) {
         auto r = c.GetUserProjectByPubIdSignature(5, ".");
         return r ? std::string("ok") : "err " + r.error().Message;
       },
       "err invalid path segment"},
      {[](WebClient& c) {
         return Summary<std::string>(c.GetResource("http://x/a.gif"), [](auto& s) { return s; });
       },
       "err gif is unsupported"},
      {[](WebClient& c) {
         return Summary<std::string>(c.GetResource("noextension"), [](auto& s) { return s; });
       },
       "err noextension is unsupported"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.call(f.client), c.expected);
  for (const std::string& type :
       std::vector<std::string>{"image", "image/", "/png", "image/png\r\nX: 1", "image/png/x",
                                "ima ge/png", ".image/png", "image/" + std::string(128, 'p')}) {
    auto r = f.client.UploadBlob("x", type);
    ASSERT_FALSE(r) << type;
    EXPECT_EQ(r.error().Message, "Upload blob failed: invalid MIME type");
  }
  EXPECT_TRUE(f.fake.Requests().empty());
  f.fake.Override("/blob/upload/image/svg+xml", {200, "3"});
  EXPECT_EQ(f.client.UploadBlob("x", "image/svg+xml").value_or(-1), 3);
  EXPECT_EQ(f.Only().Target, "/api/v1/blob/upload/image/svg+xml");
  // Every byte outside the unreserved set is escaped.
  EXPECT_EQ(PathSegment("a b/ü~.-_").value(), "a%20b%2F%C3%BC~.-_");
}

TEST(WebClient, AnUploadThatGetsNoBlobIdFails) {
  Fixture f;
  f.fake.Override("/blob/upload/image/png", {200, "blob-7"});
  EXPECT_EQ(Summary<int64_t>(f.client.UploadBlob("x", "image/png"),
                             [](auto& v) { return std::to_string(v); }),
            "err Upload blob failed: Failed to read blob ID: not an integer");
  f.fake.Override("/blob/upload/image/png", {200, "0x10"});
  EXPECT_EQ(f.client.UploadBlob("x", "image/png").value_or(-1), 16);
}

TEST(WebClient, EachRequestPostsOneOfflineOrOnline) {
  // A port nobody listens on.
  utils::testsupport::ClosedPort closed;
  ASSERT_NE(closed.Port(), 0);
  BusRecorder bus;
  WebClient down(WebClientConfig{closed.Base(), kSalt, {1000ms, 200ms, 1024}}, bus.Post());
  auto failed = down.GetProject(5);
  ASSERT_FALSE(failed);
  auto messages = bus.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].Kind, sb::Offline);
  EXPECT_EQ(*messages[0].Payload.Get<std::string>(), failed.error().Message);
  EXPECT_EQ(messages[0].Thread, std::this_thread::get_id());

  Fixture f("", {1000ms, 200ms, 16});
  // A body past the cap still counts as a reply.
  f.fake.Override("/blob/fetch/1", {200, std::string(100, 'x')});
  EXPECT_FALSE(f.client.GetBlob(1));
  f.fake.Override("/ping", FakeProjectService::Answer::Hanging());
  auto hung = f.client.Ping();
  ASSERT_FALSE(hung);
  EXPECT_EQ(hung.error().Message, net::ErrTimedOut.Message);
  f.fake.Override("/ping", FakeProjectService::Answer::Closing());
  EXPECT_FALSE(f.client.Ping());
  f.fake.ClearOverrides();
  EXPECT_TRUE(f.client.Ping());
  const std::string online = std::to_string(int(sb::Online)) + ":Service online";
  const std::string offline = std::to_string(int(sb::Offline)) + ":";
  auto texts = f.bus.Texts();
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0], online);
  EXPECT_EQ(texts[1], offline + net::ErrTimedOut.Message);
  EXPECT_TRUE(texts[2].starts_with(offline));
  EXPECT_EQ(texts[3], online);
}

TEST(WebClient, ConcurrentRequestsEachSendOneWholeToken) {
  Fixture f;
  f.fake.AddUser("ann", "pw");
  f.fake.AddUser("bob", "pw");
  f.fake.RenewTokens(true);
  ASSERT_TRUE(f.client.Login("ann", "pw"));
  f.fake.ClearRequests();
  std::vector<std::jthread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 6; ++i) {
        if (t == 0 && i % 2 == 0) {
          (void)f.client.Login(i % 4 ? "ann" : "bob", "pw");
        } else {
          (void)f.client.Ping();
        }
        (void)f.client.User();
      }
    });
  }
  threads.clear();
  const auto issued = f.fake.Tokens();
  for (const auto& r : f.fake.Requests()) {
    auto auth = r.Header("authorization");
    ASSERT_TRUE(auth.has_value()) << r.Target;
    EXPECT_TRUE(issued.contains(*auth)) << *auth;
  }
}

TEST(WebClient, SecretsReachNoLogLineOrErrorText) {
  const bool verbose = switches::Verbose.load();
  switches::Verbose.store(true);
  std::string logged;
  std::mutex mu;
  auto sink = [&](std::string_view s) {
    std::lock_guard lock(mu);
    logged += s;
  };
  log::SetLogSink(sink);
  log::SetVerboseSink(sink);
  std::string errors;
  {
    ProjectSettings keep;
    Fixture f;
    f.fake.AddUser("ann", "secret-pass");
    f.fake.RenewTokens(true);
    auto note = [&](const auto& r) {
      if (!r) errors += r.error().Message + "\n";
    };
    note(f.client.Login("ann", "wrong-pass"));
    note(f.client.Login("ann", "secret-pass"));
    note(f.client.Register("bob", "secret-pass", "NZ", "b@c"));
    note(f.client.AuthCheck("ann", f.client.Token()));
    note(f.client.PublishProject(77));
    note(f.client.GetProfile());
    note(f.client.SaveWorkspace(-1, "n", "", "ws", "", false));
    note(f.client.UploadBlob("x", "image/png"));
    for (const auto& [token, user] : f.fake.Tokens()) {
      EXPECT_EQ(logged.find(token), std::string::npos);
      EXPECT_EQ(errors.find(token), std::string::npos);
    }
  }
  log::SetLogSink(nullptr);
  log::SetVerboseSink(nullptr);
  switches::Verbose.store(verbose);
  for (const std::string& secret :
       std::vector<std::string>{"secret-pass", HashSHA256("secret-pass", kSalt), kSalt}) {
    EXPECT_EQ(logged.find(secret), std::string::npos);
    EXPECT_EQ(errors.find(secret), std::string::npos);
  }
}

}  // namespace
}  // namespace gq::webclient
