#pragma once
// LexerTables: what a lexer holds once grammar text has loaded, as constant data. A grammar fixed
// when the program is built is written out this way by the lexer tables tool (WriteLexerTables),
// and Lexer::LoadTables takes it back without reading the text or building a table.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/dialect/parcel/token_automaton.h"

namespace gq::parcel {

class Lexer;

struct LexerTables {
  struct Named {
    std::string_view Label;
    std::string_view Content;  // references expanded (for a rule: its definition)
  };
  struct TokenTable {
    std::string_view Label;
    std::string_view Content;
    bool Tabled = false;  // whether States is the token's table; RE2 matches it otherwise
    std::span<const TokenAutomaton::State> States;
  };
  // One list per first byte, laid end to end: byte b's run is [At[b], At[b + 1]) of Tokens.
  struct ByFirst {
    std::span<const uint32_t> At;  // 257 entries
    std::span<const uint32_t> Tokens;
  };

  std::span<const Named> Patterns;
  std::span<const TokenTable> Tokens;
  std::span<const Named> Rules;
  ByFirst First;          // the tokens a nonempty anchored match may start with
  ByFirst FirstUntabled;  // the part of them without a table
  bool Combined = false;  // false when all the tables as one outgrew the bound
  std::span<const TokenAutomatonSet::State> CombinedStates;
};

// C++ source that defines Namespace::TablesName as the tables of a lexer that has loaded grammar
// text, and Namespace::TextName (when named) as that text, a std::string_view; both with
// external linkage, and declared by Header (when named), which the source includes first.
struct TablesSource {
  std::string Header;  // e.g. "core/dialect/logo/exec/logo_grammar.h"
  std::string Namespace;
  std::string TablesName;
  std::string TextName;  // empty: the text is not written
};
std::string WriteLexerTables(const Lexer& lexer, const TablesSource& names,
                             std::string_view text = {});

}  // namespace gq::parcel
