#pragma once
// Camera overlays and stickers: pictures drawn over the 3D view, kept in the registries
// VideoOverlays and Stickers (core/settings/scene.h).
//
// Callers place entries in normalised window coordinates (0 to 1, y = 0 at the top); positions
// are stored in a placement space CHEIGHT units high and 16:9 wide, y = 0 at the bottom.
//
// A configuration is shared by the registry, the Logo thread that changes it and the window
// thread that draws it. Everything that changes after the entry is added is atomic (the position
// is replaced whole), so the setters change it without the registry's lock. Name, TurtleCamera
// and Turtle are fixed when the entry is added; Object belongs to the window thread alone.

#include <any>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/errors/error.h"
#include "core/settings/locked.h"
#include "core/settings/scene.h"

namespace gq::settings {

// 960 × 16/9 as a 32-bit float.
inline constexpr float PlacementWidth = 1706.6666f;
inline constexpr float PlacementHeight = static_cast<float>(CHEIGHT);

// A rectangle in the placement space with X1 <= X2 and Y1 <= Y2.
struct OverlayPosition {
  float X1 = 0;
  float Y1 = 0;
  float X2 = 0;
  float Y2 = 0;

  // The centre.
  float X() const;
  float Y() const;
  // The size.
  float W() const;
  float H() const;
  // First u, first v, last u, last v that crop a 16:9 texture to this rectangle's shape.
  std::array<float, 4> TexCoords() const;
};

using OverlayPositionRef = std::shared_ptr<const OverlayPosition>;

// The position for normalised corners (x1, y1) and (x2, y2), corners ordered.
OverlayPosition MakeOverlayPosition(float x1, float y1, float x2, float y2);

struct OverlayConfiguration {
  std::string Name;
  std::string TurtleCamera;
  std::atomic<int64_t> FrameUpdate{2};  // render every n-th frame; 0 never
  std::atomic<int64_t> frameCount{0};
  std::any Object;  // the frame buffer holding the rendered view; window thread only
  std::any Turtle;  // the camera turtle given when the overlay was added
  std::atomic<bool> Disabled{false};
  Locked<OverlayPositionRef> Position;  // none until placed
  std::atomic<double> OverlayAspect{1};
  std::atomic<int64_t> OverlayHeight{384};
  std::atomic<bool> TextureResized{false};
  std::atomic<bool> Opaque{false};

  void SetPosition(float x1, float y1, float x2, float y2);
  bool IsPlaced() const;

  // Counts a frame; true on every FrameUpdate-th call. Meant for one caller thread.
  bool ShouldRender();
  int64_t Height() const;
  int64_t Width() const;
  double Aspect() const;
  void SetHeight(int64_t h);
  void SetAspect(double a);
  bool NeedResize() const;
  void SetNeedResize(bool b);
  bool Transparent() const;
  void SetTransparent(bool b);
};

struct StickerConfiguration {
  std::string Name;
  std::atomic<bool> Disabled{false};
  std::atomic<uint32_t> TextureID{0};
  Locked<OverlayPositionRef> Position;

  bool ShouldRender() const;
  void SetTextureID(uint32_t id);
  void SetPosition(float x1, float y1, float x2, float y2);
  bool IsPlaced() const;
};

using OverlayRef = std::shared_ptr<OverlayConfiguration>;
using StickerRef = std::shared_ptr<StickerConfiguration>;

// ---- Overlay registry ----

// Adds the overlay, replacing one of the same name; "too many overlays" when MaxOverlays other
// names are registered.
Status AddOverlay(const std::string& name, const std::string& turtle_name, std::any turtle);
Status PlaceOverlay(const std::string& name, float x1, float y1, float x2, float y2);
Status SetOverlayUpdate(const std::string& name, int64_t frames);
Status SetOverlayHeight(const std::string& name, int64_t height);
Status SetOverlayTransparent(const std::string& name, bool on);
Status SetOverlayVisibility(const std::string& name, bool visible);
std::pair<OverlayRef, bool> GetOverlay(const std::string& name);
Status RemoveOverlay(const std::string& name);
// Every overlay, sorted by name in byte order.
std::vector<OverlayRef> ListOverlays();
void ClearOverlays();
// The overlays that have a position and are not disabled.
int64_t CountOverlays();
// Calls f with every overlay that has a position, under the registry's read lock: f must not
// add, remove or clear overlays.
void ForEachOverlay(const std::function<void(const OverlayRef&)>& f);

// ---- Sticker registry ----

// Adds the sticker, replacing one of the same name; "too many stickers" when MaxStickers other
// names are registered.
Status AddSticker(const std::string& name, uint32_t texture_id);
Status PlaceSticker(const std::string& name, float x1, float y1, float x2, float y2);
Status SetStickerVisibility(const std::string& name, bool visible);
std::pair<StickerRef, bool> GetSticker(const std::string& name);
Status RemoveSticker(const std::string& name);
std::vector<StickerRef> ListStickers();
void ClearStickers();
// Calls f with every sticker, placed or not, under the registry's lock: f must not add, remove
// or clear stickers.
void ForEachSticker(const std::function<void(const StickerRef&)>& f);

}  // namespace gq::settings
