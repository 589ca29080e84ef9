/*
 * Shows help documents in a text editor and turns their mark-up into coloured text and links. Do
 * loads the first document, ties the editor's drawing and input callbacks to the controller and
 * stays in the editor's Run. ProcessHighlight renders a line and records its links as it goes; key
 * and mouse handling look positions up in that record, so a line must be rendered before its links
 * can be found. Following a link saves the current view on a stack before the new text replaces
 * it, and Escape takes the views off again. The pointed position is kept apart from the editor's
 * cursor.
 */
#include "core/hardware/control/help.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

#include "core/hardware/apple2helpers/layer_switches.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/key_codes.h"
#include "core/settings/switches.h"
#include "core/settings/text.h"
#include "utils/escapes.h"
#include "utils/scope_exit.h"

namespace gq::control {

namespace {

// Each range holds 16 codes and the foreground range ends where the background one begins: 0xE104
// is foreground 4, 0xE113 is background 3.
constexpr int32_t kFgFirst = 0xE100;
constexpr int32_t kBgFirst = 0xE110;
constexpr int32_t kBgLast = 0xE11F;
constexpr int64_t kLastClickRow = 45;

// A path without a slash is returned whole; one that ends in a slash gives an empty name.
std::string BaseName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsTrimmed(int32_t r) { return r == ' ' || r == '\t' || r == '\r' || r == '\n'; }

// Text made only of blanks gives an empty string, since the second scan stops where the first one
// ended.
RuneString Trim(const RuneString& s) {
  size_t a = 0;
  size_t b = s.Runes.size();
  while (a < b && IsTrimmed(s.Runes[a])) ++a;
  while (b > a && IsTrimmed(s.Runes[b - 1])) --b;
  RuneString out;
  out.Runes.assign(s.Runes.begin() + static_cast<std::ptrdiff_t>(a),
                   s.Runes.begin() + static_cast<std::ptrdiff_t>(b));
  return out;
}

// Packs both colours into one value: 15 on 2 is 15 + 16 * 2 = 47.
int32_t ColourValue(int fg, int bg) { return fg + 16 * bg; }

void Verbose(const std::string& text) {
  if (!settings::Verbose.load()) return;
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

HelpController::HelpController(std::string title, std::string helpbase, std::string defaultfile)
    : title_(std::move(title)),
      helpbase_(std::move(helpbase)),
      defaultfile_(std::move(defaultfile)),
      filename_(defaultfile_) {}

// A relative name is taken from the help base, not from the folder of the document that links to
// it. So "sub/deep" is read as file "deep.hlp" in folder "sub" of the help base.
HelpText HelpController::LoadText(const std::string& name) const {
  std::string path = name.starts_with("/") ? name : helpbase_ + "/" + name;
  // Only the last part of the path is tested, so a dot in a folder name does not suppress the
  // extension.
  if (BaseName(path).find('.') == std::string::npos) path += ".hlp";
  Verbose(fmt::format("Looking for file: {}\n", path));
  const auto slash = path.rfind('/');
  // The path has at least one slash by now. A file directly under the root needs "/" here, as the
  // part before the slash would be empty.
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  const std::string file = path.substr(slash + 1);
  auto files = GetControlFiles();
  if (!files) return {helpMissingText, Fail("no file system")};
  auto bytes = files->ReadBytesViaProvider(folder, file);
  if (!bytes) return {helpMissingText, std::unexpected(bytes.error())};
  return {utils::Unescape(*bytes), {}};
}

void HelpController::Do(Interpretable& slot) {
  // Checked before the panel is switched, so a missing editor leaves the console as it was.
  auto factory = GetCoreEditFactory();
  if (!factory) throw Abort("no text editor installed");
  apple2helpers::MonitorPanel(slot, true);
  // A viewer that fails hands the console back all the same, rather than leave every later line
  // of output on the hidden monitor layer.
  bool shown = true;
  utils::ScopeExit hide([&] {
    if (!shown) return;
    try {
      apple2helpers::MonitorPanel(slot, false);
    } catch (...) {
      // Already unwinding from the viewer's own failure, which is the one to report.
    }
  });
  apple2helpers::TEXTMAX(slot);

  // A read error is not raised here: the text then holds the missing-file message, which is shown
  // as the document.
  const HelpText first = LoadText(defaultfile_);
  edit_ = factory(slot, title_, first.Text, false, false);
  edit_->SubTitle = BaseName(defaultfile_);
  filename_ = defaultfile_;

  edit_->CursorScrollWindow = true;
  edit_->CursorHidden = true;
  // The callbacks and the listener pointer refer to this controller, so it must stay alive and in
  // place while the editor runs.
  edit_->UserProcessHighlight = [this](int64_t line, const RuneString& text) {
    return ProcessHighlight(line, text);
  };
  edit_->UserRecombine = [this](int64_t line, const HRec& shown) { return Recombine(line, shown); };
  edit_->EventHandler = this;

  edit_->BarBG = 15;
  edit_->BarFG = 2;
  edit_->FGColor = 15;
  edit_->BGColor = 2;
  edit_->SelBG = 14;
  edit_->SelFG = 2;

  edit_->Hooks[helpQuitKey] =
      CoreEditHook{helpQuitKey, "Quit", [this](CoreEdit& edit) { HelpQuitFunc(edit); }, true};

  edit_->Run();
  // Disarms the guard first. The panel is then switched back outside the guard's catch, so a
  // failure here reaches the caller and the switch is not tried twice.
  shown = false;
  apple2helpers::MonitorPanel(slot, false);
}

void HelpController::NewStack(const std::string& text, const std::string& filename) {
  if (!edit_) return;
  edit_->SubTitle = BaseName(filename);
  // Must come before the file name and text change, because it saves the editor's present content
  // and filename_.
  Push();
  filename_ = filename;
  edit_->SetText(text);
  edit_->Line = 0;
  edit_->Column = 0;
  edit_->Voffset = 0;
  edit_->Hoffset = 0;
  // Pointed first, so the redraw does not mark a link of the old document's position.
  mouseLine_ = 0;
  mouseCol_ = 0;
  edit_->Display();
}

// The lines themselves are saved, so going back needs no second read of the file. The pointed
// position is not part of the entry.
void HelpController::Push() {
  if (!edit_) return;
  stack_.push_back(HelpPos{edit_->Voffset, edit_->Hoffset, edit_->Line, edit_->Column, filename_,
                           edit_->Content});
}

void HelpController::Pop() {
  if (!edit_ || stack_.empty()) return;
  // Moved out before the entry is removed, since pop_back destroys it.
  HelpPos pos = std::move(stack_.back());
  stack_.pop_back();
  edit_->Line = pos.Line;
  edit_->Column = pos.Column;
  edit_->Voffset = pos.Voffset;
  edit_->Hoffset = pos.Hoffset;
  edit_->Content = std::move(pos.Content);
  edit_->SubTitle = BaseName(pos.Filename);
  filename_ = std::move(pos.Filename);
  edit_->Display();
}

// Knows only lines that ProcessHighlight has rendered, and answers from the latest rendering of
// each.
std::optional<LinkHit> HelpController::LinkAtPos(int64_t line, int64_t column) const {
  auto it = links_.find(line);
  if (it == links_.end()) return std::nullopt;
  const auto& items = it->second;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].IsPresent(line, column)) {
      return LinkHit{items[i], static_cast<int64_t>(i), static_cast<int64_t>(items.size())};
    }
  }
  return std::nullopt;
}

