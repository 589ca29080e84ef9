/*
 * Carries out text screen work for a slot by finding the wide text buffer of the selected HUD
 * layer and then changing its window, font, cursor or cells. The selected id is held once for the
 * process, and each thread remembers the last screen it found, checked by generation numbers so
 * that repeated printing avoids locks and layer lookups. Mode switches also change the layer's
 * bounds and turn the extended graphics pages off. Printed strings are decoded to code points here
 * and handed to the character output, while single characters go straight to the buffer.
 * Generations must be read before the lookup they vouch for.
 */
#include "core/hardware/apple2helpers/text_screen.h"

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "core/errors/error.h"
#include "core/hardware/apple2helpers/char_output.h"
#include "core/hardware/apple2helpers/lookup_internal.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/settings.h"
#include "core/settings/switches.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/screen/wide_text_buffer.h"
#include "utils/utf8.h"

namespace gq::apple2helpers {

namespace {

using types::WideTextBuffer;

// The selected text layer of the one slot; filled when the package starts. Every change moves
// the generation (under the lock), so that the print path and the screen lookups can keep a
// per-thread copy of the id and take the lock only after a change.
class SelectedLayer {
 public:
  // Returns a copy made under the lock, so the caller's string stays whole when another thread
  // selects a layer meanwhile.
  std::string Get() const {
    std::lock_guard lock(mutex_);
    return id_;
  }
  // The generation moves even when the id is the same: two calls take it from 1 to 3. That costs
  // each thread one refresh and does no harm.
  void Set(const std::string& id) {
    std::lock_guard lock(mutex_);
    id_ = id;
    generation_.fetch_add(1, std::memory_order_release);
  }
  // Moves on every Set; never 0.
  uint64_t Generation() const { return generation_.load(std::memory_order_acquire); }
  // The id as this thread last saw it, refreshed when it has changed since.
  const std::string& Current() const {
    struct Seen {
      uint64_t generation = 0;  // never a generation of the layer, which start at 1
      std::string id;
    };
    thread_local Seen seen;
    // The usual path is this one atomic load. Only a thread whose copy is out of date goes on to
    // take the lock.
    if (generation_.load(std::memory_order_acquire) != seen.generation) {
      std::lock_guard lock(mutex_);
      seen.id = id_;
      // Relaxed order is enough because Set changes the id and the number under this same lock, so
      // the two read here belong together.
      seen.generation = generation_.load(std::memory_order_relaxed);
    }
    // The reference is to this thread's own copy. A later call on the same thread may rewrite it,
    // so it should not be held across a selection.
    return seen.id;
  }

