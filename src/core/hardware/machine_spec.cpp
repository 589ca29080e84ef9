#include "core/hardware/machine_spec.h"

#include <fmt/format.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "core/types/layer_spec.h"
#include "core/types/layer_spec_profile.h"
#include "kelbrin/assets/assets.h"
#include "utils/numbers.h"

namespace gq::hardware {

namespace {

class EmbeddedAssetReader final : public AssetReader {
 public:
  Result<std::string> Asset(std::string_view name) const override { return assets::Asset(name); }
  Result<std::vector<std::string>> AssetDir(std::string_view folder) const override {
    return assets::AssetDir(folder);
  }
};

// Free-form values are copied out of the document tree; an alias may make that tree cyclic
// ("&a [*a]") or exponentially large, so the copy is bounded.
constexpr int kMaxValueDepth = 64;
constexpr int kMaxValueNodes = 100000;

bool Present(const YAML::Node& node) { return node.IsDefined() && !node.IsNull(); }

void SetError(Status& status, const std::string& path, std::string_view message) {
  if (status) status = Fail(fmt::format("profile key {}: {}", path, message));
}

// Reads the fields of one mapping in the order asked. The status is shared by every reader of a
// document: after the first error, reads do nothing, so the record stays filled as far as it got.
class Fields {
 public:
  Fields(const YAML::Node& node, std::string path, Status& status)
      : node_(node), path_(std::move(path)), status_(status) {
    if (status_ && Present(node_) && !node_.IsMap()) Error(path_, "not a mapping");
  }

  bool Ok() const { return status_.has_value() && node_.IsDefined() && node_.IsMap(); }

  void Text(const char* key, std::string& out) {
    const YAML::Node value = Get(key);
    if (!Present(value)) return;
    if (!value.IsScalar()) return Error(Path(key), "not a text");
    out = value.Scalar();
  }

  template <class T>
  void Integer(const char* key, T& out) {
    const YAML::Node value = Get(key);
    if (!Present(value)) return;
    if (!value.IsScalar()) return Error(Path(key), "not a number");
    const auto parsed = utils::ParseDecimalOrHex<T>(value.Scalar());
    if (!parsed) return Error(Path(key), fmt::format("invalid number \"{}\"", value.Scalar()));
    out = *parsed;
  }

  void Flag(const char* key, bool& out) {
    const YAML::Node value = Get(key);
    if (!Present(value)) return;
    bool flag = false;
    if (!value.IsScalar() || !YAML::convert<bool>::decode(value, flag)) {
      return Error(Path(key),
                   fmt::format("invalid boolean \"{}\"", value.IsScalar() ? value.Scalar() : ""));
    }
    out = flag;
  }

  // A list whose items are read by item(node, path, out item, status).
  template <class T, class Item>
  void List(const char* key, std::vector<T>& out, Item item) {
    const YAML::Node value = Get(key);
    if (!Present(value)) return;
    if (!value.IsSequence()) return Error(Path(key), "not a list");
    for (std::size_t i = 0; i < value.size() && status_; ++i) {
      item(value[i], fmt::format("{}[{}]", Path(key), i), out.emplace_back(), status_);
    }
  }

  void TextList(const char* key, std::vector<std::string>& out) {
    List(key, out,
         [this](const YAML::Node& node, const std::string& path, std::string& text, Status&) {
           if (!Present(node)) return;
           if (!node.IsScalar()) return Error(path, "not a text");
           text = node.Scalar();
         });
  }

  // A nested record read by read(Fields&).
  template <class Read>
  void Record(const char* key, Read read) {
    if (!status_) return;
    Fields fields(Get(key), Path(key), status_);
    if (fields.Ok()) read(fields);
  }

  YAML::Node Get(const char* key) const {
    if (!Ok()) return YAML::Node();
    // A missing key gives an invalid node that throws when asked for its type.
    YAML::Node value = node_[key];
    return value.IsDefined() ? value : YAML::Node();
  }

  std::string Path(const char* key) const { return path_.empty() ? key : path_ + "." + key; }

  void Error(const std::string& path, std::string_view message) {
    SetError(status_, path, message);
  }

  Status& Shared() { return status_; }

