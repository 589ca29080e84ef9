#include "core/hardware/apple2helpers/line_input.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "core/hardware/apple2helpers/lookup_internal.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/interfaces/dialecter.h"
#include "core/interfaces/interpretable.h"
#include "core/interfaces/vm.h"
#include "core/settings/input.h"
#include "core/settings/key_codes.h"
#include "core/settings/screen.h"
#include "core/settings/settings.h"
#include "core/syncmanager/run_gate.h"
#include "core/types/screen/wide_text_buffer.h"
#include "runestring/runestring.h"

namespace gq::apple2helpers {

namespace {

using namespace std::chrono_literals;
using runestring::RuneString;

// One code, or the end of the read (a break from the keyboard, or a failed remote reader).
struct Code {
  bool End = false;
  int32_t Value = 0;
};

std::mutex watcher_mu;
std::shared_ptr<const std::function<void()>> watcher;

void KeyWait() {
  std::shared_ptr<const std::function<void()>> w;
  {
    std::lock_guard lock(watcher_mu);
    w = watcher;
  }
  if (w) (*w)();
}

// Waits for one code; the wait also ends (as the end of the read) once giveUp reports true or
// the caller's slot is stopping.
Code ReadCode(Interpretable& caller, TurtleFileSettings& tfs, bool editor,
              const std::function<bool()>& giveUp) {
  const auto over = [&] { return (giveUp && giveUp()) || detail::SlotStopping(caller); };
  // A routine waiting for a key lets others run meanwhile.
  syncmanager::RunSlotReleased away(false);
  if (tfs.TurtleFileIsReading()) {
    for (;;) {
      const auto data = tfs.TurtleFileReadData(1);
      // A failed read ends the line: a reader that keeps failing would otherwise be read
      // again at once, for ever.
      if (!data) return Code{true, 0};
      if (!data->empty() && (*data)[0] != 0) return Code{false, (*data)[0]};
      if (over()) return Code{true, 0};
      // A poll: the remote reader has no way to wake a waiter.
      away.Release();
      std::this_thread::sleep_for(5ms);
    }
  }
  TextShowCursor(caller);
  const auto dialect = caller.GetDialect();
  for (;;) {
    if (dialect && dialect->HasCBreak(caller)) return Code{true, 0};
    const auto front = settings::KeyBuffer.Front();
    if (front && *front != 0) break;
    if (over()) return Code{true, 0};
    KeyWait();
    // A key typed for the reader as it asked is taken at once.
    if (settings::KeyBuffer.Front().value_or(0) != 0) continue;
    // A poll: the key buffer has no way to wake a waiter.
    away.Release();
    std::this_thread::sleep_for(10ms);
  }
  TextHideCursor(caller);
  const auto key = settings::KeyBuffer.Pop();
  const int32_t code = key ? static_cast<int32_t>(*key) : 0;
  switch (code) {
    case settings::kKeyLeft:
      return {false, editor ? settings::kKeyLeft : 8};
    case settings::kKeyRight:
      return {false, editor ? settings::kKeyRight : 21};
    case settings::kKeyUp:
      return {false, 11};
    case settings::kKeyDown:
      return {false, 10};
    case settings::kKeyDelete:
      return {false, 127};
    default:
      return {false, code};
  }
}

// Codes that neither reader handles: control codes other than tab (the cursor keys among them)
// and the special keys. They would otherwise land in the line and act on the screen when echoed.
bool Unhandled(int32_t code) {
  const bool control = code < 32 && code != 9 && code != 10 && code != 13 && code != 27;
  return control || (code >= 0xE000 && code <= 0xF8FF);
}

// Restores the flags a reader raised, however it ends.
struct ReadingFlags {
  explicit ReadingFlags(bool meta) : meta_(meta) {
    if (meta_) settings::DisableMetaMode[0] = true;
    settings::Paging.Suppress = true;
  }
  ~ReadingFlags() {
    if (meta_) settings::DisableMetaMode[0] = false;
    settings::Paging.Suppress = false;
    settings::Paging.LineCount = 0;
  }
  ReadingFlags(const ReadingFlags&) = delete;
  ReadingFlags& operator=(const ReadingFlags&) = delete;

 private:
  bool meta_;
};

std::string CodeUtf8(int32_t code) {
  RuneString rune;
  rune.Runes.push_back(code);
  return rune.String();
}

}  // namespace

void SetKeyWaitWatcher(std::function<void()> w) {
  auto held = w ? std::make_shared<const std::function<void()>>(std::move(w)) : nullptr;
  std::lock_guard lock(watcher_mu);
  watcher = std::move(held);
}

namespace detail {
bool SlotStopping(Interpretable& slot) {
  const auto vm = slot.VM();
  return vm && vm->IsDying();
}
}  // namespace detail

std::string GetCRTLine(Interpretable& caller, TurtleFileSettings& tfs,
                       const std::function<bool()>& abortFunc) {
  ReadingFlags flags(false);
  caller.SetBuffer(RuneString{});
  RuneString line;
  for (;;) {
    if (abortFunc && abortFunc()) return line.String();
    const Code code = ReadCode(caller, tfs, false, abortFunc);
    if (code.End) return line.String();
    const int32_t c = code.Value;
    if (c == 10 || c == 13) {
      tfs.PutStr("\r\n");
      return line.String();
    }
    if (c == 27) {
      servicebus::SendServiceBusMessage(0, servicebus::HaltWorkspace, std::string());
      return "";
    }
    if (c == 127) {
      if (line.Length() > 0) {
        line = runestring::Copy(line, 1, line.Length() - 1);
        tfs.PutStr("\b");
        tfs.PutStr(" ");
        tfs.PutStr("\b");
      }
      continue;
    }
    if (Unhandled(c)) continue;
    line.Runes.push_back(c);
    tfs.PutStr(CodeUtf8(c));
  }
}

std::string GetCRTLineWithLimit(Interpretable& caller, TurtleFileSettings& tfs, int64_t maxlength,
                                const std::function<bool()>& abortFunc) {
  ReadingFlags flags(true);
  caller.SetBuffer(RuneString{});
  types::WideTextBuffer& screen = TEXT(caller);
  const int64_t sx = screen.CX.load();
  const int64_t sy = screen.CY.load();
  RuneString line;
  int64_t point = 0;
  for (;;) {
    screen.GotoXY(sx, sy);
    screen.PutStr(line.String() + " ");
    screen.GotoXY(sx + point * HorizontalScale(screen.Font.load()), sy);
    const Code code = ReadCode(caller, tfs, true, abortFunc);
    if (code.End) return line.String();
    const int32_t c = code.Value;
    if (c == 10 || c == 13) {
      caller.PutStr("\r\n");
      return line.String();
    }
    if (c == 27) return "";
    if (c == 127) {
      if (point > 0) {
        line.Runes.erase(line.Runes.begin() + (point - 1));
        --point;
      }
      continue;
    }
    if (c == settings::kKeyLeft) {
      if (point > 0) --point;
      continue;
    }
    if (c == settings::kKeyRight) {
      if (point < line.Length()) ++point;
      continue;
    }
    if (Unhandled(c)) continue;
    if (line.Length() < maxlength) {
      line.Runes.insert(line.Runes.begin() + point, c);
      ++point;
    }
  }
}

}  // namespace gq::apple2helpers
