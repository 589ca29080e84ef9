// The Logo line parser: lexer matches to tokens, bracket folding, word classification and the
// statement split.

#include <algorithm>
#include <cstdint>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/dialect/logo/exec/parser.h"

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/same_text.h"
#include "core/settings/workspace.h"
#include "core/types/lower_case.h"

namespace gq::logo {
namespace {

using types::NewToken;
using types::TokenList;
using types::TokenListPtr;
using types::TokenPtr;
using types::TokenType;

// A backslash is dropped unless the character before it was also a backslash.
std::string ApplyBackslashRule(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && !(i > 0 && text[i - 1] == '\\')) continue;
    out += text[i];
  }
  return out;
}

bool NoMinusSplitAfter(TokenType t) {
  switch (t) {
    case TokenType::FUNCTION:
    case TokenType::OPERATOR:
    case TokenType::COMPARITOR:
    case TokenType::OBRACKET:
    case TokenType::CBRACKET:
    case TokenType::IDENTIFIER:
    case TokenType::STRINGFUNC:
      return true;
    default:
      return false;
  }
}

bool IsOperatorWord(std::string_view s) {
  if (s.size() != 1) return false;
  const char c = s.front();
  return c == '%' || c == '*' || c == '+' || c == '-' || c == '/' || c == '^';
}

bool IsComparatorWord(std::string_view s) {
  if (s.size() == 1) {
    const char c = s.front();
    return c == '#' || c == '<' || c == '=' || c == '>' || c == '~';
  }
  return s.size() == 2 && (s == "!=" || s == "<=" || s == "<>" || s == "==" || s == ">=");
}

TokenType GroupType(std::string_view closer, const TokenList& folded) {
  if (closer == "]") return TokenType::LIST;
  if (closer == "}") return TokenType::EVALLIST;
  if (closer == "}-") return TokenType::RUNTIMEEXPR;
  const auto first = folded.Content.empty() ? nullptr : folded.Content.front();
  if (first && (first->Type == TokenType::KEYWORD || first->Type == TokenType::DYNAMICKEYWORD)) {
    return TokenType::COMMANDLIST;
  }
  return TokenType::EXPRESSIONLIST;
}

// The lexer's labels as the conversion to tokens tells them apart.
enum class MatchKind : uint8_t {
  kOther,  // hex, backquote and unknown labels: they add nothing
  kWhitespace,
  kBlockBeg,
  kBlockEnd,
  kWord,   // identifier, symbols: an operator character before one joins it in a list literal
  kPlain,  // a token of the label's type with the match's text
  kString,
  kNumber,  // int, float
  kNested,  // expr, list, block: a token of the label's type holding the parsed inside
};

struct MatchLabel {
  MatchKind Kind = MatchKind::kOther;
  TokenType Type = TokenType::INVALID;
};

// The kind of a label and the type of the token it makes, told by the label's length and a
// comparison or two: this runs for every match of every line read.
MatchLabel MatchOf(std::string_view label) {
  using K = MatchKind;
  using T = TokenType;
  const auto is = [&](std::string_view name) { return SameText(label, name); };
  switch (label.size()) {
    case 3:
      if (is("int")) return {K::kNumber, T::NUMBER};
      break;
    case 4:
      if (is("expr")) return {K::kNested, T::EXPRESSIONLIST};
      if (is("list")) return {K::kNested, T::COMMANDLIST};
      break;
    case 5:
      if (is("float")) return {K::kNumber, T::NUMBER};
      if (is("block")) return {K::kNested, T::LIST};
      break;
    case 6:
      if (is("string")) return {K::kString, T::IDENTIFIER};
      if (is("varref")) return {K::kPlain, T::VARIABLE};
      if (is("addsub")) return {K::kPlain, T::OPERATOR};
      if (is("muldiv")) return {K::kPlain, T::OPERATOR};
      if (is("modops")) return {K::kPlain, T::OPERATOR};
      if (is("assign")) return {K::kPlain, T::ASSIGNMENT};
      if (is("boolop")) return {K::kPlain, T::LOGIC};
      break;
    case 7:
      if (is("listbeg")) return {K::kPlain, T::OBRACKET};
      if (is("listend")) return {K::kPlain, T::CBRACKET};
      if (is("symbols")) return {K::kWord, T::IDENTIFIER};
      if (is("equalto")) return {K::kPlain, T::COMPARITOR};
      if (is("comment")) return {K::kPlain, T::COMMENT};
      if (is("command")) return {K::kPlain, T::KEYWORD};
      break;
    case 8:
      if (is("blockbeg")) return {K::kBlockBeg, T::OBRACKET};
      if (is("blockend")) return {K::kBlockEnd, T::CBRACKET};
      if (is("graphics")) return {K::kPlain, T::IDENTIFIER};
      if (is("function")) return {K::kPlain, T::FUNCTION};
      break;
    case 9:
      if (is("eblockbeg")) return {K::kPlain, T::OBRACKET};
      if (is("rblockbeg")) return {K::kPlain, T::OBRACKET};
      if (is("eblockend")) return {K::kPlain, T::CBRACKET};
      if (is("rblockend")) return {K::kPlain, T::CBRACKET};
      break;
    case 10:
      if (is("whitespace")) return {K::kWhitespace, T::INVALID};
      if (is("identifier")) return {K::kWord, T::IDENTIFIER};
      if (is("longstring")) return {K::kPlain, T::IDENTIFIER};
      if (is("hardassign")) return {K::kPlain, T::LOGOASSIGN};
      if (is("comparison")) return {K::kPlain, T::COMPARITOR};
      break;
    case 11:
      if (is("escapedchar")) return {K::kPlain, T::STRINGFUNC};
      break;
    default:
      break;
  }
  return {};
}

