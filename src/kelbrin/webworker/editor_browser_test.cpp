// The editor from a real browser: headless Chromium drives the page that the headless console's
// `ide` serves, over the DevTools protocol.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "core/dialect/logo/prims/system/system_prims.h"
#include "kelbrin/headless/headless_console.h"
#include "kelbrin/webworker/editor.h"
#include "kelbrin/webworker/testing/ws_client.h"
#include "utils/testing/scoped_home.h"
#include "utils/testing/wait_until.h"
#include "webclient/testing/fake_project_service.h"

// POSIX leaves this declaration to the program. Chromium::Start passes it on, so the browser
// inherits the test's environment.
extern char** environ;

namespace gq::webworker {
namespace {

using testing::HttpGet;
using testing::WsClient;

// The chromium program in PATH; empty when there is none.
std::string FindChromium() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t from = 0;
  // Walks the entries between colons. For "/usr/bin:/bin" the first colon is at 8, so
  // "/usr/bin/chromium" is tried; from becomes 9, no colon follows, at becomes the size 13 and
  // "/bin/chromium" is tried; then from is 14 and the loop ends.
  while (from <= dirs.size()) {
    size_t at = dirs.find(':', from);
    if (at == std::string::npos) at = dirs.size();
    const std::string candidate = dirs.substr(from, at - from) + "/chromium";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    from = at + 1;
  }
  return {};
}

// Headless Chromium, started by its pid and ended by it.
class Chromium {
 public:
  ~Chromium() { Stop(); }

  // Starts it on the address; the DevTools port, or an error text.
  std::string Start(const std::string& url) {
    const std::string program = FindChromium();
    if (program.empty())
      return "chromium is not installed: install the Debian package chromium "
             "(scripts/install-deps)";
    // The process id in the name keeps test processes that run at the same time from sharing a
    // profile directory.
    profile_ =
        std::filesystem::temp_directory_path() / ("gq-chromium-" + std::to_string(::getpid()));
    std::filesystem::create_directories(profile_);
    // Port 0 lets the browser pick a free DevTools port, which is why its error stream has to be
    // read below. The strings must stay unchanged until the spawn, because argv holds pointers
    // into them.
    std::vector<std::string> args = {program,
                                     "--headless=new",
                                     "--disable-gpu",
                                     "--user-data-dir=" + profile_.string(),
                                     "--remote-debugging-port=0",
                                     "--no-first-run"};
    // Chromium refuses to run as root with its sandbox on, as in many containers.
    if (::geteuid() == 0) args.push_back("--no-sandbox");
    args.push_back(url);
    int err[2];
    if (::pipe(err) != 0) return "pipe failed";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child the error stream becomes the pipe's write end, the read end is closed and
    // standard output is discarded.
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(err[1]);
    if (rc != 0) {
      ::close(err[0]);
      // A failed spawn may leave any value in pid_; zero keeps Stop from signalling a process that
      // isn't ours.
      pid_ = 0;
      return "chromium did not start";
    }
    // "DevTools listening on ws://127.0.0.1:PORT/devtools/browser/..." on its error stream.
    std::string seen;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{err[0], POLLIN, 0};
      // A timeout or an interrupted poll only leads back to the deadline check, so a silent
      // browser is given up after about 30 seconds.
      if (::poll(&p, 1, 200) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::read(err[0], buf, sizeof buf);
      // End of stream means the browser has exited: the parent closed its own write end after the
      // spawn, so no writer is left. Whatever was read goes into the error text.
      if (n <= 0) break;
      seen.append(buf, size_t(n));
      const std::string mark = "DevTools listening on ws://127.0.0.1:";
      if (const size_t at = seen.find(mark); at != std::string::npos) {
        const size_t digits = at + mark.size();
        const size_t slash = seen.find('/', digits);
        if (slash == std::string::npos) continue;
        // The read end stays open until Stop; closing it now would make the browser's later writes
        // to its error stream fail with a broken pipe.
        errFd_ = err[0];
        port_ = static_cast<uint16_t>(std::stoi(seen.substr(digits, slash - digits)));
        return {};
      }
    }
    ::close(err[0]);
    return "no DevTools address from chromium: " + seen;
  }

