/*
 * Turns the file name a program gives into a full Logo path and decides whether it may be used.
 * resolvePath only works on text, with the work folder of the driver's entity as its one outside
 * input. resolveCheckedPath runs the check on that finished text, so folder and extension are
 * already in place when it is judged.
 */
#include "core/dialect/logo/prims/files/file_paths.h"

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/files/file_channels.h"
#include "core/interfaces/interpretable.h"
#include "files/provider.h"

namespace gq::logo {

std::string resolvePath(LogoDriver& d, const std::string& name, const std::string& defaultExt) {
  std::string path = name;
  const std::string workdir = EntOf(d) ? EntOf(d)->GetWorkDir() : std::string();
  // Without a work folder a relative name stays relative.
  if (!path.starts_with('/') && !workdir.empty())
    path = "/" + files::TrimSlashes(workdir) + "/" + path;
  if (!defaultExt.empty()) {
    const size_t slash = path.rfind('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    // Only the last element counts, so v1.2/data still gets an extension; with txt, "data."
    // becomes data.txt without a second dot.
    if (last.find('.') == std::string::npos || last.ends_with('.')) {
      if (!path.ends_with('.')) path += ".";
      path += defaultExt;
    }
  }
  return files::ReplaceDoubleSlashes(path);
}

Result<std::string> resolveCheckedPath(LogoDriver& d, const std::string& name,
                                       const std::string& defaultExt, bool write) {
  std::string path = resolvePath(d, name, defaultExt);
  if (auto ok = CheckLogoPath(path, write); !ok) return std::unexpected(ok.error());
  return path;
}

}  // namespace gq::logo