bool IsNumberWord(std::string_view s) {
  if (s.empty() || s == "e" || s == "E") return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E')) {
      return false;
    }
  }
  return true;
}

}  // namespace

Result<TokenListPtr> LogoDriver::Parse(const std::string& text) {
  HaltImmediate = false;
  return ParseText(text);
}

Result<TokenListPtr> LogoDriver::ParseText(const std::string& text, const std::atomic<bool>* stop) {
  auto result = lexer->Tokenize(text, stop);
  if (result.Stopped) return std::unexpected(ErrHalt);
  if (result.Err) return std::unexpected(*result.Err);
  return MatchesToTokenList(result.Matches, true, nullptr, stop);
}

Result<TokenListPtr> LogoDriver::ParseBuffered(const std::string& text, std::vector<bool>* open,
                                               const std::atomic<bool>* stop) {
  auto result = lexer->Tokenize(text, stop);
  if (result.Stopped) return std::unexpected(ErrHalt);
  if (result.Err) return std::unexpected(*result.Err);
  return MatchesToTokenList(result.Matches, false, open, stop);
}

namespace {

// Where the reading of a line's matches puts what it makes: a token list, or only the words of
// the tokens (kind and text, as AddLexedWord keeps them). One reading serves both, so that the
// words are the tokens' words.
class TokenSink {
 public:
  size_t Size() const { return out_->Content.size(); }
  TokenType BackType() const { return out_->Content.back()->Type; }
  void Add(TokenType type, std::string_view text) { out_->Push(NewToken(type, text)); }
  void AddList(TokenType type, TokenListPtr list) {
    auto token = NewToken(type, "");
    token->List = std::move(list);
    out_->Push(token);
  }
  void Whitespace(std::string_view text) {
    if (last_) last_->AppendWSSuffix(text);
  }
  // The tokens from the index on become one word holding them as its pieces.
  void Join(size_t from) {
    const size_t n = out_->Content.size();
    auto pieces = types::NewTokenList();
    std::string text;
    for (size_t i = from; i < n; ++i) {
      TokenPtr piece = types::Copy(out_->Content[i]);
      text += piece->Content.view();
      // As the folding types them.
      if (piece->Type == TokenType::IDENTIFIER && IsOperatorWord(piece->Content)) {
        piece->Type = TokenType::OPERATOR;
      } else if (piece->Type == TokenType::IDENTIFIER && IsComparatorWord(piece->Content)) {
        piece->Type = TokenType::COMPARITOR;
      }
      pieces->Push(std::move(piece));
    }
    auto word = NewToken(TokenType::IDENTIFIER, text);
    word->SetPieces(std::move(pieces));
    while (out_->Content.size() > from) (void)out_->Pop();
    out_->Push(word);
    last_ = word;
  }
  // The token that later blanks follow is the last one made.
  void Settle() { last_ = Size() > 0 ? out_->Content.back() : nullptr; }
  TokenListPtr Take() { return std::move(out_); }