// Finds the first link after the position, going down to the last line. A link at the position
// itself is passed over: with links on columns 0 and 6, a search from column 0 continues at column
// 1 and finds the one on 6.
std::optional<HelpItem> HelpController::NextLink(int64_t line, int64_t column, int64_t first,
                                                 int64_t last) {
  if (!edit_) return std::nullopt;
  if (first == -1) first = edit_->Voffset;
  if (last == -1) last = edit_->Voffset + edit_->Height - 1;
  const auto lines = static_cast<int64_t>(edit_->Content.size());
  int64_t start = std::max(line, first);
  int64_t col = start == line ? column : 0;
  if (start >= 0 && start < lines) {
    // Renders the line so that the lookup below uses the links of the present content.
    ProcessHighlight(start, edit_->Content[static_cast<size_t>(start)]);
    if (auto hit = LinkAtPos(start, col)) {
      start = hit->Item.Line;
      col = hit->Item.X1 + 1;
    }
  }
  for (int64_t ln = std::max<int64_t>(start, 0); ln <= last && ln < lines; ++ln) {
    const HRec shown = ProcessHighlight(ln, edit_->Content[static_cast<size_t>(ln)]);
    for (int64_t c = ln == start ? std::max<int64_t>(col, 0) : 0; c < shown.Data.Length(); ++c) {
      if (auto hit = LinkAtPos(ln, c)) return hit->Item;
    }
  }
  return std::nullopt;
}

