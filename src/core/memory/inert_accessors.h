#pragma once
// State accessors of the memory map that hold nothing in this system: the machine state they
// once reached (render modes, tints, LEDs, CPU halt and break, speaker, zero page, backdrops,
// camera words) is not backed by any store. Reads give zero, false or empty; writes are dropped.
//
// The logging ones report who called them through DumpCaller, once per call site, so a caller
// that polls every frame leaves one line and not thousands. The silent ones only answer.

#include <array>
#include <cstdint>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/settings/enums.h"

namespace gq::memory {

using Caller = std::source_location;

// Logs "caller: " with the caller's function, file and line and the accessor it called, once for
// each distinct call site and accessor.
void DumpCaller(std::string_view accessor, Caller where = Caller::current());

// The answer of an inert backdrop query: (set, path, camera, opacity, zoom, zoom ratio, track).
struct BackdropState {
  bool Set = false;
  std::string Path;
  int64_t Camera = 0;
  float Opacity = 0;
  float Zoom = 0;
  float ZoomRatio = 0;
  bool CameraTrack = false;
};

struct SonnetidePathState {
  bool Set = false;
  std::string Path;
  bool Loop = false;
};

class InertAccessors {
 public:
  using RGBA = std::array<uint8_t, 4>;

  // Global words (no slot).
  void WriteGlobal(int64_t, uint64_t, Caller w = Caller::current()) { Logged<void>(__func__, w); }
  uint64_t ReadGlobal(int64_t, Caller w = Caller::current()) { return Logged(__func__, w); }
  void WriteGlobalSilent(int64_t, uint64_t) {}
  uint64_t R(int64_t) { return 0; }
  bool W(int64_t, uint64_t) { return true; }
  uint64_t MEMBASE(int) { return 0; }
  void SlotReset(int) {}

  void IntSetUppercaseOnly(int, bool, Caller w = Caller::current()) { Logged<void>(__func__, w); }
  bool IntGetUppercaseOnly(int, Caller w = Caller::current()) { return Logged<bool>(__func__, w); }
  void IntSetTargetSlot(int, int64_t, Caller w = Caller::current()) { Logged<void>(__func__, w); }
  int64_t IntGetTargetSlot(int, Caller w = Caller::current()) {
    return Logged<int64_t>(__func__, w);
  }
  void IntSetAltChars(int, bool, Caller w = Caller::current()) { Logged<void>(__func__, w); }
  bool IntGetAltChars(int, Caller w = Caller::current()) { return Logged<bool>(__func__, w); }
  void IntBumpCounter(int, int, Caller w = Caller::current()) { Logged<void>(__func__, w); }
  uint64_t IntGetCounter(int, int, Caller w = Caller::current()) { return Logged(__func__, w); }
  void IntSetCPUBreak(int, bool, Caller w = Caller::current()) { Logged<void>(__func__, w); }
  bool IntGetCPUBreak(int, Caller w = Caller::current()) { return Logged<bool>(__func__, w); }
  void IntSetCPUHalt(int, bool, Caller w = Caller::current()) { Logged<void>(__func__, w); }
  bool IntGetCPUHalt(int, Caller w = Caller::current()) { return Logged<bool>(__func__, w); }

  void IntSetVoxelDepth(int, settings::VoxelDepth, Caller w = Caller::current()) {
    Logged<void>(__func__, w);
  }
  settings::VoxelDepth IntGetVoxelDepth(int, Caller w = Caller::current()) {
    return Logged<settings::VoxelDepth>(__func__, w);
  }

  void IntSetGRRender(int, settings::VideoMode, Caller w = Caller::current()) {
    Logged<void>(__func__, w);
  }
  void IntSetHGRRender(int, settings::VideoMode, Caller w = Caller::current()) {
    Logged<void>(__func__, w);
  }
  void IntSetUNIRender(int, settings::VideoMode, Caller w = Caller::current()) {
    Logged<void>(__func__, w);
  }
  void IntSetSpectrumRender(int, settings::VideoMode, Caller w = Caller::current()) {
    Logged<void>(__func__, w);
  }
  void IntSetSHRRender(int, settings::VideoMode, Caller w = Caller::current()) {
    Logged<void>(__func__, w);
  }
  void IntSetDHGRRender(int, settings::VideoMode, Caller w = Caller::current()) {
    Logged<void>(__func__, w);
  }
  settings::VideoMode IntGetGRRender(int, Caller w = Caller::current()) {
    return Logged<settings::VideoMode>(__func__, w);
  }
  settings::VideoMode IntGetHGRRender(int, Caller w = Caller::current()) {
    return Logged<settings::VideoMode>(__func__, w);
  }
  settings::VideoMode IntGetUNIRender(int, Caller w = Caller::current()) {
    return Logged<settings::VideoMode>(__func__, w);
  }
  settings::VideoMode IntGetSpectrumRender(int, Caller w = Caller::current()) {
    return Logged<settings::VideoMode>(__func__, w);
  }
  settings::VideoMode IntGetSHRRender(int, Caller w = Caller::current()) {
    return Logged<settings::VideoMode>(__func__, w);
  }
  settings::VideoMode IntGetDHGRRender(int, Caller w = Caller::current()) {
    return Logged<settings::VideoMode>(__func__, w);
  }

