/*
 * Checks the plain LayerSpec with its byte and text forms, then the live LayerSpecMapped that is
 * filled from one. Most layer tests start from TextSpec, change a few fields and look at what
 * follows. Palette checks often compare pointers, because sharing the colour records is part of
 * the contract. The memory map is null throughout, so nothing here may depend on machine memory.
 * The browser setting is global, and WASMOn switches it for one scope. The last test runs a writer
 * thread against a reader.
 */
#include "core/types/screen/layer_spec.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/settings/settings.h"
#include "utils/testing/wait_until.h"

namespace gq::types {
namespace {

using Six = std::array<int, 6>;

// Turns a colour into plain integers so that two different records can be compared by value;
// comparing the pointers would ask whether they are the same record.
Six LayerFields(const VideoColor& c) {
  return {c.Red, c.Green, c.Blue, c.Alpha, c.Offset, c.Depth};
}

// A stand-in for a screen structure of a type this test cannot build; only its address is used.
template <class T>
std::shared_ptr<T> Opaque() {
  // The returned pointer shares ownership of the int but carries its address as a T. The int's own
  // deleter runs at the end, so T may stay an incomplete type. The result must never be
  // dereferenced.
  auto owner = std::make_shared<int>(0);
  return std::shared_ptr<T>(owner, reinterpret_cast<T*>(owner.get()));
}

// Makes n new records whose red values count up from seed: Colours(3, 40) gives 40, 41 and 42. Two
// calls never share a record, so a pointer match proves that the layer took over this very
// palette.
VideoPalette Colours(int n, uint8_t seed = 0) {
  VideoPalette p;
  for (int i = 0; i < n; i++) {
    p.Add(std::make_shared<VideoColor>(static_cast<uint8_t>(seed + i), 2, 3, 255, -1, 20));
  }
  return p;
}

// The common starting point. Each call builds its own palette records, so changing a colour in one
// spec leaves another untouched. Its format, 19, has no display name and prints as "Custom
// buffer", which the text and equality tests rely on.
LayerSpec TextSpec() {
  LayerSpec s;
  s.ID = "TEXT";
  s.Format = LF_TEXT_LINEAR_WIDE;
  s.Index = 0;
  s.Type = LayerKindWideText;
  s.Active = 1;
  s.Base = 0x400;
  s.Blocks = {{0x400, 0x1400}};
  s.Width = 100;
  s.Height = 48;
  s.VirtualWidth = 100;
  s.VirtualHeight = 48;
  s.Bounds = {0, 0, 99, 47};
  s.Pos = {1, -2, 3};
  s.Palette = Colours(2);
  return s;
}

// Resets the setting in the destructor, so it is off again even when a failed ASSERT leaves the
// test early. It sets false and does not restore an earlier value, so nesting two of these would
// switch the setting off too soon.
class WASMOn {
 public:
  WASMOn() { settings::WASM = true; }
  ~WASMOn() { settings::WASM = false; }
};

struct SentBounds {
  std::string name;
  std::array<uint16_t, 4> bounds;
  bool operator==(const SentBounds&) const = default;
};

// Keeps the announcements in the order of the calls. The list has no lock, so this belongs in
// tests that change the layer from one thread.
class FakeBoundsSender : public VisibleBoundsSender {
 public:
  void SendVisibleBounds(const std::string& name, uint16_t x0, uint16_t y0, uint16_t x1,
                         uint16_t y1) override {
    sent.push_back({name, {x0, y0, x1, y1}});
  }
  std::vector<SentBounds> sent;
};

// One number goes through both enums, so a row can have a name in one and none in the other: 15 is
// "Custom buffer" as a format but "Voxels" as a subformat. Numbers without an enumerator, such as
// 255, must give the fallback too.
TEST(LayerFormat, DisplayNames) {
  struct Case {
    uint8_t value;
    std::string_view format, subformat;
  };
  const std::vector<Case> cases = {
      {0, "Linear TextBuffer", "freeform"},
      {1, "Brastel TextBuffer", "80x48 Apple"},
      {4, "Linear Hires buffer", "40x48 Apple"},
      {7, "Vector Graphics buffer", "Unknown"},
      {9, "3D cube buffer", "Unknown"},
      {10, "BBC Micro 2 color framebuffer", "Unknown"},
      {11, "BBC Micro 4 color framebuffer", "Raster"},
      {13, "BBC Micro Teletext buffer", "Unknown"},
      {15, "Custom buffer", "Voxels"},
      {16, "Apple Super HiRES", "Unknown"},
      {17, "ZX Spectrum 256x192 15 color", "Unknown"},
      {19, "Custom buffer", "Unknown"},
      {24, "Apple Mixed Mode render 192 lines", "Unknown"},
      {255, "Custom buffer", "Unknown"},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(String(static_cast<LayerFormat>(tc.value)), tc.format) << int{tc.value};
    EXPECT_EQ(String(static_cast<LayerSubFormat>(tc.value)), tc.subformat) << int{tc.value};
  }
}

// Both corners count as inside. Each refused point lies one step past an edge on a single axis,
// such as x = 90 where X1 is 89.
TEST(LayerRect, ContainsIsInclusive) {
  const LayerRect r{10, 0, 89, 47};
  struct Case {
    uint16_t x, y;
    bool in;
  };
  const std::vector<Case> cases = {{89, 47, true}, {10, 0, true},   {90, 47, false},
                                   {9, 0, false},  {50, 48, false}, {50, 20, true}};
  for (const auto& tc : cases) EXPECT_EQ(r.Contains(tc.x, tc.y), tc.in) << tc.x << "," << tc.y;
  EXPECT_TRUE(r.Equals(LayerRect{10, 0, 89, 47}));
  EXPECT_FALSE(r.Equals(LayerRect{10, 0, 89, 46}));
}

// Low byte first: 0x0102 is written as 02 01, and -32768, which is 0x8000 in two's complement, as
// 00 80.
TEST(LayerRect, BinaryFormsOfRectAndPos) {
  const LayerRect r{0x0102, 3, 0xFFFF, 0x8000};
  const auto rb = r.MarshalBinary();
  EXPECT_EQ(rb, (std::vector<uint8_t>{0x02, 0x01, 3, 0, 0xFF, 0xFF, 0x00, 0x80}));
  LayerRect r2;
  // Extra bytes after the eight are accepted and ignored.
  auto longer = rb;
  longer.push_back(7);
  ASSERT_TRUE(r2.UnmarshalBinary(longer));
  EXPECT_TRUE(r2.Equals(r));
  // Seven bytes are one too few, and the record must keep all its old values, not take over the
  // three fields that were complete.
  LayerRect kept{1, 2, 3, 4};
  EXPECT_EQ(kept.UnmarshalBinary(std::span(rb).first(7)).error().Message,
            "not enough data for LayerRect");
  EXPECT_TRUE(kept.Equals(LayerRect{1, 2, 3, 4}));

  const LayerPos p{-1, 300, -32768};
  const auto pb = p.MarshalBinary();
  EXPECT_EQ(pb, (std::vector<uint8_t>{0xFF, 0xFF, 0x2C, 0x01, 0x00, 0x80}));
  LayerPos p2;
  ASSERT_TRUE(p2.UnmarshalBinary(pb));
  EXPECT_EQ(std::make_tuple(p2.X, p2.Y, p2.Z), std::make_tuple(-1, 300, -32768));
  EXPECT_EQ(p2.UnmarshalBinary(std::span(pb).first(5)).error().Message,
            "not enough data for LayerPos");
}

// The sizes add up to 35: 16 bytes of header, 6 of position, 8 of bounds, 4 of name and 1 for the
// empty palette.
TEST(LayerSpec, MarshalBinaryLayout) {
  LayerSpec s = TextSpec();
  // Needs more than the 24 bits the form has for Base. The bytes 67 45 23 are written, the leading
  // 1 is lost, and 0x234567 comes back.
  s.Base = 0x1234567;
  s.Palette = VideoPalette();
  const auto b = s.MarshalBinary();
  ASSERT_EQ(b.size(), 35u);
  // In order: tag, format, index, kind and active, one byte each; width, height and the two
  // virtual sizes, two bytes each; then three bytes of base.
  const std::vector<uint8_t> head = {23, 19,  0, 2,  1, 100,  0,    48,
                                     0,  100, 0, 48, 0, 0x67, 0x45, 0x23};
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 16), head);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 16, b.begin() + 22), s.Pos.MarshalBinary());
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 22, b.begin() + 30), s.Bounds.MarshalBinary());
  EXPECT_EQ(std::string(b.begin() + 30, b.begin() + 34), "TEXT");
  EXPECT_EQ(b[34], 0);

  LayerSpec back;
  ASSERT_TRUE(back.UnmarshalBinary(b));
  EXPECT_EQ(back.Base, 0x234567u);
  EXPECT_EQ(back.VirtualWidth, 100);
  EXPECT_EQ(back.Pos.Y, -2);
}

