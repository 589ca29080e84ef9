#pragma once
// Which display layers of a slot are shown and where the text layer sits: the turtle view with
// an eight-row text strip or without text, the monitor panel, the one-line on-screen display for
// notices and progress, the video soft switches and a slot restart with a launch override.
//
// Each on-screen notice hides itself after its display time on a timer thread of its own; the
// package owns those threads and stops and joins them when the process ends. Timers are never
// cancelled, so an earlier notice's timer can hide a later notice.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/errors/error.h"
#include "core/interfaces/forward.h"

namespace gq::apple2helpers {

// A bitmap font of the display layers; this package only holds it.
class PixelFont;

using interfaces::Interpretable;

// ---- Layer switches ----

void VectorLayerEnable(Interpretable& slot, bool on, bool split);
void VectorLayerEnableFullText(Interpretable& slot, bool on);
void GFXDisable(Interpretable& slot);
void MonitorPanel(Interpretable& slot, bool on);

// ---- On-screen display ----

void OSDPanel(Interpretable& slot, bool on);
// A one-line notice, hidden after the notice time (3 seconds).
void OSDShow(Interpretable& slot, const std::string& text);
void OSDShowNoHide(Interpretable& slot, const std::string& text);
// The label and a bar of filled and empty glyphs up to 40 glyphs in all.
void OSDShowProgress(Interpretable& slot, const std::string& label, double fraction);
// Every notice OSDShow puts up also goes to the watcher, on the caller's thread (the headless
// console, which has no display, prints them); none removes it.
void SetNoticeWatcher(std::function<void(const std::string&)> watcher);
// How long OSDShow's notices stay (for tests); the default is 3 seconds.
void SetNoticeTime(std::chrono::milliseconds time);

// Glyphs of the progress bar in the on-screen display font.
inline constexpr char32_t osdBarFilled = 1150;
inline constexpr char32_t osdBarEmpty = 1027;

// ---- On-screen display font ----

inline constexpr const char* osdFontPath = "fonts/osdfont.yaml";
// Loads a font description by asset path (the display layers' loader).
using FontLoader = std::function<Result<std::shared_ptr<PixelFont>>(const std::string& path)>;
// Loads the on-screen display font; throws gq::Abort with the load error when that fails.
std::shared_ptr<PixelFont> LoadNormalFontGlyphs(const FontLoader& load);
// Loads the font once at start-up and keeps it as PixelTextFont.
void InitPixelTextFont(const FontLoader& load);
std::shared_ptr<PixelFont> PixelTextFont();

// ---- Slot restart ----

void CommandResetOverride(Interpretable& slot, const std::string& dialect, const std::string& path,
                          const std::string& command);

// ---- Video soft switches ----

using BSRState = int64_t;

struct SoftSwitchConfig {
  bool SoftSwitch_GRAPHICS = false;
  bool SoftSwitch_MIXED = false;
  bool SoftSwitch_HIRES = false;
  bool SoftSwitch_PAGE2 = false;
  bool SoftSwitch_DoubleRes = false;
  bool SoftSwitch_80STORE = false;
  bool SoftSwitch_80COL = false;
  bool SoftSwitch_RAMRD = false;
  bool SoftSwitch_RAMWRT = false;
  bool SoftSwitch_SLOTC3ROM = false;
  bool SoftSwitch_INTCXROM = false;
  bool SoftSwitch_INTC8ROM = false;
  bool SoftSwitch_ALTZP = false;
  bool SoftSwitch_ALTCHARSET = false;
  bool SoftSwitch_BSRBANK2 = false;
  bool SoftSwitch_HRAMRD = false;
  bool SoftSwitch_HRAMWRT = false;
  bool SoftSwitch_SHR = false;
  bool SoftSwitch_SHR_LINEAR = false;
  BSRState BSR2 = 0;
  BSRState BSR1 = 0;
  int64_t WRITECOUNT = 0;

  // The video state word: PAGE2 bit 0, HIRES bit 1, MIXED bit 2, GRAPHICS bit 3, DoubleRes bit 4.
  uint64_t AsUint() const;
  // Sets those five flags from bits 0 to 4; the other fields stay.
  void FromUint(uint64_t word);
};

// The memory word of the video state.
inline constexpr int64_t videoStateWord = 64767;

void SaveVSTATE(Interpretable& slot);
void RestoreSoftSwitches(Interpretable& slot);
// Only the new record is read.
void ReconfigureSoftSwitches(Interpretable& slot, const SoftSwitchConfig& previous,
                             const SoftSwitchConfig& next, bool force);

// Writes the hi-res drawing colour word (memory word 228).
void SetHCOLOR(Interpretable& slot, int64_t c);

}  // namespace gq::apple2helpers
