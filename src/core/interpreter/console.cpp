// The console line editor: one key code per step, edited into the command line on the selected
// text layer; Return hands the line to the dialect. Also the prompt and the completion preview.

#include <algorithm>
#include <initializer_list>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>
#include <utility>

#include "core/hardware/apple2helpers/char_output.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/interfaces/dialecter.h"
#include "core/interpreter/clipboard.h"
#include "core/interpreter/interpreter.h"
#include "core/interpreter/logo_host.h"
#include "core/memory/mcb.h"
#include "core/settings/input.h"
#include "core/settings/key_codes.h"
#include "core/settings/screen.h"
#include "core/settings/settings.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/screen/wide_text_buffer.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "log/log.h"
#include "utils/scope_exit.h"
#include "utils/strings.h"
#include "utils/utf8.h"

namespace gq::interpreter {

namespace {

constexpr int32_t kPromptMark = 0x047F;

// Keeps Paging.Suppress set for a redraw and puts the old value back, also on an exception.
class SuppressPaging {
 public:
  SuppressPaging() : was_(settings::Paging.Suppress.exchange(true)) {}
  ~SuppressPaging() { settings::Paging.Suppress.store(was_); }
  SuppressPaging(const SuppressPaging&) = delete;
  SuppressPaging& operator=(const SuppressPaging&) = delete;

 private:
  bool was_;
};

std::string Fold(std::string text, bool upper) {
  for (char& c : text) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

RuneString Runes(std::string_view text) {
  RuneString r;
  r.Assign(text);
  return r;
}

int64_t Len(const RuneString& r) { return static_cast<int64_t>(r.Runes.size()); }

// The code points of the text when each is a plain glyph (from 32 to below U+E000); -1 when one
// is not.
int64_t PlainGlyphs(std::string_view text) {
  int64_t n = 0;
  for (size_t pos = 0; pos < text.size(); ++n) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      // A byte of its own, decoded at once.
      if (byte < 32) return -1;
      ++pos;
      continue;
    }
    const char32_t r = utils::DecodeRune(text, pos);
    if (r < 32 || r >= 0xE000) return -1;
  }
  return n;
}

// Whether the rune takes a cell of the line.
int64_t Visible(int32_t r) { return r >= 32 && r <= 2047 ? 1 : 0; }

}  // namespace

PromptLook LogoPrompt(const LogoPromptState& state) {
  static constexpr uint64_t kTable[12] = {1, 2, 3, 5, 6, 7, 8, 10, 11, 12, 13, 14};
  PromptLook look;
  if (state.Turtle == "verire") {
    look.Colour = 4;
  } else if (state.Turtle == "snappy") {
    look.Colour = 9;
  } else {
    uint32_t h = 255;
    for (size_t pos = 0; pos < state.Turtle.size();) {
      h ^= static_cast<uint32_t>(utils::DecodeRune(state.Turtle, pos)) & 0xFF;
    }
    look.Colour = kTable[h % 12];
  }
  std::string mark;
  utils::AppendRune(mark, kPromptMark);
  const auto join = [](std::initializer_list<std::string_view> parts) {
    std::string text;
    size_t size = 0;
    for (const std::string_view part : parts) size += part.size();
    text.reserve(size);
    for (const std::string_view part : parts) text += part;
    return text;
  };
  if (state.Paused) {
    look.Text = join({state.Turtle, ":", state.PausedProc, mark, " "});
  } else if (!state.PendingTrigger.empty()) {
    look.Text = join({state.Turtle, ":", state.PendingTrigger, "! "});
  } else if (!state.PendingProc.empty()) {
    look.Text = join({state.Turtle, ":", state.PendingProc, "> "});
  } else {
    look.Text = join({state.Turtle, mark, " "});
  }
  look.Colour &= 15;
  return look;
}

// ---- Prompt ----

LogoHost* Interpreter::DialectHost() {
  // A weak pointer that shares the dialect's owner names the same object: the owner it keeps
  // cannot serve another while it is held.
  if (!Dialect) return nullptr;
  if (hostFor_ != Dialect.get() || hostOf_.owner_before(Dialect) || Dialect.owner_before(hostOf_)) {
    host_ = dynamic_cast<LogoHost*>(Dialect.get());
    hostOf_ = Dialect;
    hostFor_ = Dialect.get();
  }
  return host_;
}

void Interpreter::UpdateLogoPrompt() {
  auto* host = DialectHost();
  if (!host) return;
  const LogoPromptState state = host->PromptState();
  log::Verbosef("GET PROMPT: driver says turtle is %s\n", state.Turtle.c_str());
  PromptMemo& memo = promptMemo_;
  if (!memo.Valid || memo.State != state) memo = {true, state, LogoPrompt(state)};
  {
    std::lock_guard lock(promptMu_);
    if (Prompt != memo.Look.Text) Prompt = memo.Look.Text;
  }
  PromptColor = memo.Look.Colour;
  UsePromptColor = true;
}

void Interpreter::DoPrompt() { DoPrompt(apple2helpers::TEXT(*this)); }