// Short names are filled up with spaces and long ones cut to four characters, but only in the
// bytes. A caller that marshals a layer must find its ID as it was, since the ID is what layers
// are told apart by.
TEST(LayerSpec, MarshalPadsTheNameWithoutChangingTheRecord) {
  struct Case {
    std::string id;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"AB", "AB  "}, {"", "    "}, {"TXT2", "TXT2"}, {"LONGNAM", "LONG"}};
  for (const auto& tc : cases) {
    LayerSpec s = TextSpec();
    s.ID = tc.id;
    const LayerSpec before = s;
    const auto b = s.MarshalBinary();
    EXPECT_EQ(std::string(b.begin() + 30, b.begin() + 34), tc.written);
    EXPECT_EQ(s.ID, tc.id);
    EXPECT_TRUE(s.Equals(before));
  }
}

// The text form covers most fields at once; position and virtual size are missing from it and are
// compared one by one. The values are chosen to survive: "TEXT" fills exactly four characters and
// 0x400 fits in 24 bits.
TEST(LayerSpec, BinaryRoundTripKeepsEveryField) {
  LayerSpec s = TextSpec();
  s.Palette = Colours(3, 40);
  s.Blocks = {{1, 2}, {3, 4}};
  LayerSpec back;
  back.Blocks = {{9, 9}};
  ASSERT_TRUE(back.UnmarshalBinary(s.MarshalBinary()));
  EXPECT_EQ(back.String(), s.String());
  EXPECT_EQ(back.VirtualWidth, s.VirtualWidth);
  EXPECT_EQ(back.VirtualHeight, s.VirtualHeight);
  EXPECT_EQ(std::make_tuple(back.Pos.X, back.Pos.Y, back.Pos.Z), std::make_tuple(1, -2, 3));
  EXPECT_EQ(back.Palette.MarshalBinary(), s.Palette.MarshalBinary());
  EXPECT_NE(back.Palette.Get(0), s.Palette.Get(0));           // decoded into new records
  EXPECT_EQ(back.Blocks, (std::vector<LayerBlock>{{9, 9}}));  // not part of the form
}

