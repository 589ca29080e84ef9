// The project service reached as a user reaches it: the settings file in a fresh HOME, the
// headless console's `ide`, and the editor's events over its websocket, against a fake service
// on 127.0.0.1.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "core/dialect/logo/prims/system/system_prims.h"
#include "kelbrin/headless/headless_console.h"
#include "kelbrin/webworker/editor.h"
#include "kelbrin/webworker/testing/ws_client.h"
#include "utils/testing/closed_port.h"
#include "utils/testing/scoped_home.h"
#include "webclient/testing/fake_project_service.h"

namespace gq::webworker {
namespace {

using testing::WsClient;
using webclient::testsupport::FakeProjectService;
namespace headless = logo::headless;

// Base and salt go into the JSON text unescaped, so neither may hold a quote or a backslash. The
// callers write the file before they build an EditorSession, so the settings are there when the
// console boots.
void WriteServiceFile(const utils::testsupport::ScopedHome& home, const std::string& base,
                      const std::string& salt) {
  const std::string dir = home.Path() + "/gyroquill/settings";
  std::filesystem::create_directories(dir);
  const std::string file = dir + "/project-service.json";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // mode narrows to the owner alone.
  std::ofstream(file) << R"({"base": ")" << base << R"(", "salt": ")" << salt << R"("})";
  ::chmod(file.c_str(), 0600);
}

// The console booted in the HOME with the editor open and a tab connected to it.
class EditorSession {
 public:
  // A constructor cannot return a failure, so each one lands in error, and a test must assert that
  // it is empty before it uses console, which stays null after a failed boot. Port 0 lets the
  // system pick a free port; the real one is read back from Address() once ide has run.
  EditorSession() {
    SetEditorAddress("127.0.0.1:0");
    auto booted = headless::HeadlessConsole::Boot();
    if (!booted) {
      error = booted.error().Message;
      return;
    }
    console = std::move(*booted);
    auto hooks = logo::GetSystemPrimHooks();
    hooks.IdeWait = std::chrono::milliseconds(0);
    std::string opened;
    hooks.OpenURL = [&opened](const std::string& url) { opened = url; };
    logo::SetSystemPrimHooks(hooks);
    if (console->TypeLine("ide") != headless::Settled::Idle) error = "ide did not settle";
    const std::string address = EDITOR().Address();
    const auto port = static_cast<uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
    // The tab opens the websocket with the key of the address ide opened.
    const size_t key = opened.find("?token=");
    // Keeps the part from "?token=" on, so the tab asks for "/ws?token=..." and passes the
    // router's token check. The expected 101 is the router's answer to an accepted upgrade.
    const std::string query = key == std::string::npos ? "" : opened.substr(key);
    if (tab.Connect(port, std::nullopt, {}, "/ws" + query) != 101)
      error = "the tab did not connect";
  }
  // The tab goes before the server it talks to. Address and hooks are set outside this object, so
  // they are put back for the next session.
  ~EditorSession() {
    tab.Close();
    ShutdownEditor();
    SetEditorAddress("localhost:1967");
    logo::SetSystemPrimHooks(std::nullopt);
  }

  // Types the line until the console's answer holds the text.
  bool TypeUntil(const std::string& line, const std::string& text) {
    // Messages from the tab take effect at a moment the console cannot see, hence the retries: 200
    // tries with 50 ms between them, about ten seconds of sleep. Each try searches only what was
    // printed since it began.
    for (int i = 0; i < 200; ++i) {
      const size_t from = console->Transcript().size();
      if (console->TypeLine(line) != headless::Settled::Idle) return false;
      if (console->TranscriptSince(from).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // Empty when the session is ready, otherwise the last failure met.
  std::string error;
  std::unique_ptr<headless::HeadlessConsole> console;
  WsClient tab;
};

TEST(ProjectServiceEditor, SignInLoadRunAndDeleteAProject) {
  FakeProjectService fake;
  fake.AddUser("ann", "pw");
  fake.AddProject({5, "Walker", "to walk\nfd 50\nend\n", "ann"});
  utils::testsupport::ScopedHome home;
  WriteServiceFile(home, fake.Base(), fake.Salt());
  EditorSession s;
  ASSERT_EQ(s.error, "");

  // No reply is awaited after either message; TypeUntil does the waiting. The first walk that runs
  // has to match, since a second would start from [0 50 0] and end elsewhere.
  ASSERT_TRUE(s.tab.Send("user-login", R"({"user":"ann","pass":"pw"})"));
  ASSERT_TRUE(s.tab.Send("load-user-workspace", "5"));
  ASSERT_TRUE(s.TypeUntil("walk show position", "[0 50 0]")) << s.console->Transcript();

  ASSERT_TRUE(s.tab.Send("delete-project", "5"));
  // Reading the reply first ensures that the deletion is over before the fake is asked. A deleted
  // project stays findable there, with its Deleted flag set.
  auto done = s.tab.ReadEvent("general-success");
  ASSERT_TRUE(done);
  EXPECT_NE(done->find("@Delete succeeded."), std::string::npos) << *done;
  EXPECT_TRUE(fake.FindProject(5)->Deleted);

  // Every project request went out with the token the sign-in got.
  const auto tokens = fake.Tokens();
  int signedRequests = 0;
  for (const auto& r : fake.Requests()) {
    if (!r.Target.starts_with("/api/v1/project/")) continue;
    ++signedRequests;
    ASSERT_TRUE(r.Header("authorization")) << r.Target;
    EXPECT_EQ(tokens.at(*r.Header("authorization")), "ann");
  }
  // Without this minimum the loop would also pass when no project request was made.
  EXPECT_GE(signedRequests, 3);
}

TEST(ProjectServiceEditor, WithoutAServiceTheWorkspaceStaysAndTheConsoleAnswers) {
  struct Case {
    const char* name;
    bool file;
    std::string answer;
  };
  utils::testsupport::ClosedPort closed;
  ASSERT_NE(closed.Port(), 0);
  const Case cases[] = {
      {"no file", false, "@Project service is not available."},
      {"closed port", true, "Connection refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the session, so the session is torn down while its HOME still exists.
    utils::testsupport::ScopedHome home;
    if (c.file) WriteServiceFile(home, closed.Base(), std::string(webclient::kSaltBytes, 's'));
    EditorSession s;
    ASSERT_EQ(s.error, "");
    // A local walk of 10 steps, so that [0 10 0] at the end shows the failed load did not replace
    // it.
    ASSERT_EQ(s.console->TypeLine("define \"walk [[] [fd 10]]"), headless::Settled::Idle);
    ASSERT_TRUE(s.tab.Send("load-user-workspace", "5"));
    auto failed = s.tab.ReadEvent("general-error");
    ASSERT_TRUE(failed);
    EXPECT_NE(failed->find(c.answer), std::string::npos) << *failed;
    // Sent only after the load's error was read, so the next general-error belongs to the
    // deletion.
    ASSERT_TRUE(s.tab.Send("delete-project", "5"));
    failed = s.tab.ReadEvent("general-error");
    ASSERT_TRUE(failed);
    EXPECT_NE(failed->find("@Delete failed."), std::string::npos) << *failed;
    EXPECT_TRUE(s.TypeUntil("walk show position", "[0 10 0]")) << s.console->Transcript();
  }
}

}  // namespace
}  // namespace gq::webworker
