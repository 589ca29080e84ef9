#pragma once
// One line of a line-numbered program: its statements in order, each a token list.

#include <string>
#include <vector>

#include "core/types/token.h"

namespace gq::types {

struct Statement {
  TokenListPtr TokenList;
};

struct Line {
  std::vector<Statement> Statements;

  void Push(Statement statement) { Statements.push_back(std::move(statement)); }
  // The statements' list texts joined with " : ".
  std::string String() const;
};

}  // namespace gq::types
