/*
 * Checks the presentation state from both ends: the text and key forms of its sections, and what
 * Apply does to a slot, to the cameras and to the global settings. The Apply tests run against
 * recording doubles that write each request, camera call, wait and delayed task into plain lists,
 * so order and arguments can be compared as text. Delayed tasks are held until a test runs them by
 * hand, which keeps these tests free of real time. The fixture resets the process-wide settings
 * around each test, since Apply changes them. The last tests use the real TimerStage with real
 * threads and short delays.
 */
#include "presentation/presentation.h"
#include "presentation/timer_stage.h"

#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "core/interfaces/testing/stub_interpretable.h"
#include "core/interfaces/vm.h"
#include "core/settings/settings.h"
#include "core/settings/slot_state.h"
#include "core/types/screen/video_color.h"
#include "core/types/screen/video_palette.h"
#include "kelbrin/assets/assets.h"
#include "runestring/runestring.h"
#include "utils/testing/wait_until.h"

namespace gq::presentation {
namespace {

// Seven of the eight names in Sections; "boot" is left out, and no default text is loaded for it
// here.
const char* const kDefaultSections[] = {"audio", "camera",  "control", "hardware",
                                        "input", "palette", "video"};

// A missing asset is reported as a failure and read as empty text, so the caller carries on and
// the section name appears in the output.
std::string DefaultText(const std::string& section) {
  auto text = assets::Asset("bootsystem/boot/defaults/" + section + ".cfg");
  EXPECT_TRUE(text.has_value()) << section;
  return text.value_or("");
}

// Loads the default texts the way a real section is loaded, through LoadBytes. The boot section is
// not filled, and the stage, if given, receives what Apply does later.
Presentation Defaults(std::shared_ptr<Stage> stage = nullptr) {
  Presentation p(std::move(stage));
  for (const char* section : kDefaultSections)
    EXPECT_TRUE(p.LoadBytes(section, DefaultText(section)));
  return p;
}

// Text form of a recorded task argument.
std::string Show(const std::any& a) {
  // The pointer form of any_cast matches the exact type and gives null otherwise, so the tests pin
  // the argument type as well as its value.
  if (const auto* v = std::any_cast<std::string>(&a)) return "\"" + *v + "\"";
  if (const auto* v = std::any_cast<int64_t>(&a)) return fmt::format("{}", *v);
  if (const auto* v = std::any_cast<bool>(&a)) return *v ? "true" : "false";
  // The suffix keeps the two floating types apart: a float 0.5 shows as 0.5f and a double 2.5 as
  // 2.5d.
  if (const auto* v = std::any_cast<float>(&a)) return fmt::format("{}f", *v);
  if (const auto* v = std::any_cast<double>(&a)) return fmt::format("{}d", *v);
  if (const auto* v = std::any_cast<settings::MouseMode>(&a))
    return fmt::format("mode {}", static_cast<int>(*v));
  // A type not listed above, such as a plain int, shows as "?" and so fails the comparison instead
  // of passing as a number.
  return "?";
}

// Stands in for the machine: it keeps each request as one line of text and can be told to refuse
// chosen actions. Its layer calls return nothing, so a snapshot taken from it finds no layers.
class RecordingVM : public interfaces::VM {
 public:
  std::vector<std::string> tasks;  // "action arg arg ..."
  std::vector<std::string> log;
  // Names of actions that ExecuteRequest answers with an error.
  std::set<std::string> failing;

  std::unordered_map<std::string, bool> DisableGFXLayers() override { return {}; }
  void EnableGFXLayers(const std::unordered_map<std::string, bool>&) override {}
  void ExecutePendingTasks() override {}
  Result<std::any> ExecuteRequest(const std::string& action,
                                  const std::vector<std::any>& args) override {
    std::string line = action;
    for (const auto& a : args) line += " " + Show(a);
    // Recorded before the refusal is checked, so a refused action still appears in tasks; the
    // expected lists of the failure tests count on that.
    tasks.push_back(line);
    if (failing.contains(action)) return Fail("refused");
    return std::any{};
  }
  std::pair<interfaces::LayerPtr, bool> GetGFXLayerByID(const std::string&) override { return {}; }
  interfaces::LayerList GetGFXLayerSet() override { return {}; }
  std::pair<interfaces::LayerPtr, bool> GetHUDLayerByID(const std::string&) override { return {}; }
  interfaces::LayerList GetHUDLayerSet() override { return {}; }
  std::pair<interfaces::LayerList, interfaces::LayerList> GetLayers() override { return {}; }
  uint64_t GetMemory(int64_t) override { return 0; }
  bool IsDying() override { return dying; }
  void Logf(const std::string& format, const std::vector<std::any>&) override {
    // Only the format string is kept; the arguments are dropped, so expected log lines are
    // compared without them.
    log.push_back(format);
  }
  // Set by a test to make IsDying report a machine that is shutting down.
  bool dying = false;
  void Rest(std::chrono::nanoseconds) override {}
  void SetMemory(int64_t, uint64_t) override {}
};

// A slot whose machine, work folder and pasted text are open to the test. The machine is held by a
// shared pointer so that a test can drop it and have VM() return null.
class TestSlot : public interfaces::StubInterpretable {
 public:
  std::shared_ptr<RecordingVM> vm = std::make_shared<RecordingVM>();
  std::string workdir;
  std::string pasted;

