// gq_prepare_profiles: decodes the machine profiles given and writes a C++ source that builds
// each record in its decoded form, so that the program's start reads no profile text. The
// records come from DecodeSpec itself, so the built form is the machine the text describes.
//
//   gq_prepare_profiles <out.cpp> <profile.yaml>...
//
// A profile that does not decode fails the build with the decoder's message.

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "core/hardware/machine_spec.h"
#include "core/types/screen/layer_spec.h"

namespace {

using namespace gq::hardware;

// A C++ string literal: every byte outside plain printable ASCII, and the quote and backslash,
// as a three-digit octal escape, which no following character can extend.
std::string Text(const std::string& s) {
  std::string out = "\"";
  for (const unsigned char c : s) {
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
      out += static_cast<char>(c);
    } else {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\%03o", c);
      out += esc;
    }
  }
  return out + "\"";
}

template <class T>
std::string Number(T v) {
  if constexpr (std::is_same_v<T, bool>) {
    return v ? "true" : "false";
  } else if constexpr (std::is_signed_v<T>) {
    const auto w = static_cast<long long>(v);
    if (w == std::numeric_limits<long long>::min()) return "(-9223372036854775807LL - 1)";
    return std::to_string(w) + "LL";
  } else {
    return std::to_string(static_cast<unsigned long long>(v)) + "ULL";
  }
}

// Statements that set the fields of one record; fields at their zero value are left as the
// record's own defaults give them.
class Fields {
 public:
  Fields(std::string& out, std::string target, int indent)
      : out_(out), target_(std::move(target)), pad_(static_cast<size_t>(indent), ' ') {}

  void Str(const char* field, const std::string& v) {
    if (!v.empty()) Line(field, Text(v));
  }
  template <class T>
  void Int(const char* field, T v) {
    if (v != T{}) Line(field, Number(v));
  }
  void Strs(const char* field, const std::vector<std::string>& v) {
    if (v.empty()) return;
    std::string list = "{";
    for (const auto& s : v) list += Text(s) + ", ";
    Line(field, list + "}");
  }
  void Line(const char* field, const std::string& value) {
    out_ += pad_ + target_ + field + " = " + value + ";\n";
  }

 private:
  std::string& out_;
  const std::string target_;
  const std::string pad_;
};

std::string Value(const ProfileValue& v) {
  switch (v.Type) {
    case ProfileValue::Kind::Null:
      return "ProfileValue{}";
    case ProfileValue::Kind::Scalar:
      return "Scalar(" + Text(v.Scalar) + ")";
    case ProfileValue::Kind::List: {
      std::string out = "List({";
      for (const auto& item : v.List) out += Value(item) + ", ";
      return out + "})";
    }
    case ProfileValue::Kind::Table: {
      std::string out = "Table({";
      for (const auto& [key, item] : v.Table) out += "{" + Text(key) + ", " + Value(item) + "}, ";
      return out + "})";
    }
  }
  return "ProfileValue{}";
}

void EmitLayer(std::string& out, const gq::types::LayerSpec& l) {
  out += "  {\n    auto l = std::make_shared<types::LayerSpec>();\n";
  Fields f(out, "l->", 4);
  if (l.Format != gq::types::LayerFormat{}) {
    f.Line("Format", "static_cast<types::LayerFormat>(" + Number(+l.Format) + ")");
  }
  f.Int("Index", l.Index);
  f.Int("Type", l.Type);
  f.Str("ID", l.ID);
  f.Int("Active", l.Active);
  f.Int("Base", l.Base);
  for (const auto& b : l.Blocks) {
    out += "    l->Blocks.push_back({" + Number(b.Base) + ", " + Number(b.Size) + "});\n";
  }
  f.Int("Width", l.Width);
  f.Int("Height", l.Height);
  f.Int("VirtualWidth", l.VirtualWidth);
  f.Int("VirtualHeight", l.VirtualHeight);
  f.Int("Bounds.X0", l.Bounds.X0);
  f.Int("Bounds.Y0", l.Bounds.Y0);
  f.Int("Bounds.X1", l.Bounds.X1);
  f.Int("Bounds.Y1", l.Bounds.Y1);
  f.Int("Pos.X", l.Pos.X);
  f.Int("Pos.Y", l.Pos.Y);
  f.Int("Pos.Z", l.Pos.Z);
  const auto colours = l.Palette.Entries();
  if (!colours.empty()) {
    out += "    static constexpr Colour kColours[] = {\n";
    for (const auto& c : colours) {
      out += "        {" + Number(c->Red.Load()) + ", " + Number(c->Green.Load()) + ", " +
             Number(c->Blue.Load()) + ", " + Number(c->Alpha.Load()) + ", " +
             Number(c->Offset.Load()) + ", " + Number(c->Depth.Load()) + "},\n";
    }
    out += "    };\n    AddColours(l->Palette, kColours);\n";
  }
  out += "    s.Layers.push_back(std::move(l));\n  }\n";
}