void Interpreter::DoPrompt(types::WideTextBuffer& text) {
  ++prompts_drawn_;
  const uint64_t fg = text.FGColor.load();
  if (UsePromptColor) text.FGColor.store(PromptColor);
  text.PutStr(Prompt);
  if (Dialect) std::tie(Px, Py) = Dialect->GetRealCursorPos(*this);
  text.FGColor.store(fg);
}

// ---- Completion ----

std::string Interpreter::SuggestionText() const {
  if (!clist || cptr < 0 || cptr >= clist->Size()) return {};
  const auto token = clist->Get(cptr);
  if (!token) return {};
  const std::string& word = token->Content;
  if (static_cast<int64_t>(word.size()) < cprefix) return {};
  return Fold(word.substr(static_cast<size_t>(cprefix)), compupper);
}

std::vector<std::string> Interpreter::CompletionTexts() const {
  std::vector<std::string> out;
  if (!clist) return out;
  for (const auto& t : clist->Content) out.push_back(t ? t->Content : std::string());
  return out;
}

void Interpreter::LineChangedFrom(int64_t at) {
  completionKept_ = std::clamp<int64_t>(at, 0, completionKept_);
  drawKept_ = std::clamp<int64_t>(at, 0, drawKept_);
}

void Interpreter::UpdateCompletions() {
  if (CommandBuffer.Runes.empty() || InsertPos != Len(CommandBuffer) || !Dialect) return;
  // The Logo host is told how much of the line is as it was at the last request, so that its
  // work per key does not grow with the line.
  auto* host = DialectHost();
  auto answer = host ? host->CompletionsAfterEdit(*this, CommandBuffer, InsertPos,
                                                  std::min(completionKept_, Len(CommandBuffer)))
                     : std::nullopt;
  if (!answer) answer = Dialect->GetCompletions(*this, CommandBuffer, InsertPos);
  completionKept_ = Len(CommandBuffer);
  auto& [prefix, list] = *answer;
  cprefix = prefix;
  clist = list ? list : std::make_shared<types::TokenList>();
  cptr = 0;
}

void Interpreter::DoCompletion() {
  const RuneString insert = Runes(SuggestionText());
  const int64_t p = std::clamp<int64_t>(InsertPos, 0, Len(CommandBuffer));
  LineChangedFrom(p);
  {
    std::lock_guard lock(commandMu_);
    CommandBuffer.Runes.insert(CommandBuffer.Runes.begin() + p, insert.Runes.begin(),
                               insert.Runes.end());
  }
  InsertPos = p + Len(insert);
  clist = std::make_shared<types::TokenList>();
  const int32_t colour = static_cast<int32_t>(CurrentColour());
  while (Len(ColorBuffer) < Len(CommandBuffer)) ColorBuffer.Runes.push_back(colour);
}

void Interpreter::NextCompletion() {
  if (!clist || clist->Size() == 0) return;
  cptr = cptr + 1 >= clist->Size() ? 0 : cptr + 1;
}

void Interpreter::PrevCompletion() {
  if (!clist || clist->Size() == 0) return;
  cptr = cptr - 1 < 0 ? clist->Size() - 1 : cptr - 1;
}

RuneString Interpreter::PreviewLine(int64_t& cursor, int64_t& from, int64_t& to) const {
  const int64_t p = std::clamp<int64_t>(InsertPos, 0, Len(CommandBuffer));
  cursor = p;
  from = to = -1;
  if (!clist || clist->Size() == 0) return CommandBuffer;
  const RuneString suggestion = Runes(SuggestionText());
  RuneString line = CommandBuffer.SubString(0, static_cast<int>(p));
  line.AppendRunes(suggestion);
  line.AppendRunes(CommandBuffer.SubString(static_cast<int>(p), Len(CommandBuffer)));
  from = p;
  to = p + Len(suggestion);
  return line;
}

// ---- Drawing ----

int64_t Interpreter::CurrentColour() {
  auto& text = apple2helpers::TEXT(*this);
  return static_cast<int64_t>(text.BGColor.load() * 16 + text.FGColor.load());
}

void Interpreter::RedrawPlain() {
  RedoLine(true, 0, 0, CommandBuffer, ColorBuffer, InsertPos, -1, -1);
}

void Interpreter::RedrawPreview() {
  const int64_t p = std::clamp<int64_t>(InsertPos, 0, Len(CommandBuffer));
  if (!clist || clist->Size() == 0) {
    RedoLine(true, 0, 0, CommandBuffer, ColorBuffer, p, -1, -1);
    return;
  }
  // The suggestion goes into the line at the cursor for the redraw and out again afterwards: a
  // copy of the whole line for every key would make typing a long line quadratic. The colours
  // run on in the current colour, as far as the longer line.
  const RuneString suggestion = Runes(SuggestionText());
  {
    std::lock_guard lock(commandMu_);
    CommandBuffer.Runes.insert(CommandBuffer.Runes.begin() + p, suggestion.Runes.begin(),
                               suggestion.Runes.end());
  }
  const size_t colours = ColorBuffer.Runes.size();
  ColorBuffer.Runes.resize(std::max(colours, CommandBuffer.Runes.size()),
                           static_cast<int32_t>(CurrentColour()));
  utils::ScopeExit restore([&] {
    {
      std::lock_guard lock(commandMu_);
      CommandBuffer.Runes.erase(CommandBuffer.Runes.begin() + p,
                                CommandBuffer.Runes.begin() + p + Len(suggestion));
    }
    ColorBuffer.Runes.resize(colours);
  });
  RedoLine(true, 0, 0, CommandBuffer, ColorBuffer, p, p, p + Len(suggestion));
}

