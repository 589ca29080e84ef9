// Construction, drawing, the run loop, hot keys and the prompts.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/editor/core_edit.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/interfaces/interpretable.h"
#include "core/interfaces/producable.h"
#include "core/interfaces/slot_services.h"
#include "core/interfaces/vm.h"
#include "core/settings/input.h"
#include "core/settings/slot_state.h"
#include "core/settings/text.h"
#include "core/types/screen/text_cell.h"
#include "core/types/screen/wide_text_buffer.h"

namespace gq::editor {

namespace {

constexpr auto kPoll = std::chrono::milliseconds(5);
constexpr auto kSlowPoll = std::chrono::milliseconds(50);

types::WideTextBuffer& Screen(Interpretable& slot) { return apple2helpers::TEXT(slot); }

bool Dying(Interpretable& slot) {
  auto vm = slot.VM();
  return vm && vm->IsDying();
}

bool Active(Interpretable& slot) {
  auto producer = slot.GetProducer();
  return !producer || producer->AmIActive(slot);
}

void DisplayCallback(Interpretable& slot) {
  auto producer = slot.GetProducer();
  if (!producer) return;
  if (auto callback = producer->GetMemoryCallback(0)) callback(0);
}

void SetColours(types::WideTextBuffer& t, int64_t fg, int64_t bg, int64_t shade = 0) {
  t.FGColor = static_cast<uint64_t>(fg & 15);
  t.BGColor = static_cast<uint64_t>(bg & 15);
  t.Shade = static_cast<uint64_t>(shade & 7);
}

void PutText(types::WideTextBuffer& t, const std::string& text) {
  RuneString runes;
  runes.Append(text);
  for (int32_t ch : runes.Runes) t.Put(static_cast<char32_t>(ch), false);
}

// Only the key map's private-use codes carry flag bits; every other code is a character.
uint32_t MaskKey(uint32_t code) {
  if (code >= 0xE000 && code <= 0xF8FF) return code & 0xFF7F;
  return code;
}

}  // namespace

std::unique_ptr<CoreEdit> NewCoreEdit(Interpretable& slot, const std::string& title,
                                      const std::string& text, bool mutableText, bool highlight) {
  auto e = std::make_unique<CoreEdit>();
  e->Int = &slot;
  e->Mutable = mutableText;
  e->Highlight = highlight;
  e->Title = title;
  e->Running = true;
  e->ReservedBot = 2;
  e->ReservedTop = 1;
  const int64_t columns = std::max<int64_t>(1, apple2helpers::GetColumns(slot));
  const int64_t rows = std::max<int64_t>(1, apple2helpers::GetRows(slot));
  e->HSkip = std::max<int64_t>(1, 100 / columns);
  e->VSkip = std::max<int64_t>(1, 48 / rows);
  e->FGColor = 15;
  e->BGColor = 0;
  e->MY = 99;
  e->BarFG = 0;
  e->BarBG = 15;
  e->SelFG = 0;
  e->SelBG = 15;
  e->SetText(text);
  e->Height = rows - e->ReservedTop - e->ReservedBot;
  e->Width = columns - e->ReservedLeft - e->ReservedRight;
  apple2helpers::Clearscreen(slot);
  if (e->Content.empty()) e->Content.push_back({});
  return e;
}

void InstallCoreEditFactory() {
  control::SetCoreEditFactory([](Interpretable& slot, const std::string& title,
                                 const std::string& text, bool mutableText, bool highlight) {
    return std::unique_ptr<control::CoreEdit>(
        NewCoreEdit(slot, title, text, mutableText, highlight));
  });
}

// ---- Colours ----

CoreEditColors CoreEdit::LiveColors() const {
  return {BarBG, BarFG, SelFG, SelBG, FGColor, BGColor};
}

void CoreEdit::SetLiveColors(const CoreEditColors& c) {
  BarBG = static_cast<int>(c.BarBG);
  BarFG = static_cast<int>(c.BarFG);
  SelFG = static_cast<int>(c.SelFG);
  SelBG = static_cast<int>(c.SelBG);
  FGColor = static_cast<int>(c.FGColor);
  BGColor = static_cast<int>(c.BGColor);
}

void CoreEdit::CheckContrast() {
  SetLiveColors(settings::HighContrastUI.load() ? kHighContrastColors : RealColors);
}

void CoreEdit::CheckPalette() {
  const bool hc = settings::HighContrastUI.load();
  if (hc == lastHCMode) return;
  lastHCMode = hc;
  CheckContrast();
  auto& t = Screen(*Int);
  SetColours(t, FGColor, BGColor);
  apple2helpers::Clearscreen(*Int);
  Display();
  t.FullRefresh();
}

void CoreEdit::ApplyWindow() {
  if (UseWindow) apple2helpers::SetRealWindow(*Int, WinX0, WinY0, WinX1, WinY1);
}

void CoreEdit::SetFont(int64_t font) {
  settings::TextFontId = font;
  const int64_t slot = std::max<int64_t>(Int->GetMemIndex(), 0);
  if (slot >= static_cast<int64_t>(settings::AuxFonts.size())) return;
  const auto fonts = settings::AuxFonts[static_cast<size_t>(slot)].Get();
  if (font < 0 || font >= static_cast<int64_t>(fonts.size())) return;
  if (auto services = interfaces::GetSlotServices()) {
    if (auto loaded = services->LoadFromFile(fonts[static_cast<size_t>(font)])) {
      settings::DefaultFont[static_cast<size_t>(slot)].Set(*loaded);
      settings::ForceTextVideoRefresh = true;
    }
  }
}

// ---- Drawing ----

// Spaces to the end of the row: until the cursor wraps to the window's first column.
void CoreEdit::FillRow() {
  auto& t = Screen(*Int);
  const int64_t y = t.CY.load();
  for (int i = 0; i < 200; ++i) {
    t.Put(' ', false);
    if (t.CX.load() <= t.SX.load() || t.CY.load() != y) break;
  }
}

void CoreEdit::Display() {
  if (Pasting) return;
  ApplyWindow();
  auto& t = Screen(*Int);
  if (FullRedraw) {
    FullRedraw = false;
    apple2helpers::Clearscreen(*Int);
    t.FullRefresh();
  }
  t.HideCursor();
  DisplayHeader();
  DisplayContent();
  DisplayFooter();
  PositionCursor();
  DisplayCallback(*Int);
  if (!CursorHidden) t.ShowCursor();
  if (UserPostDisplay) UserPostDisplay();
}

void CoreEdit::PositionCursor() {
  Screen(*Int).GotoXY((Column + ReservedLeft - Hoffset) * HSkip,
                      (Line + ReservedTop - Voffset) * VSkip);
}

void CoreEdit::DisplayHeader() {
  ApplyWindow();
  const bool hc = settings::HighContrastUI.load();
  // Before the first run the colours the user set are the live ones.
  if (hc) {
    SetLiveColors(kHighContrastColors);
  } else if (started_) {
    SetLiveColors(RealColors);
  }
  if (ReservedTop == 0) return;
  auto& t = Screen(*Int);
  t.GotoXY(t.SX.load(), 0);
  if (hc) {
    SetColours(t, BarBG, BarFG);
  } else {
    SetColours(t, BarFG, BarBG);
  }
  auto fill = [&] {
    if (!hc) return char32_t{' '};
    return ((t.CX.load() / HSkip) % 2 == 0) ? char32_t{0x421} : char32_t{0x422};
  };
  t.Put(fill(), false);
  std::string text = " " + Title + " ";
  if (!SubTitle.empty()) text += "(" + SubTitle + ") ";
  PutText(t, text);
  const int64_t y = t.CY.load();
  for (int i = 0; i < 200 && t.CX.load() > t.SX.load() && t.CY.load() == y; ++i) {
    t.Put(fill(), false);
  }
  t.ClearToEOL();
  SetColours(t, FGColor, BGColor);
}

void CoreEdit::DisplayContent() {
  ApplyWindow();
  auto& t = Screen(*Int);
  for (int64_t r = 0; r < Height; ++r) {
    const int64_t line = Voffset + r;
    t.GotoXY(ReservedLeft * HSkip, (r + ReservedTop) * VSkip);
    HRec rec;
    if (LineExists(line)) rec = Decode(line);
    if (Highlight && line == Line) {
      for (auto& a : rec.Colour.Runes) {
        if (HighlightBGOnly) {
          // A glyph keeps its colour on the bar unless that colour is the bar's own, where it
          // would vanish (plain text is all foreground 15 on a white bar): it takes the bar's
          // text colour instead.
          const bool vanishes = (a & 15) == (SelBG & 15);
          a = (a & ~0xF0) | static_cast<int32_t>(SelBG * 16);
          if (vanishes) a = (a & ~15) | static_cast<int32_t>(SelFG & 15);
        } else {
          a = static_cast<int32_t>(SelBG * 16 + SelFG) | (a & (7 << 16));
        }
      }
      while (rec.Data.Length() < Width + Hoffset) {
        rec.Data.Runes.push_back(' ');
        rec.Colour.Runes.push_back(static_cast<int32_t>(SelBG * 16 + SelFG));
      }
    }
    if (Hoffset > 0) {
      if (rec.Data.Length() > Hoffset) {
        rec.Data.Runes.erase(rec.Data.Runes.begin(), rec.Data.Runes.begin() + Hoffset);
        rec.Colour.Runes.erase(rec.Colour.Runes.begin(), rec.Colour.Runes.begin() + Hoffset);
      } else {
        rec.Data.Runes = {' '};
        rec.Colour.Runes = {static_cast<int32_t>(BGColor * 16 + FGColor)};
      }
    }
    if (rec.Data.Length() > Width) {
      rec.Data.Runes.resize(static_cast<size_t>(Width));
      rec.Colour.Runes.resize(static_cast<size_t>(Width));
    }
    const int64_t n = rec.Data.Length();
    for (int64_t i = 0; i < n; ++i) {
      const int32_t ch = rec.Data.Runes[static_cast<size_t>(i)];
      if (ch == 7) continue;
      const int32_t a = rec.Colour.Runes[static_cast<size_t>(i)];
      if (InSelection(line, i + Hoffset)) {
        SetColours(t, BarFG, BarBG, (a >> 16) & 7);
      } else {
        SetColours(t, a & 15, (a >> 4) & 15, (a >> 16) & 7);
      }
      t.Put(static_cast<char32_t>(ch), false);
    }
    for (int64_t i = n; i < Width; ++i) {
      if (InSelection(line, i + Hoffset)) {
        SetColours(t, BarFG, BarBG);
      } else {
        SetColours(t, FGColor, BGColor);
      }
      t.Put(' ', false);
    }
    SetColours(t, FGColor, BGColor);
    const int64_t y = t.CY.load();
    const int64_t rowY = (r + ReservedTop) * VSkip;
    if (y == rowY && t.CX.load() > t.SX.load()) FillRow();
  }
  SetColours(t, FGColor, BGColor);
  t.Attribute = types::VA_NORMAL;
}

void CoreEdit::DrawHookRow(const std::vector<std::pair<std::string, std::string>>& pairs) {
  auto& t = Screen(*Int);
  const int64_t perRow = apple2helpers::GetColumns(*Int) <= 40 ? 4 : 9;
  const int64_t textRows = 48 / VSkip;
  for (size_t i = 0; i < pairs.size(); ++i) {
    const auto idx = static_cast<int64_t>(i);
    const int64_t row = Height + ReservedTop + idx / perRow;
    // Rows below the screen are not drawn.
    if (row >= textRows) break;
    const int64_t col = (idx % perRow) * 9;
    t.GotoXY(col * HSkip, row * VSkip);
    SetColours(t, BarFG, BarBG);
    PutText(t, pairs[i].first);
    t.GotoXY((col + 3) * HSkip, row * VSkip);
    SetColours(t, FGColor, BGColor);
    PutText(t, pairs[i].second);
  }
}

void CoreEdit::DisplayFooter() {
  if (ReservedBot == 0) return;
  ApplyWindow();
  auto& t = Screen(*Int);
  const auto pairs = GetShortcutInfo();
  t.GotoXY(t.SX.load(), (Height + ReservedTop) * VSkip);
  if (pairs.empty()) {
    SetColours(t, BarFG, BarBG);
    std::string status = fmt::format(" L{} C{}", Line, Column);
    PutText(t, status);
    if (ShowColor) {
      PutText(t, " COL:");
      SetColours(t, FGColor, BGColor);
      t.Put(0x422, false);
      SetColours(t, BarFG, BarBG);
      if (Inverse != 0) PutText(t, " INV");
    }
    if (ShowOverwrite) PutText(t, Overwrite ? " OVR" : " INS");
    FillRow();
  } else if (SmartOptions) {
    auto hooks = GetShortcutInfoSmart();
    std::stable_sort(hooks.begin(), hooks.end(), [](const CoreEditHook* a, const CoreEditHook* b) {
      return a->Font < b->Font;
    });
    const auto before = t.Font.load();
    // Blank glyphs one cell in size, so no cell of the label rows is left empty: an empty cell
    // would go on showing what the last tool drew there.
    t.GotoXY(0, 46);
    t.Font = types::W_HALF_H_HALF;
    t.ClearToBottom();
    for (const CoreEditHook* h : hooks) {
      if (!h->Visible) continue;
      t.Font = static_cast<types::TextSize>(h->Font & 15);
      const auto [label, description] = h->GetShortcutInfo();
      t.GotoXY(h->X0, h->Y0);
      SetColours(t, BarFG, BarBG);
      PutText(t, label);
      t.GotoXY(h->X0 + 3, h->Y0);
      SetColours(t, FGColor, BGColor);
      PutText(t, description);
    }
    t.Font = before;
  } else {
    DrawHookRow(pairs);
  }
  SetColours(t, FGColor, BGColor);
  t.Attribute = types::VA_NORMAL;
}

void CoreEdit::ResetDimensions() {
  const int64_t columns = apple2helpers::GetColumns(*Int);
  const int64_t rows = apple2helpers::GetRows(*Int);
  Width = columns - ReservedLeft - ReservedRight;
  ReservedBot = Width == 100 ? 2 : 0;
  Height = rows - ReservedTop - ReservedBot - (ReservedBot == 0 ? 1 : 0);
}

// ---- Hot keys ----

CoreEditHook& CoreEdit::RegisterCommand(uint32_t key, const std::string& description, bool visible,
                                        CoreEditFunc action) {
  CoreEditHook& hook = Hooks[key];
  hook = CoreEditHook(key, description, std::move(action), visible);
  return hook;
}

std::vector<std::pair<std::string, std::string>> CoreEdit::GetShortcutInfo(
    const std::map<uint32_t, CoreEditHook>* hooks) const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [key, hook] : hooks ? *hooks : Hooks) {
    if (hook.Visible) out.push_back(hook.GetShortcutInfo());
  }
  return out;
}