 private:
  mutable std::mutex mutex_;
  std::string id_ = "TEXT";
  std::atomic<uint64_t> generation_{1};
};

// One instance only: Current's per-thread copy belongs to it.
SelectedLayer textselect;

// Being noreturn, it lets callers use a pointer right after "if (!p) Stop(...)" with no further
// branch.
[[noreturn]] void Stop(const std::string& message) { throw gq::Abort(message); }

// The last screen this thread found by layer id, with the slot's layer generation read before the
// lookup: while the generation stays, GetHUDLayerByID and GetControlWide give the same screen, so
// it is handed out again without them. Only screens found are kept; a slot whose generation is 0
// keeps none. A screen found for the selected id also keeps the selection's generation read
// before the id: while that stays, the id is the same and is not compared again.
struct ScreenSeen {
  // Used only as an identity to compare with the caller's slot, never to reach the slot.
  const Interpretable* slot = nullptr;
  uint64_t generation = 0;
  std::string id;
  // A plain pointer that does not own the screen. It is good only while the generation above still
  // matches the slot's.
  WideTextBuffer* screen = nullptr;
  uint64_t selection = 0;  // 0 when the id was not the selected one
};
// One entry per thread, so a thread that alternates between two slots or two ids replaces it on
// each switch and looks up every time.
thread_local ScreenSeen screenSeen;

// The quickest test, comparing numbers and pointers but no string. An entry kept with selection 0
// never matches, since the selection's generations start at 1.
WideTextBuffer* KnownSelected(Interpretable& slot, uint64_t selection) {
  const ScreenSeen& seen = screenSeen;
  if (seen.slot != &slot || seen.screen == nullptr || seen.selection != selection) return nullptr;
  const uint64_t generation = slot.HUDLayerGeneration();
  if (generation == 0 || generation != seen.generation) return nullptr;
  return seen.screen;
}

// Matches on the id itself, so it also serves ids that are not selected. The string is compared
// last, after the cheaper checks.
WideTextBuffer* KnownScreen(Interpretable& slot, const std::string& id) {
  const ScreenSeen& seen = screenSeen;
  if (seen.slot != &slot || seen.screen == nullptr) return nullptr;
  const uint64_t generation = slot.HUDLayerGeneration();
  if (generation == 0 || generation != seen.generation || seen.id != id) return nullptr;
  return seen.screen;
}

// The generation has to be the one read before the lookup. If it was 7 and the layers changed to 8
// during the lookup, the entry is stored under 7 and the next call misses it, where storing 8
// would keep an old screen alive.
void KeepScreen(Interpretable& slot, const std::string& id, uint64_t generation,
                WideTextBuffer* screen, uint64_t selection) {
  // Leaves any earlier entry in place, which is still guarded by its own generation.
  if (generation == 0 || screen == nullptr) return;
  screenSeen.slot = &slot;
  screenSeen.generation = generation;
  screenSeen.id = id;
  screenSeen.screen = screen;
  screenSeen.selection = selection;
}

// KnownScreen for the selected id, read after the selection's generation.
WideTextBuffer* KnownScreenSelected(Interpretable& slot, const std::string& id,
                                    uint64_t selection) {
  WideTextBuffer* const known = KnownScreen(slot, id);
  // Stamps an entry that HUDScreen may have stored with 0, so that the next call is answered by
  // KnownSelected without comparing ids.
  if (known) screenSeen.selection = selection;
  return known;
}

constexpr int64_t kTextModeSwitch = 49241;

// The selected layer's screen, the layer looked up the interpreter's way.
WideTextBuffer& ByText(Interpretable& slot) { return TEXT(slot); }

// Second lookup style: GETHUD of the selected id, which must carry a wide text screen.
WideTextBuffer& Surface(Interpretable& slot) {
  // Read before the id on purpose. If another thread selects a layer in between, the newer id is
  // kept under the older number, and the next call compares the id again instead of trusting a
  // stale match.
  const uint64_t selection = textselect.Generation();
  if (WideTextBuffer* known = KnownSelected(slot, selection)) return *known;
  const std::string& id = textselect.Current();
  if (WideTextBuffer* known = KnownScreenSelected(slot, id, selection)) return *known;
  // Read before GETHUD, so a layer change during the lookup makes the kept entry miss.
  const uint64_t generation = slot.HUDLayerGeneration();
  const LayerPtr layer = GETHUD(slot, id);
  if (!layer) Stop("HUD Layer " + id + " not found");
  const auto screen = layer->GetControlWide();
  if (!screen) Stop("layer has a nil control surface");
  KeepScreen(slot, id, generation, screen.get(), selection);
  return *screen;
}

// Third lookup style: as the second, with the message of the character output.
WideTextBuffer& Expected(Interpretable& slot) {
  const uint64_t selection = textselect.Generation();
  if (WideTextBuffer* known = KnownSelected(slot, selection)) return *known;
  const std::string& id = textselect.Current();
  if (WideTextBuffer* known = KnownScreenSelected(slot, id, selection)) return *known;
  const uint64_t generation = slot.HUDLayerGeneration();
  const LayerPtr layer = GETHUD(slot, id);
  // The wording is fixed and names TEXT whatever id is selected, unlike the message in Surface.
  if (!layer) Stop("Expected layer id TEXT not found");
  const auto screen = layer->GetControlWide();
  if (!screen) Stop("layer has a nil control surface");
  KeepScreen(slot, id, generation, screen.get(), selection);
  return *screen;
}

// Corners are inclusive and are cut to 16 bits: -1 arrives as 65535 and 65536 as 0.
void SetBounds(const LayerPtr& layer, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  layer->SetBounds(static_cast<uint16_t>(x0), static_cast<uint16_t>(y0), static_cast<uint16_t>(x1),
                   static_cast<uint16_t>(y1));
}

// Checks the wide screen as well as the layer, which is why callers dereference GetControlWide
// without a test of their own.
LayerPtr SelectedOrStop(Interpretable& slot) {
  const std::string id = textselect.Get();
  const LayerPtr layer = GETHUD(slot, id);
  if (!layer) Stop("HUD Layer " + id + " not found");
  if (!layer->GetControlWide()) Stop("layer has a nil control surface");
  return layer;
}

// Both pages are switched off, so the split flag and the sizes play no part here. As a side
// effect, each page that exists also turns the text layer on and sets its bounds to 0,0 to 79,47.
void ResetExtendedGraphics(Interpretable& slot) {
  XGRLayerEnableCustom(slot, "XGR1", false, true, 280, 160);
  XGRLayerEnableCustom(slot, "XGR2", false, false, 280, 192);
}

// The shared steps of TEXT40, TEXT50, TEXT80 and TEXT100.
void TextMode(Interpretable& slot, int64_t x0, int64_t x1, types::TextSize font, bool wide) {
  // The layer is checked before anything is changed, so a missing one stops the switch with the
  // graphics pages untouched.
  const LayerPtr layer = SelectedOrStop(slot);
  WideTextBuffer& screen = *layer->GetControlWide();
  ResetExtendedGraphics(slot);
  // Word 49241 (0xC059) is a soft switch: reading it is the access the machine's memory hooks
  // act on, so the read stays though its value is not used.
  (void)slot.GetMemory(kTextModeSwitch);
  // Must follow ResetExtendedGraphics, which sets the text bounds to columns 0 to 79. With the
  // steps swapped, TEXT100 would lose its columns 80 to 99.
  SetBounds(layer, x0, 0, x1, 47);
  screen.SetSizeAndClear(font);
  if (wide) {
    screen.SwitchedInterleave();
    screen.AltChars();
  } else {
    screen.NormalInterleave();
    screen.NormalChars();
  }
  screen.FullRefresh();
}

int64_t HScale(const WideTextBuffer& screen) { return HorizontalScale(screen.Font.load()); }
int64_t VScale(const WideTextBuffer& screen) { return VerticalScale(screen.Font.load()); }

}  // namespace

namespace detail {
WideTextBuffer& ExpectedScreen(Interpretable& slot) { return Expected(slot); }
void SetSelectedID(const std::string& id) { textselect.Set(id); }
// Every slot maps to index 0, in keeping with the single selected id held above.
int SlotIndex(Interpretable&) { return 0; }
}  // namespace detail

// ---- Layer lookup and selection ----

LayerPtr GETHUD(Interpretable& slot, const std::string& id) {
  // Both the flag and the pointer must be good, so callers need to test only the returned pointer.
  auto [layer, ok] = slot.GetHUDLayerByID(id);
  if (ok && layer) return layer;
  if (settings::Verbose.load()) {
    std::fputs(fmt::format("HUD Layer {} not found in vm {}", id, slot.GetMemIndex()).c_str(),
               stdout);
  }
  return nullptr;
}

LayerPtr GETGFX(Interpretable& slot, const std::string& id) {
  auto [layer, ok] = slot.GetGFXLayerByID(id);
  if (ok && layer) return layer;
  if (settings::Verbose.load()) {
    std::fputs(fmt::format("GFX Layer {} not found in vm {}", id, slot.GetMemIndex()).c_str(),
               stdout);
  }
  return nullptr;
}

std::string SelectedHUDID(Interpretable&) { return textselect.Get(); }

LayerPtr GetSelectedHUD(Interpretable& slot) { return GETHUD(slot, textselect.Get()); }

// Asks the slot directly, so it prints no Verbose note, and it does not require the layer to have
// a wide text screen.
LayerPtr TEXTLAYER(Interpretable& slot) {
  auto [layer, ok] = slot.GetHUDLayerByID(textselect.Get());
  if (!ok || !layer) Stop("HUD Layer TEXT not found");
  return layer;
}

// A successful result never holds a null pointer: both cached paths return only non-null screens,
// and a missing control surface is turned into a failure. TEXT relies on this when it dereferences
// twice.
Result<WideTextBuffer*> FindTEXT(Interpretable& slot) {
  const uint64_t selection = textselect.Generation();
  if (WideTextBuffer* known = KnownSelected(slot, selection)) return known;
  const std::string& id = textselect.Current();
  if (WideTextBuffer* known = KnownScreenSelected(slot, id, selection)) return known;
  const uint64_t generation = slot.HUDLayerGeneration();
  auto [layer, ok] = slot.GetHUDLayerByID(id);
  if (!ok || !layer) return Fail("HUD Layer " + id + " not found");
  const auto screen = layer->GetControlWide();
  if (!screen) return Fail("HUD Layer " + id + " missing control interface");
  KeepScreen(slot, id, generation, screen.get(), selection);
  return screen.get();
}

WideTextBuffer* HUDScreen(Interpretable& slot, const std::string& id) {
  if (WideTextBuffer* known = KnownScreen(slot, id)) return known;
  const uint64_t generation = slot.HUDLayerGeneration();
  const LayerPtr layer = GETHUD(slot, id);
  if (!layer) return nullptr;
  const auto screen = layer->GetControlWide();
  // The selection is passed as 0 because this id need not be the selected one. KeepScreen ignores
  // a null screen, so a failed lookup is tried afresh next time.
  KeepScreen(slot, id, generation, screen.get(), 0);
  return screen.get();
}

WideTextBuffer& TEXT(Interpretable& slot) {
  auto screen = FindTEXT(slot);
  if (!screen) Stop(screen.error().Message);
  return **screen;
}

Status TrySelectHUD(Interpretable& slot, const std::string& id) {
  auto [current, ok] = slot.GetHUDLayerByID(textselect.Get());
  if (!ok || !current) return Fail("HUD Layer TEXT not found");
  auto [next, found] = slot.GetHUDLayerByID(id);
  if (!found || !next) return Fail("HUD Layer " + id + " not found");
  // Off comes before on so that selecting the layer already selected works: current and next are
  // then the same layer, and the reverse order would leave it inactive.
  current->SetActive(false);
  next->SetActive(true);
  textselect.Set(id);
  // Written once both flags are set, so the memory copy is not taken with neither layer active.
  slot.WriteLayersToMemory();
  return {};
}

void SelectHUD(Interpretable& slot, const std::string& id) {
  if (auto selected = TrySelectHUD(slot, id); !selected) Stop(selected.error().Message);
}

// Null entries in either layer set are skipped. The tables are snapshots and can be handed to
// SetActiveLayers later to put the flags back.
std::pair<LayerActiveTable, LayerActiveTable> GetActiveLayers(Interpretable& slot) {
  std::pair<LayerActiveTable, LayerActiveTable> tables;
  for (const auto& layer : slot.GetGFXLayerSet()) {
    if (layer) tables.first[layer->GetID()] = layer->GetActive();
  }
  for (const auto& layer : slot.GetHUDLayerSet()) {
    if (layer) tables.second[layer->GetID()] = layer->GetActive();
  }
  return tables;
}

// Ids that no longer have a layer are passed over, and layers absent from the tables keep their
// flag. The selected id is not changed, and WriteLayersToMemory is not called here.
void SetActiveLayers(Interpretable& slot, const LayerActiveTable& gfx,
                     const LayerActiveTable& hud) {
  for (const auto& [id, active] : gfx) {
    auto [layer, ok] = slot.GetGFXLayerByID(id);
    if (ok && layer) layer->SetActive(active);
  }
  for (const auto& [id, active] : hud) {
    auto [layer, ok] = slot.GetHUDLayerByID(id);
    if (ok && layer) layer->SetActive(active);
  }
}

void XGRLayerEnableCustom(Interpretable& slot, const std::string& id, bool on, bool split,
                          int64_t width, int64_t height) {
  const LayerPtr page = GETGFX(slot, id);
  // A slot without this graphics page is left alone, before the text layer is looked up, so no
  // abort comes from here.
  if (!page) return;
  slot.WaitForLayers();
  // The layers are read from memory before any change and written back at the end. Reading after
  // the changes could replace them with the older state.
  slot.ReadLayersFromMemory();
  const LayerPtr text = GETHUD(slot, textselect.Get());
  if (!text) Stop("Expected layer id TEXT not found");
  if (on) {
    page->SetActive(true);
    page->SetWidth(static_cast<uint16_t>(width));
    page->SetHeight(static_cast<uint16_t>(height));
    // The last column and row are inclusive: 280 by 160 gives 0,0 to 279,159.
    SetBounds(page, 0, 0, width - 1, height - 1);
    if (split) {
      text->SetActive(true);
      // Keeps the bottom eight of the 48 rows, 40 to 47, for text beneath the graphics.
      SetBounds(text, 0, 40, 79, 47);
    } else {
      text->SetActive(false);
      // Besides being inactive, the text layer is parked on one cell just past the 80 by 48 area,
      // whose last cell is 79,47.
      SetBounds(text, 80, 48, 80, 48);
    }
  } else {
    page->SetActive(false);
    text->SetActive(true);
    SetBounds(text, 0, 0, 79, 47);
  }
  slot.WriteLayersToMemory();
}

// ---- Text modes ----

void TEXT40(Interpretable& slot) { TextMode(slot, 10, 89, types::W_NORMAL_H_NORMAL, false); }
void TEXT50(Interpretable& slot) { TextMode(slot, 0, 99, types::W_NORMAL_H_NORMAL, false); }
void TEXT80(Interpretable& slot) { TextMode(slot, 10, 89, types::W_HALF_H_NORMAL, true); }
void TEXT100(Interpretable& slot) { TextMode(slot, 0, 99, types::W_HALF_H_NORMAL, true); }

// Changes only the screen. The layer's bounds and the graphics pages stay as the previous mode
// left them, unlike in TEXT80.
void TEXTMAX(Interpretable& slot) {
  WideTextBuffer& screen = Surface(slot);
  screen.SetSizeAndClear(types::W_HALF_H_HALF);
  screen.SwitchedInterleave();
  screen.AltChars();
  screen.FullRefresh();
}

void TEXTMAXHALF(Interpretable& slot) {
  WideTextBuffer& screen = Surface(slot);
  screen.SetSizeAndClear(types::W_HALF_H_HALF);
  // The window is 50 columns by 48 rows, set after SetSizeAndClear so that the clear comes before
  // the narrowing.
  screen.SetWindow(0, 0, 49, 47);
  screen.SwitchedInterleave();
  screen.AltChars();
  screen.FullRefresh();
}

void TEXTCUSTOM(Interpretable& slot, int64_t sx, int64_t sy, int64_t ex, int64_t ey, uint64_t font,
                const std::function<bool(WideTextBuffer&)>& check) {
  const LayerPtr layer = SelectedOrStop(slot);
  WideTextBuffer& screen = *layer->GetControlWide();
  SetBounds(layer, sx, sy, ex, ey);
  screen.SetWindow(sx, sy, ex, ey);
  // The callback runs after the window is set, so it sees the new window. An empty callback is
  // allowed; then only ForceTextWidth decides. When neither asks for it, the font argument goes
  // unused and this clear is skipped.
  if ((check && check(screen)) || settings::ForceTextWidth.load()) {
    screen.SetSizeAndClearWindow(static_cast<types::TextSize>(font));
  }
  screen.SwitchedInterleave();
  screen.AltChars();
  screen.FullRefresh();
}

void MODE40(Interpretable& slot) {
  const LayerPtr layer = SelectedOrStop(slot);
  WideTextBuffer& screen = *layer->GetControlWide();
  layer->SetActive(true);
  screen.NormalInterleave();
  // Cleared once: the character set and interleave are control bits, which leave the cells
  // the clear wrote and the cursor it homed as they are.
  screen.SetSizeAndClear(types::W_NORMAL_H_NORMAL);
  screen.NormalChars();
  screen.NormalInterleave();
  layer->SetSubFormat(static_cast<types::LayerSubFormat>(0));
  screen.FullRefresh();
}

void MODE40Preserve(Interpretable& slot) {
  // Does nothing when another layer is selected. Otherwise it turns the layer on without the clear
  // that MODE40 makes, so the text stays.
  if (textselect.Get() != "TEXT") return;
  const LayerPtr layer = SelectedOrStop(slot);
  layer->SetActive(true);
  layer->SetSubFormat(static_cast<types::LayerSubFormat>(3));
  layer->GetControlWide()->NormalChars();
  layer->GetControlWide()->FullRefresh();
}

// ---- Scale factors ----

int64_t HorizontalScale(uint64_t font) {
  // The width code is the font code without its two low bits. Font 9 gives 9 / 4 = 2 and so a
  // scale of 4; font 16 gives 4, which is out of range and falls back to 1.
  const uint64_t code = font / 4;
  return code <= 3 ? int64_t{1} << code : 1;
}

// Takes the two low bits, so the answer is 1, 2, 4 or 8 for any input: font 9 has low bits 1 and
// gives 2.
int64_t VerticalScale(uint64_t font) { return int64_t{1} << (font & 3); }

// ---- Geometry ----

int64_t GetColumns(Interpretable& slot) {
  const WideTextBuffer& screen = Surface(slot);
  // Window edges are inclusive, hence the + 1. A window from 0 to 79 at scale 2 has 80 / 2 = 40
  // columns, and a part column left over is dropped.
  return (screen.EX.load() - screen.SX.load() + 1) / HScale(screen);
}

int64_t GetTextWidth(Interpretable& slot) { return GetColumns(slot); }

int64_t GetRows(Interpretable& slot) {
  const WideTextBuffer& screen = Surface(slot);
  return (screen.EY.load() - screen.SY.load() + 1) / VScale(screen);
}

int64_t GetFullColumns(Interpretable& slot) {
  // Depends on the font alone, not on the window. The default covers width code 0 and codes above
  // 3, which HorizontalScale also treats as scale 1.
  switch (Surface(slot).Font.load() / 4) {
    case 1:
      return 40;
    case 2:
      return 20;
    case 3:
      return 10;
    default:
      return 80;
  }
}

int64_t GetFullRows(Interpretable& slot) {
  switch (Surface(slot).Font.load() & 3) {
    case 0:
      return 48;
    case 1:
      return 24;
    case 2:
      return 12;
    // Only 3 reaches this, because the mask leaves values 0 to 3.
    default:
      return 6;
  }
}

int64_t GetActualVisibleRows(Interpretable& slot) {
  const LayerPtr layer = SelectedOrStop(slot);
  const auto bounds = layer->GetBounds();
  // Measures the layer's bounds, not the text window, and does not divide by the font's scale: a
  // split screen with rows 40 to 47 gives 8.
  return int64_t{bounds[3]} - int64_t{bounds[1]} + 1;
}

// Positions are in grid cells, not scaled characters, and the scales follow so that the caller can
// convert.
std::array<int64_t, 6> GetRealWindow(Interpretable& slot) {
  const WideTextBuffer& screen = Expected(slot);
  return {screen.SX.load(), screen.SY.load(), screen.EX.load(),
          screen.EY.load(), HScale(screen),   VScale(screen)};
}

// ---- Cursor ----

int64_t GetCursorX(Interpretable& slot) { return Surface(slot).CX.load(); }
int64_t GetCursorY(Interpretable& slot) { return Surface(slot).CY.load(); }

// Takes an absolute grid column, with neither the window's left edge nor the font scale applied.
// Repos follows so the screen can act on the new position.
void SetCursorX(Interpretable& slot, int64_t x) {
  WideTextBuffer& screen = Surface(slot);
  screen.CX = x;
  screen.Repos();
}

void SetCursorY(Interpretable& slot, int64_t y) {
  WideTextBuffer& screen = Surface(slot);
  screen.CY = y;
  screen.Repos();
}

void Gotoxy(Interpretable& slot, int64_t x, int64_t y) { ByText(slot).GotoXY(x, y); }
void HTab(Interpretable& slot, int64_t n) { Surface(slot).HorizontalTab(n); }
void VTab(Interpretable& slot, int64_t n) { Surface(slot).VerticalTab(n); }

void HomeLeft(Interpretable& slot) {
  WideTextBuffer& screen = Surface(slot);
  screen.CX = screen.SX.load();
}

void NLIN(Interpretable& slot) {
  WideTextBuffer& screen = Surface(slot);
  // A cursor at or before the left edge means the line has no text to end, so no blank line is
  // added.
  if (screen.CX.load() <= screen.SX.load()) return;
  screen.CX = screen.SX.load();
  screen.Repos();
  screen.LF();
}

void ResyncCursor(Interpretable& slot) { Surface(slot).Sync(); }

std::pair<int64_t, int64_t> GetRealCursorPos(Interpretable& slot) {
  const WideTextBuffer& screen = Expected(slot);
  return {screen.CX.load(), screen.CY.load()};
}

void SetRealCursorPos(Interpretable& slot, int64_t x, int64_t y) {
  WideTextBuffer& screen = Expected(slot);
  screen.CX = x;
  screen.CY = y;
  screen.Repos();
}

// Counts characters from the window's corner. With SX 10, CX 14 and scale 2 the column is (14 -
// 10) / 2 = 2.
std::pair<int64_t, int64_t> GetVirtualCursorPos(Interpretable& slot) {
  const WideTextBuffer& screen = Surface(slot);
  return {(screen.CX.load() - screen.SX.load()) / HScale(screen),
          (screen.CY.load() - screen.SY.load()) / VScale(screen)};
}

// The reverse of GetVirtualCursorPos: column 2 at scale 2 with SX 10 gives 2 * 2 + 10 = 14. It
// takes the layer itself, so it can move the cursor of one that is not selected.
void SetVirtualCursorPosHUD(const LayerPtr& layer, int64_t vx, int64_t vy) {
  if (!layer || !layer->GetControlWide()) Stop("layer has a nil control surface");
  WideTextBuffer& screen = *layer->GetControlWide();
  screen.CX = vx * HScale(screen) + screen.SX.load();
  screen.CY = vy * VScale(screen) + screen.SY.load();
  screen.Repos();
}

void SetRealWindow(Interpretable& slot, int64_t sx, int64_t sy, int64_t ex, int64_t ey) {
  Expected(slot).SetWindow(sx, sy, ex, ey);
}

// ---- Output ----

void Put(Interpretable& slot, char32_t ch) {
  WideTextBuffer& screen = ByText(slot);
  if (ch == 10) {
    screen.LF();
  } else if (ch == 13) {
    // Character 13 only returns to the window's left edge and 10 only calls LF, so a caller
    // wanting both sends both.
    screen.CX = screen.SX.load();
    screen.Repos();
  } else {
    screen.Put(ch, false);
  }
}

constexpr size_t kStackRunes = 256;

void PutStr(Interpretable& slot, std::string_view text) {
  WideTextBuffer& screen = ByText(slot);  // stops when the slot has no text screen
  // The code points as RuneString decodes them: no more than the bytes, on the stack for a
  // line's worth and in one allocation past that.
  std::array<int32_t, kStackRunes> stackRunes;
  std::unique_ptr<int32_t[]> heapRunes;
  int32_t* runes = stackRunes.data();
  // The size in bytes bounds the number of code points, as each takes at least one byte, so the
  // buffer never needs to grow.
  if (text.size() > kStackRunes) {
    // The memory is left uninitialised, which is fine because only the first count entries are
    // written and passed on.
    heapRunes = std::make_unique_for_overwrite<int32_t[]>(text.size());
    runes = heapRunes.get();
  }
  size_t count = 0;
  for (size_t pos = 0; pos < text.size();) {
    // Made unsigned first: where char is signed, bytes from 0x80 up would be negative and pass the
    // ASCII test below.
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
      runes[count++] = b;
      ++pos;
    } else {
      // DecodeRune moves pos past the bytes it used, so there is no increment here. A two-byte
      // character fills one entry.
      runes[count++] = static_cast<int32_t>(utils::DecodeRune(text, pos));
    }
  }
  detail::PutRunOn(slot, &screen, std::span<const int32_t>(runes, count));
}

