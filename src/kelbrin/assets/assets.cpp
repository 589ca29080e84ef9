#include "kelbrin/assets/assets.h"

#include <fmt/format.h>

#include <algorithm>

#include "kelbrin/assets/embedded.h"
#include "utils/gzip.h"

namespace gq::assets {

namespace {

std::string Slashed(std::string_view name) {
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

bool ByPath(const EmbeddedFile& file, std::string_view path) { return file.Name() < path; }

// A text in double quotes with quotes, backslashes and control characters escaped.
std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\x{:02x}", c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

struct Unpacked {
  std::string bytes;
  int64_t mtime = 0;
};

// The gzip reader's messages in the words this store has always reported.
std::string Cause(const std::string& message) {
  constexpr std::string_view kCorrupt = "gzip: corrupt data: ";
  if (message == "gzip: unexpected end of data") return "unexpected EOF";
  if (message.ends_with("incorrect data check")) return "gzip: invalid checksum";
  if (message.starts_with(kCorrupt)) {
    return fmt::format("flate: corrupt input ({})", message.substr(kCorrupt.size()));
  }
  return message;
}

// The modification time of a gzip stream: bytes 4 to 7 of its header, little-endian.
int64_t HeaderTime(std::string_view data) {
  uint32_t t = 0;
  for (int i = 7; i >= 4; --i) t = (t << 8) | static_cast<unsigned char>(data[i]);
  return t;
}

// Inflates the packed bytes; the error is the cause alone.
Result<Unpacked> Gunzip(std::string_view data) {
  if (data.empty()) return Fail("EOF");
  auto bytes = utils::UnGZIPBytes(data);
  if (!bytes) return Fail(Cause(bytes.error().Message));
  // A stream that inflated has its full ten-byte header.
  return Unpacked{std::move(*bytes), HeaderTime(data)};
}

Result<Unpacked> Unpack(std::string_view data, std::string_view name) {
  auto unpacked = Gunzip(data);
  if (!unpacked) return Fail(fmt::format("Read {}: {}", Quote(name), unpacked.error().Message));
  return unpacked;
}

}  // namespace

Result<std::string> bindataRead(std::string_view data, std::string_view name) {
  auto unpacked = Unpack(data, name);
  if (!unpacked) return std::unexpected(unpacked.error());
  return std::move(unpacked->bytes);
}

Store::Store(std::span<const EmbeddedFile> files) : files_(files) {}

Store::Store(std::shared_ptr<const void> keep, std::span<const EmbeddedFile> files)
    : keep_(std::move(keep)), files_(files) {}

Result<std::string> Store::Asset(std::string_view name) const {
  const std::string path = Slashed(name);
  const auto it = std::lower_bound(files_.begin(), files_.end(), path, ByPath);
  if (it == files_.end() || it->Name() != path)
    return Fail(fmt::format("Asset {} not found", name));
  auto bytes = bindataRead(it->Bytes(), path);
  if (!bytes)
    return Fail(fmt::format("Asset {} can't read by error: {}", name, bytes.error().Message));
  return bytes;
}

bool Store::HasFile(std::string_view name) const {
  const std::string path = Slashed(name);
  const auto it = std::lower_bound(files_.begin(), files_.end(), path, ByPath);
  return it != files_.end() && it->Name() == path;
}

Result<bindataFileInfo> Store::AssetInfo(std::string_view name) const {
  const std::string path = Slashed(name);
  const auto it = std::lower_bound(files_.begin(), files_.end(), path, ByPath);
  if (it == files_.end() || it->Name() != path)
    return Fail(fmt::format("AssetInfo {} not found", name));
  auto unpacked = Unpack(it->Bytes(), path);
  if (!unpacked) {
    return Fail(
        fmt::format("AssetInfo {} can't read by error: {}", name, unpacked.error().Message));
  }
  bindataFileInfo info;
  info.name = path;
  info.size = static_cast<int64_t>(unpacked->bytes.size());
  info.modTime = std::chrono::sys_seconds(std::chrono::seconds(unpacked->mtime));
  return info;
}

Result<std::vector<std::string>> Store::AssetDir(std::string_view folder) const {
  std::string prefix = Slashed(folder);
  // No stored path has an empty element, so a leading, trailing or doubled "/" finds nothing.
  if (!prefix.empty()) prefix += '/';
  std::vector<std::string> names;
  for (auto it = std::lower_bound(files_.begin(), files_.end(), prefix, ByPath);
       it != files_.end() && it->Name().starts_with(prefix); ++it) {
    std::string_view rest = it->Name().substr(prefix.size());
    rest = rest.substr(0, rest.find('/'));
    if (names.empty() || names.back() != rest) names.emplace_back(rest);
  }
  if (names.empty()) return Fail(fmt::format("Asset {} not found", folder));
  // Path order is not name order ("b-c/x" sorts before "b/x"), so sort the names themselves.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

Store NewStore(std::vector<std::pair<std::string, std::string>> files) {
  struct Owned {
    std::vector<std::pair<std::string, std::string>> packed;  // path, gzip bytes
    std::vector<EmbeddedFile> table;
  };
  auto owned = std::make_shared<Owned>();
  std::sort(files.begin(), files.end());
  for (auto& [path, bytes] : files)
    owned->packed.emplace_back(std::move(path), utils::GZIPBytes(bytes));
  for (const auto& [path, packed] : owned->packed) {
    const auto* begin = reinterpret_cast<const unsigned char*>(packed.data());
    owned->table.push_back({path.c_str(), begin, begin + packed.size()});
  }
  std::span<const EmbeddedFile> table(owned->table);
  return Store(std::move(owned), table);
}

namespace {

// The uncompressed copy of a file, when the program keeps one.
const EmbeddedFile* RawFile(std::string_view name) {
  const std::span<const EmbeddedFile> raw = RawFiles();
  if (raw.empty()) return nullptr;
  const std::string path = Slashed(name);
  const auto it = std::lower_bound(raw.begin(), raw.end(), path, ByPath);
  return it != raw.end() && it->Name() == path ? &*it : nullptr;
}

}  // namespace

Result<std::string> Asset(std::string_view name) {
  if (const EmbeddedFile* raw = RawFile(name)) return std::string(raw->Bytes());
  return Store(EmbeddedFiles()).Asset(name);
}

bool HasFile(std::string_view name) { return Store(EmbeddedFiles()).HasFile(name); }

Result<bindataFileInfo> AssetInfo(std::string_view name) {
  return Store(EmbeddedFiles()).AssetInfo(name);
}

Result<std::vector<std::string>> AssetDir(std::string_view folder) {
  return Store(EmbeddedFiles()).AssetDir(folder);
}

}  // namespace gq::assets
