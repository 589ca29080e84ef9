#pragma once
// Lexer: a regular-expression lexer built from grammar text of pattern, token and rule lines.
//
// A lexer is filled once (Load) and only read afterwards; matching takes no lock beyond the first
// use of an expression left to compile then, and makes new records on every call, so one loaded
// lexer may tokenise on several threads at once.
// Positions count bytes of the UTF-8 text from 0. At each position every token is tried anchored on
// the remaining text; the longest match wins and ties go to the earlier token line.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/errors/error.h"

namespace re2 {
class RE2;
}  // namespace re2

namespace gq::parcel {

class TokenAutomaton;
class TokenAutomatonSet;
struct LexerTables;
struct TablesSource;

// A compiled expression, or one compiled once on its first use (on whichever thread asks first).
// Copies share the one compiled form. An expression that fails its deferred compile throws Abort.
class Regex {
 public:
  Regex() = default;
  static Regex Compiled(std::shared_ptr<const re2::RE2> re);
  static Regex Deferred(std::string expression);

  const re2::RE2* get() const;
  const re2::RE2* operator->() const { return get(); }
  const re2::RE2& operator*() const { return *get(); }
  explicit operator bool() const { return state_ != nullptr; }

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// A named expression. Content is the definition with every reference expanded.
struct Pattern {
  Regex r;
  std::string Label;
  std::string Content;
};

// A token definition; its Label (with a leading "." for ignored tokens) is the kind of its matches.
struct Token {
  std::string Label;
  Pattern p;
};

// A named expression meant for token sequences; loaded and compiled, never matched here.
struct Rule {
  std::string Label;
  Regex r;
};

struct TokenMatchResult {
  int64_t Start = 0;
  int64_t End = 0;
  int64_t Length = 0;
  const parcel::Token* Token = nullptr;  // into the lexer that made the match
  bool Ignore = false;
  std::string Content;

  const std::string& Label() const;
};

class Lexer;

// Callbacks a lexer keeps for its owner. Nothing in the lexer calls them.
class GrammarDriver {
 public:
  virtual ~GrammarDriver() = default;
  virtual Status OnBeginStream(Lexer& lexer) = 0;
  virtual Status OnEndStream(Lexer& lexer) = 0;
  virtual Status OnTokenRecognized(const TokenMatchResult& match) = 0;
  virtual Status OnTokenUnrecognized(const std::string& text, int64_t position,
                                     const Error& error) = 0;
};

class Lexer {
 public:
  explicit Lexer(GrammarDriver* driver);
  ~Lexer();
  Lexer(const Lexer&) = delete;
  Lexer& operator=(const Lexer&) = delete;

  // Reads the whole stream and adds its definitions in order; stops at the first failing line.
  Status Load(std::istream& input);
  Status LoadString(std::string_view text);
  // When the expressions of a load are compiled. OnFirstUse is for grammar text known to load
  // (one that LoadString accepts): its expressions that only tables match are never compiled.
  enum class Compiling { AtLoad, OnFirstUse };
  // LoadString on a thread the lexer owns, for text that outlives the lexer. Every other call
  // waits for that load to end; a failed load makes them throw Abort with its error.
  void LoadStringLater(std::string_view text, Compiling compiling = Compiling::AtLoad);
  // Takes what a load of grammar text left, written out before (WriteLexerTables), into a lexer
  // that holds no definitions yet (Abort otherwise); the tables must outlive the lexer. The
  // lexer is then as LoadStringLater(text, Compiling::OnFirstUse) leaves it, except that the
  // tokens only RE2 matches are compiled on their first use too.
  void LoadTables(const LexerTables& tables);

  Status AddPattern(const std::string& name, const std::string& definition);
  Status AddToken(const std::string& name, const std::string& definition);
  Status AddRule(const std::string& name, const std::string& definition);
  Result<Pattern> BuildPattern(const std::string& name, const std::string& definition) const;

