/*
 * Lets a turtle define, question, switch, copy, erase and save its triggers. The Tr helpers turn
 * input tokens into strings and lists and tolerate missing ones; the owner comes from the driver
 * as its current turtle. on merely opens a definition that later lines fill, while defineon builds
 * and stores a trigger in one call. Changes to which triggers exist are followed by TrPublish,
 * except for owners whose name starts with a dot in defineon.
 */
#include "core/dialect/logo/prims/agent/trigger_primitives.h"

#include <fmt/format.h>

#include <string>
#include <vector>

#include "core/dialect/logo/exec/logo_scope.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/trigger_registry.h"
#include "core/dialect/logo/prims/control/control_support.h"
#include "core/dialect/logo/prims/files/file_channels.h"
#include "core/dialect/logo/prims/words/list_texts.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/workspace/workspace_reader.h"
#include "core/interfaces/interpretable.h"
#include "core/types/lower_case.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "files/pathspace.h"
#include "files/provider.h"

namespace gq::logo {
namespace {

using types::TokenList;
using types::TokenPtr;
using types::TokenType;
using R = Result<TokenPtr>;

R TrNothing() { return TokenPtr{}; }

// A missing input reads as null, and TrText turns null into the empty string, so the handlers need
// no count check of their own.
TokenPtr TrArg(const TokenList& in, size_t i) {
  return i < in.Content.size() ? in.Content[i] : nullptr;
}

std::string TrText(const TokenPtr& t) { return t ? types::AsString(t) : std::string(); }

// A word of on as written: its quote goes.
std::string TrQuoted(const TokenPtr& t) {
  // One leading quote goes and no more.
  std::string s = TrText(t);
  if (s.starts_with('"')) s.erase(0, 1);
  return s;
}

TokenPtr TrWord(const std::string& s) { return types::NewToken(TokenType::IDENTIFIER, s); }

TokenPtr TrList(types::TokenListPtr items) {
  auto t = types::NewToken(TokenType::LIST, "");
  // List is never left null: passing nullptr is how the callers ask for an empty list.
  t->List = items ? std::move(items) : types::NewTokenList();
  return t;
}

std::string TrOwner(LogoDriver& d) { return GetTurtle(d); }

// The first kind of the owner's snapshot that holds a trigger of that name.
TriggerPtr TrSearch(const TriggerManager::OwnerTriggers& all, const std::string& name) {
  // Kinds sets the order, so a name used under two kinds resolves to the earlier one. Names
  // compare exactly. Each entry of Kinds must have its table, since at throws otherwise.
  for (const auto& kind : all.Kinds) {
    const auto& byName = all.Table.at(kind);
    if (auto it = byName.find(name); it != byName.end()) return it->second;
  }
  return nullptr;
}

// Called once a trigger was added or removed; toggle and the turtle-wide switch change only flags
// and do not come here.
void TrPublish(LogoDriver& d) {
  ServicesOf(d).Host->PublishWorkspace(d, true);
  ServicesOf(d).Host->SaveSpace(d);
}

// Name, kind and mode are lower-cased here, but onp, texton and copyon compare the name as given:
// a trigger begun as "Click is found as "click only. The argument list is copied, so the open
// definition does not share the caller's token.
R OnPrim(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&, const TokenList& in) {
  const std::string name = types::LowerCase(TrQuoted(TrArg(in, 0)));
  const std::string kind = types::LowerCase(TrQuoted(TrArg(in, 1)));
  const std::string mode = types::LowerCase(TrQuoted(TrArg(in, 2)));
  // Another kind word starts nothing: the lines after it run as they come.
  if (!IsTriggerKind(kind)) return TrNothing();
  // The owner is the current turtle, whatever the name says.
  OpenTriggerDefinition(d, {kind, name, TrOwner(d), mode,
                            TrArg(in, 3) ? types::Copy(TrArg(in, 3)) : TrList(nullptr)});
  return TrNothing();
}

R OffPrim(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&, const TokenList&) {
  // The trigger is found through the running scope, not by name. Without a trigger scope the call
  // does nothing; a scope that no trigger started is an error.
  const auto scope = GetTriggerScope(d);
  if (!scope) return TrNothing();
  if (!scope->Trigger()) return std::unexpected(Error{"not in trigger"});
  scope->Trigger()->Disabled = true;
  return TrNothing();
}

R ToggleOrErasePrim(LogoDriver& d, types::Turtle*, const std::string& called, const TokenList&,
                    const TokenList& in) {
  const auto names = TrArg(in, 0) ? StringsFromToken(TrArg(in, 0)) : std::vector<std::string>{};
  const std::string owner = TrOwner(d);
  auto registry = TRIGGERS();
  const auto all = registry->GetTurtleTriggers(owner);
  // A turtle with no triggers at all gets this error even when the list of names is empty.
  if (!all.Has) return std::unexpected(Error{"no such trigger(s) "});
  const bool erase = called == "eraseon";
  for (const auto& name : names) {
    // The snapshot is taken anew for each name because eraseon changes the registry as it goes. A
    // name given twice is looked up the second time in what is left. A name that is not found ends
    // the loop, and the names before it stay changed.
    const auto t = TrSearch(registry->GetTurtleTriggers(owner), name);
    if (!t) return std::unexpected(Error{"no such trigger " + name});
    if (erase) {
      registry->RemoveTrigger(owner, t->Type, t->Name);
      TrPublish(d);
    } else {
      registry->ToggleTrigger(owner, t->Type, t->Name);
    }
  }
  return TrNothing();
}

R TriggersPrim(LogoDriver& d, types::Turtle*, const std::string& called, const TokenList&,
               const TokenList&) {
  // notriggers passes true and so disables; triggers passes false.
  TRIGGERS()->SetDisableForTurtle(TrOwner(d), called == "notriggers");
  return TrNothing();
}

R OnPPrim(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
          const TokenList& in) {
  const auto all = TRIGGERS()->GetTurtleTriggers(TrOwner(d));
  // A turtle without triggers answers FALSE, not an error.
  return CtlBool(all.Has && TrSearch(all, TrText(TrArg(in, 0))) != nullptr);
}

// The result alternates a kind word with the list of its names, as in [keyp [k] mouse [click]].
// Without triggers there are no kinds to walk and the list is empty.
R OnsPrim(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&, const TokenList&) {
  auto out = types::NewTokenList();
  const auto all = TRIGGERS()->GetTurtleTriggers(TrOwner(d));
  for (const auto& kind : all.Kinds) {
    out->Content.push_back(TrWord(kind));
    auto names = types::NewTokenList();
    for (const auto& [name, t] : all.Table.at(kind)) names->Content.push_back(TrWord(name));
    out->Content.push_back(TrList(names));
  }
  return TrList(out);
}

R ListOnsPrim(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
              const TokenList&) {
  const auto all = TRIGGERS()->GetTurtleTriggers(TrOwner(d));
  // Without triggers not even the heading is printed.
  if (!all.Has) return TrNothing();
  // The widths only pad: a name longer than its column is printed whole and pushes the line out.
  std::string text = fmt::format("{:<16} {:<20}\r\n", "Type", "Name");
  for (const auto& kind : all.Kinds) {
    for (const auto& [name, t] : all.Table.at(kind))
      text += fmt::format("{:<16} {:<20}\r\n", kind, name);
  }
  PutStr(d, text);
  return TrNothing();
}

R DefineOnPrim(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
               const TokenList& in) {
  const std::string name = types::LowerCase(TrText(TrArg(in, 0)));
  const auto list = TrArg(in, 1);
  // The caller's list is read, never taken apart.
  const auto& items = list && list->List ? list->List->Content : std::vector<TokenPtr>{};
  // Four is the least that makes a trigger: kind, mode, argument list and one line. items is a
  // copy of the vector, because the conditional above mixes a stored vector with a temporary one;
  // the tokens themselves are still shared with the caller.
  if (items.size() < 4) return std::unexpected(Error{"expect list of at least 4"});
  // Kind and mode go in as plain words, the arguments as source text.
  std::vector<std::string> header = {TrText(items[0]), TrText(items[1]),
                                     ServicesOf(d).Host->DumpObjectStruct(d, items[2], false)};
  std::vector<std::string> lines;
  for (size_t i = 3; i < items.size(); ++i) {
    const auto& item = items[i];
    if (!item || item->Type != TokenType::LIST)
      return std::unexpected(Error{"defineon: each line must be a list"});
    const std::string source = ServicesOf(d).Host->DumpObjectStruct(d, item, false);
    // The dumped list loses its outer brackets and gains an indent: "[forward 10]" has 12
    // characters, so 10 are taken from position 1, giving "  forward 10". The size test keeps
    // size() - 2 from wrapping round on a shorter text.
    lines.push_back("  " + (source.size() >= 2 ? source.substr(1, source.size() - 2) : ""));
  }
  const std::string owner = TrOwner(d);
  // Reached only after all lines were accepted, so a bad line leaves the registry as it was.
  // Creation can fail with an error or simply give no trigger, and each case has its own answer.
  auto made = CreateTrigger(d, owner, name, header, lines);
  if (made.Err) return std::unexpected(*made.Err);
  if (!made.Trigger) return std::unexpected(Error{"invalid trigger params"});
  TRIGGERS()->StoreTrigger(d, made.Trigger);
  // A trigger of an owner whose name starts with a dot is stored but neither published nor saved.
  if (!owner.starts_with('.')) TrPublish(d);
  return TrNothing();
}

// The result has the shape defineon reads: kind, mode, arguments, then one list per line, such as
// [keyp block [a b] [rt 90]]. A turtle without triggers answers FALSE, while an unknown name among
// existing triggers is an error.
R TextOnPrim(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
             const TokenList& in) {
  const auto all = TRIGGERS()->GetTurtleTriggers(TrOwner(d));
  if (!all.Has) return CtlBool(false);
  const auto t = TrSearch(all, TrText(TrArg(in, 0)));
  if (!t) return std::unexpected(Error{"no such trigger"});
  auto out = types::NewTokenList();
  out->Content.push_back(TrWord(t->Type));
  out->Content.push_back(TrWord(t->Mode));
  out->Content.push_back(t->TriggerArgs ? types::Copy(t->TriggerArgs) : TrList(nullptr));
  if (t->Action) {
    for (const auto& line : t->Action->Lines) {
      auto tokens = types::NewTokenList();
      if (line) {
        // The statements of a line are joined into one flat list, and an empty line still gives an
        // empty list, so the line count is kept. Tokens are copied, so editing the answer cannot
        // alter the trigger.
        for (const auto& st : line->Statements) {
          if (!st) continue;
          for (const auto& tok : st->Content)
            if (tok) tokens->Content.push_back(types::Copy(tok));
        }
      }
      out->Content.push_back(TrList(tokens));
    }
  }
  return TrList(out);
}

R CopyOnPrim(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
             const TokenList& in) {
  const std::string name = TrText(TrArg(in, 0));
  const std::string other = TrText(TrArg(in, 1));
  // The target is checked first, so an unknown turtle is an error even when the current one has
  // nothing to copy.
  if (!ServicesOf(d).World || !ServicesOf(d).World->Exists(other))
    return std::unexpected(Error{"no such turtle " + other});
  const auto all = TRIGGERS()->GetTurtleTriggers(TrOwner(d));
  if (!all.Has) return TrNothing();
  const auto t = TrSearch(all, name);
  if (!t) return std::unexpected(Error{"no such trigger " + name});
  auto copy = t->Copy(t->Name);
  // Must be set before storing: StoreTrigger is handed no separate owner, and the copy still
  // carries the old one.
  copy->Turtle = other;
  TRIGGERS()->StoreTrigger(d, copy);
  TrPublish(d);
  return TrNothing();
}

// Strips every c from both ends, so "/games/" becomes "games" and a text of nothing but c becomes
// empty.
std::string TrTrim(const std::string& s, char c) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == c) ++b;
  while (e > b && s[e - 1] == c) --e;
  return s.substr(b, e - b);
}