// The columns and rows are not read: the window is looked up here, once for the redraw.
void Interpreter::RedoLine(bool showCursor, int64_t, int64_t, const RuneString& line,
                           const RuneString& colours, int64_t cursor, int64_t highlightFrom,
                           int64_t highlightTo) {
  const FreshPrompt fresh = std::exchange(freshPrompt_, FreshPrompt{});
  if (!Dialect) return;
  SuppressPaging suppress;
  // One lookup of the selected screen serves the whole redraw; a change of text mode looks again.
  types::WideTextBuffer* screen = &apple2helpers::TEXT(*this);
  auto win = Dialect->GetRealWindow(*this);
  int64_t ww = apple2helpers::HorizontalScale(screen->Font.load());
  int64_t hh = apple2helpers::VerticalScale(screen->Font.load());
  bool modeChanged = false;
  if (win[0] == win[2] + 1) {
    modeChanged = true;
    apple2helpers::TEXT40(*this);
    screen = &apple2helpers::TEXT(*this);
    win = Dialect->GetRealWindow(*this);
    ww = win[4];
    hh = win[5];
  }
  types::WideTextBuffer& text = *screen;
  ww = std::max<int64_t>(1, ww);
  hh = std::max<int64_t>(1, hh);
  const int64_t sx = win[0], ey = win[3];
  const int64_t rc = std::max<int64_t>(1, win[2] - win[0] + 1);
  const int64_t c = (Len(line) * ww + Px) / rc;
  // What the screen still shows of the last line drawn is kept: the glyphs before the first
  // that differs stand where they are. A scroll moves them with the prompt.
  DrawnLine& was = drawn_;
  const bool same = was.Valid && was.Screen == screen && was.Window == win && was.Px == Px &&
                    was.Py == Py && was.CX == text.CX.load() && was.CY == text.CY.load() &&
                    was.Prompt == Prompt && was.PromptColour == PromptColor &&
                    was.UsePromptColour == UsePromptColor;
  const int64_t avail = (ey - Py + 1) / hh;
  if (avail < c + 1) {
    const int64_t by = hh * (c - avail + 1);
    apple2helpers::ScrollWindowBy(*this, by);
    Py -= by;
  }

  const bool hidden = text.CursorHidden();
  text.HideCursor();

  // The look of each glyph as the loop below writes it: a glyph past the colours keeps the
  // colours of the last one.
  const auto n = static_cast<size_t>(Len(line));
  const uint32_t plain =
      static_cast<uint32_t>((text.FGColor.load() & 15) | (text.BGColor.load() & 15) << 4);
  // The shade set at the prompt lasts, as the colours do: the line is drawn in it and it is
  // put back after the highlight.
  const uint64_t shade = text.Shade.load();
  auto lookOf = [&](size_t i) {
    uint32_t colour = plain;
    if (!colours.Runes.empty()) {
      const auto code = static_cast<uint64_t>(colours.Runes[std::min(i, colours.Runes.size() - 1)]);
      colour = static_cast<uint32_t>((code & 15) | ((code / 16) & 15) << 4);
    }
    const auto at = static_cast<int64_t>(i);
    const auto cellShade = static_cast<uint32_t>(shade & 7);
    return colour | (highlightFrom <= at && at < highlightTo ? 3u : cellShade) << 8;
  };

  // The glyphs before the first that differs stand as drawn. Those before the first change the
  // editor noted, and before any suggestion, are not looked at again: typing at the end of a
  // long line looks at what it typed, not at the whole line.
  size_t from = 0;
  if (same) {
    const size_t common = std::min(n, was.Runes.size());
    from = std::min(
        {common, static_cast<size_t>(std::max<int64_t>(0, drawKept_)), colours.Runes.size()});
    if (highlightFrom >= 0) from = std::min(from, static_cast<size_t>(highlightFrom));
    while (from < common && was.Runes[from] == line.Runes[from] &&
           was.Looks[from] == lookOf(from)) {
      ++from;
      ++redraw_looked_;
    }
  }
  if (!same) {
    // The prompt the console step has just drawn from the window's edge on this row stands as
    // drawing it again would leave it, while the cursor is still at its end and nothing that
    // watches each cursor move is set.
    const bool promptStands = fresh.Valid && !modeChanged && fresh.Screen == screen &&
                              fresh.StartX == sx && fresh.StartY == Py && fresh.EndY == Py &&
                              fresh.EndX == Px && text.CX.load() == Px && text.CY.load() == Py &&
                              !text.OnTBChange.Changed() && !memory::AnyMapWatchesWrites();
    if (!promptStands) {
      apple2helpers::SetRealCursorPos(*this, sx, Py);
      DoPrompt(text);
    }
    was.Runes.clear();
    was.Looks.clear();
    was.At.clear();
  } else if (from < was.Runes.size()) {
    apple2helpers::SetRealCursorPos(*this, was.At[from].X, was.At[from].Y + Py);
  } else {
    apple2helpers::SetRealCursorPos(*this, was.EndX, was.EndY + Py);
  }
  // The end of the old line, to know whether anything of it is left to clear.
  const bool hadOld = same;
  const int64_t oldEndX = was.EndX, oldEndY = was.EndY;
  was.Runes.resize(std::min(from, was.Runes.size()));
  was.Looks.resize(was.Runes.size());
  was.At.resize(was.Runes.size());

  uint64_t mine = shade;
  const uint64_t fg = text.FGColor.load();
  const uint64_t bg = text.BGColor.load();
  const auto printable = [](int32_t r) { return r >= 32 && r < 127; };
  for (size_t i = from; i < n;) {
    const uint32_t look = lookOf(i);
    mine = look >> 8;
    text.Shade.store(mine);
    text.FGColor.store(look & 15);
    text.BGColor.store((look >> 4) & 15);
    // The printable glyphs of one look that stay on the row go in one pass, as Put would put
    // each; the row run takes none where something watches every cursor move.
    size_t end = i + 1;
    if (printable(line.Runes[i])) {
      while (end < n && printable(line.Runes[end]) && lookOf(end) == look) ++end;
    }
    const int64_t x0 = text.CX.load(), y0 = text.CY.load() - Py, fw = text.FontW();
    const size_t put =
        end - i > 1 ? text.PutRowRun(std::span<const int32_t>(&line.Runes[i], end - i), i == 0) : 0;
    for (size_t k = 0; k < std::max<size_t>(put, 1); ++k) {
      const size_t g = i + k;
      was.Runes.push_back(line.Runes[g]);
      was.Looks.push_back(look);
      const int64_t seen = g == 0 ? 0 : was.At[g - 1].Visible + Visible(line.Runes[g - 1]);
      if (put > 0) {
        was.At.push_back({x0 + fw * static_cast<int64_t>(k), y0, seen});
      } else {
        was.At.push_back({text.CX.load(), text.CY.load() - Py, seen});
        // As printing writes it: only a glyph that starts a wrapped row continues the row above.
        text.Put(static_cast<char32_t>(line.Runes[g]), g > 0 && text.CX.load() == text.SX.load());
      }
      ++redrawn_glyphs_;
    }
    i += std::max<size_t>(put, 1);
  }
  // Logo may set the shade while the line is drawn: a value this loop did not store stays.
  if (from < n) text.Shade.compare_exchange_strong(mine, shade);
  text.FGColor.store(fg);
  text.BGColor.store(bg);
  const int64_t endX = text.CX.load(), endY = text.CY.load() - Py;
  // Below a line that only grew everything is clear already.
  if (!hadOld || std::pair(endY, endX) < std::pair(oldEndY, oldEndX)) text.ClearToBottomWindow();
  text.FullRefresh();
  was.EndX = endX;
  was.EndY = endY;

  if (showCursor) {
    // The glyphs before the cursor that take a cell.
    int64_t v = 0;
    if (cursor > 0 && n > 0) {
      const size_t i = std::min(static_cast<size_t>(cursor), n) - 1;
      v = was.At[i].Visible + Visible(line.Runes[i]);
    }
    const int64_t e = Px + ww * v - sx;
    Dialect->SetRealCursorPos(*this, sx + e % rc, Py + hh * (e / rc));
  }
  if (!hidden) text.ShowCursor();
  was.Valid = true;
  was.Screen = screen;
  was.Window = win;
  was.Px = Px;
  was.Py = Py;
  was.CX = text.CX.load();
  was.CY = text.CY.load();
  was.Prompt = Prompt;
  was.PromptColour = PromptColor;
  was.UsePromptColour = UsePromptColor;
  drawKept_ = highlightFrom >= 0 ? std::min<int64_t>(highlightFrom, static_cast<int64_t>(n))
                                 : static_cast<int64_t>(n);
}

