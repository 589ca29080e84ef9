// The catalogue's information panel (a gyrodeck's picture, title, description and creators) and
// its pop-ups.

#include <algorithm>
#include <sstream>

#include "core/editor/catalog.h"
#include "core/editor/catalog_internal.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/interfaces/interpretable.h"
#include "core/interfaces/vm.h"
#include "core/settings/records.h"
#include "core/settings/scene.h"
#include "core/settings/settings.h"
#include "core/types/screen/text_cell.h"
#include "core/types/screen/wide_text_buffer.h"
#include "files/pathspace.h"
#include "utils/strings.h"

namespace gq::editor {

namespace {

using namespace catalog_detail;

// The search resumes at the slash just written, so that it can pair with the next one: "///"
// becomes "//" and then "/".
std::string Collapse(std::string s) {
  for (auto at = s.find("//"); at != std::string::npos; at = s.find("//", at))
    s.replace(at, 2, "/");
  return s;
}

// The text to remove must not be empty, because an empty text is found at every position and the
// loop would not end.
std::string RemoveAll(std::string s, std::string_view what) {
  for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at)) {
    s.erase(at, what.size());
  }
  return s;
}

// Splits at white space of any length, so no empty words come out and blank text gives an empty
// list.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> out;
  std::istringstream in{std::string(text)};
  for (std::string w; in >> w;) out.push_back(std::move(w));
  return out;
}

// "std" is the left half of the screen, columns 0 to 49, where the listing stands. The pop-ups
// register it first and switch back to it when their box is drawn.
void RegisterStd(Interpretable& slot) { apple2helpers::TextAddWindow(slot, "std", 0, 0, 49, 47); }

void PopupColours(types::WideTextBuffer& t) {
  if (settings::HighContrastUI.load()) {
    t.FGColor = 15;
    t.BGColor = 0;
  } else {
    t.FGColor = 4;
    t.BGColor = 15;
  }
}

}  // namespace

// Fills lines greedily and counts bytes, not characters. At width 5, "aa bb cc" leaves 3 after
// "aa"; "bb" needs 2 and a space, so it fits exactly, and "cc" starts a new line. A word wider
// than the line is not cut but stands alone.
std::vector<std::string> wrap(std::string_view text, int64_t lineWidth) {
  const auto words = Words(text);
  if (words.empty()) return {};
  std::vector<std::string> lines{words[0]};
  int64_t spaceLeft = lineWidth - static_cast<int64_t>(words[0].size());
  for (size_t i = 1; i < words.size(); ++i) {
    const auto l = static_cast<int64_t>(words[i].size());
    if (spaceLeft < l + 1) {
      lines.push_back(words[i]);
      spaceLeft = lineWidth - l;
    } else {
      lines.back() += " " + words[i];
      spaceLeft -= l + 1;
    }
  }
  return lines;
}

// Writes wrapped text and returns the row below it, or the given row if there are no words, so
// that calls can be stacked. The width is in screen columns and is divided by the font's width to
// get characters per line.
int64_t txtOut(int64_t offs, int64_t max, int64_t sl, types::WideTextBuffer& txt,
               const std::string& msg, bool nocenter) {
  const int64_t w = std::max<int64_t>(1, txt.FontW());
  const int64_t h = std::max<int64_t>(1, txt.FontH());
  const auto lines = wrap(msg, max / w);
  if (lines.empty()) return sl;
  const auto first = static_cast<int64_t>(lines[0].size());
  // Centring goes by the first line, and the others start in the same column. With 42 columns, a
  // font two columns wide and six letters, the shift is (42 - 12) / 2 = 15. A line too wide for
  // the space gets no shift.
  const int64_t column = nocenter ? offs : offs + std::max<int64_t>(0, max - first * w) / 2;
  for (const auto& line : lines) {
    txt.GotoXY(column, sl);
    txt.PutStr(line);
    sl += h;
  }
  return sl;
}