  uint16_t Port() const { return port_; }

  // Can be called again without effect, since each part resets its own field; the tests call it
  // and the destructor calls it once more. The profile is removed last, after the process using it
  // has been reaped.
  void Stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      // Asks for a normal end and polls for up to 5 seconds, 100 times 50 milliseconds.
      for (int i = 0; i < 100 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      // Zero means the process is still running, and it is then killed. If the loop has already
      // reaped it, this call gives -1 and the kill is skipped.
      if (::waitpid(pid_, &status, WNOHANG) == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
      }
      pid_ = 0;
    }
    if (errFd_ >= 0) ::close(errFd_);
    errFd_ = -1;
    if (!profile_.empty()) std::filesystem::remove_all(profile_);
    profile_.clear();
  }

 private:
  pid_t pid_ = 0;
  int errFd_ = -1;
  uint16_t port_ = 0;
  std::filesystem::path profile_;
};

// One page of the browser, driven with Runtime.evaluate.
class Page {
 public:
  // Connects to the first page whose address starts with the prefix.
  bool Attach(uint16_t devtools, const std::string& prefix) {
    // The browser may publish its DevTools port before the page has its address, so the list is
    // read again every 100 milliseconds, up to 100 times.
    for (int i = 0; i < 100; ++i) {
      auto list = HttpGet(devtools, "/json/list");
      // With exceptions turned off, a reply that isn't JSON gives a discarded value, which is no
      // array and so leads to another try.
      auto targets = nlohmann::json::parse(list.Body, nullptr, false);
      if (targets.is_array()) {
        for (const auto& t : targets) {
          if (t.value("type", "") != "page" || !t.value("url", "").starts_with(prefix)) continue;
          const std::string ws = t.value("webSocketDebuggerUrl", "");
          const auto path = ws.substr(ws.find("/devtools/"));
          // The first matching page decides: its connection isn't tried again. 101 is the HTTP
          // status for a switch to the websocket protocol.
          return client_.Connect(devtools, std::nullopt, "127.0.0.1:" + std::to_string(devtools),
                                 path) == 101;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // The value of the expression (awaited when it is a promise); null on failure.
  nlohmann::json Evaluate(const std::string& expression) {
    // A new id for each call lets the loop below tell this call's reply from DevTools events and
    // from late replies to earlier calls.
    const int id = ++id_;
    nlohmann::json call = {
        {"id", id},
        {"method", "Runtime.evaluate"},
        {"params", {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}}}};
    if (!client_.SendRaw(call.dump())) return nullptr;
    // Messages with another id are dropped. At most 200 are read, with up to 10 seconds' wait for
    // each, so a page that keeps sending events can't hold the call forever.
    for (int i = 0; i < 200; ++i) {
      auto m = client_.Read(std::chrono::seconds(10));
      if (!m) return nullptr;
      auto reply = nlohmann::json::parse(*m, nullptr, false);
      if (reply.is_object() && reply.value("id", 0) == id) {
        // An expression that throws or gives undefined has no value field, so the result is null.
        return reply["result"]["result"].value("value", nlohmann::json());
      }
    }
    return nullptr;
  }

  // Evaluates until the expression gives true.
  bool WaitFor(const std::string& expression,
               std::chrono::seconds timeout = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      // Null from a failed evaluation doesn't equal true and counts as not yet. The deadline is
      // checked only between evaluations, so a slow one can run past the timeout.
      if (Evaluate(expression) == true) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

 private:
  WsClient client_;
  int id_ = 0;
};

TEST(EditorBrowser, APageEditsAndRunsAProcedure) {
  utils::testsupport::ScopedHome home;
  // Port 0 makes the system choose a free port. The real one is known only after ide has started
  // the server, so the test takes it from EDITOR().Address().
  SetEditorAddress("127.0.0.1:0");
  auto console = logo::headless::HeadlessConsole::Boot();
  ASSERT_TRUE(console) << console.error().Message;
  std::string opened;
  std::mutex openedMutex;
  // Changes two fields of the current hooks and puts the rest back as they were.
  auto hooks = logo::GetSystemPrimHooks();
  hooks.IdeWait = std::chrono::milliseconds(0);
  hooks.OpenURL = [&](const std::string& url) {
    std::lock_guard hold(openedMutex);
    opened = url;
  };
  logo::SetSystemPrimHooks(hooks);
  // Declared after the console, the string and the mutex, so it is destroyed before them: the
  // server is shut down and the hooks are reset while the captured variables still exist. It also
  // runs when an ASSERT leaves the test early.
  struct Reset {
    ~Reset() {
      ShutdownEditor();
      SetEditorAddress("localhost:1967");
      logo::SetSystemPrimHooks(std::nullopt);
    }
  } reset;

  ASSERT_EQ((*console)->TypeLine("ide"), logo::headless::Settled::Idle);
  std::string url;
  {
    std::lock_guard hold(openedMutex);
    url = opened;
  }
  ASSERT_EQ(url, "http://" + EDITOR().Address() + "/weblogo?token=" + EDITOR().Token());

  Chromium chromium;
  const std::string started = chromium.Start(url);
  ASSERT_EQ(started, "");
  Page page;
  ASSERT_TRUE(page.Attach(chromium.Port(), url));
  ASSERT_TRUE(page.WaitFor("document.getElementById('status').textContent === 'connected'"));
  EXPECT_TRUE(EditorSessionExists());

  // The closing true gives the evaluation a plain value, so it neither returns nor awaits the
  // result of editProc. The doubled backslashes reach the page as \n escapes in its own string.
  page.Evaluate("editProc('walk', 'to walk\\nfd 50\\nend\\n'); true");
  ASSERT_TRUE(page.WaitFor("document.getElementById('workspace').textContent.includes('walk')"));
  page.Evaluate("sendLogoCommand('walk', true); true");

  // The evaluation doesn't wait for the turtle to move, so the console is asked for the position
  // until it fits. walk runs fd 50 from the origin, which gives [0 50 0]. Each round searches only
  // the text added since its own start.
  bool moved = false;
  for (int i = 0; i < 100 && !moved; ++i) {
    const size_t from = (*console)->Transcript().size();
    ASSERT_EQ((*console)->TypeLine("show position"), logo::headless::Settled::Idle);
    moved = (*console)->TranscriptSince(from).find("[0 50 0]") != std::string::npos;
    if (!moved) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(moved) << (*console)->Transcript();

  // The console's text reaches the page.
  ASSERT_EQ((*console)->TypeLine("print \"mirrored"), logo::headless::Settled::Idle);
  EXPECT_TRUE(page.WaitFor("document.getElementById('console').textContent.includes('mirrored')"))
      << page.Evaluate("document.getElementById('console').textContent").dump();

  // A page of another local site cannot open the editor's websocket.
  ServerOptions other;
  // The second server listens on another port, which makes its page a different origin from the
  // editor's.
  const std::string target = "ws://" + EDITOR().Address() + "/ws";
  // This replaces the served page with a script that stores a promise in window.result. The first
  // of the two socket events settles it, and later ones change nothing.
  other.EditorFile = [target](const std::string&) -> Result<std::string> {
    return "<html><body><script>window.result = new Promise((done) => {"
           "const s = new WebSocket('" +
           target +
           "');"
           "s.onopen = () => done('open'); s.onerror = () => done('refused'); });"
           "</script></body></html>";
  };
  EditorServer second(std::move(other));
  ASSERT_TRUE(second.Start("127.0.0.1:0"));
  const std::string otherUrl = "http://" + second.Address() + "/";
  page.Evaluate("location.href = '" + otherUrl + "'; true");
  // The same tab has moved to the other address, so a new connection is made; Attach retries until
  // the list shows the new address.
  Page foreign;
  ASSERT_TRUE(foreign.Attach(chromium.Port(), otherUrl));
  ASSERT_TRUE(foreign.WaitFor("window.result !== undefined"));
  // WaitFor only made sure that the script had run. This evaluation awaits the promise and gets
  // its text.
  EXPECT_EQ(foreign.Evaluate("window.result"), "refused");
  // Stopped by hand because second is declared later than chromium and would otherwise be
  // destroyed while the browser still ran.
  chromium.Stop();
}

// The page's project service panel against a fake service named in the user's settings file.
TEST(EditorBrowser, APageSignsInLoadsAndDeletesAProject) {
  webclient::testsupport::FakeProjectService fake;
  fake.AddUser("ann", "pw");
  // The id 5 ties the test together: the page loads the project by it, and the last check looks it
  // up in the fake.
  fake.AddProject({5, "Walker", "to walk\nfd 50\nend\n", "ann"});
  utils::testsupport::ScopedHome home;
  // The address and the salt come from the running fake, so it has to be made before the file is
  // written.
  const std::string file =
      home.Put("gyroquill/settings/project-service.json",
               R"({"base": ")" + fake.Base() + R"(", "salt": ")" + fake.Salt() + R"("})");
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  SetEditorAddress("127.0.0.1:0");
  auto console = logo::headless::HeadlessConsole::Boot();
  ASSERT_TRUE(console) << console.error().Message;
  auto hooks = logo::GetSystemPrimHooks();
  hooks.IdeWait = std::chrono::milliseconds(0);
  // Nothing needs to be recorded here, as the test builds the page's address itself from the
  // server's address and token.
  hooks.OpenURL = [](const std::string&) {};
  logo::SetSystemPrimHooks(hooks);
  struct Reset {
    ~Reset() {
      ShutdownEditor();
      SetEditorAddress("localhost:1967");
      logo::SetSystemPrimHooks(std::nullopt);
    }
  } reset;
  ASSERT_EQ((*console)->TypeLine("ide"), logo::headless::Settled::Idle);
  const std::string url = "http://" + EDITOR().Address() + "/weblogo?token=" + EDITOR().Token();

  Chromium chromium;
  ASSERT_EQ(chromium.Start(url), "");
  Page page;
  ASSERT_TRUE(page.Attach(chromium.Port(), url));
  ASSERT_TRUE(page.WaitFor("document.getElementById('status').textContent === 'connected'"));
  page.Evaluate(
      "document.getElementById('account-user').value = 'ann';"
      "document.getElementById('account-pass').value = 'pw';"
      "document.getElementById('sign-in').click(); true");
  // The click returns before the service has answered. A token in the fake shows that the sign-in
  // got through, and only then is the project loaded.
  ASSERT_TRUE(utils::testing::WaitUntil([&] { return !fake.Tokens().empty(); }));
  // The password field is emptied once it is sent.
  EXPECT_EQ(page.Evaluate("document.getElementById('account-pass').value"), "");
  page.Evaluate(
      "document.getElementById('project-id').value = '5';"
      "document.querySelector('[data-project=load-user-workspace]').click(); true");
  // The name walk can come only from the loaded project, since this test defines no procedure
  // itself.
  ASSERT_TRUE(page.WaitFor("document.getElementById('workspace').textContent.includes('walk')"));
  page.Evaluate("sendLogoCommand('walk', true); true");
  bool moved = false;
  for (int i = 0; i < 100 && !moved; ++i) {
    const size_t from = (*console)->Transcript().size();
    ASSERT_EQ((*console)->TypeLine("show position"), logo::headless::Settled::Idle);
    moved = (*console)->TranscriptSince(from).find("[0 50 0]") != std::string::npos;
    if (!moved) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(moved) << (*console)->Transcript();

  page.Evaluate("document.querySelector('[data-project=delete-project]').click(); true");
  EXPECT_TRUE(page.WaitFor(
      "document.getElementById('messages').textContent.includes('Delete succeeded.')"));
  // The fake keeps a deleted project and marks it, so it can still be found. The page's message is
  // awaited first because the deletion runs after the click has returned.
  EXPECT_TRUE(fake.FindProject(5)->Deleted);
  chromium.Stop();
}

}  // namespace
}  // namespace gq::webworker

namespace gq::webworker {
namespace {

// ide's other paths, without a browser: a port already taken, and a try again once it is free.
TEST(EditorIde, ATakenPortIsReportedAndIdeCanTryAgain) {
  utils::testsupport::ScopedHome home;
  // Takes a free port and keeps it busy. It is held by pointer so that the port can be released in
  // the middle of the test.
  auto holder = std::make_unique<EditorServer>();
  ASSERT_TRUE(holder->Start("127.0.0.1:0"));
  const std::string taken = holder->Address();
  SetEditorAddress(taken);
  auto console = logo::headless::HeadlessConsole::Boot();
  ASSERT_TRUE(console) << console.error().Message;
  std::vector<std::string> opened;
  std::mutex openedMutex;
  auto hooks = logo::GetSystemPrimHooks();
  hooks.IdeWait = std::chrono::milliseconds(0);
  hooks.OpenURL = [&](const std::string& url) {
    std::lock_guard hold(openedMutex);
    opened.push_back(url);
  };
  logo::SetSystemPrimHooks(hooks);
  struct Reset {
    ~Reset() {
      ShutdownEditor();
      SetEditorAddress("localhost:1967");
      logo::SetSystemPrimHooks(std::nullopt);
    }
  } reset;

  ASSERT_EQ((*console)->TypeLine("ide"), logo::headless::Settled::Idle);
  const std::string said = (*console)->Transcript();
  EXPECT_NE(said.find("Could not start editor server [" + taken + "]: "), std::string::npos)
      << said;
  // The failed start must leave the server not running, because the start hook calls Start again
  // only in that state.
  EXPECT_FALSE(EDITOR().Running());
  {
    std::lock_guard hold(openedMutex);
    EXPECT_TRUE(opened.empty());
  }
  // The program goes on, and ide starts the server once the port is free.
  const size_t from = said.size();
  ASSERT_EQ((*console)->TypeLine("print 1+1"), logo::headless::Settled::Idle);
  EXPECT_NE((*console)->TranscriptSince(from).find("2"), std::string::npos);
  // Destroying the holder frees the port, so the same configured address works for the second ide.
  holder.reset();
  ASSERT_EQ((*console)->TypeLine("ide"), logo::headless::Settled::Idle);
  EXPECT_TRUE(EDITOR().Running());
  EXPECT_EQ(EDITOR().Address(), taken);
  std::lock_guard hold(openedMutex);
  const std::string url = "http://" + taken + "/weblogo?token=" + EDITOR().Token();
  // Exactly one entry: the failed try opened nothing and the successful one opened the page once.
  EXPECT_EQ(opened, std::vector<std::string>{url});
  // The console shows the address too, so that it can be opened by hand.
  EXPECT_NE((*console)->Transcript().find(url), std::string::npos) << (*console)->Transcript();
}

// The hooks the program installs answer alert from the browser's form answers.
TEST(EditorIde, FormAnswersReachAlert) {
  InstallEditorHooks();
  // The server is made here but not started; its form answers can be stored and read all the same.
  EDITOR().Events().SetFormResponse("req-1", "[a b]");
  const auto hooks = logo::GetSystemPrimHooks();
  ASSERT_TRUE(hooks.FormAnswer);
  EXPECT_EQ(hooks.FormAnswer("req-1"), "[a b]");
  // An id without an answer gives an empty string inside the hook, which turns it into nullopt.
  EXPECT_EQ(hooks.FormAnswer("other"), std::nullopt);
  logo::SetSystemPrimHooks(std::nullopt);
}

}  // namespace
}  // namespace gq::webworker