// ---- Editing ----

namespace {

int64_t WordLeft(const RuneString& line, int64_t p) {
  int64_t best = -1;
  for (int64_t s = 1; s < Len(line) && s < p - 1; ++s) {
    if (line.Runes[static_cast<size_t>(s)] == 32) best = s;
  }
  return best < 0 ? 0 : best + 1;
}

int64_t WordRight(const RuneString& line, int64_t p) {
  for (int64_t s = std::max<int64_t>(1, p + 1); s < Len(line); ++s) {
    if (line.Runes[static_cast<size_t>(s)] == 32) return s + 1;
  }
  return Len(line);
}

// Whether the last whitespace-separated word begins with a double quote; false without a word.
bool LastWordQuoted(const RuneString& line, bool& anyWord) {
  int64_t end = Len(line);
  while (end > 0 && (line.Runes[static_cast<size_t>(end - 1)] == ' ' ||
                     line.Runes[static_cast<size_t>(end - 1)] == '\t')) {
    --end;
  }
  anyWord = end > 0;
  if (!anyWord) return false;
  int64_t start = end;
  while (start > 0 && line.Runes[static_cast<size_t>(start - 1)] != ' ' &&
         line.Runes[static_cast<size_t>(start - 1)] != '\t') {
    --start;
  }
  return line.Runes[static_cast<size_t>(start)] == '"';
}

}  // namespace

