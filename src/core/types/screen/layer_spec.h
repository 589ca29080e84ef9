#pragma once
// Display layers as a machine profile declares them (LayerSpec) and as the rest of the system
// works on them (LayerSpecMapped).
//
// A LayerSpec is a plain value. A LayerSpecMapped is shared by the slot's threads, which change it,
// and the window thread, which reads it every frame: its fields sit behind one mutex of its own,
// and its palette (owned, never replaced) behind the palette's own mutex. Neither lock is held
// while the other is taken, and no lock is held while a bus message is sent.
//
// Palette entries are colour records shared by reference: after PopulateFromSpec the live palette
// holds the very records of the LayerSpec's palette, and GetPalette hands out the same records.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors/error.h"
#include "core/types/screen/video_palette.h"

namespace gq::memory {
class MemoryMap;
}  // namespace gq::memory

namespace gq::hires {
class HGRControllable;
}  // namespace gq::hires

namespace gq::types {

class TextBuffer;
class WideTextBuffer;
class VectorBuffer;
class CubeScreen;

inline constexpr int MAXLAYER = 16;
inline constexpr int KELBRIN_MAX_HUD_LAYERS = 16;
inline constexpr int KELBRIN_MAX_GFX_LAYERS = 16;
inline constexpr int64_t KELBRIN_HUD_BASE = 761707;
inline constexpr int64_t KELBRIN_GFX_BASE = 765803;
inline constexpr int64_t KELBRIN_LAYERSPEC_SIZE = 256;
inline constexpr uint8_t MtLayerSpec = 23;

// Layer kinds (LayerSpec.Type).
inline constexpr uint8_t LayerKindText = 0;      // HUD layer over an 80-column TextBuffer
inline constexpr uint8_t LayerKindGraphics = 1;  // graphics layer
inline constexpr uint8_t LayerKindWideText = 2;  // HUD layer over a WideTextBuffer

enum LayerFormat : uint8_t {
  LF_TEXT_LINEAR = 0,
  LF_TEXT_WOZ = 1,
  LF_LOWRES_LINEAR = 2,
  LF_LOWRES_WOZ = 3,
  LF_HGR_LINEAR = 4,
  LF_HGR_WOZ = 5,
  LF_HGR_X = 6,
  LF_VECTOR = 7,
  LF_DHGR_WOZ = 8,
  LF_CUBE_PACKED = 9,
  LF_BBC_2COL_LINEAR = 10,
  LF_BBC_4COL_LINEAR = 11,
  LF_BBC_8COL_LINEAR = 12,
  LF_BBC_TELE_TEXT = 13,
  LF_SUPER_HIRES = 16,
  LF_SPECTRUM_0 = 17,
  LF_TEXT_LINEAR_WIDE = 19,
  LF_MIXED_MODE = 24,
};

enum LayerSubFormat : uint8_t {
  LSF_FREEFORM = 0,
  LSF_FIXED_80_48 = 1,
  LSF_FIXED_80_24 = 2,
  LSF_FIXED_40_24 = 3,
  LSF_FIXED_40_48 = 4,
  LSF_COLOR_LAYER = 10,
  LSF_SINGLE_LAYER = 11,
  LSF_GREY_LAYER = 12,
  LSF_GREEN_LAYER = 13,
  LSF_AMBER_LAYER = 14,
  LSF_VOXELS = 15,
};

// Display names; values without a name give "Custom buffer" and "Unknown".
std::string_view String(LayerFormat format);
std::string_view String(LayerSubFormat subformat);

// A layer's visible bounds, all inclusive.
struct LayerRect {
  uint16_t X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;

  bool Contains(uint16_t x, uint16_t y) const { return X0 <= x && x <= X1 && Y0 <= y && y <= Y1; }
  bool Equals(const LayerRect& other) const {
    return X0 == other.X0 && Y0 == other.Y0 && X1 == other.X1 && Y1 == other.Y1;
  }
  // Eight bytes, little-endian.
  std::vector<uint8_t> MarshalBinary() const;
  Status UnmarshalBinary(std::span<const uint8_t> bytes);
};

struct LayerPos {
  int16_t X = 0, Y = 0, Z = 0;

