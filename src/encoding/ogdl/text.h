#pragma once
// The OGDL text form of a graph.
//
// One node per line, two spaces of indent per level below the root, top-level nodes at column 0.
// A name holding a blank, tab, line break, quote, double quote, comma or parenthesis is written in
// double quotes that start one column to the left (at column 0 on the top level), with \" \\ \n
// and \r escaped. A node with an empty name is not written; its children take its place.
//
// The reader also takes several names on one line (each a child of the one before, the next
// deeper line a child of the last), single quotes, \' and \t escapes, and LF, CR LF or CR line
// ends. A line's indent is the column where its first name starts, inside the quote for a quoted
// one that does not start at column 0; a line indented less than the line before belongs to the
// nearest line above that is indented less than it. Blank lines are skipped.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/errors/error.h"
#include "encoding/ogdl/graph.h"

namespace gq::ogdl {

// Levels a read graph may have below its root; the graph's own walks recurse once per level.
inline constexpr size_t MaxDepth = 256;

// Errors name the line ("line 3: unterminated quoted value").
Result<Graph> Parse(std::string_view text);
std::string Format(const Graph& graph);

}  // namespace gq::ogdl
