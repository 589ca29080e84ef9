// Selection, the system clipboard and search.

#include <re2/re2.h>
#include <unicase.h>

#include <algorithm>

#include "core/editor/core_edit.h"
#include "core/interpreter/clipboard.h"
#include "core/settings/settings.h"
#include "utils/strings.h"

namespace gq::editor {

namespace {

// A zero-based position in the document. Column indexes the characters of the decoded line, the
// same index that is used for its colours.
struct Point {
  int64_t Line;
  int64_t Column;
};

// (first, last) of the selection in document order.
std::pair<Point, Point> Ordered(const CoreEdit& e) {
  const Point anchor{e.SelStartLine, e.SelStartCol};
  const Point end{e.SelEndLine, e.SelEndCol};
  // Lines are compared first and columns only break a tie. A drag from (2, 5) back to (0, 3) is
  // therefore returned as (0, 3), (2, 5).
  if ((end.Line == anchor.Line && end.Column < anchor.Column) || end.Line < anchor.Line) {
    return {end, anchor};
  }
  return {anchor, end};
}

// Folds case for searching. Pure ASCII is handled in place and anything else goes through
// libunistring; if that fails, the text comes back with its case unchanged, so a search still runs
// but compares exactly.
RuneString Lower(const RuneString& text) {
  if (text.Runes.empty()) return {};
  // ASCII needs no table.
  if (std::all_of(text.Runes.begin(), text.Runes.end(),
                  [](int32_t c) { return c >= 0 && c < 128; })) {
    RuneString out = text;
    for (auto& c : out.Runes) c = (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return out;
  }
  std::vector<uint32_t> in(text.Runes.begin(), text.Runes.end());
  size_t n = 0;
  // The null language and normalisation arguments ask for the language-independent mapping without
  // normalising. With a null buffer the function allocates the result itself, and this function
  // then owns it and must free it.
  uint32_t* out = u32_tolower(in.data(), in.size(), nullptr, nullptr, nullptr, &n);
  RuneString result;
  if (out == nullptr) return text;
  result.Runes.assign(out, out + n);
  free(out);  // NOLINT(cppcoreguidelines-no-malloc): libunistring allocates with malloc
  return result;
}

// Index of needle in hay from start, or -1.
int64_t Find(const RuneString& hay, const RuneString& needle, int64_t start) {
  // An empty needle would match at every position, so it is refused. A start equal to the length
  // is allowed and finds nothing, which ReplaceAll relies on when a replacement ends its line.
  if (needle.Runes.empty() || start < 0 || start > hay.Length()) return -1;
  auto it = std::search(hay.Runes.begin() + start, hay.Runes.end(), needle.Runes.begin(),
                        needle.Runes.end());
  if (it == hay.Runes.end()) return -1;
  return it - hay.Runes.begin();
}

}  // namespace

// Both ends start at the cursor, and since ends are inclusive a new selection already covers one
// character. The shape is fixed here from Overwrite, so switching that mode later does not turn a
// stream into a rectangle. Switching off leaves the end positions as they were.
void CoreEdit::SelectMode(bool on) {
  SelMode = on;
  if (!on) return;
  SelStartCol = SelEndCol = Column;
  SelStartLine = SelEndLine = Line;
  SelRect = Overwrite;
}

// Tells whether a character is selected, with both ends included. The column is not checked
// against the line's length, so positions past the end of a line can count as selected;
// CopySelection and the insert-mode part of DelSelection only ask about characters that exist.
bool CoreEdit::InSelection(int64_t l, int64_t c) const {
  if (!SelMode) return false;
  const auto [first, last] = Ordered(*this);
  if (SelRect) {
    // The column range is applied to each line exactly as ordered by position. Going from (0, 5)
    // to (2, 3) gives the range 5 to 3, which holds no column.
    return l >= first.Line && l <= last.Line && c >= first.Column && c <= last.Column;
  }
  // A stream covers inner lines whole, the first line from its column onwards and the last line up
  // to its column. When it starts and ends on one line, both limits apply together.
  if (l > first.Line && l < last.Line) return true;
  if (l == first.Line && l == last.Line) return c >= first.Column && c <= last.Column;
  if (l == first.Line) return c >= first.Column;
  if (l == last.Line) return c <= last.Column;
  return false;
}

void CoreEdit::CopySelection() {
  if (!SelMode) return;
  const auto [first, last] = Ordered(*this);
  CutBuffer.clear();
  std::string text;
  const int64_t limit = settings::ClipboardLimit.load();
  // The end of the selection may lie below the last line, so the loop also stops where the
  // document does.
  for (int64_t l = first.Line; l <= last.Line && LineExists(l); ++l) {
    const HRec rec = Decode(l);
    HRec piece;
    for (int64_t c = 0; c < rec.Data.Length(); ++c) {
      if (!InSelection(l, c)) continue;
      piece.Data.Runes.push_back(rec.Data.Runes[static_cast<size_t>(c)]);
      piece.Colour.Runes.push_back(rec.Colour.Runes[static_cast<size_t>(c)]);
    }
    RuneString stored = Recombine(l, piece);
    // The break is added only once there is text. Empty pieces at the start thus add no breaks,
    // though each still gets its entry in CutBuffer, while an empty line after some text keeps its
    // break.
    if (!text.empty()) text += '\n';
    text += stored.String();
    CutBuffer.push_back(std::move(stored));
  }
  // A copy larger than the clipboard's limit is kept in the cut buffer only.
  if (!text.empty() && static_cast<int64_t>(text.size()) <= limit) {
    (void)interpreter::WriteClipboard(text);
  }
}

// Removes the selected text. One Push records the state beforehand and UndoIgnore stays set during
// the nested edits, so a single Undo restores everything. In overwrite mode the characters are
// blanked and nothing moves; in insert mode they are cut out and the two ends are joined.
void CoreEdit::DelSelection() {
  if (!SelMode) return;
  Push();
  UndoIgnore = true;
  const auto [first, last] = Ordered(*this);
  if (Overwrite) {
    for (int64_t l = first.Line; l <= last.Line && LineExists(l); ++l) {
      for (int64_t c = first.Column; c <= last.Column && c <= kMaxColumn; ++c) {
        // The cursor is set again for every cell, so the loop does not depend on where
        // CursorOverwriteChar leaves it.
        Line = l;
        Column = c;
        CursorOverwriteChar(' ');
      }
    }
  } else {
    // This pass only shortens lines and removes none, so the line numbers InSelection works with
    // stay valid. With "abcdef", "123", "uvwxyz" and a stream from (0, 2) to (2, 2) it leaves
    // "ab", "" and "xyz".
    for (int64_t l = first.Line; l <= last.Line && LineExists(l); ++l) {
      const HRec rec = Decode(l);
      HRec kept;
      for (int64_t c = 0; c < rec.Data.Length(); ++c) {
        if (InSelection(l, c)) continue;
        kept.Data.Runes.push_back(rec.Data.Runes[static_cast<size_t>(c)]);
        kept.Colour.Runes.push_back(rec.Colour.Runes[static_cast<size_t>(c)]);
      }
      Store(l, kept);
    }
    for (int64_t l = std::min(last.Line, LineCount()) - 1; l > first.Line; --l) {
      Line = l;
      DeleteCurrentLine();
    }
    // A backspace at column 0 joins the remaining last line to the first, giving "abxyz". The
    // check covers a selection that ran past the end of the document and left nothing to join.
    // Mutable is raised for this one call and then put back.
    if (first.Line != last.Line && LineExists(first.Line + 1)) {
      Line = first.Line + 1;
      Column = 0;
      const bool wasMutable = Mutable;
      Mutable = true;
      CursorBackspace();
      Mutable = wasMutable;
    }
  }
  Line = std::min(first.Line, std::max<int64_t>(0, LineCount() - 1));
  Column = first.Column;
  UndoIgnore = false;
}

// A failed read and a text over the limit both give an empty string, so callers simply insert
// nothing. The limit is in bytes, and a text that exceeds it is refused whole, not shortened.
std::string CoreEdit::ReadClipboardCapped() {
  auto text = interpreter::ReadClipboard();
  if (!text || static_cast<int64_t>(text->size()) > settings::ClipboardLimit.load()) return {};
  return *text;
}

namespace {
// The clipboard's text split into lines at CR LF, CR and LF, quotes made plain.
std::vector<RuneString> PasteLines(const std::string& raw) {
  std::string text = utils::SanitiseString(raw);
  // Starting with one line means that n breaks give n + 1 lines: "x\r\ny\n" becomes "x", "y" and
  // an empty line, which is what puts the cursor on a new line after the paste.
  std::vector<RuneString> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '\r' || ch == '\n') {
      if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
      continue;
    }
    // Gather bytes up to the next break and decode them at once.
    size_t end = text.find_first_of("\r\n", i);
    if (end == std::string::npos) end = text.size();
    lines.back().Append(std::string_view(text).substr(i, end - i));
    // The loop's own increment then lands on the break itself. The character at i is not a break,
    // so end is greater than i and the subtraction cannot wrap.
    i = end - 1;
  }
  return lines;
}
}  // namespace