std::vector<const CoreEditHook*> CoreEdit::GetShortcutInfoSmart(
    const std::map<uint32_t, CoreEditHook>* hooks) const {
  std::vector<const CoreEditHook*> out;
  for (const auto& [key, hook] : hooks ? *hooks : Hooks) out.push_back(&hook);
  return out;
}

void CoreEdit::OnEditorKeypress(uint32_t code) {
  if (auto it = Hooks.find(code); it != Hooks.end()) {
    // A copy, so that an action that replaces its own hook keeps running.
    auto action = it->second.Hook;
    if (action) action(*this);
    return;
  }
  if (code >= 57616 && code <= 57631) {
    InsBGColor = code - 57616;
    return;
  }
  if (code >= 57600 && code <= 57615) {
    InsFGColor = code - 57600;
    return;
  }
  const bool character = (code >= 32 && code <= 126) || (code >= 1024 && code <= 1151) ||
                         (code >= 160 && code < 0xE000) || (code > 0xF8FF && code <= 0x10FFFF);
  if (character) {
    if (Overwrite) {
      CursorOverwriteChar(static_cast<int32_t>(code));
    } else {
      CursorInsertChar(static_cast<int32_t>(code));
    }
    return;
  }
  switch (code) {
    case 13:
      CursorCarriageReturn();
      break;
    case 127:
      CursorBackspace();
      break;
    case 57344:
      CursorLeft();
      break;
    case 57345:
      CursorRight();
      break;
    case 57346:
      CursorUp();
      break;
    case 57347:
      CursorDown();
      break;
    case 57348:
      CursorPageUp();
      break;
    case 57349:
      CursorPageDown();
      break;
    case 57350:
      CursorEnd();
      break;
    case 57351:
      CursorHome();
      break;
    case 57435:
      WordLeft();
      break;
    case 57436:
      WordRight();
      break;
    case 57856:
      ToggleInverse();
      break;
    default:
      break;
  }
}

