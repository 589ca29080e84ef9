/*
 * Turns grammar text into expressions, automata and per-byte token lists, and uses them to cut a
 * text into its longest tokens. Definitions arrive line by line, on the caller's thread or the
 * lexer's own, or as tables written out before. Calls that touch them first wait for a background
 * load, then hand over to variants that do not wait, since the loading thread itself runs those.
 * Anchored matching asks the combined automaton if there is one, otherwise each token's own, and
 * leaves to RE2 what these cannot decide.
 */
#include "core/dialect/parcel/lexer.h"

#include <re2/re2.h>

#include "core/dialect/parcel/lexer_tables.h"
#include "core/dialect/parcel/token_automaton.h"
#include "utils/retrying_once.h"

#include <fmt/format.h>

#include <algorithm>
#include <istream>
#include <iterator>

namespace gq::parcel {
namespace {

// The carriage return goes too, so CRLF text gives the same definitions as LF text.
std::string_view Trim(std::string_view line) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!line.empty() && blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && blank(line.back())) line.remove_suffix(1);
  return line;
}

bool IsAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
// No digits here, which keeps a repetition such as {2} or {2,5} from reading as a reference.
bool IsRefChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// One definition line: keyword, blanks, name, blanks, the rest. The name may start with "." only
// where dotName is allowed.
bool SplitDefinition(std::string_view line, std::string_view keyword, bool dotName,
                     std::string& name, std::string& definition) {
  // With dotName, "token .ws [ ]+" gives the name ".ws" and the definition "[ ]+"; blanks inside
  // the definition stay.
  if (!line.starts_with(keyword)) return false;
  size_t i = keyword.size();
  const size_t blanks = i;
  while (i < line.size() && IsBlank(line[i])) ++i;
  // A blank must follow the keyword, so "tokens a b" is not a token line.
  if (i == blanks) return false;
  const size_t nameStart = i;
  if (dotName && i < line.size() && line[i] == '.') ++i;
  const size_t alnumStart = i;
  while (i < line.size() && IsAlnum(line[i])) ++i;
  if (i == alnumStart) return false;
  const size_t nameEnd = i;
  while (i < line.size() && IsBlank(line[i])) ++i;
  // The name must end at a blank with something after it: "token a-b x" stops at "-" and fails
  // here, as does "token a". The outputs are written only past this point, so a refused line
  // leaves them unchanged.
  if (i == nameEnd || i >= line.size()) return false;
  name = std::string(line.substr(nameStart, nameEnd - nameStart));
  definition = std::string(line.substr(i));
  return true;
}

// The leftmost "{name}" with a name of letters and underscores; npos when none.
size_t FindReference(const std::string& text, size_t& length) {
  for (size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1)) {
    size_t i = open + 1;
    while (i < text.size() && IsRefChar(text[i])) ++i;
    // Needs a name character and a closing brace straight after the name; otherwise the search
    // goes on from the next "{", so in "{{a}" the reference starts at 1 and has length 3.
    if (i > open + 1 && i < text.size() && text[i] == '}') {
      length = i + 1 - open;
      return open;
    }
  }
  return std::string::npos;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so a replacement that contains from is not
  // replaced again and the loop ends.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

Result<std::shared_ptr<const re2::RE2>> Compile(const std::string& expression) {
  RE2::Options options;
  // The error goes back in the Result; without this RE2 would also log it.
  options.set_log_errors(false);
  auto re = std::make_shared<const re2::RE2>(expression, options);
  if (!re->ok()) return Fail(re->error());
  return re;
}

}  // namespace

// A compile that fails throws and leaves the expression to the next call.
struct Regex::State {
  utils::RetryingOnce once;
  std::string expression;
  std::shared_ptr<const re2::RE2> re;
};

Regex Regex::Compiled(std::shared_ptr<const re2::RE2> re) {
  Regex made;
  made.state_ = std::make_shared<State>();
  // Uses up the once on storing the finished expression, so that get() does not go on to compile
  // the empty expression text.
  made.state_->once.Call([&] { made.state_->re = std::move(re); });
  return made;
}

// Nothing is checked here: a malformed expression shows up only at the first get().
Regex Regex::Deferred(std::string expression) {
  Regex made;
  made.state_ = std::make_shared<State>();
  made.state_->expression = std::move(expression);
  return made;
}

