/*
 * Checks GetMachineList and LoadSpec, first on made-up assets and then on the embedded ones.
 * FakeAssets serves texts from a map of full paths, so a test chooses which profiles exist, which
 * cannot be read and whether the folder can be listed. The ShippedProfile tests use the default
 * reader and pin down the data of the real profile, so a change to that profile must be repeated
 * in their tables.
 */
#include "core/hardware/machine_list.h"

#include <gtest/gtest.h>

#include <map>

#include "core/hardware/machine_spec.h"
#include "core/types/screen/layer_spec.h"

namespace gq::hardware {
namespace {

// Files by path; a path mapped to nullopt is listed but cannot be read.
class FakeAssets final : public AssetReader {
 public:
  // The map is ordered by path, which makes the listing alphabetical and independent of the order
  // in which a test adds its files.
  std::map<std::string, std::optional<std::string>> files;
  bool listable = true;

  Result<std::string> Asset(std::string_view name) const override {
    const auto it = files.find(std::string(name));
    if (it == files.end() || !it->second)
      return Fail(std::string("cannot read ") + std::string(name));
    return *it->second;
  }
  Result<std::vector<std::string>> AssetDir(std::string_view folder) const override {
    if (!listable || folder != "profile") return Fail("cannot list");
    std::vector<std::string> names;
    // sizeof counts the closing zero, so 8 characters are cut and "profile/a.yaml" becomes
    // "a.yaml". Listed paths must carry that prefix; the LoadSpec test also holds a bare "m.yaml"
    // but does not list the folder.
    for (const auto& [path, bytes] : files) names.push_back(path.substr(sizeof("profile/") - 1));
    return names;
  }
};

TEST(GetMachineList, SortsDecodableProfilesByOrder) {
  FakeAssets assets;
  // Only a, b and c should survive. d is not valid YAML, e parses but its order is not a number, f
  // cannot be read, and g and h do not end in ".yaml". c has no order and counts as 0, which puts
  // it between -1 and 5.
  assets.files = {
      {"profile/a.yaml", "name: Late\nsortorder: 5"},
      {"profile/b.yaml", "name: Early\nsortorder: -1"},
      {"profile/c.yaml", "name: Unordered"},
      {"profile/d.yaml", "name: [broken"},
      {"profile/e.yaml", "sortorder: zero"},
      {"profile/f.yaml", std::nullopt},
      {"profile/g.yml", "name: Wrong extension"},
      {"profile/h.yaml.bak", "name: Backup"},
  };
  EXPECT_EQ(GetMachineList(assets), (std::vector<MachineInfo>{
                                        {"Early", "b.yaml", -1},
                                        {"Unordered", "c.yaml", 0},
                                        {"Late", "a.yaml", 5},
                                    }));
  // The files are still in the map; only the listing fails now.
  assets.listable = false;
  EXPECT_TRUE(GetMachineList(assets).empty());
}

TEST(LoadSpec, ReadsFromTheProfileFolder) {
  FakeAssets assets;
  // The second file would be picked up if the folder prefix were left out, and the name "Outside"
  // would show it.
  assets.files = {{"profile/m.yaml", "name: M\nid: m"}, {"m.yaml", "name: Outside"}};
  MachineSpec spec;
  ASSERT_TRUE(LoadSpec("m.yaml", spec, assets));
  EXPECT_EQ(spec.Name, "M");

  // The record is reset, also when the asset cannot be read.
  spec.Font = "stale";
  const Status missing = LoadSpec("gone.yaml", spec, assets);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message, "cannot read profile/gone.yaml");
  EXPECT_EQ(spec.Name, "");
  EXPECT_EQ(spec.Font, "");
}

TEST(ShippedProfile, ListsAsTheOneMachine) {
  EXPECT_EQ(GetMachineList(),
            (std::vector<MachineInfo>{{"Apple //e Enhanced", "apple2e-en.yaml", 0}}));
  MachineSpec spec;
  // A name close to the shipped one must fail: the file name is matched in full.
  const Status st = LoadSpec("apple2e.yaml", spec);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message, "Asset profile/apple2e.yaml not found");
}