void EmitSpec(std::string& out, const MachineSpec& spec) {
  Fields f(out, "s.", 2);
  f.Str("Name", spec.Name);
  f.Str("ID", spec.ID);
  f.Int("SortOrder", spec.SortOrder);
  f.Str("Font", spec.Font);
  f.Strs("AuxFonts", spec.AuxFonts);
  for (const auto& a : spec.RAM) {
    out += "  {\n    RAMArea& a = s.RAM.emplace_back();\n";
    Fields af(out, "a.", 4);
    af.Str("Name", a.Name);
    af.Int("Base", a.Base);
    af.Int("Size", a.Size);
    af.Int("Type", a.Type);
    for (const auto& b : a.Regions) {
      out += "    {\n      RAMBlock& b = a.Regions.emplace_back();\n";
      Fields bf(out, "b.", 6);
      bf.Str("Name", b.Name);
      bf.Int("Base", b.Base);
      bf.Int("End", b.End);
      bf.Str("Src", b.Src);
      bf.Int("SrcBegin", b.SrcBegin);
      bf.Int("SrcLength", b.SrcLength);
      bf.Int("Active", b.Active);
      bf.Int("Mux", b.Mux);
      bf.Int("ForceMux", b.ForceMux);
      bf.Str("Mode", b.Mode);
      bf.Int("Blank", b.Blank);
      bf.Int("Fill", b.Fill);
      out += "    }\n";
    }
    out += "  }\n";
  }
  for (const auto& r : spec.ROMS) {
    out += "  s.ROMS.push_back({" + Text(r.Name) + ", " + Number(r.Addr) + "});\n";
  }
  for (const auto& d : spec.Components) {
    out += "  {\n    DeviceMapping& d = s.Components.emplace_back();\n";
    Fields df(out, "d.", 4);
    df.Int("Base", d.Base);
    df.Int("Size", d.Size);
    df.Str("Type", d.Type);
    df.Str("LayerID", d.LayerID);
    df.Str("Options", d.Options);
    for (const auto& [name, table] : d.Misc) {
      out += "    d.Misc[" + Text(name) + "] = {";
      for (const auto& [key, value] : table) out += "{" + Text(key) + ", " + Value(value) + "}, ";
      out += "};\n";
    }
    for (const auto& w : d.Switches) {
      out += "    {\n      DeviceIOSwitch& w = d.Switches.emplace_back();\n";
      Fields wf(out, "w.", 6);
      wf.Str("Name", w.Name);
      wf.Int("Status", w.Status);
      wf.Int("IsOn", w.IsOn);
      wf.Int("IsOff", w.IsOff);
      wf.Int("Enable", w.Enable);
      wf.Int("Disable", w.Disable);
      wf.Int("RW", w.RW);
      wf.Strs("Triggers", w.Triggers);
      out += "    }\n";
    }
    for (const auto& r : d.Rules) {
      out += "    {\n      DeviceIORule& r = d.Rules.emplace_back();\n";
      Fields rf(out, "r.", 6);
      rf.Strs("Triggers", r.Triggers);
      rf.Strs("Conditions", r.Conditions);
      out += "    }\n";
    }
    out += "  }\n";
  }
  for (const auto& l : spec.Layers) EmitLayer(out, *l);
  if (!spec.Sonnetide.empty()) {
    out += "  static constexpr Voice kVoices[] = {\n";
    for (const auto& v : spec.Sonnetide) {
      out += "      {" + Text(v.Name) + ", " + Text(v.Inst) + ", " + Number(v.Port) + "},\n";
    }
    out += "  };\n  s.Sonnetide.reserve(std::size(kVoices));\n";
    out += "  for (const Voice& v : kVoices) s.Sonnetide.push_back({v.name, v.inst, v.port});\n";
  }
  f.Str("CPU.Model", spec.CPU.Model);
  f.Int("CPU.Clocks", spec.CPU.Clocks);
  const MachineVideoTimings& vt = spec.VideoTimings;
  f.Int("VideoTimings.Override", vt.Override);
  f.Int("VideoTimings.HorizCycles", vt.HorizCycles);
  f.Int("VideoTimings.LinesDisplayed", vt.LinesDisplayed);
  f.Int("VideoTimings.LinesVBlank", vt.LinesVBlank);
  f.Int("VideoTimings.CycleFix", vt.CycleFix);
  f.Int("VideoTimings.MixedMode", vt.MixedMode);
  f.Int("CapsOnly", spec.CapsOnly);
  f.Int("AltPassThrough", spec.AltPassThrough);
  f.Int("AllowDisklessBoot", spec.AllowDisklessBoot);
}

