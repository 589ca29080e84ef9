#pragma once
// The two operations of a program line (Line, a list of statements, is held by the line store).

#include <string>

#include "core/types/algorithm.h"

namespace gq::types {

// Appends a statement.
void Push(Line& line, Statement statement);
// The statements' list texts (AsString of each token list) joined with " : ".
std::string String(const Line& line);

}  // namespace gq::types