 private:
  TokenListPtr out_ = types::NewTokenList();
  TokenPtr last_;
};

class WordSink {
 public:
  explicit WordSink(LexedWords& out) : out_(out), base_(out.size()) {}
  size_t Size() const { return out_.size() - base_; }
  TokenType BackType() const { return out_.back().first; }
  void Add(TokenType type, std::string_view text) {
    // As a new token's text reads.
    if (type == TokenType::NUMBER && text.empty()) text = "0";
    std::string word(text);
    if (type == TokenType::COMMENT) word.erase(word.find_last_not_of(" \t\r") + 1);
    out_.emplace_back(type, std::move(word));
  }
  void AddList(TokenType type, const TokenListPtr&) { out_.emplace_back(type, std::string()); }
  void Whitespace(std::string_view) {}
  void Join(size_t from) {
    std::string text;
    for (size_t i = base_ + from; i < out_.size(); ++i) text += out_[i].second;
    out_.resize(base_ + from);
    out_.emplace_back(TokenType::IDENTIFIER, std::move(text));
  }
  void Settle() {}

 private:
  LexedWords& out_;
  size_t base_;
};

// Reads the lexer's matches of a line into the sink; opened holds the brackets open around the
// line (innermost last, true for a square one) and is left holding those open after it.
template <class Sink>
Status ReadMatches(LogoDriver& d, const std::vector<parcel::TokenMatchResult>& matches,
                   std::vector<bool>& opened, const std::atomic<bool>* stop, Sink& out) {
  bool afterWhitespace = false;
  // Square brackets open around the match, and whether the match starts a word there: inside a
  // list literal the words are what the blanks separate, so an operator character that begins a
  // word ("*ing") stays part of it.
  int64_t squares = std::count(opened.begin(), opened.end(), true);
  bool wordStart = true;
  // The items the word being read has made so far, from wordFrom on. A word read directly inside
  // square brackets from several matches ("3+4") becomes one word holding the tokens as its
  // pieces.
  size_t wordFrom = 0;
  bool inWord = false;
  int64_t wordEnd = 0;
  const auto endWord = [&] {
    if (inWord && !opened.empty() && opened.back() && out.Size() - wordFrom >= 2)
      out.Join(wordFrom);
    inWord = false;
  };
  for (size_t at = 0; at < matches.size(); ++at) {
    if (stop && at % 1024 == 1023 && stop->load(std::memory_order_relaxed))
      return std::unexpected(ErrHalt);
    const auto& m = matches[at];
    const MatchLabel label = MatchOf(m.Label());
    const MatchKind kind = label.Kind;
    const bool startsWord = wordStart;
    wordStart = kind == MatchKind::kWhitespace || kind == MatchKind::kBlockBeg ||
                kind == MatchKind::kBlockEnd;
    const bool bracket = label.Type == TokenType::OBRACKET || label.Type == TokenType::CBRACKET;
    const bool joins = !bracket && label.Type != TokenType::COMMENT &&
                       (kind == MatchKind::kWord || kind == MatchKind::kPlain ||
                        kind == MatchKind::kString || kind == MatchKind::kNumber);
    if (!joins || !inWord || m.Start != wordEnd) endWord();
    if (kind == MatchKind::kBlockBeg) ++squares;
    if (kind == MatchKind::kBlockEnd && squares > 0) --squares;
    if (label.Type == TokenType::OBRACKET) opened.push_back(kind == MatchKind::kBlockBeg);
    if (label.Type == TokenType::CBRACKET && !opened.empty()) opened.pop_back();
    if (joins && !inWord) {
      inWord = true;
      wordFrom = out.Size();
    }
    wordEnd = m.End;
    if (kind == MatchKind::kWhitespace) {
      out.Whitespace(m.Content);
      afterWhitespace = true;
      continue;
    }
    if (squares > 0 && startsWord && label.Type == TokenType::OPERATOR && at + 1 < matches.size() &&
        matches[at + 1].Start == m.End &&
        MatchOf(matches[at + 1].Label()).Kind == MatchKind::kWord) {
      out.Add(TokenType::IDENTIFIER, m.Content + matches[at + 1].Content);
      ++at;
      wordEnd = matches[at].End;
      wordStart = false;
      afterWhitespace = false;
      out.Settle();
      continue;
    }
    switch (kind) {
      case MatchKind::kBlockBeg:
      case MatchKind::kBlockEnd:
      case MatchKind::kWord:
      case MatchKind::kPlain:
        out.Add(label.Type, m.Content);
        break;
      case MatchKind::kString:
        out.Add(label.Type, ApplyBackslashRule(m.Content));
        break;
      case MatchKind::kNumber: {
        const bool split = m.Content.starts_with("-") && !afterWhitespace && out.Size() > 0 &&
                           !NoMinusSplitAfter(out.BackType());
        if (split) {
          out.Add(TokenType::OPERATOR, "-");
          out.Add(label.Type, std::string_view(m.Content).substr(1));
        } else {
          out.Add(label.Type, m.Content);
        }
        break;
      }
      case MatchKind::kNested: {
        const std::string inner =
            m.Content.size() >= 2 ? m.Content.substr(1, m.Content.size() - 2) : "";
        // Under a stop flag the halt must stand, so not through Parse, which clears it.
        auto parsed = stop ? d.ParseText(inner, stop) : d.Parse(inner);
        if (!parsed) return std::unexpected(parsed.error());
        out.AddList(label.Type, std::move(*parsed));
        break;
      }
      case MatchKind::kWhitespace:
      case MatchKind::kOther:
        break;
    }
    afterWhitespace = false;
    out.Settle();
  }
  endWord();
  return {};
}

}  // namespace

