#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "encoding/ogdl/text.h"

namespace gq::ogdl {

namespace {

struct Token {
  std::string name;
  bool quoted = false;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

Status LineError(size_t line, std::string_view what) {
  return Fail(fmt::format("line {}: {}", line, what));
}

// Splits one line (without its line end) after the indent into names.
Status Tokenise(std::string_view text, size_t line, std::vector<Token>& out) {
  size_t pos = 0;
  while (true) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    if (pos >= text.size()) return {};
    const char c = text[pos];
    Token token;
    if (c == '"' || c == '\'') {
      token.quoted = true;
      ++pos;
      bool closed = false;
      while (pos < text.size()) {
        // The plain run up to the next quote or backslash goes in whole.
        size_t run = pos;
        while (run < text.size() && text[run] != c && text[run] != '\\') ++run;
        token.name.append(text.substr(pos, run - pos));
        pos = run;
        if (pos >= text.size()) break;
        const char d = text[pos++];
        if (d == c) {
          closed = true;
          break;
        }
        if (pos >= text.size()) break;
        switch (const char e = text[pos++]) {
          case '\\':
          case '"':
          case '\'':
            token.name.push_back(e);
            break;
          case 'n':
            token.name.push_back('\n');
            break;
          case 'r':
            token.name.push_back('\r');
            break;
          case 't':
            token.name.push_back('\t');
            break;
          default:
            return LineError(line, fmt::format("bad escape \\{}", e));
        }
      }
      if (!closed) return LineError(line, "unterminated quoted value");
      if (pos < text.size() && !IsBlank(text[pos])) {
        return LineError(line, "text after quoted value");
      }
    } else {
      const size_t start = pos;
      while (pos < text.size() && !IsBlank(text[pos])) {
        const char d = text[pos];
        if (d == ',' || d == '(' || d == ')' || d == '"' || d == '\'') {
          return LineError(line, fmt::format("unexpected character {}", d));
        }
        ++pos;
      }
      token.name.assign(text.substr(start, pos - start));
    }
    out.push_back(std::move(token));
  }
}

struct Open {
  size_t indent;  // the root's is 0 with every line's one more than its column
  size_t node;    // in the flat list; the root is 0
  size_t depth;   // levels below the root
};

// A node as the lines give it, before the tree is built: its parent and its name.
struct Flat {
  size_t parent;
  std::string name;
};

}  // namespace

Result<Graph> Parse(std::string_view text) {
  Graph graph;
  bool line_end_seen = false;
  // Open nodes from the root down to the last node of the latest line, indents increasing.
  // A node's pointer stays valid while it is open: only the top of the stack gains children.
  // The nodes are gathered flat first, so that each one's children are made in a single
  // allocation.
  std::vector<Open> open = {{0, 0, 0}};
  std::vector<Flat> flat = {{0, {}}};
  flat.reserve(text.size() / 16 + 1);
  std::vector<Token> tokens;
  size_t pos = 0;
  for (size_t line = 1; pos < text.size(); ++line) {
    // The line ends at the first "\n" or "\r", whichever comes first.
    size_t end = text.find('\n', pos);
    const size_t limit = end == std::string_view::npos ? text.size() : end;
    if (const void* cr = std::memchr(text.data() + pos, '\r', limit - pos)) {
      end = static_cast<size_t>(static_cast<const char*>(cr) - text.data());
    }
    std::string_view content = text.substr(pos, end == std::string_view::npos ? end : end - pos);
    if (end == std::string_view::npos) {
      pos = text.size();
    } else {
      const size_t width = text.compare(end, 2, "\r\n") == 0 ? 2 : 1;
      if (!line_end_seen) {
        graph.LineEnd = std::string(text.substr(end, width));
        line_end_seen = true;
      }
      pos = end + width;
    }

    size_t column = 0;
    while (column < content.size() && content[column] == ' ') ++column;
    if (column < content.size() && content[column] == '\t') {
      size_t rest = column;
      while (rest < content.size() && IsBlank(content[rest])) ++rest;
      if (rest == content.size()) continue;  // a blank line
      return std::unexpected(LineError(line, "tab in indentation").error());
    }
    if (column == content.size()) continue;

    tokens.clear();
    if (auto status = Tokenise(content.substr(column), line, tokens); !status) {
      return std::unexpected(status.error());
    }
    // A quoted name stands one column left of its level, except at the left edge.
    const size_t indent = column + (tokens.front().quoted && column > 0 ? 1 : 0) + 1;
    while (open.back().indent > indent) open.pop_back();
    if (open.back().indent == indent) open.pop_back();
    const size_t depth = open.back().depth + tokens.size();
    if (depth > MaxDepth) return std::unexpected(LineError(line, "nesting too deep").error());
    size_t node = open.back().node;
    for (Token& token : tokens) {
      flat.push_back({node, std::move(token.name)});
      node = flat.size() - 1;
    }
    open.push_back({indent, node, depth});
  }
  // Parents come before their children; a node's children are reserved in full before the first
  // is added, so no node moves once made.
  std::vector<uint32_t> children(flat.size(), 0);
  for (size_t i = 1; i < flat.size(); ++i) ++children[flat[i].parent];
  std::vector<Node*> made(flat.size(), nullptr);
  made[0] = &graph.Root;
  for (size_t i = 1; i < flat.size(); ++i) {
    Node& parent = *made[flat[i].parent];
    if (parent.Children.empty()) parent.Children.reserve(children[flat[i].parent]);
    made[i] = &parent.Add(std::move(flat[i].name));
  }
  return graph;
}

}  // namespace gq::ogdl
