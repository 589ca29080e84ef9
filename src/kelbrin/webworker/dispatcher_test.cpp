#include "kelbrin/webworker/dispatcher.h"

#include <gtest/gtest.h>

#include <mutex>

#include "core/dialect/logo/workspace/bus/media_store.h"
#include "core/dialect/logo/workspace/bus/web_client.h"
#include "core/hardware/servicebus/payloads.h"
#include "core/settings/input.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "log/log.h"
#include "utils/testing/wait_until.h"

namespace gq::webworker {
namespace {
namespace sb = servicebus;

struct Message {
  sb::ServiceBusRequestType Kind;
  sb::PayloadValue Payload;
};

// A bus that records every message a handler sends.
class RecordingBus {
 public:
  DispatcherDeps Deps() {
    DispatcherDeps d;
    d.Send = [this](sb::ServiceBusRequestType kind, sb::PayloadValue payload) {
      std::lock_guard hold(mutex_);
      messages_.push_back({kind, std::move(payload)});
    };
    return d;
  }
  std::vector<Message> Take() {
    std::lock_guard hold(mutex_);
    return std::exchange(messages_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<Message> messages_;
};

// "kind:payload text" for each message.
std::vector<std::string> Texts(const std::vector<Message>& messages) {
  std::vector<std::string> out;
  for (const auto& m : messages)
    out.push_back(std::to_string(int(m.Kind)) + ":" + m.Payload.Text());
  return out;
}
std::string M(sb::ServiceBusRequestType kind, const std::string& text) {
  return std::to_string(int(kind)) + ":" + text;
}

class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings::KeyBuffer.Clear();
    settings::NoEscape.store(false);
    settings::SuspendWASM.store(true);
    settings::LogoSuspendThreads.store(true);
    for (auto& b : settings::MouseButtons) b.store(false);
    settings::WebPlayer.store(true);
    settings::WASMProjectID.store(-1);
    settings::WASMProjectCreators.Set({"x"});
    settings::WASMProjectDescription.Set("old");
    d_ = std::make_unique<Dispatcher>(bus_.Deps());
  }
  void TearDown() override {
    d_.reset();
    settings::KeyBuffer.Clear();
    settings::SuspendWASM.store(false);
    settings::SuspendWASMAudio.store(false);
    settings::LogoSuspendThreads.store(false);
    settings::WebPlayer.store(false);
    settings::WASMProjectID.store(-1);
    settings::WASMProjectName.Set("untitled");
    settings::WASMProjectCreators.Set({});
    settings::WASMProjectDescription.Set("Describe your project here!!");
    for (auto& b : settings::MouseButtons) b.store(false);
  }

  // Dispatches the event and waits for the jobs it started.
  Status Run(const std::string& type, const ordered_json& data, int64_t id = 0) {
    auto r = d_->ReceiveMessage(type, data, id);
    EXPECT_TRUE(d_->WaitIdle(std::chrono::seconds(5)));
    return r;
  }