TEST(LayerSpec, UnmarshalErrorsLeaveTheRecordUnchanged) {
  LayerSpec good = TextSpec();
  const auto bytes = good.MarshalBinary();
  struct Case {
    const char* name;
    std::vector<uint8_t> input;
    std::string error;
  };
  std::vector<uint8_t> wrongTag = bytes;
  wrongTag[0] = 24;
  // These 34 bytes hold the whole fixed part but nothing of the palette, so the error is the
  // palette's own, with a capital N. One byte less and the record's own check answers first.
  std::vector<uint8_t> noPalette(bytes.begin(), bytes.begin() + 34);
  std::vector<uint8_t> shortPalette(bytes.begin(), bytes.begin() + 35 + 6);  // 2 colours, 1 given
  const std::vector<Case> cases = {
      {"empty", {}, "not a LayerSpec"},
      {"wrong tag", wrongTag, "not a LayerSpec"},
      {"33 bytes", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 33), "not enough data"},
      {"no palette", noPalette, "Not enough data"},
      {"short palette", shortPalette, "Not enough data"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // The target starts with values unlike those in the input, so a field written before the
    // failure would show in its text.
    LayerSpec target;
    target.ID = "KEEP";
    target.Width = 7;
    target.Palette = Colours(1, 200);
    const std::string before = target.String();
    const auto st = target.UnmarshalBinary(tc.input);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Message, tc.error);
    EXPECT_EQ(target.String(), before);
  }
}