  interfaces::VMPtr VM() override { return vm; }
  std::string GetWorkDir() override { return workdir; }
  // Appended rather than replaced, so a paste delivered twice would show up as doubled text.
  void AddPasteBuffer(const runestring::RuneString& text) override { pasted += text.String(); }
};

// Camera calls are recorded in one list shared by every view, as "n call value".
class RecordingCamera : public CameraView {
 public:
  // Keeps a reference to the caller's list, so the list must outlive the view.
  RecordingCamera(int n, std::vector<std::string>& calls) : n_(n), calls_(calls) {}

  void ResetToDefaults() override { Note("reset", ""); }
  // The getters return fixed values, different for each field, so a snapshot that mixed up two
  // fields would be noticed. The setters do not change them: they only record.
  Vec3 GetPos() const override { return {1, 2, 3}; }
  Vec3 GetTarget() const override { return {4, 5, 6}; }
  Vec3 GetAngles() const override { return {7, 8, 9}; }
  double GetZoom() const override { return 10; }
  double GetFOV() const override { return 11; }
  double GetNear() const override { return 12; }
  double GetFar() const override { return 13; }
  double GetPanX() const override { return 14; }
  double GetPanY() const override { return 15; }
  double GetAspect() const override { return 1.5; }
  void SetPos(const Vec3& v) override { Note("pos", V(v)); }
  void SetTarget(const Vec3& v) override { Note("target", V(v)); }
  void SetAngles(const Vec3& v) override { Note("angles", V(v)); }
  void SetZoom(double v) override { Note("zoom", fmt::format("{}", v)); }
  void SetFOV(double v) override { Note("fov", fmt::format("{}", v)); }
  void SetNear(double v) override { Note("near", fmt::format("{}", v)); }
  void SetFar(double v) override { Note("far", fmt::format("{}", v)); }
  void SetPanX(double v) override { Note("panx", fmt::format("{}", v)); }
  void SetPanY(double v) override { Note("pany", fmt::format("{}", v)); }
  void SetAspect(double v) override { Note("aspect", fmt::format("{}", v)); }

 private:
  static std::string V(const Vec3& v) { return fmt::format("{},{},{}", v[0], v[1], v[2]); }
  // Builds "1 pos 1,2,3", or "1 reset" without a trailing space when the value is empty.
  void Note(const char* what, const std::string& value) {
    calls_.push_back(fmt::format("{} {}{}{}", n_, what, value.empty() ? "" : " ", value));
  }
  int n_;
  std::vector<std::string>& calls_;
};

// Replaces time and cameras with lists. After stores the task and its delay without running it,
// and Wait notes the duration without sleeping.
class RecordingStage : public Stage {
 public:
  struct Timer {
    std::chrono::milliseconds delay;
    std::function<void()> task;
  };
  std::vector<std::string> camera;
  std::vector<Timer> timers;
  std::vector<int64_t> waits;

  // Each call makes a new view, but all of them write to the one camera list, so the order of
  // calls across views is kept.
  std::unique_ptr<CameraView> Camera(interfaces::Interpretable&, int n) override {
    return std::make_unique<RecordingCamera>(n, camera);
  }
  void After(std::chrono::milliseconds delay, std::function<void()> task) override {
    timers.push_back({delay, std::move(task)});
  }
  void Wait(std::chrono::milliseconds d) override { waits.push_back(d.count()); }
};

// Settings that Apply changes, put back to known values around every test.
class ApplyTest : public ::testing::Test {
 protected:
  // Reset runs both before and after, so a test neither depends on what ran earlier nor leaves
  // changed settings behind.
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    // Both flags start true because Apply is expected to turn them off; starting from false would
    // hide a missed write.
    settings::FirstBoot[0] = true;
    settings::IsPakBoot = true;
    // Differs from the 0.5 of the default audio section and from the values other tests load, so
    // an applied volume can be told from an untouched one.
    settings::SpeakerVolume[0] = 0.25;
    settings::MockingBoardPSG0Bal = 0;
    settings::MockingBoardPSG1Bal = 0;
    settings::JoystickReverseX[0] = false;
    settings::JoystickReverseY[0] = false;
    // A marker lock. If it is still there after Apply, the lock table was not replaced; if the
    // table is empty or different, it was.
    settings::MemLocks[0].Set({{1, 1}});
  }