  RecordingBus bus_;
  std::unique_ptr<Dispatcher> d_;
};

TEST_F(DispatcherTest, RegistryHoldsTheFiftyTwoEventsInFilingOrder) {
  const std::vector<std::string> expected = {"create-player-embed",
                                             "form-response",
                                             "logo-command",
                                             "logo-edit-workspace",
                                             "logo-edit-workspace-autosys",
                                             "logo-load-uri",
                                             "logo-import-uri",
                                             "logo-paddle",
                                             "logo-keyevent",
                                             "prompt-return",
                                             "char-return",
                                             "logo-paddle-button",
                                             "logo-scroll",
                                             "camera-command",
                                             "render-complete",
                                             "audio-complete",
                                             "logo-paste-text",
                                             "set-project-id",
                                             "load-resources",
                                             "set-project-name",
                                             "set-creator-name",
                                             "set-description-name",
                                             "run-command",
                                             "request-edit-context",
                                             "logo-edit-proc",
                                             "pause-cont",
                                             "user-login",
                                             "user-register",
                                             "save-user-workspace",
                                             "load-user-workspace",
                                             "load-published-workspace",
                                             "load-template-workspace",
                                             "request-profile",
                                             "share-project",
                                             "publish-project",
                                             "unpublish-project",
                                             "fork-project",
                                             "delete-project",
                                             "undelete-project",
                                             "set-creds",
                                             "load-history",
                                             "request-info",
                                             "request-help",
                                             "request-help-tooltip",
                                             "sound-complete",
                                             "request-dictionary",
                                             "load-image-resource",
                                             "load-audio-resource",
                                             "run-flag",
                                             "set-param",
                                             "screen-shot",
                                             "request-workspace"};
  EXPECT_EQ(d_->EventTypes(), expected);
}

TEST_F(DispatcherTest, UnknownTypesAreErrorsAndLetterCaseCounts) {
  for (const char* type : {"foo", "Logo-Command", ""}) {
    auto r = Run(type, ordered_json{{"command", "fd 1"}, {"haltAll", true}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message, std::string("no handler for function for ") + type);
  }
  EXPECT_TRUE(bus_.Take().empty());
  EXPECT_TRUE(settings::SuspendWASM.load());
}

// Every handler that posts messages: the data, the error it gives and the messages it sends.
TEST_F(DispatcherTest, HandlersSendTheirMessages) {
  using J = ordered_json;
  struct Case {
    const char* type;
    J data;
    const char* error;  // empty when none
    std::vector<std::string> sent;
  };
  const std::string none;
  const Case cases[] = {
      {"create-player-embed", J(), "", {M(sb::PlayerEmbed, "")}},
      {"logo-command",
       J{{"command", "fd 10"}, {"haltAll", true}},
       "",
       {M(sb::HaltWorkspace, ""), M(sb::ExecCommandOnMain, "fd 10")}},
      {"logo-command",
       J{{"command", "fd 10"}, {"haltAll", false}},
       "",
       {M(sb::ExecCommandOnThread, "fd 10")}},
      {"logo-command",
       J{{"command", "downloadpng"}, {"haltAll", true}},
       "",
       {M(sb::DownloadPNG, "")}},
      {"logo-command",
       J{{"command", "DOWNLOADPNG"}, {"haltAll", false}},
       "",
       {M(sb::ExecCommandOnThread, "DOWNLOADPNG")}},
      {"logo-command", J{{"command", "fd 10"}}, "", {}},
      {"logo-command", J{{"command", 5}, {"haltAll", true}}, "", {}},
      {"logo-command", J{{"command", "fd 1"}, {"haltAll", "yes"}}, "", {}},
      {"logo-edit-workspace",
       "to a\nend",
       "",
       {M(sb::HaltWorkspace, ""), M(sb::LogoMergeWorkspace, "to a\nend")}},
      {"logo-edit-workspace", 5, "", {}},
      {"logo-edit-workspace-autosys",
       "x",
       "",
       {M(sb::HaltWorkspace, ""), M(sb::LogoMergeWorkspace, "x")}},
      {"logo-load-uri", "x", "", {M(sb::HaltWorkspace, ""), M(sb::LogoLoadFileURL, "x")}},
      {"logo-import-uri", "x", "", {M(sb::LogoImportFileURL, "x")}},
      {"logo-import-uri", J::object(), "", {}},
      {"run-command", J(), "", {M(sb::RunPrompt, "")}},
      {"run-flag", J(), "", {M(sb::RunFlag, "")}},
      {"pause-cont", J(), "", {M(sb::PauseCont, "")}},
      {"logo-paste-text", "abc", "", {M(sb::InterpreterPaste, "abc")}},
      {"logo-paste-text", J::array(), "", {}},
      {"request-info", "sum 1 2", "", {M(sb::RequestInfo, "sum 1 2")}},
      {"request-info", J(), "", {}},
      {"load-history", "fd 1", "", {M(sb::LoadHistory, "fd 1")}},
      {"load-history", J(), "Expect string", {}},
      {"load-history", 3, "Expect string", {}},
      {"request-edit-context", "t:a", "", {M(sb::RequestEditContext, "t:a")}},
      {"logo-edit-proc",
       J{{"context", "t:walk"}, {"code", "to a\nend\n"}},
       "",
       {M(sb::EditProc, "{t:walk [to a end ]}")}},
      {"logo-edit-proc", J{{"context", "t:walk"}}, "Expect { context: string, code: string }", {}},
      {"logo-edit-proc",
       J{{"context", 1}, {"code", "x"}},
       "Expect { context: string, code: string }",
       {}},
      {"request-workspace", J(), "", {M(sb::RequestWorkspace, "")}},
      {"request-dictionary", J(), "", {M(sb::RequestDictionary, "")}},
      {"request-help", "fd", "", {M(sb::RequestHelp, "fd")}},
      {"request-help", J(), "", {}},
      {"request-help-tooltip", "fd", "", {M(sb::RequestHelp, "tooltip:fd")}},
      {"sound-complete", "main", "", {M(sb::AudioComplete, "main")}},
      {"sound-complete", 1, "", {}},
      {"logo-scroll", J{{"x", 1.5}, {"y", -2}}, "", {M(sb::MouseScrollWide, "{1.5 -2}")}},
      {"logo-scroll", J{{"x", 1}}, "Expect { x: number, y: number }", {}},
      {"logo-scroll", J{{"x", 1}, {"y", "2"}}, "Expect { x: number, y: number }", {}},
      {"camera-command",
       J{{"sl", 1}, {"olr", 2}, {"zoom", 3}},
       "",
       {M(sb::CameraCommand, "[{olr 2} {sl 1}]")}},
      {"camera-command",
       J{{"ra", 7}, {"rotup", 6}, {"po", 5}, {"pi", 4}, {"oud", 3}, {"olr", 2}, {"sl", 8}},
       "",
       {M(sb::CameraCommand, "[{olr 2} {oud 3} {pi 4} {po 5} {rotup 6} {ra 7} {sl 8}]")}},
      {"camera-command", J::object(), "", {}},
      {"camera-command", J{{"olr", 2}, {"sl", "1"}}, "", {}},
      {"logo-paddle-button",
       J{{"pressed", true}, {"button", 2}},
       "",
       {M(sb::SetPaddleButtonOn, "1")}},
      {"logo-paddle-button",
       J{{"pressed", true}, {"button", 1}},
       "",
       {M(sb::SetPaddleButtonOn, "2")}},
      {"logo-paddle-button",
       J{{"pressed", true}, {"button", 0}},
       "",
       {M(sb::SetPaddleButtonOn, "0")}},
      {"logo-paddle-button",
       J{{"pressed", false}, {"button", -1}},
       "",
       {M(sb::SetPaddleButtonOff, "0"), M(sb::SetPaddleButtonOff, "1"),
        M(sb::SetPaddleButtonOff, "2")}},
      {"logo-paddle-button",
       J{{"pressed", true}, {"button", 7}},
       "",
       {M(sb::SetPaddleButtonOn, "7")}},
      {"logo-paddle-button", J{{"button", 7}}, "Expect { pressed: bool, button: int }", {}},
      {"load-user-workspace", 12.7, "", {M(sb::LoadUserWorkspace, "12")}},
      {"load-user-workspace", "12", "Expect int", {}},
      {"load-published-workspace", 3, "", {M(sb::LoadPublishedWorkspace, "3")}},
      {"load-template-workspace", 4, "", {M(sb::LoadTemplateWorkspace, "4")}},
      {"load-template-workspace", J(), "Expect int", {}},
      {"unpublish-project", 5, "", {M(sb::UnPublishProject, "5")}},
      {"fork-project", 6, "", {M(sb::ForkProject, "6")}},
      {"delete-project", -1, "", {M(sb::DeleteProject, "-1")}},
      {"delete-project", 3.9, "", {M(sb::DeleteProject, "3")}},
      {"delete-project", -3.9, "", {M(sb::DeleteProject, "-3")}},
      {"undelete-project", 8, "", {M(sb::UnDeleteProject, "8")}},
      {"request-profile", J(), "", {M(sb::RequestUserProfile, "")}},
      {"publish-project", J{{"id", 7}, {"embed", false}}, "", {M(sb::PublishProject, "7")}},
      {"publish-project", J{{"id", 7}, {"embed", true}}, "", {M(sb::PublishProjectEmbed, "7")}},
      {"publish-project", J{{"id", 7}}, "Expect {id: int, embed: bool}", {}},
      {"save-user-workspace", J::object(), "", {M(sb::SaveUserWorkspace, "false")}},
      {"save-user-workspace", J{{"forceNew", true}}, "", {M(sb::SaveUserWorkspace, "true")}},
      {"save-user-workspace", J{{"forceNew", 1}}, "", {}},
      {"save-user-workspace", "x", "", {}},
      {"load-resources", "0x10", "", {M(sb::LoadProjectResources, "16")}},
      {"load-resources", "abc", "", {M(sb::LoadProjectResources, "0")}},
      {"load-resources", 16, "", {}},
      {"set-param", J{{"key", "player"}}, "Expect { key: string, value: string }", {}},
      {"screen-shot", J(), "Expect string", {}},
      {"load-image-resource",
       J{{"name", "a"}, {"data", "YWJj"}, {"mime", "image/png"}},
       "Expect { name: string, data: base64, mime: string }",
       {}},
      {"load-audio-resource",
       J{{"name", "a"}, {"data", "YWJj"}},
       "Expect { name: string, data: base64, mime: string }",
       {}},
      {"load-audio-resource",
       J{{"name", "s"}, {"data", "data:audio/ogg;base64,YWJj"}, {"mime", "audio/ogg"}},
       "",
       {M(sb::LoadAudioResource, "{s [97 98 99] audio/ogg}")}},
      {"load-image-resource",
       J{{"name", "a"}, {"data", "x,y,YWI="}, {"mime", "image/png"}, {"inline", false}},
       "",
       {M(sb::LoadImageResource, "{a [97 98] image/png}")}},
      {"load-image-resource",
       J{{"name", "a"}, {"data", "%%%"}, {"mime", "image/png"}, {"inline", true}},
       "illegal base64 data at input byte 0",
       {}},
      {"user-login", J{{"user", "ann"}}, "Expect { user: string, pass: string }", {}},
      {"user-register",
       J{{"user", "ann"}, {"pass", "p"}, {"country", "x"}},
       "Expect { user: string, pass: string, country: string, email: string }",
       {}},
      {"set-creds", J{{"token", "t"}}, "Expect { user: string, token: string }", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.data.dump());
    auto r = Run(c.type, c.data);
    if (*c.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().Message, c.error);
    } else {
      EXPECT_TRUE(r) << r.error().Message;
    }
    EXPECT_EQ(Texts(bus_.Take()), c.sent);
  }
}

TEST_F(DispatcherTest, CommandsClearTheSuspendSettingsButDownloadDoesNot) {
  ASSERT_TRUE(Run("logo-command", ordered_json{{"command", "downloadpng"}, {"haltAll", true}}));
  EXPECT_TRUE(settings::SuspendWASM.load());
  EXPECT_TRUE(settings::LogoSuspendThreads.load());
  ASSERT_TRUE(Run("logo-command", ordered_json{{"command", "fd 1"}, {"haltAll", true}}));
  EXPECT_FALSE(settings::SuspendWASM.load());
  EXPECT_FALSE(settings::LogoSuspendThreads.load());
}

TEST_F(DispatcherTest, KeyEventsFollowTheIntegerRule) {
  struct Case {
    const char* text;
    uint32_t code;
  };
  const Case cases[] = {{"0x41", 65}, {"012", 10},  {"abc", 0}, {"99999999999", 2147483647},
                        {"+7", 7},    {"0X1f", 31}, {"08", 0},  {"", 0}};
  for (const auto& c : cases) {
    settings::KeyBuffer.Clear();
    ASSERT_TRUE(Run("logo-keyevent", c.text));
    EXPECT_EQ(settings::KeyBuffer.Codes(), std::vector<uint32_t>{c.code}) << c.text;
  }
  EXPECT_TRUE(bus_.Take().empty());
  // Not a text: nothing.
  settings::KeyBuffer.Clear();
  ASSERT_TRUE(Run("logo-keyevent", 65));
  EXPECT_TRUE(settings::KeyBuffer.Empty());
}

TEST_F(DispatcherTest, EscapeHaltsAndTheThirtyThirdKeyIsDropped) {
  ASSERT_TRUE(Run("logo-keyevent", "27"));
  EXPECT_EQ(Texts(bus_.Take()), std::vector<std::string>{M(sb::HaltWorkspace, "")});
  EXPECT_EQ(settings::KeyBuffer.Codes(), std::vector<uint32_t>{27});
  settings::NoEscape.store(true);
  ASSERT_TRUE(Run("logo-keyevent", "27"));
  EXPECT_TRUE(bus_.Take().empty());
  settings::NoEscape.store(false);
  while (settings::KeyBuffer.Size() < 32) ASSERT_TRUE(settings::KeyBuffer.Push(1));
  ASSERT_TRUE(Run("logo-keyevent", "27"));
  EXPECT_EQ(Texts(bus_.Take()), std::vector<std::string>{M(sb::HaltWorkspace, "")});
  EXPECT_EQ(settings::KeyBuffer.Size(), 32u);
  EXPECT_FALSE(settings::KeyBuffer.Contains(27) && settings::KeyBuffer.Codes().back() == 27);
}

TEST_F(DispatcherTest, KeysEnterTheBufferInArrivalOrder) {
  std::vector<uint32_t> expected;
  for (uint32_t k = 1; k <= 32; ++k) {
    ASSERT_TRUE(d_->ReceiveMessage("logo-keyevent", std::to_string(k), 0));
    expected.push_back(k);
  }
  EXPECT_EQ(settings::KeyBuffer.Codes(), expected);
}

TEST_F(DispatcherTest, PointerMaths) {
  ASSERT_TRUE(Run("logo-paddle", ordered_json{{"x", 50}, {"y", 25}, {"w", 200}, {"h", 100}}));
  auto sent = bus_.Take();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].Kind, sb::MousePosition);
  EXPECT_EQ(*sent[0].Payload.Get<sb::MousePositionState>(),
            (sb::MousePositionState{25, 25, 0, 0, 100, 100}));
  EXPECT_EQ(sent[1].Kind, sb::OnTriggerPaddleMove);
  EXPECT_EQ(*sent[1].Payload.Get<sb::PaddleValues>(), (sb::PaddleValues{{0.25, 0.25, 0, 0}}));
  EXPECT_EQ(settings::MouseXWindowPC.load(), 0.25);
  EXPECT_EQ(settings::MouseYWindowPC.load(), 0.25);
}