Result<TokenListPtr> LogoDriver::MatchesToTokenList(
    const std::vector<parcel::TokenMatchResult>& matches, bool crunch, std::vector<bool>* open,
    const std::atomic<bool>* stop) {
  std::vector<bool> opened = open ? std::move(*open) : std::vector<bool>();
  TokenSink sink;
  if (auto read = ReadMatches(*this, matches, opened, stop, sink); !read)
    return std::unexpected(read.error());
  if (open) *open = std::move(opened);
  TokenListPtr out = sink.Take();
  return crunch ? CrunchLists(out) : out;
}

Status LexLineWords(LogoDriver& d, const std::string& text, std::vector<bool>& open,
                    LexedWords& words) {
  auto result = d.lexer->Tokenize(text, nullptr);
  if (result.Stopped) return std::unexpected(ErrHalt);
  if (result.Err) return std::unexpected(*result.Err);
  WordSink sink(words);
  return ReadMatches(d, result.Matches, open, nullptr, sink);
}

// Folding in one pass. The rule is recursive: a group opened at depth 0 closes at the bracket
// that balances its own kind (other kinds are not counted), and its contents are then folded
// afresh. Each open group here keeps the count its level would keep, as the difference between
// a per-kind running total and the total when it opened; a closer can only end the innermost
// open group of its kind, and only when that count is 1. Groups opened inside a group that
// closes are unclosed at their level and are dropped with their contents; so is every group
// still open at the end. Closers that end nothing are dropped.
TokenListPtr LogoDriver::CrunchLists(const TokenListPtr& tokens) { return Crunch(tokens, false); }

TokenListPtr LogoDriver::CrunchListsTaking(TokenListPtr tokens) {
  const bool alone = tokens && tokens.use_count() == 1 && !tokens->Content.StorageShared();
  TokenListPtr folded = Crunch(tokens, alone);
  // Let go here, not after the caller's expression: the taken words are then the fold's alone.
  tokens.reset();
  return folded;
}

namespace {

// Whether the token's copy would be the same token: one made by the lexing, which no number is.
bool CopiesAsIs(const TokenPtr& t) {
  return t.use_count() == 1 && !t->List && !t->NoExec && t->Order == 0 && !t->NumericCached &&
         t->Type != TokenType::INTEGER && t->Type != TokenType::NUMBER &&
         t->Type != TokenType::BOOLEAN && !types::CopiesAsItself(*t);
}

}  // namespace