// The base is padded to five hexadecimal digits, so 0x400 prints as 00400. A colour from
// NewVideoColor shows 0 for offset and depth.
TEST(LayerSpec, TextForms) {
  LayerSpec s = TextSpec();
  s.Palette = VideoPalette();
  s.Palette.Add(std::make_shared<VideoColor>(1, 2, 3, 4, -5, 6));
  s.Palette.Add(NewVideoColor(7, 8, 9, 10));
  EXPECT_EQ(s.String(),
            "Index: 0, Id: TEXT, Format: Custom buffer (@ $00400), Type: 2, Active: 1, Width: 100, "
            "Height: 48, Palette: 2 colors [RGBAOD(1,2,3,4,-5,6);RGBAOD(7,8,9,10,0,0)], "
            "Bounds(Top-Left: 0, 0, Bot-Right: 99, 47)");
  EXPECT_EQ(s.StringWithoutActive(),
            "Index: 0, Id: TEXT, Format: Custom buffer (@ $00400), Type: 2, Width: 100, "
            "Height: 48, Palette: 2 colors [RGBAOD(1,2,3,4,-5,6);RGBAOD(7,8,9,10,0,0)], "
            "Bounds(Top-Left: 0, 0, Bot-Right: 99, 47)");
}

// Whatever the text leaves out cannot make two specs differ, so a changed position, block list or
// virtual size still compares equal. Formats 19 and 20 are equal as well, since both print as
// "Custom buffer".
TEST(LayerSpec, EqualityComparesTheTextForms) {
  struct Case {
    const char* name;
    void (*change)(LayerSpec&);
    bool equals, exceptActive;
  };
  const std::vector<Case> cases = {
      {"active", [](LayerSpec& s) { s.Active = 0; }, false, true},
      {"position",
       [](LayerSpec& s) {
         s.Pos = {9, 9, 9};
       },
       true, true},
      {"unnamed formats", [](LayerSpec& s) { s.Format = static_cast<LayerFormat>(20); }, true,
       true},
      {"blocks and virtual size",
       [](LayerSpec& s) {
         s.Blocks.clear();
         s.VirtualWidth = 1;
       },
       true, true},
      {"colour depth",
       [](LayerSpec& s) {
         s.Palette = Colours(2);
         s.Palette.Get(1)->Depth = 1;
       },
       false, false},
      {"bounds", [](LayerSpec& s) { s.Bounds.Y1 = 46; }, false, false},
      {"name", [](LayerSpec& s) { s.ID = "TXT2"; }, false, false},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    const LayerSpec a = TextSpec();
    LayerSpec b = TextSpec();
    tc.change(b);
    EXPECT_EQ(a.Equals(b), tc.equals);
    EXPECT_EQ(a.EqualsExceptActive(b), tc.exceptActive);
  }
}