// ---- Mouse ----

bool CoreEdit::InitMouse() {
  MX = static_cast<int64_t>(settings::MMMouseX.load());
  MY = static_cast<int64_t>(settings::MMMouseY.load());
  const uint64_t buttons = settings::MMButtonState.load();
  MBL = (buttons & 1) != 0;
  MBR = (buttons & 2) != 0;
  return false;
}

bool CoreEdit::ReadMouse() {
  const auto x = static_cast<int64_t>(settings::MMMouseX.load());
  const auto y = static_cast<int64_t>(settings::MMMouseY.load());
  const uint64_t buttons = settings::MMButtonState.load();
  const bool left = (buttons & 1) != 0;
  const bool right = (buttons & 2) != 0;
  bool changed = false;
  if (left != MBL || right != MBR) {
    MBL = left;
    MBR = right;
    if (EventHandler) EventHandler->OnMouseClick(*this, left, right);
    changed = true;
  }
  if (x != MX || y != MY) {
    MX = x;
    MY = y;
    if (EventHandler) EventHandler->OnMouseMove(*this, x, y);
    return true;
  }
  return changed;
}

bool CoreEdit::CheckScroll() {
  if (MY == 0 && Line > 0) {
    (void)settings::KeyBuffer.PushBelow(57346, settings::MaxKeyBuffer);
    return true;
  }
  if (MY == 47 && Line < LineCount() - 1) {
    (void)settings::KeyBuffer.PushBelow(57347, settings::MaxKeyBuffer);
    return true;
  }
  return false;
}