  void IntSetVideoTint(int, settings::VideoPaletteTint, Caller w = Caller::current()) {
    Logged<void>(__func__, w);
  }
  settings::VideoPaletteTint IntGetVideoTint(int, Caller w = Caller::current()) {
    return Logged<settings::VideoPaletteTint>(__func__, w);
  }
  void IntSetVideoTintRGBA(int, uint8_t, uint8_t, uint8_t, uint8_t, Caller w = Caller::current()) {
    Logged<void>(__func__, w);
  }
  RGBA IntGetVideoTintRGBA(int, Caller w = Caller::current()) { return Logged<RGBA>(__func__, w); }

  void IntSetLED0(int, uint64_t, Caller w = Caller::current()) { Logged<void>(__func__, w); }
  void IntSetLED1(int, uint64_t, Caller w = Caller::current()) { Logged<void>(__func__, w); }
  uint64_t IntGetLED0(int, Caller w = Caller::current()) { return Logged(__func__, w); }
  uint64_t IntGetLED1(int, Caller w = Caller::current()) { return Logged(__func__, w); }

  void IntSetProcessorState(int, uint64_t, Caller w = Caller::current()) {
    Logged<void>(__func__, w);
  }
  void IntSetZeroPageState(int, uint64_t, Caller w = Caller::current()) {
    Logged<void>(__func__, w);
  }
  void IntSetPDState(int, uint64_t, Caller w = Caller::current()) { Logged<void>(__func__, w); }
  void IntSetSpeakerMode(int, uint64_t, Caller w = Caller::current()) { Logged<void>(__func__, w); }
  void IntSetProfileState(int, uint64_t, Caller w = Caller::current()) {
    Logged<void>(__func__, w);
  }
  void IntSetLogMode(int, uint64_t, Caller w = Caller::current()) { Logged<void>(__func__, w); }
  uint64_t IntGetProcessorState(int, Caller w = Caller::current()) { return Logged(__func__, w); }
  uint64_t IntGetZeroPageState(int, Caller w = Caller::current()) { return Logged(__func__, w); }
  uint64_t IntGetPDState(int, Caller w = Caller::current()) { return Logged(__func__, w); }
  uint64_t IntGetSpeakerMode(int, Caller w = Caller::current()) { return Logged(__func__, w); }
  uint64_t IntGetProfileState(int, Caller w = Caller::current()) { return Logged(__func__, w); }
  uint64_t IntGetLogMode(int, Caller w = Caller::current()) { return Logged(__func__, w); }

  void SetHUDLayerState(int, uint64_t, Caller w = Caller::current()) { Logged<void>(__func__, w); }
  void SetGFXLayerState(int, uint64_t, Caller w = Caller::current()) { Logged<void>(__func__, w); }
  uint64_t GetHUDLayerState(int, Caller w = Caller::current()) { return Logged(__func__, w); }
  uint64_t GetGFXLayerState(int, Caller w = Caller::current()) { return Logged(__func__, w); }
  void SetHUDLayerStateSilent(int, uint64_t) {}
  void SetGFXLayerStateSilent(int, uint64_t) {}

  void SetCameraConfigure(int, int, uint64_t) {}
  void SetCameraView(int, int, uint64_t) {}
  uint64_t GetCameraConfigure(int, int) { return 0; }
  uint64_t GetCameraView(int, int) { return 0; }

  // The path setters have no effect, whatever the path's length.
  void IntSetBackdrop(int, std::string_view, int64_t, float, float, float, bool) {}
  BackdropState IntGetBackdrop(int) { return {}; }
  bool IntGetBackdropIsNew(int) { return false; }
  void IntClearBackdropIsNew(int) {}
  void IntSetBackdropPos(int, double, double, double) {}
  std::array<double, 3> IntGetBackdropPos(int) { return {}; }
  void IntSetAmbientLevel(int, float) {}
  void IntSetDiffuseLevel(int, float) {}
  float IntGetAmbientLevel(int) { return 0; }
  float IntGetDiffuseLevel(int) { return 0; }
  void IntSetSonnetidePath(int, std::string_view, bool) {}
  SonnetidePathState IntGetSonnetidePath(int) { return {}; }
  void IntSetOverlay(int, std::string_view) {}
  std::pair<bool, std::string> IntGetOverlay(int) { return {}; }

  void Zero(int) {}
  void ZeroAll(int) {}
  void BlockWrite(int64_t, std::span<const uint64_t>) {}
  void BlockWritePr(int64_t, std::span<const uint64_t>) {}
  std::vector<uint64_t> BlockRead(int64_t, int64_t) { return {}; }
  std::vector<uint64_t> GetGFXCameraData(int, int) { return std::vector<uint64_t>(80, 0); }
  void SetGFXCameraData(int, int, std::span<const uint64_t>) {}
  void SetBGColor(int, uint8_t, uint8_t, uint8_t, uint8_t) {}
  RGBA GetBGColor(int) { return {}; }
  void SetPixelSize(uint64_t) {}

 protected:
  ~InertAccessors() = default;

  // The one mechanism behind every logging accessor: report the caller, answer zero.
  template <class T = uint64_t>
  static T Logged(std::string_view accessor, const Caller& where) {
    DumpCaller(accessor, where);
    if constexpr (!std::is_void_v<T>) return T{};
  }
};

}  // namespace gq::memory