R SaveOnPrim(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
             const TokenList& in) {
  std::string file = TrText(TrArg(in, 1));
  if (!file.ends_with(".lgo")) file += ".lgo";
  const std::string work = EntOf(d) ? EntOf(d)->GetWorkDir() : std::string();
  // A leading slash bypasses the working folder. With "/games/" as that folder, three becomes
  // games/three.lgo, while /four stays /four.lgo.
  if (!work.empty() && !file.starts_with('/')) file = TrTrim(work, '/') + "/" + file;
  // Checked on the finished path, after extension and folder were added, and before the trigger is
  // looked up.
  if (auto ok = CheckLogoPath(file, true); !ok) return std::unexpected(ok.error());
  const auto all = TRIGGERS()->GetTurtleTriggers(TrOwner(d));
  if (!all.Has) return TrNothing();
  const auto t = TrSearch(all, TrText(TrArg(in, 0)));
  if (!t) return std::unexpected(Error{"no such trigger"});
  const std::string data = t->String(d);
  if (auto st = files::WriteBytesViaProvider(files::GetPath(file), files::GetFilename(file), data);
      !st) {
    return std::unexpected(st.error());
  }
  return TrNothing();
}

}  // namespace

void BindTriggerPrimitives(PrimitiveBindings& b) {
  b.Plain("on", OnPrim)
      .Plain("off", OffPrim)
      .Plain("toggle", ToggleOrErasePrim)
      .Plain("triggers", TriggersPrim)
      .Plain("onp", OnPPrim)
      .Plain("ons", OnsPrim)
      .Plain("listons", ListOnsPrim)
      .Plain("defineon", DefineOnPrim)
      .Plain("texton", TextOnPrim)
      .Plain("copyon", CopyOnPrim)
      .Plain("saveon", SaveOnPrim);
}

}  // namespace gq::logo