// ---- Run loop ----

int64_t CoreEdit::Run() {
  const int64_t font = settings::TextFontId.load();
  SetFont(0);
  struct FontBack {
    CoreEdit* e;
    int64_t font;
    ~FontBack() {
      try {
        e->SetFont(font);
      } catch (...) {
        // Unwinding already; the editor's own failure is the one to report.
      }
    }
  } fontBack{this, font};

  RealColors = LiveColors();
  started_ = true;
  lastHCMode = settings::HighContrastUI.load();
  CheckContrast();
  if (!KeepTypedKeys) settings::KeyBuffer.Clear();
  const std::vector<bool> layers = Int->GetGFXLayerState();
  Int->SetGFXLayerState(std::vector<bool>(layers.size(), false));
  if (EventHandler) EventHandler->OnEditorBegin(*this);
  int64_t visible = 0;
  for (const auto& [key, hook] : Hooks) visible += hook.Visible ? 1 : 0;
  if (visible > 0) ReservedBot = std::max(ReservedBot, visible / 8 + 1);
  InsBGColor = BGColor;
  InsFGColor = FGColor;
  apple2helpers::SetClientCopy(*Int, false);
  auto& t = Screen(*Int);
  SetColours(t, FGColor, BGColor);
  apple2helpers::SetRealWindow(*Int, WinX0, WinY0, WinX1, WinY1);
  apple2helpers::Clearscreen(*Int);
  InitMouse();
  MouseMoved = false;

  bool stopped = false;
  while (Running && !stopped) {
    stopped = Stopped();
    if (stopped) break;
    Display();
    const int64_t line = Line;
    const int64_t column = Column;
    if (!Active(*Int)) {
      std::printf("I (%llu) am dead\n", static_cast<unsigned long long>(Int->GetUUID()));
      std::fflush(stdout);
      return -1;
    }
    while (settings::KeyBuffer.Empty()) {
      if (Dying(*Int)) return -1;
      if (Stopped()) {
        stopped = true;
        break;
      }
      if (!Active(*Int)) {
        std::printf("Quitting as not active!!!\n");
        std::fflush(stdout);
        return -1;
      }
      std::this_thread::sleep_for(kPoll);
      if (settings::SlotMenu.exchange(false)) {
        // The menu hook the shell installs does nothing.
      }
      const bool moved = ReadMouse();
      if (!moved && !SmartOptions && MouseMoved) CheckScroll();
      CheckPalette();
    }
    if (stopped) break;
    auto key = settings::KeyBuffer.Pop();
    if (!key) continue;
    const bool handled = EventHandler && EventHandler->OnEditorKeypress(*this, *key);
    if (!handled) OnEditorKeypress(*key);
    if ((Line != line || Column != column) && EventHandler) EventHandler->OnEditorMove(*this);
  }
  apple2helpers::SetClientCopy(*Int, true);
  if (EventHandler) EventHandler->OnEditorExit(*this);
  Int->SetGFXLayerState(layers);
  return stopped ? -1 : 0;
}

