/*
 * Fills a MachineSpec from a profile's YAML tree. DecodeSpec parses the text, and DecodeSpecTree
 * walks the tree through ReadSpec, which passes lists and nested records on to one reader per
 * record type; most of these wrap their node in a Fields. A single Status, created in
 * DecodeSpecTree, goes by reference through all of them and holds the first error together with
 * the path of its key. The order of the reads therefore decides which error is reported and which
 * fields are filled before it.
 */
#include "core/hardware/machine_spec.h"

#include <fmt/format.h>
#include <yaml-cpp/yaml.h>

#include <utility>
#include <vector>

#include "core/types/screen/layer_spec.h"
#include "core/types/screen/layer_spec_profile.h"
#include "encoding/yaml/loader.h"
#include "utils/numbers.h"

namespace gq::hardware {

namespace {

// Free-form values are copied out of the document tree; an alias may make that tree cyclic
// ("&a [*a]") or exponentially large, so the copy is bounded.
constexpr int kMaxValueDepth = 64;
// The depth limit alone would not do: 20 levels of lists that each name the level below twice stay
// shallow but unfold to over a million nodes.
constexpr int kMaxValueNodes = 100000;

// IsDefined comes first because IsNull throws on an invalid node. A missing key and a key without
// a value look the same to the readers.
bool Present(const YAML::Node& node) { return node.IsDefined() && !node.IsNull(); }

// Keeps the first error; later ones are dropped.
void SetError(Status& status, const std::string& path, std::string_view message) {
  if (status) status = Fail(fmt::format("profile key {}: {}", path, message));
}

// Reads the fields of one mapping in the order asked. The status is shared by every reader of a
// document: after the first error, reads do nothing, so the record stays filled as far as it got.
class Fields {
 public:
  Fields(const YAML::Node& node, std::string path, Status& status)
      : node_(node), path_(std::move(path)), status_(status) {
    // An absent or null node is not an error. Ok() is then false, and the caller leaves its record
    // at the defaults.
    if (status_ && Present(node_) && !node_.IsMap()) Error(path_, "not a mapping");
  }

  bool Ok() const { return status_.has_value() && node_.IsDefined() && node_.IsMap(); }

  void Text(const char* key, std::string& out) {
    const YAML::Node value = Get(key);
    if (!Present(value)) return;
    if (!value.IsScalar()) return Error(Path(key), "not a text");
    out = value.Scalar();
  }

  // Parses straight into the field's own type, so the range check follows the field: 4294967296 is
  // accepted for an int64_t base but refused for an int such as sortorder.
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
    // Decoded into a local first, so that out keeps its value when the text is not a boolean.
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
      // The item is appended before it is read. An entry without a value thus still takes its
      // place in the list, and a failed one stays as far as it was filled. Items are added to what
      // out already holds, so the caller has to start with an empty list.
      item(value[i], fmt::format("{}[{}]", Path(key), i), out.emplace_back(), status_);
    }
  }

  void TextList(const char* key, std::vector<std::string>& out) {
    List(key, out,
         [this](const YAML::Node& node, const std::string& path, std::string& text, Status&) {
           // An entry without a value stays in the list as an empty text.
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
    // For a missing record the callback is not run, and its fields keep their defaults.
    if (fields.Ok()) read(fields);
  }

  YAML::Node Get(const char* key) const {
    // A default Node is null, so callers take it as a key without a value.
    if (!Ok()) return YAML::Node();
    // A missing key gives an invalid node that throws when asked for its type.
    YAML::Node value = node_[key];
    return value.IsDefined() ? value : YAML::Node();
  }

  // Builds paths such as "cpu.model" or "ram[0].regions[2].base"; the root's path is empty, so
  // top-level keys get no leading dot.
  std::string Path(const char* key) const { return path_.empty() ? key : path_ + "." + key; }

  void Error(const std::string& path, std::string_view message) {
    SetError(status_, path, message);
  }

  Status& Shared() { return status_; }

 private:
  // A Node is a handle on the shared tree. Const selects the lookup that does not insert the
  // missing keys asked for.
  const YAML::Node node_;
  const std::string path_;
  // Refers to the Status of the whole document, which must outlive the reader.
  Status& status_;
};

// Copies a free-form value; budget counts the nodes still allowed.
void ReadValue(const YAML::Node& node, const std::string& path, int depth, int& budget,
               ProfileValue& out, Status& status) {
  if (!status) return;
  // Misc values start at depth 1, so 64 levels pass and the 65th is refused, which also ends a
  // cycle. Each node visited uses up one unit of the budget, null ones included.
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
      // Table[key] creates the entry before the value is read, so a key without a value is kept
      // with the kind Null.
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
  // One budget covers the whole misc mapping of a component, so many middling values cannot add up
  // past the limit. The next component starts with a new one.
  int budget = kMaxValueNodes;
  for (const auto& entry : node) {
    if (!status) return;
    if (!entry.first.IsScalar()) return SetError(status, path, "table key is not a text");
    const std::string& name = entry.first.Scalar();
    const std::string itemPath = path + "." + name;
    // Creates the group before looking at its value: a name without a value stays as an empty
    // table.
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
  // Allocated before any check, so the pointer is set for an entry without a value and after an
  // error too. The layer is assigned only once it has been read in full; on an error it keeps its
  // defaults, unlike the records filled field by field.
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
  // Capturing by reference is fine here, because Record runs the callback before it returns.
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

}  // namespace

Status DecodeSpec(std::string_view yaml, MachineSpec& spec) {
  const auto parsed = yaml::Parse(yaml);
  // Text that does not parse is refused before spec is touched.
  if (!parsed) return Fail(fmt::format("profile is not valid YAML: {}", parsed.error().Message));
  return DecodeSpecTree(*parsed, spec);
}

Status DecodeSpecTree(const YAML::Node& root, MachineSpec& spec) {
  // A null root, as an empty document gives, passes as a profile with no keys. A list or a scalar
  // is refused here, where there is no key to name.
  if (Present(root) && !root.IsMap()) return Fail("profile is not a mapping");
  Status status;
  try {
    ReadSpec(root, spec, status);
  } catch (const YAML::Exception& e) {
    // An error recorded earlier is kept, since it names the key; the exception's text is used only
    // when there is none.
    if (status) status = Fail(fmt::format("profile cannot be read: {}", e.msg));
  }
  return status;
}

}  // namespace gq::hardware
