/*
 * Switches a slot's display layers on and off and moves the text layer to suit the view being
 * shown. Layer switches look the layers up by id, change their active flag and bounds, and adjust
 * the process-wide paging settings to match. Notices write one line into the "OOSD" layer, and
 * OSDShow then hands that layer to a timer thread that hides it later. Video modes travel as a
 * five-bit word in slot memory, which RestoreSoftSwitches unpacks and ReconfigureSoftSwitches
 * turns into one placement of text and graphics. A missing required layer ends the call with
 * gq::Abort.
 */
#include "core/hardware/apple2helpers/layer_switches.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "core/errors/error.h"
#include "core/hardware/apple2helpers/lookup_internal.h"
#include "core/hardware/apple2helpers/services.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/locked.h"
#include "core/settings/records.h"
#include "core/settings/screen.h"
#include "core/settings/settings.h"
#include "core/settings/slot_state.h"
#include "core/settings/switches.h"
#include "core/settings/text.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/screen/wide_text_buffer.h"

namespace gq::apple2helpers {

namespace {

using types::WideTextBuffer;

[[noreturn]] void StopSwitch(const std::string& message) { throw gq::Abort(message); }

// Corners are inclusive, so 0, 0, 79, 47 covers 80 columns and 48 rows. The values are narrowed to
// 16 bits: callers must pass 0 to 65535, as -1 would become 65535.
void Bounds(const LayerPtr& layer, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  layer->SetBounds(static_cast<uint16_t>(x0), static_cast<uint16_t>(y0), static_cast<uint16_t>(x1),
                   static_cast<uint16_t>(y1));
}

// The result is never null, so callers use it without a check.
LayerPtr HUDOrStop(Interpretable& slot, const std::string& id) {
  const LayerPtr layer = GETHUD(slot, id);
  if (!layer) StopSwitch("HUD Layer " + id + " not found");
  return layer;
}

// The selected text layer and its screen, for the layer switches.
std::pair<LayerPtr, std::shared_ptr<WideTextBuffer>> TextLayer(Interpretable& slot) {
  // The selected id decides the layer, so after MonitorPanel has switched on this yields "MONI"
  // and the text bounds apply to that layer.
  const LayerPtr layer = GETHUD(slot, SelectedHUDID(slot));
  if (!layer) StopSwitch("Expected layer id TEXT not found");
  auto screen = layer->GetControlWide();
  if (!screen) StopSwitch("layer has a nil control surface");
  return {layer, screen};
}

void SendUICommand(const std::string& command) {
  // The command goes to slot 0 whichever slot is being switched.
  servicebus::SendServiceBusMessage(0, servicebus::GQUICommand, command);
}

// The owner of the notice timers: each waits out its time, then hides its layer, unless it is
// stopped first (when the process ends). Timers that have run are joined as new ones start.
class NoticeTimers {
 public:
  ~NoticeTimers() {
    // The timers are moved out under the lock and stopped outside it. Every thread is asked to
    // stop before the list's destructor joins the first one, so the joins do not wait out the
    // display times one after another.
    std::list<Timer> running;
    {
      std::lock_guard lock(mutex_);
      running.swap(timers_);
    }
    for (auto& timer : running) timer.thread.request_stop();
  }

  void Start(LayerPtr layer, int slot) {
    std::lock_guard lock(mutex_);
    // Erasing a timer joins its thread. That is short, because done is the last thing the thread
    // sets, and it cannot deadlock under mutex_, because the thread never takes that lock.
    timers_.remove_if([](const Timer& timer) { return timer.done->load(); });
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The time is copied here, so a later SetTime affects only notices started after it.
    const auto time = time_;
    Timer& timer = timers_.emplace_back();
    timer.done = done;
    // The thread holds its own share of the layer and of done, so both outlive the caller and the
    // list entry.
    timer.thread = std::jthread([layer = std::move(layer), slot, time, done](std::stop_token stop) {
      std::mutex m;
      std::condition_variable_any wake;
      std::unique_lock hold(m);
      // The constant false predicate keeps a spurious wake from ending the wait. It also makes the
      // result false on a stop as well as on a timeout, so stop_requested in the next test is what
      // tells the two apart.
      const bool stopped = wake.wait_for(hold, stop, time, [] { return false; });
      if (!stopped && !stop.stop_requested()) {
        // The menu is checked when the time runs out, not when the notice starts. A timer that
        // ends while the menu is open leaves the layer as it is and does not try again.
        if (!settings::MenuActive.load()) layer->SetActive(false);
        if (settings::Verbose.load()) {
          std::fputs(fmt::format("OSD Cleared on slot {}\n", slot).c_str(), stdout);
        }
      }
      *done = true;
    });
  }