 private:
  const YAML::Node node_;
  const std::string path_;
  Status& status_;
};

// Copies a free-form value; budget counts the nodes still allowed.
void ReadValue(const YAML::Node& node, const std::string& path, int depth, int& budget,
               ProfileValue& out, Status& status) {
  if (!status) return;
  if (depth > kMaxValueDepth || --budget < 0)
    return SetError(status, path, "value nested too deeply or too large");
  if (!Present(node)) return;
  if (node.IsScalar()) {
    out.Type = ProfileValue::Kind::Scalar;
    out.Scalar = node.Scalar();
  } else if (node.IsSequence()) {
    out.Type = ProfileValue::Kind::List;
    for (std::size_t i = 0; i < node.size() && status; ++i) {
      ReadValue(node[i], fmt::format("{}[{}]", path, i), depth + 1, budget, out.List.emplace_back(),
                status);
    }
  } else if (node.IsMap()) {
    out.Type = ProfileValue::Kind::Table;
    for (const auto& entry : node) {
      if (!status) return;
      if (!entry.first.IsScalar()) return SetError(status, path, "table key is not a text");
      const std::string& key = entry.first.Scalar();
      ReadValue(entry.second, path + "." + key, depth + 1, budget, out.Table[key], status);
    }
  }
}

void ReadMisc(Fields& f, std::map<std::string, std::map<std::string, ProfileValue>>& misc) {
  const YAML::Node node = f.Get("misc");
  if (!Present(node)) return;
  const std::string path = f.Path("misc");
  Status& status = f.Shared();
  if (!node.IsMap()) return SetError(status, path, "not a mapping");
  int budget = kMaxValueNodes;
  for (const auto& entry : node) {
    if (!status) return;
    if (!entry.first.IsScalar()) return SetError(status, path, "table key is not a text");
    const std::string& name = entry.first.Scalar();
    const std::string itemPath = path + "." + name;
    auto& table = misc[name];
    if (!Present(entry.second)) continue;
    if (!entry.second.IsMap()) return SetError(status, itemPath, "not a mapping");
    for (const auto& inner : entry.second) {
      if (!status) return;
      if (!inner.first.IsScalar()) return SetError(status, itemPath, "table key is not a text");
      const std::string& key = inner.first.Scalar();
      ReadValue(inner.second, itemPath + "." + key, 1, budget, table[key], status);
    }
  }
}

void ReadRAMBlock(const YAML::Node& node, const std::string& path, RAMBlock& b, Status& status) {
  Fields f(node, path, status);
  if (!f.Ok()) return;
  f.Text("name", b.Name);
  f.Integer("base", b.Base);
  f.Integer("end", b.End);
  f.Text("src", b.Src);
  f.Integer("srcbegin", b.SrcBegin);
  f.Integer("srclength", b.SrcLength);
  f.Flag("active", b.Active);
  f.Integer("mux", b.Mux);
  f.Flag("forcemux", b.ForceMux);
  f.Text("mode", b.Mode);
  f.Flag("blank", b.Blank);
  f.Integer("fill", b.Fill);
}

void ReadRAMArea(const YAML::Node& node, const std::string& path, RAMArea& a, Status& status) {
  Fields f(node, path, status);
  if (!f.Ok()) return;
  f.Text("name", a.Name);
  f.Integer("base", a.Base);
  f.Integer("size", a.Size);
  f.Integer("type", a.Type);
  f.List("regions", a.Regions, ReadRAMBlock);
}

void ReadRom(const YAML::Node& node, const std::string& path, RomSpec& r, Status& status) {
  Fields f(node, path, status);
  if (!f.Ok()) return;
  f.Text("name", r.Name);
  f.Integer("addr", r.Addr);
}

void ReadSwitch(const YAML::Node& node, const std::string& path, DeviceIOSwitch& s,
                Status& status) {
  Fields f(node, path, status);
  if (!f.Ok()) return;
  f.Text("name", s.Name);
  f.Integer("status", s.Status);
  f.Integer("ison", s.IsOn);
  f.Integer("isoff", s.IsOff);
  f.Integer("enable", s.Enable);
  f.Integer("disable", s.Disable);
  f.Flag("rw", s.RW);
  f.TextList("triggers", s.Triggers);
}

void ReadRule(const YAML::Node& node, const std::string& path, DeviceIORule& r, Status& status) {
  Fields f(node, path, status);
  if (!f.Ok()) return;
  f.TextList("triggers", r.Triggers);
  f.TextList("conditions", r.Conditions);
}

void ReadDevice(const YAML::Node& node, const std::string& path, DeviceMapping& d, Status& status) {
  Fields f(node, path, status);
  if (!f.Ok()) return;
  f.Integer("base", d.Base);
  f.Integer("size", d.Size);
  f.Text("type", d.Type);
  f.Text("layerid", d.LayerID);
  f.Text("options", d.Options);
  ReadMisc(f, d.Misc);
  f.List("switches", d.Switches, ReadSwitch);
  f.List("rules", d.Rules, ReadRule);
}

void ReadLayer(const YAML::Node& node, const std::string& path,
               std::shared_ptr<types::LayerSpec>& layer, Status& status) {
  layer = std::make_shared<types::LayerSpec>();
  if (!Present(node)) return;
  auto spec = types::LayerSpecFromProfile(node);
  if (!spec) return SetError(status, path, spec.error().Message);
  *layer = std::move(*spec);
}

void ReadVoice(const YAML::Node& node, const std::string& path, VoicePort& v, Status& status) {
  Fields f(node, path, status);
  if (!f.Ok()) return;
  f.Text("name", v.Name);
  f.Text("inst", v.Inst);
  f.Integer("port", v.Port);
}

void ReadSpec(const YAML::Node& root, MachineSpec& spec, Status& status) {
  Fields f(root, "", status);
  if (!f.Ok()) return;
  f.Text("name", spec.Name);
  f.Text("id", spec.ID);
  f.Integer("sortorder", spec.SortOrder);
  f.Text("font", spec.Font);
  f.TextList("auxfonts", spec.AuxFonts);
  f.List("ram", spec.RAM, ReadRAMArea);
  f.List("roms", spec.ROMS, ReadRom);
  f.List("components", spec.Components, ReadDevice);
  f.List("layers", spec.Layers, ReadLayer);
  f.List("sonnetide", spec.Sonnetide, ReadVoice);
  f.Record("cpu", [&](Fields& cpu) {
    cpu.Text("model", spec.CPU.Model);
    cpu.Integer("clocks", spec.CPU.Clocks);
  });
  f.Record("videotimings", [&](Fields& vt) {
    vt.Flag("override", spec.VideoTimings.Override);
    vt.Integer("horizcycles", spec.VideoTimings.HorizCycles);
    vt.Integer("linesdisplayed", spec.VideoTimings.LinesDisplayed);
    vt.Integer("linesvblank", spec.VideoTimings.LinesVBlank);
    vt.Integer("cyclefix", spec.VideoTimings.CycleFix);
    vt.Flag("mixedmode", spec.VideoTimings.MixedMode);
  });
  f.Flag("capsonly", spec.CapsOnly);
  f.Flag("altpassthrough", spec.AltPassThrough);
  f.Flag("allowdisklessboot", spec.AllowDisklessBoot);
}

// A top-level entry of a profile and its text: its key line and the lines up to the next key.
struct Section {
  std::string_view Key;
  std::string_view Text;
};

bool KeyChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// Whether position i of the line may begin a quoted text or a flow collection: after the line's
// indentation, after "key: ", "- " or "? ", or inside a flow collection after "[", "{" or ",".
bool ValueStart(std::string_view line, size_t i, int depth) {
  size_t j = i;
  while (j > 0 && line[j - 1] == ' ') --j;
  if (j == 0) return true;
  const char prev = line[j - 1];
  if (depth > 0 && (prev == '[' || prev == '{' || prev == ',')) return true;
  if (j == i) return false;
  if (prev == ':') return true;
  return (prev == '-' || prev == '?') && (j == 1 || line[j - 2] == ' ');
}

// Whether every quoted text and flow collection the line opens also ends on it, with each of them
// beginning where a value may begin (a quote inside a plain text would make the count unsure).
bool LineCloses(std::string_view line) {
  int depth = 0;
  char quote = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote == '"') {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        quote = 0;
      }
      continue;
    }
    if (quote == '\'') {
      if (c == '\'') {
        if (i + 1 < line.size() && line[i + 1] == '\'') {
          ++i;
        } else {
          quote = 0;
        }
      }
      continue;
    }
    if (c == '#' && (i == 0 || line[i - 1] == ' ')) break;
    if (c == '\t') return false;
    if (c == '"' || c == '\'') {
      if (!ValueStart(line, i, depth)) return false;
      quote = c;
    } else if (c == '[' || c == '{') {
      if (depth > 0 || ValueStart(line, i, depth)) ++depth;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return quote == 0 && depth == 0;
}

// The top-level entries of a profile whose every line at column 0 is blank, a comment, or a plain
// key ("name:" followed by a blank or the line's end), and whose every line closes what it opens
// (see LineCloses); nothing for any other shape (documents, directives, quoted or complex keys,
// texts or collections over several lines, or a top level that is not such a mapping).
std::optional<std::vector<Section>> SplitTopLevel(std::string_view yaml) {
  std::vector<Section> sections;
  size_t at = 0;
  while (at < yaml.size()) {
    const size_t newline = yaml.find('\n', at);
    const size_t end = newline == std::string_view::npos ? yaml.size() : newline + 1;
    const std::string_view line = yaml.substr(at, end - at);
    if (!LineCloses(line)) return std::nullopt;
    const char first = line[0];
    if (first == ' ' || first == '\n' || first == '\r' || first == '#') {
      const size_t content = line.find_first_not_of(" \r\n");
      const bool blankOrComment = content == std::string_view::npos || line[content] == '#';
      if (sections.empty() && !blankOrComment) return std::nullopt;
    } else {
      size_t colon = 0;
      while (colon < line.size() && KeyChar(line[colon])) ++colon;
      if (colon == 0 || colon >= line.size() || line[colon] != ':') return std::nullopt;
      const char after = colon + 1 < line.size() ? line[colon + 1] : '\n';
      if (after != ' ' && after != '\n' && after != '\r') return std::nullopt;
      const std::string_view key = line.substr(0, colon);
      for (const Section& seen : sections) {
        if (seen.Key == key) return std::nullopt;
      }
      sections.push_back({key, {}});
    }
    if (!sections.empty()) {
      std::string_view& text = sections.back().Text;
      text = text.empty() ? line : std::string_view(text.data(), text.size() + line.size());
    }
    at = end;
  }
  if (sections.empty()) return std::nullopt;
  return sections;
}

// Entries this long are parsed on threads of their own.
constexpr size_t kParallelSectionBytes = 1024;
constexpr size_t kMaxSectionThreads = 3;

// The document parsed one top-level entry at a time, the long ones side by side: the same
// mapping as parsing it whole. Nothing when it does not split (see SplitTopLevel) or when an
// entry does not parse alone (an alias to another entry's anchor, a syntax error), so that the
// whole parse decides and reports.
std::optional<YAML::Node> LoadBySections(std::string_view yaml) {
  auto sections = SplitTopLevel(yaml);
  if (!sections || sections->size() < 2) return std::nullopt;
  std::vector<YAML::Node> parsed(sections->size());
  std::vector<char> ok(sections->size(), 0);
  const auto parse = [&](size_t i) {
    try {
      YAML::Node doc = YAML::Load(std::string((*sections)[i].Text));
      ok[i] = doc.IsMap() && doc.size() == 1 && doc[std::string((*sections)[i].Key)].IsDefined();
      parsed[i] = std::move(doc);
    } catch (...) {
      ok[i] = 0;
    }
  };
  std::vector<size_t> order(sections->size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return (*sections)[a].Text.size() > (*sections)[b].Text.size();
  });
  {
    std::vector<std::jthread> workers;
    // The longest entry stays on this thread.
    for (size_t k = 1; k < order.size() && workers.size() < kMaxSectionThreads; ++k) {
      if ((*sections)[order[k]].Text.size() < kParallelSectionBytes) break;
      try {
        workers.emplace_back([&parse, i = order[k]] { parse(i); });
      } catch (const std::system_error&) {
        break;  // no thread to be had: the rest are parsed here
      }
    }
    parse(order[0]);
    for (size_t k = workers.size() + 1; k < order.size(); ++k) parse(order[k]);
  }
  YAML::Node root(YAML::NodeType::Map);
  for (size_t i = 0; i < sections->size(); ++i) {
    if (!ok[i]) return std::nullopt;
    const std::string key((*sections)[i].Key);
    root[key] = parsed[i][key];
  }
  return root;
}

}  // namespace

