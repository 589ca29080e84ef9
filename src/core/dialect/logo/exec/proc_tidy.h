#pragma once
// Procedure tidying: a procedure's source rewritten in the standard layout (two spaces per
// nesting level, block statements broken open over several lines, one statement per line) that
// the record keeps in place of its text.
//
// Tidying never changes what a procedure says: the new text must tokenise to the same words,
// comments included, as the old one and read as the same statements, or the record is left as it
// was. Where each statement of the record stands alone on its parsed line, that the layout keeps
// each statement's words together as one bracket group answers for the statements; otherwise the
// new text is built in full and its statements compared. A filed record is replaced in its table
// by a successor that carries every other field over, so a scope running the old record on another
// thread keeps lines that nobody changes.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/dialect/logo/exec/proc_builder.h"
#include "core/types/logo_proc.h"
#include "core/types/token_list.h"

namespace gq::logo {

class LogoDriver;

// The formatter's working state, shared by the statements of one procedure.
struct TidyState {
  std::vector<std::string> code;  // finished lines
  std::string lineStr;            // the line being assembled, starting with its indentation
  int64_t indent = 1;
  int64_t remaining = 0;
  int64_t scount = 0;  // plain statements packed on lineStr
  int64_t maxWidth = 40;
  int64_t depth = 0;
  bool tooDeep = false;  // nesting beyond the formatter's bound; the result is not used
};

// level * spi spaces and w minus that count.
std::pair<std::string, int64_t> indentLine(int64_t level, int64_t spi, int64_t w);
// Formats one statement into the state.
void formatStmt(LogoDriver& d, const types::TokenListPtr& stmt, TidyState& state);
// The tidied source lines of the record, or false when it cannot be laid out.
bool TidyLines(LogoDriver& d, const types::LogoProc& p, int64_t maxWidth,
               std::vector<std::string>& out);

// LexLineWords for a line of tidied text. The words of a line are kept per thread for the next
// time the layout makes it (a closing bracket's line, a statement several procedures share): a
// line's words depend only on the lexer, the brackets open around it and its text, except where
// it holds a nested group, which is read through the driver; such a line, and one that does not
// tokenise, is never kept, nor one longer than 256 bytes.
bool LexTidiedLine(LogoDriver& d, const std::string& line, std::vector<bool>& open,
                   LexedWords& out);

// Tidies the record; false when it was left as it was (a rebuild that fails, text that the
// layout would change). A record not filed in a table is changed in place. sourceWords, when
// given, are the words of the record's text (as its build gave them), which are then not read
// again. typedTokens, when it holds a list for every line of the record's text, gives each line's
// tokens as read with no bracket open: a tidied line that differs from one of them only by the
// blanks around it is not lexed again. unfiled: the caller knows that no table holds the record
// yet (a build before filing), so the tables are not searched for it.
bool TidyProc(LogoDriver& d, const types::LogoProcPtr& p, int64_t maxWidth,
              const LexedWords* sourceWords = nullptr,
              const std::vector<types::TokenListPtr>* typedTokens = nullptr, bool unfiled = false);
// Tidies every procedure of every turtle table.
void TidyAll(LogoDriver& d, int64_t maxWidth);

}  // namespace gq::logo
