#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "encoding/ogdl/text.h"

namespace gq::ogdl {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// What a byte does to an unquoted name: belongs to it, ends it, or is refused in it.
enum Kind : uint8_t { InName, EndsName, NotInName };

constexpr std::array<Kind, 256> Kinds = [] {
  std::array<Kind, 256> kinds{};
  for (const unsigned char c : {' ', '\t', '\n', '\r'}) kinds[c] = EndsName;
  for (const unsigned char c : {',', '(', ')', '"', '\''}) kinds[c] = NotInName;
  return kinds;
}();

Kind KindOf(char c) { return Kinds[static_cast<unsigned char>(c)]; }

// Past the spaces from at, eight bytes at a time where the text allows.
const char* SkipSpaces(const char* at, const char* stop) {
  constexpr uint64_t Spaces = 0x2020202020202020ull;
  while (std::endian::native == std::endian::little && stop - at >= 8) {
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    // The lowest differing byte is the first one in the text.
    if (const uint64_t diff = word ^ Spaces; diff != 0) {
      return at + std::countr_zero(diff) / 8;
    }
    at += 8;
  }
  while (at < stop && *at == ' ') ++at;
  return at;
}

Status LineError(size_t line, std::string_view what) {
  return Fail(fmt::format("line {}: {}", line, what));
}

struct Open {
  size_t indent;  // the root's is 0 with every line's one more than its column
  size_t node;    // in the flat list; the root is 0
  size_t depth;   // levels below the root
};

// A node as the lines give it, before the tree is built: its parent and its name, which views
// the text itself or, for a quoted name with escapes, its decoded copy.
struct Flat {
  size_t parent;
  std::string_view name;
};

// Reads the text in one pass: each byte is looked at once, and names stay views into the text
// until the tree is built.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  Result<Graph> Run(size_t expected_nodes) {
    Graph graph;
    // Open nodes from the root down to the last node of the latest line, indents increasing.
    std::vector<Open> open;
    open.reserve(16);
    open.push_back({0, 0, 0});
    flat_.reserve(expected_nodes + 1);
    flat_.push_back({0, {}});
    bool line_end_seen = false;
    // The cursor lives in locals so that the scanning loops keep it in registers.
    const char* at = text_.data();
    const char* const stop = at + text_.size();
    for (size_t line = 1; at < stop; ++line) {
      const char* start = at;
      at = SkipSpaces(at, stop);
      const size_t column = static_cast<size_t>(at - start);
      bool blank = at == stop || IsLineEnd(*at);
      if (!blank && *at == '\t') {
        while (at < stop && IsBlank(*at)) ++at;
        if (at < stop && !IsLineEnd(*at)) return Failed(LineError(line, "tab in indentation"));
        blank = true;
      }
      if (!blank) {
        // Most lines hold one plain name and nothing after it, taken without the tokeniser.
        const char* name = at;
        while (at < stop && KindOf(*at) == InName) ++at;
        const bool single = at > name && (at == stop || IsLineEnd(*at));
        size_t names = 1;
        size_t indent = column + 1;
        if (!single) {
          at = name;
          tokens_.clear();
          first_quoted_ = false;
          if (auto status = Tokenise(at, stop, line); !status) return Failed(status);
          names = tokens_.size();
          // A quoted name stands one column left of its level, except at the left edge.
          if (first_quoted_ && column > 0) ++indent;
        }
        while (open.back().indent > indent) open.pop_back();
        if (open.back().indent == indent) open.pop_back();
        const size_t depth = open.back().depth + names;
        if (depth > MaxDepth) return Failed(LineError(line, "nesting too deep"));
        size_t node = open.back().node;
        if (single) {
          flat_.push_back({node, {name, static_cast<size_t>(at - name)}});
          node = flat_.size() - 1;
        } else {
          for (const std::string_view token : tokens_) {
            flat_.push_back({node, token});
            node = flat_.size() - 1;
          }
        }
        open.push_back({indent, node, depth});
      }
      // The line ends at the first "\n" or "\r"; "\r\n" is one line end.
      if (at == stop) break;
      const char* end = at;
      at += *at == '\r' && at + 1 < stop && at[1] == '\n' ? 2 : 1;
      if (!line_end_seen) {
        graph.LineEnd.assign(end, at);
        line_end_seen = true;
      }
    }
    Build(graph);
    return graph;
  }

 private:
  static Result<Graph> Failed(const Status& status) { return std::unexpected(status.error()); }

  // Splits the rest of the line, from a name's first character, into names.
  Status Tokenise(const char*& at, const char* stop, size_t line) {
    while (true) {
      while (at < stop && IsBlank(*at)) ++at;
      if (at == stop || IsLineEnd(*at)) return {};
      const char c = *at;
      if (c == '"' || c == '\'') {
        if (tokens_.empty()) first_quoted_ = true;
        if (auto status = Quoted(at, stop, c, line); !status) return status;
        if (at < stop && !IsBlank(*at) && !IsLineEnd(*at)) {
          return LineError(line, "text after quoted value");
        }
        continue;
      }
      const char* start = at;
      while (at < stop && KindOf(*at) == InName) ++at;
      if (at < stop && KindOf(*at) == NotInName) {
        return LineError(line, fmt::format("unexpected character {}", *at));
      }
      tokens_.emplace_back(start, static_cast<size_t>(at - start));
    }
  }

  // A quoted name from its opening quote c up to the closing one. A name without escapes is a
  // view into the text; one with escapes is decoded into a copy of its own.
  Status Quoted(const char*& at, const char* stop, char c, size_t line) {
    ++at;
    const char* start = at;
    while (at < stop && *at != c && *at != '\\' && !IsLineEnd(*at)) ++at;
    if (at < stop && *at == c) {
      tokens_.emplace_back(start, static_cast<size_t>(at - start));
      ++at;
      return {};
    }
    std::string name(start, at);
    while (at < stop && *at == '\\') {
      ++at;
      if (at == stop || IsLineEnd(*at)) break;
      switch (const char e = *at++) {
        case '\\':
        case '"':
        case '\'':
          name.push_back(e);
          break;
        case 'n':
          name.push_back('\n');
          break;
        case 'r':
          name.push_back('\r');
          break;
        case 't':
          name.push_back('\t');
          break;
        default:
          return LineError(line, fmt::format("bad escape \\{}", e));
      }
      // The plain run up to the next quote or backslash goes in whole.
      const char* run = at;
      while (at < stop && *at != c && *at != '\\' && !IsLineEnd(*at)) ++at;
      name.append(run, at);
      if (at < stop && *at == c) {
        ++at;
        tokens_.emplace_back(decoded_.emplace_back(std::move(name)));
        return {};
      }
    }
    return LineError(line, "unterminated quoted value");
  }

  // Parents come before their children; a node's children are reserved in full before the
  // first is added, so no node moves once made.
  void Build(Graph& graph) {
    std::vector<uint32_t> children(flat_.size(), 0);
    for (size_t i = 1; i < flat_.size(); ++i) ++children[flat_[i].parent];
    std::vector<Node*> made(flat_.size(), nullptr);
    made[0] = &graph.Root;
    for (size_t i = 1; i < flat_.size(); ++i) {
      Node& parent = *made[flat_[i].parent];
      if (parent.Children.empty()) parent.Children.reserve(children[flat_[i].parent]);
      made[i] = &parent.Add(std::string(flat_[i].name));
    }
  }

  std::string_view text_;
  std::vector<Flat> flat_;
  std::vector<std::string_view> tokens_;  // the names of the line being read
  bool first_quoted_ = false;             // its first name is quoted
  std::deque<std::string> decoded_;       // quoted names with escapes; never moved once made
};

}  // namespace

Result<Graph> Parse(std::string_view text) {
  // Default files hold about one name per 14 bytes.
  return Reader(text).Run(text.size() / 12);
}

}  // namespace gq::ogdl
