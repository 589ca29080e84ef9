#pragma once
// The text renderings of Logo values: the source form (lists in their brackets, numbers as
// stored), the print form (no brackets at any depth, short numbers, bar words without bars),
// the display form the printing primitives and error messages use, and the run form that reads
// back as the same value. All are iterative, so nesting depth costs no native stack.
//
// Renderings only read tokens; a caller rendering a value that another thread may change holds
// the lock that guards it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/errors/error.h"
#include "core/types/token.h"

namespace gq::logo {

class LogoDriver;

// buffer followed by the token as Logo text: LIST and TABLE in "[" "]", COMMANDLIST and
// EXPRESSIONLIST in "(" ")", EVALLIST in "{" "}", items between single spaces, a missing token
// as "<nil>". printMode drops every mark, writes numbers in the short form and bar words without
// their bars.
std::string DumpObjectStruct(const types::TokenPtr& t, bool printMode, std::string buffer = {});
// As DumpObjectStruct, except that an EVALLIST given directly writes its own text.
std::string DumpObjectStructView(const types::TokenPtr& t, bool printMode, std::string buffer = {});
// The text of DumpObjectStructView handed to sink in pieces of about kViewPiece bytes, each
// ending between two tokens, so that a rendering larger than memory (a list that shares its
// sublists holds 2^n paths) never stands whole. The walk looks at halt as it goes; false when
// it was raised or sink returned false, and the rest was left unwritten.
inline constexpr size_t kViewPiece = 16 * 1024;
using ViewSink = std::function<bool(std::string_view)>;
bool StreamObjectStructView(const types::TokenPtr& t, bool printMode, const std::atomic<bool>& halt,
                            const ViewSink& sink);
// True, with text set, for a word or number whose form is its text as it stands: what
// StreamObjectStructView hands its sink for it (nothing for an empty text).
bool PlainLeafView(const types::TokenPtr& t, bool printMode, std::string_view& text);
// The form that runs as the value: a WORD gets its quote mark outside print mode; the items of
// a list are written in source form.
std::string DumpObjectStructRun(const types::TokenPtr& t, bool printMode, std::string buffer = {});

// count plus the words of the token that must be classified again: words left unclassified,
// and primitive names that a procedure of the current turtle or "libby" now shadows. The caller
// holds the procedure store's lock, shared at least.
int64_t CountUnresolvedInObject(LogoDriver& d, const types::TokenPtr& t, int64_t count);
// Re-parses, without console output, the current turtle's procedures holding such words.
Status ReresolveSymbols(LogoDriver& d);

}  // namespace gq::logo