// ---- Prompts ----

uint32_t CoreEdit::GetCRTKey() {
  auto& t = Screen(*Int);
  DisplayCallback(*Int);
  DisplayCallback(*Int);
  t.ShowCursor();
  while (true) {
    auto front = settings::KeyBuffer.Front();
    if (front && *front != 0) break;
    if (front) (void)settings::KeyBuffer.Pop();
    std::this_thread::sleep_for(kPoll);
    DisplayCallback(*Int);
    if (Dying(*Int) || Stopped()) return 0;
  }
  t.HideCursor();
  const uint32_t code = settings::KeyBuffer.Pop().value_or(0);
  DisplayCallback(*Int);
  return MaskKey(code);
}

std::string CoreEdit::GetCRTLine(const std::string& prompt) {
  auto& t = Screen(*Int);
  PutText(t, prompt);
  DisplayCallback(*Int);
  RuneString line;
  while (true) {
    DisplayCallback(*Int);
    const uint32_t code = GetCRTKey();
    if (code == 0 && (Dying(*Int) || Stopped())) return {};
    if (code == 10 || code == 13) {
      t.CR();
      t.LF();
      return line.String();
    }
    if (code == 127) {
      if (!line.Runes.empty()) {
        line.Runes.pop_back();
        t.Backspace();
        t.Put(' ', false);
        t.Backspace();
      }
      continue;
    }
    if (code == 0) continue;
    t.Put(static_cast<char32_t>(code), false);
    line.Runes.push_back(static_cast<int32_t>(code));
  }
}