  void SetTime(std::chrono::milliseconds time) {
    std::lock_guard lock(mutex_);
    time_ = time;
  }

 private:
  struct Timer {
    // Set by the thread and read by Start under the lock; it is atomic because the thread writes
    // it without that lock.
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };

  std::mutex mutex_;
  std::chrono::milliseconds time_{3000};
  std::list<Timer> timers_;
};

// Built on first use and destroyed at process exit, which is when the waiting threads are stopped
// and joined.
NoticeTimers& Timers() {
  static NoticeTimers timers;
  return timers;
}

// Font 5 over the whole buffer in the display's colours, cleared, the text colours set.
std::shared_ptr<WideTextBuffer> PrepareOSD(const LayerPtr& layer) {
  layer->SetSubFormat(static_cast<types::LayerSubFormat>(0));
  auto screen = layer->GetControlWide();
  if (!screen) StopSwitch("layer has a nil control surface");
  const bool contrast = settings::HighContrastUI.load();
  screen->Font = types::W_NORMAL_H_NORMAL;
  screen->SetWindow(0, 0, types::wideBufferWidth - 1, types::wideBufferHeight - 1);
  // The colours are set twice: ClearScreen runs with background 0, and only the text that follows
  // gets background 2, or 0 on 15 in high contrast. Setting the text colours before the clear
  // would lose that difference.
  screen->FGColor = contrast ? 15 : 13;
  screen->BGColor = 0;
  screen->ClearScreen();
  screen->GotoXY(0, 0);
  screen->FGColor = contrast ? 0 : 13;
  screen->BGColor = contrast ? 15 : 2;
  return screen;
}

// Steps 3 to 5 of a notice; the layer, or none when "OOSD" is missing.
LayerPtr ShowNotice(Interpretable& slot, const std::string& text) {
  OSDPanel(slot, true);
  const LayerPtr layer = GETHUD(slot, "OOSD");
  if (!layer) return nullptr;
  auto screen = PrepareOSD(layer);
  screen->PutStr(text);
  screen->HideCursor();
  screen->FullRefresh();
  return layer;
}

}  // namespace

// ---- Layer switches ----

void VectorLayerEnable(Interpretable& slot, bool on, bool split) {
  // Returns before any layer, message or paging change. GetCRTLineWithLimit raises this flag for
  // slot 0 while it edits a line, so the layout stays put meanwhile.
  if (settings::DisableMetaMode[detail::SlotIndex(slot)].load()) return;
  const LayerPtr vctr = GETGFX(slot, "VCTR");
  slot.WaitForLayers();
  slot.ReadLayersFromMemory();
  const auto [text, screen] = TextLayer(slot);
  // The text window's left and right columns become the layer's, so a window of columns 10 to 89
  // gives a layer of columns 10 to 89.
  const int64_t sx = screen->SX.load();
  const int64_t ex = screen->EX.load();
  if (on) {
    if (vctr) vctr->SetActive(true);
    const auto bridge = GetWebEditorBridge();
    // The strip is shown only when a split is asked for and no web editor server is running. No
    // bridge counts as not running.
    if (!split || (bridge && bridge->ServerRunning())) {
      SendUICommand("hide-overlay");
      text->SetActive(false);
      // A single cell just outside columns 0 to 99 and rows 0 to 47, so the hidden layer covers
      // none of the text area.
      Bounds(text, 100, 48, 100, 48);
      settings::Paging.MaxLines = 0;
    } else {
      SendUICommand("show-overlay");
      text->SetActive(true);
      Bounds(text, sx, 40, ex, 47);
      // Taken after the bounds are set: the strip of rows 40 to 47 gives 8 lines.
      settings::Paging.MaxLines = GetActualVisibleRows(slot);
    }
  } else {
    if (vctr) vctr->SetActive(false);
    text->SetActive(true);
    Bounds(text, sx, 0, ex, 47);
    settings::Paging.MaxLines = 0;
  }
  settings::Paging.LineCount = 0;
  slot.WriteLayersToMemory();
}

void VectorLayerEnableFullText(Interpretable& slot, bool on) {
  const LayerPtr vctr = GETGFX(slot, "VCTR");
  slot.WaitForLayers();
  slot.ReadLayersFromMemory();
  const auto [text, screen] = TextLayer(slot);
  if (on && vctr) vctr->SetActive(true);
  text->SetActive(true);
  Bounds(text, screen->SX.load(), 0, screen->EX.load(), 47);
  // With rows 0 to 47 this gives 48 lines; the off branch of VectorLayerEnable sets 0 for the same
  // bounds.
  settings::Paging.MaxLines = GetActualVisibleRows(slot);
  settings::Paging.LineCount = 0;
}

void GFXDisable(Interpretable& slot) {
  for (const auto& layer : slot.GetGFXLayerSet()) {
    if (layer && layer->GetActive()) layer->SetActive(false);
  }
}

// "MONI" is looked up first, so without it the call aborts before anything has changed. Switching
// off brings back "TEXT" but not "TXT2", even if that was active before.
void MonitorPanel(Interpretable& slot, bool on) {
  const LayerPtr monitor = HUDOrStop(slot, "MONI");
  const bool apple2 = settings::SpecFile[detail::SlotIndex(slot)].Get().starts_with("apple2");
  if (on) {
    monitor->SetActive(true);
    if (apple2) {
      HUDOrStop(slot, "TEXT")->SetActive(false);
      HUDOrStop(slot, "TXT2")->SetActive(false);
    }
    detail::SetSelectedID("MONI");
  } else {
    monitor->SetActive(false);
    if (apple2) HUDOrStop(slot, "TEXT")->SetActive(true);
    detail::SetSelectedID("TEXT");
  }
}

// ---- On-screen display ----

void OSDPanel(Interpretable& slot, bool on) {
  // While the menu is open neither showing nor hiding has an effect.
  if (settings::MenuActive.load()) return;
  const LayerPtr layer = HUDOrStop(slot, "OOSD");
  if (on) {
    layer->SetActive(true);
    layer->SetSubFormat(static_cast<types::LayerSubFormat>(0));
  } else {
    layer->SetActive(false);
  }
}

namespace {
// Held while the watcher runs, and not recursive, so a watcher must not call OSDShow or
// SetNoticeWatcher itself.
std::mutex noticeWatcherMu;
std::function<void(const std::string&)> noticeWatcher;
}  // namespace

void SetNoticeWatcher(std::function<void(const std::string&)> watcher) {
  std::lock_guard lock(noticeWatcherMu);
  noticeWatcher = std::move(watcher);
}

void OSDShow(Interpretable& slot, const std::string& text) {
  if (settings::MenuActive.load()) return;
  {
    // Called under the lock, so that a watcher being removed is not called after.
    std::lock_guard lock(noticeWatcherMu);
    if (noticeWatcher) noticeWatcher(text);
  }
  const bool verbose = settings::Verbose.load();
  const int index = detail::SlotIndex(slot);
  if (verbose) std::fputs(fmt::format("OSD Shown on slot {}\nosd", index).c_str(), stdout);
  const LayerPtr layer = ShowNotice(slot, text);
  if (!layer) return;
  if (verbose) std::fputs("Done percent", stdout);
  Timers().Start(layer, index);
}

void OSDShowNoHide(Interpretable& slot, const std::string& text) {
  if (settings::MenuActive.load()) return;
  ShowNotice(slot, text);
}

void OSDShowProgress(Interpretable& slot, const std::string& label, double fraction) {
  if (settings::MenuActive.load()) return;
  const bool verbose = settings::Verbose.load();
  if (verbose) std::fputs("osd", stdout);
  OSDPanel(slot, true);
  const LayerPtr layer = GETHUD(slot, "OOSD");
  if (!layer) return;
  auto screen = PrepareOSD(layer);
  screen->PutStr(label);
  const int64_t n = static_cast<int64_t>(label.size());
  // The bar has 40 - n cells whatever the caller's fraction: NaN counts as none done.
  const double done = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
  // A ten-character label leaves 30 cells, and 0.5 fills 15 of them. The cast rounds down, so 0.99
  // gives 29 and only a full fraction fills the bar. For a label over 40 long the width is held at
  // 0 and the second loop's count is negative, so no bar is drawn.
  const auto filled = static_cast<int64_t>(static_cast<float>(std::max<int64_t>(40 - n, 0)) *
                                           static_cast<float>(done));
  for (int64_t i = 0; i < filled; ++i) screen->Put(osdBarFilled, false);
  for (int64_t i = 0; i < 40 - n - filled; ++i) screen->Put(osdBarEmpty, false);
  screen->HideCursor();
  // No timer is started here, so the bar stays up until something else hides the layer.
  screen->FullRefresh();
  if (verbose) std::fputs("Done percent", stdout);
}

void SetNoticeTime(std::chrono::milliseconds time) { Timers().SetTime(time); }

// ---- On-screen display font ----

namespace {
settings::Locked<std::shared_ptr<PixelFont>> pixelTextFont;
}  // namespace

std::shared_ptr<PixelFont> LoadNormalFontGlyphs(const FontLoader& load) {
  // Calling an empty std::function would throw std::bad_function_call; this keeps the failure a
  // gq::Abort like the others.
  if (!load) StopSwitch("no font loader");
  auto font = load(osdFontPath);
  if (!font) StopSwitch(font.error().Message);
  return *font;
}

// The load runs before Set, so a failed load throws and leaves the font held so far in place.
void InitPixelTextFont(const FontLoader& load) { pixelTextFont.Set(LoadNormalFontGlyphs(load)); }

std::shared_ptr<PixelFont> PixelTextFont() { return pixelTextFont.Get(); }

// ---- Slot restart ----

void CommandResetOverride(Interpretable& slot, const std::string& dialect, const std::string& path,
                          const std::string& command) {
  const int index = detail::SlotIndex(slot);
  settings::VMLauncherConfig launch;
  launch.WorkingDir = path;
  launch.RunCommand = command;
  launch.Dialect = dialect;
  settings::VMLaunch[index].Set(std::make_shared<const settings::VMLauncherConfig>(launch));
  settings::PureBootVolume[index].Set("");
  settings::PureBootVolume2[index].Set("");
  // Raised last, so code that sees the flag finds the launch and both volume settings already
  // replaced.
  settings::SlotRestart = true;
}

// ---- Video soft switches ----

uint64_t SoftSwitchConfig::AsUint() const {
  return (SoftSwitch_PAGE2 ? 1u : 0u) | (SoftSwitch_HIRES ? 2u : 0u) |
         (SoftSwitch_MIXED ? 4u : 0u) | (SoftSwitch_GRAPHICS ? 8u : 0u) |
         (SoftSwitch_DoubleRes ? 16u : 0u);
}

void SoftSwitchConfig::FromUint(uint64_t word) {
  SoftSwitch_PAGE2 = (word & 1) != 0;
  SoftSwitch_HIRES = (word & 2) != 0;
  SoftSwitch_MIXED = (word & 4) != 0;
  SoftSwitch_GRAPHICS = (word & 8) != 0;
  SoftSwitch_DoubleRes = (word & 16) != 0;
}

namespace {
std::atomic<uint64_t> softswitch{0};
}  // namespace

void SaveVSTATE(Interpretable& slot) { softswitch = slot.GetMemory(videoStateWord); }

void RestoreSoftSwitches(Interpretable& slot) {
  SoftSwitchConfig next;
  next.FromUint(slot.GetMemory(videoStateWord));
  ReconfigureSoftSwitches(slot, SoftSwitchConfig{}, next, true);
}

void ReconfigureSoftSwitches(Interpretable& slot, const SoftSwitchConfig&,
                             const SoftSwitchConfig& next, bool) {
  // Written before any layer is looked up, so the word holds the new mode even when a missing
  // layer aborts the call.
  slot.SetMemory(videoStateWord, next.AsUint());
  slot.WaitForLayers();
  slot.ReadLayersFromMemory();
  const LayerPtr text = GETHUD(slot, SelectedHUDID(slot));
  if (!text) StopSwitch("Expected layer id TEXT not found");
  const bool G = next.SoftSwitch_GRAPHICS, M = next.SoftSwitch_MIXED, H = next.SoftSwitch_HIRES,
             P = next.SoftSwitch_PAGE2, D = next.SoftSwitch_DoubleRes;
  // This places the text; the page loop below may still switch it off. Mixed mode keeps rows 40 to
  // 47, and full graphics parks the text one cell past column 79 and row 47.
  if (!G) {
    text->SetActive(true);
    Bounds(text, 0, 0, 79, 47);
  } else if (M) {
    text->SetActive(true);
    Bounds(text, 0, 40, 79, 47);
  } else {
    text->SetActive(false);
    Bounds(text, 80, 48, 80, 48);
  }
  struct Page {
    const char* id;
    bool full, strip, stripHidesText;
    int64_t w, h, stripH;
  };
  // Each row gives the conditions for the full page and for the shortened page above the text.
  // Without G all of them are false, so every graphics layer goes off; with G exactly one holds.
  // Hi-res pages have 192 lines for 48 text rows, four lines a row, so 160 lines end where text
  // row 40 begins.
  const Page pages[] = {
      {"LOGR", !D && G && !M && !H, !D && G && M && !H, false, 40, 48, 40},
      {"DLGR", D && G && !M && !H, D && G && M && !H, false, 80, 48, 40},
      {"HGR1", !D && G && !M && H && !P, !D && G && M && H && !P, false, 280, 192, 160},
      {"HGR2", !D && G && !M && H && P, !D && G && M && H && P, false, 280, 192, 160},
      {"DHR1", D && G && !M && H && !P, D && G && M && H && !P, true, 560, 192, 160},
      {"DHR2", D && G && !M && H && P, D && G && M && H && P, false, 560, 192, 160},
  };
  for (const auto& page : pages) {
    const LayerPtr layer = GETGFX(slot, page.id);
    // All six layers must exist, whichever mode is chosen, since each is looked up in turn.
    if (!layer) StopSwitch(std::string("Expected layer id ") + page.id + " not found");
    if (page.full) {
      layer->SetActive(true);
      Bounds(layer, 0, 0, page.w - 1, page.h - 1);
      text->SetActive(false);
    } else if (page.strip) {
      layer->SetActive(true);
      Bounds(layer, 0, 0, page.w - 1, page.stripH - 1);
      if (page.stripHidesText) text->SetActive(false);
    } else {
      layer->SetActive(false);
    }
  }
}

void SetHCOLOR(Interpretable& slot, int64_t c) {
  static constexpr uint64_t levels[8] = {0, 42, 85, 127, 128, 170, 213, 255};
  // Colour 13 is in the second bank and 13 & 7 is 5, so the word is 256 + 170 = 426. Values
  // outside 8 to 23 use bank 0 and still pick their level by the low three bits.
  const uint64_t bank = (c >= 8 && c <= 15) ? 256 : (c >= 16 && c <= 23) ? 512 : 0;
  slot.SetMemory(228, bank + levels[c & 7]);
}

}  // namespace gq::apple2helpers
