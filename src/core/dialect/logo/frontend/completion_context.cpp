#include "core/dialect/logo/frontend/completion_context.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/frontend/logo_dialect.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "utils/utf8.h"

namespace gq::logo {

namespace {

using types::TokenType;

// Points are made only while the folding they keep is small: a line of thousands of open
// brackets separated by blanks would otherwise keep a copy of its whole nest at every blank.
constexpr size_t kPointGroups = 64;

int CompletionBracketKind(std::string_view text, bool opener) {
  static constexpr std::string_view kOpen[] = {"(", "[", "{", "-{"};
  static constexpr std::string_view kClose[] = {")", "]", "}", "}-"};
  const auto* table = opener ? kOpen : kClose;
  for (int k = 0; k < 4; ++k) {
    if (table[k] == text) return k;
  }
  return -1;
}

bool CompletionFirstIsFileCommand(const types::Token& t) {
  return (t.Type == TokenType::FUNCTION || t.Type == TokenType::IDENTIFIER) &&
         In(t.Content, LogoFileCommands());
}

bool IsLexerBlank(int32_t r) { return r == ' ' || r == '\t' || r == '\r' || r == '\n'; }

}  // namespace

const std::vector<std::string>& LogoFileCommands() {
  static const std::vector<std::string> commands = {
      "save",    "load",    "loadmusic", "loadmodel", "loadimage", "loadtexture",
      "loadtag", "loadpic", "savemodel", "savepict",  "editfile",  "readfile"};
  return commands;
}

BeforeWord ParseBeforeWord(LogoDriver& d, const std::string& text) {
  BeforeWord out;
  auto before = d.Parse(text);
  out.Ok = before.has_value();
  if (before && *before && (*before)->Size() > 0) {
    out.Words = true;
    const auto first = (*before)->Get(0);
    out.FileCommand = first && CompletionFirstIsFileCommand(*first);
  }
  return out;
}

// The first item of the folded list, as the bracket folding of the parser makes it: a group
// opened at the top closes at the closer that balances its kind; a closer that ends nothing is
// dropped; a group still open at the end is dropped with everything in it.
void CompletionContext::Folding::Feed(const types::Token& t) {
  if (Top) return;
  const auto standsAtTop = [&](bool fileCommand) {
    Top = true;
    FileCommand = fileCommand;
    Groups.clear();
    for (auto& list : ByKind) list.clear();
  };
  if (t.Type == TokenType::OBRACKET) {
    const int k = CompletionBracketKind(t.Content, true);
    if (k < 0) {
      if (Groups.empty()) standsAtTop(false);
      return;
    }
    ++Total[k];
    ByKind[k].push_back(static_cast<uint32_t>(Groups.size()));
    Groups.emplace_back(k, Total[k]);
    return;
  }
  if (t.Type == TokenType::CBRACKET) {
    const int k = CompletionBracketKind(t.Content, false);
    if (k < 0 || ByKind[k].empty()) return;
    const size_t at = ByKind[k].back();
    if (Groups[at].second != Total[k]) {
      --Total[k];
      return;
    }
    while (Groups.size() > at + 1) {
      ByKind[Groups.back().first].pop_back();
      Groups.pop_back();
    }
    ByKind[k].pop_back();
    Groups.pop_back();
    --Total[k];
    if (Groups.empty()) standsAtTop(false);
    return;
  }
  // An operator word becomes an operator in the folding; no file command is one.
  if (Groups.empty()) standsAtTop(CompletionFirstIsFileCommand(t));
}

void CompletionContext::Reset() {
  points_.clear();
  text_.clear();
  lexer_ = nullptr;
  driver_ = nullptr;
}

BeforeWord CompletionContext::Read(LogoDriver& d, const runestring::RuneString& line, int64_t end,
                                   int64_t kept) {
  const auto& runes = line.Runes;
  end = std::clamp<int64_t>(end, 0, static_cast<int64_t>(runes.size()));
  if (lexer_ != d.lexer.get() || driver_ != &d) {
    Reset();
    lexer_ = d.lexer.get();
    driver_ = &d;
  }
  // How much of the kept text the line still starts with.
  size_t same = std::min(text_.size(), runes.size());
  if (kept < 0) {
    // Compared a block at a time first: a caller that cannot say what changed pays a pass over
    // the line at memory speed, not a lexing of it.
    constexpr size_t kBlock = 1024;
    size_t i = 0;
    while (i + kBlock <= same &&
           std::memcmp(text_.data() + i, runes.data() + i, kBlock * sizeof(int32_t)) == 0) {
      i += kBlock;
    }
    while (i < same && text_[i] == runes[i]) ++i;
    same = i;
  } else {
    same = std::min(same, static_cast<size_t>(kept));
  }
  text_.resize(same);
  // A point stays good while the text up to and including its first rune is unchanged.
  while (!points_.empty() && points_.back().At > 0 &&
         (static_cast<size_t>(points_.back().At) >= same || points_.back().At > end)) {
    points_.pop_back();
  }
  if (points_.empty()) points_.push_back(Point{});

  const int64_t at = points_.back().At;
  Folding fold = points_.back().State;
  std::string tail;
  std::vector<int64_t> starts;  // the byte where each rune of the tail starts
  starts.reserve(static_cast<size_t>(end - at) + 1);
  for (int64_t i = at; i < end; ++i) {
    starts.push_back(static_cast<int64_t>(tail.size()));
    const int32_t r = runes[static_cast<size_t>(i)];
    utils::AppendRune(tail, r < 0 ? utils::kReplacement : static_cast<char32_t>(r));
  }
  starts.push_back(static_cast<int64_t>(tail.size()));
  runes_lexed_ += static_cast<uint64_t>(end - at);

  const auto keepText = [&] {
    const size_t want = std::min(runes.size(), static_cast<size_t>(end) + 1);
    if (text_.size() < want) {
      text_.insert(text_.end(), runes.begin() + static_cast<std::ptrdiff_t>(text_.size()),
                   runes.begin() + static_cast<std::ptrdiff_t>(want));
    }
  };
  const auto wholeParse = [&] {
    while (points_.size() > 1 && points_.back().At > at) points_.pop_back();
    keepText();
    ++full_parses_;
    return ParseBeforeWord(d, line.SubString(0, static_cast<int>(end)).String());
  };

  const auto lexed = d.lexer->Tokenize(tail);
  const auto& matches = lexed.Matches;
  // Feeds the matches [from, to) to the folding; false when they do not convert.
  const auto feed = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      const std::string& label = matches[i].Label();
      if (label == "expr" || label == "list" || label == "block") return false;  // parsed apart
    }
    if (fold.Top || from == to) return true;
    std::vector<parcel::TokenMatchResult> part(matches.begin() + static_cast<std::ptrdiff_t>(from),
                                               matches.begin() + static_cast<std::ptrdiff_t>(to));
    auto tokens = d.MatchesToTokenList(part, false);
    if (!tokens) return false;
    for (const auto& t : (*tokens)->Content) {
      if (t) fold.Feed(*t);
      if (fold.Top) break;
    }
    return true;
  };
  const auto pointAt = [&](int64_t byte) {
    const auto it = std::lower_bound(starts.begin(), starts.end(), byte);
    if (it == starts.end() || *it != byte) return;  // not at a rune's start
    if (!fold.Top && fold.Groups.size() > kPointGroups) return;
    points_.push_back(Point{at + (it - starts.begin()), fold});
  };

  bool openBar = false;  // a bar starts a token that no later bar closes
  size_t from = 0;
  for (size_t i = 0; i < matches.size(); ++i) {
    const auto& m = matches[i];
    if (i > 0 && !openBar && matches[i - 1].Label() == "whitespace") {
      if (!feed(from, i)) return wholeParse();
      from = i;
      pointAt(m.Start);
    }
    if (m.Content.starts_with('|') && m.Label() != "longstring" &&
        m.Content.find('|', 1) == std::string::npos) {
      openBar = true;
    }
  }
  if (!feed(from, matches.size())) return wholeParse();
  // Blanks up to the end of the text make a point at the end, when the rune there (the word's
  // first) does not continue them.
  if (!lexed.Err && !openBar && !matches.empty() && matches.back().Label() == "whitespace" &&
      matches.back().End == static_cast<int64_t>(tail.size()) &&
      end < static_cast<int64_t>(runes.size()) && !IsLexerBlank(runes[static_cast<size_t>(end)]) &&
      end > at) {
    points_.push_back(Point{end, fold});
  }
  keepText();
  // A text that does not parse gives no tokens at all.
  BeforeWord out;
  out.Ok = !lexed.Err;
  out.Words = out.Ok && fold.Top;
  out.FileCommand = out.Words && fold.FileCommand;
  return out;
}

}  // namespace gq::logo
