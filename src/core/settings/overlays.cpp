/*
 * Keeps named overlays and stickers in two registries and turns the corners callers give into
 * rectangles in the placement space. Adding fills a new entry and then inserts it under the
 * registry's lock. The later setters look the entry up, let go of that lock and change the shared
 * configuration through its atomics or its separately locked position. An entry has no position
 * until it is placed, and failures come back as a Status with a fixed text.
 */
#include "core/settings/overlays.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace gq::settings {

namespace {

constexpr const char* kTooManyOverlays = "too many overlays";
constexpr const char* kTooManyStickers = "too many stickers";
// Stickers report a missing entry with the same text as overlays.
constexpr const char* kNoSuchOverlay = "no such overlay";

// W adds one to the difference of the edges, so a single point has width 1 and counts as placed; a
// null position or NaN corners do not.
bool PlacedRect(const OverlayPositionRef& position) {
  return position != nullptr && position->W() > 0;
}

// Toward zero, saturating; NaN gives 0.
int64_t TruncToInt64(double v) {
  if (std::isnan(v)) return 0;
  // As a double this constant is 2^63, the first value too large for int64_t, so >= stops it
  // before a cast that would be undefined.
  if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

template <class Ref, class Table>
std::vector<Ref> SortedByName(const Table& table) {
  std::vector<Ref> list;
  list.reserve(table.size());
  for (const auto& [name, entry] : table) list.push_back(entry);
  std::stable_sort(list.begin(), list.end(),
                   [](const Ref& a, const Ref& b) { return a->Name < b->Name; });
  return list;
}

template <class Ref, class Registry>
std::pair<Ref, bool> Find(Registry& registry, const std::string& name) {
  return registry.Read([&name](const auto& table) -> std::pair<Ref, bool> {
    const auto it = table.find(name);
    if (it == table.end()) return {nullptr, false};
    return {it->second, true};
  });
}

// Looks the overlay up, then applies f to it outside the registry's lock.
template <class F>
Status WithOverlay(const std::string& name, F&& f) {
  // This reference keeps the entry alive while f runs, even if another thread removes it from the
  // registry meanwhile; the change then reaches only those who still hold it.
  const auto [overlay, found] = GetOverlay(name);
  if (!found) return Fail(kNoSuchOverlay);
  f(*overlay);
  return {};
}

template <class F>
Status WithSticker(const std::string& name, F&& f) {
  const auto [sticker, found] = GetSticker(name);
  if (!found) return Fail(kNoSuchOverlay);
  f(*sticker);
  return {};
}

}  // namespace

// ---- OverlayPosition ----

float OverlayPosition::X() const { return X1 + (X2 - X1 + 1) * 0.5f; }
float OverlayPosition::Y() const { return Y1 + (Y2 - Y1 + 1) * 0.5f; }
float OverlayPosition::W() const { return X2 - X1 + 1; }
float OverlayPosition::H() const { return Y2 - Y1 + 1; }

// The shape leaves out the + 1 of W and H, so spans of 1600 by 900 count as exactly 16:9. A single
// point gives 0 / 0, a NaN that fails both comparisons and keeps the whole texture.
std::array<float, 4> OverlayPosition::TexCoords() const {
  constexpr float kWide = 16.0f / 9.0f;
  const float a = (X2 - X1) / (Y2 - Y1);
  if (a < kWide) {
    // Narrower than 16:9: e is cut from each side. A square gives 0.5 * (1 - 9/16) = 0.21875.
    const float e = 0.5f * (1 - a / kWide);
    return {e, 0, 1 - e, 1};
  }
  if (a > kWide) {
    // Wider than 16:9: f is cut from top and bottom. Spans of 320 by 90 give 0.25.
    const float f = 0.5f * (1 - kWide / a);
    return {0, f, 1, 1 - f};
  }
  return {0, 0, 1, 1};
}

OverlayPosition MakeOverlayPosition(float x1, float y1, float x2, float y2) {
  OverlayPosition p{PlacementWidth * x1, PlacementHeight * (1 - y1), PlacementWidth * x2,
                    PlacementHeight * (1 - y2)};
  if (p.X1 > p.X2) std::swap(p.X1, p.X2);
  // Turning y upside down reverses its order, so corners given from top to bottom arrive here with
  // Y1 above Y2 and need this swap.
  if (p.Y1 > p.Y2) std::swap(p.Y1, p.Y2);
  return p;
}

// ---- OverlayConfiguration ----

void OverlayConfiguration::SetPosition(float x1, float y1, float x2, float y2) {
  Position.Set(std::make_shared<const OverlayPosition>(MakeOverlayPosition(x1, y1, x2, y2)));
}

bool OverlayConfiguration::IsPlaced() const { return !Disabled && PlacedRect(Position.Get()); }

// Steps frameCount modulo FrameUpdate and renders when it returns to 0: with 3 the count goes 1,
// 2, 0, so the third call is true. While the overlay is disabled or FrameUpdate is 0, the count
// stands still.
bool OverlayConfiguration::ShouldRender() {
  // Loaded once, so that a concurrent change to 0 cannot slip in between the check and the
  // remainder.
  const int64_t every = FrameUpdate.load();
  if (every == 0 || Disabled) return false;
  // Wide arithmetic keeps count + 1 and the remainder by -1 defined for any stored count.
  const int64_t next =
      every == -1 ? 0
                  : static_cast<int64_t>((static_cast<__int128>(frameCount.load()) + 1) % every);
  frameCount.store(next);
  return next == 0;
}

int64_t OverlayConfiguration::Height() const { return OverlayHeight; }

int64_t OverlayConfiguration::Width() const {
  return TruncToInt64(static_cast<double>(OverlayHeight.load()) * OverlayAspect.load());
}

double OverlayConfiguration::Aspect() const { return OverlayAspect; }

void OverlayConfiguration::SetHeight(int64_t h) {
  if (OverlayHeight.exchange(h) != h) TextureResized = true;
}

void OverlayConfiguration::SetAspect(double a) {
  // != also holds when either side is NaN.
  if (OverlayAspect.exchange(a) != a) TextureResized = true;
}

bool OverlayConfiguration::NeedResize() const { return TextureResized; }
void OverlayConfiguration::SetNeedResize(bool b) { TextureResized = b; }
bool OverlayConfiguration::Transparent() const { return !Opaque; }
void OverlayConfiguration::SetTransparent(bool b) { Opaque = !b; }

// ---- StickerConfiguration ----

bool StickerConfiguration::ShouldRender() const { return !Disabled; }
void StickerConfiguration::SetTextureID(uint32_t id) { TextureID = id; }

void StickerConfiguration::SetPosition(float x1, float y1, float x2, float y2) {
  Position.Set(std::make_shared<const OverlayPosition>(MakeOverlayPosition(x1, y1, x2, y2)));
}

bool StickerConfiguration::IsPlaced() const { return !Disabled && PlacedRect(Position.Get()); }

// ---- Overlay registry ----

Status AddOverlay(const std::string& name, const std::string& turtle_name, std::any turtle) {
  // The entry is filled before the table holds it, because its name and turtle are read without a
  // lock once others can find it.
  auto overlay = std::make_shared<OverlayConfiguration>();
  overlay->Name = name;
  overlay->TurtleCamera = turtle_name;
  overlay->Turtle = std::move(turtle);
  // The size check and the insertion share one Update, so two threads cannot both take the last
  // free place.
  return VideoOverlays.Update([&](auto& table) -> Status {
    // Replacing an entry does not grow the registry, so a full one still takes it.
    if (static_cast<int64_t>(table.size()) >= MaxOverlays && !table.contains(name)) {
      return Fail(kTooManyOverlays);
    }
    // A replacement starts afresh, unplaced and with default settings, while holders of the old
    // configuration keep that one.
    table[name] = std::move(overlay);
    return {};
  });
}

Status PlaceOverlay(const std::string& name, float x1, float y1, float x2, float y2) {
  return WithOverlay(name, [&](OverlayConfiguration& o) { o.SetPosition(x1, y1, x2, y2); });
}

Status SetOverlayUpdate(const std::string& name, int64_t frames) {
  // The running count is kept, so a render can come early: with a count of 1, a change from 5 to 2
  // renders on the next call.
  return WithOverlay(name, [&](OverlayConfiguration& o) { o.FrameUpdate = frames; });
}

Status SetOverlayHeight(const std::string& name, int64_t height) {
  return WithOverlay(name, [&](OverlayConfiguration& o) { o.SetHeight(height); });
}

Status SetOverlayTransparent(const std::string& name, bool on) {
  return WithOverlay(name, [&](OverlayConfiguration& o) { o.SetTransparent(on); });
}

Status SetOverlayVisibility(const std::string& name, bool visible) {
  return WithOverlay(name, [&](OverlayConfiguration& o) { o.Disabled = !visible; });
}

std::pair<OverlayRef, bool> GetOverlay(const std::string& name) {
  return Find<OverlayRef>(VideoOverlays, name);
}

Status RemoveOverlay(const std::string& name) {
  return VideoOverlays.Update([&name](auto& table) -> Status {
    if (table.erase(name) == 0) return Fail(kNoSuchOverlay);
    return {};
  });
}

std::vector<OverlayRef> ListOverlays() {
  return VideoOverlays.Read([](const auto& table) { return SortedByName<OverlayRef>(table); });
}

// The old entries are released after the lock, so no holder's destructor runs under it.
void ClearOverlays() { (void)VideoOverlays.Exchange({}); }

int64_t CountOverlays() {
  return VideoOverlays.Read([](const auto& table) {
    int64_t count = 0;
    for (const auto& [name, overlay] : table) {
      // Takes the position's lock inside the registry's. The setters above hold just one of them
      // at a time, so the nesting cannot deadlock with them.
      if (overlay->Position.Get() != nullptr && !overlay->Disabled) ++count;
    }
    return count;
  });
}

void ForEachOverlay(const std::function<void(const OverlayRef&)>& f) {
  VideoOverlays.Read([&f](const auto& table) {
    for (const auto& [name, overlay] : table) {
      // Disabled overlays are passed as well, unlike in CountOverlays, so f has to check
      // visibility itself.
      if (overlay->Position.Get() != nullptr) f(overlay);
    }
  });
}

// ---- Sticker registry ----

Status AddSticker(const std::string& name, uint32_t texture_id) {
  auto sticker = std::make_shared<StickerConfiguration>();
  sticker->Name = name;
  sticker->TextureID = texture_id;
  return Stickers.Update([&](auto& table) -> Status {
    if (static_cast<int64_t>(table.size()) >= MaxStickers && !table.contains(name)) {
      return Fail(kTooManyStickers);
    }
    table[name] = std::move(sticker);
    return {};
  });
}

Status PlaceSticker(const std::string& name, float x1, float y1, float x2, float y2) {
  return WithSticker(name, [&](StickerConfiguration& s) { s.SetPosition(x1, y1, x2, y2); });
}

Status SetStickerVisibility(const std::string& name, bool visible) {
  return WithSticker(name, [&](StickerConfiguration& s) { s.Disabled = !visible; });
}

std::pair<StickerRef, bool> GetSticker(const std::string& name) {
  return Find<StickerRef>(Stickers, name);
}

Status RemoveSticker(const std::string& name) {
  return Stickers.Update([&name](auto& table) -> Status {
    if (table.erase(name) == 0) return Fail(kNoSuchOverlay);
    return {};
  });
}

std::vector<StickerRef> ListStickers() {
  return Stickers.Read([](const auto& table) { return SortedByName<StickerRef>(table); });
}

void ClearStickers() { (void)Stickers.Exchange({}); }

// f receives the table's own pointer by reference and must copy it to keep the sticker after the
// walk.
void ForEachSticker(const std::function<void(const StickerRef&)>& f) {
  Stickers.Read([&f](const auto& table) {
    for (const auto& [name, sticker] : table) f(sticker);
  });
}

}  // namespace gq::settings