TEST(ShippedProfile, DeclaresTheMachine) {
  MachineSpec spec;
  const Status st = LoadSpec("apple2e-en.yaml", spec);
  ASSERT_TRUE(st) << st.error().Message;
  EXPECT_EQ(spec.Name, "Apple //e Enhanced");
  EXPECT_EQ(spec.ID, "apple2e-en");
  EXPECT_EQ(spec.SortOrder, 0);
  EXPECT_EQ(spec.Font, "fonts/teletext.yaml");
  EXPECT_EQ(spec.AuxFonts.size(), 5u);
  EXPECT_EQ(spec.CPU.Model, "65C02");
  EXPECT_EQ(spec.CPU.Clocks, 1020484);
  EXPECT_FALSE(spec.AltPassThrough);
  EXPECT_FALSE(spec.AllowDisklessBoot);
  EXPECT_FALSE(spec.CapsOnly);
  EXPECT_FALSE(spec.VideoTimings.Override);
  EXPECT_EQ(spec.VideoTimings.HorizCycles, 0);

  // Rows follow the order of the layers in the profile, not their Index, because the loop below
  // compares by position. Index alone does not tell layers apart: TEXT and VCTR both have 0 and
  // differ in type.
  const struct {
    const char* id;
    uint8_t index, type;
    types::LayerFormat format;
    uint8_t active;
    uint64_t base;
    int64_t words;
    uint16_t width, height;
  } layers[] = {
      {"TEXT", 0, 2, types::LF_TEXT_LINEAR_WIDE, 1, 0x400, 0x1400, 100, 48},
      {"TXT2", 2, 2, types::LF_TEXT_LINEAR_WIDE, 0, 0x3C000, 0x1400, 100, 48},
      {"MONI", 1, 2, types::LF_TEXT_LINEAR_WIDE, 0, 0x3E000, 0x1400, 100, 48},
      {"OOSD", 4, 2, types::LF_TEXT_LINEAR_WIDE, 0, 0x42000, 0x1400, 100, 48},
      {"CTRL", 3, 2, types::LF_TEXT_LINEAR_WIDE, 0, 0x40000, 0x1400, 100, 48},
      {"VCTR", 0, 1, types::LF_VECTOR, 0, 0x42000, 0x20000, 280, 192},
  };
  // Stops the test on a different count, since the loop indexes both lists up to the table's size.
  ASSERT_EQ(spec.Layers.size(), std::size(layers));
  for (std::size_t i = 0; i < std::size(layers); ++i) {
    const auto& want = layers[i];
    ASSERT_TRUE(spec.Layers[i]);
    const types::LayerSpec& got = *spec.Layers[i];
    EXPECT_EQ(got.ID, want.id);
    EXPECT_EQ(got.Index, want.index) << want.id;
    EXPECT_EQ(got.Type, want.type) << want.id;
    EXPECT_EQ(got.Format, want.format) << want.id;
    EXPECT_EQ(got.Active, want.active) << want.id;
    EXPECT_EQ(got.Base, want.base) << want.id;
    // Each layer is expected to have a single block, which starts at the layer's base.
    EXPECT_EQ(got.Blocks, (std::vector<types::LayerBlock>{{int64_t(want.base), want.words}}))
        << want.id;
    EXPECT_EQ(got.Width, want.width) << want.id;
    EXPECT_EQ(got.Height, want.height) << want.id;
    // The bounds include their last column and row: a layer of 100 by 48 runs from (0, 0) to (99,
    // 47).
    EXPECT_TRUE(got.Bounds.Equals({0, 0, uint16_t(want.width - 1), uint16_t(want.height - 1)}))
        << want.id;
    ASSERT_EQ(got.Palette.Size(), 16) << want.id;
    EXPECT_EQ(got.Palette.Get(0)->ToUintRGBA(), 0x000000FFu) << want.id;
    EXPECT_EQ(got.Palette.Get(15)->ToUintRGBA(), 0xFFFFFFFFu) << want.id;
  }

  ASSERT_EQ(spec.Sonnetide.size(), 64u);
  for (std::size_t i = 0; i < spec.Sonnetide.size(); ++i) {
    // The position in the list equals the port, which lets the checks below index Sonnetide by
    // port.
    EXPECT_EQ(spec.Sonnetide[i].Port, int(i)) << spec.Sonnetide[i].Name;
  }
  // The numbered families are sampled at both ends. Ports 17 to 31 are speaker1 to speaker15, 32
  // to 47 are tone0 to tone15 and 48 to 63 are noise0 to noise15, so a shift by one would show at
  // an edge.
  const struct {
    int port;
    const char* name;
    const char* inst;
  } voices[] = {
      {0, "tone", "WAVE=SAWTOOTH:VOLUME=1.0:ADSR=0,0,1,1"},
      {1, "beep", "WAVE=SQUARE:VOLUME=1.0:ADSR=0,0,100,1"},
      {2, "speaker", "WAVE=CUSTOM:VOLUME=1.0:ADSR=0,0,0,0"},
      {4, "musicr", "WAVE=CUSTOM:VOLUME=1.0:ADSR=0,0,0,0"},
      {5, "psgnoise0c0n0", "WAVE=NOISE:VOLUME=1.0:ADSR=0,0,1,1"},
      {6, "psgtones0c0v0", "WAVE=SQUARE:VOLUME=1.0:ADSR=0,0,1,1"},
      {16, "psgnoise0c1n2", "WAVE=NOISE:VOLUME=1.0:ADSR=0,0,1,1"},
      {17, "speaker1", "WAVE=CUSTOM:VOLUME=1.0:ADSR=0,0,0,0"},
      {31, "speaker15", "WAVE=CUSTOM:VOLUME=1.0:ADSR=0,0,0,0"},
      {32, "tone0", "WAVE=SAWTOOTH:VOLUME=1.0:ADSR=0,0,1,1"},
      {47, "tone15", "WAVE=SAWTOOTH:VOLUME=1.0:ADSR=0,0,1,1"},
      {48, "noise0", "WAVE=NOISE:VOLUME=1.0:ADSR=0,0,1,1"},
      {63, "noise15", "WAVE=NOISE:VOLUME=1.0:ADSR=0,0,1,1"},
  };
  for (const auto& v : voices) {
    EXPECT_EQ(spec.Sonnetide[v.port].Name, v.name);
    EXPECT_EQ(spec.Sonnetide[v.port].Inst, v.inst) << v.name;
  }
}

}  // namespace
}  // namespace gq::hardware