constexpr const char* kHead =
    R"(// Generated by gq_prepare_profiles from the machine profiles under assets/profile/: each
// profile's record as DecodeSpec makes it from the text.
#include <iterator>
#include <memory>
#include <span>

#include "core/hardware/machine_spec.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/screen/video_color.h"

namespace gq::hardware {

namespace {

struct Colour {
  uint8_t r, g, b, a;
  int8_t offset;
  uint8_t depth;
};

struct Voice {
  const char* name;
  const char* inst;
  int port;
};

[[maybe_unused]] void AddColours(types::VideoPalette& palette, std::span<const Colour> colours) {
  for (const Colour& c : colours) {
    palette.Add(std::make_shared<types::VideoColor>(c.r, c.g, c.b, c.a, c.offset, c.depth));
  }
}

[[maybe_unused]] ProfileValue Scalar(const char* text) {
  ProfileValue v;
  v.Type = ProfileValue::Kind::Scalar;
  v.Scalar = text;
  return v;
}

[[maybe_unused]] ProfileValue List(std::vector<ProfileValue> items) {
  ProfileValue v;
  v.Type = ProfileValue::Kind::List;
  v.List = std::move(items);
  return v;
}

[[maybe_unused]] ProfileValue Table(std::map<std::string, ProfileValue> items) {
  ProfileValue v;
  v.Type = ProfileValue::Kind::Table;
  v.Table = std::move(items);
  return v;
}
)";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: gq_prepare_profiles <out.cpp> <profile.yaml>...\n";
    return 2;
  }
  std::string out = kHead;
  std::vector<std::string> names;
  for (int i = 2; i < argc; ++i) {
    const std::string path = argv[i];
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
      std::cerr << "gq_prepare_profiles: cannot read " << path << "\n";
      return 1;
    }
    MachineSpec spec;
    if (const gq::Status st = DecodeSpec(text.str(), spec); !st) {
      std::cerr << "gq_prepare_profiles: " << path << ": " << st.error().Message << "\n";
      return 1;
    }
    const size_t slash = path.rfind('/');
    names.push_back(slash == std::string::npos ? path : path.substr(slash + 1));
    out += "\n// " + names.back() + "\nMachineSpec Profile" + std::to_string(i - 2) +
           "() {\n  MachineSpec s;\n";
    EmitSpec(out, spec);
    out += "  return s;\n}\n";
  }
  out +=
      "\n}  // namespace\n\nstd::optional<MachineSpec> PreparedSpec(std::string_view filename) {\n";
  for (size_t i = 0; i < names.size(); ++i) {
    out += "  if (filename == " + Text(names[i]) + ") return Profile" + std::to_string(i) + "();\n";
  }
  out += "  return std::nullopt;\n}\n\n}  // namespace gq::hardware\n";

  const std::string target = argv[1];
  std::ofstream file(target, std::ios::binary | std::ios::trunc);
  file << out;
  file.close();
  if (!file) {
    std::cerr << "gq_prepare_profiles: cannot write " << target << "\n";
    return 1;
  }
  return 0;
}
