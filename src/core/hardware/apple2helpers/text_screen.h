#pragma once
// The routines through which every printer reaches a slot's text screen. Each takes the slot's
// interpreter and works on the wide text screen of the slot's selected HUD layer ("TEXT" unless
// another layer was selected). A missing layer, or one without a wide text screen, is a state
// the machine profile never produces: the routines then throw gq::Abort with a short message,
// except GETHUD and GETGFX, which answer none.
//
// No locks: the routines run on whichever thread prints, and concurrent writers to one screen
// interleave at the screen's own granularity.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/errors/error.h"
#include "core/interfaces/forward.h"

namespace gq::types {
class WideTextBuffer;
}

namespace gq::apple2helpers {

using interfaces::Interpretable;
using interfaces::LayerPtr;
using LayerActiveTable = std::unordered_map<std::string, bool>;

// ---- Layer lookup and selection ----

// The layer or nullptr; with Verbose on, a note on standard output when there is none.
LayerPtr GETHUD(Interpretable& slot, const std::string& id);
LayerPtr GETGFX(Interpretable& slot, const std::string& id);
// The id of the slot's selected text layer.
std::string SelectedHUDID(Interpretable& slot);
LayerPtr GetSelectedHUD(Interpretable& slot);
LayerPtr TEXTLAYER(Interpretable& slot);
types::WideTextBuffer& TEXT(Interpretable& slot);
// Deactivates the selected layer and activates id; both are looked up first, so a failed
// selection changes nothing.
void SelectHUD(Interpretable& slot, const std::string& id);

// The lookups above as values, for callers that answer a missing layer as an error: the same
// messages ("HUD Layer <id> not found", "HUD Layer <id> missing control interface"), no throw.
Result<types::WideTextBuffer*> FindTEXT(Interpretable& slot);
// The wide text screen of the HUD layer with the id (GETHUD, then its control surface), or
// nullptr when there is none. The lookups above and this one keep the last screen found, per
// thread, while the slot's HUDLayerGeneration stays.
types::WideTextBuffer* HUDScreen(Interpretable& slot, const std::string& id);
Status TrySelectHUD(Interpretable& slot, const std::string& id);
// (graphics layers, HUD layers), each id to its active flag.
std::pair<LayerActiveTable, LayerActiveTable> GetActiveLayers(Interpretable& slot);
void SetActiveLayers(Interpretable& slot, const LayerActiveTable& gfx, const LayerActiveTable& hud);
void XGRLayerEnableCustom(Interpretable& slot, const std::string& id, bool on, bool split,
                          int64_t width, int64_t height);

// ---- Text modes ----

void TEXT40(Interpretable& slot);
void TEXT50(Interpretable& slot);
void TEXT80(Interpretable& slot);
void TEXT100(Interpretable& slot);
void TEXTMAX(Interpretable& slot);
void TEXTMAXHALF(Interpretable& slot);
void TEXTCUSTOM(Interpretable& slot, int64_t sx, int64_t sy, int64_t ex, int64_t ey, uint64_t font,
                const std::function<bool(types::WideTextBuffer&)>& check);
void MODE40(Interpretable& slot);
void MODE40Preserve(Interpretable& slot);

// ---- Scale factors of a font code ----

int64_t HorizontalScale(uint64_t font);
int64_t VerticalScale(uint64_t font);

// ---- Geometry ----

int64_t GetColumns(Interpretable& slot);
int64_t GetTextWidth(Interpretable& slot);
int64_t GetRows(Interpretable& slot);
int64_t GetFullColumns(Interpretable& slot);
int64_t GetFullRows(Interpretable& slot);
int64_t GetActualVisibleRows(Interpretable& slot);
// SX, SY, EX, EY, horizontal scale, vertical scale.
std::array<int64_t, 6> GetRealWindow(Interpretable& slot);

// ---- Cursor ----

int64_t GetCursorX(Interpretable& slot);
int64_t GetCursorY(Interpretable& slot);
void SetCursorX(Interpretable& slot, int64_t x);
void SetCursorY(Interpretable& slot, int64_t y);
void Gotoxy(Interpretable& slot, int64_t x, int64_t y);
void HTab(Interpretable& slot, int64_t n);
void VTab(Interpretable& slot, int64_t n);
void HomeLeft(Interpretable& slot);
void NLIN(Interpretable& slot);
void ResyncCursor(Interpretable& slot);
std::pair<int64_t, int64_t> GetRealCursorPos(Interpretable& slot);
void SetRealCursorPos(Interpretable& slot, int64_t x, int64_t y);
std::pair<int64_t, int64_t> GetVirtualCursorPos(Interpretable& slot);
void SetVirtualCursorPosHUD(const LayerPtr& layer, int64_t vx, int64_t vy);
void SetRealWindow(Interpretable& slot, int64_t sx, int64_t sy, int64_t ex, int64_t ey);

// ---- Output ----

// One character to the screen without control codes or paging (10 and 13 excepted).
void Put(Interpretable& slot, char32_t ch);
// UTF-8 text through the character output (RealPut).
void PutStr(Interpretable& slot, std::string_view text);
// The text as PutStr of each of its pieces puts it, each piece ending at its offset in ends; the
// lines a whole window of rows would scroll past are left out where that changes nothing.
void PutPieces(Interpretable& slot, std::string_view text, std::span<const uint32_t> ends);
void Backspace(Interpretable& slot);
void Clearscreen(Interpretable& slot);
// A text mode switch (TEXT50, TEXT80, ...) and then Clearscreen. The switch clears the selected
// screen already; when that is the text screen, with the whole grid for its window, the normal
// attribute and the cursor home, the second clear would write the same cells again and is left out.
void TextModeThenClear(Interpretable& slot, void (*mode)(Interpretable&));
void ClearToEOL(Interpretable& slot);
void ClearToBottom(Interpretable& slot);
void Attribute(Interpretable& slot, uint64_t attribute);
void ScrollWindowBy(Interpretable& slot, int64_t lines);
void SetClientCopy(Interpretable& slot, bool on);

// ---- Windows and boxes ----

void TextAddWindow(Interpretable& slot, const std::string& name, int64_t sx, int64_t sy, int64_t ex,
                   int64_t ey);
void TextUseWindow(Interpretable& slot, const std::string& name);
void TextDrawBox(Interpretable& slot, int64_t x, int64_t y, int64_t w, int64_t h,
                 std::string_view content, bool shadow, bool window);

// ---- Cursor visibility and saved screens ----

bool CursorHidden(Interpretable& slot);
void TextHideCursor(Interpretable& slot);
void TextShowCursor(Interpretable& slot);
void TextPushCursorVis(Interpretable& slot);
void TextPopCursorVis(Interpretable& slot);
void TextSaveScreen(Interpretable& slot);
void TextRestoreScreen(Interpretable& slot);

}  // namespace gq::apple2helpers