// The null map shows that neither call touches machine memory. The limit is 256 bytes: 36 colours
// take 34 + 1 + 216 = 251 and pass, while one more colour goes over it.
TEST(LayerSpec, WriteToMemoryOnlyChecksTheSize) {
  LayerSpec s = TextSpec();
  EXPECT_TRUE(s.WriteToMemory(nullptr, 0));
  s.Palette = Colours(37);  // 34 + 1 + 222 = 257 bytes
  EXPECT_EQ(s.WriteToMemory(nullptr, 0).error().Message, "LayerSpec seems bigger than limit");
  s.Palette = Colours(36);
  EXPECT_TRUE(s.WriteToMemory(nullptr, 0));
  const std::string before = s.String();
  EXPECT_TRUE(s.ReadFromMemory(nullptr, 0));
  EXPECT_EQ(s.String(), before);
}

TEST(LayerSpecMapped, NewFillsFromTheSpec) {
  LayerSpec s = TextSpec();
  s.Control = Opaque<TextBuffer>();
  s.ControlWide = Opaque<WideTextBuffer>();
  s.VControl = Opaque<VectorBuffer>();
  s.HControl = Opaque<hires::HGRControllable>();
  s.CubeControl = Opaque<CubeScreen>();
  // The two extra megawords must vanish, because the base is kept modulo 1048576: 2859627 becomes
  // 762475.
  auto layer = NewLayerSpecMapped(nullptr, s, 0, KELBRIN_HUD_BASE + 256 * 3 + 1048576 * 2);
  EXPECT_EQ(layer->Index, 0);
  EXPECT_EQ(layer->Base, KELBRIN_HUD_BASE + 256 * 3);
  EXPECT_EQ(layer->GetID(), "TEXT");
  EXPECT_EQ(layer->GetFormat(), LF_TEXT_LINEAR_WIDE);
  EXPECT_TRUE(layer->GetActive());
  EXPECT_EQ(layer->GetKind(), 2u);
  EXPECT_EQ(layer->GetWidth(), 100);
  EXPECT_EQ(layer->GetHeight(), 48);
  EXPECT_EQ(layer->GetBounds(), (std::array<uint16_t, 4>{0, 0, 99, 47}));
  EXPECT_TRUE(layer->GetBoundsRect().Equals(s.Bounds));
  EXPECT_EQ(layer->GetNumBlocks(), 1);
  EXPECT_EQ(layer->GetBlock(0), std::make_pair(int64_t{0x400}, int64_t{0x1400}));
  EXPECT_EQ(layer->GetBase(), 0x400);
  EXPECT_TRUE(layer->GetDirty());
  EXPECT_FALSE(layer->GetRefresh());
  EXPECT_FALSE(layer->GetMono());
  EXPECT_FALSE(layer->GetRaster());
  EXPECT_EQ(layer->GetSubFormat(), LSF_FREEFORM);
  EXPECT_EQ(layer->GetPos(), (std::array<double, 3>{0, 0, 0}));
  EXPECT_EQ(layer->GetControl(), s.Control);
  EXPECT_EQ(layer->GetControlWide(), s.ControlWide);
  EXPECT_EQ(layer->GetVControl(), s.VControl);
  EXPECT_EQ(layer->GetHControl(), s.HControl);
  EXPECT_EQ(layer->GetCubeControl(), nullptr);
  ASSERT_EQ(layer->GetPaletteSize(), 2);
  // Pointers are compared here: the layer holds the spec's own records, not copies. An index
  // outside the palette gives null.
  EXPECT_EQ(layer->GetPaletteColor(0), s.Palette.Get(0));
  EXPECT_EQ(layer->GetPaletteColor(1), s.Palette.Get(1));
  EXPECT_EQ(layer->GetPaletteColor(2), nullptr);
  EXPECT_EQ(layer->GetPaletteColor(-1), nullptr);
  EXPECT_EQ(layer->String(),
            "Index: 0, Id: TEXT, Format: Custom buffer (@ $00400), SubFormat: freeform, Type: 2, "
            "Active: true, Width: 100, Height: 48, Palette: 2 colors, "
            "Bounds(Top-Left: 0, 0, Bot-Right: 99, 47)");
}