  std::shared_ptr<RecordingStage> stage = std::make_shared<RecordingStage>();
  TestSlot slot;
};

TEST(PresentationText, EveryDefaultSectionReadsAndWritesBackTheSameText) {
  for (const char* section : kDefaultSections) {
    const std::string text = DefaultText(section);
    ASSERT_FALSE(text.empty()) << section;
    // Makes sure the default texts really hold CRLF line ends, so that the byte-for-byte
    // comparison below also covers how those are kept.
    EXPECT_NE(text.find("\r\n"), std::string::npos) << section;
    Presentation p;
    ASSERT_TRUE(p.LoadBytes(section, text)) << section;
    EXPECT_EQ(p.GetBytes(section), text) << section;
  }
}

// Values are compared as text, not as numbers, so "-0" and "1.777777778" must come back exactly as
// written in the defaults.
TEST(PresentationText, DefaultsHoldTheListedValues) {
  Presentation p = Defaults();
  struct Case {
    const char* section;
    const char* path;
    const char* value;
  };
  const Case cases[] = {
      {"camera", "init.camera.position[0]", "699.84"},
      {"camera", "init.camera.position[2]", "13632"},
      {"camera", "init.camera.angle[1]", "-0"},
      {"camera", "init.camera.far", "14750"},
      {"video", "init.video.scanline", "0.7777777"},
      {"video", "init.video.light.diffuse", "1"},
      {"video", "init.video.zxmode", "2"},
      {"video", "init.aspect", "1.777777778"},
      {"video", "init.backdrop.source", "backdrop.png"},
      {"video", "init.backdrop.position[2]", "-699.84"},
      {"video", "init.overlay.source", "overlay.png"},
      {"video", "init.bgcolor.rgba[3]", "0"},
      {"palette", "init.video.hgrpalette.size", "8"},
      {"palette", "init.video.xgrpalette.size", "24"},
      {"palette", "init.video.superhirespalette.size", "16"},
      {"palette", "init.video.hgrpalette.color5.rgba[1]", "83"},
      {"audio", "init.mockingboard.psg0balance", "-0.5"},
      {"audio", "init.music.source", "music.ogg"},
      {"input", "init.joystick.axis1", "1"},
      {"hardware", "init.apple2.disk.nowarp", "0"},
      {"control", "init.controlprograms", "control,control2,control3,control4"},
  };
  for (const Case& c : cases) {
    // The fallback text cannot be mistaken for a value, so a missing key shows up plainly in the
    // failure message.
    EXPECT_EQ(p.ReadString(c.section, c.path).value_or("<absent>"), c.value) << c.path;
  }

  // Starts empty, so the size of 8 checked below comes from ReadVideoPalette adding entries.
  types::VideoPalette hgr;
  ASSERT_TRUE(p.ReadVideoPalette("palette", "init.video.hgrpalette", hgr));
  ASSERT_EQ(hgr.Size(), 8);
  const std::pair<int, types::ColorRGBA> colours[] = {{0, {0, 0, 0, 0}},
                                                      {1, {66, 230, 6, 255}},
                                                      {2, {186, 23, 245, 255}},
                                                      {4, {0, 0, 0, 0}},
                                                      {5, {228, 83, 4, 255}}};
  for (const auto& [i, rgba] : colours) {
    EXPECT_EQ(hgr.Get(i)->ToColorRGBA(), rgba) << i;
    EXPECT_EQ(hgr.Get(i)->Offset.Load(), 0);
    EXPECT_EQ(hgr.Get(i)->Depth.Load(), 0);
  }
}

TEST(PresentationText, TextFormOfWrittenKeys) {
  Presentation p;
  // Asking for a section that does not exist creates it with its root alone.
  EXPECT_EQ(p.GetBytes("boot"), "init\n");
  p.WriteVec3("camera", "init.camera.position", {1.5, -2, 0});
  p.WriteString("boot", "init.description", "pakfile of my game.lgo");
  p.WriteString("boot", "init.profile", "");
  p.WriteInt("hardware", "init.printer.timeout", 15);
  // The three components become three lines under the key, in index order, and whole numbers are
  // written without a decimal part.
  EXPECT_EQ(p.GetBytes("camera"), "init\n  camera\n    position\n      1.5\n      -2\n      0\n");
  // Text with spaces is quoted and stands one column deeper than its key, while an empty string
  // leaves just the key line.
  EXPECT_EQ(p.GetBytes("boot"), "init\n  description\n   \"pakfile of my game.lgo\"\n  profile\n");
  EXPECT_EQ(p.ReadInt("hardware", "init.printer.timeout").value_or(0), 15);
}

// Three ways for a read to fail: a value that is not a number, a key that is absent, and a section
// that does not exist. Each must come back as an error.
TEST(PresentationText, ReadsReportMissingKeysAndOtherForms) {
  Presentation p;
  p.WriteString("input", "init.keyboard.paste", "PRINT 1");
  EXPECT_FALSE(p.ReadInt("input", "init.keyboard.paste"));
  EXPECT_FALSE(p.ReadFloat("input", "init.keyboard.paste"));
  EXPECT_FALSE(p.ReadString("input", "init.mouse"));
  EXPECT_FALSE(p.ReadString("nosuch", "init.x"));
  p.WriteInt("camera", "init.camera.zoom", 4);
  // The quote is never closed, so the parser refuses the text.
  EXPECT_FALSE(p.LoadString("camera", "init\n  \"open"));
  EXPECT_EQ(p.ReadInt("camera", "init.camera.zoom").value_or(0),
            4);  // a refused text changes nothing
}

TEST(PresentationText, Vec3MissingComponentsReadAsZeroAndOnlyTheThirdDecides) {
  Presentation p;
  // "init.a" has one component. Index 0 reads 5, while indexes 1 and 2 are missing, so they stay 0
  // and the error of index 2 is returned.
  ASSERT_TRUE(p.LoadString("camera", "init\n  a\n    5\n  b\n    1\n    2\n"));
  auto [a, errA] = p.ReadVec3("camera", "init.a");
  EXPECT_EQ(a, (Vec3{5, 0, 0}));
  EXPECT_FALSE(errA);
  // Now the first two components are not numbers, but index 2 reads 3, which clears their errors.
  ASSERT_TRUE(p.LoadString("camera", "init\n  a\n    x\n    y\n    3\n"));
  auto [b, errB] = p.ReadVec3("camera", "init.a");
  EXPECT_EQ(b, (Vec3{0, 0, 3}));
  EXPECT_TRUE(errB);
}

// Writes a palette, sends it through the text form and reads it into an empty one. The colours
// differ at each index, and the negative offsets check that the sign survives.
TEST(PresentationText, PaletteOfEightWritesEightRecordsAndReadsIntoAnEmptyPalette) {
  types::VideoPalette written;
  for (int i = 0; i < 8; ++i) {
    // For i = 7 this is 210, 248, 7, 255 with offset -7 and depth 8, so the channels stay within a
    // byte.
    written.Add(std::make_shared<types::VideoColor>(i * 30, 255 - i, i, 255,
                                                    static_cast<int8_t>(-i), i + 1));
  }
  Presentation p;
  p.WriteVideoPalette("palette", "init.video.hgrpalette", written);
  EXPECT_EQ(p.ReadInt("palette", "init.video.hgrpalette.size").value_or(0), 8);
  EXPECT_TRUE(p.ReadInt("palette", "init.video.hgrpalette.color7.depth"));
  // Colours are numbered from 0, so eight of them end at color7.
  EXPECT_FALSE(p.ReadInt("palette", "init.video.hgrpalette.color8.depth"));

  Presentation back;
  ASSERT_TRUE(back.LoadBytes("palette", p.GetBytes("palette")));
  types::VideoPalette read;
  ASSERT_TRUE(back.ReadVideoPalette("palette", "init.video.hgrpalette", read));
  ASSERT_EQ(read.Size(), 8);
  for (int i = 0; i < 8; ++i) {
    // Comparing the binary forms checks the stored fields together instead of one by one.
    EXPECT_EQ(read.Get(i)->MarshalBinary(), written.Get(i)->MarshalBinary()) << i;
  }

  // An absent size changes nothing.
  types::VideoPalette untouched;
  EXPECT_FALSE(back.ReadVideoPalette("palette", "init.video.nosuch", untouched));
  EXPECT_EQ(untouched.Size(), 0);
}

// A stored number is cut to the width of its field, and fields that are not stored keep their old
// value even though the call reports an error.
TEST(PresentationText, ColourFieldsAreTruncatedToTheirWidth) {
  Presentation p;
  ASSERT_TRUE(p.LoadString(
      "video",
      "init\n  c\n    rgba\n      300\n      2\n      3\n      4\n    offset\n      -1\n"));
  // Nines everywhere, so a field that was not read is easy to recognise afterwards.
  types::VideoColor colour(9, 9, 9, 9, 9, 9);
  EXPECT_FALSE(p.ReadVideoColor("video", "init.c", colour));  // no depth
  // 300 - 256 = 44. The channels are stored although the call returned the missing depth as an
  // error.
  EXPECT_EQ(colour.ToColorRGBA(), (types::ColorRGBA{44, 2, 3, 4}));
  EXPECT_EQ(colour.Offset.Load(), -1);
  EXPECT_EQ(colour.Depth.Load(), 9);
}

// Covers both layouts ReadStringlist accepts: first the one WriteStringlist builds in memory, then
// the one that comes out of parsing the text. The entry with a space must stay one entry in both.
TEST(PresentationText, StringListsSurviveTheTextForm) {
  Presentation p;
  const std::vector<std::string> list = {"one", "two words", "three"};
  p.WriteStringlist("boot", "init.files", list);
  EXPECT_EQ(p.ReadStringlist("boot", "init.files"), list);
  Presentation back;
  ASSERT_TRUE(back.LoadString("boot", p.GetBytes("boot")));
  EXPECT_EQ(back.ReadStringlist("boot", "init.files"), list);
  // A key that does not exist gives an empty list, not an error.
  EXPECT_TRUE(back.ReadStringlist("boot", "init.none").empty());
}

// Walks through ResolveSource. "pics/../../b.png" enters pics, steps back to the work folder and
// then leaves it, so it is refused. "pics/.." is refused too, although it only reaches the work
// folder itself. A climbing source is refused even when no work folder is set.
TEST(PresentationSource, RelativeSourcesJoinTheWorkFolderAndMayNotLeaveIt) {
  struct Case {
    const char* source;
    const char* workdir;
    const char* expected;  // null: refused
  };
  const Case cases[] = {
      {"backdrop.png", "/local/demo/", "/local/demo/backdrop.png"},
      {"backdrop.png", "local/demo", "/local/demo/backdrop.png"},
      {"/boot/pics/b.png", "/local/demo/", "/boot/pics/b.png"},
      {"", "/local/demo/", ""},
      {"./pics//./b.png", "/local/demo", "/local/demo/pics/b.png"},
      {"pics/../b.png", "/local/demo", "/local/demo/b.png"},
      {"b.png", "", "b.png"},
      {"b.png", "/", "/b.png"},
      {"../b.png", "/local/demo", nullptr},
      {"pics/../../b.png", "/local/demo", nullptr},
      {"../../../etc/passwd", "", nullptr},
      {"pics/..", "/local/demo", nullptr},
  };
  for (const Case& c : cases) {
    auto got = ResolveSource(c.source, c.workdir);
    // A null expected value means the call must fail; any other value, the empty string included,
    // must be returned exactly.
    if (c.expected == nullptr) {
      EXPECT_FALSE(got) << c.source;
    } else {
      EXPECT_EQ(got.value_or("<refused>"), c.expected) << c.source;
    }
  }
}

// The full run over the default sections. The order of the requests is part of the check, and the
// two relative picture names must arrive joined to the work folder.
TEST_F(ApplyTest, DefaultsSendTheirTasksInOrder) {
  Presentation p = Defaults(stage);
  // The trailing slash must not lead to a doubled one in the picture paths below.
  slot.workdir = "/local/demo/";
  EXPECT_TRUE(p.Apply("init", slot));

  const std::vector<std::string> tasks = {
      "vm.input.setmousemode mode 0",
      "vm.input.setjoystickaxis0 0",
      "vm.input.setjoystickaxis1 1",
      "vm.input.setuppercaseonly false",
      "vm.hardware.setdisablewarp false",
      "vm.gfx.setoverlay \"/local/demo/overlay.png\"",
      "vm.gfx.setbackdrop \"/local/demo/backdrop.png\" 7 1f 16f 0f false",
  };
  EXPECT_EQ(slot.vm->tasks, tasks);
  EXPECT_TRUE(slot.vm->log.empty());

  std::vector<std::string> camera = {
      "1 reset",
      "1 pos 699.84,480,13632",
      "1 target 699.84,480,0",
      "1 angles -0,-0,-0",
      "1 zoom 16",
      "1 fov 60",
      "1 near 12750",
      "1 far 14750",
      "1 panx 0",
      "1 pany 0",
  };
  // Position, angles and the rest go to camera 1 alone, but the aspect goes to views 0 to 8.
  for (int n = 0; n < 9; ++n) camera.push_back(fmt::format("{} aspect 1.777777778", n));
  EXPECT_EQ(stage->camera, camera);
  // Both waits go through the stage. The second belongs to the backdrop:
  // PictureFailuresAreLoggedAndEscapingSourcesRefused expects just the 10 when the backdrop fails.
  EXPECT_EQ(stage->waits, (std::vector<int64_t>{10, 5}));
  EXPECT_TRUE(stage->timers.empty());

  EXPECT_EQ(settings::SpeakerVolume[0].load(), 0.5);
  EXPECT_EQ(settings::MockingBoardPSG0Bal.load(), -0.5);
  EXPECT_EQ(settings::MockingBoardPSG1Bal.load(), 0.5);
  // The default hardware section yields no locks, and the table is still replaced, so the marker
  // lock from Reset is gone.
  EXPECT_TRUE(settings::MemLocks[0].Get().empty());
  EXPECT_FALSE(settings::FirstBoot[0].load());
  EXPECT_FALSE(settings::IsPakBoot.load());
}

// With almost nothing stored, Apply skips the requests whose keys are missing but still resets
// camera 1, sets the aspect and sends both pictures.
TEST_F(ApplyTest, EmptyStateResetsTheCameraAndStillSetsPictures) {
  Presentation p(stage);
  // An aspect of 0 is not passed on; the views get 1.777777778 instead, as the list below shows.
  p.WriteFloat("video", "init.aspect", 0);
  EXPECT_TRUE(p.Apply("init", slot));
  std::vector<std::string> camera = {"1 reset"};
  for (int n = 0; n < 9; ++n) camera.push_back(fmt::format("{} aspect 1.777777778", n));
  EXPECT_EQ(stage->camera, camera);
  // Only the overlay and backdrop go out, with empty sources and the backdrop's defaults.
  EXPECT_EQ(slot.vm->tasks,
            (std::vector<std::string>{"vm.gfx.setoverlay \"\"",
                                      "vm.gfx.setbackdrop \"\" 7 1f 16f 0f false"}));
  // No audio key is stored, so the volume from Reset stays.
  EXPECT_EQ(settings::SpeakerVolume[0].load(), 0.25);
}

// A refused request ends the rest of its own step and nothing more. With axis0 refused, axis1,
// uppercase and the reverse settings are left out, but the hardware requests follow in full. With
// the serial server refused, the remaining hardware requests and the locks are left out, while
// input, audio and pictures go through.
TEST_F(ApplyTest, TaskErrorEndsOnlyItsStep) {
  struct Case {
    const char* failing;
    std::vector<std::string> tasks;
    bool reversed;  // joystick reverse settings applied
    bool locksReplaced;
  };
  const Case cases[] = {
      {"vm.input.setjoystickaxis0",
       {"vm.input.setmousemode", "vm.input.setjoystickaxis0", "vm.hardware.setdisablewarp",
        "vm.hardware.setserialserver", "vm.hardware.setpreservedsk", "vm.hardware.setliverecording",
        "vm.hardware.setdisablefractionalrewind", "vm.hardware.setpdftimeoutsec",
        "vm.gfx.setoverlay", "vm.gfx.setbackdrop"},
       false,
       true},
      {"vm.hardware.setserialserver",
       {"vm.input.setmousemode", "vm.input.setjoystickaxis0", "vm.input.setjoystickaxis1",
        "vm.input.setuppercaseonly", "vm.hardware.setdisablewarp", "vm.hardware.setserialserver",
        "vm.gfx.setoverlay", "vm.gfx.setbackdrop"},
       true,
       false},
  };
  for (const Case& c : cases) {
    // SetUp runs once for the whole test, so each case needs its own reset; otherwise the first
    // case's locks and volume would carry over.
    Reset();
    TestSlot s;
    s.vm->failing = {c.failing};
    Presentation p(stage);
    ASSERT_TRUE(
        p.LoadString("input",
                     "init\n  uppercase\n    1\n  mouse\n    2\n  joystick\n    axis0\n      0\n"
                     "    axis1\n      1\n    reversex\n      1\n    reversey\n      5\n"));
    ASSERT_TRUE(p.LoadString(
        "hardware",
        "init\n  apple2\n    disk\n      nowarp\n        1\n      nodskwoz\n        0\n"
        "  serial\n    mode\n      1\n  liverecording\n    0\n"
        "  disablefractionalrewind\n    1\n  printer\n    timeout\n      30\n"
        "  memory\n    locks\n      lock0\n        address\n          768\n"
        "        value\n          96\n"));
    ASSERT_TRUE(p.LoadString("audio", "init\n  speaker\n    volume\n      0.75\n"));
    EXPECT_TRUE(p.Apply("init", s));
    std::vector<std::string> actions;
    // Cuts the line at the first space, leaving the action name; this test checks which requests
    // go out, not their arguments.
    for (const std::string& t : s.vm->tasks) actions.push_back(t.substr(0, t.find(' ')));
    EXPECT_EQ(actions, c.tasks) << c.failing;
    EXPECT_EQ(settings::JoystickReverseX[0].load(), c.reversed) << c.failing;
    EXPECT_EQ(settings::JoystickReverseY[0].load(), c.reversed) << c.failing;
    using Locks = std::unordered_map<int64_t, uint64_t>;
    // Either the lock from the text, address 768 with value 96, or the marker lock from Reset if
    // the step ended before reaching the table.
    const Locks expected = c.locksReplaced ? Locks{{768, 96}} : Locks{{1, 1}};
    EXPECT_EQ(settings::MemLocks[0].Get(), expected) << c.failing;
    EXPECT_EQ(settings::SpeakerVolume[0].load(), 0.75) << c.failing;  // later steps still run
    EXPECT_FALSE(settings::FirstBoot[0].load());
  }
}

// A switch is true for a value other than 0, so nowarp 2 arrives as true, whereas the mouse mode
// and the timeout keep their number. Keys that are not stored send no request.
TEST_F(ApplyTest, SwitchValuesBecomeBooleansAndIntegers) {
  Presentation p(stage);
  ASSERT_TRUE(p.LoadString(
      "hardware",
      "init\n  apple2\n    disk\n      nowarp\n        2\n  printer\n    timeout\n      30\n"));
  ASSERT_TRUE(p.LoadString("input", "init\n  uppercase\n    1\n  mouse\n    2\n"));
  EXPECT_TRUE(p.Apply("init", slot));
  EXPECT_EQ(slot.vm->tasks,
            (std::vector<std::string>{
                "vm.input.setmousemode mode 2", "vm.input.setuppercaseonly true",
                "vm.hardware.setdisablewarp true", "vm.hardware.setpdftimeoutsec 30",
                "vm.gfx.setoverlay \"\"", "vm.gfx.setbackdrop \"\" 7 1f 16f 0f false"}));
}

// Locks are read from lock0 upwards until an address is 0 or missing. In the first case lock2 has
// address 0, so lock3 is not reached. In the second there is no lock0, so reading ends at once and
// the table becomes empty.
TEST_F(ApplyTest, MemoryLocksStopAtAZeroAddress) {
  struct Case {
    const char* locks;
    std::unordered_map<int64_t, uint64_t> expected;
  };
  const Case cases[] = {
      {"      lock0\n        address\n          768\n        value\n          1\n"
       "      lock1\n        address\n          769\n        value\n          2\n"
       "      lock2\n        address\n          0\n        value\n          3\n"
       "      lock3\n        address\n          770\n        value\n          4\n",
       {{768, 1}, {769, 2}}},
      {"      lock1\n        address\n          769\n        value\n          2\n", {}},
      // A lock without a value is skipped; one without an address ends the table.
      {"      lock0\n        address\n          768\n"
       "      lock1\n        address\n          769\n        value\n          2\n"
       "      lock2\n        value\n          3\n",
       {{769, 2}}},
  };
  for (const Case& c : cases) {
    Reset();
    Presentation p(stage);
    // The fragments are indented to continue under "locks", so their leading spaces matter.
    ASSERT_TRUE(p.LoadString("hardware", std::string("init\n  memory\n    locks\n") + c.locks));
    EXPECT_TRUE(p.Apply("init", slot));
    EXPECT_EQ(settings::MemLocks[0].Get(), c.expected) << c.locks;
  }
}

// Apply must hand the paste and the CPU speed to the stage and do neither itself; the test then
// runs the stored tasks by hand.
TEST_F(ApplyTest, PasteAndCpuSpeedGoThroughTimers) {
  Presentation p(stage);
  ASSERT_TRUE(p.LoadString(
      "input", "init\n  keyboard\n    paste\n     \"RUN \\\"DEMO\\\"\"\n    delayms\n      250\n"));
  ASSERT_TRUE(p.LoadString("hardware", "init\n  cpu\n    speed\n      2.5\n"));
  EXPECT_TRUE(p.Apply("init", slot));
  ASSERT_EQ(stage->timers.size(), 2u);
  EXPECT_EQ(stage->timers[0].delay.count(), 250);
  EXPECT_EQ(stage->timers[1].delay.count(), 3000);
  // Nothing is pasted during Apply itself.
  EXPECT_TRUE(slot.pasted.empty());
  // Apply has already sent its picture requests, so the test counts from here to see what the
  // timers add.
  const size_t before = slot.vm->tasks.size();
  stage->timers[0].task();
  stage->timers[1].task();
  // A carriage return is added to the stored text, as if the line had been entered.
  EXPECT_EQ(slot.pasted, "RUN \"DEMO\"\r");
  ASSERT_EQ(slot.vm->tasks.size(), before + 1);
  EXPECT_EQ(slot.vm->tasks.back(), "vm.hardware.setcpuwarp 2.5d");

  // A speed of 0 starts no timer; a paste without a delay fires at once.
  stage->timers.clear();
  // Loading replaces the whole section, so the earlier delay of 250 is gone and the delay below is
  // 0.
  ASSERT_TRUE(p.LoadString("input", "init\n  keyboard\n    paste\n      X\n"));
  ASSERT_TRUE(p.LoadString("hardware", "init\n  cpu\n    speed\n      0\n"));
  EXPECT_TRUE(p.Apply("init", slot));
  ASSERT_EQ(stage->timers.size(), 1u);
  EXPECT_EQ(stage->timers[0].delay.count(), 0);
}

// Two ways for a picture to fail with the same log lines: a source that leaves the work folder is
// stopped before a request is made, and a valid one is refused by the machine after being
// recorded. Apply reports success in both cases.
TEST_F(ApplyTest, PictureFailuresAreLoggedAndEscapingSourcesRefused) {
  struct Case {
    const char* overlay;
    const char* backdrop;
    std::set<std::string> failing;
    std::vector<std::string> tasks;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"../../secret.png",
       "pics/../../../b.png",
       {},
       {},
       {"Failed to set overlay from presentation state",
        "Failed to set backdrop from presentation state"}},
      {"/abs/o.png",
       "b.png",
       {"vm.gfx.setoverlay", "vm.gfx.setbackdrop"},
       {"vm.gfx.setoverlay \"/abs/o.png\"", "vm.gfx.setbackdrop \"/proj/b.png\" 7 1f 16f 0f false"},
       {"Failed to set overlay from presentation state",
        "Failed to set backdrop from presentation state"}},
  };
  for (const Case& c : cases) {
    TestSlot s;
    // Given without slashes, yet "b.png" must arrive as "/proj/b.png".
    s.workdir = "proj";
    s.vm->failing = c.failing;
    // A stage of its own for each case; the fixture's stage would add up the waits of both.
    auto st = std::make_shared<RecordingStage>();
    Presentation p(st);
    p.WriteString("video", "init.overlay.source", c.overlay);
    p.WriteString("video", "init.backdrop.source", c.backdrop);
    EXPECT_TRUE(p.Apply("init", s));
    EXPECT_EQ(s.vm->tasks, c.tasks) << c.overlay;
    EXPECT_EQ(s.vm->log, c.log) << c.overlay;
    EXPECT_EQ(st->waits, std::vector<int64_t>{10}) << "no settle wait after a failed backdrop";
  }
}

