/*
 * Writes Logo code to an .lgo file. Mode picks the lines: one procedure, the current turtle's body
 * or the whole workspace. The shared tail then completes the file name, checks that it may be
 * written, joins the lines and hands the bytes to the file provider. A count in the settings marks
 * the save as running throughout.
 */
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/prims/files/file_channels.h"
#include "core/dialect/logo/prims/workspace/workspace_primitives.h"
#include "core/dialect/logo/prims/workspace/workspace_prims_internal.h"
#include "core/dialect/logo/workspace/workspace_writer.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/settings.h"
#include "files/path_errors.h"
#include "files/pathspace.h"
#include "files/provider.h"
#include "utils/scope_exit.h"

namespace gq::logo {

Result<int64_t> StandardCommandSAVE::Execute(LogoDriver& d, types::Turtle*,
                                             const types::TokenList& in, const std::string&) {
  // A count, so that one save ending does not clear the mark of another still running.
  settings::SaveInProgress.fetch_add(1);
  // Runs on every return below, errors included, so the count taken above is given back exactly
  // once.
  utils::ScopeExit done([] { settings::SaveInProgress.fetch_sub(1); });
  const auto isList = [](const types::TokenPtr& t) {
    return t && (t->List || t->Type == types::TokenType::LIST);
  };
  std::vector<std::string> lines;
  std::string file;
  if (Mode == "to") {
    if (in.Content.size() != 2 || !in.Content[0] || !in.Content[1])
      return Fail("EXPECT 2 ARGUMENTS");
    const std::string name = in.Content[0]->Content;
    auto p = GetProc(d, name);
    if (!p) return Fail("NO SUCH PROC " + name);
    lines = p->GetCode();
    file = in.Content[1]->Content;
  } else {
    if (in.Content.size() != 1 || !in.Content[0] || isList(in.Content[0]))
      return Fail("EXPECT 1 ARGUMENT");
    file = in.Content[0]->Content;
    // A Mode other than "to" and "turtle" saves the whole workspace.
    lines = Mode == "turtle" ? GetWorkspaceBodyTurtle(d, GetTurtle(d), true, false, true)
                             : GetWorkspaceBody(d);
  }
  // The test is case-sensitive: "a" becomes "a.lgo", "a.lgo" stays, and "a.LGO" becomes
  // "a.LGO.lgo".
  if (!file.ends_with(".lgo")) file += ".lgo";
  if (EntOf(d) && !file.starts_with('/')) {
    const std::string folder = files::TrimSlashes(EntOf(d)->GetWorkDir());
    if (!folder.empty()) file = folder + "/" + file;
  }
  // Refused where every other writer is refused: the settings, the embedded volumes, links out.
  const std::string shown = file.starts_with('/') ? file : "/" + file;
  // The check comes after the extension and folder are added, so it judges the final path, and
  // before any bytes are written.
  if (auto ok = CheckLogoWrite(shown); !ok) return std::unexpected(ok.error());
  std::string bytes;
  for (size_t i = 0; i < lines.size(); ++i) {
    // The break goes between lines, not after the last: "a" and "b" give "a\r\nb", and no lines
    // give an empty file.
    if (i) bytes += "\r\n";
    bytes += lines[i];
  }
  if (auto st = files::WriteBytesViaProvider(files::GetPath(file), files::GetFilename(file), bytes);
      !st) {
    return std::unexpected(
        files::ShownWithPath(st.error(), file.starts_with('/') ? file : "/" + file));
  }
  return 0;
}

}  // namespace gq::logo
