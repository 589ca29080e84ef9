#include "core/dialect/logo/exec/proc_tidy.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/object_views.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/parser.h"
#include "core/dialect/logo/exec/proc_builder.h"
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/switches/switches.h"
#include "core/types/lower_case.h"
#include "log/log.h"

namespace gq::logo {
namespace {

using types::TokenType;

// Blocks nested deeper than this are not laid out; such a procedure keeps its text.
constexpr int64_t kTidyMaxDepth = 100;

// A statement's items and a line's statements where they lie, empty for none: a conditional with
// an empty vector would copy them.
const types::TokenVector& TidyItems(const types::TokenListPtr& stmt) {
  static const types::TokenVector kNone;
  return stmt ? stmt->Content : kNone;
}

const std::vector<types::TokenListPtr>& TidyLineStatements(const types::LogoLinePtr& line) {
  static const std::vector<types::TokenListPtr> kNone;
  return line ? line->Statements : kNone;
}

bool TidyHasText(const std::string& s) { return s.find_first_not_of(' ') != std::string::npos; }

int64_t TidyChars(std::string_view s) {
  return std::count_if(s.begin(), s.end(),
                       [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

bool TidyIsBlock(TokenType t) {
  return t == TokenType::LIST || t == TokenType::COMMANDLIST || t == TokenType::EXPRESSIONLIST ||
         t == TokenType::EVALLIST;
}

void TidyMarks(TokenType t, char& open, char& close) {
  if (t == TokenType::LIST)
    open = '[', close = ']';
  else if (t == TokenType::EVALLIST)
    open = '{', close = '}';
  else
    open = '(', close = ')';
}

// The line is taken: every caller starts the next line afresh.
void TidyFlush(TidyState& st) { st.code.push_back(std::move(st.lineStr)); }

void TidyReset(TidyState& st, int64_t level) {
  auto [text, left] = indentLine(level, 2, st.maxWidth);
  st.lineStr = std::move(text);
  st.remaining = left;
}

// The words of the text as the tokeniser sees them, across all lines; false when a line does not
// tokenise.
bool TidyWords(LogoDriver& d, const std::vector<std::string>& lines, LexedWords& out) {
  std::vector<bool> open;
  for (const auto& line : lines) {
    if (!LexLineWords(d, line, open, out)) return false;
  }
  return true;
}

// The procedure's statements in order, each as Logo text, whatever parsed lines hold them.
std::vector<std::string> TidyStatements(const types::LogoProc& p) {
  std::vector<std::string> out;
  for (const auto& line : p.Lines) {
    if (!line) continue;
    for (const auto& stmt : line->Statements) {
      std::string text;
      for (const auto& t : TidyItems(stmt)) {
        if (!text.empty()) text += ' ';
        text = DumpObjectStruct(t, false, std::move(text));
      }
      out.push_back(std::move(text));
    }
  }
  return out;
}

// Whether a statement of the record calls a word that names no primitive or procedure yet. Its
// statements were then cut as if the word took no inputs, and a layout by those cuts would keep
// the cuts once the word is defined with inputs.
bool TidyCallsUnknownWord(LogoDriver& d, const types::LogoProc& p) {
  std::vector<const types::Token*> pending;
  pending.reserve(32);
  for (const auto& line : p.Lines) {
    if (!line) continue;
    for (const auto& st : line->Statements) {
      if (!st) continue;
      for (const auto& t : st->Content) {
        if (t) pending.push_back(t.get());
      }
    }
  }
  while (!pending.empty()) {
    const types::Token* t = pending.back();
    pending.pop_back();
    if (t->List) {
      for (const auto& item : t->List->Content) {
        if (item) pending.push_back(item.get());
      }
    }
    if (t->Type != TokenType::IDENTIFIER || t->Content.empty()) continue;
    const char c = t->Content.front();
    if (c == ':' || c == '"' || c == '-' || (c >= '0' && c <= '9')) continue;
    if (t->Content.view().find(':') != std::string_view::npos ||
        types::EqualsFold(t->Content, p.Name))
      continue;
    const std::string key = types::LowerCase(t->Content);
    if (!d.services.Collector->KnowsWord(d, p.Turtle.empty() ? d.GetTurtle() : p.Turtle, key))
      return true;
  }
  return false;
}

// The number of words a folded statement item stands for as the tokeniser gives them: a folded
// group its brackets and its items, any other item one word.
int64_t TidyFlatCount(const types::TokenVector& items) {
  struct Frame {
    const types::TokenVector* items;
    size_t next;
  };
  int64_t count = 0;
  std::vector<Frame> pending;
  pending.reserve(8);
  pending.push_back({&items, 0});
  while (!pending.empty()) {
    Frame& f = pending.back();
    if (f.next == f.items->size()) {
      pending.pop_back();
      continue;
    }
    const auto& t = (*f.items)[f.next++];
    ++count;
    if (t && t->List && (TidyIsBlock(t->Type) || t->Type == TokenType::RUNTIMEEXPR)) {
      ++count;  // the closing bracket
      pending.push_back({&t->List->Content, 0});
    }
  }
  return count;
}

// The words of tidied lines met on this thread, by open brackets and text (see LexTidiedLine).
struct TidyLexMemo {
  struct Entry {
    std::vector<bool> openAfter;
    LexedWords words;
  };
  static constexpr size_t kMaxEntries = 512;
  // Longer lines are lexed each time: the layout repeats short lines, and a kept line's text and
  // words stay with the thread.
  static constexpr size_t kMaxLine = 256;
  std::weak_ptr<const parcel::Lexer> lexer;
  std::unordered_map<std::string, Entry> lines;  // key: the open flags, '|', the text
};

bool TidyIsNestedWord(TokenType t) {
  return t == TokenType::EXPRESSIONLIST || t == TokenType::COMMANDLIST || t == TokenType::LIST;
}

}  // namespace

bool LexTidiedLine(LogoDriver& d, const std::string& line, std::vector<bool>& open,
                   LexedWords& out) {
  if (line.size() > TidyLexMemo::kMaxLine)
    return static_cast<bool>(LexLineWords(d, line, open, out));
  thread_local TidyLexMemo memo;
  if (memo.lexer.owner_before(d.lexer) || d.lexer.owner_before(memo.lexer) ||
      memo.lexer.expired()) {
    memo.lines.clear();
    memo.lexer = d.lexer;
  }
  std::string key;
  key.reserve(open.size() + 1 + line.size());
  for (const bool square : open) key += square ? '1' : '0';
  key += '|';
  key += line;
  if (const auto hit = memo.lines.find(key); hit != memo.lines.end()) {
    open = hit->second.openAfter;
    out.insert(out.end(), hit->second.words.begin(), hit->second.words.end());
    return true;
  }
  const size_t from = out.size();
  if (!LexLineWords(d, line, open, out)) return false;
  if (std::any_of(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(),
                  [](const auto& w) { return TidyIsNestedWord(w.first); })) {
    return true;
  }
  if (memo.lines.size() >= TidyLexMemo::kMaxEntries) memo.lines.clear();
  memo.lines.emplace(
      std::move(key),
      TidyLexMemo::Entry{open,
                         LexedWords(out.begin() + static_cast<std::ptrdiff_t>(from), out.end())});
  return true;
}

namespace {

std::string_view TidyTrimmed(std::string_view line) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const size_t first = line.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(kBlanks) - first + 1);
}

// The typed lines whose tokens are at hand, by their text without the blanks around it. Blanks
// around a line add no word: only a blank token starts with a blank, and only an escape ("\ ")
// takes in a blank that follows it, so a text ending in a backslash is left out.
class TypedLineWords {
 public:
  TypedLineWords(const std::vector<std::string>* lines,
                 const std::vector<types::TokenListPtr>* tokens) {
    if (!lines || !tokens || lines->size() != tokens->size()) return;
    byText_.reserve(lines->size());
    for (size_t i = 0; i < lines->size(); ++i) {
      const std::string_view text = TidyTrimmed((*lines)[i]);
      if (text.empty() || text.back() == '\\' || !(*tokens)[i]) continue;
      byText_.emplace_back(text, (*tokens)[i].get());
    }
    // A few lines are searched in order; more are sorted by text, the first typed of equal
    // texts first.
    if (byText_.size() > kFewLines) {
      std::stable_sort(byText_.begin(), byText_.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
    }
  }

  // Appends the words of a line read with no bracket open, when a typed line has its text, and
  // leaves open holding the brackets it opens.
  bool Append(std::string_view line, std::vector<bool>& open, LexedWords& out) const {
    if (byText_.empty() || !open.empty()) return false;
    const std::string_view text = TidyTrimmed(line);
    const auto hit = byText_.size() > kFewLines
                         ? std::lower_bound(byText_.begin(), byText_.end(), text,
                                            [](const auto& entry, std::string_view t) {
                                              return entry.first < t;
                                            })
                         : std::find_if(byText_.begin(), byText_.end(),
                                        [&](const auto& entry) { return entry.first == text; });
    if (hit == byText_.end() || hit->first != text) return false;
    for (const auto& t : hit->second->Content) {
      if (!t) continue;
      // A nested group's words are read through the driver, as LexTidiedLine leaves them.
      if (TidyIsNestedWord(t->Type)) return false;
    }
    for (const auto& t : hit->second->Content) {
      if (!t) continue;
      AddLexedWord(out, *t);
      if (t->Type == TokenType::OBRACKET) open.push_back(t->Content == "[");
      if (t->Type == TokenType::CBRACKET && !open.empty()) open.pop_back();
    }
    return true;
  }

 private:
  static constexpr size_t kFewLines = 8;
  std::vector<std::pair<std::string_view, const types::TokenList*>> byText_;
};

// The tidied text's words, and where each of its bracket groups ends (the word count then), a
// group ending at the first line end where every bracket kind balances; false when a line does
// not tokenise or holds a comment, a closer comes before its opener or a group is left open.
bool TidyWordsByGroup(LogoDriver& d, const std::vector<std::string>& lines, LexedWords& out,
                      std::vector<size_t>& ends, const TypedLineWords& typed) {
  std::vector<bool> open;
  int64_t square = 0, paren = 0, curly = 0, runtime = 0;
  for (const auto& line : lines) {
    const size_t from = out.size();
    if (!typed.Append(line, open, out) && !LexTidiedLine(d, line, open, out)) return false;
    for (size_t k = from; k < out.size(); ++k) {
      const auto& [type, c] = out[k];
      // A comment's statement holds the blanks its word leaves out.
      if (type == TokenType::COMMENT) return false;
      const int64_t step = type == TokenType::OBRACKET ? 1 : type == TokenType::CBRACKET ? -1 : 0;
      if (step == 0) continue;
      if (c.size() == 1) {
        switch (c[0]) {
          case '[':
          case ']':
            square += step;
            break;
          case '(':
          case ')':
            paren += step;
            break;
          case '{':
          case '}':
            curly += step;
            break;
          default:
            break;
        }
      } else if (c == "-{" || c == "}-") {
        runtime += step;
      }
    }
    if (square < 0 || paren < 0 || curly < 0 || runtime < 0) return false;
    if (square == 0 && paren == 0 && curly == 0 && runtime == 0) ends.push_back(out.size());
  }
  return square == 0 && paren == 0 && curly == 0 && runtime == 0;
}

// Whether the tidied text reads as the record's words and statements without building a record
// from it. It does when every parsed line of the record holds one statement and each statement's
// tidied lines are one bracket group of just its words: each group then holds the words of one
// parsed line of the record, and the split of the same words is the same statement.
bool TidyReadsAlikeByGroups(LogoDriver& d, const types::LogoProc& p,
                            const std::vector<std::string>& code, const LexedWords& sourceWords,
                            const TypedLineWords& typed) {
  for (const auto& line : p.Lines) {
    if (!line || line->Statements.size() != 1 || !line->Statements.front()) return false;
  }
  LexedWords after;
  after.reserve(sourceWords.size());
  std::vector<size_t> ends;
  ends.reserve(p.Lines.size());
  if (!TidyWordsByGroup(d, code, after, ends, typed) || after != sourceWords) return false;
  if (ends.size() != p.Lines.size()) return false;
  size_t from = 0;
  for (size_t k = 0; k < ends.size(); ++k) {
    const int64_t words = TidyFlatCount(p.Lines[k]->Statements.front()->Content);
    if (static_cast<int64_t>(ends[k] - from) != words) return false;
    from = ends[k];
  }
  return true;
}

// Whether the tidied text reads as the same words and statements as the record.
bool TidyReadsAlike(LogoDriver& d, const types::LogoProc& p, const std::vector<std::string>& code,
                    const LexedWords& sourceWords, const TypedLineWords& typed) {
  if (TidyReadsAlikeByGroups(d, p, code, sourceWords, typed)) return true;
  // Statements packed on a line, or a layout that regroups words: read the text back in full.
  LexedWords after;
  auto rebuilt = CreateProc(d, p.Name, p.Arguments, code, nullptr, &after);
  if (!rebuilt || after != sourceWords) {
    log::Printf("tidy: %s keeps its text; the layout would change its words", p.Name.c_str());
    return false;
  }
  // The new text must read as the same statements, not merely the same words.
  if (TidyStatements(**rebuilt) != TidyStatements(p)) {
    log::Printf("tidy: %s keeps its text; the layout would change its statements", p.Name.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::pair<std::string, int64_t> indentLine(int64_t level, int64_t spi, int64_t w) {
  const int64_t n = std::max<int64_t>(0, level * spi);
  return {std::string(static_cast<size_t>(n), ' '), w - n};
}

void formatStmt(LogoDriver& d, const types::TokenListPtr& stmt, TidyState& st) {
  if (st.tooDeep) return;
  const int64_t level = st.indent;
  const auto& items = TidyItems(stmt);
  // The statement's text up to its first blank lies within its first item's text.
  std::string text = items.empty() ? std::string() : DumpObjectStruct(items.front(), false);
  std::string key = types::LowerCase(std::string_view(text).substr(0, text.find(' ')));
  if (const size_t colon = key.find(':'); colon != std::string::npos) {
    key = key.substr(colon + 1);
    if (const size_t second = key.find(':'); second != std::string::npos) key.resize(second);
  }
  const bool block =
      TidyKWNewLineBefore.contains(key) || key.starts_with('(') || key.starts_with('[');
  // A block statement is laid out item by item; only a plain one needs its whole text.
  if (!block || switches::Verbose.load()) {
    for (size_t i = 1; i < items.size(); ++i) {
      text += ' ';
      text = DumpObjectStruct(items[i], false, std::move(text));
    }
    log::Verbosef("tidy statement: %s", text.c_str());
  }
  if (!block) {
    const int64_t footprint = TidyChars(text) + 1;
    if (footprint <= st.remaining) {
      st.remaining -= footprint;
      st.lineStr += text + " ";
      ++st.scount;
    } else if (st.scount > 0) {
      TidyFlush(st);
      st.lineStr = indentLine(level, 2, st.maxWidth).first + text + " ";
      st.remaining = st.maxWidth - TidyChars(st.lineStr);
      st.scount = 1;
    } else {
      st.lineStr += text + " ";
      TidyFlush(st);
      TidyReset(st, level);
      st.scount = 0;
    }
    if (TidyHasText(st.lineStr)) {
      TidyFlush(st);
      TidyReset(st, level);
    }
    return;
  }

  if (TidyHasText(st.lineStr)) TidyFlush(st);
  TidyReset(st, level);
  st.scount = 0;
  const bool onlyLast = OnlyLastList.contains(key);
  // What follows a closing bracket in the same statement goes on the bracket's line: on a line of
  // its own it would end the statement when the text is read again.
  bool closed = false;
  for (size_t i = 0; i < items.size(); ++i) {
    const auto& t = items[i];
    const bool isBlock = t && TidyIsBlock(t->Type);
    if (closed) {
      st.lineStr = std::move(st.code.back()) + " ";
      st.code.pop_back();
      st.remaining = st.maxWidth - TidyChars(st.lineStr);
      closed = false;
    }
    if (!isBlock || (onlyLast && i + 1 < items.size())) {
      st.lineStr = DumpObjectStruct(t, false, std::move(st.lineStr)) + " ";
      continue;
    }
    char open = 0, close = 0;
    TidyMarks(t->Type, open, close);
    if (types::Size(t->List) == 0) {
      log::Println("why is it nil?");
      st.lineStr += std::string{open, close, ' '};
      continue;
    }
    if (st.depth >= kTidyMaxDepth) {
      st.tooDeep = true;
      return;
    }
    st.lineStr += open;
    TidyFlush(st);
    st.indent = level + 1;
    TidyReset(st, level + 1);
    ++st.depth;
    for (const auto& inner : d.SplitMulti(t->List)) formatStmt(d, inner, st);
    --st.depth;
    if (st.tooDeep) return;
    st.indent = level;
    TidyReset(st, level);
    st.code.push_back(indentLine(level, 2, st.maxWidth).first + close);
    closed = true;
  }
}

bool TidyLines(LogoDriver& d, const types::LogoProc& p, int64_t maxWidth,
               std::vector<std::string>& out) {
  TidyState st;
  st.maxWidth = maxWidth;
  st.indent = 1;
  TidyReset(st, 1);
  for (const auto& line : p.Lines) {
    for (const auto& stmt : TidyLineStatements(line)) {
      formatStmt(d, stmt, st);
      if (st.tooDeep) return false;
    }
    if (TidyHasText(st.lineStr)) TidyFlush(st);
    TidyReset(st, st.indent);
  }
  out.clear();
  for (auto& l : st.code) {
    if (TidyHasText(l)) out.push_back(std::move(l));
  }
  return true;
}

bool TidyProc(LogoDriver& d, const types::LogoProcPtr& p, int64_t maxWidth,
              const LexedWords* sourceWords, const std::vector<types::TokenListPtr>* typedTokens,
              bool unfiled) {
  if (!p) return false;
  if (TidyCallsUnknownWord(d, *p)) {
    log::Printf("tidy: %s keeps its text; it calls words not defined yet", p->Name.c_str());
    return false;
  }
  std::vector<std::string> code;
  if (!TidyLines(d, *p, maxWidth, code)) return false;
  LexedWords before;
  if (!sourceWords) {
    if (!TidyWords(d, p->RawDef, before)) return false;
    sourceWords = &before;
  }
  const auto& typed = p->TypedDef.empty() ? p->RawDef : p->TypedDef;
  if (!TidyReadsAlike(d, *p, code, *sourceWords, TypedLineWords(&typed, typedTokens))) return false;
  // The statements are the same, so the record keeps the parse of its text as it was typed: an
  // error names the line the user typed, until the text is read again (from a saved workspace,
  // which holds the tidied text).
  const bool keepsTyped = typed != code;
  const std::string key = unfiled ? std::string() : types::LowerCase(p->Name);
  const auto filed = [&](const ProcStore& store) {
    const auto table = store.find(p->Turtle);
    if (table == store.end() || !table->second) return false;
    const auto it = table->second->find(key);
    return it != table->second->end() && it->second == p;
  };
  bool inTable = false;
  if (!unfiled) {
    // A record not filed yet is seen by no other thread: it is changed in place, and the store
    // is not written.
    std::shared_lock lock(*d.Family->procMutex);
    inTable = filed(*d.Family->Procs) || filed(*d.Family->BaleProcs);
  }
  if (inTable) {
    std::unique_lock lock(*d.Family->procMutex);
    // A successor has the record's statements, so the words they mention stay as they were.
    NoteStoreWriteKeepingWords(d);
    for (ProcStore* store : {d.Family->Procs.get(), d.Family->BaleProcs.get()}) {
      const auto table = store->find(p->Turtle);
      if (table == store->end() || !table->second) continue;
      const auto it = table->second->find(key);
      if (it == table->second->end() || it->second != p) continue;
      // A filed record is replaced by a successor carrying everything but its text, so that a
      // scope running it on another thread keeps what it reads.
      auto r = std::make_shared<types::LogoProc>();
      r->Name = p->Name;
      r->Arguments = p->Arguments;
      r->RawDef = std::move(code);
      if (keepsTyped) r->TypedDef = typed;
      r->CalcCheckSum();
      r->Lines = p->Lines;
      r->LineOffs = p->LineOffs;
      r->Labels = p->Labels;
      r->ContainsOutput = p->ContainsOutput;
      r->TailOutputs = p->TailOutputs;
      r->l = p->l;
      r->SortOrder = p->SortOrder;
      r->Buried = p->Buried;
      r->Trace = p->Trace.load();
      r->Step = p->Step.load();
      r->PVars = p->PVars;
      r->Turtle = p->Turtle;
      r->AllowSystem = p->AllowSystem;
      r->NewFlag = p->NewFlag;
      r->PreExisting = p->PreExisting;
      it->second = std::move(r);
      return true;
    }
  }
  // The typed text is RawDef unless TypedDef holds it already.
  if (!keepsTyped)
    p->TypedDef.clear();
  else if (p->TypedDef.empty())
    p->TypedDef = std::move(p->RawDef);
  p->RawDef = std::move(code);
  p->CalcCheckSum();
  return true;
}

void TidyAll(LogoDriver& d, int64_t maxWidth) {
  std::vector<types::LogoProcPtr> records;
  {
    std::unique_lock lock(*d.Family->procMutex);
    for (const auto& [turtle, table] : *d.Family->Procs) {
      if (!table) continue;
      for (const auto& [name, proc] : *table) {
        if (proc) records.push_back(proc);
      }
    }
  }
  for (const auto& p : records) TidyProc(d, p, maxWidth);
}

}  // namespace gq::logo
