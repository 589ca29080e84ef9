/*
 * Grows a program line and renders it as text.
 */
#include "core/types/program_line.h"

#include <utility>

#include "core/types/token_list.h"

namespace gq::types {

void Push(Line& line, Statement statement) { line.push_back(std::move(statement)); }

std::string String(const Line& line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    // Skipping the first leaves no leading separator; an empty line gives "".
    if (i > 0) out += " : ";
    out += AsString(line[i].TokenList);
  }
  return out;
}

}  // namespace gq::types