// Inserts the clipboard as plain text in the current insert colour. It works on decoded lines
// directly instead of typing each character, then works out the final cursor position from the
// lengths of the pieces.
void CoreEdit::Paste() {
  Push();
  UndoIgnore = true;
  const int64_t fg = InsFGColor, bg = InsBGColor, shade = Shade;
  const std::string raw = ReadClipboardCapped();
  std::vector<RuneString> pieces = raw.empty() ? std::vector<RuneString>{} : PasteLines(raw);
  // One empty piece means there is nothing to insert. A lone line break gives two empty pieces and
  // is pasted.
  if (!pieces.empty() && !(pieces.size() == 1 && pieces[0].Runes.empty())) {
    Pasting = true;
    while (!LineExists(Line)) Content.push_back({});
    const int64_t startLine = Line;
    const int64_t startColumn = Column;
    // Only the lines the paste touches are rebuilt; every other line keeps its colours.
    const int32_t attribute = static_cast<int32_t>(InsertAttribute());
    if (!Overwrite) {
      HRec rec = Decode(Line);
      // A cursor beyond the end of the line is treated as standing at its end. The tail has to be
      // copied before the resize below throws it away.
      const auto cut = static_cast<size_t>(std::min<int64_t>(Column, rec.Data.Length()));
      HRec tail;
      tail.Data.Runes.assign(rec.Data.Runes.begin() + static_cast<std::ptrdiff_t>(cut),
                             rec.Data.Runes.end());
      tail.Colour.Runes.assign(rec.Colour.Runes.begin() + static_cast<std::ptrdiff_t>(cut),
                               rec.Colour.Runes.end());
      rec.Data.Runes.resize(cut);
      rec.Colour.Runes.resize(cut);
      std::vector<HRec> out;
      for (size_t i = 0; i < pieces.size(); ++i) {
        // The reference is good for this pass only, since the next emplace_back may move the
        // vector's elements.
        HRec& target = i == 0 ? rec : out.emplace_back();
        target.Data.AppendRunes(pieces[i]);
        target.Colour.Runes.insert(target.Colour.Runes.end(), pieces[i].Runes.size(), attribute);
      }
      // The tail follows the last piece, or goes back onto the original line if there was just
      // one. Pasting "x", "y", "" into "ab" at column 1 gives "ax", "y" and "b".
      HRec& lastRec = out.empty() ? rec : out.back();
      lastRec.Data.AppendRunes(tail.Data);
      lastRec.Colour.AppendRunes(tail.Colour);
      Store(Line, rec);
      for (size_t i = 0; i < out.size(); ++i) {
        const auto at = static_cast<size_t>(Line + 1 + static_cast<int64_t>(i));
        // An empty line is inserted first so that Store has a place to write to. Each index is one
        // higher than the last, which keeps the pieces in order.
        Content.Insert(at, {});
        Store(static_cast<int64_t>(at), out[i]);
      }
    } else {
      int64_t l = Line;
      int64_t c = std::min<int64_t>(Column, GetLineLength(Line));
      for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
          // The line break overwrites nothing: it moves on to the start of the next line.
          ++l;
          c = 0;
          if (!LineExists(l)) Content.push_back({});
        }
        HRec rec = Decode(l);
        for (int32_t ch : pieces[i].Runes) {
          // Characters replace what is there and, once past the end, extend the line: "XY" over
          // "abcd" from column 1 gives "aXYd". Text and colour grow together, so they stay the
          // same length.
          if (c < rec.Data.Length()) {
            rec.Data.Runes[static_cast<size_t>(c)] = ch;
            rec.Colour.Runes[static_cast<size_t>(c)] = attribute;
          } else {
            rec.Data.Runes.push_back(ch);
            rec.Colour.Runes.push_back(attribute);
          }
          ++c;
        }
        Store(l, rec);
      }
    }
    int64_t line = startLine;
    int64_t column = startColumn;
    for (size_t i = 0; i < pieces.size(); ++i) {
      if (i > 0) {
        ++line;
        column = 0;
      }
      column += pieces[i].Length();
    }
    GotoLine(line);
    GotoColumn(std::min(column, kMaxColumn));
    Line = std::min(line, LineCount() - 1);
    Column = std::min(column, kMaxColumn);
    Pasting = false;
  }
  InsFGColor = fg;
  InsBGColor = bg;
  Shade = shade;
  UndoIgnore = false;
}

