// The system and environment primitives run as Logo lines over the full vocabulary.

#include "core/dialect/logo/prims/system/system_prims.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/prims/procs/language_bindings.h"
#include "core/dialect/logo/prims/words/wordlists.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/testing/bus_testutil.h"
#include "core/dialect/logo/testing/exec_prims.h"
#include "core/dialect/logo/workspace/bus/media_store.h"
#include "core/settings/settings.h"

namespace gq::logo {
namespace {

namespace sb = servicebus;

struct SysDriver {
  std::shared_ptr<testsupport::PrintedLines> out = std::make_shared<testsupport::PrintedLines>();
  std::unique_ptr<testsupport::TestDriver> t;
  testsupport::CapturingConsole console;
  SysDriver() {
    auto b = LanguageBindings();
    testsupport::BindCapturingShow(b, out);
    auto reg = NewPrimitiveRegistry(b);
    if (!reg) throw Abort(reg.error().Message);
    DriverServices s;
    s.Registry = *reg;
    s.Collector = std::make_shared<StatementCollector>();
    t = std::make_unique<testsupport::TestDriver>(std::move(s));
    t->d->ent = &console;
  }
  ~SysDriver() {
    t->d->ent = nullptr;
    SetSystemPrimHooks(std::nullopt);
  }
  LogoDriver& d() { return *t->d; }
  std::string Run(const std::string& line) {
    out->lines.clear();
    d().Reset();
    auto r = d().RunCommandLines({line});
    std::string s;
    for (const auto& p : out->lines) s += (s.empty() ? "" : "; ") + p;
    if (!r) s += "!" + r.error().Message;
    return s;
  }
};

TEST(SystemPrims, ReportersAndCounters) {
  SysDriver f;
  struct Case {
    std::string line, want;
  } cases[] = {
      {"setframeinterval 3 print frameinterval", "10"},
      {"setframeinterval 75 print frameinterval", "75"},
      {"print nodes", "7179"},
      {"print reptotal", "-1"},
      {"print repabove 0", "0"},
      {"print loopabove 0", "0"},
      {"print loopcount", "0"},
      {"repeat 3 [print reptotal]", "3; 3; 3"},
      {"repeat 2 [repeat 3 [print (list repabove 0 repabove 1 repabove 2)]]",
       "1 1 0; 2 1 0; 3 1 0; 1 2 0; 2 2 0; 3 2 0"},
      {"repeat 2 [for [i 1 3] [print (list loopabove 0 loopabove 1)]]",
       "1 1; 2 1; 3 1; 1 2; 2 2; 3 2"},
      {"print listenp", "FALSE"},
  };
  for (const auto& c : cases) EXPECT_EQ(f.Run(c.line), c.want) << c.line;
  f.d().SleepInterval = std::chrono::microseconds(7);  // setspeed 7
  EXPECT_EQ(f.Run("print speed"), "7");
  settings::WASMFrameInterval = std::chrono::milliseconds(50);
}

TEST(SystemPrims, SandboxFilesPrimitivesUpToTheFirstThatIsNone) {
  SysDriver f;
  EXPECT_EQ(f.Run("sandbox [FD [rt nosandbox] NotAPrim bk]"), "!notaprim not a primitive");
  EXPECT_TRUE(f.t->world->Lookup("verire").Restricted);
  EXPECT_TRUE(f.t->world->Allows("verire", "fd"));
  EXPECT_TRUE(f.t->world->Allows("verire", "RT"));
  EXPECT_FALSE(f.t->world->Allows("verire", "bk"));
  // The executor now refuses the turtle what its table lacks.
  EXPECT_EQ(f.Run("print 1"), "!restricted");
  EXPECT_EQ(f.Run("nosandbox"), "");
  EXPECT_FALSE(f.t->world->Lookup("verire").Restricted);
  EXPECT_TRUE(f.t->world->Allows("verire", "bk"));
}

TEST(SystemPrims, AlertGivesTheEmptyListAfterItsTimeOutOrAHaltAndParsesAnAnswer) {
  SysDriver f;
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  int polls = 0;
  SystemPrimHooks hooks;
  hooks.Now = [&] { return now; };
  hooks.Sleep = [&](std::chrono::milliseconds ms) {
    ++polls;
    now += ms;
  };
  SetSystemPrimHooks(hooks);
  EXPECT_EQ(f.Run("print alert \"Name? [a b] [[x] y]"), "");
  EXPECT_EQ(polls, 600);  // 30 s at 50 ms

  polls = 0;
  hooks.Sleep = [&](std::chrono::milliseconds ms) {
    ++polls;
    now += ms;
    if (polls == 3) f.d().HaltImmediate = true;
  };
  SetSystemPrimHooks(hooks);
  f.out->lines.clear();
  f.d().Reset();
  auto r = f.d().RunCommandLines({"make \"v alert \"x [] []"});
  EXPECT_EQ(polls, 3);
  f.d().HaltImmediate = false;

  hooks.Sleep = [&](std::chrono::milliseconds ms) { now += ms; };
  hooks.FormAnswer = [](const std::string& id) -> std::optional<std::string> {
    EXPECT_EQ(id.size(), 16u);
    return std::string("hello [1 2]");
  };
  SetSystemPrimHooks(hooks);
  EXPECT_EQ(f.Run("print alert \"x [] []"), "hello [1 2]");
}

TEST(SystemPrims, HelpPrintsTheEntryOrSaysNoneFound) {
  SysDriver f;
  SetBootFileReader([](const std::string& path) -> Result<std::string> {
    if (path != "/boot/help.txt") return Fail("no such file");
    return std::string("###\nforward fd\n\nMoves the turtle.\n###\nback bk\n");
  });
  EXPECT_EQ(f.Run("help \"FD"), "forward fd\r\n; \r\n; Moves the turtle.\r\n");
  f.console.out.clear();
  EXPECT_EQ(f.Run("help \"turtle"), "");
  EXPECT_EQ(f.console.out, "no help found for turtle\r\n");
  SetBootFileReader(nullptr);
}

TEST(SystemPrims, ViewrefEndsWithTheEditorsAnswer) {
  SysDriver f;
  const std::string got = f.Run("viewref");
  EXPECT_EQ(got.rfind("!", 0), 0u) << got;
  EXPECT_TRUE(settings::LogoEditNoSave.load());
  settings::LogoEditNoSave = false;
}

TEST(SystemPrims, ResizeChecksTheSizeBeforeTheStore) {
  SysDriver f;
  auto store = std::make_shared<MemoryMediaStore>();
  SetMediaStore(store);
  ASSERT_TRUE(store->AddImage("pic", *EncodePNG(4, 4, std::vector<uint8_t>(64, 9))));
  EXPECT_EQ(f.Run("resize \"pic [2 3]"), "");
  EXPECT_EQ(store->ImageSize("pic"), (std::pair<int64_t, int64_t>{2, 3}));
  EXPECT_NE(f.Run("resize \"pic [0 3]"), "");
  EXPECT_NE(f.Run("resize \"pic [2 100000]"), "");
  EXPECT_NE(f.Run("resize \"pic [2]"), "");
  EXPECT_NE(f.Run("resize \"nopic [2 2]"), "");
  EXPECT_EQ(store->ImageSize("pic"), (std::pair<int64_t, int64_t>{2, 3}));
  SetMediaStore(nullptr);
}

TEST(SystemPrims, ResizeRefusesABadSizeWithoutAskingTheStore) {
  // A store that takes any size: the primitive alone must keep bad sizes out.
  struct AnySize : MemoryMediaStore {
    std::vector<std::pair<int64_t, int64_t>> asked;
    Status ResizeImage(const std::string&, int64_t w, int64_t h) override {
      asked.emplace_back(w, h);
      return {};
    }
  };
  SysDriver f;
  auto store = std::make_shared<AnySize>();
  SetMediaStore(store);
  for (const char* size : {"[0 3]", "[3 0]", "[-2 3]", "[2 100000]", "[100000 2]"}) {
    EXPECT_NE(f.Run(std::string("resize \"pic ") + size), "") << size;
  }
  EXPECT_TRUE(store->asked.empty());
  EXPECT_EQ(f.Run("resize \"pic [2 3]"), "");
  EXPECT_EQ(store->asked, (std::vector<std::pair<int64_t, int64_t>>{{2, 3}}));
  SetMediaStore(nullptr);
}

TEST(SystemPrims, FlagAndOpenlinkSendTheirRequests) {
  SysDriver f;
  auto rec = std::make_shared<testsupport::RecordingSubscriber>();
  sb::Subscribe(0, sb::RunFlag, rec);
  sb::Subscribe(0, sb::RequestOpenURL, rec);
  sb::Subscribe(0, sb::FormRequest, rec);
  EXPECT_EQ(f.Run("flag openlink \"http://example.org"), "");
  sb::Unsubscribe(0, rec.get());
  auto all = rec->All();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].Type, sb::RunFlag);
  EXPECT_EQ(all[1].Text(), "http://example.org");
}

