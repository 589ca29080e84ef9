/*
 * Colours Logo source, works out its indentation and adds closing lines, through callbacks that
 * Install puts on the edit. Colouring and indenting both walk a line with the driver's lexer, from
 * one match's end to the next, and stop where nothing matches. A colour comes from the token's
 * label or, for words, from the procedures, commands and functions the driver knows. Indenting
 * reduces each line to a cached Shape, a level change with an optional reset, and adds these up
 * from the top of the text.
 */
#include "core/dialect/logo/prims/edit/logo_highlight.h"

#include <algorithm>
#include <string_view>

#include "core/dialect/logo/exec/command_spec.h"
#include "core/dialect/logo/exec/driver_services.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/parcel/lexer.h"
#include "core/editor/core_edit.h"
#include "core/interfaces/dialecter.h"
#include "core/interfaces/interpretable.h"
#include "core/interfaces/tables.h"
#include "core/types/lower_case.h"

namespace gq::logo {

using control::HRec;
using runestring::RuneString;
using namespace std::string_view_literals;

namespace {

constexpr std::string_view kBlanks = " \t\r\n\v\f";

std::string Trim(std::string_view s) {
  const size_t from = s.find_first_not_of(kBlanks);
  if (from == std::string_view::npos) return {};
  return std::string(s.substr(from, s.find_last_not_of(kBlanks) + 1 - from));
}

int32_t LabelColour(std::string_view label) {
  if (label == "int"sv || label == "hex"sv || label == "float"sv) return 7;
  if (label == "addsub"sv || label == "muldiv"sv || label == "modops"sv ||
      label == "comparison"sv) {
    return 1;
  }
  if (label == "string"sv || label == "longstring"sv) return 13;
  if (label == "varref"sv) return 14;
  if (label == "comment"sv) return 5;
  return -1;  // a word: by the keyword table
}

bool IsWord(std::string_view label) { return label == "identifier"sv || label == "symbols"sv; }

}  // namespace

std::string spacesForIndentLevel(int64_t level) {
  return level <= 0 ? std::string() : std::string(static_cast<size_t>(2 * level), ' ');
}

// The leading spaces of the text. For text that is empty or all spaces the search gives npos, and
// min turns that into the whole length.
std::string indent(const std::string& text) {
  return text.substr(0, std::min(text.size(), text.find_first_not_of(' ')));
}

// Earlier tests win: a procedure takes 6 even where a command has the same name, then come the
// command table, the dialect's functions, and 15 for the rest.
int32_t LogoHighlighter::KeywordColour(const std::string& raw) {
  std::string word = types::LowerCase(raw);
  // Only the part after the last colon is looked up: a:b:fd is coloured as fd, and a word ending
  // in a colon is left with nothing and gets 15.
  if (auto colon = word.rfind(':'); colon != std::string::npos) word = word.substr(colon + 1);
  if (word.empty()) return 15;
  if (IsAnyProc(d_, word)) return 6;
  const auto& table = CommandTableOf(d_);
  if (auto it = table.find(word); it != table.end() && it->second) {
    static const std::unordered_map<std::string_view, int32_t> kWords = {
        {"if", 12},      {"iff", 12},      {"ift", 12},     {"iftrue", 12},  {"iffalse", 12},
        {"else", 12},    {"test", 12},     {"to", 3},       {"end", 3},      {"about", 3},
        {"setabout", 3}, {"newturtle", 3}, {"creators", 3}, {"for", 10},     {"foreach", 10},
        {"forever", 10}, {"repeat", 10},   {"while", 10},   {"until", 10},   {"run", 10},
        {"when", 10},    {"hatch", 10},    {"direct", 10},  {"command", 10}, {"logo", 10}};
    if (auto k = kWords.find(word); k != kWords.end()) return k->second;
    return it->second->Output ? 11 : 9;
  }
  if (auto* ent = EntOf(d_)) {
    if (auto dialect = ent->GetDialect()) {
      if (dialect->GetFunctions().ContainsKey(word)) return 11;
    }
  }
  return 15;
}

HRec LogoHighlighter::ProcessHighlight(int64_t, const RuneString& text) {
  HRec rec;
  rec.Data = text;
  rec.Colour.Runes.assign(text.Runes.size(), 15);
  const parcel::Lexer* lexer = LexerOf(d_).get();
  if (!lexer || text.Runes.empty()) return rec;
  // Byte offsets of the UTF-8 text back to character indexes.
  std::string utf8;
  std::vector<int32_t> charAt;
  for (size_t i = 0; i < text.Runes.size(); ++i) {
    RuneString one{{text.Runes[i]}};
    const std::string bytes = one.String();
    utf8 += bytes;
    charAt.insert(charAt.end(), bytes.size(), static_cast<int32_t>(i));
  }
  // One entry past the end, so that a token ending with the text has an end index. For "é x" the
  // table is 0 0 1 2 3: x spans bytes 3 to 4 and colours character 2.
  charAt.push_back(static_cast<int32_t>(text.Runes.size()));
  parcel::TokenMatchResult m;
  // A match that does not move past pos ends the loop, which would otherwise never finish.
  for (int64_t pos = 0; pos < static_cast<int64_t>(utf8.size()) &&
                        lexer->GetLongestTokenMatch(utf8, pos, true, m) && m.End > pos;
       pos = m.End) {
    if (m.Ignore) continue;
    int32_t colour = LabelColour(m.Label());
    if (colour < 0) colour = IsWord(m.Label()) ? KeywordColour(m.Content) : 15;
    const int32_t from = charAt[static_cast<size_t>(m.Start)];
    const int32_t to = charAt[static_cast<size_t>(std::min<int64_t>(m.End, utf8.size()))];
    std::fill(rec.Colour.Runes.begin() + from, rec.Colour.Runes.begin() + to, colour);
  }
  return rec;
}

RuneString LogoHighlighter::Recombine(int64_t, const HRec& rec) const { return rec.Data; }

// Sums up a line for IndentForLineF by the rules ModifyIndent applies to a running level: block
// marks move it, list marks do not, and to or end counts only as the first token. A to line that
// also opens a block has Value 1 and Delta 1, so the level after it is 2.
const LogoHighlighter::Shape& LogoHighlighter::ModifyShapeOf(const std::string& text) {
  if (auto it = modifyShapes_.find(text); it != modifyShapes_.end()) return it->second;
  Shape s;
  if (const parcel::Lexer* lexer = LexerOf(d_).get()) {
    parcel::TokenMatchResult m;
    bool first = true;
    for (int64_t pos = 0; pos < static_cast<int64_t>(text.size()) &&
                          lexer->GetLongestTokenMatch(text, pos, true, m) && m.End > pos;
         pos = m.End) {
      if (m.Ignore) continue;
      const std::string_view label = m.Label();
      if (label == "blockbeg"sv) {
        ++s.Delta;
      } else if (label == "blockend"sv) {
        --s.Delta;
      } else if (first && IsWord(label)) {
        const std::string w = types::LowerCase(m.Content);
        if (w == "to" || w == "end") {
          s.Reset = true;
          s.Value = w == "to" ? 1 : 0;
          s.Delta = 0;
        }
      }
      first = false;
    }
  }
  // Keyed by the exact text, so an edited line gets an entry of its own and unchanged lines are
  // not lexed again.
  return modifyShapes_.emplace(text, s).first->second;
}

int64_t ModifyIndent(LogoDriver& d, const std::string& text, int64_t level) {
  const parcel::Lexer* lexer = LexerOf(d).get();
  if (!lexer) return level;
  parcel::TokenMatchResult m;
  bool first = true;
  for (int64_t pos = 0; pos < static_cast<int64_t>(text.size()) &&
                        lexer->GetLongestTokenMatch(text, pos, true, m) && m.End > pos;
       pos = m.End) {
    if (m.Ignore) continue;
    const std::string_view label = m.Label();
    if (label == "blockbeg"sv) {
      ++level;
    } else if (label == "blockend"sv) {
      --level;
    } else if (first && IsWord(label)) {
      const std::string w = types::LowerCase(m.Content);
      if (w == "to") level = 1;
      if (w == "end") level = 0;
    }
    first = false;
  }
  return level;
}

// Adds up the lines from the top through n itself and returns spaces, two to a level, not the
// level: after a lone to line the result is 2.
int64_t LogoHighlighter::IndentForLineF(int64_t n, const RuneString&) {
  int64_t level = 0;
  const auto lines = static_cast<int64_t>(edit_.Content.size());
  for (int64_t i = 0; i <= n && i < lines; ++i) {
    const Shape& s = ModifyShapeOf(edit_.Content[static_cast<size_t>(i)].String());
    level = (s.Reset ? s.Value : level) + s.Delta;
  }
  return 2 * level;
}

// The key is the trimmed text, so a line finds the same shape after it is re-indented. Lists and
// eblocks count here as well as blocks, unlike in ModifyShapeOf.
const LogoHighlighter::Shape& LogoHighlighter::ShapeOf(const std::string& trimmed) {
  if (auto it = shapes_.find(trimmed); it != shapes_.end()) return it->second;
  Shape s;
  if (const parcel::Lexer* lexer = LexerOf(d_).get()) {
    parcel::TokenMatchResult m;
    bool first = true;
    for (int64_t pos = 0; pos < static_cast<int64_t>(trimmed.size()) &&
                          lexer->GetLongestTokenMatch(trimmed, pos, true, m) && m.End > pos;
         pos = m.End) {
      if (m.Ignore) continue;
      const std::string_view label = m.Label();
      if (label == "blockbeg"sv || label == "listbeg"sv || label == "eblockbeg"sv) {
        ++s.Delta;
      } else if (label == "blockend"sv || label == "listend"sv || label == "eblockend"sv) {
        --s.Delta;
        // A line that starts with a closer stands one level further out itself; the delta alone
        // would move only the lines after it.
        if (first) s.FirstClose = true;
      } else if (IsWord(label) && m.Content.size() <= 3) {
        const std::string w = types::LowerCase(m.Content);
        if (w == "to" || w == "on") {
          s.Reset = true;
          s.Value = 1;
          // Drops what the line counted before the keyword; marks after it still count.
          s.Delta = 0;
        } else if (w == "end") {
          s.Reset = true;
          s.Value = 0;
          s.Delta = 0;
          s.Margin = true;
        }
      }
      first = false;
    }
  }
  return shapes_.emplace(trimmed, s).first->second;
}

void LogoHighlighter::UpdateIndents() {
  // Re-indents in place, as the lines were indented when the editor opened; only lines whose
  // indent changes are stored again, so the undo history keeps sharing the others.
  int64_t level = 0;
  const auto lines = static_cast<int64_t>(edit_.Content.size());
  for (int64_t i = 0; i < lines; ++i) {
    const RuneString& stored = edit_.Content[static_cast<size_t>(i)];
    const std::string text = stored.String();
    const std::string trimmed = Trim(text);
    const Shape& s = ShapeOf(trimmed);
    // The line stands at the level reached before it, and its own marks act on the lines below.
    // From level 0, a to line stands at 0, a line opening a list at 1, the line inside at 2, the
    // closing line back at 1, and end at the margin.
    int64_t lineLevel = level;
    if (s.Reset) {
      level = s.Value + s.Delta;
    } else {
      level += s.Delta;
    }
    if (s.FirstClose) --lineLevel;
    const std::string want = (s.Margin ? std::string() : spacesForIndentLevel(lineLevel)) + trimmed;
    if (want != text) {
      RuneString line;
      line.Append(want);
      edit_.Content.Set(static_cast<size_t>(i), std::move(line));
    }
  }
}

// Puts the matching closer on a new line below one that ends with an opener or starts with to and
// a space.
void LogoHighlighter::EOLFunc(editor::CoreEdit& edit, int64_t line) {
  // With a paste pending nothing is added, so pasted lines bring only their own closers.
  if (auto* ent = EntOf(d_); ent && !ent->GetPasteBuffer().Runes.empty()) return;
  if (line < 0 || line >= static_cast<int64_t>(edit.Content.size())) return;
  const std::string text = edit.Content[static_cast<size_t>(line)].String();
  std::string t = text;
  t.erase(0, t.find_first_not_of(' '));
  t.erase(t.find_last_not_of(' ') + 1);
  std::string closer;
  if (t.ends_with('[')) {
    closer = "]";
  } else if (t.ends_with('{')) {
    closer = "}";
  } else if (t.ends_with('(')) {
    closer = ")";
  } else if (types::LowerCase(t.substr(0, 3)) == "to ") {
    closer = t.starts_with('T') ? "END" : "end";
  } else {
    return;
  }
  // The closer takes the opening line's own indent: two spaces before repeat 4 [ give two before
  // the ].
  edit.InsertLineString(line + 1, indent(text) + closer);
}

// The callbacks hold this, so the highlighter must outlive every use edit_ makes of them.
void LogoHighlighter::Install() {
  edit_.UserProcessHighlight = [this](int64_t l, const RuneString& t) {
    return ProcessHighlight(l, t);
  };
  edit_.UserRecombine = [this](int64_t l, const HRec& r) { return Recombine(l, r); };
  // Holds because ProcessHighlight keeps the line whole in Data and Recombine hands that back.
  edit_.UserDecodeKeepsText = true;
  edit_.UserIndent = [this](int64_t l, const RuneString& c) { return IndentForLineF(l, c); };
  edit_.UserUpdateIndent = [this] { UpdateIndents(); };
  edit_.UserEOLFunc = [this](editor::CoreEdit& e, int64_t l) { EOLFunc(e, l); };
}

}  // namespace gq::logo