// Pastes text with its colour codes honoured. Each piece is decoded by ProcessHighlight and typed
// through the cursor methods, with the insert colours set anew for every character; that is why
// they are saved first and restored at the end.
void CoreEdit::PasteFancy() {
  Push();
  UndoIgnore = true;
  const int64_t fg = InsFGColor, bg = InsBGColor, shade = Shade;
  const std::string raw = ReadClipboardCapped();
  if (!raw.empty()) {
    const std::vector<RuneString> pieces = PasteLines(raw);
    const int64_t startLine = Line;
    const int64_t startColumn = Column;
    Pasting = true;
    for (size_t i = 0; i < pieces.size(); ++i) {
      // In overwrite mode each piece starts at the original column, so the text is laid down as a
      // block. Paste goes to column 0 instead.
      if (Overwrite) Column = startColumn;
      const HRec rec = ProcessHighlight(static_cast<int64_t>(i), pieces[i]);
      for (size_t k = 0; k < rec.Data.Runes.size(); ++k) {
        const int32_t a = rec.Colour.Runes[k];
        // The attribute holds the foreground in bits 0 to 3, the background in bits 4 to 7 and the
        // shade in bits 16 to 18. For example, 0x2003F gives foreground 15, background 3 and shade
        // 2.
        InsFGColor = a & 15;
        InsBGColor = (a >> 4) & 15;
        Shade = (a >> 16) & 7;
        if (Overwrite) {
          CursorOverwriteChar(rec.Data.Runes[k]);
        } else {
          CursorInsertChar(rec.Data.Runes[k]);
        }
      }
      const bool lastPiece = i + 1 == pieces.size();
      if (!Overwrite) {
        if (!lastPiece) CursorCarriageReturn();
      } else {
        // Unless this is the last piece, the line below must exist before CursorDown can move to
        // it, so the document is extended first.
        const int64_t want = startLine + static_cast<int64_t>(i) + (lastPiece ? 0 : 1);
        while (LineCount() <= want) Content.push_back({});
        if (!lastPiece) CursorDown();
      }
    }
    Pasting = false;
  }
  InsFGColor = fg;
  InsBGColor = bg;
  Shade = shade;
  UndoIgnore = false;
}

