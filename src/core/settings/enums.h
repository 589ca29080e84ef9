#pragma once
// The enumerations of the settings store and their display texts. String gives "Unknown" for any
// value without a text of its own.

#include <cstdint>
#include <string_view>

namespace gq::settings {

// How mouse movement drives the paddles.
enum MouseMode : int {
  MM_MOUSE_JOYSTICK = 0,
  MM_MOUSE_DPAD = 1,
  MM_MOUSE_GEOS = 2,
  MM_MOUSE_DDRAW = 3,
  MM_MOUSE_OFF = 4,
};

enum VideoMode : int {
  VM_DOTTY = 0,
  VM_VOXELS = 1,
  VM_FLAT = 2,
  VM_MONO_DOTTY = 3,
  VM_MONO_VOXELS = 4,
  VM_MONO_FLAT = 5,
  VM_MAX_MODE = 6,  // count, no text
};

enum VideoPaletteTint : unsigned {
  VPT_NONE = 0,
  VPT_GREY = 1,
  VPT_GREEN = 2,
  VPT_AMBER = 3,
  VPT_MAX = 4,  // count, no text
};

// Depth multiplier of voxel rendering: value n is shown as "<n+1>x".
enum VoxelDepth : int {
  VXD_STANDARD = 0,
  VXD_2_TIMES = 1,
  VXD_3_TIMES = 2,
  VXD_4_TIMES = 3,
  VXD_5_TIMES = 4,
  VXD_6_TIMES = 5,
  VXD_7_TIMES = 6,
  VXD_8_TIMES = 7,
  VXD_9_TIMES = 8,
  VXD_MAX = 9,  // count, no text
};

enum DHGRHighBitMode : int {
  DHB_MIXED_AUTO = 0,
  DHB_MIXED_ON = 1,
  DHB_MIXED_OFF = 2,
};

enum HeatMapMode : int {
  HMOff = 0,
  HMMain = 1,
  HMAux = 2,
  HMMainBank = 3,
  HMAuxBank = 4,
  HMExecCombined = 5,
};

enum ScanBufferEncoding : uint8_t {
  SBE_DoubleHiRes = 0,
  SBE_HiRes = 1,
  SBE_DoubleHiResMono = 2,
  SBE_HiResMono = 3,
  SBE_LoRes = 4,
  SBE_LoResMono = 5,
  SBE_DoubleLoRes = 6,
  SBE_DoubleLoResMono = 7,
};

std::string_view String(MouseMode mode);
std::string_view String(VideoMode mode);
std::string_view String(VideoPaletteTint tint);
std::string_view String(VoxelDepth depth);

}  // namespace gq::settings
