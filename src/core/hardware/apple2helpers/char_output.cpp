#include "core/hardware/apple2helpers/char_output.h"

#include <algorithm>
#include <atomic>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/errors/error.h"
#include "core/hardware/apple2helpers/lookup_internal.h"
#include "core/hardware/apple2helpers/services.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/interfaces/dialecter.h"
#include "core/interfaces/interpretable.h"
#include "core/memory/inert_accessors.h"
#include "core/settings/input.h"
#include "core/settings/locked.h"
#include "core/settings/screen.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/syncmanager/run_gate.h"
#include "core/types/screen/wide_text_buffer.h"
#include "runestring/runestring.h"

namespace gq::apple2helpers {

namespace {

using Clock = std::chrono::steady_clock;
using types::WideTextBuffer;

settings::Locked<PagingClock> pagingClock;

Clock::time_point Now() {
  const PagingClock clock = pagingClock.Get();
  return clock ? clock() : Clock::now();
}

// Nanoseconds on the steady clock; set when the package starts.
std::atomic<int64_t> lastLineTime{Clock::now().time_since_epoch().count()};

constexpr int32_t kIgnoredSpecialGlyph = 1058;
constexpr auto kKeyPoll = std::chrono::milliseconds(5);

std::string Utf8(int32_t ch) {
  runestring::RuneString runes;
  runes.Runes.push_back(ch);
  return runes.String();
}

ByteList Bytes(const std::string& text) { return ByteList(text.begin(), text.end()); }

// Hands a finished DOS command to the innermost interpreter's dialect.
void RunDosCommand(Interpretable& slot) {
  slot.SetDosCommand(false);
  interfaces::InterpretablePtr inner;
  for (auto child = slot.GetChild(); child; child = child->GetChild()) inner = child;
  Interpretable& target = inner ? *inner : slot;
  std::string command = slot.GetDosBuffer();
  std::erase(command, '\r');
  slot.SetDosBuffer("");
  if (const auto dialect = target.GetDialect()) {
    const Status done = dialect->ProcessDynamicCommand(target, command);
    if (!done && !target.HandleError()) dialect->HandleException(target, done.error());
  }
  slot.SetDosBuffer("");
}

// Paging prompts shown by any slot: a run that sees it move looks its target up again, as the
// slot was released while the prompt waited.
std::atomic<uint64_t> pagingPrompts{0};

// Whether no paging prompt counts the lines the slot writes now.
bool PagingOff(Interpretable& slot) {
  const auto& paging = settings::Paging;
  return settings::DisableMetaMode[detail::SlotIndex(slot)].load() || !paging.Enabled.load() ||
         paging.MaxLines.load() <= 0 || paging.Suppress.load() || paging.Unattended.load();
}

void PagingCheck(Interpretable& slot, WideTextBuffer& screen) {
  auto& paging = settings::Paging;
  auto& meta = settings::DisableMetaMode[detail::SlotIndex(slot)];
  const bool off = PagingOff(slot);
  // With paging off and no line counted, the line's time changes nothing: the count stays 0, and
  // the next check resets a count of 0 whatever time it last saw. No clock is read then.
  if (off && paging.LineCount.load() == 0) return;
  const auto now = Now();
  const auto last = Clock::time_point(Clock::duration(lastLineTime.load()));
  if (now - last > paging.LineCount.load() * std::chrono::milliseconds(500)) paging.LineCount = 0;
  lastLineTime = now.time_since_epoch().count();
  if (off) return;
  meta = true;
  struct Lower {
    std::atomic<bool>& flag;
    ~Lower() { flag = false; }
  } lower{meta};

  const int64_t scale = VerticalScale(screen.Font.load());
  paging.LineCount += scale;
  if (paging.LineCount.load() < paging.MaxLines.load() - scale) return;
  pagingPrompts.fetch_add(1, std::memory_order_relaxed);
  screen.PutStr("Press a key");
  syncmanager::RunSlotReleased away;
  for (;;) {
    const auto key = settings::KeyBuffer.Pop();
    if (key && *key != 0) break;
    // Nobody will answer the prompt of a slot that is stopping.
    if (detail::SlotStopping(slot)) break;
    // A poll: the key buffer has no way to wake a waiter.
    std::this_thread::sleep_for(kKeyPoll);
  }
  screen.CX = screen.SX.load();
  screen.Repos();
  screen.PutStr(std::string(11, ' '));
  screen.CX = screen.SX.load();
  screen.Repos();
  paging.LineCount = 0;
}

// Acts on a code for the screen; true when it was printed as a character.
bool ScreenAction(Interpretable& slot, WideTextBuffer& screen, int32_t c, bool cont) {
  switch (c) {
    case 4:
      slot.SetDosBuffer("");
      slot.SetDosCommand(true);
      return false;
    case 6:
      slot.SetNextByteColor(true);
      return false;
    case 11:
      screen.ClearToBottom();
      return false;
    case 12:
      screen.ClearScreen();
      return false;
    case 13:
      screen.LF();
      screen.CX.store(screen.SX.load(), std::memory_order_release);
      screen.Repos();
      return false;
    case 10:
      if (slot.GetLastChar() != 13) screen.LF();
      return false;
    case 14:
      screen.Attribute = types::VA_NORMAL;
      return false;
    case 15:
      screen.Attribute = types::VA_INVERSE;
      return false;
    case 17:
      screen.Font = types::W_NORMAL_H_NORMAL;
      screen.ClearScreen();
      return false;
    case 18:
      screen.Font = types::W_HALF_H_NORMAL;
      screen.ClearScreen();
      return false;
    case 25:
      screen.ClearScreenWindow();
      return false;
    case 26:
    case 29:
      screen.ClearToEOLWindow();
      return false;
    case 28:
      screen.CursorRight();
      return false;
    case 9:
      screen.TAB(slot.GetTabWidth());
      return false;
    case 8:
      screen.CursorLeft();
      return false;
    case 136:
      screen.Backspace();
      return false;
    case 7:
    case 135:
      Beep(slot, false);
      return false;
    case 27:
    case 24:
    case 0xE200:
      return false;
    default:
      break;
  }
  if (c >= 0xE120 && c <= 0xE127) {
    screen.Shade = static_cast<uint64_t>(c - 0xE120);
  } else if (c >= 0xE100 && c <= 0xE10F) {
    screen.FGColor = static_cast<uint64_t>(c - 0xE100);
  } else if (c >= 0xE110 && c <= 0xE11F) {
    screen.BGColor = static_cast<uint64_t>(c - 0xE110);
  } else {
    screen.Put(static_cast<char32_t>(c), cont);
    return true;
  }
  return false;
}

}  // namespace

void SetPagingClock(PagingClock clock) { pagingClock.Set(std::move(clock)); }

namespace {

// What a run of characters goes to, looked up once per run.
struct PutTarget {
  WideTextBuffer* Screen = nullptr;
  std::shared_ptr<ConsoleFiles> Files;
  std::string Channel;
  bool Dribble = false;
};

// A Ctrl-C waiting in the line buffer of a breakable slot ends any slowed output.
void SpeedUpOnBreak(Interpretable& slot) {
  // The flag first: it is the cheaper question.
  if (slot.IsBreakable() && slot.BufferHolds(3)) slot.SetSpeed(255);
}

// The screen, when given, is the selected layer's, already looked up by the caller.
PutTarget TargetOf(Interpretable& slot, WideTextBuffer* screen = nullptr) {
  PutTarget t;
  t.Screen = screen ? screen : &detail::ExpectedScreen(slot);
  t.Files = GetConsoleFiles();
  t.Channel = slot.GetOutChannel();
  t.Dribble = t.Files && t.Files->Dribbling();
  SpeedUpOnBreak(slot);
  return t;
}

// Control characters and the colour and special codes may change where output goes.
bool MayRetarget(int32_t ch) { return ch < 32 || ch >= 0xE000; }

// A printable character that PutOne only puts on the screen: no control, colour or special code.
bool IsPlain(int32_t ch) { return ch >= 32 && ch < 127; }

// Whether PutOne would only put this character and those plain ones after it on the screen: no
// channel, dribble, DOS command or colour byte takes them.
bool PlainRunStarts(Interpretable& slot, const PutTarget& t, int32_t ch) {
  return IsPlain(ch) && t.Channel.empty() && !t.Dribble && !slot.IsDosCommand() &&
         !slot.IsNextByteColor();
}

void PutOne(Interpretable& slot, const PutTarget& t, int32_t ch, bool cont) {
  WideTextBuffer& screen = *t.Screen;
  if (ch == 10 && slot.IsDosCommand() && !slot.GetDosBuffer().empty()) {
    RunDosCommand(slot);
    return;
  }
  if (slot.IsNextByteColor()) {
    screen.FGColor = static_cast<uint64_t>(ch & 15);
    slot.SetNextByteColor(false);
    return;
  }
  if (slot.IsDosCommand()) {
    if (ch == 10) {
      slot.SetDosCommand(false);
    } else {
      slot.SetDosBuffer(slot.GetDosBuffer() + Utf8(ch));
    }
    return;
  }
  if (ch == 0) return;

  if (!t.Channel.empty()) {
    if (ch == 4) {
      slot.SetDosCommand(true);
      slot.SetDosBuffer("");
      return;
    }
    // Whole UTF-8 sequences, so that characters beyond one byte reach the file intact.
    if (t.Files) {
      (void)t.Files->DOSPRINT(t.Files->GetPath(t.Channel), t.Files->GetFilename(t.Channel),
                              ch == 9 ? ByteList{44} : Bytes(Utf8(ch)));
    }
    return;
  }

  if (t.Dribble) (void)t.Files->DOSDRIBBLEDATA(Bytes(Utf8(ch)));
  const int32_t c = (ch == 4 && slot.IsIgnoreSpecial()) ? kIgnoredSpecialGlyph : ch;
  const int64_t before = screen.CX.load();
  const bool printed = ScreenAction(slot, screen, c, cont);
  const int64_t after = screen.CX.load();
  if ((printed && after == screen.SX.load() && after < before) || c == 13) {
    PagingCheck(slot, screen);
  }
  slot.SetLastChar(c);
}

}  // namespace

void RealPut(Interpretable& slot, int32_t ch, bool cont) { PutOne(slot, TargetOf(slot), ch, cont); }

void RealPutRun(Interpretable& slot, std::span<const int32_t> runes) {
  detail::PutRunOn(slot, nullptr, runes);
}

void detail::PutRunOn(Interpretable& slot, WideTextBuffer* screen, std::span<const int32_t> runes) {
  if (runes.empty()) return;
  PutTarget target = TargetOf(slot, screen);
  bool first = true;
  // Looked up again before the next character only: a run's last character needs no new target.
  bool stale = false;
  // Whether the Ctrl-C check has been made since anything but the screen took output: the line
  // buffer belongs to the slot's own thread, so only the characters that may retarget, or a
  // paging prompt, can have changed it since.
  bool checked = true;
  for (size_t i = 0; i < runes.size();) {
    if (stale) {
      target = TargetOf(slot);
      checked = true;
    }
    if (PlainRunStarts(slot, target, runes[i])) {
      // The printable characters that stay on the row go to the screen in one pass: PutOne
      // would do no more for each than put it, and the last sets the last character.
      size_t end = i + 1;
      while (end < runes.size() && IsPlain(runes[end])) ++end;
      const size_t put = target.Screen->PutRowRun(runes.subspan(i, end - i), first);
      if (put > 0) {
        i += put;
        slot.SetLastChar(runes[i - 1]);
        first = false;
        stale = false;
        continue;
      }
    }
    const int32_t ch = runes[i];
    const bool cont = !first && target.Screen->CX.load() == target.Screen->SX.load();
    // A carriage return or line feed that only moves the screen's cursor or scrolls it, with no
    // paging prompt, leaves the target as it was, and the line buffer too: neither the lookup
    // nor the check for a waiting Ctrl-C needs making again.
    const bool screenReturn = (ch == 13 || ch == 10) && target.Channel.empty() && !target.Dribble &&
                              !slot.IsDosCommand() && !slot.IsNextByteColor();
    const uint64_t prompts = pagingPrompts.load(std::memory_order_relaxed);
    PutOne(slot, target, ch, cont);
    first = false;
    stale = MayRetarget(ch);
    if (stale && screenReturn && pagingPrompts.load(std::memory_order_relaxed) == prompts) {
      if (!checked) SpeedUpOnBreak(slot);
      checked = true;
      stale = false;
    } else if (stale) {
      checked = false;
    }
    ++i;
  }
  if (stale) SpeedUpOnBreak(slot);
}

size_t detail::ClearScrolledPastPieces(Interpretable& slot, WideTextBuffer& screen,
                                       std::string_view text, std::span<const uint32_t> ends) {
  if (ends.size() < 2 || ends.back() != text.size() || !screen.ScrollsPlainly()) return 0;
  const int64_t rows = screen.EY.load() - screen.SY.load() + 1;
  if (rows < 1) return 0;
  // Each carriage return moves the cursor one row down or scrolls the window by one; a line feed
  // after it does nothing more, and one alone is not counted. Every byte must be one that only
  // writes a cell or ends a line.
  std::vector<uint32_t> returns(ends.size());
  size_t from = 0;
  // The first piece with a glyph of ink, which a screen's glyphs look for.
  size_t inked = ends.size();
  for (size_t i = 0; i < ends.size(); ++i) {
    if (ends[i] < from) return 0;
    uint32_t count = 0;
    for (size_t at = from; at < ends[i]; ++at) {
      const auto b = static_cast<unsigned char>(text[at]);
      if (b == '\r') {
        ++count;
      } else if (b > 32 && b < 127) {
        inked = std::min(inked, i);
      } else if (b != '\n' && b != ' ') {
        return 0;
      }
    }
    returns[i] = count;
    from = ends[i];
  }
  // The pieces up to the cut scroll the window at least once a row, so that every row of it is
  // a blank one then, and end with the cursor at the left edge: the pieces after it then fill
  // every row from blanks, whatever came before. The cut nearest the end leaves out the most.
  uint64_t after = 0, total = 0;
  for (const uint32_t r : returns) total += r;
  for (size_t cut = ends.size() - 1; cut-- > 0;) {
    after += returns[cut + 1];
    if (after + 1 < static_cast<uint64_t>(rows)) continue;
    if (total - after < static_cast<uint64_t>(rows)) return 0;
    const size_t end = ends[cut];
    const bool atLeft = end > 0 && (text[end - 1] == '\r' ||
                                    (end > 1 && text[end - 1] == '\n' && text[end - 2] == '\r'));
    if (!atLeft) continue;
    // Only the screen takes them, and no paging prompt counts their lines.
    const PutTarget target = TargetOf(slot, &screen);
    if (!target.Channel.empty() || target.Dribble || slot.IsDosCommand() ||
        slot.IsNextByteColor() || !PagingOff(slot) || settings::Paging.LineCount.load() != 0)
      return 0;
    screen.ScrollByWindow(rows);
    // As the glyphs left out would have cleared it.
    if (inked <= cut && screen.FGColor.load() != 0 && settings::BlueScreen.load())
      settings::BlueScreen = false;
    screen.CX.store(screen.SX.load(), std::memory_order_release);
    screen.CY.store(screen.SY.load(), std::memory_order_release);
    screen.Repos();
    slot.SetLastChar(static_cast<unsigned char>(text[end - 1]));
    return cut + 1;
  }
  return 0;
}

void Beep(Interpretable& slot, bool noblock) {
  const auto audio = GetConsoleAudio();
  Status played = Fail("no sound store");
  if (audio) {
    const ConsoleAudio::Player player = [&](const ByteList& data, bool loop, double) -> Status {
      const auto sound = audio->DecodeOggVorbis(data, 1.0);
      if (!sound) return std::unexpected(sound.error());
      slot.PassWaveBufferNB(0, sound->Samples, loop, sound->Rate);
      if (!noblock && !loop && sound->Rate > 0) {
        // A blocking beep lasts as long as its sound; the player reports no end.
        std::this_thread::sleep_for(std::chrono::duration<double>(
            static_cast<double>(sound->Samples.size()) / static_cast<double>(sound->Rate)));
      }
      return {};
    };
    played = audio->PlaySound(settings::LogoBeepSound.Get(), false, 1.0, player);
  }
  if (played) return;
  if (audio) {
    const int64_t port = audio->GetAudioPort("beep");
    audio->CommandF(port, RF_setVolume, 0);
    audio->CommandI(port, RF_setEnvelopeAttack, 0);
    audio->CommandI(port, RF_setEnvelopeDecay, 0);
    audio->CommandI(port, RF_setEnvelopeSustain, 100);
    audio->CommandI(port, RF_setEnvelopeRelease, 1);
    audio->CommandF(port, RF_setFrequency, 933);
    audio->CommandF(port, RF_setVolume, 1);
  }
  // The tone's length: the voice plays until told otherwise.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

void BeepError(Interpretable&) {
  memory::DumpCaller("BeepError");
  memory::DumpCaller("BeepError");
  // The error sound's length, kept though no sound plays, so callers pace alike.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

}  // namespace gq::apple2helpers