// Joins all lines with the given break and returns the cursor's offset in that text, counted in
// characters. With lines "ab" and "cd", a one-character break and the cursor at (1, 1), the offset
// is 2 + 1 + 1 = 4. A column past the line's end counts as its end, and a cursor below the last
// line as the end of the text.
std::pair<RuneString, int64_t> CoreEdit::RawTextPos(const RuneString& lineBreak) const {
  RuneString all;
  int64_t offset = 0;
  for (int64_t l = 0; l < LineCount(); ++l) {
    if (l > 0) all.AppendRunes(lineBreak);
    const RuneString data = LineText(l);
    if (l == Line) offset = all.Length() + std::min<int64_t>(Column, data.Length());
    all.AppendRunes(data);
  }
  if (Line >= LineCount()) offset = all.Length();
  return {all, offset};
}

// Finds the next match after the cursor, ignoring case, and returns its position without moving
// there. An empty term repeats the last search. Matches lie within one line, the search does not
// wrap, and (-1, -1) means nothing was found.
std::pair<int64_t, int64_t> CoreEdit::SearchForward(const std::string& term) {
  if (!term.empty()) SearchTerm = term;
  if (SearchTerm.empty()) return {-1, -1};
  RuneString needle;
  needle.Append(SearchTerm);
  needle = Lower(needle);
  int64_t line = Line;
  // Starting one past the cursor lets a repeated search leave the match it is standing on.
  int64_t start = Column + 1;
  if (start >= GetLineLength(line)) {
    ++line;
    start = 0;
  }
  for (; line < LineCount(); ++line, start = 0) {
    const RuneString hay = Lower(LineText(line));
    const int64_t at = Find(hay, needle, start);
    if (at >= 0) return {line, at};
  }
  return {-1, -1};
}