  // Candidate matches at startPos, in token order (only the first without allMatches).
  std::vector<TokenMatchResult> TokenMatches(std::string_view text, int64_t startPos,
                                             bool mustAnchor, bool allMatches) const;
  // The longest candidate, the earlier token line winning a tie. A longest match of length 0
  // counts as none, so that tokenising never stalls.
  bool GetLongestTokenMatch(std::string_view text, int64_t startPos, bool mustAnchor,
                            TokenMatchResult& out) const;
  // The matches of the whole text, ignored tokens left out. On failure the matches before the
  // failing position come back together with "unrecognized token at pos N". A stop flag, when
  // given, is read every few thousand matches: once it is set the work ends with Stopped.
  struct Tokenized {
    std::vector<TokenMatchResult> Matches;
    std::optional<Error> Err;
    bool Stopped = false;
  };
  Tokenized Tokenize(std::string_view text, const std::atomic<bool>* stop = nullptr) const;

  const Pattern* GetPattern(const std::string& name) const;
  const parcel::Token* GetToken(const std::string& name) const;
  const Rule* GetRule(const std::string& name) const;

  const std::vector<Pattern>& Patterns() const {
    AwaitLoad();
    return Patterns_;
  }
  const std::vector<std::unique_ptr<parcel::Token>>& Tokens() const {
    AwaitLoad();
    return Tokens_;
  }
  const std::vector<Rule>& Rules() const {
    AwaitLoad();
    return Rules_;
  }
  GrammarDriver* Driver() const { return driver_; }

 private:
  friend std::string WriteLexerTables(const Lexer& lexer, const TablesSource& names,
                                      std::string_view text);
  Status LoadText(std::string_view text);
  Status AddPatternNow(const std::string& name, const std::string& definition);
  Status AddTokenNow(const std::string& name, const std::string& definition);
  Status AddRuleNow(const std::string& name, const std::string& definition);
  Result<Pattern> BuildPatternNow(const std::string& name, const std::string& definition) const;
  bool LongestTokenMatch(std::string_view text, int64_t startPos, bool mustAnchor,
                         TokenMatchResult& out) const;

  // Waits for a load started by LoadStringLater; cheap once it has ended.
  void AwaitLoad() const {
    if (!ready_.load(std::memory_order_acquire)) AwaitLoadSlow();
  }
  void AwaitLoadSlow() const;

  std::vector<Pattern> Patterns_;
  std::unordered_map<std::string, size_t> patternIdx_;
  // Held by pointer so that matches keep valid references while definitions are added.
  std::vector<std::unique_ptr<parcel::Token>> Tokens_;
  std::unordered_map<std::string, size_t> tokenIdx_;
  // Beside each token, its table when the expression allows one; RE2 matches the others.
  std::vector<std::unique_ptr<const TokenAutomaton>> automata_;
  // All the tables as one, while it stays within its bound.
  std::unique_ptr<TokenAutomatonSet> combined_;
  // Whether the load running now leaves its expressions to their first use.
  bool deferCompiling_ = false;
  // While a grammar text loads, the tables wait here and join combined_ together at its end.
  bool deferCombining_ = false;
  std::vector<uint32_t> uncombined_;
  void CombinePending();
  // Token indices per byte: lists of its own, or views of tables that outlive it until a list
  // grows.
  class ByteLists {
   public:
    std::span<const uint32_t> operator[](unsigned char b) const { return view_[b]; }
    void Add(unsigned char b, uint32_t index);
    // Whether ends (257 offsets) mark runs of tokens, each token below count.
    static bool Fits(std::span<const uint32_t> ends, std::span<const uint32_t> tokens,
                     size_t count);
    // Views the runs of tokens that ends mark (lists that Fits).
    void View(std::span<const uint32_t> ends, std::span<const uint32_t> tokens);

   private:
    std::array<std::vector<uint32_t>, 256> owned_;
    std::array<std::span<const uint32_t>, 256> view_;
  };
  // For each first byte, the tokens (in token order) a nonempty anchored match may start with,
  // and the part of them without a table.
  ByteLists byFirst_;
  ByteLists byFirstUntabled_;
  std::vector<Rule> Rules_;
  std::unordered_map<std::string, size_t> ruleIdx_;
  GrammarDriver* driver_;
  // A load running on its own thread. ready_ is true once it has ended well (or when none ran);
  // loadDone_ and loadError_ tell how it ended. The thread is declared last, so that it is joined
  // before the tables go.
  std::atomic<bool> ready_{true};
  mutable std::mutex loadMu_;
  mutable std::condition_variable loadCv_;
  bool loadDone_ = true;
  std::optional<Error> loadError_;
  std::jthread loader_;
};

std::unique_ptr<Lexer> NewLexer(GrammarDriver* driver);

}  // namespace gq::parcel