// Opacity, zoom and zrat must arrive as floats, and a camtrack of 3 as true. The source starts
// with "/", so it is passed on as it is.
TEST_F(ApplyTest, BackdropKeysTravelAsFloatsAndAFlag) {
  Presentation p(stage);
  ASSERT_TRUE(p.LoadString("video",
                           "init\n  backdrop\n    source\n      /b.png\n    opacity\n      0.5\n"
                           "    zoom\n      8\n    zrat\n      0.25\n    camtrack\n      3\n"));
  EXPECT_TRUE(p.Apply("init", slot));
  // The backdrop is the last request Apply sends, so back() finds it.
  EXPECT_EQ(slot.vm->tasks.back(), "vm.gfx.setbackdrop \"/b.png\" 7 0.5f 8f 0.25f true");
}

// Takes a snapshot of a slot, changes a setting, and applies the snapshot to see the old value
// return.
TEST_F(ApplyTest, SnapshotOfASlotAppliesBack) {
  // Camera values are left out of a snapshot while this is true, so it must be false for the
  // camera checks that follow.
  settings::SkipCameraOnSave = false;
  settings::SpeakerVolume[0] = 0.125;
  settings::PrintToPDFTimeoutSec = 40;
  auto state = NewPresentationState(slot, "/local/demo.pak", stage);
  EXPECT_EQ(state->Filepath, "/local/demo.pak");
  // 14 is what RecordingCamera returns for the horizontal pan.
  EXPECT_EQ(state->ReadFloat("camera", "init.camera.panx").value_or(0), 14);
  EXPECT_EQ(state->ReadFloat("video", "init.aspect").value_or(0), 1.5);
  EXPECT_EQ(state->ReadString("video", "init.backdrop.source").value_or("<absent>"), "");
  // An empty source is written as a bare key, directly followed by the next key.
  EXPECT_NE(state->GetBytes("video").find("  backdrop\n    source\n    opacity\n      1\n"),
            std::string::npos);
  EXPECT_EQ(state->ReadInt("palette", "init.video.superhirespalette.size").value_or(0), 16);
  EXPECT_FALSE(
      state->ReadInt("palette", "init.video.textpalette.size"));  // the slot has no TEXT layer
  EXPECT_EQ(state->ReadInt("hardware", "init.printer.timeout").value_or(0), 40);
  // A pending paste delay is not part of a snapshot.
  EXPECT_FALSE(state->ReadInt("input", "init.keyboard.delayms"));

  // Moved away from the saved 0.125, so the check after Apply proves the value was written back.
  settings::SpeakerVolume[0] = 1;
  EXPECT_TRUE(state->Apply("init", slot));
  EXPECT_EQ(settings::SpeakerVolume[0].load(), 0.125);
  // Index 0 is the reset, followed by position, target, angles and zoom. Taking the snapshot added
  // nothing to the list, because the getters do not record.
  EXPECT_EQ(stage->camera[1], "1 pos 1,2,3");
  EXPECT_EQ(stage->camera[4], "1 zoom 10");

  settings::SkipCameraOnSave = true;
  auto noCamera = NewPresentationState(slot, "", stage);
  // With the camera skipped, the section holds its root alone.
  EXPECT_EQ(noCamera->GetBytes("camera"), "init\n");
  // Reset does not cover this setting or the next one, so the test sets them back itself.
  settings::SkipCameraOnSave = false;
  settings::PrintToPDFTimeoutSec = 15;
}

}  // namespace
}  // namespace gq::presentation

