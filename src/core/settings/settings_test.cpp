/*
 * Pins the values that the process-wide settings hold before anything writes to them, then checks
 * the helpers those settings are built on: enum texts, slot indexing and the locked wrapper. Most
 * tests build a local table of got and want values and walk it in one loop, so a new expectation
 * is usually one more row. The start-value tests read shared globals, so they hold only while no
 * earlier test in the same process has changed a setting. The tests here keep to that: they only
 * read the globals, and the one that modifies a value uses a local object.
 */
#include "core/settings/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors/error.h"
#include "core/settings/input.h"
#include "core/settings/scene.h"
#include "core/settings/screen.h"
#include "core/settings/slot_state.h"
#include "core/settings/text.h"
#include "core/settings/workspace.h"

namespace gq::settings {
namespace {

// Flags, counts, enums, durations and floating values share one table by being turned into double.
// A flag becomes 1 or 0, and the whole numbers used here are small enough for double to hold
// exactly, so comparing with EXPECT_EQ loses nothing.
TEST(SettingsStartValues, Scalars) {
  struct Case {
    const char* name;
    double got;
    double want;
  };
  // The loads run while this array is initialised, so the loop below compares a snapshot.
  // ScanLineIntensity expects double(0.88f) because widening the float gives a slightly different
  // number from the double literal 0.88, and an exact comparison with that literal would fail.
  const Case cases[] = {
      {"Verbose", Verbose.load() ? 1.0 : 0.0, 0},
      {"CaseInsensitiveCompare", CaseInsensitiveCompare.load() ? 1.0 : 0.0, 0},
      {"BlueScreen", BlueScreen.load() ? 1.0 : 0.0, 1},
      {"DONTLOG", DONTLOG.load() ? 1.0 : 0.0, 1},
      {"PreserveDSK", PreserveDSK.load() ? 1.0 : 0.0, 1},
      {"EBOOT", EBOOT.load() ? 1.0 : 0.0, 0},
      {"BootCheckDone", BootCheckDone.load() ? 1.0 : 0.0, 0},
      {"BPSBufferSize", double(BPSBufferSize.load()), 384},
      {"PrintToPDFTimeoutSec", double(PrintToPDFTimeoutSec.load()), 15},
      {"ActiveState", double(ActiveState.load()), 0},
      {"PasteCPS", double(PasteCPS.load()), 10},
      {"InteractivePasteCPS", double(InteractivePasteCPS.load()), 50},
      {"CurrentMouseMode", double(CurrentMouseMode.load()), MM_MOUSE_JOYSTICK},
      {"LogoCameraControl[0]", LogoCameraControl[0].load() ? 1.0 : 0.0, 1},
      {"DisableMetaMode[0]", DisableMetaMode[0].load() ? 1.0 : 0.0, 0},
      {"FPSClock", double(FPSClock.load()), 60},
      {"ScreenShotInterval ms",
       double(std::chrono::duration_cast<std::chrono::milliseconds>(ScreenShotInterval.load())
                  .count()),
       100},
      {"AllowPerspectiveChanges", AllowPerspectiveChanges.load() ? 1.0 : 0.0, 1},
      {"DefaultRenderModeGR", double(DefaultRenderModeGR.load()), VM_VOXELS},
      {"DefaultRenderModeHGR", double(DefaultRenderModeHGR.load()), VM_FLAT},
      {"DefaultRenderModeDHGR", double(DefaultRenderModeDHGR.load()), VM_FLAT},
      {"DefaultRenderModeSHR", double(DefaultRenderModeSHR.load()), VM_FLAT},
      {"DefaultRenderModeSpectrum", double(DefaultRenderModeSpectrum.load()), VM_FLAT},
      {"DefaultTintMode", double(DefaultTintMode.load()), VPT_NONE},
      {"ScanLineIntensity", double(ScanLineIntensity.load()), double(0.88f)},
      {"TextFontId", double(TextFontId.load()), 0},
      {"LineWidth[0]", double(LineWidth[0].load()), 0},
      {"DefaultLineWidth", double(DefaultLineWidth.load()), 2},
      {"STLLineSides", double(STLLineSides.load()), 6},
      {"STLLineThickness", double(STLLineThickness.load()), 0.5},
      {"MaxHatchlings", double(MaxHatchlings.load()), 100},
      {"LogoUsesAST", LogoUsesAST.load() ? 1.0 : 0.0, 1},
      {"SampleRate", double(SampleRate.load()), 48000},
      {"MixerVolume", MixerVolume.load(), 0.5},
      {"PSGVolume", PSGVolume.load(), 1.0},
      {"MockingBoardPSG0Bal", MockingBoardPSG0Bal.load(), -0.5},
      {"MockingBoardPSG1Bal", MockingBoardPSG1Bal.load(), 0.5},
      {"DefaultMusicTempo", double(DefaultMusicTempo.load()), 120},
      {"WASM", WASM.load() ? 1.0 : 0.0, 0},
      {"WASMFrameInterval ms",
       double(
           std::chrono::duration_cast<std::chrono::milliseconds>(WASMFrameInterval.load()).count()),
       50},
      {"WASMProjectID", double(WASMProjectID.load()), -1},
      {"WASMOrigUserID", double(WASMOrigUserID.load()), -1},
      {"WASMPublishedID", double(WASMPublishedID.load()), -1},
      {"Paging.Enabled", Paging.Enabled.load() ? 1.0 : 0.0, 1},
      {"Paging.Suppress", Paging.Suppress.load() ? 1.0 : 0.0, 0},
      {"Paging.LineCount", double(Paging.LineCount.load()), 0},
      {"Paging.MaxLines", double(Paging.MaxLines.load()), 4},
      {"Paging.Unattended", Paging.Unattended.load() ? 1.0 : 0.0, 0},
      {"PaddleStates[3].Value", double(PaddleStates[3].Value.load()), 0},
      {"KeyBuffer size", double(KeyBuffer.Size()), 0},
  };
  // EXPECT lets the loop go on after a mismatch, so one run reports all wrong rows; the streamed
  // name tells which setting a bare pair of numbers belongs to.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(SettingsStartValues, Texts) {
  struct Case {
    const char* name;
    std::string got;
    std::string want;
  };
  const Case cases[] = {
      {"DefaultProfile", DefaultProfile.Get(), "apple2e-en.yaml"},
      {"SpecFile[0]", SpecFile[0].Get(), "apple2e-en.yaml"},
      {"SpecName[0]", SpecName[0].Get(), ""},
      {"HelpBase", HelpBase.Get(), "/boot/help"},
      {"ServerPort", ServerPort.Get(), ":6581"},
      {"StartupCommandOverride", StartupCommandOverride.Get(), ""},
      {"VisibleSpace", VisibleSpace.Get(), "home"},
      {"STLExportBase", STLExportBase.Get(), "model.mdl"},
      {"STLExportNameTemplate", STLExportNameTemplate.Get(), "model_color_%s.stl"},
      {"WASMProjectName", WASMProjectName.Get(), "untitled"},
      {"WASMProjectDescription", WASMProjectDescription.Get(), "Describe your project here!!"},
      {"WASMOrigProjectName", WASMOrigProjectName.Get(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
  // The directory depends on where the test binary runs, so only its presence can be checked.
  // ExecutableDirectory falls back to ".", so a failed look-up still gives a non-empty text.
  EXPECT_FALSE(BinaryPath.Get().empty());
  EXPECT_TRUE(AuxFonts[0].Get().empty());
  EXPECT_TRUE(WASMProjectCreators.Get().empty());
}

TEST(SettingsStartValues, SlotZeroAfterStartUp) {
  EXPECT_EQ(SpecFile[0].Get(), "apple2e-en.yaml");
  EXPECT_TRUE(FirstBoot[0].load());
  EXPECT_EQ(SpeakerVolume[0].load(), 0.5);
  // The current and the last value start out different, so the two expectations can't be folded
  // into one.
  EXPECT_EQ(DHGRHighBit[0].load(), DHB_MIXED_AUTO);
  EXPECT_EQ(LastDHGRHighBit[0].load(), DHB_MIXED_OFF);
  EXPECT_TRUE(SpritesEnabled[0].load());
  // A null reference is the idle state: no launch is pending for the producer to consume.
  EXPECT_EQ(VMLaunch[0].Get(), nullptr);
  EXPECT_EQ(DefaultFont[0].Get(), nullptr);
  EXPECT_EQ(MonitorKeys[0].Get().MonitorKeyCount, 0);
  // Get returns a copy, which the range-for keeps alive until the loop ends.
  for (const auto& zone : ColorZone[0].Get()) EXPECT_EQ(zone, nullptr);
}

TEST(SettingsStartValues, TablesStartEmpty) {
  EXPECT_TRUE(TextBufferMap.Get().empty());
  EXPECT_TRUE(TEXTUpdate.Get().empty());
  EXPECT_TRUE(CameraInitDefaults.Get().empty());
  EXPECT_TRUE(LogoCameraPos.Get().empty());
  EXPECT_TRUE(PreScanProcs.Get().empty());
  EXPECT_TRUE(VideoOverlays.Get().empty());
  EXPECT_TRUE(Stickers.Get().empty());
  EXPECT_TRUE(MemLocks[0].Get().empty());
  EXPECT_TRUE(GlobalOverrides[0].Get().empty());
}

TEST(SettingsStartValues, KeyClickHoldsTheEightCodes) {
  // One copy serves all the checks. Calling Get again for find and for end would compare iterators
  // of two different maps.
  const KeyClickSettings click = KeyClick.Get();
  EXPECT_FALSE(click.Enabled);
  EXPECT_FALSE(click.Silence);
  struct Case {
    uint32_t code;
    KeySound sound;
  };
  const Case cases[] = {
      {0, {2000, 2}},     {13, {1000, 4}},    {27, {200, 4}},     {127, {1500, 2}},
      {0xE000, {500, 2}}, {0xE001, {500, 2}}, {0xE002, {500, 2}}, {0xE003, {500, 2}},
  };
  // The size check catches a code that was added, the loop one that is missing or has another
  // sound; together they pin the exact contents.
  EXPECT_EQ(click.Codes.size(), std::size(cases));
  for (const auto& c : cases) {
    auto it = click.Codes.find(c.code);
    // ASSERT rather than EXPECT, because the next line dereferences the iterator and must not run
    // on end.
    ASSERT_NE(it, click.Codes.end()) << c.code;
    EXPECT_EQ(it->second, c.sound) << c.code;
  }
}

TEST(SettingsStartValues, MouseJoystick) {
  // The extra parentheses are needed: the preprocessor doesn't treat braces as grouping, so the
  // commas inside them would split the macro's arguments.
  EXPECT_EQ(StickCenter.Get(), (std::array<double, 2>{127, 127}));
  EXPECT_EQ(MaxStickLevel.Get(), (std::array<double, 4>{64, 64, 64, 64}));
  // All four levels are 64, so this shows that the enumerator works as an index, not which element
  // it picks.
  EXPECT_EQ(MaxStickLevel.Get()[StickRIGHT], 64);
}

TEST(SettingsStartValues, CameraDefaults) {
  struct Case {
    const char* name;
    // A reference to the global itself, so no camera is copied into the table.
    const CameraDefaults& camera;
    double near, far, aspect;
    bool pivot;
  };
  // The OSD aspect is the shorter 1.77778 while the other rows use 1.777777778. The comparison is
  // exact, so the two are not interchangeable.
  const Case cases[] = {
      {"OSD", CameraOSDDefaults, 800, 5000, 1.77778, false},
      {"Text", CameraTextDefaults, 800, 5000, 1.777777778, false},
      {"Vector", CameraVectorDefaults, 12, 30000, 1.777777778, true},
      {"GFX0", GFXCameraDefaults[0], 12750, 16000, 1.777777778, true},
      {"GFX1", GFXCameraDefaults[1], 12, 30000, 1.777777778, true},
      {"GFX2", GFXCameraDefaults[2], 12750, 16000, 1.777777778, true},
      {"GFX6", GFXCameraDefaults[6], 12750, 16000, 1.777777778, true},
      {"GFX7", GFXCameraDefaults[7], 12750, 14750, 1.777777778, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.camera.FOV, 60) << c.name;
    EXPECT_EQ(c.camera.Near, c.near) << c.name;
    EXPECT_EQ(c.camera.Far, c.far) << c.name;
    EXPECT_EQ(c.camera.Aspect, c.aspect) << c.name;
    EXPECT_EQ(c.camera.PivotLock, c.pivot) << c.name;
    // Eye and Target share x and y and differ only in z, 854 against 0, so the view runs straight
    // along the z axis.
    EXPECT_EQ(c.camera.Eye, (Vec3{853.33333344, 480, 854})) << c.name;
    EXPECT_EQ(c.camera.Target, (Vec3{853.33333344, 480, 0})) << c.name;
    EXPECT_EQ(c.camera.Zoom, 1) << c.name;
    EXPECT_EQ(c.camera.Up, (Vec3{0, 0, 0})) << c.name;
  }
}

TEST(SettingsEnumTexts, EveryValueAndUnknown) {
  struct Case {
    // A view owns no characters, so the table relies on String returning text that outlives the
    // call.
    std::string_view got;
    std::string_view want;
  };
  // Besides the named values, the rows cast numbers outside the enums and pass the MAX
  // enumerators, which must give "Unknown" instead of reading past a name table. Voxel depths
  // count from zero, so value 4 reads "5x".
  const Case cases[] = {
      {String(MM_MOUSE_JOYSTICK), "Joystick"},
      {String(MM_MOUSE_DPAD), "D-Pad"},
      {String(MM_MOUSE_GEOS), "GEOS stick"},
      {String(MM_MOUSE_DDRAW), "Dazzle stick"},
      {String(MM_MOUSE_OFF), "Off"},
      {String(MouseMode(5)), "Unknown"},
      {String(MouseMode(-1)), "Unknown"},
      {String(VM_DOTTY), "Color Dot Mode"},
      {String(VM_VOXELS), "Color Voxels"},
      {String(VM_FLAT), "Color Raster"},
      {String(VM_MONO_DOTTY), "Mono Dot Mode"},
      {String(VM_MONO_VOXELS), "Mono Voxels"},
      {String(VM_MONO_FLAT), "Mono Raster"},
      {String(VM_MAX_MODE), "Unknown"},
      {String(VPT_NONE), "Full Colour"},
      {String(VPT_GREY), "Black and White"},
      {String(VPT_GREEN), "Green"},
      {String(VPT_AMBER), "Amber"},
      {String(VPT_MAX), "Unknown"},
      {String(VideoPaletteTint(0xFFFFFFFFu)), "Unknown"},
      {String(VXD_STANDARD), "1x"},
      {String(VoxelDepth(4)), "5x"},
      {String(VXD_9_TIMES), "9x"},
      {String(VXD_MAX), "Unknown"},
      {String(VoxelDepth(-1)), "Unknown"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(SettingsPerSlot, OnlySlotZeroIsReachable) {
  EXPECT_NO_THROW(FirstBoot[0].load());
  EXPECT_NO_THROW(SpecFile[0u].Get());
  // Index 1 equals NUMSLOTS, the first one out of range. The index operator itself throws, so no
  // load is needed to trigger it.
  EXPECT_THROW(FirstBoot[1], gq::Abort);
  EXPECT_THROW(FirstBoot[-1], gq::Abort);
  // 2^63 doesn't fit int64_t, so the range test rejects it before any cast, and AbortBadSlot is
  // given INT64_MAX in its place.
  EXPECT_THROW(SpecFile[uint64_t{1} << 63], gq::Abort);
  EXPECT_EQ(FirstBoot.size(), NUMSLOTS);
}

TEST(SettingsLocked, ExchangeAndUpdate) {
  Locked<std::string> text{"a"};
  EXPECT_EQ(text.Exchange("b"), "a");
  EXPECT_EQ(text.Get(), "b");
  // Update passes the stored string by reference and hands back the callback's result: "b" grows
  // to "bcd", so the length is 3. The size is returned by value, so nothing refers to the guarded
  // string afterwards.
  const size_t length = text.Update([](std::string& s) {
    s += "cd";
    return s.size();
  });
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(text.Read([](const std::string& s) { return s.front(); }), 'b');
}

}  // namespace
}  // namespace gq::settings
