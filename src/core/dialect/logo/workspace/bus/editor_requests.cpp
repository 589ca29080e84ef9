// The editor and workspace-text requests: loads, imports and merges of workspace text, the
// editing of one procedure, console paste and Enter, logoroutine lines, value and help look-ups,
// and the whole workspace text for the editor.

#include <mutex>

#include "core/dialect/logo/exec/logo_coroutine.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/frontend/help_search.h"
#include "core/dialect/logo/workspace/bus/bus_driver.h"
#include "core/dialect/logo/workspace/halt.h"
#include "core/dialect/logo/workspace/loaders.h"
#include "core/dialect/logo/workspace/workspace_reader.h"
#include "core/dialect/logo/workspace/workspace_writer.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/key_codes.h"
#include "core/settings/settings.h"
#include "core/types/logo_proc.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "files/pathspace.h"
#include "files/provider.h"
#include "files/users.h"
#include "log/log.h"
#include "runestring/runestring.h"
#include "utils/strings.h"

namespace gq::logo {

namespace sb = servicebus;

namespace {

std::string_view EdTrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A turtle name that can stand in a NEWTURTLE line without adding lines or words of its own.
bool EdIsPlainTurtleName(const std::string& name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (c <= ' ' || c == 127 || c == '"' || c == '\'' || c == '[' || c == ']' || c == '|' ||
        c == ':')
      return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> filterPrefix(const std::vector<std::string>& lines,
                                      std::string_view remove) {
  std::vector<std::string> out;
  for (const auto& l : lines) {
    if (!std::string_view(l).starts_with(remove)) out.push_back(l);
  }
  return out;
}

std::string HTMLEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string FormatHelpHTML(const std::vector<std::string>& lines, bool tooltip) {
  static constexpr const char* kFull[] = {
      "<p class='terminal'><b>",
      "<p class='tooltip-category'>",
      "<p class='tooltip-takes'>takes: <span class='terminal'>",
      "<p class='tooltip-returns'>returns: <span class='terminal'>",
      "<p class='terminal'><b>",
      "<p class='tooltip-example'>example: <span class='terminal'>",
      "<p class='tooltip-example'><span class='terminal'>",
  };
  static constexpr const char* kFullEnd[] = {
      "</b></p>", "</p>", "</span></p>", "</span></p>", "</b></p>", "</span></p>", "</span></p>"};
  static constexpr const char* kTip[] = {
      "<p class='tooltip-header'>",
      "<p class='tooltip-category'>",
      "<p class='tooltip-takes'>takes: <span class='tooltip-takes-value'>",
      "<p class='tooltip-returns'>returns: <span class='tooltip-returns-value'>",
      "<p class='tooltip-desc'>",
      "<p class='tooltip-example'>example: <span class='tooltip-example-value'>",
      "<p class='tooltip-example'><span class='tooltip-example-value'>",
  };
  static constexpr const char* kTipEnd[] = {"</p>", "</p>",        "</span></p>", "</span></p>",
                                            "</p>", "</span></p>", "</span></p>"};
  std::string out;
  size_t pos = 0;
  for (const auto& line : lines) {
    if (EdTrimBlanks(line).empty()) continue;
    const size_t row = std::min<size_t>(pos++, 6);
    if (!out.empty()) out += '\n';
    out += tooltip ? kTip[row] : kFull[row];
    out += HTMLEscape(line);
    out += tooltip ? kTipEnd[row] : kFullEnd[row];
  }
  return out;
}

std::vector<std::string> LogoBusDriver::FullText(bool title) {
  LogoDriver& d = *driver_;
  WorkspaceTextFlags flags;
  flags.Procs = true;
  flags.Vars = false;
  flags.Title = title;
  flags.DotProcs = true;
  flags.HideSystem = false;
  return indentLogo(d, GetWorkspaceBody(d, flags));
}

void LogoBusDriver::ConsoleReport(const sb::LogoErrorDetails& details) {
  auto* ent = EntOf(*driver_);
  if (!ent) return;
  ent->PutStr("\r\n" + details.Message + "\r\n");
  ent->SaveCPOS();
  ent->SetNeedsPrompt(true);
}

void LogoBusDriver::OnLoadFile(const Req& r) {
  auto* in = r.Payload.Get<sb::LoadLogoDetails>();
  if (!in) return;
  settings::WASMPublishedID.store(-1);
  log::Printf("Got request to load file: %s\n", PayloadText(*in).c_str());
  const std::string name = in->Filename;
  // The file is read on the worker after a halt; the workspace changes on the driver's thread.
  Post([this, name] {
    Halt();
    auto read = files::ReadBytesViaProvider(files::GetPath(name), files::GetFilename(name));
    log::Printf("err = %s\n", read ? "<nil>" : read.error().Message.c_str());
    std::string content = read ? read->Content : std::string();
    OnSlot([this, content = std::move(content)] {
      LogoDriver& d = *driver_;
      (void)execute(d, "resettext", nullptr, nullptr);
      auto loaded = LoadWorkspaceNew(d, content, true, false, LCMEraseAll);
      if (loaded.Err && loaded.Details) ConsoleReport(*loaded.Details);
    });
  });
}

void LogoBusDriver::OnLoadFileURL(const Req& r, bool import) {
  auto* text = r.Payload.Get<std::string>();
  if (!text) return;
  settings::WASMPublishedID.store(-1);
  OnSlot([this, text = *text, import] {
    auto loaded =
        LoadWorkspaceNew(*driver_, text, !import, false, import ? LCMEraseNone : LCMEraseAll);
    if (loaded.Err) {
      if (!import) {
        log::Printf("EXAMPLES ERROR: %s / %s\n", loaded.Err->Message.c_str(),
                    loaded.Details ? PayloadText(*loaded.Details).c_str() : "<nil>");
      }
      Send(sb::LogoUpdateAll, utils::Split(text, '\n'));
      ConsoleReport(loaded.Details.value_or(sb::LogoErrorDetails{0, 0, loaded.Err->Message}));
    }
    if (!import) Send(sb::GQUICommand, std::string("cancel-msg"));
  });
}

void LogoBusDriver::OnMerge(const Req& r) {
  auto* text = r.Payload.Get<std::string>();
  if (!text) return;
  OnSlot([this, text = *text] {
    LogoDriver& d = *driver_;
    const std::string turtle = GetTurtle(d);
    auto loaded = LoadWorkspaceNew(d, text, false, false, LCMEraseProcsAndMissingIgnoreHidden);
    if (loaded.Err)
      ConsoleReport(loaded.Details.value_or(sb::LogoErrorDetails{0, 0, loaded.Err->Message}));
    if (ServicesOf(d).World && ServicesOf(d).World->Exists(turtle)) {
      types::TokenList args;
      args.Push(types::NewToken(types::TokenType::IDENTIFIER, turtle));
      // Until the turtle command is built its row fails; the turtle is then made current here.
      if (!execute(d, "tu", nullptr, &args)) SetTurtle(d, turtle);
    }
    Send(sb::GQUICommand, std::string("cancel-msg"));
  });
}

void LogoBusDriver::OnPaste(const Req& r) {
  auto* text = r.Payload.Get<std::string>();
  if (!text) return;
  if (settings::BlockPaste.load()) return;
  std::lock_guard lock(CodeUpdateMutex());
  if (!EntOf(*driver_)) return;
  runestring::RuneString runes;
  runes.Append(*text);
  EntOf(*driver_)->SetPasteBuffer(runes);
}

void LogoBusDriver::OnSync() {
  AfterSlotWork([this] { Send(sb::LogoUpdateAll, FullText(true)); });
}

void LogoBusDriver::OnExecOnThread(const Req& r) {
  auto* text = r.Payload.Get<std::string>();
  if (!text) return;
  LogoDriver& d = *driver_;
  // The text is parsed on the new routine's own driver, for the turtle the main driver last
  // published: this thread never reads the main driver's scopes.
  (void)ServicesOf(d).Host->SpawnCoroutineText(d, *text, false);
}

void LogoBusDriver::OnRunPrompt() {
  auto* ent = EntOf(*driver_);
  if (!ent) return;
  runestring::RuneString keys;
  if (ent->GetCommandBuffer().Runes.empty()) keys.Runes.push_back(settings::kKeyUp);
  keys.Runes.push_back('\r');
  ent->SetPasteBuffer(keys);
}

void LogoBusDriver::OnEditContext(const Req& r) {
  auto* in = r.Payload.Get<std::string>();
  if (!in) return;
  AfterSlotWork([this, context = *in] { EditContextOf(context); });
}

void LogoBusDriver::EditContextOf(const std::string& context) {
  LogoDriver& d = *driver_;
  std::vector<std::string> lines;
  if (context == "*") {
    lines = FullText(false);
  } else {
    log::Printf("edit proc request for [%s]\n", context.c_str());
    // Without a colon the whole text names a procedure of the current turtle, as the driver
    // last published it: this thread never reads the driver's scopes.
    std::string turtle = PublishedTurtleOf(d), name = context;
    if (const size_t colon = context.find(':'); colon != std::string::npos) {
      turtle = context.substr(0, colon);
      name = context.substr(colon + 1);
    }
    if (auto proc = GetProcTurtle(d, turtle, name)) {
      lines = indentLogo(d, proc->GetCode());
    } else {
      lines = {"TO " + name, "END"};
    }
  }
  Send(sb::RespondEditContext, sb::LogoEditContext{context, std::move(lines)});
}

void LogoBusDriver::OnEditProc(const Req& r) {
  auto* in = r.Payload.Get<sb::LogoEditContext>();
  if (!in) return;
  const std::string turtle = in->Context.substr(0, in->Context.find(':'));
  if (!EdIsPlainTurtleName(turtle)) {
    log::Printf("edit proc: refused turtle name [%s]\n", turtle.c_str());
    Send(sb::RespondEditContext, *in);
    return;
  }
  OnSlot([this, in = *in, turtle] {
    LogoDriver& d = *driver_;
    std::vector<std::string> text = {"", "", "", "", "NEWTURTLE \"" + turtle, ""};
    text.insert(text.end(), in.Buffer.begin(), in.Buffer.end());
    auto read = WorkspaceToProcs(d, text);
    if (read.Err) {
      Send(sb::RespondEditContext, in);
      return;
    }
    auto loaded = LoadWorkspaceNew(d, utils::Join(text, "\n"), false, true, LCMEraseNone);
    if (loaded.Err) {
      Send(sb::RespondEditContext, in);
      ConsoleReport(loaded.Details.value_or(sb::LogoErrorDetails{0, 0, loaded.Err->Message}));
      return;
    }
    sb::LogoEditContext out = in;
    out.Buffer = indentLogo(d, in.Buffer);
    Send(sb::RespondEditContext, std::move(out));
  });
}

void LogoBusDriver::OnLoadHistory(const Req& r) {
  auto* text = r.Payload.Get<std::string>();
  if (!text || !EntOf(*driver_)) return;
  (void)EntOf(*driver_)->LoadHistoryString(std::vector<uint8_t>(text->begin(), text->end()));
}

void LogoBusDriver::OnInfo(const Req& r) {
  auto* text = r.Payload.Get<std::string>();
  if (!text) return;
  LogoDriver& d = *driver_;
  // Parsed and evaluated on a driver of its own, made from what the main driver published, so
  // that its scope stack is neither touched nor read from this thread.
  auto eval = NewLogoDriverFromSeed(d, PublishedSeed(d, true), nullptr);
  auto tokens = Parse(*eval, *text);
  if (!tokens) {
    GeneralError(tokens.error().Message);
    return;
  }
  if (auto made = CreateCustomScope(*eval, "eval", *tokens); !made) {
    GeneralError(made.error().Message);
    return;
  }
  auto result = SolveStreamExpr(*eval, *tokens, false);
  if (!result) {
    GeneralError(result.error().Message);
    return;
  }
  if (types::Size(*result) == 0 || !(*result)->Content.front()) return;
  Send(sb::EditorPaste, ServicesOf(d).Host->DumpObjectStruct(d, (*result)->Content.front(), false));
}

void LogoBusDriver::OnHelp(const Req& r) {
  auto* topicIn = r.Payload.Get<std::string>();
  if (!topicIn) return;
  std::string topic = *topicIn;
  const bool tooltip = topic.starts_with("tooltip:");
  if (tooltip) topic.erase(0, 8);
  const auto entry = searchHelp(topic);
  std::string text;
  if (!entry.empty()) {
    text = FormatHelpHTML(entry, tooltip);
    if (!tooltip) text = "@" + text;
  } else {
    text = tooltip ? "No help available" : "@No help found for " + HTMLEscape(topic) + ".";
  }
  Send(sb::DisplayHelp, text);
}

void LogoBusDriver::OnRequestWorkspace() {
  AfterSlotWork([this] { Send(sb::LogoUpdateAllSave, FullText(true)); });
  std::string user = "guest";
  if (auto users = files::USERS()) {
    if (auto active = users->ActiveUser()) user = active->Name;
  }
  Send(sb::SendProjectCreator, user);
}

}  // namespace gq::logo
