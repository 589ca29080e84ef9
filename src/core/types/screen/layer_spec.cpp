#include "core/types/screen/layer_spec.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>

#include "core/settings/settings.h"

namespace gq::types {

namespace {

std::atomic<uint64_t> layerGeneration{1};

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

uint16_t GetU16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) {
  out.insert(out.end(), more.begin(), more.end());
}

std::string SpecText(const LayerSpec& s, bool withActive) {
  const std::string active = withActive ? fmt::format("Active: {}, ", int{s.Active}) : "";
  return fmt::format(
      "Index: {}, Id: {}, Format: {} (@ ${:05x}), Type: {}, {}Width: {}, Height: {}, "
      "Palette: {} colors [{}], Bounds(Top-Left: {}, {}, Bot-Right: {}, {})",
      int{s.Index}, s.ID, String(s.Format), s.Base, int{s.Type}, active, s.Width, s.Height,
      s.Palette.Size(), s.Palette.String(), s.Bounds.X0, s.Bounds.Y0, s.Bounds.X1, s.Bounds.Y1);
}

}  // namespace

std::string_view String(LayerFormat format) {
  switch (format) {
    case LF_TEXT_LINEAR:
      return "Linear TextBuffer";
    case LF_TEXT_WOZ:
      return "Brastel TextBuffer";
    case LF_LOWRES_LINEAR:
      return "Linear Lowres buffer";
    case LF_LOWRES_WOZ:
      return "Brastel Lowres buffer";
    case LF_HGR_LINEAR:
      return "Linear Hires buffer";
    case LF_HGR_WOZ:
      return "Brastel Hires buffer";
    case LF_HGR_X:
      return "Linear Xtended Hires buffer";
    case LF_VECTOR:
      return "Vector Graphics buffer";
    case LF_DHGR_WOZ:
      return "Brastel Double-Hires buffer";
    case LF_CUBE_PACKED:
      return "3D cube buffer";
    case LF_BBC_2COL_LINEAR:
      return "BBC Micro 2 color framebuffer";
    case LF_BBC_4COL_LINEAR:
      return "BBC Micro 4 color framebuffer";
    case LF_BBC_8COL_LINEAR:
      return "BBC Micro 8 color framebuffer";
    case LF_BBC_TELE_TEXT:
      return "BBC Micro Teletext buffer";
    case LF_SUPER_HIRES:
      return "Apple Super HiRES";
    case LF_SPECTRUM_0:
      return "ZX Spectrum 256x192 15 color";
    case LF_MIXED_MODE:
      return "Apple Mixed Mode render 192 lines";
    default:
      return "Custom buffer";
  }
}

std::string_view String(LayerSubFormat subformat) {
  switch (subformat) {
    case LSF_FREEFORM:
      return "freeform";
    case LSF_FIXED_80_48:
      return "80x48 Apple";
    case LSF_FIXED_80_24:
      return "80x24 Apple";
    case LSF_FIXED_40_24:
      return "40x24 Apple";
    case LSF_FIXED_40_48:
      return "40x48 Apple";
    case LSF_SINGLE_LAYER:
      return "Raster";
    case LSF_VOXELS:
      return "Voxels";
    default:
      return "Unknown";
  }
}

// ---- LayerRect and LayerPos ----

std::vector<uint8_t> LayerRect::MarshalBinary() const {
  std::vector<uint8_t> out;
  out.reserve(8);
  for (uint16_t v : {X0, Y0, X1, Y1}) PutU16(out, v);
  return out;
}

Status LayerRect::UnmarshalBinary(std::span<const uint8_t> bytes) {
  if (bytes.size() < 8) return Fail("not enough data for LayerRect");
  X0 = GetU16(bytes, 0);
  Y0 = GetU16(bytes, 2);
  X1 = GetU16(bytes, 4);
  Y1 = GetU16(bytes, 6);
  return {};
}

std::vector<uint8_t> LayerPos::MarshalBinary() const {
  std::vector<uint8_t> out;
  out.reserve(6);
  for (int16_t v : {X, Y, Z}) PutU16(out, static_cast<uint16_t>(v));
  return out;
}

Status LayerPos::UnmarshalBinary(std::span<const uint8_t> bytes) {
  if (bytes.size() < 6) return Fail("not enough data for LayerPos");
  X = static_cast<int16_t>(GetU16(bytes, 0));
  Y = static_cast<int16_t>(GetU16(bytes, 2));
  Z = static_cast<int16_t>(GetU16(bytes, 4));
  return {};
}