void PutPieces(Interpretable& slot, std::string_view text, std::span<const uint32_t> ends) {
  // The number of leading pieces that need not be printed; 0 means that all of them are.
  const size_t from = detail::ClearScrolledPastPieces(slot, ByText(slot), text, ends);
  interfaces::ForEachPiece(
      text, ends.subspan(from), [&](std::string_view piece) { PutStr(slot, piece); },
      from == 0 ? 0 : ends[from - 1]);
}

void Backspace(Interpretable& slot) { Surface(slot).Backspace(); }

void Clearscreen(Interpretable& slot) {
  WideTextBuffer& screen = ByText(slot);
  screen.ClearScreenWindow();
  // Home is the window's top left corner, which need not be cell 0,0 of the grid.
  screen.CX = screen.SX.load();
  screen.CY = screen.SY.load();
}

void TextModeThenClear(Interpretable& slot, void (*mode)(Interpretable&)) {
  mode(slot);
  WideTextBuffer& screen = ByText(slot);
  // Looked up after the mode has run, so the test is made on the state the switch left behind.
  const LayerPtr selected = GETHUD(slot, textselect.Get());
  // The pointer tests come first and guard the rest. One condition unmet, such as a window that
  // does not fill the grid, is enough to clear again.
  const bool cleared = selected && selected->GetControlWide().get() == &screen &&
                       screen.Attribute.load() == types::VA_NORMAL && screen.SX.load() == 0 &&
                       screen.SY.load() == 0 && screen.EX.load() == types::WideLayout::Width - 1 &&
                       screen.EY.load() == types::WideLayout::Height - 1 && screen.CX.load() == 0 &&
                       screen.CY.load() == 0;
  if (!cleared) Clearscreen(slot);
}

