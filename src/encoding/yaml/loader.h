#pragma once
// YAML text into yaml-cpp's node tree, parsed by libyaml, which reads a document many times
// faster than yaml-cpp's own scanner.
//
// The tree is the one YAML::Load builds from the first document of the text: plain scalars "",
// "~", "null", "Null" and "NULL" without a tag are Null nodes, every other scalar (quoted ones
// included) is a string scalar; mappings keep their entries in document order, repeated keys
// included; an alias is the anchored node itself, so an anchor inside its own collection makes
// the tree cyclic. Untagged plain scalars and collections carry the tag "?", other untagged
// scalars "!", and collections keep their flow or block style.

#include <string_view>

#include "core/errors/error.h"

namespace YAML {
class Node;
}  // namespace YAML

namespace gq::yaml {

// The node tree of the first document of text (a Null node when there is none). An error reads
// "line L, column C: problem", 1-based, at the place the parser gave up.
Result<YAML::Node> Parse(std::string_view text);

}  // namespace gq::yaml