// Mirror of NextLink: goes left from the position, then up line by line, each from its right end.
std::optional<HelpItem> HelpController::PrevLink(int64_t line, int64_t column, int64_t first,
                                                 int64_t last) {
  if (!edit_) return std::nullopt;
  if (first == -1) first = edit_->Voffset;
  if (last == -1) last = edit_->Voffset + edit_->Height - 1;
  const auto lines = static_cast<int64_t>(edit_->Content.size());
  int64_t start = std::min(line, last);
  // When the position lies below the window, -1 stands for no column, so the last line is searched
  // from its end.
  int64_t col = start == line ? column : -1;
  if (start >= 0 && start < lines) {
    ProcessHighlight(start, edit_->Content[static_cast<size_t>(start)]);
    if (auto hit = LinkAtPos(start, col)) {
      start = hit->Item.Line;
      col = hit->Item.X0 - 1;
      // A link at the line's start leaves nothing before it on that line; searching that line
      // again from its end would find the same link or one after it.
      if (col < 0) --start;
    }
  }
  for (int64_t ln = std::min(start, lines - 1); ln >= first && ln >= 0; --ln) {
    const HRec shown = ProcessHighlight(ln, edit_->Content[static_cast<size_t>(ln)]);
    const int64_t end = shown.Data.Length() - 1;
    // The column may lie beyond a short line, so it is held to the line's last column.
    const int64_t from = (ln == start && col >= 0) ? std::min(col, end) : end;
    for (int64_t c = from; c >= 0; --c) {
      if (auto hit = LinkAtPos(ln, c)) return hit->Item;
    }
  }
  return std::nullopt;
}

// Makes one pass over the line, building shown runes and their colours in step so that both have
// equal length. Link columns count shown runes, not source ones: in "go [[about]]" the link covers
// columns 3 to 7.
HRec HelpController::ProcessHighlight(int64_t line, const RuneString& text) {
  int fg = edit_ ? edit_->FGColor : 15;
  int bg = edit_ ? edit_->BGColor : 0;
  HRec out;
  std::vector<HelpItem> items;
  const auto push = [&out](int32_t ch, int32_t colour) {
    out.Data.Runes.push_back(ch);
    out.Colour.Runes.push_back(colour);
  };
  const auto& r = text.Runes;
  const size_t n = r.size();
  int equals = 0;
  bool started = false;
  bool heading = false;
  for (size_t i = 0; i < n; ++i) {
    const int32_t ch = r[i];
    if (ch >= kFgFirst && ch < kBgFirst) {
      fg = ch - kFgFirst;
      continue;
    }
    if (ch >= kBgFirst && ch <= kBgLast) {
      bg = ch - kBgFirst;
      continue;
    }
    // Colour codes are handled above without ending the line's start, so they may stand before "="
    // or "*". A single leading "=" is dropped too, but makes no heading.
    if (!started) {
      if (ch == '=') {
        ++equals;
        continue;
      }
      started = true;
      heading = equals >= 2;
      if (ch == '*') {
        push(helpBulletGlyph, ColourValue(helpHeadingColour, bg));
        continue;
      }
    }
    if (ch == '[' && i + 1 < n && r[i + 1] == '[') {
      // Stops at the first "]]", so a "[[" inside a link is part of its text.
      size_t close = i + 2;
      while (close + 1 < n && !(r[close] == ']' && r[close + 1] == ']')) ++close;
      if (close + 1 >= n) break;  // not closed on this line: nothing more is shown
      std::vector<RuneString> parts(1);
      for (size_t k = i + 2; k < close; ++k) {
        if (r[k] == '|') {
          parts.emplace_back();
        } else {
          parts.back().Runes.push_back(r[k]);
        }
      }
      // With a bar the second part is the label and further parts are ignored; without one the
      // target doubles as the label.
      const RuneString label = parts.size() >= 2 ? parts[1] : parts[0];
      HelpItem item;
      item.Label = label.String();
      item.Target = Trim(parts[0]).String();
      item.Line = line;
      item.X0 = out.Data.Length();
      // X1 is inclusive. An empty label gives X1 = X0 - 1, a range no column falls in.
      item.X1 = item.X0 + label.Length() - 1;
      const bool on = (edit_ && item.IsPresent(edit_->Line, edit_->Column)) ||
                      item.IsPresent(mouseLine_, mouseCol_);
      // Inverting swaps the two halves: 14 on 2 is 46, and 2 on 14 is 226.
      const int32_t colour = on ? ColourValue(bg, helpLinkColour) : ColourValue(helpLinkColour, bg);
      for (int32_t c : label.Runes) push(c, colour);
      items.push_back(std::move(item));
      i = close + 1;
      continue;
    }
    push(ch, ColourValue(heading ? helpHeadingColour : fg, bg));
  }
  // Replaces the line's whole list, even with an empty one, so rendering again neither doubles
  // links nor keeps those that are gone.
  links_[line] = std::move(items);
  return out;
}

