#pragma once
// The procedure builders that scopes need: a block made from a token list and a procedure made
// from source lines through the multi-line buffer. The workspace's procedure store builds on them.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors/error.h"
#include "core/types/logo_proc.h"
#include "core/types/token_list.h"

namespace gq::logo {

class LogoDriver;
struct LogoScope;

// A synthetic procedure without arguments whose one line holds the list's statements.
Result<types::LogoProcPtr> CreateBlock(LogoDriver& driver, const std::string& name,
                                       const types::TokenListPtr& body);

// Block records kept by the list they were built for (apply keeps its procedures by their
// template), for the next use of the same list. KeptBlockAgain gives the record kept for the key
// when it may run again in place of a new one, where nothing can tell it from a new one: either
// nothing but the driver holds it, or the calls that hold it are not the caller (a recursion
// through apply shares one record among its levels); no run left private variables or a trace
// on it, and the body splits into the same statements for the same turtle; else null. A list the
// driver holds is never changed in place, so the key's words are still those it was built from.
// KeepBlock keeps the record for the key, in place of the one kept for it or of the oldest.
types::LogoProcPtr KeptBlockAgain(LogoDriver& driver, const types::TokenListPtr& key,
                                  const types::TokenListPtr& body);
void KeepBlock(LogoDriver& driver, const types::TokenListPtr& key, types::LogoProcPtr proc);

// The name of the procedures apply builds for its templates.
inline constexpr std::string_view kAppliedBlockName = "__tmp_apply_proc";

// Before a private variable is first stored on the record of a scope that runs one of apply's
// procedures, the scope takes a record of its own, alike in all but its address: the record it
// ran may be kept for later calls or shared with calls still running, which must not see the
// variable. Another scope's record is left as it is.
void OwnAppliedBlock(LogoScope& scope);

// The words of source lines as the tokeniser gives them, kind and text, in order; a comment
// without its trailing blanks.
using LexedWords = std::vector<std::pair<types::TokenType, std::string>>;

// A procedure whose parsed lines are the complete bracket groups of the source lines (blank lines
// give none), with its labels, output flag and checksum. On failure errorLine, when given,
// receives the 0-based source line of the error: the line itself for a tokeniser error or a
// stray closing bracket, the line after the last complete group for brackets left open. Words,
// when given, receives the words of the lines, so that a caller comparing texts need not
// tokenise them again. With a stop flag (a loader's halt), the work on a long text ends with
// ErrHalt once the flag is set: within the lexing and folding of a line and between the steps.
// lexed, when it holds a list for every line, gives each line's tokens as the console read them
// (ParseBuffered with no bracket open), so that a line is not lexed again; its tokens are taken.
// Without checksum the record is left without one, for a caller that changes its text first.
Result<types::LogoProcPtr> CreateProc(LogoDriver& driver, const std::string& name,
                                      const std::vector<std::string>& args,
                                      const std::vector<std::string>& lines,
                                      int64_t* errorLine = nullptr, LexedWords* words = nullptr,
                                      const std::atomic<bool>* stop = nullptr,
                                      const std::vector<types::TokenListPtr>* lexed = nullptr,
                                      bool checksum = true);

// Appends the token to the words, as LexedWords holds them.
void AddLexedWord(LexedWords& words, const types::Token& token);

// A procedure without arguments from one complete bracket group that the multi-line buffer has
// already split into statements (its source lines kept as the definition), so that a typed line
// is lexed once.
types::LogoProcPtr CreateProcFromGroup(LogoDriver& driver, const std::string& name,
                                       const std::vector<std::string>& lines,
                                       std::vector<types::TokenListPtr> statements);
// The same into a record that is new or cleared, whose containers' room is kept.
void FillProcFromGroup(LogoDriver& driver, types::LogoProc& proc, const std::string& name,
                       const std::vector<std::string>& lines,
                       std::vector<types::TokenListPtr> statements);

// The name of a block scope of the kind made at the stack depth: "__<kind>.<depth>".
std::string ScopeName(std::string_view kind, int64_t depth);

// Whether a statement starts with "output" or "op".
bool StartsWithOutput(const types::TokenListPtr& statement);

}  // namespace gq::logo