  // Six bytes, little-endian.
  std::vector<uint8_t> MarshalBinary() const;
  Status UnmarshalBinary(std::span<const uint8_t> bytes);
};

// A memory area of a layer: first word address and number of words.
struct LayerBlock {
  int64_t Base = 0;
  int64_t Size = 0;
  bool operator==(const LayerBlock&) const = default;
};

// A layer as the machine profile declares it; the machine slot fills in the control references.
struct LayerSpec {
  LayerFormat Format = LF_TEXT_LINEAR;
  uint8_t Index = 0;
  uint8_t Type = 0;
  std::string ID;
  uint8_t Active = 0;
  uint64_t Base = 0;
  std::vector<LayerBlock> Blocks;
  uint16_t Width = 0, Height = 0;
  uint16_t VirtualWidth = 0, VirtualHeight = 0;
  LayerRect Bounds;
  LayerPos Pos;
  VideoPalette Palette;
  std::shared_ptr<TextBuffer> Control;
  std::shared_ptr<WideTextBuffer> ControlWide;
  std::shared_ptr<VectorBuffer> VControl;
  std::shared_ptr<hires::HGRControllable> HControl;
  std::shared_ptr<CubeScreen> CubeControl;

  std::string String() const;
  std::string StringWithoutActive() const;
  // Compare the text forms: index, name, format name, base, kind, size, palette and bounds.
  bool Equals(const LayerSpec& other) const;
  bool EqualsExceptActive(const LayerSpec& other) const;

  // The compact form: tag 23, the header fields, the first four bytes of ID padded with spaces,
  // then the palette. The record itself is not changed.
  std::vector<uint8_t> MarshalBinary() const;
  // Fails with "not a LayerSpec", "not enough data" or the palette's own error; on failure the
  // record is unchanged. Blocks, the upper bits of Base and the controls are not in the form.
  Status UnmarshalBinary(std::span<const uint8_t> bytes);

  // Nothing is kept in machine memory: these only check that the compact form would fit.
  Status WriteToMemory(const std::shared_ptr<memory::MemoryMap>& mm, int64_t globalBase) const;
  Status ReadFromMemory(const std::shared_ptr<memory::MemoryMap>& mm, int64_t globalBase);
};

// Where a layer's bounds changes go in the browser build: bus message SetVisibleBounds (180) to
// slot 0 with a VisibleBoundsRequest. It is used only while the WASM setting is on.
class VisibleBoundsSender {
 public:
  virtual ~VisibleBoundsSender() = default;
  virtual void SendVisibleBounds(const std::string& name, uint16_t x0, uint16_t y0, uint16_t x1,
                                 uint16_t y1) = 0;
};

// A count that moves whenever the answer of a lookup of a slot's layer by identifier may change:
// a layer's identifier or wide text screen is set (LayerSpecMapped does this itself), or a slot's
// list of layers is replaced or a slot made or dropped (their owners call BumpLayerGeneration). A
// lookup kept with the count read before it was made holds while the count stays. Never 0.
uint64_t LayerGeneration();
void BumpLayerGeneration();

// The live description of one display layer of a slot.
class LayerSpecMapped {
 public:
  LayerSpecMapped(std::shared_ptr<memory::MemoryMap> mm, int slotIndex, int64_t base,
                  std::shared_ptr<VisibleBoundsSender> boundsSender);
  LayerSpecMapped(const LayerSpecMapped&) = delete;
  LayerSpecMapped& operator=(const LayerSpecMapped&) = delete;

  const int Index;     // the slot that owns the layer
  const int64_t Base;  // word address of the description area, modulo 2^20
  const std::shared_ptr<memory::MemoryMap> Mm;

  // (Re)fills the record from a spec: identity fields only when name or format differ; palette
  // and controls always; then raises dirty.
  void PopulateFromSpec(const LayerSpec& spec);

  std::shared_ptr<TextBuffer> GetControl() const;
  void SetControl(std::shared_ptr<TextBuffer> control);
  std::shared_ptr<WideTextBuffer> GetControlWide() const;
  void SetControlWide(std::shared_ptr<WideTextBuffer> control);
  std::shared_ptr<VectorBuffer> GetVControl() const;
  void SetVControl(std::shared_ptr<VectorBuffer> control);
  std::shared_ptr<hires::HGRControllable> GetHControl() const;
  void SetHControl(std::shared_ptr<hires::HGRControllable> control);
  std::shared_ptr<CubeScreen> GetCubeControl() const;
  void SetCubeControl(std::shared_ptr<CubeScreen> control);

