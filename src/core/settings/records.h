#pragma once
// Records kept in the settings store.
//
// Plain records (CameraDefaults, RState, VMLauncherConfig, SpeakerRedirect, PositionableOverlay,
// LogoLightConfig) are published whole: the store holds them behind a lock or as a shared
// reference to a const record, and a writer replaces the record rather than changing it in place.
// Records that several threads poll field by field (PagingConfig, PaddleState, GameControlState,
// MetaState) have atomic fields instead.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/settings/enums.h"
#include "core/settings/settings.h"
#include "core/settings/time_types.h"

namespace gq::settings {

using Vec3 = std::array<double, 3>;
using Vec4 = std::array<double, 4>;

// The saved state or default of one camera.
struct CameraDefaults {
  double FOV = 0;
  double Near = 0;
  double Far = 0;
  double Aspect = 0;
  Vec3 Eye{};
  Vec3 Target{};
  Vec3 Angle{};
  double Zoom = 0;
  bool PivotLock = false;
  Vec3 Fwd{};
  Vec3 Right{};
  Vec3 Up{};
  Vec3 AnchorPoint{};
  std::string ID;
  std::string Space;
  TimePoint W{};

  bool operator==(const CameraDefaults&) const = default;
};

// A requested slot restart, consumed when the slot reboots.
struct RState {
  std::string Command;
  std::string Dialect;
  std::string WorkDir;
  bool IsControl = false;
};

// A pending launch of the slot.
struct VMLauncherConfig {
  std::string WorkingDir;
  std::vector<std::string> Disks;
  std::string Pakfile;
  std::string SmartPort;
  std::string RunFile;
  std::string RunCommand;
  std::string Dialect;
  std::string ZXState;
  bool ForceSplash = false;
};

// The text-output pager: lines written since the last pause, rows of the visible text window,
// and a switch that suspends paging while input is read.
struct PagingConfig {
  std::atomic<bool> Enabled{false};
  std::atomic<bool> Suppress{false};
  std::atomic<int64_t> LineCount{0};
  std::atomic<int64_t> MaxLines{0};
  // Nobody can answer the pager's prompt (a console without a keyboard): output never waits.
  std::atomic<bool> Unattended{false};
};

struct PaddleState {
  std::atomic<uint64_t> Value{0};
  std::atomic<bool> ButtonPressed{false};
  std::atomic<TimePoint> Expiry{TimePoint{}};  // zero: no expiry
};

struct GameControlState {
  std::atomic<bool> Pressed{false};
  std::atomic<float> AxisValue{0};
};

struct KeySound {
  int64_t FreqHz = 0;
  int64_t Duration = 0;

  bool operator==(const KeySound&) const = default;
};

struct KeyClickSettings {
  bool Enabled = false;
  bool Silence = false;
  std::unordered_map<uint32_t, KeySound> Codes;  // code 0 serves keys without an entry
};

struct MetaState {
  std::atomic<bool> Ctrl{false};
  std::atomic<bool> AltOption{false};
  std::atomic<bool> Shift{false};
};

struct SpeakerRedirect {
  int64_t VM = 0;
  int64_t Channel = 0;
};

struct PositionableOverlay {
  double Width = 0;
  double Height = 0;
  double X = 0;
  double Y = 0;
  std::string Path;
};

// One scene light.
struct LogoLightConfig {
  Vec3 Position{};
  Vec3 Target{};
  Vec4 Ambient{};
  Vec4 Diffuse{};
  Vec4 Specular{};
  Vec3 SpotDirection{};
  double SpotCutoff = 0;
  double SpotExponent = 0;
  bool Enabled = false;
  bool IsSpot = false;
  bool SpotUseForward = false;
  bool CameraAttached = false;
  std::string Space;
  std::string Turtle;
  bool Disabled = false;
};

struct ScanBufferLine {
  ScanBufferEncoding Encoding = SBE_DoubleHiRes;
  std::array<uint8_t, MaxScanLineBytes> Data{};
  int64_t UsedBytes = 0;
};

struct ScanBuffer {
  std::array<ScanBufferLine, MaxScanBufferLines> Lines{};
};

// A drawing rectangle of the inline images.
struct DrawRect {
  int64_t X0 = 0;
  int64_t Y0 = 0;
  int64_t X1 = 0;
  int64_t Y1 = 0;
};

}  // namespace gq::settings
