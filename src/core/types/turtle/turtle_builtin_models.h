#pragma once
// The built-in turtle models in their stored form, read into the model store when it is first
// used. "verire" is a block figure seen from above (a head, a plated shell, four flippers and a
// tail, centred on the turtle), "turtle" an outline with filled triangles, "invisible" draws
// nothing; "astronaut", "plane" and "spaceship" are block figures and "shelly" a turtle of curved
// solids (turtle_builtin_models_more.cpp).

#include <span>

namespace gq::types {

struct BuiltinModelText {
  const char* name;
  const char* json;
};

std::span<const BuiltinModelText> BuiltinModelTexts();

extern const char* const kModelAstronaut;
extern const char* const kModelPlane;
extern const char* const kModelSpaceship;
extern const char* const kModelShelly;

}  // namespace gq::types
