/*
 * Maps a token kind to display text through a single stateless switch, building a new string on
 * each call and falling back to the kind's number when no case matches.
 */
#include "core/types/token_type.h"

#include <fmt/format.h>

namespace gq::types {

std::string String(TokenType kind) {
  switch (kind) {
    case TokenType::STRING:
      return "STRING";
    case TokenType::INTEGER:
      return "INTEGER";
    case TokenType::NUMBER:
      return "NUMBER";
    case TokenType::BOOLEAN:
      return "BOOLEAN";
    case TokenType::KEYWORD:
      return "KEYWORD";
    case TokenType::FUNCTION:
      return "FUNCTION";
    case TokenType::LOGIC:
      return "LOGIC";
    case TokenType::OPERATOR:
      return "OPERATOR";
    case TokenType::ASSIGNMENT:
      return "ASSIGNMENT";
    case TokenType::COMPARITOR:
      return "COMPARITOR";
    case TokenType::SEPARATOR:
      return "SEPARATOR";
    case TokenType::VARIABLE:
      return "VARIABLE";
    case TokenType::DYNAMICKEYWORD:
      return "DYNAMICKEYWORD";
    case TokenType::DYNAMICFUNCTION:
      return "DYNAMICFUNCTION";
    case TokenType::NOP:
      return "NOP";
    case TokenType::WORD:
      return "WORD";
    case TokenType::LIST:
      return "LIST";
    // The text for this kind and the next is shorter than the enumerator's name, so output can't
    // be matched back to enumerators by spelling.
    case TokenType::LOGOPARAMPREFIX:
      return "LOGOPARAM";
    case TokenType::LOGOVARQUOTE:
      return "LOGOVAR";
    case TokenType::EXPRESSIONLIST:
      return "EXPRESSIONLIST";
    case TokenType::IDENTIFIER:
      return "IDENTIFIER";
    case TokenType::TABLE:
      return "TABLE";
    case TokenType::EVALLIST:
      return "EVALLIST";
    case TokenType::RUNTIMEEXPR:
      return "RUNTIMEEEXPR";
    case TokenType::VARPOINTER:
      return "VARPOINTER";
    // Takes enumerators without a case, such as OBRACKET, which gives "(other id=12)", and values
    // outside the enum. A kind added to the enum without a case here still compiles and prints as
    // its number.
    default:
      // fmt has no built-in formatting for a scoped enum, hence the cast to an integer.
      return fmt::format("(other id={})", static_cast<int32_t>(kind));
  }
}

}  // namespace gq::types
