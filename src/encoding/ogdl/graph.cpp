/*
 * Reads and writes values in a tree of named nodes through key paths such as a.b[1]. ParsePath
 * turns the text into steps; Walk follows them without changing the tree, while CreateAt adds what
 * is absent. A value is itself a node, whose name is the value's text and which is by default the
 * first child of its key. The typed readers and writers all convert to or from that text.
 */
#include "encoding/ogdl/graph.h"

#include <charconv>
#include <optional>
#include <system_error>
#include <utility>

#include <fmt/format.h>

namespace gq::ogdl {

namespace {

// One step of a key path: a child by name, or child n of the node reached so far.
struct Step {
  // A view into the caller's text, so a Path must not outlive the string it was parsed from.
  std::string_view name;  // empty for a selector
  size_t index = 0;
};

struct Path {
  std::vector<Step> steps;
  // The last step is a selector: the path addresses a value node itself.
  bool selects_value = false;
};

// a.b[1] gives the steps a, b and index 1 and sets selects_value. An empty name is refused, which
// rules out an empty path, a..b, a trailing dot and a leading [0].
std::optional<Path> ParsePath(std::string_view text) {
  Path path;
  size_t pos = 0;
  while (true) {
    const size_t end = text.find_first_of(".[]", pos);
    const std::string_view name = text.substr(pos, end == std::string_view::npos ? end : end - pos);
    if (name.empty()) return std::nullopt;
    path.steps.push_back({name, 0});
    path.selects_value = false;
    pos = end;
    while (pos < text.size() && text[pos] == '[') {
      const size_t close = text.find(']', pos);
      if (close == std::string_view::npos || close == pos + 1) return std::nullopt;
      size_t index = 0;
      const char* first = text.data() + pos + 1;
      const char* last = text.data() + close;
      const auto [ptr, ec] = std::from_chars(first, last, index);
      // The number must fill the brackets, so [1x] and [-1] are refused, as is an index too large
      // for size_t.
      if (ec != std::errc() || ptr != last) return std::nullopt;
      path.steps.push_back({{}, index});
      path.selects_value = true;
      pos = close + 1;
    }
    // When no separator was found, pos is npos, which also ends the parse here.
    if (pos >= text.size()) return path;
    if (text[pos] != '.') return std::nullopt;
    ++pos;
  }
}

const Node* Walk(const Node& root, const Path& path) {
  const Node* node = &root;
  for (const Step& step : path.steps) {
    if (step.name.empty()) {
      if (step.index >= node->Children.size()) return nullptr;
      node = &node->Children[step.index];
    } else {
      node = node->Child(step.name);
      if (node == nullptr) return nullptr;
    }
  }
  return node;
}

Node* CreateAt(Node& root, const Path& path) {
  Node* node = &root;
  for (const Step& step : path.steps) {
    if (step.name.empty()) {
      // Gaps are filled with default nodes: index 3 under a node with one child leaves it with
      // four.
      if (step.index >= node->Children.size()) node->Children.resize(step.index + 1);
      node = &node->Children[step.index];
    } else {
      Node* child = node->Child(step.name);
      node = child != nullptr ? child : &node->Add(std::string(step.name));
    }
  }
  return node;
}

Status BadPath(std::string_view path) { return Fail(fmt::format("bad key path: {}", path)); }

// The node that holds the value of the key, or none.
Result<const Node*> ValueNode(const Node& root, std::string_view text) {
  const auto path = ParsePath(text);
  if (!path) return std::unexpected(BadPath(text).error());
  const Node* node = Walk(root, *path);
  // A path ending in a name yields the first child, so a.b and a.b[0] read the same value. A path
  // ending in a selector has already reached the value.
  if (node != nullptr && !path->selects_value) {
    node = node->Children.empty() ? nullptr : &node->Children.front();
  }
  if (node == nullptr) return Fail(fmt::format("no value at {}", text));
  return node;
}

}  // namespace

Node& Node::Add(std::string name) {
  Children.emplace_back(std::move(name));
  return Children.back();
}

Node* Node::Child(std::string_view name) {
  // With duplicate names the first child wins; later ones are reachable by index.
  for (Node& child : Children) {
    if (child.Name == name) return &child;
  }
  return nullptr;
}

const Node* Node::Child(std::string_view name) const {
  return const_cast<Node*>(this)->Child(name);
}

const Node* Graph::Get(std::string_view text) const {
  const auto path = ParsePath(text);
  // A malformed path and an absent node both give null; the Read methods tell them apart by
  // message.
  return path ? Walk(Root, *path) : nullptr;
}

Node* Graph::Get(std::string_view text) {
  return const_cast<Node*>(std::as_const(*this).Get(text));
}

Result<Node*> Graph::Create(std::string_view text) {
  const auto path = ParsePath(text);
  if (!path) return std::unexpected(BadPath(text).error());
  return CreateAt(Root, *path);
}

Result<std::string> Graph::ReadString(std::string_view path) const {
  const auto node = ValueNode(Root, path);
  if (!node) return std::unexpected(node.error());
  return (*node)->Name;
}

Result<int64_t> Graph::ReadInt(std::string_view path) const {
  const auto node = ValueNode(Root, path);
  if (!node) return std::unexpected(node.error());
  const std::string& text = (*node)->Name;
  int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be consumed, so 12x is an error, as are empty text and a number out of
  // range.
  if (ec != std::errc() || ptr != text.data() + text.size()) {
    return Fail(fmt::format("{} is not an integer: {}", path, text));
  }
  return value;
}

Result<double> Graph::ReadFloat(std::string_view path) const {
  const auto node = ValueNode(Root, path);
  if (!node) return std::unexpected(node.error());
  const std::string& text = (*node)->Name;
  double value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size()) {
    return Fail(fmt::format("{} is not a number: {}", path, text));
  }
  return value;
}

Status Graph::WriteString(std::string_view text, std::string value) {
  const auto path = ParsePath(text);
  if (!path) return BadPath(text);
  Node* target = CreateAt(Root, *path);
  // A path ending in a name sets the first child and leaves further children alone. With a
  // selector the node itself is renamed and keeps its children.
  if (!path->selects_value) {
    if (target->Children.empty()) {
      target->Add(std::move(value));
      return {};
    }
    target = &target->Children.front();
  }
  target->Name = std::move(value);
  return {};
}

Status Graph::WriteInt(std::string_view path, int64_t value) {
  return WriteString(path, fmt::format("{}", value));
}

Status Graph::WriteFloat(std::string_view path, double value) {
  // The default format gives the shortest text that reads back as the same double.
  return WriteString(path, fmt::format("{}", value));
}

Graph NewGraph(std::string top) {
  Graph graph;
  // The top name becomes a child of Root, so key paths start with it.
  graph.Root.Add(std::move(top));
  return graph;
}

}  // namespace gq::ogdl
