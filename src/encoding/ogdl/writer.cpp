/*
 * Turns a node graph into indented text, one node per line with its children below it. Format
 * starts WriteNode on each child of the root, and the recursion appends to one shared string.
 */
#include <string>
#include <string_view>

#include "encoding/ogdl/text.h"

namespace gq::ogdl {

namespace {

bool NeedsQuotes(std::string_view name) {
  return name.find_first_of(" \t\r\n'\",()") != std::string_view::npos;
}

void AppendQuoted(std::string& out, std::string_view name) {
  out.push_back('"');
  for (const char c : name) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out.push_back(c);
    }
  }
  out.push_back('"');
}

void WriteNode(std::string& out, const Node& node, size_t depth, std::string_view line_end) {
  if (node.Name.empty()) {
    // A nameless node gets no line; its children take its place at the same depth.
    for (const Node& child : node.Children) WriteNode(out, child, depth, line_end);
    return;
  }
  const bool quoted = NeedsQuotes(node.Name);
  // A quoted name below the top gives one space to its opening quote: at depth 2 it gets 3 spaces,
  // so its text still starts after 4 characters.
  out.append(2 * depth - (quoted && depth > 0 ? 1 : 0), ' ');
  if (quoted) {
    AppendQuoted(out, node.Name);
  } else {
    out += node.Name;
  }
  out += line_end;
  for (const Node& child : node.Children) WriteNode(out, child, depth + 1, line_end);
}

}  // namespace

std::string Format(const Graph& graph) {
  std::string out;
  for (const Node& child : graph.Root.Children) WriteNode(out, child, 0, graph.LineEnd);
  return out;
}

}  // namespace gq::ogdl
