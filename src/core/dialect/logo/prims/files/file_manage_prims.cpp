// The file management primitives: list and change the work folder, create folders, delete,
// rename, copy and move files, pick a file, and save and load tables and zones.

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/files/file_channels.h"
#include "core/dialect/logo/prims/files/file_paths.h"
#include "core/dialect/logo/prims/files/file_primitives.h"
#include "core/dialect/logo/prims/files/file_prims_internal.h"
#include "core/dialect/logo/prims/stores/token_tables.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/hardware/control/catalog.h"
#include "core/hardware/control/services.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/settings.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/world/zones.h"
#include "files/filetypes.h"
#include "files/listing.h"
#include "files/pathspace.h"
#include "files/provider.h"
#include "files/users.h"
#include "log/log.h"
#include "utils/scope_exit.h"

namespace gq::logo {
namespace {

using namespace fileprims;
using types::TokenList;

constexpr std::string_view kPrefixNotValid = "prefix not valid";
constexpr std::string_view kNotATable = "var is not a table";
constexpr std::string_view kBadNewName = "invalid file name";

// The resolved, checked path of a name input.
Result<std::string> ManagedPath(LogoDriver& d, const std::string& name, std::string_view ext,
                                bool write) {
  // An empty name gets its own error here, so the resolver and the path check see only names that
  // were really given.
  if (name.empty()) return Err("EXPECT FILENAME");
  std::string path = ResolveLogoPath(d, name, std::string(ext));
  // The check takes the resolved path and not the typed name, because a relative name has its
  // folder only after resolving. The write flag selects the stricter rule: a path under /boot
  // passes for reading and fails for writing.
  if (auto ok = CheckLogoPath(path, write); !ok) return std::unexpected(ok.error());
  return path;
}

// No entity and an unset folder both give the empty string; ListWorkDir takes that as the root,
// while prefix hands it on as the empty word.
std::string WorkDir(LogoDriver& d) { return EntOf(d) ? EntOf(d)->GetWorkDir() : std::string(); }

// The work folder's folders and files, in the file system's order, without any ".." entry.
std::pair<std::vector<std::string>, std::vector<std::string>> ListWorkDir(LogoDriver& d) {
  std::string folder = WorkDir(d);
  if (folder.empty()) folder = "/";
  std::pair<std::vector<std::string>, std::vector<std::string>> out;
  // A folder that fails the check gives two empty lists and no error, so files answers [[] []]
  // there.
  if (!CheckLogoPath(folder, false)) return out;
  // "*", not "*.*": a name without extension is a file too.
  const files::Listing listing = files::ReadDirViaProvider(folder, "*");
  for (const auto& f : listing.Folders) {
    // Name and NameExt are both compared, so the parent entry is dropped whichever of them holds
    // the two dots.
    if (f.Name == ".." || f.NameExt() == "..") continue;
    out.first.push_back(f.NameExt());
  }
  for (const auto& f : listing.Files) out.second.push_back(f.NameExt());
  return out;
}

// Both names work from the same listing: listfiles prints it and returns no value, files returns a
// list of two lists. A folder games and a file a.lgo give [[games] [a.lgo]].
R FilesHandler(LogoDriver& d, types::Turtle*, const std::string& name, const TokenList&,
               const TokenList&) {
  if (name != "files" && name != "listfiles") return Unimplemented(name);
  const auto [folders, names] = ListWorkDir(d);
  if (name == "listfiles") {
    // On the text screen, past any selected writer.
    if (!EntOf(d)) return Nothing();
    // Brackets mark a folder, as in [games]; a file stands between two blanks. This goes straight
    // to the entity, so the text does not land in a file chosen with setwrite.
    for (const auto& f : folders) EntOf(d)->PutStr("[" + f + "]\r\n");
    for (const auto& f : names) EntOf(d)->PutStr(" " + f + " \r\n");
    return Nothing();
  }
  auto out = NewList();
  // Both inner lists are pushed even when empty, so a program can rely on folders in first place
  // and files in second.
  for (const auto* group : {&folders, &names}) {
    auto list = NewList();
    for (const auto& f : *group) list->List->Push(Word(f));
    out->List->Push(list);
  }
  return out;
}

R PrefixHandler(LogoDriver& d, types::Turtle*, const std::string& name, const TokenList&,
                const TokenList&) {
  if (name == "prefix") return Word(WorkDir(d));
  if (name != "about") return Unimplemented(name);
  // The user registry, the active user and the description may each be null; all three cases end
  // in the empty word and not in an error.
  auto users = files::USERS();
  auto user = users ? users->ActiveUser() : nullptr;
  auto description = user ? user->Description() : nullptr;
  if (!description) return Word("");
  // A new token is made from the description, so the program is not handed the user's own token
  // object.
  return types::Copy(std::make_shared<types::Token>(*description));
}

// The three names share one path step but not one rule: setprefix only looks at its folder and is
// checked for reading, createdir and erasefile change the disk and are checked for writing.
R SetPrefixHandler(LogoDriver& d, types::Turtle*, const std::string& name, const TokenList&,
                   const TokenList& in) {
  const bool set = name == "setprefix";
  if (!set && name != "createdir" && name != "erasefile") return Unimplemented(name);
  auto path = ManagedPath(d, TextAt(in, 0), "", !set);
  if (!path) return std::unexpected(path.error());
  if (set) {
    // The test takes the path in two parts, the containing folder and the last element. A missing
    // folder is refused before the work folder is touched, so a failed setprefix leaves the old
    // one in force.
    if (!files::ExistsViaProvider(files::GetPath(*path), files::GetFilename(*path)))
      return Err(kPrefixNotValid);
    // The resolved path is stored and not the typed text; a relative name kept as typed would lose
    // the folder it was relative to. Without an entity there is nowhere to keep it, and the call
    // still succeeds.
    if (EntOf(d)) EntOf(d)->SetWorkDir(*path);
    return Nothing();
  }
  const Status st =
      name == "createdir" ? files::MkdirViaProvider(*path) : files::DeleteViaProvider(*path);
  if (!st) return std::unexpected(st.error());
  return Nothing();
}

// A new name for renamefile stays in the file's folder.
bool PlainName(std::string_view name) {
  // Only the exact names "." and ".." are excluded, so "..x" passes; a slash, a backslash or a
  // zero byte anywhere in the name refuses it. Thus b.txt is accepted and ../x is not.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

R RenameHandler(LogoDriver& d, types::Turtle*, const std::string& name, const TokenList&,
                const TokenList& in) {
  if (name != "renamefile" && name != "copyfile" && name != "movefile") return Unimplemented(name);
  // The source must pass the write check for all three names, copyfile included, so a path open to
  // reading alone is refused as a source too.
  auto source = ManagedPath(d, TextAt(in, 0), "", true);
  if (!source) return std::unexpected(source.error());
  const std::string second = TextAt(in, 1);
  // The second input of renamefile is a bare name, so it is dealt with before the code below would
  // resolve it as a path in the work folder.
  if (name == "renamefile") {
    if (!PlainName(second)) return Err(kBadNewName);
    const Status st =
        files::RenameViaProvider(files::GetPath(*source), files::GetFilename(*source), second);
    if (!st) return std::unexpected(st.error());
    return Nothing();
  }
  auto dest = ManagedPath(d, second, "", true);
  if (!dest) return std::unexpected(dest.error());
  if (name == "copyfile") {
    if (auto st = files::CopyFileViaProviders(*source, *dest); !st)
      return std::unexpected(st.error());
    return Nothing();
  }
  // For movefile the destination is a folder. Trailing slashes go, but the root keeps its one
  // slash until the join, where it counts as empty: /local/backup/ and a.txt give
  // /local/backup/a.txt, and / gives /a.txt.
  std::string folder = *dest;
  while (folder.size() > 1 && folder.ends_with('/')) folder.pop_back();
  const std::string target = (folder == "/" ? "" : folder) + "/" + files::GetFilename(*source);
  // The source is deleted only after the copy has succeeded, so a failed copy leaves it in place.
  // When the delete fails, the copy stays and the error is returned.
  if (auto st = files::CopyFileViaProviders(*source, target); !st)
    return std::unexpected(st.error());
  if (auto st = files::DeleteViaProvider(*source); !st) return std::unexpected(st.error());
  return Nothing();
}

R FileSelectHandler(LogoDriver& d, types::Turtle*, const std::string& name, const TokenList&,
                    const TokenList& in) {
  if (name != "fileselect") return Unimplemented(name);
  // The picker lists the types of the input (a word or a list of words); the empty word when
  // nothing is chosen.
  auto* ent = EntOf(d);
  // Without an entity or an installed catalogue the answer is the same empty word as for a picker
  // left without a choice, so a program needs one test for both.
  if (!ent || !control::GetFileCatalogFactory()) return Word("");
  std::vector<std::string> extensions;
  if (in.Size() > 0 && in.Content[0]) {
    const auto& v = in.Content[0];
    if (v->List) {
      for (const auto& item : v->List->Content) {
        if (item && !item->Content.empty()) extensions.push_back(std::string(item->Content));
      }
    } else if (!v->Content.empty()) {
      extensions.push_back(std::string(v->Content));
    }
  }
  // One leading dot is dropped, so .lgo and lgo ask for the same type.
  for (auto& e : extensions) {
    if (e.starts_with('.')) e.erase(0, 1);
  }
  // An input without any usable type, such as an empty list, means every type in the FileInfo
  // table.
  if (extensions.empty()) {
    for (const auto& [ext, meta] : files::FileInfo()) extensions.push_back(ext);
  }
  settings::DisableMouseCursorScroll = true;
  // The guard clears the global flag on every way out, including an exception from the picker. It
  // sets false and does not restore an earlier value.
  utils::ScopeExit scroll([] { settings::DisableMouseCursorScroll = false; });
  return Word(control::CatalogPresentCustomExts(*ent, extensions));
}

R SaveTableHandler(LogoDriver& d, types::Turtle*, const std::string& name, const TokenList&,
                   const TokenList& in) {
  if (name != "savetable") return Unimplemented(name);
  const std::string var = TextAt(in, 0);
  // The path is settled before the variable is looked up, so a denied path is reported even when
  // the table does not exist either.
  auto path = ManagedPath(d, TextAt(in, 1), "tbl", true);
  if (!path) return std::unexpected(path.error());
  auto found = GetVar(d, var);
  if (!found.Value) return Fail("no such table " + var);
  if (found.Value->Type != types::TokenType::TABLE) return Err(kNotATable);
  if (auto st = TableSave(found.Value, *path); !st) return std::unexpected(st.error());
  return Nothing();
}

R LoadTableHandler(LogoDriver& d, types::Turtle*, const std::string& name, const TokenList&,
                   const TokenList& in) {
  if (name != "loadtable") return Unimplemented(name);
  const std::string var = TextAt(in, 0);
  if (var.empty()) return Fail("I NEED A VALUE");
  auto path = ManagedPath(d, TextAt(in, 1), "tbl", false);
  if (!path) return std::unexpected(path.error());
  // The file is read completely before the variable is touched, so a table that fails to load
  // leaves the old value as it was.
  auto table = TableLoad(*path);
  if (!table) return std::unexpected(table.error());
  auto found = GetVar(d, var);
  // A variable that is already held in some table is set in that same table, so it is not shadowed
  // by a second one; an unknown name goes through SetVar.
  if (found.Table) {
    if (auto st = found.Table->Set(var, *table); !st) return std::unexpected(st.error());
  } else {
    SetVar(d, var, *table, false);
  }
  return Nothing();
}

// The zone handler over the zone store it is given.
HandlerMaker MakeZoneHandler(std::shared_ptr<ZoneFiles> zones) {
  // The store is captured by value in both functions, so it lives as long as any handler made from
  // it. The outer function makes the handler, the inner one runs at each call.
  return [zones](PrimitiveBuild&, const PrimitiveRow&) -> CommandContextFunc {
    return [zones](LogoDriver& d, types::Turtle* turtle, const std::string& name, const TokenList&,
                   const TokenList& in) -> R {
      const bool save = name == "savezone";
      if (!save && name != "loadzone") return Unimplemented(name);
      const std::string zone = TextAt(in, 0);
      // save is also the write flag: savezone needs a writable path, loadzone a readable one.
      auto path = ManagedPath(d, TextAt(in, 1), "zon", save);
      if (!path) return std::unexpected(path.error());
      // The space comes from the turtle passed to the call, otherwise from the driver's current
      // turtle; when neither is found it stays home.
      std::string space = "home";
      if (turtle) {
        space = types::id::Space(*turtle);
      } else if (auto looked = LookupTurtle(d, GetTurtle(d)); looked.Turtle) {
        space = types::id::Space(*looked.Turtle);
      }
      if (save) {
        // The zone becomes YAML before the file is written, so an unknown zone ends here and
        // leaves no file behind.
        auto yaml = zones->SaveZoneInSpace(space, zone);
        if (!yaml) return std::unexpected(yaml.error());
        if (auto st = fFlush(*path, *yaml); !st) return std::unexpected(st.error());
        return Nothing();
      }
      auto bytes = fRead(*path);
      if (!bytes) return std::unexpected(bytes.error());
      if (auto st = zones->LoadZoneInSpace(space, zone, *bytes); !st)
        return std::unexpected(st.error());
      return Nothing();
    };
  };
}

}  // namespace

// An empty space name means home, here and in loading, so a zone saved without a space is found
// again by a load without one. The types:: prefix is needed, as the bare name would call this
// member again.
Result<std::string> ZoneFiles::SaveZoneInSpace(const std::string& space, const std::string& zone) {
  return types::SaveZoneInSpace(space.empty() ? "home" : space, zone);
}

Status ZoneFiles::LoadZoneInSpace(const std::string& space, const std::string& zone,
                                  std::string_view yaml) {
  return types::LoadZoneInSpace(space.empty() ? "home" : space, zone, yaml);
}

void BindFileManagementPrimitives(PrimitiveBindings& b, std::shared_ptr<ZoneFiles> zones) {
  // A null store is replaced by the default one, so the handlers can use the pointer without
  // testing it.
  if (!zones) zones = std::make_shared<ZoneFiles>();
  // Each handler is told the name it was called by, which is how FilesHandler can serve two rows
  // and still tell them apart.
  b.Plain("files", FilesHandler)
      .Plain("listfiles", FilesHandler)
      .Plain("prefix", PrefixHandler)
      .Plain("setprefix", SetPrefixHandler)
      .Plain("renamefile", RenameHandler)
      .Plain("fileselect", FileSelectHandler)
      .Plain("savetable", SaveTableHandler)
      .Plain("loadtable", LoadTableHandler)
      .Handler("savezone", MakeZoneHandler(std::move(zones)));
}

}  // namespace gq::logo

namespace gq::logo {

// Only the management primitives use the zone store, so it is moved on to them; a null one gets
// its default there.
void BindFilePrimitives(PrimitiveBindings& bindings, std::shared_ptr<ZoneFiles> zones) {
  BindFileStreamPrimitives(bindings);
  BindFileManagementPrimitives(bindings, std::move(zones));
  BindSystemFilePrimitives(bindings);
}

}  // namespace gq::logo
