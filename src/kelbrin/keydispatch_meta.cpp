// Meta sequences: collecting them at the keyboard, taking MetaKey requests, and executing the
// commands they name.

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <limits>

#include <fmt/format.h>

#include "core/interfaces/interpretable.h"
#include "core/settings/input.h"
#include "core/settings/input_ops.h"
#include "core/settings/key_codes.h"
#include "core/settings/layers/layers.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/types/screen/layer_spec.h"
#include "files/hostfs.h"
#include "files/userarea.h"
#include "kelbrin/keydispatch.h"
#include "kelbrin/keymap.h"
#include "log/log.h"
#include "runestring/runestring.h"

namespace gq::kelbrin {

namespace {

// Indexed by the typed number less one, so "2" picks 1.33.
constexpr double kKmAspectRatios[5] = {1.0, 1.33, 1.46, 1.62, 1.78};
// Percentages indexed directly by the typed digit: 0 gives full intensity, 9 gives none.
constexpr int kKmScanlines[10] = {100, 88, 77, 66, 55, 44, 33, 22, 11, 0};
constexpr const char* kKmMouseModes[5] = {"Joystick", "D-Pad", "GEOS stick", "Dazzle stick", "Off"};
constexpr const char* kKmTints[4] = {"Full Colour", "Black and White", "Green", "Amber"};
// Indexed by the render mode finally applied, which for some layer kinds differs from the number
// typed.
constexpr const char* kKmVideoNames[6] = {"Color Dot Mode", "Color Voxels", "Color Raster",
                                          "Mono Dot Mode",  "Mono Voxels",  "Mono Raster"};

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not scanned.
bool KmStartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::string KmJoinCodes(const std::vector<int32_t>& codes) {
  std::string out = "[";
  for (size_t i = 0; i < codes.size(); ++i) {
    if (i) out += ' ';
    out += std::to_string(codes[i]);
  }
  return out + "]";
}

// HOME/gyroquill/MyAudio, created when missing; none when it cannot be made.
std::optional<std::string> KmAudioFolder() {
  const std::string folder = files::HomeDir() + "/" + "gyroquill/MyAudio";
  if (!files::MkdirAll(folder, 0755)) return std::nullopt;
  return folder;
}

int64_t KmUnixSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace

// Reads an optional sign, then hex after 0x, octal after a leading 0, or decimal. Malformed text
// gives 0, which callers cannot tell from a typed zero. Values outside 32 bits are clamped to the
// nearest limit, so "2147483648" gives 2147483647.
int32_t ParseMetaNumber(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  } else if (i + 1 < text.size() && text[i] == '0') {
    base = 8;
    ++i;
  }
  // Reached with nothing left for "", "-" and "0x", and also for a plain "0", whose only digit was
  // taken as the octal prefix.
  if (i >= text.size()) return 0;
  // Accumulated as a magnitude that stops growing past the 32-bit range.
  constexpr int64_t kLimit = int64_t{1} << 32;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    int digit;
    if (std::isdigit(c)) {
      digit = c - '0';
    } else if (std::isxdigit(c)) {
      digit = std::tolower(c) - 'a' + 10;
    } else {
      return 0;
    }
    // Rejects digits the base lacks: "08" fails on 8 in octal, "12a" on 10 in decimal.
    if (digit >= base) return 0;
    // Capping at every step keeps the next multiplication far inside 64 bits however long the text
    // is, and the cap still lies beyond both 32-bit limits, so the final clamp sees the overflow.
    value = std::min(value * base + digit, kLimit);
  }
  if (negative) value = -value;
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// The first active layer decides, and later ones are ignored. Known prefixes fold numbered layers
// into one kind, as HGR1 and HGR2 into "HGR"; note that DHR becomes "DHGR" and LGR2 becomes
// "LOGR". Any other id is returned whole, which is how "SCRN", "SHR1" and "MIXD" reach
// VideoModeCommand.
std::string VideoModeOfLayers(const std::vector<std::pair<std::string, bool>>& layers) {
  for (const auto& [id, active] : layers) {
    if (!active) continue;
    if (KmStartsWith(id, "HGR")) return "HGR";
    if (KmStartsWith(id, "DHR")) return "DHGR";
    if (KmStartsWith(id, "XGR")) return "XGR";
    if (KmStartsWith(id, "LOGR") || KmStartsWith(id, "LGR2")) return "LOGR";
    if (KmStartsWith(id, "DLGR")) return "DLGR";
    return id;
  }
  return "NONE";
}

// Copies ids and active flags out inside the read callback, so the choice is made without touching
// the layer table. An unknown slot or one with only null entries yields an empty list and so
// "NONE".
std::string GetVideoMode(int64_t slot) {
  const auto layers = layers::GFXSpecs.Read([slot](const layers::LayerTable& table) {
    std::vector<std::pair<std::string, bool>> out;
    if (auto it = table.find(slot); it != table.end()) {
      for (const auto& spec : it->second) {
        if (spec) out.emplace_back(spec->GetID(), spec->GetActive());
      }
    }
    return out;
  });
  return VideoModeOfLayers(layers);
}

// Starts a new sequence with the meta code as its first element; anything collected before is
// discarded.
void KeyDispatcher::BeginMeta(int32_t code) {
  inMeta_ = true;
  collected_ = {code};
  metaStart_ = Now();
}

// Takes one key while a sequence is open. A key outside ValidChars ends the sequence and runs what
// was collected, without becoming part of it.
void KeyDispatcher::MetaKeyInput(int32_t code) {
  log::Verbosef("ValidChars: %s <- %d\n", KmJoinCodes(MetaInput.ValidChars).c_str(), code);
  if (!inRunes(MetaInput.ValidChars, code)) {
    EndMetaMode(0);
    return;
  }
  // The limits are tested before the key is added, so a key that comes too late closes the old
  // sequence and is itself dropped.
  CheckMetaMode(0);
  if (!inMeta_) return;
  log::VerbosePrintln("end mode");
  collected_.push_back(code);
  // Restarting the clock makes Delay a limit on the pause between keys, not on the whole sequence.
  metaStart_ = Now();
  ports_.Presentation->MakeTone(768, 16);
}

// Ends the sequence once the pause exceeds Delay or the length reaches MaxChars. The length counts
// the meta code too, so MaxChars 2 leaves room for one parameter character. A key that fills the
// sequence does not end it by itself; the next call here does.
void KeyDispatcher::CheckMetaMode(int slot) {
  if (!inMeta_) return;
  if (Now() - metaStart_ > MetaInput.Delay ||
      static_cast<int64_t>(collected_.size()) >= MetaInput.MaxChars) {
    EndMetaMode(slot);
  }
}

void KeyDispatcher::EndMetaMode(int slot) {
  // Cleared before the command runs, so the dispatcher is no longer collecting while it executes.
  // The closing tone follows whatever the command shows.
  inMeta_ = false;
  ProcessCollected(slot);
  ports_.Presentation->MakeTone(488, 33);
}

// Runs a command requested through settings::MetaKey, which packs the code into the low 16 bits
// and one parameter character above them: 0x32E084 is code 0xE084 with '2'. It bypasses
// EndMetaMode, so no closing tone sounds.
void KeyDispatcher::CheckKeyInserts() {
  // Taking and clearing in one atomic step means a request stored meanwhile is kept for the next
  // call instead of being erased.
  const uint64_t request = settings::MetaKey.exchange(0);
  if (request == 0) return;
  const auto code = static_cast<int32_t>(request & 0xFFFF);
  const uint64_t param = request >> 16;
  // A parameter beyond the code range is no character; the request is dropped.
  if (code == 0 || param > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return;
  inMeta_ = true;
  // Replaces any sequence still being collected. There are two elements even when the parameter is
  // 0, so a request is not mistaken for a lone code to be typed.
  collected_ = {code, static_cast<int32_t>(param)};
  metaStart_ = Now();
  inMeta_ = false;
  ProcessCollected(0);
}

// Decides what a finished sequence means: a lone code is typed as a key, a slot code selects a
// slot, and anything else becomes a command with the remaining codes as its text.
void KeyDispatcher::ProcessCollected(int slot) {
  (void)slot;
  if (collected_.empty()) return;
  // Emptied before anything runs, so a second call finds nothing and cannot repeat the command.
  const auto sequence = std::exchange(collected_, {});
  if (sequence.size() == 1) {
    InsertKey(sequence[0]);
    return;
  }
  const int32_t meta = sequence[0];
  // Eight consecutive codes stand for slots 0 to 7.
  if (meta >= settings::kKeyCtrlShift1 && meta <= settings::kKeyCtrlShift1 + 7) {
    // The system has one slot; a selection of any other changes nothing.
    const int64_t k = meta - settings::kKeyCtrlShift1;
    if (k != 0) return;
    ports_.Machine->SelectSlot(k);
    SelectedCamera.store(k);
    SelectedIndex.store(k);
    SelectedAudioIndex.store(k);
    ports_.Presentation->SelectAudioSlot(k);
    return;
  }
  runestring::RuneString param;
  param.AppendSlice(std::span<const int32_t>(sequence).subspan(1));
  RunCommand(meta, param.String());
}

// Carries out one command. Most cases use the parsed number and silently ignore values out of
// range; the font message, N and R look at the text itself. A code without a case does nothing.
void KeyDispatcher::RunCommand(int32_t meta, const std::string& param) {
  auto& p = *ports_.Presentation;
  auto& m = *ports_.Machine;
  const int32_t n = ParseMetaNumber(param);
  switch (meta) {
    case settings::CtrlShiftKey('A'):
      if (n >= 1 && n <= 5 && settings::AllowPerspectiveChanges.load()) {
        aspectRatioIndex_ = n - 1;
        ports_.Window->SetSlotAspect(kKmAspectRatios[n - 1]);
        // The general format drops trailing zeros, so 1.0 is shown as "1" and 1.33 as "1.33".
        p.OSDShow(fmt::format("Aspect: {}", fmt::format("{:.12g}", kKmAspectRatios[n - 1])));
      }
      return;
    case settings::CtrlShiftKey('D'):
      if (n >= 1 && n <= 9) {
        m.SetVoxelDepth(n - 1);
        settings::FrameSkip.store(settings::DefaultFrameSkip.load());
        p.OSDShow(fmt::format("Voxel Depth: {}x", n));
      }
      return;
    case settings::CtrlShiftKey('F'): {
      // Bank numbers wrap at 16, so 17 selects bank 1. The remainder keeps the sign, so -1 stays
      // negative and is refused below.
      const int32_t i = n % 16;
      const auto fonts = settings::AuxFonts[0].Get();
      if (i >= 0 && i < static_cast<int32_t>(fonts.size()) && p.LoadFont(fonts[i])) {
        // Reached only when the font loaded; a failed load leaves the text screen alone and shows
        // no message.
        settings::ForceTextVideoRefresh.store(true);
        p.OSDShow("Switch to font bank #" + param);
      }
      return;
    }
    case settings::CtrlShiftKey('G'):
      VideoModeCommand(n);
      return;
    case settings::CtrlShiftKey('I'):
      if (n >= 0 && n <= 9) {
        settings::ScanLineIntensity.store(static_cast<float>(kKmScanlines[n]) / 100.0f);
        p.OSDShow(fmt::format("Scanline intensity {}", n));
      }
      return;
    case settings::CtrlShiftKey('J'):
      if (n == 1 || n == 2) {
        // Both axes are set each time, so 1 fully undoes 2 whatever the earlier mapping was.
        m.SetPaddleMap(0, n == 1 ? 0 : 1);
        m.SetPaddleMap(1, n == 1 ? 1 : 0);
        p.OSDShow(n == 1 ? "Joystick Axis: Normal" : "Joystick Axis: Switch X/Y");
      }
      return;
    case settings::CtrlShiftKey('L'):
      SnapshotCommand(n);
      return;
    case settings::CtrlShiftKey('M'):
      if (n >= 1 && n <= 5) {
        // The same number is used as enum value and as index into the mode names, so the two must
        // keep the same order.
        settings::SetMouseMode(static_cast<settings::MouseMode>(n - 1));
        p.OSDShow(std::string("Mouse Mode: ") + kKmMouseModes[n - 1]);
      }
      return;
    case settings::CtrlShiftKey('N'):
      // Tests the raw character, as Esc has no numeric value to parse.
      if (!param.empty() && param[0] == 27) m.RequestEndRemotes();
      return;
    case settings::CtrlShiftKey('R'):
      RecordingCommand(param);
      return;
    case settings::CtrlShiftKey('T'):
      if (n >= 1 && n <= 4) {
        m.SetVideoTint(n - 1);
        p.OSDShow(std::string("Color Mode: ") + kKmTints[n - 1]);
      }
      return;
    default:
      return;
  }
}

void KeyDispatcher::VideoModeCommand(int32_t n) {
  // Widened before subtracting, so the lowest 32-bit number does not overflow.
  const int64_t v = int64_t{n} - 1;
  // Modes count from 1; a number below it names no mode.
  if (v >= 6 || v < 0) return;
  const std::string kind = GetVideoMode(SelectedIndex.load());
  KeyRenderFamily family;
  int64_t w;
  if (kind == "HGR" || kind == "XGR") {
    family = KeyRenderFamily::HGR, w = v;
  } else if (kind == "DHGR") {
    family = KeyRenderFamily::DHGR, w = v;
  } else if (kind == "SCRN") {
    // These layers have three modes, so 4 to 6 repeat 1 to 3: typing 5 gives v = 4 and mode 1.
    family = KeyRenderFamily::Spectrum, w = v % 3;
  } else if (kind == "SHR1") {
    family = KeyRenderFamily::SHR, w = v % 3;
  } else if (kind == "MIXD") {
    // Masking keeps modes 0 to 3 and folds the last two back: typing 6 gives v = 5 and mode 1.
    family = KeyRenderFamily::UNI, w = v & 3;
  } else if (kind == "LOGR" || kind == "DLGR") {
    // Low resolution uses just modes 1 and 2: typing 2 or 5 gives 1, the other numbers give 2.
    if (v == 0 || v == 2 || v == 3 || v == 5) {
      w = 2;
    } else if (v == 1 || v == 4) {
      w = 1;
    } else {
      return;
    }
    family = KeyRenderFamily::GR;
  } else {
    return;
  }
  ports_.Machine->SetRenderMode(family, static_cast<int>(w));
  // Names the mode applied, not the number typed: on a LOGR layer "1" shows "Color Raster".
  ports_.Presentation->OSDShow(std::string("Video: ") +
                               (w >= 0 && w < 6 ? kKmVideoNames[w] : "Unknown"));
  settings::FrameSkip.store(settings::DefaultFrameSkip.load());
}

// Requests a restore from a numbered snapshot file. Numbers count from 1 and files from 0, so 2
// looks for Halvorn1.frz; the subtraction is done in 64 bits so it cannot wrap.
void KeyDispatcher::SnapshotCommand(int32_t n) {
  std::ostream& out = ports_.Out ? *ports_.Out : std::cout;
  const std::string path =
      files::GetDiskSaveDirectory(0) + fmt::format("/Halvorn{}.frz", int64_t{n} - 1);
  std::error_code ec;
  // With the error code overload a failed lookup reads as no file instead of throwing; a directory
  // of that name is refused too.
  if (std::filesystem::is_regular_file(path, ec)) {
    out << "Restoring STATE from " << path << "\n";
    // The path is stored before the restart flag is raised, so whoever sees the flag finds the
    // path in place.
    settings::PureBootRestoreState[0].Set(path);
    settings::SlotRestart.store(true);
  } else {
    out << "No save in slot\n";
  }
  out.flush();
}

// Takes exactly one character, in either case. A and P are handled first because they need only
// the audio folder and the presentation; the other letters work on the interpreter and do nothing
// without one.
void KeyDispatcher::RecordingCommand(const std::string& param) {
  runestring::RuneString runes;
  runes.Append(param);
  if (runes.Length() != 1) return;
  int32_t c = runes.Runes[0];
  // Shifts lower case ASCII to upper case: 'b', 98, becomes 'B', 66.
  if (c >= 'a' && c <= 'z') c -= 32;
  auto& p = *ports_.Presentation;
  if (c == 'A' || c == 'P') {
    const auto folder = KmAudioFolder();
    if (!folder) return;
    if (c == 'A') {
      // The name is formed for a recording that nothing captures yet.
      (void)fmt::format("{}/sonnetide-{}.rst", *folder, KmUnixSeconds());
      p.OSDShow("Sonnetide recording started");
    } else if (p.MixerStartRecording(fmt::format("{}/audio-{}.raw", *folder, KmUnixSeconds()))) {
      p.OSDShow("Raw Float PCM recording started");
    }
    return;
  }
  auto interp = ports_.Machine->Interpreter();
  if (!interp) return;
  switch (c) {
    case ' ':
      interp->StopRecording();
      p.MixerStopRecording();
      p.OSDShow("Recording stopped");
      return;
    case 'B':
      // Any recording in progress is stopped before a new one starts; F, R and W do the same.
      interp->StopRecording();
      interp->StartRecordingWithBlocks(interp->GetLiveBlocks(), false);
      p.OSDShow("Recording started");
      return;
    case 'F':
      interp->StopRecording();
      interp->RecordToggle(true);
      p.OSDShow("Recording started (Full CPU State)");
      return;
    case 'R':
      interp->StopRecording();
      interp->RecordToggle(false);
      p.OSDShow("Recording started");
      return;
    case 'S':
      // Writes out the live blocks without stopping the recording.
      interp->WriteBlocks(interp->GetLiveBlocks());
      p.OSDShow("Saved Live recording");
      return;
    case 'W':
      interp->StopRecording();
      interp->StartRecording("", false);
      log::VerbosePrintln("Live Record enabled");
      p.OSDShow("Live Rewind Enabled");
      return;
    default:
      return;
  }
}

}  // namespace gq::kelbrin
