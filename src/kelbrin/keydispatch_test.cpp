/*
 * Checks what a key does once it reaches the dispatcher: a call on the machine, interpreter,
 * window or presentation, a changed setting, or a code queued in the key buffer. The fakes write
 * their calls to one log, which Take hands over and empties, so a test compares what happened and
 * in which order. The rule tables start each row from reset settings and send one already
 * translated code through OnKeyEvent. The last test goes a step further out and sends raw window
 * events through HandleKey and HandleChar. Delayed effects wait in the fake timers until a test
 * runs them.
 */
#include "kelbrin/keydispatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/settings/input.h"
#include "core/settings/input_ops.h"
#include "core/settings/key_codes.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "kelbrin/keymap.h"
#include "kelbrin/testing/keydispatch_fakes.h"

namespace gq::kelbrin {
namespace {

namespace s = settings;
using testsupport::CallLog;
using testsupport::KeyDispatchTest;

// These are GLFW's own action values, so they can stand in for a window event's action without
// conversion.
constexpr int kPress = 1, kRepeat = 2, kRelease = 0;

// One key event with the state before it and the outcome it must have. Rows are aggregates, so the
// field order is the column order of the tables, and the two fields with defaults stand last so
// that a row may leave them out.
struct KdCase {
  const char* name;
  // May be null, which leaves the reset state as it is.
  std::function<void(KeyDispatchTest&)> before;
  int32_t code;
  // The complete log the event must leave, in order. An empty list asserts that no fake logged a
  // call.
  CallLog calls;
  // The key buffer's full content afterwards, oldest first, including what the setup pushed: 'a'
  // typed behind a waiting 'x' needs {'x', 'a'}.
  std::vector<uint32_t> keys;
  // Called without a null test, so a row that only wants to set the action passes an empty lambda
  // here.
  std::function<void()> after = [] {};
  int action = kPress;
};

// Table runner on top of the shared fixture. The rows of a table use the same fakes, so their
// state has to be put back between rows.
class KeyDispatchRules : public KeyDispatchTest {
 protected:
  // Plays the rows in turn: reset, setup, one key event, then the log, the key buffer and the
  // row's own checks. EXPECT lets the later rows run after a failure, and the trace names the row
  // that failed.
  void Run(const std::vector<KdCase>& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      // The settings are process-wide, so a flag such as SlotInterrupt left set by one row would
      // change the result of the next.
      ResetSettings();
      *presentation = testsupport::FakePresentation(log);
      // Back to an idle interpreter: without a child the top one is also the innermost, and as it
      // is not waiting a world toggle stops it rather than resumes it.
      interp->Waiting = false;
      interp->Child = nullptr;
      interp->PlayingVideo = false;
      interp->Player = nullptr;
      // A clipboard that can be read but holds no text; a row that needs a failing read stores an
      // error instead.
      window->Clipboard = std::string();
      window->FullScreen = false;
      if (c.before) c.before(*this);
      // Drops what the setup logged, so that the comparison sees the key event alone.
      Take();
      dispatcher->OnKeyEvent(c.code, 0, c.action);
      EXPECT_EQ(Take(), c.calls);
      EXPECT_EQ(Keys(), c.keys);
      c.after();
    }
  }
};

// Turns meta keys off for slot 0, the slot these tests act on (the injected messages read
// inject0).
void KdMetaOff(KeyDispatchTest&) { s::DisableMetaMode[0] = true; }

// With meta keys on, as a reset leaves them, these codes act on the machine. Those that inject a
// text send message 47 with no text first and message 48 with the text second. Acting does not
// always consume the key: Esc and Ctrl+Shift+Y are queued as well, and Ctrl+Shift+V is typed
// unless pure boot is on.
TEST_F(KeyDispatchRules, MetaKeysEnabled) {
  const auto cs = [](char c) { return settings::CtrlShiftKey(c); };
  Run({
      {"Ctrl+Shift+Space flips thread suspension",
       nullptr,
       settings::kKeyCtrlShiftSpace,
       {},
       {},
       [] { EXPECT_TRUE(s::LogoSuspendThreads.load()); }},
      {"Shift+Esc pauses", nullptr, settings::kKeyShiftEsc, {"inject0 54 ''"}, {}},
      {"Ctrl+Shift+I initialises", nullptr, cs('I'), {"inject0 49 ''"}, {}},
      {"Esc halts and is queued behind what is there",
       [](KeyDispatchTest&) {
         // The waiting 'a' shows that Esc is appended here; with meta keys off the same key
         // empties the buffer first.
         s::KeyBuffer.Push('a');
         // Set beforehand so that the final check can see Esc clear it.
         s::LogoSuspendThreads = true;
       },
       27,
       {"inject0 47 ''"},
       {'a', 27},
       [] { EXPECT_FALSE(s::LogoSuspendThreads.load()); }},
      {"Esc does nothing with NoEscape",
       [](KeyDispatchTest&) {
         // Esc is swallowed whole: no halt message, no queued code, and the waiting 'a' stays.
         s::NoEscape = true;
         s::KeyBuffer.Push('a');
       },
       27,
       {},
       {'a'}},
      {"Ctrl+Shift+P", nullptr, cs('P'), {"inject0 47 ''", "inject0 48 '@viewref'"}, {}},
      {"Ctrl+Shift+grave",
       nullptr,
       settings::kKeyCtrlShiftGrave,
       {"inject0 47 ''", "inject0 48 '@cat'"},
       {},
       [] { EXPECT_FALSE(s::SlotInterrupt.load()); }},
      {"Ctrl+Shift+C", nullptr, cs('C'), {"inject0 47 ''", "inject0 48 '@cs'"}, {}},
      {"Ctrl+Shift+B", nullptr, cs('B'), {"inject0 47 ''", "inject0 48 '@bt'"}, {}},
      {"Ctrl+Shift+O snaps", nullptr, cs('O'), {"inject0 53 ''"}, {}},
      {"Ctrl+Shift+H", nullptr, cs('H'), {"inject0 47 ''", "inject0 48 '@home'"}, {}},
      {"Ctrl+Shift+R", nullptr, cs('R'), {"inject0 47 ''", "inject0 48 '@reset'"}, {}},
      {"Ctrl+Shift+S saves", nullptr, cs('S'), {"inject0 45 ''"}, {}},
      {"Ctrl+Shift+E edits", nullptr, cs('E'), {"inject0 46 ''"}, {}},
      {"Ctrl+Shift+Z saves a snapshot", nullptr, cs('Z'), {"inject0 37 ''"}, {}},
      {"world toggle request", nullptr, 0xE325, {"top stopworld", "sync"}, {}},
      {"Ctrl+Shift+Y reports the mixer and goes on to be typed",
       nullptr,
       cs('Y'),
       {"dumpmixer"},
       {0xE089}},
      {"Ctrl+Shift+X turns mouse camera control on",
       nullptr,
       cs('X'),
       {"osd Mouse camera control: Enabled"},
       {}},
      {"Ctrl+Shift+V types without pure boot", nullptr, cs('V'), {}, {0xE086}},
      {"Ctrl+Shift+V pastes the cleaned clipboard in pure boot",
       [](KeyDispatchTest& t) {
         s::PBState[0] = true;
         // A typographic apostrophe, U+2019. The pasted text must carry the plain ASCII one.
         t.window->Clipboard = std::string("it\u2019s");
       },
       cs('V'),
       {"top addpaste it's"},
       {}},
      {"Ctrl+Shift+V into the innermost interpreter",
       [](KeyDispatchTest& t) {
         // ForcePureBoot opens the paste path just as PBState does in the row above.
         s::ForcePureBoot[0] = true;
         // The paste has to reach the child, not the top interpreter. The clipboard is empty in
         // this row, so the logged text after addpaste is empty too.
         t.interp->Child = std::make_shared<testsupport::FakeInterpreter>(t.log, "child");
       },
       cs('V'),
       {"child addpaste "},
       {}},
      {"Ctrl+Shift+V with an unreadable clipboard",
       [](KeyDispatchTest& t) {
         s::PBState[0] = true;
         // A failed read ends the key's work: nothing is pasted, and the code is not typed in its
         // place.
         t.window->Clipboard = std::unexpected(Error{"no clipboard"});
       },
       cs('V'),
       {},
       {}},
  });
}

// With meta keys off these codes fall through to the key buffer unchanged, unless another rule of
// the dispatcher claims them; the later rows cover those rules.
TEST_F(KeyDispatchRules, MetaKeysDisabledQueueTheCtrlShiftLetters) {
  std::vector<KdCase> cases;
  // K, V and X are left out because they have rows of their own below.
  for (char c : std::string("BCEHIOPRSYZ")) {
    cases.push_back({"letter",
                     KdMetaOff,
                     settings::CtrlShiftKey(c),
                     {},
                     {static_cast<uint32_t>(settings::CtrlShiftKey(c))}});
  }
  cases.push_back({"Shift+Esc", KdMetaOff, settings::kKeyShiftEsc, {}, {settings::kKeyShiftEsc}});
  cases.push_back({"Esc is typed, emptying the buffer",
                   [](KeyDispatchTest& t) {
                     KdMetaOff(t);
                     // Pushed in order to be lost: the buffer must end as {27}, not as {'a', 27}.
                     s::KeyBuffer.Push('a');
                   },
                   27,
                   {},
                   {27}});
  // The empty log shows that the camera notice did not appear and the code was only typed.
  cases.push_back({"Ctrl+Shift+X", KdMetaOff, settings::CtrlShiftKey('X'), {}, {0xE088}});
  // With meta keys on this code stops the world. With them off it is ordinary input, and
  // Ctrl+Shift+Space does the toggling.
  cases.push_back({"world toggle request is typed", KdMetaOff, 0xE325, {}, {0xE325}});
  cases.push_back(
      {"Ctrl+Shift+K is typed", KdMetaOff, settings::CtrlShiftKey('K'), {}, {0xE07B}, [] {
         // The click setting must not flip when the code is merely typed.
         EXPECT_FALSE(s::KeyClick.Get().Enabled);
       }});
  // Codes acted on whether meta keys are enabled or not.
  cases.push_back({"Ctrl+Shift+Space toggles the world",
                   KdMetaOff,
                   settings::kKeyCtrlShiftSpace,
                   {"top stopworld", "sync"},
                   {},
                   [] { EXPECT_FALSE(s::LogoSuspendThreads.load()); }});
  cases.push_back({"Ctrl+Shift+Space resumes a waiting world",
                   [](KeyDispatchTest& t) {
                     KdMetaOff(t);
                     // Waiting decides the direction: true leads to resumeworld, false to
                     // stopworld.
                     t.interp->Waiting = true;
                   },
                   settings::kKeyCtrlShiftSpace,
                   {"top resumeworld", "sync"},
                   {}});
  cases.push_back({"world toggle acts on the innermost interpreter",
                   [](KeyDispatchTest& t) {
                     KdMetaOff(t);
                     auto child = std::make_shared<testsupport::FakeInterpreter>(t.log, "child");
                     // Only the child waits, so asking the top interpreter by mistake would show
                     // up as stopworld.
                     child->Waiting = true;
                     t.interp->Child = child;
                   },
                   settings::kKeyCtrlShiftSpace,
                   {"child resumeworld", "sync"},
                   {}});
  cases.push_back(
      {"Ctrl+Shift+grave interrupts the slot", KdMetaOff, settings::kKeyCtrlShiftGrave, {}, {}, [] {
         // With meta keys on the same code injects '@cat' and leaves this flag false.
         EXPECT_TRUE(s::SlotInterrupt.load());
       }});
  cases.push_back({"Ctrl+Shift+grave is typed while an interrupt is pending",
                   [](KeyDispatchTest& t) {
                     KdMetaOff(t);
                     // The flag is a request not yet served. While it stands, another press does
                     // not count as a request and goes on to the key buffer.
                     s::SlotInterrupt = true;
                   },
                   settings::kKeyCtrlShiftGrave,
                   {},
                   {settings::kKeyCtrlShiftGrave}});
  cases.push_back({"Ctrl+Shift+period opens the slot menu",
                   KdMetaOff,
                   settings::kKeyCtrlShiftPeriod,
                   {},
                   {},
                   [] { EXPECT_TRUE(s::SlotMenu.load()); }});
  cases.push_back({"Ctrl+Shift+period is typed while the menu is requested",
                   [](KeyDispatchTest& t) {
                     KdMetaOff(t);
                     // Same rule as for the interrupt: a request already standing turns the key
                     // into input.
                     s::SlotMenu = true;
                   },
                   settings::kKeyCtrlShiftPeriod,
                   {},
                   {settings::kKeyCtrlShiftPeriod}});
  cases.push_back({"Ctrl+Shift+V is typed even in pure boot",
                   [](KeyDispatchTest& t) {
                     KdMetaOff(t);
                     // Pure boot alone is not enough to paste; meta keys have to be on as well.
                     s::PBState[0] = true;
                   },
                   settings::CtrlShiftKey('V'),
                   {},
                   {0xE086}});
  Run(cases);
}

// Codes whose rules do not depend on the meta keys, tried at their limits too: volume 0.95 goes up
// to 1.00 and 0.05 down to 0.00, not beyond. Paddle code 0xE501 presses button 0 and queues 0x41,
// which is 0x40 plus its low byte, while a repeated paddle code presses nothing and is queued as
// it came.
TEST_F(KeyDispatchRules, AlwaysActingCodes) {
  Run({
      {"slot interrupt request",
       nullptr,
       0xE324,
       {},
       {},
       [] { EXPECT_TRUE(s::SlotInterrupt.load()); }},
      {"slot interrupt request while one is pending is typed",
       [](KeyDispatchTest&) { s::SlotInterrupt = true; },
       0xE324,
       {},
       {0xE324}},
      {"volume up stops at 1",
       [](KeyDispatchTest& t) { t.presentation->Vol = 0.95; },
       settings::kKeyCtrlShiftEqual,
       {"progress 'VOLUME ' 1.00"},
       {}},
      {"volume down stops at 0",
       [](KeyDispatchTest& t) { t.presentation->Vol = 0.05; },
       settings::kKeyCtrlShiftMinus,
       {"progress 'VOLUME ' 0.00"},
       {}},
      {"back video", nullptr, settings::kKeyCtrlShiftLeftBracket, {"top backvideo"}, {}},
      {"forward video", nullptr, settings::kKeyCtrlShiftRightBracket, {"top forwardvideo"}, {}},
      {"screenshot", nullptr, settings::kKeyCtrlShiftBackslash, {"snap"}, {}},
      {"Alt presses paddle button 0",
       nullptr,
       settings::kKeyLeftAlt,
       {},
       {},
       [] { EXPECT_TRUE(s::IntGetPaddleButton(0, 0)); }},
      {"Alt passes through when the profile lets it",
       [](KeyDispatchTest&) { s::PreventSuppressAlt[0] = true; },
       settings::kKeyLeftAlt,
       {},
       {0xE05D},
       [] { EXPECT_TRUE(s::IntGetPaddleButton(0, 0)); }},
      {"Right Alt presses paddle button 1",
       nullptr,
       settings::kKeyRightAlt,
       {},
       {},
       [] {
         EXPECT_TRUE(s::IntGetPaddleButton(0, 1));
         // Left Alt's button has to stay up, so the two Alt keys cannot share one button.
         EXPECT_FALSE(s::IntGetPaddleButton(0, 0));
       }},
      {"Ctrl+Shift+Backspace restarts with the pack",
       [](KeyDispatchTest&) { s::Pakfile[0].Set("/boot/demo.pak"); },
       settings::kKeyCtrlShiftBackspace,
       {},
       {},
       [] {
         EXPECT_TRUE(s::SlotRestart.load());
         // Copied from the slot's pack, so that the requested restart finds the same one.
         EXPECT_EQ(s::CobblestowPath.Get(), "/boot/demo.pak");
       }},
      {"Ctrl+Shift+Backspace without a pack keeps the pack path",
       [](KeyDispatchTest&) { s::CobblestowPath.Set("/old"); },
       settings::kKeyCtrlShiftBackspace,
       {},
       {},
       [] {
         EXPECT_TRUE(s::SlotRestart.load());
         // Without a pack the path already set must not be overwritten.
         EXPECT_EQ(s::CobblestowPath.Get(), "/old");
       }},
      {"Ctrl+Shift+Backspace is typed while blocked",
       [](KeyDispatchTest&) { s::BlockCSR[0] = true; },
       settings::kKeyCtrlShiftBackspace,
       {},
       {0xE08B},
       [] { EXPECT_FALSE(s::SlotRestart.load()); }},
      {"Ctrl+Backspace breaks the CPU", nullptr, settings::kKeyCtrlBackspace, {"cpubreak"}, {}},
      {"F5 stops at -10",
       [](KeyDispatchTest&) { s::Apple2CyclesNudge[0] = -10; },
       settings::FunctionKey(5),
       {},
       {},
       [] { EXPECT_EQ(s::Apple2CyclesNudge[0].load(), -10); }},
      {"F5 lowers",
       nullptr,
       settings::FunctionKey(5),
       {},
       {},
       [] { EXPECT_EQ(s::Apple2CyclesNudge[0].load(), -1); }},
      {"F6 stops at 1000",
       [](KeyDispatchTest&) { s::Apple2CyclesNudge[0] = 1000; },
       settings::FunctionKey(6),
       {},
       {},
       [] { EXPECT_EQ(s::Apple2CyclesNudge[0].load(), 1000); }},
      {"Ctrl+Shift+1 is consumed", nullptr, settings::kKeyCtrlShift1, {}, {}},
      {"Ctrl+Shift+9 is consumed", nullptr, settings::kKeyCtrlShift1 + 8, {}, {}},
      {"Ctrl+Shift+0 is typed", nullptr, 0xE0A9, {}, {0xE0A9}},
      {"Caps Lock flips the case",
       nullptr,
       settings::kKeyCapsLock,
       {"dumpcaller"},
       {},
       [] { EXPECT_TRUE(FlipCase.load()); }},
      {"Alt+Enter leaves full screen",
       [](KeyDispatchTest& t) {
         t.window->FullScreen = true;
         s::DefaultFrameSkip = 2;
         // Differs from the default of 2, so the check can tell that leaving full screen really
         // put the default back.
         s::FrameSkip = 7;
       },
       settings::kKeyAltEnter,
       {"pixelsize"},
       {},
       [] {
         EXPECT_TRUE(s::Windowed.load());
         EXPECT_EQ(s::FrameSkip.load(), 2);
       }},
      {"paddle code presses button 0 and types its letter",
       nullptr,
       0xE501,
       {},
       {0x41},
       [] { EXPECT_TRUE(s::IntGetPaddleButton(0, 0)); }},
      {"paddle code on repeat is typed unchanged",
       nullptr,
       0xE52A,
       {},
       {0xE52A},
       [] { EXPECT_FALSE(s::IntGetPaddleButton(0, 0)); },
       kRepeat},
  });
}

// Covers the end of the line, where a code no other rule claimed is typed. Ctrl+C (3) empties the
// buffer before it is queued, a release and the unknown key -1 queue nothing, and while a video
// plays the keys steer or break the playback instead of being typed.
TEST_F(KeyDispatchRules, DefaultTyping) {
  Run({
      {"a character is queued",
       [](KeyDispatchTest&) { s::KeyBuffer.Push('x'); },
       'a',
       {},
       {'x', 'a'}},
      {"Ctrl+C empties the buffer first",
       [](KeyDispatchTest&) { s::KeyBuffer.Push('x'); },
       3,
       {},
       {3}},
      {"repeat types again", nullptr, settings::kKeyLeft, {}, {settings::kKeyLeft}, [] {}, kRepeat},
      {"release types nothing", nullptr, 'a', {}, {}, [] {}, kRelease},
      {"an unknown key (-1) types nothing", nullptr, -1, {}, {}},
      {"a full buffer drops the code past its capacity",
       [](KeyDispatchTest&) {
         // Filled to the brim: the new 'a' is the one dropped, and the codes already waiting are
         // kept.
         for (int i = 0; i < s::KeyQueueCapacity; ++i) s::KeyBuffer.Push('x');
       },
       'a',
       {},
       std::vector<uint32_t>(s::KeyQueueCapacity, 'x')},
      {"a line typed ahead is kept past 32 codes",
       [](KeyDispatchTest&) {
         for (int i = 0; i < 40; ++i) s::KeyBuffer.Push('x');
       },
       'a',
       {},
       [] {
         // The expected list is built by a lambda called on the spot: 40 waiting codes and the new
         // one behind them, 41 in all.
         std::vector<uint32_t> v(40, 'x');
         v.push_back('a');
         return v;
       }()},
      {"video playback: digits set the player",
       [](KeyDispatchTest& t) {
         t.interp->PlayingVideo = true;
         // Digits go to the player and are not queued: '3' sets shift 1 backwards, and '0' in the
         // next row shift 4 forwards.
         t.interp->Player = std::make_shared<testsupport::FakePlayer>(t.log);
       },
       '3',
       {"shift 1", "backwards true"},
       {}},
      {"video playback: 0 plays forward fast",
       [](KeyDispatchTest& t) {
         t.interp->PlayingVideo = true;
         t.interp->Player = std::make_shared<testsupport::FakePlayer>(t.log);
       },
       '0',
       {"shift 4", "backwards false"},
       {}},
      {"video playback: other keys break in",
       [](KeyDispatchTest& t) { t.interp->PlayingVideo = true; },
       'q',
       {"top breakvideo"},
       {}},
      {"video playback: Ctrl+Shift+B with meta keys off does nothing",
       [](KeyDispatchTest& t) {
         t.interp->PlayingVideo = true;
         // Unlike 'q' in the row above, this code must not log breakvideo, and it is not typed
         // either.
         KdMetaOff(t);
       },
       settings::CtrlShiftKey('B'),
       {},
       {}},
  });
}

// Two states count as not running yet: the blue screen and a missing producer. Typed characters
// are then kept for later, while codes that would act on the machine are discarded and not queued.
TEST_F(KeyDispatchRules, KeysTypedBeforeTheMachineRunsWaitInTheKeyBuffer) {
  const auto blue = [](KeyDispatchTest&) { s::BlueScreen = true; };
  const auto none = [](KeyDispatchTest& t) { t.machine->Producer = false; };
  // A line begun before the event. It shows that Escape and Ctrl+C clear the buffer without being
  // queued themselves.
  const auto typed = [](KeyDispatchTest&) {
    for (uint32_t c : {'p', 'r'}) s::KeyBuffer.Push(c);
  };
  Run({
      {"blue screen: a character waits", blue, 'a', {}, {'a'}},
      {"no producer: a character waits", none, '*', {}, {'*'}},
      {"no producer: Return waits", none, 13, {}, {13}},
      {"no producer: a graphics character waits", none, 0x47F, {}, {0x47F}},
      // Nothing acts on the machine: meta and special codes do nothing yet, and Escape or
      // Ctrl+C only drop what was typed so far.
      {"no producer: Ctrl+Shift+S saves nothing", none, settings::CtrlShiftKey('S'), {}, {}},
      {"no producer: Escape halts nothing",
       [=](KeyDispatchTest& t) { none(t), typed(t); },
       27,
       {},
       {}},
      {"blue screen: Ctrl+C drops the line",
       [=](KeyDispatchTest& t) { blue(t), typed(t); },
       3,
       {},
       {}},
      {"no producer: a release is no key", none, 'a', {}, {}, [] {}, 0},
  });
  // The resets written out in Run do not touch the machine, so the flag cleared by the rows is put
  // back here.
  machine->Producer = true;
}

// GLFW numbers keypad 0 to 9 as 320 to 329 and keypad Enter as 335. The digits build a decimal
// number, here 1, 10, 105, 1057, and Enter is then replaced by the character with that number.
TEST_F(KeyDispatchTest, KeypadCodesComposeAGraphicsCharacter) {
  for (int32_t code : {320 + 1, 320 + 0, 320 + 5, 320 + 7, 335})
    dispatcher->OnKeyEvent(code, 0, kPress);
  // The digits go on to be typed; keypad Enter becomes the character 1057 (0x421).
  EXPECT_EQ(Keys(), (std::vector<uint32_t>{321, 320, 325, 327, 0x421}));
  // Composing uses the number up; otherwise the next digits would be appended to 1057.
  EXPECT_EQ(dispatcher->KeypadBuffer(), 0);

  s::KeyBuffer.Clear();
  // 9 does not name a graphics character, so Enter is typed as itself.
  for (int32_t code : {320 + 9, 335}) dispatcher->OnKeyEvent(code, 0, kPress);
  EXPECT_EQ(Keys(), (std::vector<uint32_t>{329, 335}));
}

// Forty nines make a 40-digit number, far beyond 64 bits. The accumulator has to stop growing
// without wrapping, because a wrapped value could land on a graphics character that was not
// entered.
TEST_F(KeyDispatchTest, KeypadAccumulatorDoesNotOverflow) {
  for (int i = 0; i < 40; ++i) {
    dispatcher->OnKeyEvent(329, 0, kPress);
    // Keeps the digits out of the final comparison of the key buffer.
    s::KeyBuffer.Clear();
  }
  // Still above 0x49F (1183), so the Enter that follows is typed as 335 and composes nothing.
  EXPECT_GT(dispatcher->KeypadBuffer(), 0x49F);
  dispatcher->OnKeyEvent(335, 0, kPress);
  EXPECT_EQ(Keys(), std::vector<uint32_t>{335});
  // Enter clears the number even when it composed no character.
  EXPECT_EQ(dispatcher->KeypadBuffer(), 0);
}

// The fake timers hold their callbacks until RunAll, so the delays are checked without waiting:
// 500 ms until the paddle button is let go, 3000 ms until the volume bar is hidden. Pending keeps
// the order in which the keys were pressed.
TEST_F(KeyDispatchTest, TimersReleaseButtonsAndHideTheVolume) {
  dispatcher->OnKeyEvent(settings::kKeyLeftAlt, 0, kPress);
  dispatcher->OnKeyEvent(settings::kKeyCtrlShiftEqual, 0, kPress);
  ASSERT_EQ(timers->Pending.size(), 2u);
  EXPECT_EQ(timers->Pending[0].first, std::chrono::milliseconds(500));
  EXPECT_EQ(timers->Pending[1].first, std::chrono::milliseconds(3000));
  // Discards the volume bar's own entry, so the log afterwards belongs to the timers.
  Take();
  // The button is still down at this point: its release comes from the timer, not from the key
  // event.
  EXPECT_TRUE(s::IntGetPaddleButton(0, 0));
  timers->RunAll();
  EXPECT_FALSE(s::IntGetPaddleButton(0, 0));
  EXPECT_EQ(Take(), CallLog{"panel false"});
  // The new level outlives the bar. The tolerance allows for floating-point rounding in the volume
  // step.
  EXPECT_NEAR(presentation->Vol, 0.6, 1e-9);
}

// Walks both camera flags through a cycle: X on, Alt to zoom and rotate, Alt back to orbit, X off.
// The four notices are compared at the end, in that order.
TEST_F(KeyDispatchTest, MouseCameraFlags) {
  dispatcher->OnKeyEvent(settings::CtrlShiftKey('X'), 0, kPress);
  EXPECT_TRUE(dispatcher->MouseMoveCamera());
  dispatcher->OnKeyEvent(settings::kKeyLeftAlt, 0, kPress);
  EXPECT_TRUE(dispatcher->MouseMoveCameraAlt());
  // While the mouse moves the camera, Alt switches its mode and does not press paddle button 0.
  EXPECT_FALSE(s::IntGetPaddleButton(0, 0));
  dispatcher->OnKeyEvent(settings::kKeyLeftAlt, 0, kPress);
  dispatcher->OnKeyEvent(settings::CtrlShiftKey('X'), 0, kPress);
  EXPECT_FALSE(dispatcher->MouseMoveCamera());
  EXPECT_EQ(
      Take(),
      (CallLog{"osd Mouse camera control: Enabled", "osd Mouse camera control: Zoom and Rotate",
               "osd Mouse camera control: Orbit", "osd Mouse camera control: Disabled"}));
}

// A key with a click entry of its own uses that one, and other keys fall back to the entry for
// code 0: Enter gives 1000 Hz for 68 ms, 'a' gives 2000 Hz for 34 ms.
TEST_F(KeyDispatchTest, KeyClicks) {
  struct Case {
    const char* name;
    std::function<void()> before;
    int32_t code;
    CallLog calls;
  };
  const Case cases[] = {
      {"off by default", [] {}, 'a', {}},
      {"Enter's own sound",
       [] { s::KeyClick.Update([](auto& k) { k.Enabled = true; }); },
       13,
       {"tone 1000 68"}},
      {"code 0's sound for others",
       [] { s::KeyClick.Update([](auto& k) { k.Enabled = true; }); },
       'a',
       {"tone 2000 34"}},
      {"silenced",
       [] { s::KeyClick.Update([](auto& k) { k.Enabled = k.Silence = true; }); },
       'a',
       {}},
      {"not with meta keys off",
       [] {
         s::KeyClick.Update([](auto& k) { k.Enabled = true; });
         // A click needs meta keys on as well as the setting enabled.
         s::DisableMetaMode[0] = true;
       },
       'a',
       {}},
      {"not while pasting",
       [this] {
         s::KeyClick.Update([](auto& k) { k.Enabled = true; });
         // Text still waiting to be pasted mutes the click.
         interp->Paste.Append("x");
       },
       'a',
       {}},
      {"a huge duration is kept in range",
       [] {
         s::KeyClick.Update([](auto& k) {
           k.Enabled = true;
           // The second number is not in milliseconds. The expected 36507221999 ms is 17 times
           // 2147483647, the largest signed 32-bit value, so the count is capped before it is
           // multiplied; 17 times 2^62 would overflow 64 bits.
           k.Codes['a'] = {440, int64_t{1} << 62};
         });
       },
       'a',
       {"tone 440 36507221999"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSettings();
    // One row leaves text in Paste, which would silence the rows after it.
    interp->Paste = {};
    c.before();
    Take();
    dispatcher->OnKeyEvent(c.code, 0, kPress);
    EXPECT_EQ(Take(), c.calls);
  }
}

// With meta keys on the code is consumed, so nothing is queued, and each press flips the setting
// once.
TEST_F(KeyDispatchTest, CtrlShiftKFlipsKeyClicks) {
  dispatcher->OnKeyEvent(settings::CtrlShiftKey('K'), 0, kPress);
  EXPECT_TRUE(s::KeyClick.Get().Enabled);
  EXPECT_TRUE(Keys().empty());
  EXPECT_TRUE(Take().empty());  // the flip itself makes no click
  dispatcher->OnKeyEvent(settings::CtrlShiftKey('K'), 0, kPress);
  EXPECT_FALSE(s::KeyClick.Get().Enabled);
}

// Whole window events through the key map: raw report, translation, dispatch.
TEST_F(KeyDispatchTest, WindowEventsThroughTheKeyMap) {
  // The key, modifier and action numbers are GLFW's. A log entry reads raw, key, scan code,
  // action, modifiers, so pressing Ctrl+C gives raw 67 9 1 2.
  struct Case {
    const char* name;
    int key, mods, action;
    CallLog calls;
    std::vector<uint32_t> keys;
  };
  // The raw event is reported first, also for releases, repeats and keys that lead to nothing. A
  // plain letter types nothing here because its character arrives through HandleChar, whereas a
  // digit is typed here and has to be ignored there.
  const Case cases[] = {
      {"plain letter comes as a character", 'A', 0, kPress, {"raw 65 9 1 0"}, {}},
      {"Ctrl+C", 'C', 2, kPress, {"raw 67 9 1 2"}, {3}},
      {"Ctrl+C repeat", 'C', 2, kRepeat, {"raw 67 9 2 2"}, {3}},
      {"Enter", 257, 0, kPress, {"raw 257 9 1 0"}, {13}},
      {"unmapped digit is its key number", '1', 0, kPress, {"raw 49 9 1 0"}, {'1'}},
      {"Ctrl+digit arrives as the digit", '1', 2, kPress, {"raw 49 9 1 2"}, {'1'}},
      {"release types nothing", '1', 0, kRelease, {"raw 49 9 0 0"}, {}},
      {"F1 gives nothing", 290, 0, kPress, {"raw 290 9 1 0"}, {}},
      {"Ctrl+Shift+S saves", 'S', 3, kPress, {"raw 83 9 1 3", "inject0 45 ''"}, {}},
      {"Shift+2", '2', 1, kPress, {"raw 50 9 1 1"}, {'@'}},
      {"Alt+A is a graphics character", 'A', 4, kPress, {"raw 65 9 1 4"}, {0x043B}},
      {"Caps Lock repeat does nothing", 280, 0, kRepeat, {"raw 280 9 2 0"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    s::KeyBuffer.Clear();
    Take();
    // The action comes before the modifiers, the reverse of the table's columns. The 9 is just a
    // scan code that has to turn up in the raw entry.
    dispatcher->HandleKey(c.key, 9, c.action, c.mods);
    EXPECT_EQ(Take(), c.calls);
    EXPECT_EQ(Keys(), c.keys);
  }

  s::KeyBuffer.Clear();
  // '1' (0x31) is dropped because HandleKey already types digits, and 0xE005 because it lies among
  // the codes used for special keys. 0x10FFFF, the last Unicode code point, still passes;
  // 0xFFFFFFFF is no character at all.
  for (uint32_t cp : {0x71u, 0x51u, 0x31u, 0xE9u, 0xE005u, 0x10FFFFu, 0xFFFFFFFFu}) {
    dispatcher->HandleChar(cp);
  }
  EXPECT_EQ(Keys(), (std::vector<uint32_t>{'q', 'Q', 0xE9, 0x10FFFF}));

  // Before the machine runs, the raw report is held back too, but Return still has to reach the
  // buffer.
  s::BlueScreen = true;
  Take();
  s::KeyBuffer.Clear();
  dispatcher->HandleKey(257, 9, kPress, 0);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(Keys(), std::vector<uint32_t>{13}) << "typed ahead of the machine";
}

}  // namespace
}  // namespace gq::kelbrin
