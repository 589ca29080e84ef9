#pragma once
// The key dispatcher: the shell's end of every keystroke. A translated key code becomes exactly
// one of a change of a setting, a service-bus message to the Logo side, an action on the
// selected slot's interpreter, audio or display, or an entry in the settings key buffer. It also
// runs meta sequences (a meta code and its parameter characters) that other threads request
// through the setting MetaKey, once per frame.
//
// Meta keys are enabled while DisableMetaMode is clear; the full-screen programs set it so that
// the Ctrl+Shift codes reach them through the key buffer.
//
// Threads: every entry point runs on the window thread; the meta state, the keypad accumulator
// and the mouse camera flags belong to it. The timers release paddle buttons and hide the volume
// display on their own thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/settings/clock.h"
#include "kelbrin/keydispatch_ports.h"
#include "vantor/controls.h"

namespace gq::kelbrin {

// The slot that takes input, its camera and the slot whose audio plays; always 0.
inline std::atomic<int64_t> SelectedIndex{0};
inline std::atomic<int64_t> SelectedCamera{0};
inline std::atomic<int64_t> SelectedAudioIndex{0};
// The case-flip flag that Caps Lock flips; start-up clears it.
inline std::atomic<bool> FlipCase{false};

// The rules for parameter characters of a meta sequence typed at the keyboard.
struct MetaInputClosure {
  std::vector<int32_t> ValidChars;
  std::chrono::milliseconds Delay{0};
  int64_t MaxChars = 0;
};

struct KeyDispatchPorts {
  std::shared_ptr<KeyMachine> Machine;
  std::shared_ptr<KeyPresentation> Presentation;
  std::shared_ptr<KeyWindow> Window;
  // None: timers on a thread of the dispatcher's own.
  std::shared_ptr<KeyTimers> Timers;
  // None: the steady clock.
  std::shared_ptr<const settings::Clock> Clock;
  // Where the snapshot-restore lines go; none: standard output.
  std::ostream* Out = nullptr;
};

// The kind of the first active graphics layer by the start of its identifier ("HGR", "DHGR",
// "XGR", "LOGR", "DLGR" or the identifier whole); "NONE" without one. Layers are (identifier,
// active) in order.
std::string VideoModeOfLayers(const std::vector<std::pair<std::string, bool>>& layers);
// The same for the slot's graphics layer descriptions.
std::string GetVideoMode(int64_t slot);

// A meta parameter read as a signed 32-bit number: decimal, "0x" hexadecimal or "0" octal; a
// value beyond the range gives the nearest limit and text that does not parse gives 0.
int32_t ParseMetaNumber(const std::string& text);

// True when the code is an element of the list.
bool inRunes(const std::vector<int32_t>& list, int32_t code);

// The key of a window event as the key map and the window's input rules give it: plain and
// shifted letters none (they come as characters), a mapping for press or repeat, else the key
// number itself below 256; none otherwise.
std::optional<int32_t> TranslateKey(const vantor::KeyTranslationMap& map, int key, int mods,
                                    int action);

class KeyDispatcher {
 public:
  explicit KeyDispatcher(KeyDispatchPorts ports = {});
  ~KeyDispatcher();
  KeyDispatcher(const KeyDispatcher&) = delete;
  KeyDispatcher& operator=(const KeyDispatcher&) = delete;

  // ---- Entry points of the window ----

  // A whole key event (GLFW key number, scan code, action, modifiers): the raw callback, then
  // the translated one through the map given at SetKeyMap (the shell's map by default).
  void HandleKey(int key, int scancode, int action, int mods);
  // A character event: letters A to Z and a to z go on as typed, with the press action.
  void HandleChar(uint32_t codepoint);
  // Once per frame, from the render callback: CheckKeyInserts, then CheckMetaMode.
  void OnFrame();

  // The translated key callback: the code, the window's modifiers and action (0 release, 1
  // press, 2 repeat).
  void OnKeyEvent(int32_t code, int modifiers, int action);
  // The raw key callback.
  void OnRawKeyEvent(int key, int scancode, int modifiers, int action);

  // ---- Meta sequences ----

  // Takes a pending MetaKey request and executes it.
  void CheckKeyInserts();
  // Ends meta mode when its time or length limit is reached.
  void CheckMetaMode(int slot);
  // Leaves meta mode and executes the collected sequence.
  void EndMetaMode(int slot);
  // Executes and empties the collected sequence.
  void ProcessCollected(int slot);
  // Queues one code as if typed.
  void InsertKey(int32_t code);

  // ---- State, for the pointer handler and tests ----

  void SetKeyMap(vantor::KeyTranslationMap map);
  bool MouseMoveCamera() const { return mouseMoveCamera_.load(); }
  bool MouseMoveCameraAlt() const { return mouseMoveCameraAlt_.load(); }
  bool InMeta() const { return inMeta_; }
  // Starts collecting a meta sequence as if its meta code had been typed.
  void BeginMeta(int32_t code);
  const std::vector<int32_t>& Collected() const { return collected_; }
  int64_t KeypadBuffer() const { return buffer_; }
  int AspectRatioIndex() const { return aspectRatioIndex_; }

  MetaInputClosure MetaInput;
  // How long a paddle button stays down and the volume display stays up.
  std::chrono::milliseconds PaddleHold{500};
  std::chrono::milliseconds VolumeHide{3000};
  // The pause after a slot restart request.
  std::chrono::milliseconds RestartPause{2};

 private:
  bool MetaEnabled() const;
  void KeyClick(int32_t code);
  void MetaKeyInput(int32_t code);
  // Runs the rule table; false when the code goes on to the default.
  bool ApplyRules(int32_t& code, int action);
  void TypeDefault(int32_t code);
  // A key typed while the machine side starts or before it exists.
  void TypeAhead(int32_t code);
  void HaltThenRun(const std::string& command);
  void WorldToggle();
  void Paste();
  void Volume(double step, const char* note);
  void PressPaddle(int button);
  void RunCommand(int32_t meta, const std::string& param);
  void VideoModeCommand(int32_t n);
  void RecordingCommand(const std::string& param);
  void SnapshotCommand(int32_t n);
  std::shared_ptr<interfaces::Interpretable> Innermost();
  settings::TimePoint Now() const;

  KeyDispatchPorts ports_;
  std::unique_ptr<vantor::KeyTranslationMap> map_;

  bool inMeta_ = false;
  std::vector<int32_t> collected_;
  settings::TimePoint metaStart_{};
  int64_t buffer_ = 0;
  int aspectRatioIndex_ = 0;
  std::atomic<bool> mouseMoveCamera_{false};
  std::atomic<bool> mouseMoveCameraAlt_{false};
};

}  // namespace gq::kelbrin