TEST_F(DispatcherTest, PointerRefusesEmptyAreasAndMissingValues) {
  settings::MouseXWindowPC.store(0.5);
  const ordered_json cases[] = {
      {{"x", 50}, {"y", 25}, {"w", 0}, {"h", 100}},
      {{"x", 50}, {"y", 25}, {"w", 200}, {"h", 0}},
      {{"x", 50}, {"y", 25}, {"w", -200}, {"h", 100}},
      {{"x", 1e300}, {"y", 25}, {"w", 1e-300}, {"h", 100}},
      {{"x", 50}, {"y", 25}, {"w", 200}},
      {{"x", "50"}, {"y", 25}, {"w", 200}, {"h", 100}},
  };
  for (const auto& c : cases) {
    auto r = Run("logo-paddle", c);
    ASSERT_FALSE(r) << c.dump();
    EXPECT_EQ(r.error().Message, "Expect { x: number, y: number, w: number, h: number }");
  }
  EXPECT_TRUE(bus_.Take().empty());
  EXPECT_EQ(settings::MouseXWindowPC.load(), 0.5);
}

TEST_F(DispatcherTest, ButtonsSetTheMouseSettings) {
  ASSERT_TRUE(Run("logo-paddle-button", ordered_json{{"pressed", true}, {"button", 2}}));
  EXPECT_TRUE(settings::MouseButtons[1].load());
  EXPECT_FALSE(settings::MouseButtons[2].load());
  ASSERT_TRUE(Run("logo-paddle-button", ordered_json{{"pressed", true}, {"button", 1}}));
  EXPECT_TRUE(settings::MouseButtons[2].load());
  ASSERT_TRUE(Run("logo-paddle-button", ordered_json{{"pressed", true}, {"button", -1}}));
  ASSERT_TRUE(Run("logo-paddle-button", ordered_json{{"pressed", false}, {"button", -1}}));
  for (auto& b : settings::MouseButtons) EXPECT_FALSE(b.load());
  ASSERT_TRUE(Run("logo-paddle-button", ordered_json{{"pressed", true}, {"button", 7}}));
  for (auto& b : settings::MouseButtons) EXPECT_FALSE(b.load());
}