// ---- LayerSpec ----

std::string LayerSpec::String() const { return SpecText(*this, true); }

std::string LayerSpec::StringWithoutActive() const { return SpecText(*this, false); }

bool LayerSpec::Equals(const LayerSpec& other) const { return String() == other.String(); }

bool LayerSpec::EqualsExceptActive(const LayerSpec& other) const {
  return StringWithoutActive() == other.StringWithoutActive();
}

std::vector<uint8_t> LayerSpec::MarshalBinary() const {
  std::vector<uint8_t> out = {MtLayerSpec, Format, Index, Type, Active};
  for (uint16_t v : {Width, Height, VirtualWidth, VirtualHeight}) PutU16(out, v);
  out.push_back(static_cast<uint8_t>(Base));
  out.push_back(static_cast<uint8_t>(Base >> 8));
  out.push_back(static_cast<uint8_t>(Base >> 16));
  Append(out, Pos.MarshalBinary());
  Append(out, Bounds.MarshalBinary());
  std::string name = ID.substr(0, 4);
  name.resize(4, ' ');
  out.insert(out.end(), name.begin(), name.end());
  Append(out, Palette.MarshalBinary());
  return out;
}

Status LayerSpec::UnmarshalBinary(std::span<const uint8_t> bytes) {
  if (bytes.empty() || bytes[0] != MtLayerSpec) return Fail("not a LayerSpec");
  if (bytes.size() < 34) return Fail("not enough data");
  VideoPalette palette;
  if (auto st = palette.UnmarshalBinary(bytes.subspan(34)); !st) return st;
  LayerPos pos;
  LayerRect bounds;
  if (auto st = pos.UnmarshalBinary(bytes.subspan(16, 6)); !st) return st;
  if (auto st = bounds.UnmarshalBinary(bytes.subspan(22, 8)); !st) return st;

  Format = static_cast<LayerFormat>(bytes[1]);
  Index = bytes[2];
  Type = bytes[3];
  Active = bytes[4];
  Width = GetU16(bytes, 5);
  Height = GetU16(bytes, 7);
  VirtualWidth = GetU16(bytes, 9);
  VirtualHeight = GetU16(bytes, 11);
  Base = uint64_t{bytes[13]} | (uint64_t{bytes[14]} << 8) | (uint64_t{bytes[15]} << 16);
  Pos = pos;
  Bounds = bounds;
  ID.assign(bytes.begin() + 30, bytes.begin() + 34);
  Palette = std::move(palette);
  return {};
}

Status LayerSpec::WriteToMemory(const std::shared_ptr<memory::MemoryMap>&, int64_t) const {
  if (static_cast<int64_t>(MarshalBinary().size()) > KELBRIN_LAYERSPEC_SIZE) {
    return Fail("LayerSpec seems bigger than limit");
  }
  return {};
}

Status LayerSpec::ReadFromMemory(const std::shared_ptr<memory::MemoryMap>&, int64_t) { return {}; }

// ---- LayerSpecMapped ----

LayerSpecMapped::LayerSpecMapped(std::shared_ptr<memory::MemoryMap> mm, int slotIndex, int64_t base,
                                 std::shared_ptr<VisibleBoundsSender> boundsSender)
    : Index(slotIndex),
      Base(((base % 1048576) + 1048576) % 1048576),
      Mm(std::move(mm)),
      boundsSender_(std::move(boundsSender)),
      palette(std::make_shared<VideoPalette>()) {}

std::shared_ptr<LayerSpecMapped> NewLayerSpecMapped(
    std::shared_ptr<memory::MemoryMap> mm, const LayerSpec& spec, int slotIndex, int64_t base,
    std::shared_ptr<VisibleBoundsSender> boundsSender) {
  auto layer =
      std::make_shared<LayerSpecMapped>(std::move(mm), slotIndex, base, std::move(boundsSender));
  layer->PopulateFromSpec(spec);
  return layer;
}