void Interpreter::EnterLine() {
  RedoLine(false, 0, 0, CommandBuffer, ColorBuffer, InsertPos, -1, -1);
  ForgetDrawnLine();
  Dialect->PutStr(*this, "\r\n");
  NeedsPrompt = true;
  AddToHistory(CommandBuffer);
  const std::string line = CommandBuffer.String();
  Dialect->TSOut("? " + line + "\r\n");
  settings::ParseInteractive.store(true);
  Parse(line);
  NeedsPrompt = true;
  // The buffers keep their room for the next line, unless a long line made it large.
  constexpr size_t kKeptRoom = 4096;
  {
    std::lock_guard lock(commandMu_);
    if (CommandBuffer.Runes.capacity() > kKeptRoom) {
      CommandBuffer = {};
    } else {
      CommandBuffer.Runes.clear();
    }
  }
  LineChangedFrom(0);
  if (ColorBuffer.Runes.capacity() > kKeptRoom) {
    ColorBuffer = {};
  } else {
    ColorBuffer.Runes.clear();
  }
  InsertPos = 0;
  settings::Paging.LineCount.store(0);
}

void Interpreter::DeleteLeft() {
  clist = std::make_shared<types::TokenList>();
  const int64_t n = Len(CommandBuffer);
  if (n == 0) return;
  auto eraseColour = [this](int64_t at) {
    if (at >= 0 && at < Len(ColorBuffer)) ColorBuffer.Runes.erase(ColorBuffer.Runes.begin() + at);
  };
  if (InsertPos < n) {
    if (InsertPos < 1) return;
    LineChangedFrom(InsertPos - 1);
    {
      std::lock_guard lock(commandMu_);
      CommandBuffer.Runes.erase(CommandBuffer.Runes.begin() + (InsertPos - 1));
    }
    eraseColour(InsertPos - 1);
    --InsertPos;
  } else {
    LineChangedFrom(n - 1);
    {
      std::lock_guard lock(commandMu_);
      CommandBuffer.Runes.pop_back();
    }
    if (!ColorBuffer.Runes.empty()) ColorBuffer.Runes.pop_back();
    InsertPos = Len(CommandBuffer);
  }
  RedrawPlain();
}

bool Interpreter::WaitIdleMark(uint64_t mark, std::chrono::steady_clock::time_point until) {
  std::unique_lock lock(idle_mu_);
  return idle_cv_.wait_until(lock, until, [&] { return idle_mark_.load() >= mark; });
}

bool Interpreter::InsertCode(int32_t code) {
  // Nothing is printed while the waiting characters go in: they all take the colour of the first.
  const auto colour = static_cast<int32_t>(CurrentColour());
  // The line drawn for each of them would be drawn over at once: only the last one is drawn. A
  // paste in progress comes first, key by key.
  const bool pasting = [&] {
    if (!paste_waiting_.load()) return false;
    std::lock_guard lock(paste_mu_);
    return !PasteEmptyLocked();
  }();
  const auto printable = [](uint32_t k) { return k >= 32 && k < 127; };
  typed_.clear();
  typed_.push_back(code);
  // The waiting run goes in one take, which also shows the key after it.
  const std::optional<uint32_t> next =
      pasting ? std::nullopt : settings::KeyBuffer.PopWhile(+printable, typed_);
  InsertRunes(typed_, colour);
  // A long paste leaves no large buffer behind.
  if (typed_.capacity() > 4096) typed_ = {};
  // A line typed whole with its return (a paste, a script) is entered at once: the return draws
  // it, and suggestions for it would be thrown away unseen.
  if (next == 13u) return true;
  UpdateCompletions();
  RedrawPreview();
  return false;
}

void Interpreter::InsertRune(int32_t code, int32_t colour) {
  InsertRunes(std::span<const int32_t>(&code, 1), colour);
}

void Interpreter::InsertRunes(std::span<const int32_t> codes, int32_t colour) {
  if (codes.empty()) return;
  // One look at the dialect and one lock: the characters land one after another from the
  // insert point, their colours from the same place in the colours.
  const bool upperOnly = Dialect->IsUpperOnly();
  folded_.clear();
  for (int32_t code : codes) {
    if (upperOnly && code >= 'a' && code <= 'z') code = code - 'a' + 'A';
    if (code >= 'A' && code <= 'Z') compupper = true;
    if (code >= 'a' && code <= 'z') compupper = false;
    folded_.push_back(code);
  }
  InsertPos = std::clamp<int64_t>(InsertPos, 0, Len(CommandBuffer));
  LineChangedFrom(InsertPos);
  const auto n = static_cast<std::ptrdiff_t>(folded_.size());
  if (InsertPos < Len(CommandBuffer)) {
    {
      std::lock_guard lock(commandMu_);
      CommandBuffer.Runes.insert(CommandBuffer.Runes.begin() + InsertPos, folded_.begin(),
                                 folded_.end());
    }
    const int64_t at = std::min<int64_t>(InsertPos, Len(ColorBuffer));
    ColorBuffer.Runes.insert(ColorBuffer.Runes.begin() + at, folded_.size(), colour);
  } else {
    {
      std::lock_guard lock(commandMu_);
      CommandBuffer.Runes.insert(CommandBuffer.Runes.end(), folded_.begin(), folded_.end());
    }
    ColorBuffer.Runes.insert(ColorBuffer.Runes.end(), folded_.size(), colour);
  }
  InsertPos += n;
  if (folded_.capacity() > 4096) folded_ = {};
}