TEST_F(DispatcherTest, SignalsAndSettings) {
  settings::SuspendWASMAudio.store(true);
  ASSERT_TRUE(Run("render-complete", ordered_json()));
  EXPECT_FALSE(settings::SuspendWASM.load());
  ASSERT_TRUE(Run("audio-complete", ordered_json()));
  EXPECT_FALSE(settings::SuspendWASMAudio.load());

  ASSERT_TRUE(Run("set-param", ordered_json{{"key", "player"}, {"value", "TRUE"}}));
  EXPECT_FALSE(settings::WebPlayer.load());
  ASSERT_TRUE(Run("set-param", ordered_json{{"key", "player"}, {"value", "true"}}));
  EXPECT_TRUE(settings::WebPlayer.load());
  ASSERT_TRUE(Run("set-param", ordered_json{{"key", "other"}, {"value", "false"}}));
  EXPECT_TRUE(settings::WebPlayer.load());
}

TEST_F(DispatcherTest, ScreenShotStoresTheDecodedBytes) {
  settings::ScreenShotNeeded.store(true);
  settings::ScreenShotJPEGData.Set({9});
  ASSERT_TRUE(Run("screen-shot", "no comma here"));
  EXPECT_TRUE(settings::ScreenShotNeeded.load());
  EXPECT_EQ(settings::ScreenShotJPEGData.Get(), std::vector<uint8_t>{9});
  ASSERT_TRUE(Run("screen-shot", "data:image/jpeg;base64,YWJj"));
  EXPECT_FALSE(settings::ScreenShotNeeded.load());
  EXPECT_EQ(settings::ScreenShotJPEGData.Get(), (std::vector<uint8_t>{'a', 'b', 'c'}));
  // A bad tail keeps what decoded before it.
  settings::ScreenShotNeeded.store(true);
  ASSERT_TRUE(Run("screen-shot", "data:image/jpeg;base64,YWJj%%"));
  EXPECT_FALSE(settings::ScreenShotNeeded.load());
  EXPECT_EQ(settings::ScreenShotJPEGData.Get(), (std::vector<uint8_t>{'a', 'b', 'c'}));
}

