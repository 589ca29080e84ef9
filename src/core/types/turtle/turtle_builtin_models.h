#pragma once
// The built-in turtle models in their stored form, read into the model store when it is first
// used. "verire" is a block figure seen from above (a head, a plated shell, four flippers and a
// tail, centred on the turtle), "turtle" an outline with filled triangles, "invisible" draws
// nothing.

#include <span>

namespace gq::types {

struct BuiltinModelText {
  const char* name;
  const char* json;
};

std::span<const BuiltinModelText> BuiltinModelTexts();

}  // namespace gq::types