void Interpreter::ReadClipboard() {
  auto text = interpreter::ReadClipboard();
  if (!text) {
    log::Printf("paste: %s\n", text.error().Message.c_str());
    return;
  }
  std::string cleaned;
  cleaned.reserve(text->size());
  for (size_t i = 0; i < text->size(); ++i) {
    if ((*text)[i] == '\r' && i + 1 < text->size() && (*text)[i + 1] == '\n') {
      cleaned += '\r';
      ++i;
    } else {
      cleaned += (*text)[i];
    }
  }
  // A paste during a paste is typed after it.
  AddPasteBuffer(Runes(utils::SanitiseString(cleaned)));
}

void Interpreter::Interactive() {
  // Keys typed ahead are taken one step after another while the slot has nothing else to do;
  // otherwise its loop comes back here after its own pass.
  VMPtr vm;  // looked up once, when a step needs it
  while (InteractiveStep(vm)) {
    if (!vm) vm = VM();
    if (!vm || !vm->ConsoleGoesOn(*this)) return;
  }
}

bool Interpreter::InteractiveStep(VMPtr& vm) {
  const auto slot = static_cast<size_t>(MemIndex.load());
  if (settings::ZizedoRunning.load() || settings::ZizedoSuspended.load() ||
      settings::DisableMetaMode[slot].load()) {
    return false;
  }
  settings::Paging.LineCount.store(0);
  settings::Paging.Suppress.store(false);
  if (!instantCommand.empty()) {
    const std::string command = std::move(instantCommand);
    instantCommand.clear();
    Parse(command);
    return false;
  }
  if (!Dialect) return false;
  settings::VideoSuspended.store(false);
  if (!settings::PromptCursorHidden[slot].load()) apple2helpers::TextShowCursor(*this);
  if (IsRunning() || IsRunningDirect()) return false;

  if (NeedsPrompt) {
    UpdateLogoPrompt();
    NeedsPrompt = false;
    PromptLayer& seen = promptLayer_;
    if (const uint64_t generation = HUDLayerGeneration();
        generation == 0 || generation != seen.Generation) {
      static const std::string kText = "TEXT";
      auto [layer, found] = GetHUDLayerByID(kText);
      seen = {generation, found ? layer : nullptr,
              found && layer ? layer->GetControlWide() : nullptr};
    }
    if (const auto& layer = seen.Layer; layer && seen.Wide) {
      const auto& wide = seen.Wide;
      // A cursor put into rows the layer does not show (above the strip of split screen) would
      // hide the prompt: it comes back on the line under the last text shown, the shown rows
      // scrolling up when that text reaches the foot.
      const auto [bx0, by0, bx1, by1] = layer->GetBounds();
      const int64_t top = std::max<int64_t>(by0, wide->SY.load());
      const int64_t foot = std::min<int64_t>(by1, wide->EY.load());
      const int64_t fh = std::max<int64_t>(wide->FontH(), 1);
      if (layer->GetActive() && top + fh - 1 <= foot && foot < types::wideBufferHeight &&
          (wide->CY.load() < top || wide->CY.load() > foot)) {
        int64_t free = top;
        for (int64_t y = foot; y >= top && free == top; --y) {
          for (int64_t x = wide->SX.load(); x <= wide->EX.load(); ++x) {
            const uint64_t ch = wide->GetValueXY(x, y) & 0xFFFF;
            if (ch != 0 && ch != ' ') {
              free = y + 1;
              break;
            }
          }
        }
        // Lines start on the font's rows, counted from the top of the strip.
        free = top + (free - top + fh - 1) / fh * fh;
        const int64_t last = top + (foot - top + 1 - fh) / fh * fh;
        wide->CX = wide->SX.load();
        wide->CY = std::min(free, last);
        wide->Repos();
        if (free > last && foot == wide->EY.load()) wide->LF();
      }
      if (wide->CX.load() != wide->SX.load()) apple2helpers::NLIN(*this);
      ForgetDrawnLine();
      types::WideTextBuffer& text = apple2helpers::TEXT(*this);
      const int64_t startX = text.CX.load(), startY = text.CY.load();
      DoPrompt(text);
      // Only a prompt of plain glyphs on one row, with no scroll, is drawn the same again.
      const int64_t glyphs = PlainGlyphs(Prompt);
      if (glyphs >= 0 && Py == startY && text.CY.load() == startY && text.CX.load() == Px &&
          Px - startX == glyphs * text.FontW()) {
        freshPrompt_ = {true, &text, startX, startY, Px, Py};
      }
      RedrawPlain();
    }
    clist = std::make_shared<types::TokenList>();
  }

  int32_t code = 0;
  {
    // Without a paste waiting (the flag is raised under the lock whenever one is added), the
    // keys are taken without the paste's lock.
    const bool pasteMayWait = paste_waiting_.load();
    std::unique_lock lock(paste_mu_, std::defer_lock);
    if (pasteMayWait) lock.lock();
    const auto pasteEmpty = [&] { return !pasteMayWait || PasteEmptyLocked(); };
    const int64_t cps = settings::InteractivePasteCPS.load();
    const auto gap = cps < 0 ? Duration::zero()
                             : std::chrono::duration_cast<Duration>(std::chrono::seconds(1)) /
                                   std::max<int64_t>(1, cps);
    // The mark is read before the queues are looked at: an idle step that publishes it has
    // seen every key typed before the mark was made.
    const uint64_t mark = input_marks_.load();
    if (settings::KeyBuffer.Empty() && pasteEmpty()) {
      if (lock.owns_lock()) lock.unlock();
      // A typist with the next line types it here, and the console goes on with its keys.
      if (ConsoleTypist* typist = typist_.load(std::memory_order_acquire);
          typist && typist->TypeNext(*this)) {
        return true;
      }
      if (idle_mark_.load() != mark) {
        {
          std::lock_guard idle(idle_mu_);
          idle_mark_.store(mark);
        }
        idle_cv_.notify_all();
      }
      // The slot's own rest, so that a queued task or a typed key ends it.
      if (!vm) vm = VM();
      if (vm) {
        vm->Rest(std::chrono::milliseconds(2));
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      return !settings::KeyBuffer.Empty();
    }
    // Escape ends a paste in progress: what is left of it is dropped, and the key that comes
    // next discards the line as it always does.
    if (!pasteEmpty() && settings::KeyBuffer.Front() == 27u) {
      PasteBuffer.Runes.clear();
      PasteFront = 0;
    }
    const TimePoint now = pasteEmpty() ? TimePoint{} : Now();
    if (!pasteEmpty() && (cps < 0 || now - LastPasteTime > gap)) {
      code = PasteBuffer.Runes[PasteFront++];
      TrimPasteLocked();
      if (code == 10) code = 13;
      LastPasteTime = now;
    } else if (auto key = settings::KeyBuffer.Pop()) {
      code = static_cast<int32_t>(*key);
    }
  }

  const auto u = static_cast<uint32_t>(code);
  const bool suggestions = clist && clist->Size() > 0;
  auto recall = [this](RuneString line) {
    {
      std::lock_guard lock(commandMu_);
      CommandBuffer = std::move(line);
    }
    LineChangedFrom(0);
    const int32_t colour = static_cast<int32_t>(CurrentColour());
    ColorBuffer.Runes.assign(CommandBuffer.Runes.size(), colour);
    InsertPos = Len(CommandBuffer);
  };

  if (u == 7) {
    apple2helpers::Beep(*this, true);
  } else if (u == 8 || u == settings::kKeyLeft) {
    if (InsertPos > 0) {
      --InsertPos;
      RedrawPlain();
    }
  } else if (u == settings::kKeyRight || u == 21) {
    if (suggestions) {
      DoCompletion();
      bool anyWord = false;
      if (!LastWordQuoted(CommandBuffer, anyWord) && anyWord) {
        LineChangedFrom(Len(CommandBuffer));
        {
          std::lock_guard lock(commandMu_);
          CommandBuffer.Runes.push_back(' ');
        }
        ColorBuffer.Runes.push_back(static_cast<int32_t>(CurrentColour()));
        ++InsertPos;
      }
      RedrawPlain();
    } else if (InsertPos < Len(CommandBuffer)) {
      ++InsertPos;
      RedrawPlain();
    }
  } else if (u == settings::kKeyUp || u == 11) {
    const int64_t columns = Dialect->GetColumns(*this);
    if (clist && clist->Size() > 1) {
      PrevCompletion();
    } else if (InsertPos < columns) {
      recall(BackHistory(CommandBuffer));
    } else {
      InsertPos -= columns;
    }
    RedrawPreview();
  } else if (u == settings::kKeyDown || u == 10) {
    const int64_t columns = Dialect->GetColumns(*this);
    if (clist && clist->Size() > 1) {
      NextCompletion();
    } else if (InsertPos < Len(CommandBuffer) - columns) {
      InsertPos += columns;
    } else {
      recall(ForwardHistory(CommandBuffer));
    }
    RedrawPreview();
  } else if (u == settings::kKeyTab) {
    if (suggestions) {
      DoCompletion();
      RedrawPlain();
    }
  } else if (u == settings::kKeyEscape) {
    // The discarded line's colours go with it, so a new line starts in the current colours.
    {
      std::lock_guard lock(commandMu_);
      CommandBuffer = {};
    }
    LineChangedFrom(0);
    ColorBuffer = {};
    InsertPos = 0;
    clist = std::make_shared<types::TokenList>();
    RedrawPlain();
  } else if (u == settings::kKeyEnd) {
    InsertPos = Len(CommandBuffer);
    RedrawPlain();
  } else if (u == settings::kKeyHome) {
    InsertPos = 0;
    RedrawPlain();
  } else if (u == settings::kKeyPaste || u == settings::CtrlShiftKey('V')) {
    ReadClipboard();
  } else if (u == settings::kKeyWordLeft) {
    InsertPos = WordLeft(CommandBuffer, InsertPos);
    RedrawPlain();
  } else if (u == settings::kKeyWordRight) {
    InsertPos = WordRight(CommandBuffer, InsertPos);
    RedrawPlain();
  } else if (u >= 0xE100 && u <= 0xE10F) {
    apple2helpers::TEXT(*this).FGColor.store(u - 0xE100);
  } else if (u >= 0xE110 && u <= 0xE11F) {
    apple2helpers::TEXT(*this).BGColor.store(u - 0xE110);
  } else if (u == settings::kKeyReturn) {
    // The line has run: the slot's loop takes its pass before the prompt.
    EnterLine();
    return false;
  } else if (u == settings::kKeyBackspace) {
    DeleteLeft();
  } else if (u >= settings::CtrlShiftKey('A') && u <= settings::CtrlShiftKey('Z')) {
    // Meta keys belong to the window side; one that reaches the editor is dropped.
  } else if (u < 32) {
    if (code == 0) return false;  // nothing taken: a paste waits for its time
  } else {
    return InsertCode(code);
  }
  return !settings::KeyBuffer.Empty();
}

// ---- Paste buffer ----

RuneString Interpreter::GetPasteBuffer() {
  std::lock_guard lock(paste_mu_);
  RuneString rest;
  if (!PasteEmptyLocked()) {
    rest.Runes.assign(PasteBuffer.Runes.begin() + static_cast<std::ptrdiff_t>(PasteFront),
                      PasteBuffer.Runes.end());
  }
  return rest;
}
void Interpreter::SetPasteBuffer(const RuneString& text) {
  if (auto child = Child()) return child->SetPasteBuffer(text);
  std::lock_guard lock(paste_mu_);
  PasteBuffer = text;
  PasteFront = 0;
  paste_waiting_.store(!PasteEmptyLocked());
}
void Interpreter::TrimPasteLocked() {
  // Typed characters are dropped once they are half the buffer, so each one moves at most once.
  constexpr size_t kKeptTyped = 4096;
  if (PasteEmptyLocked()) {
    PasteBuffer.Runes.clear();
    PasteFront = 0;
  } else if (PasteFront >= kKeptTyped && PasteFront * 2 >= PasteBuffer.Runes.size()) {
    paste_moved_ += PasteBuffer.Runes.size() - PasteFront;
    PasteBuffer.Runes.erase(PasteBuffer.Runes.begin(),
                            PasteBuffer.Runes.begin() + static_cast<std::ptrdiff_t>(PasteFront));
    PasteFront = 0;
  }
}
void Interpreter::AddPasteBuffer(const RuneString& text) {
  if (auto child = Child()) return child->AddPasteBuffer(text);
  std::lock_guard lock(paste_mu_);
  PasteBuffer.AppendRunes(text);
  if (!PasteEmptyLocked()) paste_waiting_.store(true);
}
void Interpreter::PBPaste() {
  const int64_t slot = MemIndex.load();
  if (!settings::PBState[slot].load() && !settings::ForcePureBoot[slot].load()) return;
  const int64_t cps = settings::PasteCPS.load();
  const auto gap = cps < 0 ? Duration::zero()
                           : std::chrono::duration_cast<Duration>(std::chrono::seconds(1)) /
                                 std::max<int64_t>(1, cps);
  int32_t code = 0;
  {
    std::lock_guard lock(paste_mu_);
    if (PasteEmptyLocked()) {
      paste_waiting_.store(false);
      return;
    }
    const TimePoint now = Now();
    if (now - LastPasteTime <= gap) return;
    code = PasteBuffer.Runes[PasteFront++];
    TrimPasteLocked();
    LastPasteTime = now;
  }
  switch (code) {
    case 10:
      code = 13;
      break;
    case 0x2018:
    case 0x2019:
      code = 39;
      break;
    case 0x201C:
    case 0x201D:
      code = 34;
      break;
    default:
      break;
  }
  if (code == 0) return;
  // A full key queue loses the character.
  if (settings::KeyBuffer.Size() < static_cast<size_t>(settings::MaxKeyBuffer))
    (void)settings::KeyBuffer.Push(static_cast<uint32_t>(code));
}

RuneString Interpreter::GetBuffer() {
  std::lock_guard lock(commandMu_);
  return CommandBuffer;
}
bool Interpreter::BufferHolds(int32_t ch) {
  std::lock_guard lock(commandMu_);
  return std::find(CommandBuffer.Runes.begin(), CommandBuffer.Runes.end(), ch) !=
         CommandBuffer.Runes.end();
}
void Interpreter::SetBuffer(const RuneString& line) {
  {
    std::lock_guard lock(commandMu_);
    CommandBuffer = line;
  }
  LineChangedFrom(0);
}
RuneString Interpreter::GetCommandBuffer() {
  std::lock_guard lock(commandMu_);
  return CommandBuffer;
}

}  // namespace gq::interpreter