// A vector layer gets 64 entries even though its spec has 16; the other 48 are filled with a fixed
// colour. The text layer takes exactly the size of its spec.
TEST(LayerSpecMapped, PaletteSizeFollowsTheSpec) {
  LayerSpec vector = TextSpec();
  vector.ID = "VCTR";
  vector.Format = LF_VECTOR;
  vector.Palette = Colours(16);
  auto layer = NewLayerSpecMapped(nullptr, vector, 0, KELBRIN_GFX_BASE);
  ASSERT_EQ(layer->GetPaletteSize(), 64);
  for (int i = 0; i < 16; i++) EXPECT_EQ(layer->GetPaletteColor(i), vector.Palette.Get(i));
  for (int i = 16; i < 64; i++) {
    EXPECT_EQ(LayerFields(*layer->GetPaletteColor(i)), (Six{128, 128, 255, 255, 0, 0})) << i;
  }
  // Each filler is a record of its own, so changing one entry does not recolour the others.
  EXPECT_NE(layer->GetPaletteColor(16), layer->GetPaletteColor(17));

  LayerSpec other = TextSpec();
  other.Palette = Colours(20);
  auto text = NewLayerSpecMapped(nullptr, other, 0, KELBRIN_HUD_BASE);
  EXPECT_EQ(text->GetPaletteSize(), 20);
  // Name and format stay the same here, yet the palette shrinks from 20 to 8, because it is taken
  // over on every call.
  other.Palette = Colours(8);
  text->PopulateFromSpec(other);
  EXPECT_EQ(text->GetPaletteSize(), 8);
  EXPECT_EQ(text->GetPaletteColor(7), other.Palette.Get(7));
}