// Reads line by line and stops as soon as both a description and creators are found. Until then a
// later ABOUT or CREATORS line replaces an earlier one.
GQPInfo ParseGQPInfo(std::string_view content) {
  GQPInfo info;
  size_t start = 0;
  while (start <= content.size()) {
    const size_t end = std::min(content.find('\n', start), content.size());
    std::string_view line = content.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && line.front() == '\r') line.remove_prefix(1);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with("ABOUT ")) {
      info.desc = std::string(line.substr(6));
    } else if (line.starts_with("SETABOUT ")) {
      info.desc = std::string(line.substr(9));
    } else if (line.starts_with("CREATORS ")) {
      // Between "CREATORS [" and the closing bracket; a line too short for both holds none.
      info.creators =
          line.size() >= 11 ? Words(line.substr(10, line.size() - 11)) : std::vector<std::string>{};
    }
    // This runs on each line's pass, not just on the ABOUT line. A leading quote hides the bars at
    // first: "|x| loses its quote on one pass and its bars on the next, provided another line
    // follows.
    auto& d = info.desc;
    if (d.size() >= 2 && d.front() == '|' && d.back() == '|') d = d.substr(1, d.size() - 2);
    if (d.size() >= 2 && d.front() == '[' && d.back() == ']') d = d.substr(1, d.size() - 2);
    if (!d.empty() && d.front() == '"') d.erase(0, 1);
    if (!info.desc.empty() && !info.creators.empty()) break;
    if (end >= content.size()) break;
  }
  for (auto& c : info.creators) {
    if (!c.empty() && c.front() == '"') c.erase(0, 1);
  }
  if (info.desc.empty()) info.desc = "No description available.";
  return info;
}

// A read error is handed back in err with the description left empty; the default description
// comes from a file that was read but names none.
GQPInfo extractGQPInfo(const std::string& snapPath, const std::string& title) {
  auto file = files::ReadBytesViaProvider(snapPath, title);
  if (!file) {
    GQPInfo info;
    info.err = std::unexpected(file.error());
    return info;
  }
  return ParseGQPInfo(file->Content);
}

// Keeps the latest pop-ups, dropping the oldest once there are more than kShownKept.
void FileCatalog::Note(const std::string& title, const std::string& message) {
  Shown.emplace_back(title, message);
  if (Shown.size() > kShownKept) Shown.erase(Shown.begin());
}

// Fills the panel for a folder whose name ends in .gqp, reading its description from the .lgo file
// of the same name inside: garden.gqp holds garden.lgo. Other entries, and lines outside the
// listing, fall through to the empty call below, which clears picture and text.
void FileCatalog::CheckSelectionThumb(int64_t line) {
  if (line >= 0 && line < static_cast<int64_t>(recs.size())) {
    const auto& rec = recs[static_cast<size_t>(line)];
    if (rec.Kind == files::FileType::DIRECTORY && rec.Name.ends_with(".gqp")) {
      const std::string folder = Collapse("/" + FolderText() + "/" + rec.Name);
      const std::string title = RemoveAll(rec.Name, ".gqp");
      GQPInfo info = extractGQPInfo(folder, title + ".lgo");
      // An unreadable main file leaves the description and creators empty, but the picture and
      // title are still shown.
      if (!info.err) info = GQPInfo{};
      ShowInfoGraphicAndText(folder + "/cover.png", folder + "/snapshots/snapshot.png", title,
                             info.desc, info.creators);
      return;
    }
  }
  ShowInfoGraphicAndText("", "", "", "", {});
}

