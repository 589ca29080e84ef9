#pragma once
// The kinds of interpreter tokens. The numbers are fixed: dialects, the executor and the registry
// compare kinds by number.

#include <cstdint>
#include <string>

namespace gq::types {

enum class TokenType : uint8_t {
  INVALID = 0,
  STRING = 1,
  INTEGER = 2,
  NUMBER = 3,
  BOOLEAN = 4,
  KEYWORD = 5,
  FUNCTION = 6,
  LOGIC = 7,
  OPERATOR = 8,
  ASSIGNMENT = 9,
  COMPARITOR = 10,
  SEPARATOR = 11,
  OBRACKET = 12,
  CBRACKET = 13,
  UNSTRING = 14,
  VARIABLE = 15,
  DYNAMICKEYWORD = 16,
  DYNAMICFUNCTION = 17,
  USERKEYWORD = 18,
  EXPRESSION = 19,
  NOP = 20,
  TYPE = 21,
  WORD = 22,
  LIST = 23,
  PLUSVAR = 24,
  PLUSFUNCTION = 25,
  PLACEHOLDER = 26,
  LOGOPARAMPREFIX = 27,
  LOGOVARQUOTE = 28,
  LABEL = 29,
  COMMANDLIST = 30,
  EXPRESSIONLIST = 31,
  IDENTIFIER = 32,
  TABLE = 33,
  TABLEROW = 34,
  TABLECOL = 35,
  VIRTUALFUNC = 36,
  COMMENT = 37,
  EVALLIST = 38,
  RUNTIMEEXPR = 39,
  STRINGFUNC = 40,
  LOGOASSIGN = 41,
  VARPOINTER = 42,
};

// The kind's display name; kinds without one give "(other id=N)".
std::string String(TokenType kind);

}  // namespace gq::types
