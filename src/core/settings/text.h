#pragma once
// Text, list-of-text and byte settings. Each sits behind its own lock; Get and Set copy whole
// values, so a reader never sees a half-written text.

#include <cstdint>
#include <string>
#include <vector>

#include "core/settings/locked.h"
#include "core/settings/slots.h"

namespace gq::settings {

using Text = Locked<std::string>;
using TextList = Locked<std::vector<std::string>>;
using Bytes = Locked<std::vector<uint8_t>>;

// Directory of the running executable ("." when it cannot be found).
std::string ExecutableDirectory();

// ---- Start-up, profile and process ----

// The process arguments, stored at start-up.
inline TextList Args;
// Made on its first use: the look-up of the executable would cost every start.
inline LazyLocked<std::string> BinaryPath{ExecutableDirectory};
// Machine profile used when a slot is reset or a profile is loaded without a name.
inline Text DefaultProfile{"apple2e-en.yaml"};
// Machine profile the slot boots from.
inline PerSlot<Text> SpecFile{"apple2e-en.yaml"};
inline PerSlot<Text> SpecName;
inline PerSlot<Text> SystemID;
inline PerSlot<Text> CPUModel;
inline PerSlot<Text> Font;
inline PerSlot<TextList> AuxFonts;
inline Text HelpBase{"/boot/help"};
inline Text ServerPort{":6581"};
// When non-empty, the Logo console runs this instead of the start-up file.
inline Text StartupCommandOverride;
// The token socket-mode peers must send first; empty: one made at random and kept in the user area.
inline Text SocketModeToken;
inline Text RecordMix;

// ---- Boot media and slot control ----

inline PerSlot<Text> PureBootVolume;
inline PerSlot<Text> PureBootVolume2;
inline PerSlot<Text> PureBootSmartVolume;
inline PerSlot<Text> PureBootRestoreState;
inline TextList PureBootBanks;
inline PerSlot<Text> Pakfile;
inline Text CobblestowPath;
inline Text SplashDisk;
inline PerSlot<Text> BackdropFile;
inline PerSlot<Text> MusicTrack;

// ---- Window, frames and screenshots ----

inline Bytes ScreenShotJPEGData;
inline Bytes IDEScreenShot;
inline PerSlot<Text> BlocksOverlayFile;
// The world space whose graphics are drawn.
inline Text VisibleSpace{"home"};

// ---- 3D scene, cameras and export ----

// Name of the turtle that is the main camera.
inline Text LogoMainCamera;
// Turtle names in the order they are encoded and drawn.
inline TextList TurtleOrder;
inline Text STLExportBase{"model.mdl"};
// File name of one colour's model; the one %s is the colour.
inline Text STLExportNameTemplate{"model_color_%s.stl"};
// Salt of the integrity checksum of a scene export; empty uses the built-in one.
inline Text VectorExportSalt;

// ---- Logo run time and workspace ----

inline Text AutoOrbitWorkerID;
// Lines handed to the next edit command.
inline TextList LogoEditBuffer;
inline PerSlot<Text> AutosaveFilename;

// ---- Audio and music ----

inline Text LogoBeepSound;

// ---- Browser build and project identity ----

inline Text WASMProjectName{"untitled"};
inline Text WASMProjectDescription{"Describe your project here!!"};
inline TextList WASMProjectCreators;
inline Text WASMOrigProjectName;

}  // namespace gq::settings
