#pragma once
// STL export of the scene: one binary STL file per colour (or one "mono" file) in a folder of
// the user area. Names come from settings and the user record, so every part is checked: no
// separators or ".." in the base folder, the file name or the user's folder, the result under
// HOME/gyroquill, and a literal "%s" in the name template replaced by the colour key (never
// through a format call). Files are written 0644 to a new name and renamed over the old one.

#include <optional>
#include <string>
#include <vector>

#include "core/errors/error.h"

namespace gq::vantor {
struct RasterMesh;
}

namespace gq::video {

class OrderCache;

// Where an export goes.
struct STLTarget {
  std::string Home;          // HOME
  std::string Base;          // STLExportBase, a folder name
  std::string NameTemplate;  // STLExportNameTemplate
  bool UserActive = false;
  std::string UserName;
  std::string UserRoot;      // the user's RootFolder
  std::string UserSavePath;  // appended to the root folder as it stands ("" or "/a/b")
};

// The target from HOME, the settings and the active user.
STLTarget CurrentSTLTarget();
// HOME/gyroquill/[root save/]base, or an error naming the refused part.
Result<std::string> STLFolder(const STLTarget& t);
// The template with its first "%s" replaced by key ("_" and the key appended when it has
// none), or an error for a name that is not a plain file name.
Result<std::string> STLFileName(const std::string& nameTemplate, const std::string& key);
// The binary STL form: 80-byte header, triangle count, 50 bytes per triangle, little-endian.
std::string BinarySTL(const vantor::RasterMesh& mesh);
// Writes every colour's mesh of the cache; the paths written, or the first failure (files
// already written stay).
Result<std::vector<std::string>> ExportSceneSTL(const OrderCache& cache, bool mono,
                                                const STLTarget& target);

}  // namespace gq::video
