#pragma once
// CompletionContext: what completion needs of the text before the word at the cursor, kept
// between keystrokes so that typing at the end of a long line costs only the few words lexed
// since the last safe point, not the whole line.
//
// The answer is what a parse of the text before the word gives: whether it parses, whether it
// gives any token, and whether its first token is a file command. The context keeps restart points
// in the line: positions where the lexer starts a token after white space and no earlier token
// can reach past (no token but a comment, a long string or an escaped blank spans white space;
// a comment ends at its line's end and a closed long string at its bar, so only a bar that nothing
// closes yet forbids restart points after it). With each point it keeps how far the folding of
// brackets got, which is all the first token needs. Lexing from a point over the unchanged text
// before it gives what lexing the whole text gives.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runestring/runestring.h"

namespace gq::types {
struct Token;
}  // namespace gq::types

namespace gq::logo {

class LogoDriver;

// What completion reads of the parsed text before the word.
struct BeforeWord {
  bool Ok = false;           // the text parses
  bool Words = false;        // into at least one token
  bool FileCommand = false;  // the first of which is a file command
  bool operator==(const BeforeWord&) const = default;
};

// The file commands after which a quoted word completes a file name.
const std::vector<std::string>& LogoFileCommands();

// The answer by a parse of the whole text (the reference the context must agree with).
BeforeWord ParseBeforeWord(LogoDriver& d, const std::string& text);

class CompletionContext {
 public:
  // The answer for the first end runes of line. kept: how many leading runes of line are known
  // to equal those of the line of the previous call (-1 when not known: the context then compares
  // with the text it kept).
  BeforeWord Read(LogoDriver& d, const runestring::RuneString& line, int64_t end, int64_t kept);
  void Reset();

  // Runes lexed and whole texts parsed since the context was made.
  uint64_t RunesLexed() const { return runes_lexed_; }
  uint64_t FullParses() const { return full_parses_; }

 private:
  // The folding of brackets up to a point, as far as the first token of the result is concerned:
  // once a token stands at the top level nothing after it changes the answer.
  struct Folding {
    bool Top = false;
    bool FileCommand = false;
    std::vector<std::pair<int, int64_t>> Groups;    // open groups: kind, its count when opened
    std::array<std::vector<uint32_t>, 4> ByKind{};  // indexes into Groups, by kind
    std::array<int64_t, 4> Total{};
    void Feed(const types::Token& t);
  };
  struct Point {
    int64_t At = 0;  // rune index where lexing may restart
    Folding State;
  };

  const void* lexer_ = nullptr;
  const void* driver_ = nullptr;
  std::vector<Point> points_;  // ascending by At; a point at 0 is always first
  std::vector<int32_t> text_;  // runes of the line the points were made from
  uint64_t runes_lexed_ = 0;
  uint64_t full_parses_ = 0;
};

}  // namespace gq::logo