TokenListPtr LogoDriver::Crunch(const TokenListPtr& tokens, bool take) {
  static constexpr std::string_view kOpeners[] = {"(", "[", "{", "-{"};
  static constexpr std::string_view kClosers[] = {")", "]", "}", "}-"};
  const auto kindOf = [](std::string_view text, const std::string_view* table) -> int {
    for (int k = 0; k < 4; ++k) {
      if (table[k] == text) return k;
    }
    return -1;
  };
  struct Group {
    int kind;
    int64_t base;
    TokenListPtr output;
  };
  auto top = types::NewTokenList();
  std::vector<Group> groups;
  int64_t total[4] = {0, 0, 0, 0};
  std::vector<size_t> byKind[4];
  const auto current = [&]() -> TokenList& {
    return groups.empty() ? *top : *groups.back().output;
  };
  static const types::TokenVector kNoTokens;
  // The items are read where they lie: a conditional with an empty vector would copy them all.
  for (const auto& source : tokens ? tokens->Content : kNoTokens) {
    if (!source) continue;
    TokenPtr t = take && CopiesAsIs(source) ? source : types::Copy(source);
    if (t->Type == TokenType::IDENTIFIER && IsOperatorWord(t->Content)) {
      t->Type = TokenType::OPERATOR;
    } else if (t->Type == TokenType::IDENTIFIER && IsComparatorWord(t->Content)) {
      t->Type = TokenType::COMPARITOR;
    }
    if (t->Type == TokenType::OBRACKET) {
      const int k = kindOf(t->Content, kOpeners);
      if (k < 0) {
        current().Push(t);
        continue;
      }
      ++total[k];
      byKind[k].push_back(groups.size());
      groups.push_back(Group{k, total[k], types::NewTokenList()});
      continue;
    }
    if (t->Type == TokenType::CBRACKET) {
      const int k = kindOf(t->Content, kClosers);
      if (k < 0 || byKind[k].empty()) continue;
      const size_t at = byKind[k].back();
      if (groups[at].base != total[k]) {
        --total[k];
        continue;
      }
      while (groups.size() > at + 1) {
        byKind[groups.back().kind].pop_back();
        groups.pop_back();
      }
      byKind[k].pop_back();
      auto folded = std::move(groups.back().output);
      groups.pop_back();
      --total[k];
      auto token = NewToken(GroupType(kClosers[k], *folded), "");
      token->List = std::move(folded);
      current().Push(token);
      continue;
    }
    current().Push(t);
  }
  return top;
}

TokenPtr LogoDriver::ResolveType(const TokenPtr& token) {
  if (!token) return nullptr;
  if (token->Type != TokenType::IDENTIFIER) return types::Copy(token);
  const std::string& text = token->Content;
  if (auto hit = resolveCache.find(text); hit != resolveCache.end())
    return types::Copy(hit->second);
  TokenPtr result = ClassifyWord(token);
  resolveCache[text] = types::Copy(result);
  return result;
}

const TokenPtr& LogoDriver::ResolveIntoCache(const TokenPtr& token) {
  TokenPtr result = ClassifyWord(token);
  TokenPtr& entry = resolveCache[token->Content];
  entry = std::move(result);
  return entry;
}

void LogoDriver::StartLineClassifications() {
  ResolveBasis& b = resolveBasis;
  const void* procs = Family ? Family->Procs.get() : nullptr;
  const ProcStoreMutex* mutex = Family ? Family->procMutex.get() : nullptr;
  const uint64_t writes = mutex ? mutex->Writes() : 0;
  const std::string& turtle = S ? S->Turtle.Text() : turtleId;
  if (b.Unsteady || b.Procs != procs || b.Mutex != mutex || b.Writes != writes ||
      b.Turtle != turtle || b.Bale != Bale) {
    resolveCache.clear();
    b.Procs = procs;
    b.Mutex = mutex;
    b.Turtle = turtle;
    b.Bale = Bale;
    b.Unsteady = false;
  }
  b.Writes = writes;
}

