// The document, its line format, the cursor steps, editing and the undo history.

#include <algorithm>

#include "core/editor/core_edit.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/settings/settings.h"

namespace gq::editor {

namespace {
bool HighContrast() { return settings::HighContrastUI.load(); }
}  // namespace

// ---- Lines ----

void CoreEdit::SetText(const std::string& text) {
  // Splits raw text into lines at CR, LF or CR LF. A rune that follows a 6 belongs to the line
  // whatever its value, so a break there does not split. Empty text leaves no lines, which is why
  // the typing methods add missing lines first.
  Content.clear();
  if (text.empty()) return;
  RuneString all;
  all.Append(text);
  std::vector<RuneString> lines;
  RuneString current;
  int32_t prev = ' ';
  for (int32_t ch : all.Runes) {
    if (ch == 10 && prev != 6) {
      // The LF of a CR LF pair adds no second line, because the CR has already closed it; LF CR,
      // though, gives two breaks.
      if (prev != 13) {
        lines.push_back(std::move(current));
        current = {};
      }
    } else if (ch == 13 && prev != 6) {
      lines.push_back(std::move(current));
      current = {};
    } else {
      current.Runes.push_back(ch);
    }
    prev = ch;
  }
  if (!current.Runes.empty()) lines.push_back(std::move(current));
  Content = TextLines(lines);
}

std::string CoreEdit::GetText() const {
  std::string out;
  for (size_t i = 0; i < Content.size(); ++i) {
    // The test is on the text so far and not on the index, so leading blank lines add nothing: "",
    // "b" gives "b", while "a", "", "b" keeps its blank line.
    if (!out.empty()) out += "\r\n";
    out += Content[i].String();
  }
  return out;
}

std::vector<RuneString> CoreEdit::GetRawContent() const {
  std::vector<RuneString> out;
  out.reserve(Content.size());
  for (int64_t i = 0; i < LineCount(); ++i) out.push_back(LineText(i));
  return out;
}

// Counts decoded characters, not stored runes, so the result can be compared with Column; a
// missing line counts as 0.
int64_t CoreEdit::GetLineLength(int64_t line) const {
  if (!LineExists(line)) return 0;
  return LineText(line).Length();
}

HRec CoreEdit::Decode(int64_t line) const {
  if (!LineExists(line)) return {};
  return ProcessHighlight(line, Content[static_cast<size_t>(line)]);
}

RuneString CoreEdit::LineText(int64_t line) const {
  if (!LineExists(line)) return {};
  if (UserProcessHighlight && UserDecodeKeepsText) return Content[static_cast<size_t>(line)];
  return Decode(line).Data;
}

// Counterpart of Decode. A line that does not exist is ignored, so callers have to add it first.
void CoreEdit::Store(int64_t line, const HRec& rec) {
  if (!LineExists(line)) return;
  Content.Set(static_cast<size_t>(line), Recombine(line, rec));
}

// Turns a stored line into characters and one attribute per character. An attribute holds the
// foreground in bits 0 to 3, the background in bits 4 to 7, inverse as 256 and the shade from bit
// 16. Codes add nothing to either list, so both stay equally long; the editing methods index them
// together and rely on that.
HRec CoreEdit::ProcessHighlight(int64_t line, const RuneString& text) const {
  if (UserProcessHighlight) return UserProcessHighlight(line, text);
  const bool hc = HighContrast();
  int32_t fg = BGColor * 16 + FGColor;
  int32_t bg = BGColor;
  int32_t inverse = 0;
  int32_t shade = 0;
  bool raw = false;
  HRec rec;
  rec.Data.Runes.reserve(text.Runes.size());
  rec.Colour.Runes.reserve(text.Runes.size());
  for (int32_t ch : text.Runes) {
    // The rune behind a 6 becomes the foreground part whole, even if it would otherwise be a code
    // or a line break.
    if (raw) {
      fg = ch;
      raw = false;
    } else if (ch == 6) {
      raw = true;
    } else if (ch >= 57600 && ch <= 57615) {
      // 57604 gives foreground 4. High contrast replaces whatever colour the line asks for with 0
      // on 15, without shade.
      fg = hc ? 0 : ch - 57600;
    } else if (ch >= 57616 && ch <= 57631) {
      bg = hc ? 15 : ch - 57616;
    } else if (ch >= 57632 && ch <= 57639) {
      shade = hc ? 0 : ch - 57632;
    } else if (ch == 57856) {
      inverse ^= 256;
    } else {
      rec.Data.Runes.push_back(ch);
      rec.Colour.Runes.push_back(fg | (bg * 16) | inverse | (shade * 65536));
    }
  }
  return rec;
}

// Writes a code just where an attribute differs from the one before, starting from 15 on 0, and
// ends by going back to that state. An x with attribute 4 becomes 57604, x, 57615, while text in
// 15 on 0 carries no codes.
RuneString CoreEdit::Recombine(int64_t line, const HRec& rec) const {
  if (UserRecombine) return UserRecombine(line, rec);
  int32_t fg = 15, bg = 0, shade = 0, inverse = 0;
  RuneString out;
  out.Runes.reserve(rec.Data.Runes.size());
  const size_t n = std::min(rec.Data.Runes.size(), rec.Colour.Runes.size());
  for (size_t i = 0; i < n; ++i) {
    const int32_t a = rec.Colour.Runes[i];
    if ((a & 15) != fg) {
      fg = a & 15;
      out.Runes.push_back(57600 + fg);
    }
    if (((a >> 4) & 15) != bg) {
      bg = (a >> 4) & 15;
      out.Runes.push_back(57616 + bg);
    }
    if (((a >> 16) & 7) != shade) {
      shade = (a >> 16) & 7;
      out.Runes.push_back(57632 + shade);
    }
    if ((a & 256) != inverse) {
      inverse = a & 256;
      out.Runes.push_back(57856);
    }
    out.Runes.push_back(rec.Data.Runes[i]);
  }
  if (inverse != 0) out.Runes.push_back(57856);
  if (fg != 15) out.Runes.push_back(57615);
  if (bg != 0) out.Runes.push_back(57616);
  if (shade != 0) out.Runes.push_back(57632);
  return out;
}

// ---- Line operations ----

void CoreEdit::Empty() {
  Push();
  Content.clear();
  Content.push_back({});
}

void CoreEdit::InsertLine(int64_t n) {
  Push();
  const auto at = static_cast<size_t>(std::clamp<int64_t>(Line, 0, LineCount()));
  for (int64_t i = 0; i < n; ++i) Content.Insert(at, {});
}

void CoreEdit::InsertLineString(int64_t n, const std::string& text) {
  Push();
  RuneString line;
  line.Append(text);
  Content.Insert(static_cast<size_t>(std::clamp<int64_t>(n + 1, 0, LineCount())), std::move(line));
}

void CoreEdit::ClampCursorLine() {
  if (Line >= LineCount()) Line = std::max<int64_t>(0, LineCount() - 1);
  if (Voffset > Line) Voffset = Line;
}

void CoreEdit::DeleteCurrentLine() {
  Push();
  if (LineCount() <= 1) {
    Content.clear();
    Content.push_back({});
    return;
  }
  if (!LineExists(Line)) return;
  Content.Erase(static_cast<size_t>(Line));
  // A cursor left below the last line comes back onto it.
  ClampCursorLine();
}

void CoreEdit::CutLine() {
  if (!LineExists(Line)) return;
  // Deleting pulls the next line up to the same index, so repeated cuts without moving gather in
  // CutBuffer; a cut at another index starts afresh.
  if (Line != LastCutLine) CutBuffer.clear();
  CutBuffer.push_back(Content[static_cast<size_t>(Line)]);
  const int64_t at = Line;
  DeleteCurrentLine();
  LastCutLine = at;
}

// Opens as many blank lines at the cursor as CutBuffer holds, then fills them in order. The buffer
// is kept for another use.
void CoreEdit::UncutLines() {
  Push();
  InsertLine(static_cast<int64_t>(CutBuffer.size()));
  for (size_t i = 0; i < CutBuffer.size(); ++i) {
    const int64_t at = Line + static_cast<int64_t>(i);
    if (LineExists(at)) Content.Set(static_cast<size_t>(at), CutBuffer[i]);
  }
  // No line has index -1, so the next cut empties the buffer first.
  LastCutLine = -1;
}

// ---- Cursor steps ----

bool CoreEdit::CursorLeft() {
  // In scroll mode the window moves and the cursor is pinned to its left edge; otherwise the
  // cursor moves and the window follows at the edge. The result tells whether the cursor moved,
  // and the loops further down depend on it to end.
  bool moved = false;
  if (CursorScrollWindow) {
    if (Hoffset > 0) --Hoffset;
    moved = Column != Hoffset;
    Column = Hoffset;
    return moved;
  }
  if (Column > 0) {
    --Column;
    moved = true;
    if (Column < Hoffset) --Hoffset;
  }
  CheckSel();
  return moved;
}

bool CoreEdit::CursorRight() {
  bool moved = false;
  if (CursorScrollWindow) {
    if (Hoffset < kMaxColumn + 1 - Width) ++Hoffset;
    moved = Column != Hoffset;
    Column = Hoffset;
    return moved;
  }
  // The limit is kMaxColumn and not the line length: the cursor may stand beyond the text, and
  // PadTo fills the gap when something is typed.
  if (Column < kMaxColumn) {
    ++Column;
    moved = true;
    if (Column >= Hoffset + Width) ++Hoffset;
  }
  CheckSel();
  return moved;
}

bool CoreEdit::CursorUp() {
  bool moved = false;
  if (CursorScrollWindow) {
    if (Voffset > 0) --Voffset;
    moved = Line != Voffset;
    Line = Voffset;
    return moved;
  }
  if (Line > 0) {
    --Line;
    moved = true;
    if (Line < Voffset) --Voffset;
  }
  CheckSel();
  return moved;
}

bool CoreEdit::CursorDown() {
  bool moved = false;
  if (CursorScrollWindow) {
    if (Voffset < LineCount() - Height) ++Voffset;
    moved = Line != Voffset;
    Line = Voffset;
    return moved;
  }
  if (Line + 1 < LineCount()) {
    ++Line;
    moved = true;
    if (Line >= Voffset + Height) ++Voffset;
  }
  CheckSel();
  return moved;
}

void CoreEdit::CheckSel() {
  if (!SelMode) return;
  SelEndCol = Column;
  SelEndLine = Line;
}

void CoreEdit::CursorHome() {
  while (Column > 0 && CursorLeft()) {
  }
  CheckSel();
}

void CoreEdit::CursorEnd() {
  const int64_t end = GetLineLength(Line);
  while (Column < end && CursorRight()) {
  }
  CheckSel();
}

void CoreEdit::CursorPageUp() {
  for (int64_t i = 0; i < Height / 2; ++i) {
    if (!CursorUp()) break;
  }
  CheckSel();
}

void CoreEdit::CursorPageDown() {
  for (int64_t i = 0; i < Height / 2; ++i) {
    if (!CursorDown()) break;
  }
  CheckSel();
}

void CoreEdit::GotoLine(int64_t target) {
  target = std::min(target, LineCount() - 1);
  while (Line < target && CursorDown()) {
  }
  while (Line > target && CursorUp()) {
  }
}

void CoreEdit::GotoColumn(int64_t target) {
  target = std::min(target, GetLineLength(Line));
  while (Column < target && CursorRight()) {
  }
  while (Column > target && CursorLeft()) {
  }
}

bool CoreEdit::WordRight() {
  const RuneString data = LineText(Line);
  const int64_t n = data.Length();
  if (n == 0 || Column >= n) return false;
  // Skips spaces, then the word, and stops just behind it: in "ab  cd ef" column 0 goes to 2 and
  // then to 6.
  int64_t i = Column;
  while (i < n && data.Runes[static_cast<size_t>(i)] == ' ') ++i;
  while (i < n && data.Runes[static_cast<size_t>(i)] != ' ') ++i;
  while (Column < i && CursorRight()) {
  }
  return true;
}

bool CoreEdit::WordLeft() {
  const RuneString data = LineText(Line);
  const int64_t n = data.Length();
  if (n == 0 || Column - 1 >= n) {
    CursorHome();
    return false;
  }
  // Starts left of the cursor, so that a cursor at the start of a word goes to the word before.
  // The scan ends on the space before the word, hence i + 1: in "ab  cd ef" column 6 goes to 4.
  int64_t i = Column - 1;
  while (i > 0 && data.Runes[static_cast<size_t>(i)] == ' ') --i;
  while (i > 0 && data.Runes[static_cast<size_t>(i)] != ' ') --i;
  const int64_t target = i <= 0 ? 0 : i + 1;
  while (Column > target && CursorLeft()) {
  }
  return true;
}

// ---- Editing ----

int64_t CoreEdit::InsertAttribute() const {
  // Packs the insert colours in the layout ProcessHighlight produces. Inverse goes in unshifted,
  // so it has to be 0 or 256.
  return (InsBGColor * 16) | InsFGColor | Inverse | (Shade * 65536);
}

namespace {
void PadTo(HRec& rec, int64_t column, int32_t attribute) {
  while (rec.Data.Length() < column) {
    rec.Data.Runes.push_back(' ');
    rec.Colour.Runes.push_back(attribute);
  }
}
}  // namespace

void CoreEdit::CursorInsertChar(int32_t ch) {
  if (!Mutable) return;
  // Typing replaces an ordinary selection. It is deleted before the line is decoded, as the
  // deletion may change that line.
  if (SelMode && !SelRect) {
    DelSelection();
    SelMode = false;
  }
  while (!LineExists(Line)) Content.push_back({});
  HRec rec = Decode(Line);
  const auto attribute = static_cast<int32_t>(InsertAttribute());
  Changed = true;
  // Taken after missing lines are added and before Store, so Undo goes back to the old text on
  // lines that exist.
  Push();
  if (Column >= rec.Data.Length()) {
    // The gap is filled in 15 on 0, not in the insert colours: z typed at column 4 of "ab" gives
    // "ab  z".
    PadTo(rec, Column, static_cast<int32_t>(15 | Inverse | (Shade * 65536)));
    rec.Data.Runes.push_back(ch);
    rec.Colour.Runes.push_back(attribute);
  } else {
    rec.Data.Runes.insert(rec.Data.Runes.begin() + Column, ch);
    rec.Colour.Runes.insert(rec.Colour.Runes.begin() + Column, attribute);
  }
  Store(Line, rec);
  CursorRight();
}

void CoreEdit::CursorOverwriteChar(int32_t ch) {
  if (!Mutable) return;
  while (!LineExists(Line)) Content.push_back({});
  HRec rec = Decode(Line);
  const auto attribute = static_cast<int32_t>(InsertAttribute());
  Changed = true;
  Push();
  if (Column < rec.Data.Length()) {
    rec.Data.Runes[static_cast<size_t>(Column)] = ch;
    rec.Colour.Runes[static_cast<size_t>(Column)] = attribute;
  } else {
    PadTo(rec, Column, static_cast<int32_t>(15 | Inverse | (Shade * 65536)));
    rec.Data.Runes.push_back(ch);
    rec.Colour.Runes.push_back(attribute);
  }
  Store(Line, rec);
  CursorRight();
}

void CoreEdit::CursorBackspace() {
  if (!Mutable || !LineExists(Line)) return;
  HRec rec = Decode(Line);
  if (Column > 0) {
    // Beyond the text there is no character to remove and just the cursor moves; with Column equal
    // to the length the last character goes.
    if (Column <= rec.Data.Length()) {
      Push();
      rec.Data.Runes.erase(rec.Data.Runes.begin() + (Column - 1));
      rec.Colour.Runes.erase(rec.Colour.Runes.begin() + (Column - 1));
      Store(Line, rec);
    }
    CursorLeft();
    if (!CursorScrollWindow) CheckSel();
    Changed = true;
    return;
  }
  if (Line == 0) return;
  Push();
  // At column 0 the line is joined to the one above: "ab" and "cd" become "abcd" with the cursor
  // at column 2, the old length of the upper line.
  HRec above = Decode(Line - 1);
  const int64_t oldLength = above.Data.Length();
  above.Data.AppendRunes(rec.Data);
  above.Colour.AppendRunes(rec.Colour);
  Store(Line - 1, above);
  const int64_t former = Line;
  CursorUp();
  while (Column < oldLength && CursorRight()) {
  }
  Content.Erase(static_cast<size_t>(former));
  if (Int != nullptr) apple2helpers::Clearscreen(*Int);
  Changed = true;
}

void CoreEdit::CursorCarriageReturn() {
  if (!Mutable) return;
  while (!LineExists(Line)) Content.push_back({});
  // One snapshot before the change, so Undo gives back the unsplit line.
  Push();
  HRec rec = Decode(Line);
  const int64_t indent = std::max<int64_t>(0, GetIndentLevel(Line, rec.Data));
  // The new line must exist before Store(Line + 1) below, which ignores missing lines.
  Content.Insert(static_cast<size_t>(Line + 1), {});
  if (Column < rec.Data.Length()) {
    HRec rest;
    if (AutoIndent) {
      const auto a = static_cast<int32_t>(BGColor * 16 + FGColor);
      PadTo(rest, indent, a);
    }
    rest.Data.Runes.insert(rest.Data.Runes.end(), rec.Data.Runes.begin() + Column,
                           rec.Data.Runes.end());
    rest.Colour.Runes.insert(rest.Colour.Runes.end(), rec.Colour.Runes.begin() + Column,
                             rec.Colour.Runes.end());
    rec.Data.Runes.resize(static_cast<size_t>(Column));
    rec.Colour.Runes.resize(static_cast<size_t>(Column));
    Store(Line, rec);
    Store(Line + 1, rest);
    if (Column == 0 && Int != nullptr) apple2helpers::Clearscreen(*Int);
  } else if (UserEOLFunc && !Pasting) {
    UserEOLFunc(*this, Line);
  }
  if (AutoIndent && UserUpdateIndent) UserUpdateIndent();
  CursorDown();
  CursorHome();
  if (AutoIndent) {
    // On a blank new line the cursor just stands beyond the text, and padding follows with the
    // first character typed.
    for (int64_t i = 0; i < indent; ++i) {
      if (!CursorRight()) break;
    }
  }
  Changed = true;
}

int64_t CoreEdit::GetIndentLevel(int64_t line, const RuneString& chars) const {
  if (UserIndent) return UserIndent(line, chars);
  const int64_t n = chars.Length();
  for (int64_t i = 0; i < n; ++i) {
    if (chars.Runes[static_cast<size_t>(i)] != ' ') return i;
  }
  // With nothing but spaces the index of the last one is returned: three spaces give 2.
  return n == 0 ? 0 : n - 1;
}

// ---- Undo history ----

EditorLineChange CoreEdit::NewEditorCopy() const {
  return EditorLineChange{Content, Line, Column, Hoffset, Voffset};
}

// Called before a change, so an entry is the state an edit started from. Entries from UndoPointer
// on are dropped first, which ends the redo path once the user edits again.
void CoreEdit::Push() {
  if (UndoIgnore) return;
  UndoBuffer.resize(static_cast<size_t>(
      std::clamp<int64_t>(UndoPointer, 0, static_cast<int64_t>(UndoBuffer.size()))));
  UndoBuffer.push_back(NewEditorCopy());
  // At least one entry is kept even when the setting is 0 or less; above the limit the oldest go
  // first.
  const int64_t limit = std::max<int64_t>(1, settings::EditUndoLimit.load());
  if (static_cast<int64_t>(UndoBuffer.size()) > limit) {
    UndoBuffer.erase(UndoBuffer.begin(),
                     UndoBuffer.begin() + (static_cast<int64_t>(UndoBuffer.size()) - limit));
  }
  UndoPointer = static_cast<int64_t>(UndoBuffer.size());
}

void CoreEdit::Restore(const EditorLineChange& snap) {
  Content = snap.Lines;
  Line = snap.Line;
  Column = snap.Column;
  Voffset = snap.Voffset;
  Hoffset = snap.Hoffset;
}

// Unlike Undo it removes the entry, so Redo cannot come back to it.
void CoreEdit::Pop() {
  if (UndoBuffer.empty()) return;
  EditorLineChange snap = std::move(UndoBuffer.back());
  UndoBuffer.pop_back();
  Restore(snap);
  UndoPointer = static_cast<int64_t>(UndoBuffer.size());
}

void CoreEdit::Undo() {
  if (UndoPointer <= 0 || UndoBuffer.empty()) return;
  // UndoPointer equals the size after an edit, so the first step lands on the last entry.
  --UndoPointer;
  Restore(UndoBuffer[static_cast<size_t>(UndoPointer)]);
}

void CoreEdit::Redo() {
  if (UndoPointer + 1 >= static_cast<int64_t>(UndoBuffer.size())) return;
  ++UndoPointer;
  Restore(UndoBuffer[static_cast<size_t>(UndoPointer)]);
}

}  // namespace gq::editor