Status DecodeSpec(std::string_view yaml, MachineSpec& spec) {
  YAML::Node root;
  try {
    if (auto split = LoadBySections(yaml)) {
      root = std::move(*split);
    } else {
      root = YAML::Load(std::string(yaml));
    }
  } catch (const YAML::Exception& e) {
    if (e.mark.is_null()) return Fail(fmt::format("profile is not valid YAML: {}", e.msg));
    return Fail(fmt::format("profile is not valid YAML: line {}, column {}: {}", e.mark.line + 1,
                            e.mark.column + 1, e.msg));
  }
  if (Present(root) && !root.IsMap()) return Fail("profile is not a mapping");
  Status status;
  try {
    ReadSpec(root, spec, status);
  } catch (const YAML::Exception& e) {
    if (status) status = Fail(fmt::format("profile cannot be read: {}", e.msg));
  }
  return status;
}

const AssetReader& EmbeddedAssets() {
  static const EmbeddedAssetReader reader;
  return reader;
}

Status LoadSpec(std::string_view filename, MachineSpec& spec, const AssetReader& assets) {
  spec = MachineSpec{};
  const auto bytes = assets.Asset(fmt::format("profile/{}", filename));
  if (!bytes) return std::unexpected(bytes.error());
  return DecodeSpec(*bytes, spec);
}

}  // namespace gq::hardware