std::string CoreEdit::PromptString(const std::string& prompt, const std::string& fallback) {
  const int64_t rows = apple2helpers::GetRows(*Int);
  Screen(*Int).GotoXY(0, VSkip * (rows - 1));
  std::string s = GetCRTLine(prompt);
  return s.empty() ? fallback : s;
}

const CoreEditHook* CoreEdit::Choice(const std::string& prompt,
                                     const std::map<uint32_t, CoreEditHook>& hooks) {
  auto& t = Screen(*Int);
  const auto pairs = GetShortcutInfo(&hooks);
  t.GotoXY(0, (Height + ReservedTop - 1) * VSkip);
  t.ClearToBottom();
  SetColours(t, FGColor, BGColor);
  PutText(t, prompt);
  while (true) {
    DrawHookRow(pairs);
    uint32_t key = GetCRTKey();
    // A machine that stops answers no question.
    if (Dying(*Int) || Stopped()) return nullptr;
    if (key >= 'a' && key <= 'z') key -= 32;
    if (auto it = hooks.find(key); it != hooks.end()) return &it->second;
  }
}

int64_t CoreEdit::GridChooser(const std::string& prompt, const std::vector<GridItem>& items,
                              int64_t hm, int64_t vm, int64_t iw, int64_t ih) {
  auto& t = Screen(*Int);
  const int64_t w = apple2helpers::GetTextWidth(*Int);
  const int64_t h = apple2helpers::GetRows(*Int);
  const bool hc = settings::HighContrastUI.load();
  SetColours(t, 15, hc ? 0 : 2);
  apple2helpers::TextDrawBox(*Int, hm, vm, w - 2 * hm, h - 2 * vm, prompt, true, false);
  const int64_t perRow = std::max<int64_t>(2, (w - 2 * hm) / std::max<int64_t>(1, iw));
  const int64_t perCol = std::max<int64_t>(2, (h - 2 * vm) / std::max<int64_t>(1, ih));
  const int64_t across = perRow - 1;
  const int64_t shown =
      std::min<int64_t>(static_cast<int64_t>(items.size()), across * (perCol - 1));
  const uint64_t boxFG = t.FGColor.load(), boxBG = t.BGColor.load();
  t.HideCursor();
  int64_t current = 0;
  auto draw = [&] {
    for (int64_t i = 0; i < shown; ++i) {
      t.GotoXY(hm + iw * (i % across) + 1, vm + ih * (i / across) + 1);
      SetColours(t, static_cast<int64_t>(boxFG), static_cast<int64_t>(boxBG));
      t.Put(i == current ? '[' : ' ', false);
      const GridItem& item = items[static_cast<size_t>(i)];
      SetColours(t, item.FG, item.BG);
      PutText(t, item.Label);
      SetColours(t, static_cast<int64_t>(boxFG), static_cast<int64_t>(boxBG));
      t.Put(i == current ? ']' : ' ', false);
    }
  };
  if (shown == 0) return -1;
  while (true) {
    draw();
    DisplayCallback(*Int);
    while (settings::KeyBuffer.Empty()) {
      if (Dying(*Int) || Stopped()) return -1;
      std::this_thread::sleep_for(kSlowPoll);
    }
    const uint32_t key = MaskKey(settings::KeyBuffer.Pop().value_or(0));
    switch (key) {
      case 57344:
        current = std::max<int64_t>(0, current - 1);
        break;
      case 57345:
        current = std::min(shown - 1, current + 1);
        break;
      case 57346:
        current = current >= across ? current - across : current;
        break;
      case 57347:
        current = current + across < shown ? current + across : current;
        break;
      case 13:
        return items[static_cast<size_t>(current)].ID;
      case 27:
        return -1;
      default:
        break;
    }
  }
}

int64_t CoreEdit::ShowKeymap(const std::string& prompt, int64_t hm, int64_t vm) {
  auto& t = Screen(*Int);
  const int64_t w = apple2helpers::GetTextWidth(*Int);
  const int64_t h = apple2helpers::GetRows(*Int);
  SetColours(t, 15, settings::HighContrastUI.load() ? 0 : 2);
  apple2helpers::TextDrawBox(*Int, hm, vm, w - 2 * hm, h - 2 * vm, prompt, true, false);
  DisplayCallback(*Int);
  while (settings::KeyBuffer.Empty()) {
    if (Dying(*Int) || Stopped()) return 0;
    std::this_thread::sleep_for(kSlowPoll);
  }
  // The key that closes the box is taken, not acted on.
  (void)settings::KeyBuffer.Pop();
  FullRedraw = true;
  return 0;
}

}  // namespace gq::editor
