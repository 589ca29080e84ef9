/*
 * Reads a name and four percentages through PairInput and returns them as a Placement, with the
 * name in lower case so that spelling variants compare equal.
 */
#include "core/dialect/logo/prims/view/place_input.h"

#include "core/dialect/logo/prims/turtle/standardfunctionvec3.h"
#include "core/dialect/logo/prims/view/picture_support.h"
#include "core/types/lower_case.h"

namespace gq::logo {

Result<Placement> PlacementInput(const types::TokenList& in) {
  // Tested here because PairInput would answer empty input with "EXPECT EXPRESSION" instead.
  if (in.Size() == 0) return Fail("EXPECT LIST");
  auto pair = PairInput(in, "EXPECT LIST");
  if (!pair) return std::unexpected(pair.error());
  if (pair->second->Type != types::TokenType::LIST) return Fail("EXPECT LIST");
  auto numbers = Float32SliceFromList(pair->second);
  if (!numbers) return Fail("EXPECT LIST");
  if (numbers->size() != 4) return Fail("EXPECT LIST SIZE 4");
  Placement p;
  p.Name = types::LowerCase(types::AsString(pair->first));
  // Percentages become fractions: 25 is stored as 0.25.
  for (size_t i = 0; i < 4; ++i) p.Corners[i] = (*numbers)[i] / 100.0f;
  return p;
}

}  // namespace gq::logo