TokenPtr LogoDriver::ClassifyWord(const TokenPtr& token) {
  const std::string& text = token->Content;
  if (IsNumberWord(text)) {
    auto t = types::Copy(token);
    t->Type = TokenType::NUMBER;
    t->FloatVal = types::NewToken(TokenType::NUMBER, text)->FloatVal;
    return t;
  }
  if (text.starts_with("\"")) return NewToken(TokenType::STRINGFUNC, text.substr(1));
  if (text.size() > 1 && text.front() == '|' && text.back() == '|') {
    return NewToken(TokenType::STRINGFUNC, text.substr(1, text.size() - 2));
  }

  // The word's context: optional "-", optional "@" (built-in), optional "turtle:".
  std::string_view rest = text;
  if (rest.starts_with("-")) rest.remove_prefix(1);
  bool builtin = false;
  if (rest.starts_with("@")) {
    builtin = true;
    rest.remove_prefix(1);
  }
  std::string turtle;
  std::string name;
  if (const size_t colon = rest.find(':'); colon != std::string_view::npos) {
    turtle = types::LowerCase(rest.substr(0, colon));
    if (turtle == "cam") {
      turtle = services.World->CameraTurtle();
      resolveBasis.Unsteady = true;
    }
    name = std::string(rest.substr(colon + 1));
  } else {
    turtle = GetTurtle();
    if (turtle != resolveBasis.Turtle) resolveBasis.Unsteady = true;
    name = std::string(rest);
  }
  const std::string lower = types::LowerCase(text);

  const bool prescanned = settings::PreScanProcs.Read([&](const settings::PreScanTable& table) {
    const auto it = table.find(turtle);
    return it != table.end() && it->second.contains(lower);
  });
  if (prescanned) {
    resolveBasis.Unsteady = true;
    return types::Copy(token);
  }

  if (!builtin) {
    bool virtualWord = false;
    {
      std::shared_lock lock(*Family->vf);
      virtualWord = VirtualFunc.contains(lower);
    }
    if (virtualWord) return NewToken(TokenType::VIRTUALFUNC, text);
    if (auto [proc, func] = FindNamedProc(turtle, name); proc) {
      auto t = NewToken(func ? TokenType::DYNAMICFUNCTION : TokenType::DYNAMICKEYWORD, text);
      t->SetResolvedP(std::move(proc));
      return t;
    }
  }
  // A word without a prefix or a turtle is its own name, lowered above.
  const bool bare = name.size() == text.size();
  const std::string nameLower = bare ? std::string() : types::LowerCase(name);
  if (auto spec = CommandTable.find(bare ? lower : nameLower); spec != CommandTable.end()) {
    auto t = NewToken(TokenType::FUNCTION, builtin ? name : text);
    t->ResolvedF = spec->second;
    return t;
  }
  if (text.starts_with(":")) return NewToken(TokenType::VARIABLE, text);
  return NewToken(TokenType::IDENTIFIER, text);
}

namespace {

// Whether the word is "to" in any letter case; a word of other ASCII letters never is.
bool IsToWord(std::string_view text) {
  if (text.size() == 2) return (text[0] | 0x20) == 't' && (text[1] | 0x20) == 'o';
  if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; })) return false;
  return types::LowerCase(text) == "to";
}

// Whether the list alone holds its items and their lists, at every depth, each in storage of its
// own: then nothing but the list sees a change to any of them.
bool HeldAlone(const TokenListPtr& list) {
  if (list.use_count() != 1) return false;
  std::vector<const TokenList*> pending{list.get()};
  while (!pending.empty()) {
    const TokenList* at = pending.back();
    pending.pop_back();
    if (at->Content.StorageShared()) return false;
    for (const TokenPtr& t : at->Content) {
      if (!t) continue;
      if (t.use_count() != 1) return false;
      if (!t->List) continue;
      if (t->List.use_count() != 1) return false;
      pending.push_back(t->List.get());
    }
  }
  return true;
}

}  // namespace

std::vector<TokenListPtr> LogoDriver::SplitMultiTaking(TokenListPtr list) {
  if (!HeldAlone(list)) return SplitMulti(list);
  if (types::Size(list) == 0) return {};
  const auto& first = list->Content.front();
  if (first && first->Type == TokenType::IDENTIFIER && IsToWord(first->Content)) return {list};
  // Cut once and dropped: the list keeps no memo of the cut.
  list->RefuseMemos();
  return services.Collector->StreamCollectRight(*this, list, 0, -1).Statements;
}

std::vector<TokenListPtr> LogoDriver::SplitMulti(const TokenListPtr& list) {
  if (types::Size(list) == 0) return {};
  const auto& first = list->Content.front();
  if (first && first->Type == TokenType::IDENTIFIER && IsToWord(first->Content)) {
    return {types::Copy(list)};
  }
  // After a failure the statements collected so far are the result. The copy is cut once and
  // dropped: it keeps no memo of the cut.
  TokenListPtr copy = types::Copy(list);
  copy->RefuseMemos();
  return services.Collector->StreamCollectRight(*this, copy, 0, -1).Statements;
}

}  // namespace gq::logo