TEST_F(DispatcherTest, InlineImagesAreSentBeforeTheHandlerReturns) {
  auto r = d_->ReceiveMessage("load-image-resource",
                              ordered_json{{"name", "a"},
                                           {"data", "data:image/png;base64,YWJj"},
                                           {"mime", "image/png"},
                                           {"inline", true}},
                              0);
  ASSERT_TRUE(r);
  auto sent = bus_.Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Kind, sb::LoadImageResource);
  EXPECT_EQ(*sent[0].Payload.Get<sb::LoadImageResourceRequest>(),
            (sb::LoadImageResourceRequest{"a", {'a', 'b', 'c'}, "image/png"}));
}

TEST_F(DispatcherTest, ResourcesOverTheCapAreRefusedBeforeDecoding) {
  const std::string big((logo::MaxResourceBytes() / 3 + 8) * 4, 'A');
  auto r =
      Run("load-audio-resource", ordered_json{{"name", "s"}, {"data", big}, {"mime", "audio/ogg"}});
  EXPECT_FALSE(r);
  EXPECT_TRUE(bus_.Take().empty());
}

TEST_F(DispatcherTest, ProjectDetails) {
  struct Case {
    ordered_json data;
    int64_t id;
  };
  const Case ids[] = {{42, 42}, {"0x10", 16}, {"abc", 0}, {true, 0}, {-7.9, -7}, {"-012", -10}};
  for (const auto& c : ids) {
    ASSERT_TRUE(Run("set-project-id", c.data));
    EXPECT_EQ(settings::WASMProjectID.load(), c.id) << c.data.dump();
  }
  ASSERT_TRUE(Run("set-project-name", "mine"));
  EXPECT_EQ(settings::WASMProjectName.Get(), "mine");

  ASSERT_TRUE(Run("set-creator-name", "  ann   bob "));
  EXPECT_EQ(settings::WASMProjectCreators.Get(), (std::vector<std::string>{"ann", "bob"}));
  EXPECT_EQ(Texts(bus_.Take()), std::vector<std::string>{M(sb::SyncWorkspace, "")});
  ASSERT_TRUE(Run("set-creator-name", ""));
  EXPECT_EQ(settings::WASMProjectCreators.Get(), (std::vector<std::string>{"ann", "bob"}));
  EXPECT_TRUE(bus_.Take().empty());

  ASSERT_TRUE(Run("set-description-name", "| my project |\n"));
  EXPECT_EQ(settings::WASMProjectDescription.Get(), "my project");
  ASSERT_TRUE(Run("set-description-name", "| |"));
  EXPECT_EQ(settings::WASMProjectDescription.Get(), "my project");
}