void LayerSpecMapped::PopulateFromSpec(const LayerSpec& spec) {
  bool announce = false;
  bool renamed = false;
  {
    std::lock_guard lock(mu_);
    if (spec.ID != id || spec.Format != format) {
      renamed = spec.ID != id;
      id = spec.ID;
      format = spec.Format;
      active = spec.Active == 1;
      index = spec.Index;
      width = spec.Width;
      height = spec.Height;
      kind = spec.Type;
      blocks.resize(spec.Blocks.size());
      StoreBoundsLocked(spec.Bounds.X0, spec.Bounds.Y0, spec.Bounds.X1, spec.Bounds.Y1);
      announce = true;
      for (size_t b = 0; b < spec.Blocks.size() && b < 4; b++) blocks[b] = spec.Blocks[b];
    }
  }
  if (renamed) BumpLayerGeneration();
  if (announce)
    AnnounceBounds(spec.ID, spec.Bounds.X0, spec.Bounds.Y0, spec.Bounds.X1, spec.Bounds.Y1);

  const auto records = spec.Palette.Entries();
  const size_t n = spec.ID == "VCTR" ? 64 : records.size();
  std::vector<std::shared_ptr<VideoColor>> live;
  live.reserve(n);
  for (size_t i = 0; i < n; i++) {
    live.push_back(i < records.size() ? records[i] : NewVideoColor(128, 128, 255, 255));
  }
  palette->Assign(std::move(live));

  std::lock_guard lock(mu_);
  HControl = spec.HControl;
  VControl = spec.VControl;
  Control = spec.Control;
  const bool newScreen = ControlWide != spec.ControlWide;
  ControlWide = spec.ControlWide;
  dirty = true;
  if (newScreen) BumpLayerGeneration();
}

std::shared_ptr<TextBuffer> LayerSpecMapped::GetControl() const {
  std::lock_guard lock(mu_);
  return Control;
}
void LayerSpecMapped::SetControl(std::shared_ptr<TextBuffer> control) {
  std::lock_guard lock(mu_);
  Control = std::move(control);
}
std::shared_ptr<WideTextBuffer> LayerSpecMapped::GetControlWide() const {
  std::lock_guard lock(mu_);
  return ControlWide;
}
void LayerSpecMapped::SetControlWide(std::shared_ptr<WideTextBuffer> control) {
  {
    std::lock_guard lock(mu_);
    ControlWide = std::move(control);
  }
  BumpLayerGeneration();
}
std::shared_ptr<VectorBuffer> LayerSpecMapped::GetVControl() const {
  std::lock_guard lock(mu_);
  return VControl;
}
void LayerSpecMapped::SetVControl(std::shared_ptr<VectorBuffer> control) {
  std::lock_guard lock(mu_);
  VControl = std::move(control);
}
std::shared_ptr<hires::HGRControllable> LayerSpecMapped::GetHControl() const {
  std::lock_guard lock(mu_);
  return HControl;
}
void LayerSpecMapped::SetHControl(std::shared_ptr<hires::HGRControllable> control) {
  std::lock_guard lock(mu_);
  HControl = std::move(control);
}
std::shared_ptr<CubeScreen> LayerSpecMapped::GetCubeControl() const {
  std::lock_guard lock(mu_);
  return CubeControl;
}
void LayerSpecMapped::SetCubeControl(std::shared_ptr<CubeScreen> control) {
  std::lock_guard lock(mu_);
  CubeControl = std::move(control);
}

// Plain accessors: one field each, read or replaced under the lock.
#define GQ_LAYER_ACCESSORS(Type, Name, field)   \
  Type LayerSpecMapped::Get##Name() const {     \
    std::lock_guard lock(mu_);                  \
    return field;                               \
  }                                             \
  void LayerSpecMapped::Set##Name(Type value) { \
    std::lock_guard lock(mu_);                  \
    field = value;                              \
  }

GQ_LAYER_ACCESSORS(uint8_t, Index, index)
GQ_LAYER_ACCESSORS(bool, Active, active)
GQ_LAYER_ACCESSORS(bool, Mono, mono)
GQ_LAYER_ACCESSORS(bool, Dirty, dirty)
GQ_LAYER_ACCESSORS(bool, Refresh, refresh)
GQ_LAYER_ACCESSORS(bool, Raster, raster)
GQ_LAYER_ACCESSORS(uint64_t, Kind, kind)
GQ_LAYER_ACCESSORS(LayerFormat, Format, format)
GQ_LAYER_ACCESSORS(LayerSubFormat, SubFormat, subformat)
GQ_LAYER_ACCESSORS(uint16_t, Width, width)
GQ_LAYER_ACCESSORS(uint16_t, Height, height)

#undef GQ_LAYER_ACCESSORS

uint64_t LayerGeneration() { return layerGeneration.load(std::memory_order_acquire); }
void BumpLayerGeneration() { layerGeneration.fetch_add(1, std::memory_order_acq_rel); }

std::string LayerSpecMapped::GetID() const {
  std::lock_guard lock(mu_);
  return id;
}

