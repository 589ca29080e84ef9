#pragma once
// An OGDL graph: a tree of named nodes, read and written as indented text (encoding/ogdl/text.h).
//
// Key paths address nodes from the root: names separated by dots, each name optionally followed
// by "[n]" selectors that pick child n (from 0). A name picks the first child of that name.
//
// Values are nodes too. A scalar key holds its value as its first child, so the value of
// "a.b" is the name of b's child 0, and "a.b[n]" addresses b's value child n itself; a vector
// of three numbers is "a.b[0]" to "a.b[2]".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/error.h"

namespace gq::ogdl {

struct Node {
  std::string Name;
  std::vector<Node> Children;

  // Appends a child and returns it; the reference lasts until this node gains another child.
  Node& Add(std::string name);
  // The first child of the name, or none.
  Node* Child(std::string_view name);
  const Node* Child(std::string_view name) const;

  bool operator==(const Node&) const = default;
};

struct Graph {
  // Unnamed; its children are the top-level lines of the text.
  Node Root;
  // Written after every line; the reader keeps the first line end it meets.
  std::string LineEnd = "\n";

  // The node the path addresses, or none (also for a malformed path).
  const Node* Get(std::string_view path) const;
  Node* Get(std::string_view path);
  // The node the path addresses, creating what is missing: named nodes are appended, and a
  // selector past the last child pads with empty nodes, which the writer leaves out.
  Result<Node*> Create(std::string_view path);

  // The value of the key; an error when the path is malformed, the value is absent or it has
  // another form.
  Result<std::string> ReadString(std::string_view path) const;
  Result<int64_t> ReadInt(std::string_view path) const;
  Result<double> ReadFloat(std::string_view path) const;

  // Sets the value of the key, creating the nodes of the path; fails only for a malformed path.
  // A value node's own children are kept.
  Status WriteString(std::string_view path, std::string value);
  Status WriteInt(std::string_view path, int64_t value);
  // In the shortest text that reads back to the same double.
  Status WriteFloat(std::string_view path, double value);

  bool operator==(const Graph&) const = default;
};

// A graph whose root holds the single node of the name.
Graph NewGraph(std::string top);

}  // namespace gq::ogdl