TEST_F(DispatcherTest, ShareSendsTheIdAsItWasAtDispatch) {
  settings::WASMProjectID.store(5);
  ASSERT_TRUE(d_->ReceiveMessage("share-project", ordered_json(), 0));
  settings::WASMProjectID.store(9);
  ASSERT_TRUE(d_->WaitIdle(std::chrono::seconds(5)));
  EXPECT_EQ(Texts(bus_.Take()), std::vector<std::string>{M(sb::ShareProject, "5")});
}

TEST_F(DispatcherTest, AnswerTables) {
  ASSERT_TRUE(Run("form-response", ordered_json{{"requestId", "r1"}, {"value", "[a]"}}));
  EXPECT_EQ(d_->GetFormResponse("r1"), "[a]");
  ASSERT_TRUE(Run("form-response", ordered_json{{"requestId", "r2"}}));
  EXPECT_EQ(d_->GetFormResponse("r2"), "");
  EXPECT_EQ(d_->GetFormResponse("nobody"), "");

  ASSERT_TRUE(Run("prompt-return", "first", 4));
  ASSERT_TRUE(Run("prompt-return", "second", 4));
  EXPECT_EQ(d_->PromptReturn(4), "second");
  ASSERT_TRUE(Run("char-return", "k", 4));
  EXPECT_EQ(d_->CharReturn(4), "k");
  EXPECT_EQ(d_->PromptReturn(4), "second");
  EXPECT_TRUE(bus_.Take().empty());
}

