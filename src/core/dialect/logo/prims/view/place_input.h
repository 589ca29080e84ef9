#pragma once
// The placement input shared by stickers and overlays: a name and four percentages of the
// screen (left, top, right, bottom, from the left and top edges).

#include <array>
#include <string>

#include "core/errors/error.h"
#include "core/types/token_list.h"

namespace gq::logo {

struct Placement {
  std::string Name;
  std::array<float, 4> Corners{};  // fractions of the screen
};

// "EXPECT LIST" unless a name and a list; "EXPECT LIST SIZE 4" unless four numbers.
Result<Placement> PlacementInput(const types::TokenList& in);

}  // namespace gq::logo
