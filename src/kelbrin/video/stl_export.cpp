/*
 * Writes the meshes of an OrderCache as binary STL files, one per key. CurrentSTLTarget gathers
 * the home folder, settings and user, STLFolder and STLFileName turn them into checked paths,
 * BinarySTL makes the bytes and WriteFile puts them on disk. ExportSceneSTL runs these steps in
 * that order, with every path settled before the first change to the disk. Failures come back as
 * error values that name the refused part or the path.
 */
#include "kelbrin/video/stl_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "files/userarea.h"
#include "kelbrin/video/order_cache.h"
#include "log/log.h"
#include "vantor/raster_mesh.h"

namespace gq::video {
namespace {

namespace fs = std::filesystem;

// One path component: not empty, no separator, not "." or "..", no NUL.
bool PlainComponent(const std::string& s) {
  // A std::string can hold a NUL, but the C calls that take the path would stop at it and use a
  // shorter name than the one checked.
  return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos &&
         s.find('\\') == std::string::npos && s.find('\0') == std::string::npos;
}

// Shifting sends the low byte first on any host: 1 becomes 01 00 00 00.
void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void PutF32(std::string& out, float f) { PutU32(out, std::bit_cast<uint32_t>(f)); }

// The cross product of the edges V1 to V2 and V1 to V3, scaled to length 1. For (0, 0, 0), (1, 0,
// 0), (0, 1, 0) it is (0, 0, 1); swapping two corners flips the sign.
std::array<double, 3> FaceNormal(const vantor::RasterTriangle& t) {
  const auto& a = t.V1.Position;
  const auto& b = t.V2.Position;
  const auto& c = t.V3.Position;
  const std::array<double, 3> u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const std::array<double, 3> v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  std::array<double, 3> n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                          u[0] * v[1] - u[1] * v[0]};
  const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // Written as a negation so that a NaN length is caught together with zero. A triangle without
  // area thus gets a zero normal and no division by zero.
  if (!(len > 0) || !std::isfinite(len)) return {0, 0, 0};
  for (double& x : n) x /= len;
  return n;
}

Error IOFailure(const std::string& what, const std::string& path, int err) {
  return Error{what + " " + path + ": " + std::strerror(err)};
}

// Writes data to path through a new file renamed over the old one.
Status WriteFile(const std::string& path, const std::string& data) {
  // The temporary name lies in the same folder as the target, because rename cannot cross file
  // systems.
  const std::string tmp = path + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(IOFailure("cannot create", tmp, errno));
  size_t done = 0;
  while (done < data.size()) {
    // A write may take fewer bytes than asked, so the loop goes on from done until everything is
    // out.
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Kept at once, since close and unlink may overwrite errno before the message is built.
      const int err = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      return std::unexpected(IOFailure("cannot write", tmp, err));
    }
    done += static_cast<size_t>(n);
  }
  // Some file systems report a failed write only on close, so this is checked before the old file
  // is replaced.
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(IOFailure("cannot write", tmp, err));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(IOFailure("cannot rename", tmp, err));
  }
  return {};
}

}  // namespace

STLTarget CurrentSTLTarget() {
  STLTarget t;
  // getenv gives null for an unset variable, which must not reach std::string. Home then stays
  // empty and STLFolder refuses it.
  if (const char* home = std::getenv("HOME")) t.Home = home;
  t.Base = settings::STLExportBase.Get();
  t.NameTemplate = settings::STLExportNameTemplate.Get();
  if (auto u = files::GetActiveUser()) {
    t.UserActive = true;
    t.UserName = u->Name;
    t.UserRoot = u->RootFolder;
  }
  return t;
}