void FileCatalog::ShowInfoGraphicAndText(const std::string& cover, const std::string& filename,
                                         const std::string& title, const std::string& desc,
                                         const std::vector<std::string>& creators) {
  if (!cover.empty() || !filename.empty()) {
    auto overlay = std::make_shared<settings::PositionableOverlay>();
    overlay->Width = 640;
    overlay->Height = 384;
    overlay->X = 1200;
    overlay->Y = 740;
    // The cover wins if it exists; otherwise the snapshot's path is set without a test that it is
    // there.
    overlay->Path = files::ExistsViaProvider(files::GetPath(cover), files::GetFilename(cover))
                        ? cover
                        : filename;
    settings::PositionOverlay.Set(std::move(overlay));
  } else {
    settings::PositionOverlay.Set(nullptr);
  }
  if (!Int) return;
  auto& t = apple2helpers::TEXT(*Int);
  // The panel draws on the same text layer as the listing, so colours, font and cursor are saved
  // here and put back at the end.
  const uint64_t fg = t.FGColor.load(), bg = t.BGColor.load(), shade = t.Shade.load();
  const auto size = t.Font.load();
  const int64_t cx = t.CX.load(), cy = t.CY.load();
  t.BGColor = 0;
  t.FGColor = 15;
  // The window is moved to the right half before the clear, or the clear would wipe the listing.
  t.SetWindow(50, 0, 99, 47);
  t.ClearScreenWindow();
  t.Font = types::W_NORMAL_H_NORMAL;
  const int64_t a = txtOut(54, 42, 24, t, title, false);
  t.Font = types::W_HALF_H_NORMAL;
  t.FGColor = 13;
  int64_t sl = txtOut(54, 42, a + 2, t, desc, true);
  if (!creators.empty()) {
    t.FGColor = 7;
    std::string line = "Creators: ";
    for (size_t i = 0; i < creators.size(); ++i) line += (i ? ", " : "") + creators[i];
    (void)txtOut(54, 42, sl + 2, t, line, true);
  }
  t.SetWindow(0, 0, 49, 47);
  t.FGColor = fg;
  t.BGColor = bg;
  t.Shade = shade;
  t.Font = size;
  t.GotoXY(cx, cy);
  (void)apple2helpers::TEXTLAYER(*Int);
}

// Shows a box for PopupHold and returns without reading a key, so keys typed meanwhile stay in the
// buffer. The message is split at \r\n, and its usual leading \r\n makes an empty line below the
// title: "\r\nOK." gives three lines.
void FileCatalog::InfoPopup(control::CoreEdit&, const std::string& title,
                            const std::string& message) {
  Note(title, message);
  if (!Int) return;
  RegisterStd(*Int);
  auto& t = apple2helpers::TEXT(*Int);
  PopupColours(t);
  std::string head = title;
  while (!head.empty() && (head.front() == '\r' || head.front() == '\n')) head.erase(0, 1);
  while (!head.empty() && (head.back() == '\r' || head.back() == '\n')) head.pop_back();
  std::vector<std::string> lines{head};
  size_t start = 0;
  while (true) {
    const size_t at = message.find("\r\n", start);
    lines.push_back(
        message.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 2;
  }
  t.HideCursor();
  t.DrawTextBoxAutoHalf(lines, true, true);
  apple2helpers::TextUseWindow(*Int, "std");
  Wait(PopupHold);
  t.ShowCursor();
}

// Returns the typed line. An editor of another type gives an empty string, which the callers treat
// as a cancelled question.
std::string FileCatalog::InputPopup(control::CoreEdit& e, const std::string& title,
                                    const std::string& message) {
  Note(title, message);
  RegisterStd(*Int);
  auto& t = apple2helpers::TEXT(*Int);
  PopupColours(t);
  apple2helpers::TextDrawBox(*Int, 7, 20, 25, 5, title, true, true);
  Int->PutStr(title + "\r\n");
  std::string line;
  if (auto* ce = dynamic_cast<CoreEdit*>(&e)) line = ce->GetCRTLine(message + ": ");
  apple2helpers::TextUseWindow(*Int, "std");
  return line;
}

// Waits until y or n is typed in either case and ignores other keys. An editor of another type
// counts as no.
bool FileCatalog::YesNoPopup(control::CoreEdit& e, const std::string& title,
                             const std::string& message) {
  Note(title, message);
  RegisterStd(*Int);
  auto& t = apple2helpers::TEXT(*Int);
  t.FGColor = settings::HighContrastUI.load() ? 0 : 4;
  t.BGColor = 15;
  apple2helpers::TextDrawBox(*Int, 5, 20, 40, 8, title, true, true);
  Int->PutStr(title + "\r\n");
  Int->PutStr(message);
  apple2helpers::TextUseWindow(*Int, "std");
  auto* ce = dynamic_cast<CoreEdit*>(&e);
  if (!ce) return false;
  while (true) {
    const uint32_t key = ce->GetCRTKey();
    if (key == 'y' || key == 'Y') return true;
    if (key == 'n' || key == 'N') return false;
    // A zero key from a dying VM counts as no, so that this loop cannot hold up the shutdown.
    if (key == 0 && Int->VM() && Int->VM()->IsDying()) return false;
  }
}

}  // namespace gq::editor