// Name and format make up the identity. While both match, a new spec changes only the palette and
// controls, so bounds, activity and mono set at run time survive.
TEST(LayerSpecMapped, RepopulatingWithTheSameIdentityKeepsTheLayout) {
  auto layer = NewLayerSpecMapped(nullptr, TextSpec(), 0, KELBRIN_HUD_BASE);
  // Cleared first, so that the check further down proves PopulateFromSpec raised it again.
  layer->SetDirty(false);
  layer->SetActive(false);
  layer->SetBounds(1, 2, 3, 4);
  layer->SetMono(true);

  LayerSpec again = TextSpec();
  again.Width = 40;
  again.Index = 5;
  again.Blocks = {{7, 7}, {8, 8}};
  again.Palette = Colours(3, 90);
  again.Control = Opaque<TextBuffer>();
  layer->PopulateFromSpec(again);
  EXPECT_FALSE(layer->GetActive());
  EXPECT_EQ(layer->GetWidth(), 100);
  EXPECT_EQ(layer->GetIndex(), 0);
  EXPECT_EQ(layer->GetBounds(), (std::array<uint16_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(layer->GetNumBlocks(), 1);
  EXPECT_TRUE(layer->GetMono());
  EXPECT_EQ(layer->GetPaletteSize(), 3);
  EXPECT_EQ(layer->GetPaletteColor(0), again.Palette.Get(0));
  EXPECT_EQ(layer->GetControl(), again.Control);
  EXPECT_TRUE(layer->GetDirty());

  // A new name alone is enough to load the layout again: active returns to 1, the width becomes 40
  // and the bounds set by hand are replaced by the spec's.
  again.ID = "TXT2";
  layer->PopulateFromSpec(again);
  EXPECT_TRUE(layer->GetActive());
  EXPECT_EQ(layer->GetWidth(), 40);
  EXPECT_EQ(layer->GetIndex(), 5);
  EXPECT_EQ(layer->GetBounds(), (std::array<uint16_t, 4>{0, 0, 99, 47}));
  EXPECT_EQ(layer->GetNumBlocks(), 2);
  EXPECT_EQ(layer->GetBlock(1), std::make_pair(int64_t{8}, int64_t{8}));
}

TEST(LayerSpecMapped, OnlyTheFirstFourBlocksAreAddressable) {
  LayerSpec s = TextSpec();
  s.Blocks.clear();
  // Gives the blocks (100, 1) to (600, 6). All six are counted, but the last two cannot be read or
  // written through their index.
  for (int i = 1; i <= 6; i++) s.Blocks.push_back({i * 100, i});
  auto layer = NewLayerSpecMapped(nullptr, s, 0, 0);
  EXPECT_EQ(layer->GetNumBlocks(), 6);
  EXPECT_EQ(layer->GetBlock(3), std::make_pair(int64_t{400}, int64_t{4}));
  EXPECT_EQ(layer->GetBlock(4), std::make_pair(int64_t{0}, int64_t{0}));
  EXPECT_EQ(layer->GetBlock(-1), std::make_pair(int64_t{0}, int64_t{0}));
  layer->SetBlock(4, 5, 5);
  layer->SetBlock(2, 9, 9);
  EXPECT_EQ(layer->GetBlock(2), std::make_pair(int64_t{9}, int64_t{9}));

  layer->SetNumBlocks(2);
  EXPECT_EQ(layer->GetNumBlocks(), 2);
  EXPECT_EQ(layer->GetBlock(1), std::make_pair(int64_t{200}, int64_t{2}));
  // Block 2 held (9, 9) before the cut. Growing the list again must give an empty block, not the
  // old values.
  layer->SetNumBlocks(3);
  EXPECT_EQ(layer->GetBlock(2), std::make_pair(int64_t{0}, int64_t{0}));
  layer->SetNumBlocks(0);
  EXPECT_EQ(layer->GetBase(), 0);
  EXPECT_NE(layer->String().find("(@ $00000)"), std::string::npos);
}

TEST(LayerSpecMapped, PaletteRecordsAreShared) {
  LayerSpec s = TextSpec();
  s.Palette = Colours(4);
  auto layer = NewLayerSpecMapped(nullptr, s, 0, 0);

  // The palette value is new but its records are the layer's, so a write through it reaches the
  // layer and the spec at once. The layer does not notice such a write; refresh rises only when
  // SetPalette is called.
  VideoPalette view = layer->GetPalette();
  view.Get(2)->Red = 77;
  EXPECT_EQ(layer->GetPaletteColor(2)->Red, 77);
  EXPECT_EQ(s.Palette.Get(2)->Red, 77);
  EXPECT_FALSE(layer->GetRefresh());
  layer->SetPalette(view);
  EXPECT_TRUE(layer->GetRefresh());
  EXPECT_EQ(layer->GetPaletteColor(2), s.Palette.Get(2));

  // SetPalette never changes the size: of six colours the first four are taken. With the shorter
  // palette below, only entry 0 changes and the rest keep their records.
  VideoPalette longer = Colours(6, 100);
  layer->SetPalette(longer);
  EXPECT_EQ(layer->GetPaletteSize(), 4);
  for (int i = 0; i < 4; i++) EXPECT_EQ(layer->GetPaletteColor(i), longer.Get(i));

  VideoPalette shorter = Colours(1, 200);
  layer->SetPalette(shorter);
  EXPECT_EQ(layer->GetPaletteColor(0), shorter.Get(0));
  EXPECT_EQ(layer->GetPaletteColor(1), longer.Get(1));

  auto replacement = NewVideoColor(1, 1, 1, 1);
  layer->SetPaletteColor(3, replacement);
  // Index 4 is one past the end, so the call must neither store the colour nor grow the palette.
  layer->SetPaletteColor(4, replacement);
  EXPECT_EQ(layer->GetPaletteColor(3), replacement);
  EXPECT_EQ(layer->GetPaletteSize(), 4);
  layer->SetPaletteSize(5);
  EXPECT_EQ(LayerFields(*layer->GetPaletteColor(4)), (Six{15, 15, 15, 0, 0, 20}));
}

TEST(LayerSpecMapped, BoundsAreAnnouncedOnlyInTheBrowserBuild) {
  auto sender = std::make_shared<FakeBoundsSender>();
  auto layer = NewLayerSpecMapped(nullptr, TextSpec(), 0, 0, sender);
  layer->SetBounds(1, 2, 3, 4);
  EXPECT_TRUE(sender->sent.empty());
  EXPECT_EQ(layer->GetBounds(), (std::array<uint16_t, 4>{1, 2, 3, 4}));

  // The setting counts at the time of the change, not when the layer was made: this layer was
  // built while it was off and announces from here on.
  WASMOn on;
  layer->SetBounds(5, 6, 7, 8);
  LayerSpec renamed = TextSpec();
  renamed.ID = "MONI";
  layer->PopulateFromSpec(renamed);
  layer->PopulateFromSpec(renamed);  // same identity: no bounds change
  // The rename sends one message, already under the new name. The second call with the same
  // identity sends none.
  EXPECT_EQ(sender->sent,
            (std::vector<SentBounds>{{"TEXT", {5, 6, 7, 8}}, {"MONI", {0, 0, 99, 47}}}));

  // The setting is still on, so this covers a layer without a sender: the bounds are stored and
  // nothing is sent.
  auto silent = NewLayerSpecMapped(nullptr, TextSpec(), 0, 0);
  silent->SetBounds(1, 1, 1, 1);
  EXPECT_EQ(silent->GetBounds(), (std::array<uint16_t, 4>{1, 1, 1, 1}));
}

// Checks that each read sees a whole state while another thread keeps changing the layer's
// identity, palette and position.
TEST(LayerSpecMapped, WindowThreadReadsWhileTheSlotChangesIt) {
  LayerSpec a = TextSpec(), b = TextSpec();
  b.ID = "VCTR";
  b.Format = LF_VECTOR;
  auto layer = NewLayerSpecMapped(nullptr, a, 0, 0);
  std::atomic<bool> stop{false};
  std::atomic<int> written{0};
  std::jthread slot([&] {
    for (int i = 0; !stop.load(); i++) {
      // Alternates between the two identities, so every turn after the first refills the layout
      // and moves the palette between 64 and 2 entries. Entry 0 exists in both sizes.
      layer->PopulateFromSpec(i % 2 ? a : b);
      layer->SetPaletteColor(0, NewVideoColor(static_cast<uint8_t>(i), 0, 0, 255));
      layer->SetPos(i, i, i);
      written = i + 1;
    }
  });
  // Both sides take many turns, however slow the machine.
  const auto deadline = std::chrono::steady_clock::now() + utils::testing::kPatience;
  // Runs until both threads have done at least 500 turns; the deadline ends the loop if one of
  // them makes no progress.
  for (int reads = 0;
       (reads < 500 || written.load() < 500) && std::chrono::steady_clock::now() < deadline;
       ++reads) {
    const int n = layer->GetPaletteSize();
    // Any other size would mean the reader saw the palette halfway through a resize.
    EXPECT_TRUE(n == 2 || n == 64) << n;
    EXPECT_FALSE(layer->String().empty());
    layer->SetDirty(false);
    (void)layer->GetPalette().GetMatch(ColorRGBA{9, 9, 9, 255}.RGBA64(), true);
  }
  // The jthread joins when it goes out of scope, so without this store the test would never end.
  // For the same reason the loop uses EXPECT, since a failed ASSERT would return before reaching
  // this line.
  stop = true;
}

}  // namespace
}  // namespace gq::types