// With Home "/h", UserRoot "r", UserSavePath "/a/b" and Base "stl" the result is
// "/h/gyroquill/r/a/b/stl"; without an active user it is "/h/gyroquill/stl".
Result<std::string> STLFolder(const STLTarget& t) {
  if (t.Home.empty()) return Fail("STL export: HOME is not set");
  if (!PlainComponent(t.Base)) return Fail("STL export: bad folder name \"" + t.Base + "\"");
  std::string folder = t.Home + "/gyroquill/";
  if (t.UserActive) {
    if (!PlainComponent(t.UserRoot)) {
      return Fail("STL export: bad user folder \"" + t.UserRoot + "\"");
    }
    // The save path may hold several folders, so it is checked part by part and not with
    // PlainComponent.
    for (const auto& part : fs::path(t.UserSavePath)) {
      const std::string p = part.string();
      if (p == ".." || p == ".")
        return Fail("STL export: bad save path \"" + t.UserSavePath + "\"");
    }
    folder += t.UserRoot + t.UserSavePath + "/";
  }
  folder += t.Base;
  // Lexically inside HOME/gyroquill, whatever the parts held.
  const fs::path root = fs::path(t.Home + "/gyroquill").lexically_normal();
  // This works on the text alone, so the folder need not exist yet.
  const fs::path full = fs::path(folder).lexically_normal();
  const auto rel = full.lexically_relative(root);
  if (rel.empty() || *rel.begin() == "..") return Fail("STL export: folder outside the user area");
  return full.string();
}

// With key "red", "scene_%s.stl" gives "scene_red.stl" and "scene" gives "scene_red". The check
// comes after the key is in, so it covers the key as well.
Result<std::string> STLFileName(const std::string& nameTemplate, const std::string& key) {
  std::string name = nameTemplate;
  if (const auto at = name.find("%s"); at != std::string::npos) {
    name.replace(at, 2, key);
  } else {
    name += "_" + key;
  }
  if (!PlainComponent(name)) return Fail("STL export: bad file name \"" + name + "\"");
  return name;
}

std::string BinarySTL(const vantor::RasterMesh& mesh) {
  // The header text is copied over the front of 80 zero bytes, not appended, so the count always
  // starts at byte 80.
  std::string out(80, '\0');
  const std::string header = "gyroquill scene";
  std::memcpy(out.data(), header.data(), header.size());
  PutU32(out, static_cast<uint32_t>(mesh.Triangles.size()));
  out.reserve(84 + 50 * mesh.Triangles.size());
  for (const auto& t : mesh.Triangles) {
    // Twelve floats, the normal and then three corners, take 48 bytes; the two zero bytes after
    // them make the 50 of a record. Two triangles give 84 + 100 = 184 bytes.
    for (double x : FaceNormal(t)) PutF32(out, static_cast<float>(x));
    for (const auto* v : {&t.V1, &t.V2, &t.V3}) {
      for (double x : v->Position) PutF32(out, static_cast<float>(x));
    }
    out.push_back('\0');
    out.push_back('\0');
  }
  return out;
}

Result<std::vector<std::string>> ExportSceneSTL(const OrderCache& cache, bool mono,
                                                const STLTarget& target) {
  const auto meshes = cache.BuildFauxGLMesh(mono);
  if (target.UserActive) {
    log::Printf("ua = {Name: %s, RootFolder: %s}", target.UserName.c_str(),
                target.UserRoot.c_str());
  } else {
    log::Println("ua = <nil>");
  }
  auto folder = STLFolder(target);
  if (!folder) return std::unexpected(folder.error());
  // Every name is checked before anything is made or written.
  std::vector<std::pair<std::string, const vantor::RasterMesh*>> files;
  for (const auto& [key, mesh] : meshes) {
    if (!mesh) continue;
    auto name = STLFileName(target.NameTemplate, key);
    if (!name) return std::unexpected(name.error());
    // Only a raw pointer is kept, so meshes must outlive the writing loop below.
    files.emplace_back(*folder + "/" + *name, mesh.get());
  }
  std::error_code ec;
  fs::create_directories(*folder, ec);
  if (ec) return Fail("STL export: cannot make " + *folder + ": " + ec.message());
  std::vector<std::string> written;
  for (const auto& [path, mesh] : files) {
    log::Printf("--> writing mesh %s", path.c_str());
    if (auto st = WriteFile(path, BinarySTL(*mesh)); !st) return std::unexpected(st.error());
    written.push_back(path);
  }
  return written;
}

}  // namespace gq::video