TEST(AnswerTable, KeepsTheNewestEntriesWithinItsCap) {
  AnswerTable t(3);
  t.Set("a", "1");
  t.Set("b", "2");
  t.Set("a", "3");  // a replacement keeps a's place
  t.Set("c", "4");
  EXPECT_EQ(t.Size(), 3u);
  t.Set("d", "5");
  EXPECT_EQ(t.Size(), 3u);
  EXPECT_EQ(t.Get("a"), std::nullopt);
  EXPECT_EQ(t.Get("b"), "2");
  EXPECT_EQ(t.Get("d"), "5");

  AnswerTable big;
  for (int i = 0; i < 5000; ++i) big.Set(std::to_string(i), "x");
  EXPECT_EQ(big.Size(), AnswerTable::kCapacity);
  EXPECT_EQ(big.Get("4999"), "x");
}

// A client that signs in "ann" with "secret" and keeps a token.
class AccountClient : public logo::NoWebClient {
 public:
  Status Login(const std::string& user, const std::string& pass) override {
    if (user == "ann" && pass == "secret") return {};
    return Fail("wrong");
  }
  Status Register(const std::string&, const std::string&, const std::string&,
                  const std::string&) override {
    return Fail("name taken");
  }
  Status AuthCheck(const std::string&, const std::string& token) override {
    if (token == "tok-1") return {};
    return Fail("expired");
  }
  std::string Token() override { return "tok-1"; }
};

TEST(DispatcherAccounts, AnswersAndNeverLogTheSecrets) {
  RecordingBus bus;
  auto deps = bus.Deps();
  auto client = std::make_shared<AccountClient>();
  deps.WebClient = [client] { return client; };
  Dispatcher d(deps);
  std::mutex mutex;
  std::string logged;
  log::SetLogSink([&](std::string_view line) {
    std::lock_guard hold(mutex);
    logged += line;
  });
  struct Case {
    const char* type;
    ordered_json data;
    std::string sent;
  };
  const Case cases[] = {
      {"user-login", {{"user", "ann"}, {"pass", "secret"}}, M(sb::UserLoggedIn, "{ann tok-1}")},
      {"user-login",
       {{"user", "ann"}, {"pass", "guess"}},
       M(sb::UserLoginFailed, "Login failed. Please check your credentials.")},
      {"user-register",
       {{"user", "bob"}, {"pass", "secret"}, {"country", "x"}, {"email", "b@x"}},
       M(sb::UserRegisterFailed, "name taken")},
      {"set-creds", {{"user", "ann"}, {"token", "tok-1"}}, M(sb::UserLoggedIn, "{ann tok-1}")},
      {"set-creds",
       {{"user", "ann"}, {"token", "old-token"}},
       M(sb::UserLoginFailed, "Session expired. Please login again.")},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(d.ReceiveMessage(c.type, c.data, 0));
    ASSERT_TRUE(d.WaitIdle(std::chrono::seconds(5)));
    EXPECT_EQ(Texts(bus.Take()), std::vector<std::string>{c.sent}) << c.type;
  }
  log::SetLogSink(nullptr);
  EXPECT_EQ(logged.find("secret"), std::string::npos);
  EXPECT_EQ(logged.find("guess"), std::string::npos);
  EXPECT_EQ(logged.find("old-token"), std::string::npos);
}