TEST(SystemPrims, PanicRaisesAFatalError) {
  SysDriver f;
  f.d().Reset();
  EXPECT_THROW((void)f.d().RunCommandLines({"panic \"boom"}), Abort);
}

TEST(SystemPrims, ShutdownWaitsForSavesAutosavesAndExitsWithZero) {
  // In a child process, since it ends the process.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct Saving : DriverHost {
      void SaveSpace(LogoDriver&) override { saved = true; }
      bool saved = false;
    };
    auto host = std::make_shared<Saving>();
    auto b = LanguageBindings();
    auto reg = NewPrimitiveRegistry(b);
    DriverServices s;
    s.Registry = *reg;
    s.Collector = std::make_shared<StatementCollector>();
    s.Host = host;
    testsupport::TestDriver t(std::move(s));
    settings::SaveInProgress = 1;
    SystemPrimHooks hooks;
    int waited = 0;
    hooks.Sleep = [&](std::chrono::milliseconds) {
      if (++waited == 3) settings::SaveInProgress = 0;
    };
    hooks.Exit = [&](int code) { std::_Exit(host->saved && waited == 3 && code == 0 ? 0 : 3); };
    SetSystemPrimHooks(hooks);
    (void)t.d->RunCommandLines({"shutdown"});
    std::_Exit(4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SystemPrims, ShutdownEndsTheProcessWithStatusZero) {
  EXPECT_EXIT(
      {
        SysDriver f;
        (void)f.d().RunCommandLines({"shutdown"});
        std::_Exit(5);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace gq::logo