  uint8_t GetIndex() const;
  void SetIndex(uint8_t index);
  std::string GetID() const;
  // GetID() == value, without a copy of the identifier.
  bool HasID(std::string_view value) const;
  void SetID(std::string id);
  bool GetActive() const;
  void SetActive(bool active);
  bool GetMono() const;
  void SetMono(bool mono);
  bool GetDirty() const;
  void SetDirty(bool dirty);
  bool GetRefresh() const;
  void SetRefresh(bool refresh);
  bool GetRaster() const;
  void SetRaster(bool raster);
  uint64_t GetKind() const;
  void SetKind(uint64_t kind);
  LayerFormat GetFormat() const;
  void SetFormat(LayerFormat format);
  LayerSubFormat GetSubFormat() const;
  void SetSubFormat(LayerSubFormat subformat);
  uint16_t GetWidth() const;
  void SetWidth(uint16_t width);
  uint16_t GetHeight() const;
  void SetHeight(uint16_t height);
  std::array<double, 3> GetPos() const;
  void SetPos(double x, double y, double z);

  // (x0, y0, x1, y1).
  std::array<uint16_t, 4> GetBounds() const;
  LayerRect GetBoundsRect() const;
  // Stores the bounds; in the browser build also announces them on the bus.
  void SetBounds(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1);

  int GetNumBlocks() const;
  // Cuts the list to n, or appends empty blocks up to n.
  void SetNumBlocks(int n);
  // Only blocks 0-3 are addressable; others read (0, 0) and ignore writes.
  std::pair<int64_t, int64_t> GetBlock(int b) const;
  void SetBlock(int b, int64_t base, int64_t size);
  // Base of block 0, or 0 without blocks.
  int64_t GetBase() const;

  int GetPaletteSize() const;
  void SetPaletteSize(int n);
  std::shared_ptr<VideoColor> GetPaletteColor(int i) const;
  void SetPaletteColor(int i, std::shared_ptr<VideoColor> colour);
  // A palette value (fresh caches) holding the layer's own colour records.
  VideoPalette GetPalette() const;
  // Takes the given palette's records for the entries both palettes have; raises refresh.
  void SetPalette(const VideoPalette& palette);

  std::string String() const;

 private:
  // Stores the bounds; the caller holds mu_.
  void StoreBoundsLocked(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1);
  void AnnounceBounds(const std::string& name, uint16_t x0, uint16_t y0, uint16_t x1,
                      uint16_t y1) const;

  const std::shared_ptr<VisibleBoundsSender> boundsSender_;
  const std::shared_ptr<VideoPalette> palette;

  mutable std::mutex mu_;
  std::shared_ptr<TextBuffer> Control;
  std::shared_ptr<WideTextBuffer> ControlWide;
  std::shared_ptr<VectorBuffer> VControl;
  std::shared_ptr<hires::HGRControllable> HControl;
  std::shared_ptr<CubeScreen> CubeControl;
  uint8_t index = 0;
  std::string id;
  bool active = false;
  bool mono = false;
  bool dirty = false;
  bool refresh = false;
  bool raster = false;
  uint64_t kind = 0;
  LayerFormat format = LF_TEXT_LINEAR;
  LayerSubFormat subformat = LSF_FREEFORM;
  std::vector<LayerBlock> blocks;
  uint16_t width = 0, height = 0;
  uint16_t boundsX0 = 0, boundsY0 = 0, boundsX1 = 0, boundsY1 = 0;
  double posx = 0, posy = 0, posz = 0;
};

// Builds the live description of a declared layer. The bounds sender may be null (nothing is
// announced then).
std::shared_ptr<LayerSpecMapped> NewLayerSpecMapped(
    std::shared_ptr<memory::MemoryMap> mm, const LayerSpec& spec, int slotIndex, int64_t base,
    std::shared_ptr<VisibleBoundsSender> boundsSender = nullptr);

}  // namespace gq::types