TEST(DispatcherAccounts, NoClientFailsWithoutEndingTheProcess) {
  RecordingBus bus;
  Dispatcher d(bus.Deps());  // the process-wide default client, which fails every call
  ASSERT_TRUE(d.ReceiveMessage("user-login", ordered_json{{"user", "a"}, {"pass", "b"}}, 0));
  ASSERT_TRUE(d.ReceiveMessage("set-creds", ordered_json{{"user", "a"}, {"token", "b"}}, 0));
  ASSERT_TRUE(d.WaitIdle(std::chrono::seconds(5)));
  EXPECT_EQ(Texts(bus.Take()).size(), 2u);
}

// A full queue takes no more work, and the event says so (the server tells the page); the
// server reads no message while HasRoom is false.
TEST(DispatcherPool, AFullQueueRefusesJobsAsErrorsAndShutdownJoins) {
  std::mutex gate;
  std::unique_lock closed(gate);
  std::atomic<int> sent{0};
  std::atomic<bool> entered{false};
  DispatcherDeps deps;
  deps.Threads = 1;
  deps.QueueCapacity = 2;
  deps.Send = [&](sb::ServiceBusRequestType, sb::PayloadValue) {
    entered.store(true);
    std::lock_guard wait(gate);
    ++sent;
  };
  {
    Dispatcher d(deps);
    // One running (held at the gate), two queued, the rest refused.
    EXPECT_TRUE(d.ReceiveMessage("run-flag", ordered_json(), 0));
    while (!entered.load()) std::this_thread::yield();
    std::vector<Status> answers;
    for (int i = 0; i < 4; ++i) answers.push_back(d.ReceiveMessage("run-flag", ordered_json(), 0));
    const Status command =
        d.ReceiveMessage("logo-command", ordered_json{{"command", "fd 1"}, {"haltAll", true}}, 0);
    const bool roomWhileFull = d.HasRoom();
    closed.unlock();
    EXPECT_TRUE(answers[0] && answers[1]);
    for (size_t i = 2; i < answers.size(); ++i) EXPECT_TRUE(EventDropped(answers[i])) << i;
    ASSERT_FALSE(command);
    EXPECT_TRUE(EventDropped(command));
    EXPECT_EQ(command.error().Message, "editor events: queue full, logo-command dropped");
    EXPECT_FALSE(EventDropped(d.ReceiveMessage("no-such-event", ordered_json(), 0)));
    EXPECT_FALSE(roomWhileFull);
    ASSERT_TRUE(d.WaitIdle(std::chrono::seconds(5)));
  }
  EXPECT_EQ(sent.load(), 3);
}

TEST(DispatcherPool, AHangingProjectServiceHoldsNoOtherEvent) {
  std::mutex gate;
  std::unique_lock closed(gate);
  std::atomic<int> held{0};
  std::mutex mutex;
  std::vector<sb::ServiceBusRequestType> sent;
  DispatcherDeps deps;
  deps.Send = [&](sb::ServiceBusRequestType kind, sb::PayloadValue) {
    if (kind == sb::LoadUserWorkspace || kind == sb::DeleteProject) {
      ++held;
      std::lock_guard wait(gate);
    }
    std::lock_guard hold(mutex);
    sent.push_back(kind);
  };
  Dispatcher d(deps);
  // Both service threads wait on the service; more project events queue behind them.
  ASSERT_TRUE(d.ReceiveMessage("load-user-workspace", ordered_json(5), 0));
  ASSERT_TRUE(d.ReceiveMessage("delete-project", ordered_json(5), 0));
  ASSERT_TRUE(d.ReceiveMessage("fork-project", ordered_json(5), 0));
  ASSERT_TRUE(utils::testing::WaitUntil([&] { return held.load() == 2; }));
  // Pointer and camera events still run.
  ASSERT_TRUE(d.ReceiveMessage("run-flag", ordered_json(), 0));
  ASSERT_TRUE(utils::testing::WaitUntil([&] {
    std::lock_guard hold(mutex);
    return sent.size() == 1;
  }));
  {
    std::lock_guard hold(mutex);
    EXPECT_EQ(sent[0], sb::RunFlag);
  }
  closed.unlock();
  ASSERT_TRUE(d.WaitIdle(std::chrono::seconds(5)));
  std::lock_guard hold(mutex);
  EXPECT_EQ(sent.size(), 4u);
}

}  // namespace
}  // namespace gq::webworker
