/*
 * Replaces the workspace with the text that one word argument names. With an active user the name
 * is first tried as a gyrodeck, whose main text or else last autosave is taken; otherwise it is a
 * plain file. The bytes are read, the world is reset for a gyrodeck, LoadWorkspaceNew runs, and
 * then the space and work directory are set before publishing and saving. Scope guards bring back
 * the run state and the autosave flag on early returns.
 */
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/files/file_channels.h"
#include "core/dialect/logo/prims/files/file_paths.h"
#include "core/dialect/logo/prims/workspace/workspace_primitives.h"
#include "core/dialect/logo/workspace/gyrodeck.h"
#include "core/dialect/logo/workspace/loaders.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/settings.h"
#include "files/pathspace.h"
#include "files/provider.h"
#include "files/users.h"
#include "utils/scope_exit.h"
#include "utils/strings.h"

namespace gq::logo {

namespace {

// The search restarts from the front after each cut, so a suffix formed by a cut goes too:
// "a.g.gqpqp" becomes "a.gqp" and then "a".
std::string WithoutGqp(std::string s) {
  for (size_t at; (at = s.find(".gqp")) != std::string::npos;) s.erase(at, 4);
  return s;
}

}  // namespace

Result<int64_t> StandardCommandLOAD::Execute(LogoDriver& d, types::Turtle*,
                                             const types::TokenList& in, const std::string&) {
  const auto run = GetRunState(d);
  utils::ScopeExit restore([&] { SetRunState(d, run); });
  const auto isList = [](const types::TokenPtr& t) {
    return t && (t->List || t->Type == types::TokenType::LIST);
  };
  if (in.Content.size() != 1 || !in.Content[0] || isList(in.Content[0]))
    return Fail("EXPECT 1 ARGUMENT");

  const std::string resolved = resolvePath(d, in.Content[0]->Content, "");
  auto users = files::USERS();
  auto user = users ? users->ActiveUser() : nullptr;
  if (user) user->SetDescription(nullptr);

  // exchange returns the old value, so only a load that raised the flag lowers it again; a flag
  // already set on entry stays set.
  bool restoreSuppress = !settings::SuppressAutoSave.exchange(true);
  utils::ScopeExit lower([&] {
    if (restoreSuppress) settings::SuppressAutoSave = false;
  });

  const std::string base = WithoutGqp(files::GetFilename(resolved));
  std::string file = resolved, deckFolder;
  bool deckLoad = false;
  if (user) {
    const auto [found, any] = user->ResolveSpace(base, {"/" + files::GetPath(resolved)});
    if (any) {
      (void)SwitchSpace(d, resolved, found);
      deckFolder = "/" + files::TrimSlashes(user->CurrentSpace().second);
      // For "/mygame.gqp" the base is "mygame" and the file becomes "/mygame.gqp/mygame.lgo"; the
      // autosaves are consulted only when that file is absent.
      const std::string main = files::TrimSlashes(base) + ".lgo";
      if (files::ExistsViaProvider(deckFolder, main)) {
        file = deckFolder + "/" + main;
        deckLoad = true;
      } else if (auto saves = AutoSaveList(d); saves && !saves->empty()) {
        file = saves->back();
        deckLoad = true;
      }
    }
  }
  // The suffix test is case-sensitive and comes before lowering: "ART.LGO" turns into
  // "ART.LGO.lgo" and then "art.lgo.lgo".
  if (!file.ends_with(".lgo")) file += ".lgo";
  const std::string lowered = utils::Lower(file);
  if (auto ok = CheckLogoPath(lowered, false); !ok) return std::unexpected(ok.error());
  // The file is read before anything of the workspace changes, so a missing one resets nothing.
  auto bytes = files::ReadBytesViaProvider(files::GetPath(lowered), files::GetFilename(lowered));
  if (!bytes) return std::unexpected(bytes.error());
  if (deckLoad) {
    SetTurtle(d, "verire");
    (void)ServicesOf(d).Host->ResetWorld(d, "initialize");
  }
  if (user) user->NoAutoSave = true;
  // A halt while the file was read is reported as every halt is, once the load has tidied up.
  bool halted = false;
  // A load error is printed and the command still succeeds; only a halt is kept for the return at
  // the end.
  if (auto loaded = LoadWorkspaceNew(d, bytes->Content, true, true, LCMEraseAll); loaded.Err) {
    halted = IsHalt(*loaded.Err);
    if (!halted)
      PutStr(d, (loaded.Details ? loaded.Details->Message : loaded.Err->Message) + "\r\n");
  }
  SetTurtle(d, "verire");
  if (EntOf(d)) EntOf(d)->SetNeedsPrompt(true);
  if (deckLoad && user) {
    // The reset with "initialize" makes the untitled gyrodeck current, so the loaded one has to be
    // selected again.
    user->SwitchSpace(files::GetFilename(deckFolder), deckFolder);
    if (EntOf(d)) {
      EntOf(d)->SetWorkDir(user->CurrentSpace().second);
      (void)EntOf(d)->LoadHistory(user->CurrentSpace().second + "/interactive_history.txt");
    }
  } else {
    if (user) {
      // A plain file is no gyrodeck: the untitled one takes its autosaves.
      auto [deck, path] = user->GetUntitledGQNamePath();
      user->SwitchSpace(deck, path);
    }
    if (EntOf(d)) EntOf(d)->SetWorkDir(files::TrimSlashes(files::GetPath(lowered)));
  }
  // Autosave stays on for the user whatever was loaded.
  if (user) user->NoAutoSave = false;
  ServicesOf(d).Host->PublishWorkspace(d, true);
  // Lowered before SaveSpace, so this load does not suppress its own save. Clearing
  // restoreSuppress stops the guard from writing the flag a second time.
  if (restoreSuppress) {
    settings::SuppressAutoSave = false;
    restoreSuppress = false;
  }
  ServicesOf(d).Host->SaveSpace(d);
  if (halted) return std::unexpected(ErrHalt);
  return 0;
}

}  // namespace gq::logo
