#include "core/hardware/machine_spec.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <optional>

#include "core/types/screen/layer_spec.h"

namespace gq::hardware {
namespace {

MachineSpec Decode(const std::string& yaml) {
  MachineSpec spec;
  const Status st = DecodeSpec(yaml, spec);
  EXPECT_TRUE(st) << yaml << "\n" << st.error().Message;
  return spec;
}

TEST(DecodeSpec, ReadsEveryRecord) {
  const MachineSpec spec = Decode(R"(
name: Test Machine
id: test
sortorder: 3
font: fonts/a.yaml
auxfonts: [fonts/b.yaml, fonts/c.yaml]
ram:
  - name: main
    base: 0x10000
    size: 65536
    type: 1
    regions:
      - {name: lo, base: 0x0, end: 0xBFFF, src: data/lo.rom, srcbegin: 0x100, srclength: 0x200,
         active: true, mux: 2, forcemux: yes, mode: rw, blank: false, fill: 0xFFFFFFFFFFFFFFFF}
roms: [{name: rom1, addr: 0xD000}]
components:
  - base: 0xC000
    size: 0x100
    type: apple2iochip
    layerid: TEXT
    options: fast
    misc:
      slot6: {driver: diskii, roms: [data/a.rom, data/b.rom], opts: {speed: 2}, none: ~}
    switches:
      - {name: 80col, status: 0xC01F, ison: 0xC00D, isoff: 0xC00C, enable: 1, disable: -1, rw: true,
         triggers: [a, b]}
    rules: [{triggers: [x], conditions: [y, z]}]
layers:
  - {id: HGR1, index: 1, type: 1, format: 4, base: 0x2000, blocks: [{base: 0x2000, size: 0x2000}]}
  - ~
sonnetide: [{name: beep, inst: "WAVE=SQUARE", port: 7}]
cpu: {model: 65C02, clocks: 1020484}
videotimings: {override: true, horizcycles: 65, linesdisplayed: 192, linesvblank: 70, cyclefix: -2, mixedmode: on}
capsonly: true
altpassthrough: true
allowdisklessboot: true
)");
  EXPECT_EQ(spec.Name, "Test Machine");
  EXPECT_EQ(spec.ID, "test");
  EXPECT_EQ(spec.SortOrder, 3);
  EXPECT_EQ(spec.Font, "fonts/a.yaml");
  EXPECT_EQ(spec.AuxFonts, (std::vector<std::string>{"fonts/b.yaml", "fonts/c.yaml"}));

  ASSERT_EQ(spec.RAM.size(), 1u);
  EXPECT_EQ(spec.RAM[0].Name, "main");
  EXPECT_EQ(spec.RAM[0].Base, 0x10000);
  EXPECT_EQ(spec.RAM[0].Size, 65536);
  EXPECT_EQ(spec.RAM[0].Type, 1);
  ASSERT_EQ(spec.RAM[0].Regions.size(), 1u);
  const RAMBlock& b = spec.RAM[0].Regions[0];
  EXPECT_EQ(b.Name, "lo");
  EXPECT_EQ(b.Base, 0);
  EXPECT_EQ(b.End, 0xBFFF);
  EXPECT_EQ(b.Src, "data/lo.rom");
  EXPECT_EQ(b.SrcBegin, 0x100);
  EXPECT_EQ(b.SrcLength, 0x200);
  EXPECT_TRUE(b.Active);
  EXPECT_EQ(b.Mux, 2);
  EXPECT_TRUE(b.ForceMux);
  EXPECT_EQ(b.Mode, "rw");
  EXPECT_FALSE(b.Blank);
  EXPECT_EQ(b.Fill, UINT64_MAX);

  ASSERT_EQ(spec.ROMS.size(), 1u);
  EXPECT_EQ(spec.ROMS[0].Name, "rom1");
  EXPECT_EQ(spec.ROMS[0].Addr, 0xD000);

  ASSERT_EQ(spec.Components.size(), 1u);
  const DeviceMapping& d = spec.Components[0];
  EXPECT_EQ(d.Base, 0xC000);
  EXPECT_EQ(d.Size, 0x100);
  EXPECT_EQ(d.Type, "apple2iochip");
  EXPECT_EQ(d.LayerID, "TEXT");
  EXPECT_EQ(d.Options, "fast");
  ASSERT_EQ(d.Misc.count("slot6"), 1u);
  const auto& slot = d.Misc.at("slot6");
  EXPECT_EQ(slot.at("driver").Type, ProfileValue::Kind::Scalar);
  EXPECT_EQ(slot.at("driver").Scalar, "diskii");
  ASSERT_EQ(slot.at("roms").List.size(), 2u);
  EXPECT_EQ(slot.at("roms").List[1].Scalar, "data/b.rom");
  EXPECT_EQ(slot.at("opts").Table.at("speed").Scalar, "2");
  EXPECT_EQ(slot.at("none").Type, ProfileValue::Kind::Null);
  ASSERT_EQ(d.Switches.size(), 1u);
  const DeviceIOSwitch& s = d.Switches[0];
  EXPECT_EQ(s.Name, "80col");
  EXPECT_EQ(s.Status, 0xC01F);
  EXPECT_EQ(s.IsOn, 0xC00D);
  EXPECT_EQ(s.IsOff, 0xC00C);
  EXPECT_EQ(s.Enable, 1);
  EXPECT_EQ(s.Disable, -1);
  EXPECT_TRUE(s.RW);
  EXPECT_EQ(s.Triggers, (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(d.Rules.size(), 1u);
  EXPECT_EQ(d.Rules[0].Triggers, std::vector<std::string>{"x"});
  EXPECT_EQ(d.Rules[0].Conditions, (std::vector<std::string>{"y", "z"}));

  ASSERT_EQ(spec.Layers.size(), 2u);
  ASSERT_TRUE(spec.Layers[0]);
  EXPECT_EQ(spec.Layers[0]->ID, "HGR1");
  EXPECT_EQ(spec.Layers[0]->Format, types::LF_HGR_LINEAR);
  EXPECT_EQ(spec.Layers[0]->Base, 0x2000u);
  EXPECT_EQ(spec.Layers[0]->Blocks, (std::vector<types::LayerBlock>{{0x2000, 0x2000}}));
  // An empty entry is a layer with every field zero, never a null reference.
  ASSERT_TRUE(spec.Layers[1]);
  EXPECT_EQ(spec.Layers[1]->ID, "");
  EXPECT_EQ(spec.Layers[1]->Base, 0u);

  ASSERT_EQ(spec.Sonnetide.size(), 1u);
  EXPECT_EQ(spec.Sonnetide[0].Name, "beep");
  EXPECT_EQ(spec.Sonnetide[0].Inst, "WAVE=SQUARE");
  EXPECT_EQ(spec.Sonnetide[0].Port, 7);
  EXPECT_EQ(spec.CPU.Model, "65C02");
  EXPECT_EQ(spec.CPU.Clocks, 1020484);
  EXPECT_TRUE(spec.VideoTimings.Override);
  EXPECT_EQ(spec.VideoTimings.HorizCycles, 65);
  EXPECT_EQ(spec.VideoTimings.LinesDisplayed, 192);
  EXPECT_EQ(spec.VideoTimings.LinesVBlank, 70);
  EXPECT_EQ(spec.VideoTimings.CycleFix, -2);
  EXPECT_TRUE(spec.VideoTimings.MixedMode);
  EXPECT_TRUE(spec.CapsOnly);
  EXPECT_TRUE(spec.AltPassThrough);
  EXPECT_TRUE(spec.AllowDisklessBoot);
}

TEST(DecodeSpec, MissingKeysLeaveZeroValues) {
  for (const char* yaml : {"", "name: x", "--- !machine\nname: x\n",
                           "name: x\ncpu:\nvideotimings: ~\nram: []\nunknown: [1, 2]"}) {
    const MachineSpec spec = Decode(yaml);
    EXPECT_EQ(spec.ID, "") << yaml;
    EXPECT_EQ(spec.SortOrder, 0) << yaml;
    EXPECT_TRUE(spec.AuxFonts.empty()) << yaml;
    EXPECT_TRUE(spec.RAM.empty() && spec.ROMS.empty() && spec.Components.empty()) << yaml;
    EXPECT_TRUE(spec.Layers.empty() && spec.Sonnetide.empty()) << yaml;
    EXPECT_EQ(spec.CPU.Model, "") << yaml;
    EXPECT_EQ(spec.CPU.Clocks, 0) << yaml;
    const MachineVideoTimings& vt = spec.VideoTimings;
    EXPECT_FALSE(vt.Override || vt.MixedMode) << yaml;
    EXPECT_EQ(vt.HorizCycles | vt.LinesDisplayed | vt.LinesVBlank | vt.CycleFix, 0) << yaml;
    EXPECT_FALSE(spec.CapsOnly || spec.AltPassThrough || spec.AllowDisklessBoot) << yaml;
  }
  EXPECT_EQ(Decode("--- !machine\nname: x\n").Name, "x");
}

TEST(DecodeSpec, IntegersInDecimalAndHex) {
  const struct {
    const char* text;
    int64_t value;
  } cases[] = {
      {"0", 0},
      {"42", 42},
      {"0x1F", 31},
      {"0X1f", 31},
      {"-0x10", -16},
      {"+7", 7},
      {"007", 7},
      {"\"0x20\"", 32},
      {"0x7FFFFFFFFFFFFFFF", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decode(std::string("cpu: {clocks: ") + c.text + "}").CPU.Clocks, c.value) << c.text;
  }
  EXPECT_EQ(Decode("sortorder: -2147483648").SortOrder, INT32_MIN);
}

TEST(DecodeSpec, BadDocumentsGiveErrors) {
  const struct {
    const char* yaml;
    const char* error;
  } cases[] = {
      {"name: [x", "profile is not valid YAML: line 2, column 1: did not find expected ',' or ']'"},
      {"a: b: c",
       "profile is not valid YAML: line 1, column 5: mapping values are not allowed in this "
       "context"},
      {"a: *none", "profile is not valid YAML: line 1, column 4: found undefined alias"},
      {"- a\n- b", "profile is not a mapping"},
      {"just text", "profile is not a mapping"},
      {"name: {a: 1}", "profile key name: not a text"},
      {"sortorder: 1.5", "profile key sortorder: invalid number \"1.5\""},
      {"sortorder: 12abc", "profile key sortorder: invalid number \"12abc\""},
      {"sortorder: 0x", "profile key sortorder: invalid number \"0x\""},
      {"sortorder: 0x80000000", "profile key sortorder: invalid number \"0x80000000\""},
      {"cpu: {clocks: 0x10000000000000000}",
       "profile key cpu.clocks: invalid number \"0x10000000000000000\""},
      {"cpu: {clocks: [1]}", "profile key cpu.clocks: not a number"},
      {"cpu: [1]", "profile key cpu: not a mapping"},
      {"ram: 5", "profile key ram: not a list"},
      {"ram: [7]", "profile key ram[0]: not a mapping"},
      {"ram: [{regions: [{fill: -1}]}]",
       "profile key ram[0].regions[0].fill: invalid number \"-1\""},
      {"auxfonts: [a, [b]]", "profile key auxfonts[1]: not a text"},
      {"capsonly: maybe", "profile key capsonly: invalid boolean \"maybe\""},
      {"videotimings: {override: [1]}", "profile key videotimings.override: invalid boolean \"\""},
      {"sonnetide: [{port: 0x80000000}]",
       "profile key sonnetide[0].port: invalid number \"0x80000000\""},
      {"layers: [5]", "profile key layers[0]: layer description is not a mapping"},
      {"layers: [{id: A}, {format: 300}]",
       "profile key layers[1]: layer key format: invalid value \"300\""},
      {"components: [{misc: [1]}]", "profile key components[0].misc: not a mapping"},
      {"components: [{misc: {slot: 3}}]", "profile key components[0].misc.slot: not a mapping"},
      {"components: [{switches: [{triggers: x}]}]",
       "profile key components[0].switches[0].triggers: not a list"},
  };
  for (const auto& c : cases) {
    MachineSpec spec;
    const Status st = DecodeSpec(c.yaml, spec);
    ASSERT_FALSE(st) << c.yaml;
    EXPECT_EQ(st.error().Message, c.error) << c.yaml;
  }
}

TEST(DecodeSpec, AliasesInFreeFormValuesAreBounded) {
  // A self-referring list, and lists whose aliases double the values reached at every level.
  std::string doubling = "&l0 [1, 2]";
  for (int i = 1; i <= 20; ++i) {
    doubling = fmt::format("&l{} [{}, *l{}]", i, doubling, i - 1);
  }
  for (const std::string& value : {std::string("&a [*a]"), doubling}) {
    const std::string yaml = "components: [{misc: {slot: {v: " + value + "}}}]";
    MachineSpec spec;
    const Status st = DecodeSpec(yaml, spec);
    ASSERT_FALSE(st) << value;
    EXPECT_TRUE(st.error().Message.starts_with("profile key components[0].misc.slot.v"));
    EXPECT_TRUE(st.error().Message.ends_with(": value nested too deeply or too large"))
        << st.error().Message;
  }
}

TEST(DecodeSpec, ErrorKeepsFieldsReadBefore) {
  MachineSpec spec;
  ASSERT_FALSE(DecodeSpec("name: X\nid: Y\nsortorder: bad\nfont: F\nram: [{name: a}]\n", spec));
  EXPECT_EQ(spec.Name, "X");
  EXPECT_EQ(spec.ID, "Y");
  EXPECT_EQ(spec.Font, "");
  EXPECT_TRUE(spec.RAM.empty());

  // A layer that fails to decode still leaves no null entry behind.
  MachineSpec layered;
  ASSERT_FALSE(DecodeSpec("layers: [{id: A}, {format: 300}, {id: C}]", layered));
  ASSERT_EQ(layered.Layers.size(), 2u);
  EXPECT_EQ(layered.Layers[0]->ID, "A");
  ASSERT_TRUE(layered.Layers[1]);
  EXPECT_EQ(layered.Layers[1]->ID, "");
}

// Everything a profile decoded to, for comparing two decodings.
std::string Dump(const ProfileValue& v) {
  switch (v.Type) {
    case ProfileValue::Kind::Null:
      return "~";
    case ProfileValue::Kind::Scalar:
      return "'" + v.Scalar + "'";
    case ProfileValue::Kind::List: {
      std::string out = "[";
      for (const auto& item : v.List) out += Dump(item) + ",";
      return out + "]";
    }
    case ProfileValue::Kind::Table: {
      std::string out = "{";
      for (const auto& [key, item] : v.Table) out += key + ":" + Dump(item) + ",";
      return out + "}";
    }
  }
  return "?";
}

std::string Dump(const MachineSpec& s) {
  std::string out = fmt::format("{}|{}|{}|{}|{}|{}|{}|{}|{}|{}\n", s.Name, s.ID, s.SortOrder,
                                s.Font, fmt::join(s.AuxFonts, ","), s.CPU.Model, s.CPU.Clocks,
                                s.CapsOnly, s.AltPassThrough, s.AllowDisklessBoot);
  const MachineVideoTimings& vt = s.VideoTimings;
  out += fmt::format("vt {} {} {} {} {} {}\n", vt.Override, vt.HorizCycles, vt.LinesDisplayed,
                     vt.LinesVBlank, vt.CycleFix, vt.MixedMode);
  for (const auto& a : s.RAM) {
    out += fmt::format("ram {} {} {} {}\n", a.Name, a.Base, a.Size, a.Type);
    for (const auto& b : a.Regions) {
      out += fmt::format("  block {} {} {} {} {} {} {} {} {} {} {} {}\n", b.Name, b.Base, b.End,
                         b.Src, b.SrcBegin, b.SrcLength, b.Active, b.Mux, b.ForceMux, b.Mode,
                         b.Blank, b.Fill);
    }
  }
  for (const auto& r : s.ROMS) out += fmt::format("rom {} {}\n", r.Name, r.Addr);
  for (const auto& d : s.Components) {
    out += fmt::format("dev {} {} {} {} {}\n", d.Type, d.Base, d.Size, d.LayerID, d.Options);
    for (const auto& [name, table] : d.Misc) {
      out += "  misc " + name + ":";
      for (const auto& [key, value] : table) out += " " + key + "=" + Dump(value);
      out += "\n";
    }
    for (const auto& w : d.Switches) {
      out += fmt::format("  switch {} {} {} {} {} {} {} {}\n", w.Name, w.Status, w.IsOn, w.IsOff,
                         w.Enable, w.Disable, w.RW, fmt::join(w.Triggers, ","));
    }
    for (const auto& r : d.Rules) {
      out +=
          fmt::format("  rule {} / {}\n", fmt::join(r.Triggers, ","), fmt::join(r.Conditions, ","));
    }
  }
  for (const auto& l : s.Layers) {
    out += fmt::format("layer {} | {} {} {}x{} virtual {}x{} pos {},{},{} bounds {},{},{},{}",
                       l->String(), l->ID, l->Base, l->Width, l->Height, l->VirtualWidth,
                       l->VirtualHeight, l->Pos.X, l->Pos.Y, l->Pos.Z, l->Bounds.X0, l->Bounds.Y0,
                       l->Bounds.X1, l->Bounds.Y1);
    for (const auto& b : l->Blocks) out += fmt::format(" {}+{}", b.Base, b.Size);
    out += fmt::format(" binary {}\n", fmt::join(l->MarshalBinary(), " "));
  }
  for (const auto& v : s.Sonnetide) out += fmt::format("voice {} {} {}\n", v.Name, v.Inst, v.Port);
  return out;
}

// Every embedded profile the build prepared is the machine its text decodes to, field by field
// and colour by colour, and each call and each load gives records of its own; a name the build
// did not prepare is read as text, and a missing one is reported as the store reports it.
TEST(LoadSpec, PreparedProfileIsTheMachineItsTextDecodesTo) {
  const auto names = EmbeddedAssets().AssetDir("profile");
  ASSERT_TRUE(names) << names.error().Message;
  ASSERT_FALSE(names->empty());
  for (const std::string& name : *names) {
    SCOPED_TRACE(name);
    const auto text = EmbeddedAssets().Asset("profile/" + name);
    ASSERT_TRUE(text) << text.error().Message;
    MachineSpec decoded;
    ASSERT_TRUE(DecodeSpec(*text, decoded));
    std::optional<MachineSpec> prepared = PreparedSpec(name);
    ASSERT_TRUE(prepared);
    EXPECT_EQ(Dump(*prepared), Dump(decoded));
    for (const auto& layer : prepared->Layers) {
      ASSERT_TRUE(layer);
      EXPECT_FALSE(layer->Control || layer->ControlWide || layer->VControl || layer->HControl ||
                   layer->CubeControl);
    }

    MachineSpec loaded;
    ASSERT_TRUE(LoadSpec(name, loaded));
    EXPECT_EQ(Dump(loaded), Dump(decoded));
    ASSERT_FALSE(loaded.Layers.empty());
    ASSERT_EQ(loaded.Layers.size(), prepared->Layers.size());
    EXPECT_NE(loaded.Layers.front(), prepared->Layers.front());
    // A colour changed in one load's layer is not changed in another's.
    const auto colours = loaded.Layers.front()->Palette.Entries();
    ASSERT_FALSE(colours.empty());
    EXPECT_NE(colours.front(), prepared->Layers.front()->Palette.Entries().front());
  }
  EXPECT_FALSE(PreparedSpec("gone.yaml"));
  EXPECT_FALSE(PreparedSpec(""));
  MachineSpec gone;
  const Status unread = LoadSpec("gone.yaml", gone);
  ASSERT_FALSE(unread);
  EXPECT_EQ(unread.error().Message, "Asset profile/gone.yaml not found");
}

// Profiles read through another store are decoded from their text, even under a prepared name.
TEST(LoadSpec, OtherAssetsAreReadAsText) {
  class OneProfile final : public AssetReader {
   public:
    Result<std::string> Asset(std::string_view name) const override {
      if (name != "profile/apple2e-en.yaml") return Fail("no such asset");
      return std::string("name: Own\nid: own\nlayers: [{id: TEXT, type: 2, format: 19}]\n");
    }
    Result<std::vector<std::string>> AssetDir(std::string_view) const override {
      return std::vector<std::string>{"apple2e-en.yaml"};
    }
  } own;
  MachineSpec spec;
  ASSERT_TRUE(LoadSpec("apple2e-en.yaml", spec, own));
  EXPECT_EQ(spec.Name, "Own");
  EXPECT_EQ(spec.ID, "own");
  ASSERT_EQ(spec.Layers.size(), 1u);
  EXPECT_EQ(spec.Layers[0]->Format, types::LF_TEXT_LINEAR_WIDE);
  EXPECT_TRUE(spec.Sonnetide.empty());
}

// The profile text decodes as the tree yaml-cpp's own loader makes of it: to the same record, or
// to the same error.
TEST(DecodeSpec, TextDecodesAsTheYamlCppTree) {
  const auto profile = EmbeddedAssets().Asset("profile/apple2e-en.yaml");
  ASSERT_TRUE(profile) << profile.error().Message;
  const std::string cases[] = {
      *profile,
      "name: \"it's\" # a [note\nid: 'a \"b\" ''c'''\nfont: [x, {y: \"]\"}]\n",
      "id: X\nfont: a\"b\nname: it's \"plain\"\n",
      "name: \"two\n  lines\"\nid: |\n  block\n  text\nfont: >-\n  folded\n  text\n",
      "a: &x anchored\nname: *x\ncomponents: [{misc: {s: &m {k: [1, ~, '']}, t: *m}}]\n",
      "name: A\nname: B\n",
      "name: A\ncpu:\n  model: X\n  clocks: 0x10\nsortorder: bad\n",
      "name:\n  - not a text\n",
      "--- !machine\nlayers: [{id: A, format: 4, blocks: [{base: 1, size: 2}]}, ~, {}]\n",
  };
  for (const std::string& yaml : cases) {
    SCOPED_TRACE(yaml.substr(0, 60));
    MachineSpec fromText, fromTree;
    const Status a = DecodeSpec(yaml, fromText);
    const Status b = DecodeSpecTree(YAML::Load(yaml), fromTree);
    ASSERT_EQ(a.has_value(), b.has_value()) << (a ? b.error().Message : a.error().Message);
    if (!a) {
      EXPECT_EQ(a.error().Message, b.error().Message);
    }
    EXPECT_EQ(Dump(fromText), Dump(fromTree));
  }
  MachineSpec spec;
  ASSERT_TRUE(DecodeSpec(*profile, spec));
  EXPECT_EQ(spec.Layers.size(), 6u);
  EXPECT_EQ(spec.Sonnetide.size(), 64u);
}

}  // namespace
}  // namespace gq::hardware
