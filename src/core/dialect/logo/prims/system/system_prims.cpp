#include "core/dialect/logo/prims/system/system_prims.h"

#include <cstdlib>
#include <mutex>
#include <thread>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/frontend/help_search.h"
#include "core/dialect/logo/frontend/transcript.h"
#include "core/dialect/logo/prims/files/file_channels.h"
#include "core/dialect/logo/prims/turtle/standardfunctionvec3.h"
#include "core/dialect/logo/prims/words/list_texts.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/workspace/bus/media_store.h"
#include "core/dialect/logo/workspace/loaders.h"
#include "core/errors/error.h"
#include "core/hardware/servicebus/payloads.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/types/lower_case.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "log/log.h"
#include "random/thread_random.h"
#include "utils/open_url.h"

namespace gq::logo {

namespace sb = servicebus;
using types::TokenList;

namespace {
using R = Result<types::TokenPtr>;

std::mutex& SysHooksMu() {
  static std::mutex mu;
  return mu;
}
SystemPrimHooks& SysHooksSlot() {
  static SystemPrimHooks hooks;
  return hooks;
}

R SysNothing() { return types::TokenPtr{}; }
R SysNumber(int64_t v) { return IntToken(v); }

std::string SysTextAt(const TokenList& in, size_t i) {
  if (i >= in.Content.size() || !in.Content[i]) return {};
  return in.Content[i]->Content;
}
types::TokenPtr SysAt(const TokenList& in, size_t i) {
  return i < in.Content.size() ? in.Content[i] : nullptr;
}

std::chrono::steady_clock::time_point SysNow(const SystemPrimHooks& h) {
  return h.Now ? h.Now() : std::chrono::steady_clock::now();
}

bool SysIsLoopScopeName(const std::string& name) {
  for (const char* p : {"__repeat", "__for", "__foreach", "__until", "__while"}) {
    if (name.starts_with(p)) return true;
  }
  return false;
}

// ---- the handlers ----

R SysShutdown(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
              const TokenList&) {
  const auto hooks = GetSystemPrimHooks();
  ServicesOf(d).Host->SaveSpace(d);
  // Saves still running (a browser save, an export) get a bounded time to finish.
  const auto end = SysNow(hooks) + hooks.ShutdownSaveWait;
  while (settings::SaveInProgress.load() > 0 && SysNow(hooks) < end) {
    if (hooks.Sleep) {
      hooks.Sleep(std::chrono::milliseconds(10));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  tsClose();
  CloseFileChannels();
  if (hooks.Exit) {
    hooks.Exit(0);
    return SysNothing();
  }
  std::_Exit(0);
}

R SysRecycle(LogoDriver&, types::Turtle*, const std::string&, const TokenList&, const TokenList&) {
  return SysNothing();
}

R SysNodes(LogoDriver&, types::Turtle*, const std::string&, const TokenList&, const TokenList&) {
  return SysNumber(7179);
}

R SysPanic(LogoDriver&, types::Turtle*, const std::string&, const TokenList&, const TokenList& in) {
  throw Abort(SysTextAt(in, 0));
}

R SysFlag(LogoDriver&, types::Turtle*, const std::string&, const TokenList&, const TokenList&) {
  (void)sb::SendServiceBusMessage(0, sb::RunFlag, std::string());
  return SysNothing();
}

R SysAlert(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
           const TokenList& in) {
  const auto hooks = GetSystemPrimHooks();
  sb::WebFormRequest form;
  form.RequestId = random::RandomLetters(16);
  form.Prompt = SysTextAt(in, 0);
  if (auto labels = SysAt(in, 1)) form.Labels = StringsFromToken(labels);
  if (auto options = SysAt(in, 2)) form.Options = LogoStringsFromToken(d, options);
  const std::string id = form.RequestId;
  (void)sb::SendServiceBusMessage(0, sb::FormRequest, std::move(form));
  const auto end = SysNow(hooks) + hooks.AlertTimeout;
  std::optional<std::string> answer;
  while (!HaltImmediateOf(d).load() && SysNow(hooks) < end) {
    if (hooks.FormAnswer) answer = hooks.FormAnswer(id);
    if (answer) break;
    if (hooks.Sleep) {
      hooks.Sleep(hooks.AlertPoll);
    } else {
      std::this_thread::sleep_for(hooks.AlertPoll);
    }
  }
  if (!answer) return ListOfTokens({});
  auto parsed = ParseText(d, *answer);
  if (!parsed) return std::unexpected(parsed.error());
  return ListOfTokens((*parsed)->Content);
}

R SysResize(LogoDriver&, types::Turtle*, const std::string&, const TokenList&,
            const TokenList& in) {
  auto size = Vec3FromList2or3(SysAt(in, 1));
  if (size.Err) return std::unexpected(*size.Err);
  const double w = size.V[0], h = size.V[1];
  if (!(w >= 1 && h >= 1 && w <= kMaxResizeSide && h <= kMaxResizeSide))
    return Fail("bad image size");
  if (auto done = MEDIASTORE()->ResizeImage(SysTextAt(in, 0), static_cast<int64_t>(w),
                                            static_cast<int64_t>(h));
      !done) {
    return std::unexpected(done.error());
  }
  return SysNothing();
}

R SysOpenLink(LogoDriver&, types::Turtle*, const std::string&, const TokenList&,
              const TokenList& in) {
  (void)sb::SendServiceBusMessage(0, sb::RequestOpenURL, SysTextAt(in, 0));
  return SysNothing();
}

R SysIde(LogoDriver& d, types::Turtle* turtle, const std::string&, const TokenList&,
         const TokenList&) {
  const auto hooks = GetSystemPrimHooks();
  if (hooks.EditorConnected && hooks.EditorConnected()) return SysNothing();
  TokenList width, size;
  width.Push(IntToken(100));
  size.Push(IntToken(0));
  (void)execute(d, "setwidth", turtle, &width);
  (void)execute(d, "settextsize", turtle, &size);
  if (!hooks.StartEditor) {
    log::Println("ide: no local editor server in this build; nothing opened");
    return SysNothing();
  }
  const IdeStart started = hooks.StartEditor();
  if (started.Error) {
    PutStr(d,
           "Could not start editor server [" + started.Address + "]: " + *started.Error + "\r\n");
    return SysNothing();
  }
  // The page opens once the server has had time to settle; a halt ends the wait.
  const auto end = SysNow(hooks) + hooks.IdeWait;
  while (!HaltImmediateOf(d).load() && SysNow(hooks) < end) {
    const auto step = std::min<std::chrono::milliseconds>(
        hooks.AlertPoll,
        std::chrono::duration_cast<std::chrono::milliseconds>(end - SysNow(hooks)));
    if (hooks.Sleep) {
      hooks.Sleep(step);
    } else {
      std::this_thread::sleep_for(step);
    }
  }
  if (HaltImmediateOf(d).load()) return SysNothing();
  std::string url = "http://" + started.Address + "/weblogo";
  if (!started.Token.empty()) {
    url += "?token=" + started.Token;
    // Shown, so that the page can be opened by hand when no browser comes up.
    PutStr(d, "Editor: " + url + "\r\n");
  }
  if (hooks.OpenURL) {
    hooks.OpenURL(url);
  } else {
    (void)utils::OpenURL(url);
  }
  return SysNothing();
}

R SysSetFrameInterval(LogoDriver&, types::Turtle*, const std::string&, const TokenList&,
                      const TokenList& in) {
  auto n = SysAt(in, 0);
  double ms = n ? n->AsFloat() : 0;
  if (!(ms >= 10)) ms = 10;
  if (ms > 3'600'000) ms = 3'600'000;
  settings::WASMFrameInterval.store(std::chrono::milliseconds(static_cast<int64_t>(ms)));
  return SysNothing();
}

R SysFrameInterval(LogoDriver&, types::Turtle*, const std::string&, const TokenList&,
                   const TokenList&) {
  return SysNumber(
      std::chrono::duration_cast<std::chrono::milliseconds>(settings::WASMFrameInterval.load())
          .count());
}

R SysSpeed(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&, const TokenList&) {
  return SysNumber(SleepIntervalOf(d).count() / 1000);
}

R SysLoopCount(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
               const TokenList&) {
  return SysNumber(LoopCount(d));
}

R SysRepTotal(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
              const TokenList&) {
  return SysNumber(IterTotalN(d, 0));
}

int64_t SysLevels(const TokenList& in) {
  auto n = SysAt(in, 0);
  return n ? static_cast<int64_t>(n->AsFloat()) : 0;
}

R SysRepAbove(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
              const TokenList& in) {
  const int64_t n = SysLevels(in);
  if (n < 0) return SysNumber(0);
  const int64_t done = IterCountN(d, n);
  return SysNumber(done < 0 ? 0 : done + 1);
}

R SysLoopAbove(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
               const TokenList& in) {
  int64_t n = SysLevels(in);
  if (n < 0) return SysNumber(0);
  for (int64_t i = StackOf(d)->Size() - 1; i >= 0; --i) {
    const auto& s = StackOf(d)->Get(i);
    if (!s || !SysIsLoopScopeName(s->ProcName())) continue;
    if (n-- == 0)
      return SysNumber(s->RepeatScope ? s->IterMax() - s->IterCount() + 1 : s->LoopRounds() + 1);
  }
  return SysNumber(0);
}

std::string SysCallingTurtle(LogoDriver& d, types::Turtle*) { return GetTurtle(d); }

R SysSandbox(LogoDriver& d, types::Turtle* t, const std::string&, const TokenList&,
             const TokenList& in) {
  const std::string turtle = SysCallingTurtle(d, t);
  for (const auto& word : StringsFromToken(SysAt(in, 0))) {
    const std::string name = types::LowerCase(word);
    if (!CommandTableOf(d).contains(name)) return Fail(name + " not a primitive");
    if (auto filed = ServicesOf(d).World->Restrict(turtle, name); !filed)
      return std::unexpected(filed.error());
  }
  return SysNothing();
}

R SysNoSandbox(LogoDriver& d, types::Turtle* t, const std::string&, const TokenList&,
               const TokenList&) {
  ServicesOf(d).World->Unrestrict(SysCallingTurtle(d, t));
  return SysNothing();
}

R SysListenP(LogoDriver&, types::Turtle*, const std::string&, const TokenList&, const TokenList&) {
  // No turtle has a message queue until logoroutines land.
  return types::NewToken(types::TokenType::BOOLEAN, "FALSE");
}

R SysHelp(LogoDriver& d, types::Turtle* t, const std::string&, const TokenList&,
          const TokenList& in) {
  const std::string word = types::LowerCase(SysTextAt(in, 0));
  const auto entry = searchHelp(word);
  if (entry.empty()) {
    PutStr(d, "no help found for " + word + "\r\n");
    return SysNothing();
  }
  auto pr = CommandTableOf(d).find("pr");
  for (const auto& line : entry) {
    if (pr == CommandTableOf(d).end() || !pr->second || !pr->second->Handler) {
      PutStr(d, line + "\r\n");
      continue;
    }
    TokenList left, right;
    right.Push(types::NewToken(types::TokenType::IDENTIFIER, line + "\r\n"));
    if (auto done = pr->second->Handler(d, t, "pr", left, right); !done)
      return std::unexpected(done.error());
  }
  return SysNothing();
}

R SysView(LogoDriver& d, types::Turtle* t, const std::string& name, const TokenList&,
          const TokenList&) {
  auto lines = slurpHelp(name == "viewhelp" ? "/intro.txt" : "/help.txt");
  for (auto& l : lines) std::erase(l, '\r');
  settings::LogoEditBuffer.Set(std::move(lines));
  settings::LogoEditNoSave.store(true);
  auto ed = CommandTableOf(d).find("ed");
  if (ed == CommandTableOf(d).end() || !ed->second || !ed->second->Handler)
    return Fail(UnbuiltPrimitiveMessage("ed"));
  TokenList none;
  return ed->second->Handler(d, t, "ed", none, none);
}

}  // namespace

SystemPrimHooks GetSystemPrimHooks() {
  std::lock_guard lock(SysHooksMu());
  return SysHooksSlot();
}

void SetSystemPrimHooks(std::optional<SystemPrimHooks> hooks) {
  std::lock_guard lock(SysHooksMu());
  SysHooksSlot() = hooks ? std::move(*hooks) : SystemPrimHooks{};
}

void BindSystemPrimitives(PrimitiveBindings& b) {
  b.Plain("shutdown", SysShutdown)
      .Plain("recycle", SysRecycle)
      .Plain("nodes", SysNodes)
      .Plain("panic", SysPanic)
      .Plain("flag", SysFlag)
      .Plain("alert", SysAlert)
      .Plain("resize", SysResize)
      .Plain("openlink", SysOpenLink)
      .Plain("ide", SysIde)
      .Plain("setframeinterval", SysSetFrameInterval)
      .Plain("frameinterval", SysFrameInterval)
      .Plain("speed", SysSpeed)
      .Plain("loopcount", SysLoopCount)
      .Plain("reptotal", SysRepTotal)
      .Plain("repabove", SysRepAbove)
      .Plain("loopabove", SysLoopAbove)
      .Plain("sandbox", SysSandbox)
      .Plain("nosandbox", SysNoSandbox)
      .Plain("listenp", SysListenP)
      .Plain("help", SysHelp)
      .Plain("viewref", SysView)
      .Plain("viewhelp", SysView);
}

}  // namespace gq::logo