RuneString HelpController::Recombine(int64_t, const HRec& shown) const { return shown.Data; }

// Quits from any depth of the stack, unlike Escape, which goes back one document at a time.
void HelpController::HelpQuitFunc(CoreEdit& edit) { edit.Running = false; }

void HelpController::OnEditorBegin(CoreEdit&) {}
void HelpController::OnEditorChange(CoreEdit&) {}
void HelpController::OnEditorMove(CoreEdit&) {}

void HelpController::OnEditorExit(CoreEdit& edit) {
  if (edit.Int != nullptr) apple2helpers::Clearscreen(*edit.Int);
}

void HelpController::FollowLinkAt(int64_t line, int64_t column) {
  auto hit = LinkAtPos(line, column);
  if (!hit) return;
  Verbose(fmt::format("Enter on {} -> {}\n", hit->Item.Label, hit->Item.Target));
  const HelpText loaded = LoadText(hit->Item.Target);
  // Err holds a value on success, so this branch is the failed read. It returns before NewStack,
  // leaving document and stack untouched.
  if (!loaded.Err) {
    Verbose("Failed to load document\n");
    return;
  }
  NewStack(loaded.Text, hit->Item.Target);
}

// Searches the visible window and, if it has no further link, pages once and searches again. If
// that fails too the pointed position stays, so repeated presses can scroll through pages without
// links.
void HelpController::StepLink(bool down) {
  if (!edit_) return;
  Verbose("tab\n");
  auto find = [&] {
    return down ? NextLink(mouseLine_, mouseCol_, -1, -1) : PrevLink(mouseLine_, mouseCol_, -1, -1);
  };
  auto found = find();
  if (!found) {
    if (down) {
      edit_->CursorPageDown();
    } else {
      edit_->CursorPageUp();
    }
    found = find();
  }
  if (!found) return;
  mouseLine_ = found->Line;
  mouseCol_ = found->X0;
  edit_->Display();
}

// True means the key was used, which holds for Enter and Space even when no link is pointed at.
// Unknown keys return false, leaving them to the editor and its hooks.
bool HelpController::OnEditorKeypress(CoreEdit& edit, uint32_t key) {
  switch (key) {
    case 13:
    case 32:
      FollowLinkAt(mouseLine_, mouseCol_);
      return true;
    case 27:
      if (!stack_.empty()) {
        Pop();
      } else {
        edit.Running = false;
      }
      return true;
    case settings::kKeyUp:
      StepLink(false);
      return true;
    case settings::kKeyDown:
      StepLink(true);
      return true;
    default:
      return false;
  }
}

void HelpController::OnMouseClick(CoreEdit& edit, bool left, bool right) {
  Verbose(fmt::format("Mouse Buttons at ({}, {})\n", left, right));
  if (!left) return;
  if (edit.MY < 1 || edit.MY > kLastClickRow) return;
  const int64_t line = edit.MY + edit.Voffset - 1;
  if (line < 0 || line >= static_cast<int64_t>(edit.Content.size())) return;
  mouseLine_ = line;
  mouseCol_ = edit.MX + edit.Hoffset - 1;
  FollowLinkAt(mouseLine_, mouseCol_);
}

// Moving only points; the redraw is what shows the link under the pointer inverted.
void HelpController::OnMouseMove(CoreEdit& edit, int64_t x, int64_t y) {
  mouseLine_ = y + edit.Voffset - 1;
  mouseCol_ = x + edit.Hoffset - 1;
  edit.Display();
  edit.MouseMoved = true;
}

void HelpPresent(Interpretable& slot) {
  HelpController help("Help System", settings::HelpBase.Get(), "quickhelp");
  help.Do(slot);
}

}  // namespace gq::control
