/*
 * Tests the meta commands from number parsing up to whole sequences typed at the keyboard. The
 * fixture's fakes write each outgoing call to a log as text, and most tests compare that log with
 * an expected list, so both the calls and their order are checked. Sequences enter by the three
 * routes the dispatcher offers: keys after BeginMeta, a value in settings::MetaKey, or direct
 * calls. Settings and layers are global, so tests set the values they depend on before running a
 * command.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/settings/input.h"
#include "core/settings/key_codes.h"
#include "core/settings/layers/layers.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/types/screen/layer_spec.h"
#include "kelbrin/keydispatch.h"
#include "kelbrin/keymap.h"
#include "kelbrin/testing/keydispatch_fakes.h"
#include "utils/testing/scoped_home.h"

namespace gq::kelbrin {
namespace {

namespace s = settings;
using testsupport::CallLog;
using testsupport::KeyDispatchTest;

// Covers each base, malformed text giving 0, and clamping on both sides of the 32-bit range,
// including inputs too long for 64 bits.
TEST(MetaNumber, ParsesLikeASigned32BitNumber) {
  struct Case {
    const char* text;
    int32_t value;
  };
  const Case cases[] = {
      {"", 0},
      {"0", 0},
      {"42", 42},
      {"-7", -7},
      {"+7", 7},
      {"0x1F", 31},
      {"0X1f", 31},
      {"-0x10", -16},
      {"017", 15},
      {"08", 0},
      {"abc", 0},
      {"12a", 0},
      {" 1", 0},
      {"0x", 0},
      {"-", 0},
      {"2147483647", 2147483647},
      {"2147483648", 2147483647},
      {"-2147483648", std::numeric_limits<int32_t>::min()},
      {"-2147483649", std::numeric_limits<int32_t>::min()},
      {"99999999999999999999999", 2147483647},
      {"0xFFFFFFFFFFFFFFFFFFFF", 2147483647},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseMetaNumber(c.text), c.value) << '"' << c.text << '"';
}

// The last row has an inactive layer before the active one and another active one after it, so it
// fails if either the flag or the order is ignored.
TEST(MetaVideoMode, KindOfTheFirstActiveLayer) {
  using Layers = std::vector<std::pair<std::string, bool>>;
  struct Case {
    Layers layers;
    std::string kind;
  };
  const Case cases[] = {
      {{}, "NONE"},
      {{{"HGR1", false}}, "NONE"},
      {{{"HGR1", true}}, "HGR"},
      {{{"DHR1", true}}, "DHGR"},
      {{{"XGR", true}}, "XGR"},
      {{{"LGR2", true}}, "LOGR"},
      {{{"LOGR", true}}, "LOGR"},
      {{{"DLGR", true}}, "DLGR"},
      {{{"SHR1", true}}, "SHR1"},
      {{{"HGR1", false}, {"SCRN", true}, {"HGR2", true}}, "SCRN"},
  };
  for (const auto& c : cases) EXPECT_EQ(VideoModeOfLayers(c.layers), c.kind);
}

// Adds two helpers to the dispatcher fixture: one runs a command and returns the calls it caused,
// the other installs a single active layer for the commands that depend on the video mode.
class MetaCommands : public KeyDispatchTest {
 public:
  // Runs the sequence as if its meta code and parameter characters had been collected.
  CallLog RunSequence(int32_t meta, const std::string& param) {
    dispatcher->MetaInput.ValidChars.clear();
    // Accepts every ASCII code from 1 up, including Esc, which the N command needs as its
    // parameter.
    for (int c = 1; c < 128; ++c) dispatcher->MetaInput.ValidChars.push_back(c);
    // The length and time limits are set far out of reach, so only the explicit EndMetaMode below
    // finishes the sequence.
    dispatcher->MetaInput.MaxChars = 100;
    dispatcher->MetaInput.Delay = std::chrono::seconds(10);
    dispatcher->BeginMeta(meta);
    // The cast keeps a character above 127 from turning into a negative key code.
    for (char c : param) dispatcher->OnKeyEvent(static_cast<unsigned char>(c), 0, 1);
    // Drops the tones of the collected keys, so the log holds just what ending the sequence
    // causes.
    Take();
    dispatcher->EndMetaMode(0);
    auto calls = Take();
    // The closing tone is not part of the command.
    EXPECT_FALSE(calls.empty());
    // The check above does not stop the test, so this guards back() and pop_back() on an empty
    // log.
    if (!calls.empty()) {
      EXPECT_EQ(calls.back(), "tone 488 33");
      calls.pop_back();
    }
    return calls;
  }

  void SetLayer(const std::string& id) {
    auto layer = std::make_shared<types::LayerSpecMapped>(nullptr, 0, 0, nullptr);
    layer->SetID(id);
    layer->SetActive(true);
    // The null entry in front shows that looking up the video mode skips empty places in a slot's
    // list.
    layers::GFXSpecs.Set({{0, {nullptr, layer}}});
  }
};

// Each row gives the typed parameter and the exact calls expected; an empty list means the value
// was refused without any message. The rows mostly probe both ends of a range, since commands
// count from 1 while the calls they make count from 0. Effects that live in settings leave no
// call, so they are checked after the table.
TEST_F(MetaCommands, PresentationSettings) {
  struct Case {
    const char* name;
    char letter;
    std::string param;
    CallLog calls;
  };
  const Case cases[] = {
      {"aspect 2", 'A', "2", {"aspect 1.33", "osd Aspect: 1.33"}},
      {"aspect 1", 'A', "1", {"aspect 1", "osd Aspect: 1"}},
      {"aspect 6", 'A', "6", {}},
      {"voxel depth", 'D', "3", {"voxel 2", "osd Voxel Depth: 3x"}},
      {"voxel depth 0", 'D', "0", {}},
      {"voxel depth 10", 'D', "10", {}},
      {"scanlines 0", 'I', "0", {"osd Scanline intensity 0"}},
      {"scanlines 10", 'I', "10", {}},
      {"joystick normal",
       'J',
       "1",
       {"paddlemap 0 0", "paddlemap 1 1", "osd Joystick Axis: Normal"}},
      {"joystick switched",
       'J',
       "2",
       {"paddlemap 0 1", "paddlemap 1 0", "osd Joystick Axis: Switch X/Y"}},
      {"joystick 3", 'J', "3", {}},
      {"mouse mode 3", 'M', "3", {"osd Mouse Mode: GEOS stick"}},
      {"mouse mode 0", 'M', "0", {}},
      {"mouse mode 6", 'M', "6", {}},
      {"tint 4", 'T', "4", {"tint 3", "osd Color Mode: Amber"}},
      {"tint in hex", 'T', "0x2", {"tint 1", "osd Color Mode: Black and White"}},
      {"tint 5", 'T', "5", {}},
      {"end remotes", 'N', "\x1b", {"endremotes"}},
      {"end remotes needs Esc", 'N', "x", {}},
      {"no command", 'Q', "1", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSettings();
    EXPECT_EQ(RunSequence(settings::CtrlShiftKey(c.letter), c.param), c.calls);
  }

  ResetSettings();
  RunSequence(settings::CtrlShiftKey('I'), "9");
  // Digit 9 picks the last table entry, 0 percent.
  EXPECT_FLOAT_EQ(s::ScanLineIntensity.load(), 0.0f);
  RunSequence(settings::CtrlShiftKey('I'), "1");
  // Digit 1 picks 88 percent, stored as a fraction.
  EXPECT_FLOAT_EQ(s::ScanLineIntensity.load(), 0.88f);
  RunSequence(settings::CtrlShiftKey('M'), "4");
  EXPECT_EQ(s::CurrentMouseMode.load(), s::MM_MOUSE_DDRAW);
  RunSequence(settings::CtrlShiftKey('A'), "5");
  EXPECT_EQ(dispatcher->AspectRatioIndex(), 4);
  s::AllowPerspectiveChanges = false;
  EXPECT_TRUE(RunSequence(settings::CtrlShiftKey('A'), "2").empty());
  // Still 4 from the "5" typed earlier: a forbidden change leaves the index as well as the window
  // alone.
  EXPECT_EQ(dispatcher->AspectRatioIndex(), 4);
}

// Two fonts are installed, so banks 0 and 1 exist. 17 wraps to bank 1 but the message repeats the
// number as typed, while 2 lies past the list and -1 before it.
TEST_F(MetaCommands, FontBanks) {
  s::AuxFonts[0].Set({"zero.yaml", "one.yaml"});
  EXPECT_EQ(RunSequence(settings::CtrlShiftKey('F'), "17"),
            (CallLog{"font one.yaml", "osd Switch to font bank #17"}));
  EXPECT_TRUE(s::ForceTextVideoRefresh.load());
  s::ForceTextVideoRefresh = false;
  EXPECT_TRUE(RunSequence(settings::CtrlShiftKey('F'), "2").empty());
  EXPECT_TRUE(RunSequence(settings::CtrlShiftKey('F'), "-1").empty());
  presentation->FontLoads = false;
  // The load is attempted and logged, but its failure suppresses the message and the refresh.
  EXPECT_EQ(RunSequence(settings::CtrlShiftKey('F'), "0"), CallLog{"font zero.yaml"});
  EXPECT_FALSE(s::ForceTextVideoRefresh.load());
}

// Each row pairs an active layer with a typed number and expects the render family, the mode and
// the name shown. The modes show the folding per kind: SCRN with 5 gives (5 - 1) % 3 = 1, MIXD
// with 6 gives 5 & 3 = 1, and LOGR with 1 gives 2.
TEST_F(MetaCommands, VideoModes) {
  struct Case {
    const char* layer;
    std::string param;
    CallLog calls;
  };
  // Families as KeyRenderFamily numbers: HGR 0, DHGR 1, Spectrum 2, SHR 3, UNI 4, GR 5.
  const Case cases[] = {
      {"HGR1", "2", {"render 0 1", "osd Video: Color Voxels"}},
      {"XGR", "6", {"render 0 5", "osd Video: Mono Raster"}},
      {"HGR1", "7", {}},
      {"HGR1", "0", {}},
      {"DHR1", "4", {"render 1 3", "osd Video: Mono Dot Mode"}},
      {"SCRN", "5", {"render 2 1", "osd Video: Color Voxels"}},
      {"SHR1", "3", {"render 3 2", "osd Video: Color Raster"}},
      {"MIXD", "6", {"render 4 1", "osd Video: Color Voxels"}},
      {"LOGR", "1", {"render 5 2", "osd Video: Color Raster"}},
      {"DLGR", "5", {"render 5 1", "osd Video: Color Voxels"}},
      {"TEXT", "1", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.layer) + " " + c.param);
    SetLayer(c.layer);
    s::DefaultFrameSkip = 3;
    // Differs from the default of 3, so the check below can tell an accepted mode, which resets
    // the skip, from a refused one, which leaves 9.
    s::FrameSkip = 9;
    EXPECT_EQ(RunSequence(settings::CtrlShiftKey('G'), c.param), c.calls);
    EXPECT_EQ(s::FrameSkip.load(), c.calls.empty() ? 9 : 3);
  }
  layers::GFXSpecs.Set({});
  // Without layers the kind is "NONE", which has no render family.
  EXPECT_TRUE(RunSequence(settings::CtrlShiftKey('G'), "1").empty());
}

// Letters work in either case, and the order of calls matters: the running recording is stopped
// before the next one starts. An unknown letter or two characters do nothing.
TEST_F(MetaCommands, Recording) {
  // The audio commands create a folder under the home directory, so the test runs in a temporary
  // one.
  utils::testsupport::ScopedHome home;
  struct Case {
    std::string param;
    CallLog calls;
  };
  const Case cases[] = {
      {" ", {"top stoprec", "mixstop", "osd Recording stopped"}},
      {"b", {"top stoprec", "top startblocks 0 false", "osd Recording started"}},
      {"F", {"top stoprec", "top recordtoggle true", "osd Recording started (Full CPU State)"}},
      {"r", {"top stoprec", "top recordtoggle false", "osd Recording started"}},
      {"S", {"top writeblocks 0", "osd Saved Live recording"}},
      {"W", {"top stoprec", "top startrec '' false", "osd Live Rewind Enabled"}},
      {"A", {"osd Sonnetide recording started"}},
      {"X", {}},
      {"BB", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.param);
    EXPECT_EQ(RunSequence(settings::CtrlShiftKey('R'), c.param), c.calls);
  }
  // Created by the "A" row, before any raw recording was asked for.
  EXPECT_TRUE(std::filesystem::is_directory(home / "gyroquill/MyAudio"));

  auto calls = RunSequence(settings::CtrlShiftKey('R'), "p");
  ASSERT_EQ(calls.size(), 2u);
  // The file name contains the current time, so only its fixed beginning and ending are compared.
  EXPECT_TRUE(calls[0].starts_with("mixrec " + home.Path() + "/gyroquill/MyAudio/audio-"));
  EXPECT_TRUE(calls[0].ends_with(".raw"));
  EXPECT_EQ(calls[1], "osd Raw Float PCM recording started");

  // A recording that does not start is not announced.
  presentation->MixerFails = true;
  calls = RunSequence(settings::CtrlShiftKey('R'), "P");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].starts_with("mixrec "));

  // Without an interpreter the letters that drive one do nothing, not even show a message.
  machine->Interp = nullptr;
  EXPECT_TRUE(RunSequence(settings::CtrlShiftKey('R'), "W").empty());
}

// Snapshots are looked up under the home directory, so a scoped one is used. The command reports
// on the output stream instead of the screen, which is why its call log stays empty.
TEST_F(MetaCommands, SnapshotRestore) {
  utils::testsupport::ScopedHome home;
  EXPECT_TRUE(RunSequence(settings::CtrlShiftKey('L'), "2").empty());
  EXPECT_EQ(out.str(), "No save in slot\n");
  EXPECT_FALSE(s::SlotRestart.load());
  const std::string folder = home / "gyroquill/MySaves/nodisk";
  // Looking for a snapshot already creates the save folder, even though none was found.
  EXPECT_TRUE(std::filesystem::is_directory(folder));

  home.Put("gyroquill/MySaves/nodisk/Halvorn1.frz", "state");
  out.str("");
  RunSequence(settings::CtrlShiftKey('L'), "2");
  // Typing 2 restores file 1, as files count from 0.
  EXPECT_EQ(out.str(), "Restoring STATE from " + folder + "/Halvorn1.frz\n");
  EXPECT_TRUE(s::SlotRestart.load());
  EXPECT_EQ(s::PureBootRestoreState[0].Get(), folder + "/Halvorn1.frz");

  // A folder of that name is no snapshot; the lowest number does not wrap.
  std::filesystem::create_directories(folder + "/Halvorn-2147483649.frz");
  s::SlotRestart = false;
  out.str("");
  // One less than the lowest 32-bit number is -2147483649, the name given to the folder above, so
  // this proves both the wide subtraction and the refusal of a directory.
  RunSequence(settings::CtrlShiftKey('L'), "-2147483648");
  EXPECT_EQ(out.str(), "No save in slot\n");
  EXPECT_FALSE(s::SlotRestart.load());
}

TEST_F(MetaCommands, SequencesOfOneCodeAndSlotSelection) {
  // A sequence of only its meta code types that code.
  dispatcher->BeginMeta(settings::CtrlShiftKey('D'));
  dispatcher->EndMetaMode(0);
  // 57460 is 0xE074, the code of the D command itself; no voxel call appears because no parameter
  // followed.
  EXPECT_EQ(Take(), (CallLog{"inject0 8 57460", "tone 488 33"}));
  EXPECT_EQ(Keys(), std::vector<uint32_t>{0xE074});

  // The sequence was consumed by the run above, so processing again does nothing.
  dispatcher->ProcessCollected(0);
  EXPECT_TRUE(Take().empty());

  s::MetaKey = 0x20E0A0;
  dispatcher->OnFrame();
  // 0x20E0A0 splits into code 0xE0A0, the first slot, and parameter 0x20. No tone follows, as a
  // request does not pass through EndMetaMode.
  EXPECT_EQ(Take(), (CallLog{"select 0", "audioslot 0"}));
  EXPECT_EQ(s::MetaKey.load(), 0u);

  // The system has one slot.
  s::MetaKey = 0x20E0A1;
  dispatcher->OnFrame();
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(SelectedIndex.load(), 0);
}

// Whatever becomes of a request, it must be cleared and must not leave the dispatcher collecting.
// The oversized row shifts down to 2 to the power 34, beyond the 32-bit limit; 0x7FFFFFFF just
// passes that limit but parses to no number, so the tint stays.
TEST_F(MetaCommands, MetaKeyRequests) {
  struct Case {
    const char* name;
    uint64_t request;
    CallLog calls;
  };
  const Case cases[] = {
      {"tint request",
       (uint64_t{'2'} << 16) | 0xE084,
       {"tint 1", "osd Color Mode: Black and White"}},
      {"code 0 is discarded", uint64_t{'2'} << 16, {}},
      {"a parameter beyond 32 bits is dropped", (uint64_t{1} << 50) | 0xE084, {}},
      {"a parameter that is no character gives no number",
       (uint64_t{0x7FFFFFFF} << 16) | 0xE084,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    s::MetaKey = c.request;
    dispatcher->CheckKeyInserts();
    EXPECT_EQ(Take(), c.calls);
    EXPECT_EQ(s::MetaKey.load(), 0u);
    EXPECT_FALSE(dispatcher->InMeta());
  }

  // One request is held: the later one replaces the earlier.
  s::MetaKey = (uint64_t{'1'} << 16) | 0xE084;
  s::MetaKey = (uint64_t{'3'} << 16) | 0xE084;
  dispatcher->OnFrame();
  EXPECT_EQ(Take(), (CallLog{"tint 2", "osd Color Mode: Green"}));
  dispatcher->OnFrame();
  // The request was taken by the first frame, so the second finds none.
  EXPECT_TRUE(Take().empty());
}

// Follows one command through the ways a sequence can end: a key that is not accepted, a pause
// that is too long, and a full sequence. Time comes from the fake clock, so nothing waits.
TEST_F(MetaCommands, CollectingAtTheKeyboard) {
  // With no valid characters any key ends the sequence and is consumed.
  dispatcher->BeginMeta(settings::CtrlShiftKey('T'));
  dispatcher->OnKeyEvent('2', 0, 1);
  EXPECT_FALSE(dispatcher->InMeta());
  EXPECT_EQ(Take(), (CallLog{"inject0 8 57476", "tone 488 33"}));
  // The '2' does not reach the buffer; only the lone meta code is typed.
  EXPECT_EQ(Keys(), std::vector<uint32_t>{0xE084});
  s::KeyBuffer.Clear();

  // Digits accepted until the time limit.
  dispatcher->MetaInput = {{'1', '2', '3', '4'}, std::chrono::milliseconds(500), 5};
  dispatcher->BeginMeta(settings::CtrlShiftKey('T'));
  dispatcher->OnKeyEvent('4', 0, 1);
  // An accepted key only sounds a tone; the command waits for the end of the sequence.
  EXPECT_EQ(Take(), CallLog{"tone 768 16"});
  dispatcher->OnFrame();
  EXPECT_TRUE(dispatcher->InMeta());
  // One past the limit of 500, as the pause must exceed the delay, not just equal it.
  clock->now += std::chrono::milliseconds(501);
  dispatcher->OnFrame();
  EXPECT_FALSE(dispatcher->InMeta());
  EXPECT_EQ(Take(), (CallLog{"tint 3", "osd Color Mode: Amber", "tone 488 33"}));
  EXPECT_TRUE(Keys().empty());

  // And until the length limit.
  dispatcher->MetaInput.MaxChars = 2;
  dispatcher->BeginMeta(settings::CtrlShiftKey('T'));
  dispatcher->OnKeyEvent('1', 0, 1);
  // The code and one digit already make the two allowed elements, but the length is tested at the
  // next frame, not when the key is added.
  EXPECT_TRUE(dispatcher->InMeta());
  dispatcher->OnFrame();
  EXPECT_FALSE(dispatcher->InMeta());
  EXPECT_EQ(Take(),
            (CallLog{"tone 768 16", "tint 0", "osd Color Mode: Full Colour", "tone 488 33"}));
}

}  // namespace
}  // namespace gq::kelbrin