void CoreEdit::ReplaceAll(const std::string& oldText, const std::string& newText) {
  Push();
  RuneString needle;
  needle.Append(oldText);
  const RuneString lowered = Lower(needle);
  RuneString replacement;
  replacement.Append(newText);
  if (needle.Runes.empty()) return;
  // A later SearchForward with an empty term will look for the replaced text.
  SearchTerm = oldText;
  // The scan goes on after each inserted text, so it ends even when the new text holds the old.
  int64_t line = 0;
  int64_t column = 0;
  while (line < LineCount()) {
    HRec rec = Decode(line);
    const int64_t at = Find(Lower(rec.Data), lowered, column);
    if (at < 0) {
      ++line;
      column = 0;
      continue;
    }
    // The new text takes the colour of the character before it. FGColor remains when the match
    // makes up the whole line.
    int32_t attribute = static_cast<int32_t>(FGColor);
    if (at > 0) {
      attribute = rec.Colour.Runes[static_cast<size_t>(at - 1)];
    } else if (at + needle.Length() < rec.Data.Length()) {
      attribute = rec.Colour.Runes.back();
    }
    const auto from = rec.Data.Runes.begin() + at;
    rec.Data.Runes.erase(from, from + needle.Length());
    rec.Colour.Runes.erase(rec.Colour.Runes.begin() + at,
                           rec.Colour.Runes.begin() + at + needle.Length());
    rec.Data.Runes.insert(rec.Data.Runes.begin() + at, replacement.Runes.begin(),
                          replacement.Runes.end());
    rec.Colour.Runes.insert(rec.Colour.Runes.begin() + at, replacement.Runes.size(), attribute);
    Store(line, rec);
    // Replacing "ab" by "abab" in "ab xab" matches at 0 and goes on from 4, then matches at 6 and
    // goes on from 10, the end of the line, where Find returns -1.
    column = at + replacement.Length();
  }
  Line = 0;
  Column = 0;
  Voffset = 0;
  Hoffset = 0;
}

bool CoreEdit::FindNextPrefix(const RuneString& prefix) {
  // A single character looks below the current line, so repeating it steps through the matches. A
  // longer prefix includes the current line, which may still match as the prefix grows.
  const int64_t from = prefix.Length() == 1 ? Line + 1 : Line;
  for (int64_t l = std::max<int64_t>(0, from); l < LineCount(); ++l) {
    if (LineText(l).HasPrefix(prefix)) {
      while (Line < l && CursorDown()) {
      }
      return true;
    }
  }
  return false;
}

// Moves down to the next line that has the same character at the given index, with ASCII case
// ignored. Lines too short to have that index are passed over, and the cursor stays put if none
// matches.
void CoreEdit::FindNextStart(int64_t index, int32_t ch) {
  auto upper = [](int32_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
  if (index < 0) return;
  for (int64_t l = Line + 1; l < LineCount(); ++l) {
    const RuneString data = LineText(l);
    if (data.Length() > index && upper(data.Runes[static_cast<size_t>(index)]) == upper(ch)) {
      while (Line < l && CursorDown()) {
      }
      return;
    }
  }
}

// Counts the lines above the cursor that match the pattern anywhere, leaving out the cursor's own
// line. An invalid pattern counts as 0, and Quiet keeps RE2 from logging it.
int64_t CoreEdit::CountLinesToTop(const std::string& pattern) const {
  RE2 re(pattern, RE2::Quiet);
  if (!re.ok()) return 0;
  int64_t count = 0;
  for (int64_t l = std::min(Line, LineCount()) - 1; l >= 0; --l) {
    if (RE2::PartialMatch(LineText(l).String(), re)) ++count;
  }
  return count;
}

}  // namespace gq::editor