const re2::RE2* Regex::get() const {
  // A default-made Regex has no state and gives null, so -> and * need one made by Compiled or
  // Deferred.
  if (!state_) return nullptr;
  State& s = *state_;
  s.once.Call([&s] {
    auto re = Compile(s.expression);
    if (!re) throw Abort("grammar: " + re.error().Message);
    s.re = std::move(*re);
  });
  return s.re.get();
}

const std::string& TokenMatchResult::Label() const {
  // A result without a token must still return a reference, so the empty label is a static that
  // outlives the call.
  static const std::string none;
  return Token ? Token->Label : none;
}

std::unique_ptr<Lexer> NewLexer(GrammarDriver* driver) { return std::make_unique<Lexer>(driver); }

// The set starts empty, not null: a null combined_ means there is no combined table and matching
// goes token by token.
Lexer::Lexer(GrammarDriver* driver)
    : combined_(std::make_unique<TokenAutomatonSet>()), driver_(driver) {}
// Defined here because the header only forward-declares the automaton types, and destroying the
// unique_ptrs to them needs the complete types.
Lexer::~Lexer() = default;

Status Lexer::Load(std::istream& input) {
  std::string text((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
  if (input.bad()) return Fail("read failure");
  return LoadString(text);
}

Status Lexer::LoadString(std::string_view text) {
  AwaitLoad();
  return LoadText(text);
}

void Lexer::LoadStringLater(std::string_view text, Compiling compiling) {
  AwaitLoad();
  // Cleared before the thread starts, so that a call made right after this one sees a load under
  // way and waits.
  ready_.store(false, std::memory_order_relaxed);
  {
    std::lock_guard lock(loadMu_);
    loadDone_ = false;
    loadError_.reset();
  }
  loader_ = std::jthread([this, text, compiling] {
    Status status;
    // An exception leaving the thread's function would end the program, so it becomes the load's
    // error and is thrown again in the calls that wait.
    try {
      deferCompiling_ = compiling == Compiling::OnFirstUse;
      // LoadString would wait here for the very load this thread is running.
      status = LoadText(text);
    } catch (const std::exception& failure) {
      status = Fail(failure.what());
    } catch (...) {
      status = Fail("grammar not loaded");
    }
    std::lock_guard lock(loadMu_);
    if (!status) loadError_ = status.error();
    loadDone_ = true;
    // The release pairs with the acquire in AwaitLoad: a thread that reads true also sees the
    // filled tables. After a failure the flag stays false, which sends later calls to
    // AwaitLoadSlow to throw.
    ready_.store(status.has_value(), std::memory_order_release);
    loadCv_.notify_all();
  });
}

void Lexer::LoadTables(const LexerTables& tables) {
  AwaitLoad();
  if (!Patterns_.empty() || !Tokens_.empty() || !Rules_.empty()) {
    throw Abort("grammar tables: the lexer already holds definitions");
  }
  // Checked whole before anything changes, so that tables that do not fit leave the lexer empty.
  const size_t count = tables.Tokens.size();
  const bool fit = std::none_of(tables.Tokens.begin(), tables.Tokens.end(),
                                [](const auto& t) { return t.Tabled && t.States.empty(); }) &&
                   (!tables.Combined || !tables.CombinedStates.empty()) &&
                   ByteLists::Fits(tables.First.At, tables.First.Tokens, count) &&
                   ByteLists::Fits(tables.FirstUntabled.At, tables.FirstUntabled.Tokens, count);
  if (!fit) throw Abort("grammar tables: the tables do not fit together");
  Patterns_.reserve(tables.Patterns.size());
  patternIdx_.reserve(tables.Patterns.size());
  for (const auto& p : tables.Patterns) {
    std::string content(p.Content);
    // Braced initialisers run left to right, so Deferred has its copy of content before the last
    // one moves it away.
    Patterns_.push_back(
        Pattern{Regex::Deferred(content), std::string(p.Label), std::move(content)});
    patternIdx_[std::string(p.Label)] = Patterns_.size() - 1;
  }
  Tokens_.reserve(tables.Tokens.size());
  tokenIdx_.reserve(tables.Tokens.size());
  automata_.reserve(tables.Tokens.size());
  for (const auto& t : tables.Tokens) {
    auto token = std::make_unique<parcel::Token>();
    token->Label = t.Label;
    token->p.Label = token->Label;
    token->p.Content = t.Content;
    token->p.r = Regex::Deferred(token->p.Content);
    // A token without a table still gets a slot, because automata_ and Tokens_ share their
    // indices; the null sends it to RE2.
    automata_.push_back(t.Tabled ? TokenAutomaton::FromStates(t.States) : nullptr);
    tokenIdx_[token->Label] = Tokens_.size();
    Tokens_.push_back(std::move(token));
  }
  Rules_.reserve(tables.Rules.size());
  ruleIdx_.reserve(tables.Rules.size());
  for (const auto& r : tables.Rules) {
    Rules_.push_back(Rule{std::string(r.Label), Regex::Deferred(std::string(r.Content))});
    ruleIdx_[Rules_.back().Label] = Rules_.size() - 1;
  }
  byFirst_.View(tables.First.At, tables.First.Tokens);
  byFirstUntabled_.View(tables.FirstUntabled.At, tables.FirstUntabled.Tokens);
  if (tables.Combined) {
    combined_ = std::make_unique<TokenAutomatonSet>(tables.CombinedStates);
  } else {
    combined_.reset();
  }
}

void Lexer::ByteLists::Add(unsigned char b, uint32_t index) {
  std::vector<uint32_t>& own = owned_[b];
  // Different addresses mean that the view still points into outside tables, so its run is copied
  // first and then extended.
  if (own.data() != view_[b].data()) own.assign(view_[b].begin(), view_[b].end());
  own.push_back(index);
  // push_back may have moved the list, so the view is taken anew.
  view_[b] = own;
}

bool Lexer::ByteLists::Fits(std::span<const uint32_t> ends, std::span<const uint32_t> tokens,
                            size_t count) {
  // Offsets b and b + 1 bound the run of byte b, hence 257 offsets for 256 bytes. Starting at 0,
  // never falling and ending at the token count keeps each subspan that View takes in range.
  return ends.size() == 257 && ends.front() == 0 && ends.back() == tokens.size() &&
         std::is_sorted(ends.begin(), ends.end()) &&
         std::all_of(tokens.begin(), tokens.end(), [count](uint32_t i) { return i < count; });
}

void Lexer::ByteLists::View(std::span<const uint32_t> ends, std::span<const uint32_t> tokens) {
  for (size_t b = 0; b < view_.size(); ++b) {
    owned_[b].clear();
    // With ends[65] = 4 and ends[66] = 7, byte 65 gets the three entries at 4, 5 and 6.
    view_[b] = tokens.subspan(ends[b], ends[b + 1] - ends[b]);
  }
}

void Lexer::AwaitLoadSlow() const {
  std::unique_lock lock(loadMu_);
  // The load is bounded work that always ends by marking itself done.
  loadCv_.wait(lock, [this] { return loadDone_; });
  // A failed load stays failed: every call reports it, none reads the tables it left.
  if (loadError_) throw Abort("grammar: " + loadError_->Message);
}

// Stops at the first failing definition; those added before it stay in the lexer.
Status Lexer::LoadText(std::string_view text) {
  // However the load ends, the tables it added are combined before anything matches.
  struct Combine {
    Lexer& lexer;
    ~Combine() {
      lexer.CombinePending();
      lexer.deferCompiling_ = false;
    }
  } combine{*this};
  deferCombining_ = true;
  int64_t number = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trim(text.substr(start, end - start));
    // Counted from 0, with blank and skipped lines included, so the numbers in messages match the
    // text.
    const int64_t lineNo = number++;
    start = end + 1;
    if (line.empty()) continue;
    std::string name, definition;
    // A line that fits none of the three shapes is passed over without an error.
    if (SplitDefinition(line, "pattern", false, name, definition)) {
      if (auto s = AddPatternNow(name, definition); !s) {
        return Fail(
            fmt::format("Problem processing pattern at line {}: {}", lineNo, s.error().Message));
      }
    } else if (SplitDefinition(line, "token", true, name, definition)) {
      if (auto s = AddTokenNow(name, definition); !s) {
        return Fail(
            fmt::format("Problem processing token def at line {}: {}", lineNo, s.error().Message));
      }
    } else if (SplitDefinition(line, "rule", false, name, definition)) {
      if (auto s = AddRuleNow(name, definition); !s) {
        return Fail(
            fmt::format("Problem processing rule def at line {}: {}", lineNo, s.error().Message));
      }
    }
  }
  return {};
}

Result<Pattern> Lexer::BuildPattern(const std::string& name, const std::string& definition) const {
  AwaitLoad();
  return BuildPatternNow(name, definition);
}

// Expands references until none is left: with digit defined as [0-9], "{digit}+" becomes "[0-9]+".
// Stored contents are already expanded, so a definition can use only patterns added before it.
Result<Pattern> Lexer::BuildPatternNow(const std::string& name,
                                       const std::string& definition) const {
  std::string text = definition;
  size_t length = 0;
  for (size_t at = FindReference(text, length); at != std::string::npos;
       at = FindReference(text, length)) {
    const std::string reference = text.substr(at, length);
    const std::string refName = reference.substr(1, reference.size() - 2);
    const auto found = patternIdx_.find(refName);
    if (found == patternIdx_.end())
      return Fail(fmt::format("sub pattern is not defined: {{{}}}", refName));
    // The content is pasted in without a group: with alt defined as a|b, "{alt}c" becomes "a|bc".
    // A pattern that needs grouping has to bring its own parentheses.
    ReplaceAll(text, reference, Patterns_[found->second].Content);
  }
  if (deferCompiling_) {
    Regex r = Regex::Deferred(text);
    return Pattern{std::move(r), name, std::move(text)};
  }
  auto re = Compile(text);
  if (!re) return std::unexpected(re.error());
  return Pattern{Regex::Compiled(std::move(*re)), name, std::move(text)};
}

Status Lexer::AddPattern(const std::string& name, const std::string& definition) {
  AwaitLoad();
  return AddPatternNow(name, definition);
}

Status Lexer::AddPatternNow(const std::string& name, const std::string& definition) {
  auto pattern = BuildPatternNow(name, definition);
  if (!pattern) return std::unexpected(pattern.error());
  Patterns_.push_back(std::move(*pattern));
  // A repeated name now leads to the newest pattern; the earlier one stays in Patterns_, and
  // expressions already expanded from it do not change.
  patternIdx_[name] = Patterns_.size() - 1;
  return {};
}

Status Lexer::AddToken(const std::string& name, const std::string& definition) {
  AwaitLoad();
  return AddTokenNow(name, definition);
}

Status Lexer::AddTokenNow(const std::string& name, const std::string& definition) {
  // Tokens ignore case through this prefix, which also becomes part of their Content; patterns and
  // rules are compiled as written.
  auto pattern = BuildPatternNow(name, "(?i)" + definition);
  if (!pattern) return std::unexpected(pattern.error());
  auto token = std::make_unique<parcel::Token>();
  token->Label = name;
  token->p = std::move(*pattern);
  // The position the token will take in Tokens_. The byte lists and the combined set refer to it
  // by this number, and it decides ties.
  const auto index = static_cast<uint32_t>(Tokens_.size());
  auto automaton = TokenAutomaton::Build(token->p.Content);
  if (automaton) {
    // b is wider than a byte, so that it can reach 256 and end the loop.
    for (unsigned b = 0; b < 256; ++b) {
      if (automaton->MayStartWith(static_cast<unsigned char>(b)))
        byFirst_.Add(static_cast<unsigned char>(b), index);
    }
    // During a load the table waits for CombinePending. Outside one it joins at once, and if the
    // set refuses it the whole set is dropped, leaving matching to the single automata.
    if (deferCombining_) {
      uncombined_.push_back(index);
    } else if (combined_ && !combined_->Add(*automaton, index)) {
      combined_.reset();
    }
  } else {
    // RE2 matches this token, so a load that leaves compiling to first use compiles it here.
    if (deferCompiling_) {
      auto re = Compile(token->p.Content);
      if (!re) return std::unexpected(re.error());
      token->p.r = Regex::Compiled(std::move(*re));
    }
    // Every anchored match s lies between min and max, so a nonempty one starts with a byte
    // between their first bytes; a pattern without a known range may start anywhere.
    std::string min, max;
    unsigned low = 0, high = 255;
    if (token->p.r->PossibleMatchRange(&min, &max, 4)) {
      if (max.empty()) {
        low = 1, high = 0;  // only the empty text: never a longest match
      } else {
        low = min.empty() ? 0 : static_cast<unsigned char>(min[0]);
        high = static_cast<unsigned char>(max[0]);
      }
    }
    // With min "ab" and max "cz" the token is listed under the bytes a, b and c. The bounds 1 and
    // 0 list it nowhere.
    for (unsigned b = low; b <= high && b < 256; ++b) {
      byFirst_.Add(static_cast<unsigned char>(b), index);
      byFirstUntabled_.Add(static_cast<unsigned char>(b), index);
    }
  }
  // Pushed after the last early return, so that a refused token leaves no entry in the byte lists
  // and both vectors stay in step.
  automata_.push_back(std::move(automaton));
  Tokens_.push_back(std::move(token));
  tokenIdx_[name] = Tokens_.size() - 1;
  return {};
}

// Joins the waiting tables to the set in one step. If they do not fit, the set goes and matching
// uses the single automata, with the same results but more runs per position.
void Lexer::CombinePending() {
  deferCombining_ = false;
  if (combined_ && !uncombined_.empty()) {
    std::vector<TokenAutomatonSet::Member> members;
    members.reserve(uncombined_.size());
    for (const uint32_t i : uncombined_) members.push_back({automata_[i].get(), i});
    if (!combined_->AddAll(members)) combined_.reset();
  }
  uncombined_.clear();
}

Status Lexer::AddRule(const std::string& name, const std::string& definition) {
  AwaitLoad();
  return AddRuleNow(name, definition);
}

// Rules skip BuildPatternNow, so a "{name}" in them is not expanded. With deferred compiling a
// malformed rule is accepted here and throws at its first use.
Status Lexer::AddRuleNow(const std::string& name, const std::string& definition) {
  if (deferCompiling_) {
    Rules_.push_back(Rule{name, Regex::Deferred(definition)});
  } else {
    auto re = Compile(definition);
    if (!re) return std::unexpected(re.error());
    Rules_.push_back(Rule{name, Regex::Compiled(std::move(*re))});
  }
  ruleIdx_[name] = Rules_.size() - 1;
  return {};
}

std::vector<TokenMatchResult> Lexer::TokenMatches(std::string_view text, int64_t startPos,
                                                  bool mustAnchor, bool allMatches) const {
  AwaitLoad();
  std::vector<TokenMatchResult> result;
  // A start at or past the end gives no candidates, so an empty text never matches, not even for a
  // token that accepts the empty text.
  if (startPos < 0 || startPos >= static_cast<int64_t>(text.size())) return result;
  // The remainder is a text of its own: "^" holds at startPos and nothing before it is visible.
  const re2::StringPiece rest(text.data() + startPos, text.size() - static_cast<size_t>(startPos));
  for (const auto& token : Tokens_) {
    re2::StringPiece match;
    const auto anchor = mustAnchor ? RE2::ANCHOR_START : RE2::UNANCHORED;
    if (!token->p.r->Match(rest, 0, rest.size(), anchor, &match, 1)) continue;
    TokenMatchResult m;
    // Positions are turned back into those of the whole text: from startPos 5, a match 2 bytes
    // into the rest and 3 long has Start 7 and End 10.
    m.Start = startPos + (match.data() - rest.data());
    m.End = m.Start + static_cast<int64_t>(match.size());
    m.Length = m.End - m.Start;
    m.Token = token.get();
    m.Ignore = token->Label.starts_with(".");
    m.Content = std::string(match.data(), match.size());
    result.push_back(std::move(m));
    if (!allMatches) break;
  }
  return result;
}

bool Lexer::GetLongestTokenMatch(std::string_view text, int64_t startPos, bool mustAnchor,
                                 TokenMatchResult& out) const {
  AwaitLoad();
  return LongestTokenMatch(text, startPos, mustAnchor, out);
}

// Leaves out untouched when it returns false. The caller must have waited for a load already.
bool Lexer::LongestTokenMatch(std::string_view text, int64_t startPos, bool mustAnchor,
                              TokenMatchResult& out) const {
  if (mustAnchor) {
    if (startPos < 0 || startPos >= static_cast<int64_t>(text.size())) return false;
    const re2::StringPiece rest(text.data() + startPos,
                                text.size() - static_cast<size_t>(startPos));
    const auto first = static_cast<unsigned char>(rest[0]);
    const parcel::Token* best = nullptr;
    size_t bestLength = 0;
    uint32_t bestIndex = 0;
    // Longer wins; of equal lengths the earlier token line.
    const auto consider = [&](uint32_t i, size_t length) {
      // The index has to be compared because candidates do not come in token order: the combined
      // result is considered before the untabled tokens, some of which may have earlier lines.
      if (!best || length > bestLength || (length == bestLength && i < bestIndex)) {
        best = Tokens_[i].get(), bestLength = length, bestIndex = i;
      }
    };
    const auto withRe2 = [&](uint32_t i) {
      re2::StringPiece match;
      if (Tokens_[i]->p.r->Match(rest, 0, rest.size(), RE2::ANCHOR_START, &match, 1)) {
        consider(i, match.size());
      }
    };
    using Outcome = TokenAutomaton::Outcome;
    size_t length = 0;
    uint32_t index = 0;
    const Outcome together = combined_ ? combined_->Run(rest, length, index) : Outcome::Undecided;
    if (together != Outcome::Undecided) {
      if (together == Outcome::Match) consider(index, length);
      // The combined run has settled the tokens with tables, so only those without one that can
      // start with this byte are left.
      for (const uint32_t i : byFirstUntabled_[first]) withRe2(i);
    } else {
      // Without a combined answer each token listed for this byte is tried alone, and RE2 steps in
      // where its automaton is missing or undecided.
      for (const uint32_t i : byFirst_[first]) {
        const TokenAutomaton* automaton = automata_[i].get();
        const Outcome alone = automaton ? automaton->Run(rest, length) : Outcome::Undecided;
        if (alone == Outcome::Match) consider(i, length);
        if (alone == Outcome::Undecided) withRe2(i);
      }
    }
    if (!best || bestLength == 0) return false;
    out.Start = startPos;
    out.End = startPos + static_cast<int64_t>(bestLength);
    out.Length = out.End - out.Start;
    out.Token = best;
    out.Ignore = best->Label.starts_with(".");
    out.Content.assign(rest.data(), bestLength);
    return true;
  }
  // Unanchored, each token offers its own leftmost match and length alone decides, even if the
  // longest starts later. The strict comparison keeps the earlier token on a tie.
  auto candidates = TokenMatches(text, startPos, mustAnchor, true);
  if (candidates.empty()) return false;
  size_t best = 0;
  for (size_t i = 1; i < candidates.size(); ++i) {
    if (candidates[i].Length > candidates[best].Length) best = i;
  }
  if (candidates[best].Length == 0) return false;
  out = std::move(candidates[best]);
  return true;
}

Lexer::Tokenized Lexer::Tokenize(std::string_view text, const std::atomic<bool>* stop) const {
  AwaitLoad();
  Tokenized result;
  // A short line's matches fit the first allocation (a word and a blank take two bytes or more).
  result.Matches.reserve(std::min<size_t>(text.size() / 2 + 1, 12));
  int64_t pos = 0;
  TokenMatchResult match;
  // n counts ignored matches too, so a long run of them still reaches the check of the stop flag.
  for (uint32_t n = 1; LongestTokenMatch(text, pos, true, match); ++n) {
    pos = match.End;
    // The moved-from record is used again; the next anchored match sets all its fields afresh.
    if (!match.Ignore) result.Matches.push_back(std::move(match));
    if (stop && n % 1024 == 0 && stop->load(std::memory_order_relaxed)) {
      result.Stopped = true;
      return result;
    }
  }
  // The loop also ends at the end of the text, so only a position short of it is an error; an
  // empty text gives no matches and no error.
  if (pos < static_cast<int64_t>(text.size())) {
    result.Err = Error{fmt::format("unrecognized token at pos {}", pos)};
  }
  return result;
}

const Pattern* Lexer::GetPattern(const std::string& name) const {
  AwaitLoad();
  const auto it = patternIdx_.find(name);
  // Points into a vector, so adding another pattern may invalidate it; the same holds for GetRule,
  // while a token stays at its address.
  return it == patternIdx_.end() ? nullptr : &Patterns_[it->second];
}

const parcel::Token* Lexer::GetToken(const std::string& name) const {
  AwaitLoad();
  const auto it = tokenIdx_.find(name);
  return it == tokenIdx_.end() ? nullptr : Tokens_[it->second].get();
}

const Rule* Lexer::GetRule(const std::string& name) const {
  AwaitLoad();
  const auto it = ruleIdx_.find(name);
  return it == ruleIdx_.end() ? nullptr : &Rules_[it->second];
}

}  // namespace gq::parcel
