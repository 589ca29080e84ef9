#include "core/types/program_line.h"

#include "core/types/token_list.h"

namespace gq::types {

std::string Line::String() const {
  std::string out;
  for (size_t i = 0; i < Statements.size(); ++i) {
    if (i > 0) out += " : ";
    out += AsString(Statements[i].TokenList);
  }
  return out;
}

}  // namespace gq::types