namespace gq::presentation {
namespace {

// The delayed steps must look at the slot again when they run, since it may have changed since
// Apply. Here both run, first on a machine that reports it is dying and then on a slot without
// one, and neither may paste or send anything.
TEST_F(ApplyTest, DelayedStepsSkipASlotThatIsGoingOrGone) {
  Presentation p(stage);
  ASSERT_TRUE(p.LoadString("input", "init\n  keyboard\n    paste\n      X\n"));
  ASSERT_TRUE(p.LoadString("hardware", "init\n  cpu\n    speed\n      2\n"));
  EXPECT_TRUE(p.Apply("init", slot));
  ASSERT_EQ(stage->timers.size(), 2u);
  const size_t before = slot.vm->tasks.size();
  slot.vm->dying = true;
  for (auto& t : stage->timers) t.task();
  EXPECT_TRUE(slot.pasted.empty());
  EXPECT_EQ(slot.vm->tasks.size(), before);

  // The slot's machine is gone altogether: the steps do nothing.
  stage->timers.clear();
  slot.vm->dying = false;
  // Applied again while the machine is still there, to collect a new pair of timers before it is
  // dropped.
  EXPECT_TRUE(p.Apply("init", slot));
  ASSERT_EQ(stage->timers.size(), 2u);
  // From here on VM() returns null, which the steps must cope with.
  slot.vm.reset();
  for (auto& t : stage->timers) t.task();
  EXPECT_TRUE(slot.pasted.empty());
}

// Built without a stage, the state must take the process-wide one. The stored paste gives a timer
// to look for, and the previous process stage is put back before the results are checked.
TEST_F(ApplyTest, AStateWithoutAStageUsesTheProcessStage) {
  auto old = SetProcessStage(stage);
  Presentation p;
  ASSERT_TRUE(p.LoadString("input", "init\n  keyboard\n    paste\n      X\n"));
  EXPECT_TRUE(p.Apply("init", slot));
  SetProcessStage(old);
  EXPECT_EQ(stage->timers.size(), 1u);
  EXPECT_FALSE(stage->camera.empty()) << "camera 1 was reset through the process stage";
}

// The tasks are added out of due order, 40 ms before 5 ms, so running them as added would give 2,
// 1. The third is due after 30 seconds and is still waiting when the first two have run.
TEST(TimerStage, RunsTasksOnceInDueOrderAndCancelDropsThePending) {
  TimerStage timers;
  std::mutex mu;
  std::vector<int> ran;
  auto note = [&](int n) {
    // n is captured by value because the parameter is gone by the time the task runs; the list and
    // its lock outlive the call and are captured by reference.
    return [&, n] {
      std::lock_guard lock(mu);
      ran.push_back(n);
    };
  };
  timers.After(std::chrono::milliseconds(40), note(2));
  timers.After(std::chrono::milliseconds(5), note(1));
  timers.After(std::chrono::seconds(30), note(3));
  EXPECT_TRUE(utils::testing::WaitUntil([&] {
    // The tasks append to the list while the test polls it, so both sides take the lock.
    std::lock_guard lock(mu);
    return ran.size() >= 2;
  }));
  // Tasks that have run no longer count as pending, which leaves the 30-second one.
  EXPECT_EQ(timers.Pending(), 1u);
  timers.CancelAll();
  EXPECT_EQ(timers.Pending(), 0u);
  std::lock_guard lock(mu);
  // Task 3 was dropped by the cancel and must be missing here.
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

// CancelAll must not return while a task is still running, so that a caller may then release what
// the task uses.
TEST(TimerStage, CancelWaitsForARunningTask) {
  TimerStage timers;
  std::atomic<bool> started{false}, finished{false};
  timers.After(std::chrono::milliseconds(0), [&] {
    started = true;
    // Keeps the task busy long enough for CancelAll to be called in the middle of it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    finished = true;
  });
  // Waits until the task has begun; a cancel before that would just drop it and leave finished
  // false.
  ASSERT_TRUE(utils::testing::WaitUntil([&] { return started.load(); }));
  timers.CancelAll();
  // Checked right after the call with no further waiting: it is true only if CancelAll stayed
  // until the task ended.
  EXPECT_TRUE(finished.load());
}

}  // namespace
}  // namespace gq::presentation
