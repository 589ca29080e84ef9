#pragma once
// TokenAutomaton: a token expression compiled to a table over ASCII bytes that gives the anchored
// leftmost-first match RE2 gives for it, without RE2's cost per call.
//
// Only a plain part of RE2's syntax is modelled (literals, escapes, classes, ".", groups, "|",
// greedy and lazy repetition, the "i" and "s" flags); Build gives nullptr for anything else, and
// RE2 matches that token. A state remembers whether one of its threads could take a character
// above U+007F; meeting a byte above 0x7F there leaves the match undecided, and RE2 decides it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace gq::parcel {

class TokenAutomaton {
 public:
  enum class Outcome { None, Match, Undecided };
  struct State {
    std::array<int32_t, 128> next;  // -1: no thread survives the byte
    bool match = false;             // the preferred match so far ends here
    bool wide = false;              // a thread could take a character above U+007F
  };

  static std::unique_ptr<TokenAutomaton> Build(std::string_view expression);
  // A table over states that Build made before (state 0 first); they must outlive it.
  static std::unique_ptr<TokenAutomaton> FromStates(std::span<const State> states);
  TokenAutomaton(const TokenAutomaton&) = delete;
  TokenAutomaton& operator=(const TokenAutomaton&) = delete;

  // The match anchored at the start of rest; length is set for Match.
  Outcome Run(std::string_view rest, size_t& length) const;
  // Whether a nonempty match may begin with the byte: exact below 0x80, "maybe" above.
  bool MayStartWith(unsigned char byte) const;
  std::span<const State> States() const { return states_; }

 private:
  friend class TokenAutomatonSet;
  TokenAutomaton() = default;
  // states_ views either owned_ or states made before and kept elsewhere.
  std::vector<State> owned_;
  std::span<const State> states_;
};

// Several token tables run as one: a single pass gives the longest of their matches, the token
// added first winning a tie, as running each table and comparing would.
class TokenAutomatonSet {
 public:
  struct State {
    std::array<int32_t, 128> next;
    int64_t token = -1;  // the first token whose match ends here, or -1
    bool wide = false;
  };

  TokenAutomatonSet();
  // A set over states that Add or AddAll made before (state 0 first); they must outlive it.
  explicit TokenAutomatonSet(std::span<const State> states);
  TokenAutomatonSet(const TokenAutomatonSet&) = delete;
  TokenAutomatonSet& operator=(const TokenAutomatonSet&) = delete;

  // Adds a token under its index, which must exceed every index added before. False when the
  // combined table would grow beyond its bound; the set is then unchanged.
  bool Add(const TokenAutomaton& automaton, uint32_t index);
  // Adds the tokens in order, each under its index, as Add would one by one, but in a single
  // pass. False when the combined table would grow beyond its bound; the set is then unchanged.
  struct Member {
    const TokenAutomaton* Automaton;
    uint32_t Index;
  };
  bool AddAll(std::span<const Member> members);

  // The longest match anchored at the start of rest, with its token; Undecided as for one table.
  TokenAutomaton::Outcome Run(std::string_view rest, size_t& length, uint32_t& token) const;
  std::span<const State> States() const { return states_; }

 private:
  // states_ views either owned_ or states made before and kept elsewhere.
  std::vector<State> owned_;
  std::span<const State> states_;
};

}  // namespace gq::parcel