bool LayerSpecMapped::HasID(std::string_view value) const {
  std::lock_guard lock(mu_);
  return id == value;
}

void LayerSpecMapped::SetID(std::string value) {
  {
    std::lock_guard lock(mu_);
    id = std::move(value);
  }
  BumpLayerGeneration();
}

std::array<double, 3> LayerSpecMapped::GetPos() const {
  std::lock_guard lock(mu_);
  return {posx, posy, posz};
}

void LayerSpecMapped::SetPos(double x, double y, double z) {
  std::lock_guard lock(mu_);
  posx = x;
  posy = y;
  posz = z;
}

std::array<uint16_t, 4> LayerSpecMapped::GetBounds() const {
  std::lock_guard lock(mu_);
  return {boundsX0, boundsY0, boundsX1, boundsY1};
}

LayerRect LayerSpecMapped::GetBoundsRect() const {
  std::lock_guard lock(mu_);
  return {boundsX0, boundsY0, boundsX1, boundsY1};
}

void LayerSpecMapped::StoreBoundsLocked(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1) {
  boundsX0 = x0;
  boundsY0 = y0;
  boundsX1 = x1;
  boundsY1 = y1;
}

void LayerSpecMapped::SetBounds(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1) {
  std::string name;
  {
    std::lock_guard lock(mu_);
    StoreBoundsLocked(x0, y0, x1, y1);
    name = id;
  }
  AnnounceBounds(name, x0, y0, x1, y1);
}

void LayerSpecMapped::AnnounceBounds(const std::string& name, uint16_t x0, uint16_t y0, uint16_t x1,
                                     uint16_t y1) const {
  if (boundsSender_ && settings::WASM.load())
    boundsSender_->SendVisibleBounds(name, x0, y0, x1, y1);
}

int LayerSpecMapped::GetNumBlocks() const {
  std::lock_guard lock(mu_);
  return static_cast<int>(blocks.size());
}

void LayerSpecMapped::SetNumBlocks(int n) {
  std::lock_guard lock(mu_);
  blocks.resize(static_cast<size_t>(std::max(n, 0)));
}

std::pair<int64_t, int64_t> LayerSpecMapped::GetBlock(int b) const {
  std::lock_guard lock(mu_);
  if (b < 0 || b > 3 || static_cast<size_t>(b) >= blocks.size()) return {0, 0};
  return {blocks[b].Base, blocks[b].Size};
}

void LayerSpecMapped::SetBlock(int b, int64_t base, int64_t size) {
  std::lock_guard lock(mu_);
  if (b < 0 || b > 3 || static_cast<size_t>(b) >= blocks.size()) return;
  blocks[b] = {base, size};
}

int64_t LayerSpecMapped::GetBase() const {
  std::lock_guard lock(mu_);
  return blocks.empty() ? 0 : blocks[0].Base;
}

int LayerSpecMapped::GetPaletteSize() const { return palette->Size(); }

void LayerSpecMapped::SetPaletteSize(int n) { palette->SetSize(n); }

std::shared_ptr<VideoColor> LayerSpecMapped::GetPaletteColor(int i) const {
  if (i < 0) return nullptr;
  const auto entries = palette->Entries();
  if (static_cast<size_t>(i) >= entries.size()) return nullptr;
  return entries[i];
}

void LayerSpecMapped::SetPaletteColor(int i, std::shared_ptr<VideoColor> colour) {
  palette->SetColor(i, std::move(colour));
}

VideoPalette LayerSpecMapped::GetPalette() const { return VideoPalette(*palette); }

void LayerSpecMapped::SetPalette(const VideoPalette& given) {
  const auto records = given.Entries();
  const int n = std::min(static_cast<int>(records.size()), palette->Size());
  for (int i = 0; i < n; i++) palette->SetColor(i, records[i]);
  std::lock_guard lock(mu_);
  refresh = true;
}

std::string LayerSpecMapped::String() const {
  const int colours = palette->Size();
  std::lock_guard lock(mu_);
  return fmt::format(
      "Index: {}, Id: {}, Format: {} (@ ${:05x}), SubFormat: {}, Type: {}, Active: {}, Width: {}, "
      "Height: {}, Palette: {} colors, Bounds(Top-Left: {}, {}, Bot-Right: {}, {})",
      int{index}, id, types::String(format), blocks.empty() ? 0 : blocks[0].Base,
      types::String(subformat), kind, active, width, height, colours, boundsX0, boundsY0, boundsX1,
      boundsY1);
}

}  // namespace gq::types