void ClearToEOL(Interpretable& slot) { ByText(slot).ClearToEOLWindow(); }

void ClearToBottom(Interpretable& slot) {
  WideTextBuffer& screen = ByText(slot);
  screen.ClearToBottomWindow();
  screen.FullRefresh();
}

void Attribute(Interpretable& slot, uint64_t attribute) {
  Surface(slot).Attribute = static_cast<types::VideoAttribute>(attribute);
}

void ScrollWindowBy(Interpretable& slot, int64_t lines) { Surface(slot).ScrollByWindow(lines); }

void SetClientCopy(Interpretable& slot, bool on) {
  WideTextBuffer& screen = Surface(slot);
  if (on) {
    screen.CopyOn();
  } else {
    screen.CopyOff();
  }
}

// ---- Windows and boxes ----

void TextAddWindow(Interpretable& slot, const std::string& name, int64_t sx, int64_t sy, int64_t ex,
                   int64_t ey) {
  ByText(slot).AddNamedWindow(name, sx, sy, ex, ey);
}

void TextUseWindow(Interpretable& slot, const std::string& name) {
  ByText(slot).SetNamedWindow(name);
}

void TextDrawBox(Interpretable& slot, int64_t x, int64_t y, int64_t w, int64_t h,
                 std::string_view content, bool shadow, bool window) {
  ByText(slot).DrawTextBox(x, y, w, h, content, shadow, window);
}

// ---- Cursor visibility and saved screens ----

bool CursorHidden(Interpretable& slot) { return ByText(slot).CursorHidden(); }

// These go through TEXT, so a missing layer throws with FindTEXT's messages and not with those of
// Surface.
void TextHideCursor(Interpretable& slot) { ByText(slot).HideCursor(); }
void TextShowCursor(Interpretable& slot) { ByText(slot).ShowCursor(); }
void TextPushCursorVis(Interpretable& slot) { ByText(slot).PushCursorVis(); }
void TextPopCursorVis(Interpretable& slot) { ByText(slot).PopCursorVis(); }
void TextSaveScreen(Interpretable& slot) { ByText(slot).SaveState(); }
void TextRestoreScreen(Interpretable& slot) { ByText(slot).RestoreState(); }

}  // namespace gq::apple2helpers
