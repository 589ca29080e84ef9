#pragma once
// The settings store: the process-wide configuration and hand-over area.
//
// Every setting is a global that any thread reads and writes directly: the window thread, the
// slot's scheduler, Logo threads, the boot thread and the audio callback. The scalar settings
// here are atomics, so a change is seen whole by the next reader; flags are polled. Text, lists,
// tables and shared records sit behind locks of their own (core/settings/text.h, input.h,
// scene.h, screen.h, slot_state.h, requests.h); the layer tables are in core/settings/layers.
//
// Per-slot settings are PerSlot arrays of NUMSLOTS elements; any index but 0 throws gq::Abort.
// Settings must not be read while other globals are still being constructed.

#include <atomic>
#include <cstdint>

#include "core/settings/enums.h"
#include "core/settings/slots.h"
#include "core/settings/switches.h"
#include "core/settings/time_types.h"

namespace gq::settings {

// ---- Constants ----

// Injected commands and pastes wait while this many key codes are queued.
inline constexpr int64_t MaxKeyBuffer = 32;
// Key codes the global key queue holds: what is typed while the machine starts or a command
// runs waits there for the console, a line or more of it.
inline constexpr int64_t KeyQueueCapacity = 256;
inline constexpr int64_t MaxMonitorKeys = 16;  // key codes of one slot's monitor key buffer
inline constexpr int64_t MaxPaddles = 5;
inline constexpr int64_t MaxGamePads = 2;   // game controllers per slot
inline constexpr int64_t MaxControls = 32;  // buttons (and axes) per game controller
inline constexpr int64_t MaxOverlays = 8;
inline constexpr int64_t MaxStickers = 32;
inline constexpr int64_t MaxScanBufferLines = 200;
inline constexpr int64_t MaxScanLineBytes = 80;
inline constexpr int64_t MaxColorZones = 32;  // colour-zone configurations per slot
inline constexpr int64_t CHEIGHT = 960;       // height of the overlay placement space
inline constexpr int64_t cheight = CHEIGHT;
inline constexpr int64_t CDIST = 854;  // eye z of the default cameras
inline constexpr int64_t GFXMULT = 1;
inline constexpr int StickUP = 0;  // indices into MaxStickLevel
inline constexpr int StickDOWN = 1;
inline constexpr int StickLEFT = 2;
inline constexpr int StickRIGHT = 3;

// ---- Start-up, profile and process ----

inline PerSlot<std::atomic<int64_t>> CPUClock;
inline std::atomic<bool> NoUpdates{false};
inline std::atomic<bool> Offline{false};
inline std::atomic<bool> LocalBoot{false};
inline std::atomic<bool> TrackerMode{false};
inline std::atomic<bool> TestUrls{false};
inline std::atomic<bool> TRACENET{false};
inline std::atomic<bool> DONTLOG{true};
inline std::atomic<bool> DONTLOGDEFAULT{false};
inline std::atomic<bool> Debug6522{false};
inline std::atomic<bool> UseHQAudio{false};
inline std::atomic<bool> UseFullScreen{false};
inline std::atomic<bool> Windowed{false};
inline std::atomic<int64_t> BPSBufferSize{384};
inline std::atomic<bool> LaunchQuitCPUExit{false};
inline std::atomic<bool> DiskRecordStart{false};
inline std::atomic<bool> FileFullCPURecord{false};
inline std::atomic<bool> PreserveDSK{true};
inline std::atomic<bool> autoLiveRecording{false};
inline void SetAutoLiveRecording(bool on) { autoLiveRecording.store(on); }
// Set when the network client could not connect at start-up (fallback mode).
inline std::atomic<bool> EBOOT{false};
inline std::atomic<bool> IsRemInt{false};
inline std::atomic<bool> BootCheckDone{false};
inline PerSlot<std::atomic<bool>> FirstBoot{true};
// True from start-up until the machine shows its own screen.
inline std::atomic<bool> BlueScreen{true};

// ---- Boot media and slot control ----

inline std::atomic<bool> PureBootVolumeWP{false};
inline std::atomic<bool> PureBootVolumeWP2{false};
inline PerSlot<std::atomic<bool>> ForcePureBoot;
inline PerSlot<std::atomic<bool>> PBState;
inline std::atomic<bool> IsPakBoot{false};
inline std::atomic<bool> SlotRestart{false};
// Machines told to exit that still exist; while none is, a run loop need not look up its own.
inline std::atomic<int64_t> DyingMachines{0};
inline std::atomic<bool> CleanBootRequested{false};
inline std::atomic<bool> SlotInterrupt{false};
inline std::atomic<bool> SlotMenu{false};
inline std::atomic<bool> HelpInterrupt{false};
inline PerSlot<std::atomic<bool>> HasCPUBreak;
inline std::atomic<bool> MonitorActive{false};
inline std::atomic<bool> MenuActive{false};
// One bit per slot (bit 0 is slot 0).
inline std::atomic<uint64_t> ActiveState{0};
inline std::atomic<uint64_t> LayerState{0};
inline std::atomic<uint64_t> LayerForceState{0};
inline std::atomic<bool> VideoSuspended{false};
inline PerSlot<std::atomic<bool>> SlotZPEmu;
inline PerSlot<std::atomic<bool>> DiskIIUse13Sectors;
inline PerSlot<std::atomic<bool>> NoDiskWarp;
inline PerSlot<std::atomic<bool>> UseSerialServer;
inline std::atomic<int64_t> PrintToPDFTimeoutSec{15};
inline std::atomic<bool> DisableFractionalRewindSpeeds{false};
inline PerSlot<std::atomic<int64_t>> Apple2CyclesNudge;
inline std::atomic<bool> AutoStartSystem{false};
inline PerSlot<std::atomic<HeatMapMode>> HeatMap{HMOff};
inline PerSlot<std::atomic<int64_t>> HeatMapBank;
inline std::atomic<bool> ZizedoRunning{false};
inline std::atomic<bool> ZizedoSuspended{false};
inline std::atomic<double> BackdropOpacity{0};
inline std::atomic<bool> BackdropTrack{false};
inline std::atomic<double> BackdropZoom{0};
inline std::atomic<double> BackdropZoomRatio{0};
inline PerSlot<std::atomic<int64_t>> MusicFadein;
inline PerSlot<std::atomic<int64_t>> MusicLeadin;

// ---- Keyboard, mouse and controllers ----

// A pending meta request for the window side: meta code in bits 0-15, parameter from bit 16.
inline std::atomic<uint64_t> MetaKey{0};
inline std::atomic<bool> NoEscape{false};
inline PerSlot<std::atomic<bool>> BlockInteractiveKeys;
inline PerSlot<std::atomic<bool>> BlockCSR;
inline std::atomic<bool> BlockPaste{false};
inline PerSlot<std::atomic<bool>> PreventSuppressAlt;
inline PerSlot<std::atomic<bool>> DisableMetaMode;
inline std::atomic<int64_t> PasteCPS{10};
inline std::atomic<int64_t> InteractivePasteCPS{50};
inline std::atomic<bool> LeftButton{false};
inline std::atomic<bool> MiddleButton{false};
inline std::atomic<bool> RightButton{false};
inline std::atomic<MouseMode> CurrentMouseMode{MM_MOUSE_JOYSTICK};
inline PerSlot<std::atomic<bool>> DisableJoystick;
inline PerSlot<std::atomic<bool>> JoystickReverseX;
inline PerSlot<std::atomic<bool>> JoystickReverseY;
inline std::atomic<uint64_t> MMButtonState{0};
inline std::atomic<uint64_t> MMMouseX{0};
inline std::atomic<uint64_t> MMMouseY{0};
inline std::atomic<double> MouseXWindowPC{0};
inline std::atomic<double> MouseYWindowPC{0};
inline std::atomic<double> WindowWideXPC{0};
inline std::atomic<double> WindowWideYPC{0};
inline std::atomic<bool> MouseHidden{false};
inline std::atomic<bool> LastMouseHidden{false};
inline std::atomic<bool> DisableMouseCursorScroll{false};
inline PerSlot<std::atomic<bool>> DisableTextSelect;
inline std::atomic<bool> NoDragSelect{false};
inline std::atomic<bool> ShowHamburger{false};
inline std::atomic<bool> SuppressWindowedMenu{false};
inline PerSlot<std::atomic<bool>> LogoCameraControl{true};

// ---- Window, frames and screenshots ----

inline std::atomic<int64_t> FPSClock{60};
inline std::atomic<int64_t> FrameSkip{0};
inline std::atomic<int64_t> DefaultFrameSkip{0};
inline std::atomic<int64_t> FrameCount{0};
inline std::atomic<int64_t> WindowWidth{0};
inline std::atomic<int64_t> WindowHeight{0};
inline std::atomic<int64_t> WindowPosX{0};
inline std::atomic<int64_t> WindowPosY{0};
inline std::atomic<double> WindowAspect{0};
inline std::atomic<double> WindowFOV{0};
inline std::atomic<int64_t> DisplayWidth{0};
inline std::atomic<int64_t> DisplayHeight{0};
inline std::atomic<bool> TakeScreenshot{false};
inline std::atomic<bool> ScreenShotNeeded{false};
inline std::atomic<Duration> ScreenShotInterval{std::chrono::milliseconds(100)};
inline std::atomic<TimePoint> ScreenShotTime{TimePoint{}};
inline std::atomic<bool> GraphicsNewFrame{false};
inline std::atomic<bool> NoRenderNextFrame{false};
// How long norender waits for the window to take its request before it suspends by itself.
inline std::atomic<Duration> NoRenderWaitLimit{std::chrono::seconds(2)};
inline std::atomic<bool> HighContrastUI{false};
inline std::atomic<bool> AllowPerspectiveChanges{true};
inline std::atomic<bool> DisableOverlays{false};
// Set by the window's create callback and cleared by its destroy callback: whether frames are
// drawn, so a capture can be served at all; and the hash of the window thread's id.
inline std::atomic<bool> WindowDrawing{false};
inline std::atomic<size_t> WindowThreadHash{0};

// ---- Video modes and retro display ----

inline std::atomic<VideoMode> DefaultRenderModeGR{VM_VOXELS};
inline std::atomic<VideoMode> DefaultRenderModeHGR{VM_FLAT};
inline std::atomic<VideoMode> DefaultRenderModeDHGR{VM_FLAT};
inline std::atomic<VideoMode> DefaultRenderModeSHR{VM_FLAT};
inline std::atomic<VideoMode> DefaultRenderModeSpectrum{VM_FLAT};
inline PerSlot<std::atomic<VideoMode>> LastRenderModeGR{VM_DOTTY};
inline PerSlot<std::atomic<VideoMode>> LastRenderModeHGR{VM_DOTTY};
inline PerSlot<std::atomic<VideoMode>> LastRenderModeDHGR{VM_DOTTY};
inline PerSlot<std::atomic<VideoMode>> LastRenderModeSHR{VM_DOTTY};
inline PerSlot<std::atomic<VideoMode>> LastRenderModeSpectrum{VM_DOTTY};
inline std::atomic<VideoPaletteTint> DefaultTintMode{VPT_NONE};
inline PerSlot<std::atomic<VideoPaletteTint>> LastTintMode{VPT_NONE};
inline PerSlot<std::atomic<DHGRHighBitMode>> DHGRHighBit{DHB_MIXED_AUTO};
inline PerSlot<std::atomic<DHGRHighBitMode>> LastDHGRHighBit{DHB_MIXED_OFF};
inline PerSlot<std::atomic<bool>> DHGRMode3Detected;
inline PerSlot<std::atomic<bool>> LastDHGRMode3Detected;
inline std::atomic<float> ScanLineIntensity{0.88f};
inline std::atomic<bool> DisableScanlines{false};
inline std::atomic<bool> ScanBufferWrite{false};
inline PerSlot<std::atomic<bool>> SpritesEnabled{true};
inline std::atomic<int64_t> TextFontId{0};
// Raised after a new default font is stored, so the text layers redraw.
inline std::atomic<bool> ForceTextVideoRefresh{false};
inline std::atomic<bool> ForceTextWidth{false};
// The most copies of a text screen that savetext keeps; past it the oldest copy goes.
inline std::atomic<int64_t> TextStateLimit{64};

// ---- 3D scene, cameras and export ----

inline std::atomic<bool> SkipCameraOnSave{false};
inline std::atomic<bool> LightLines{false};
// How much a fading sound loses per unit of distance from the camera, in percent.
inline std::atomic<double> SoundDistanceAttenuation{0.3};
inline PerSlot<std::atomic<float>> LineWidth{0.0f};
inline std::atomic<float> DefaultLineWidth{2.0f};
inline std::atomic<bool> InvalidateSceneCache{false};
inline std::atomic<bool> PurgeModelCache{false};
inline std::atomic<bool> PaperMode{false};
inline PerSlot<std::atomic<bool>> LogoSuspendRender;
inline PerSlot<std::atomic<bool>> LogoFastDraw;
inline std::atomic<bool> FauxGLCaptureInProgress{false};
inline std::atomic<bool> STLExportRequested{false};
inline std::atomic<bool> STLInProgress{false};
inline std::atomic<bool> STLBacking{false};
inline std::atomic<bool> STLExportMono{false};
inline std::atomic<int64_t> STLLineSides{6};
// Most cells one space's terrain may hold, all its segments together.
inline std::atomic<int64_t> MaxTerrainCells{4000000};
inline std::atomic<float> STLLineThickness{0.5f};

// ---- Logo run time and workspace ----

inline std::atomic<int64_t> MaxHatchlings{100};
inline std::atomic<int64_t> DefinesCount{0};
inline std::atomic<int64_t> ExecCacheHits{0};
inline std::atomic<int64_t> ExecCacheMisses{0};
inline std::atomic<bool> ParseInteractive{false};
inline PerSlot<std::atomic<bool>> LogoSuppressDefines;
inline std::atomic<bool> LogoSuspendThreads{false};
inline std::atomic<bool> SuppressHaltWarnings{false};
inline std::atomic<bool> SuppressAutoSave{false};
inline std::atomic<bool> SuppressLogoUpdateAll{false};
inline std::atomic<bool> SuppressPartialWorkspace{false};
// How many saves are running (export and its kin, the guarded saves); the window's close waits
// for 0. Each save adds one and takes it away on its way out.
inline std::atomic<int> SaveInProgress{0};
// The one-at-a-time test-and-set of the guarded project requests (save, share, publish).
inline std::atomic<bool> GuardedSaveRunning{false};
inline std::atomic<bool> TurtleCanCreate{false};
inline std::atomic<bool> ForceNoReuse{false};
inline std::atomic<bool> LogoEditNoSave{false};
inline std::atomic<int64_t> LastEditLine{0};
// Undo snapshots an editor keeps; the oldest are dropped beyond it.
inline std::atomic<int64_t> EditUndoLimit{1000};
// Bytes of text the editor copies to or pastes from the system clipboard at most.
inline std::atomic<int64_t> ClipboardLimit{16 << 20};
inline std::atomic<bool> PreserveImagesSounds{false};
inline std::atomic<bool> LogoUsesAST{true};
inline std::atomic<bool> WebText{false};
inline std::atomic<bool> WebPlayer{false};
inline PerSlot<std::atomic<bool>> BlockUIRunning;

// ---- Audio and music ----

inline std::atomic<int64_t> SampleRate{48000};
inline std::atomic<double> MixerVolume{0.5};
inline std::atomic<double> PSGVolume{1.0};
inline std::atomic<double> MockingBoardPSG0Bal{-0.5};
inline std::atomic<double> MockingBoardPSG1Bal{0.5};
inline PerSlot<std::atomic<double>> SpeakerVolume{0.5};
inline PerSlot<std::atomic<bool>> AudioPacketReverse;
inline std::atomic<bool> TemporaryMute{false};
inline std::atomic<int64_t> DefaultMusicTempo{120};
inline PerSlot<std::atomic<bool>> PatternDeckEnabled;

// ---- Browser build and project identity ----

inline std::atomic<bool> WASM{false};
inline std::atomic<Duration> WASMFrameInterval{std::chrono::milliseconds(50)};
inline std::atomic<bool> WASMNoSyncTurtles{false};
inline std::atomic<bool> SuspendWASM{false};
inline std::atomic<bool> SuspendWASMAudio{false};
inline std::atomic<int64_t> WASMProjectID{-1};
inline std::atomic<int64_t> WASMOrigUserID{-1};
inline std::atomic<int64_t> WASMPublishedID{-1};

}  // namespace gq::settings
