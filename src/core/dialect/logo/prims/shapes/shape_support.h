#pragma once
// What the figure and solid primitives share: reading their values, refusing numbers that are not
// finite, the palette of the vector layer, and the ending every figure and solid command runs
// (bring up the turtle display, render, report a failed render).

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/errors/error.h"
#include "core/types/screen/video_palette.h"
#include "core/types/token.h"
#include "core/types/token_list.h"

namespace gq::types {
class Turtle;
}

namespace gq::logo {

class LogoDriver;
class PrimitiveBindings;

// "I NEED 3 VALUES" and so on.
std::string NeedValues(size_t n);

// The items of a LIST token; none for any other value.
const types::TokenList* ShapeList(const types::TokenPtr& v);
// Item i of the list read as a float (0 when absent).
double ShapeItem(const types::TokenList& l, int64_t i);

// The value a command class gets from its inputs: none for no inputs, else ParseTokensForResult.
Result<types::TokenPtr> ShapeInputs(const types::TokenList& in);

// "I NEED A FINITE NUMBER" unless every value stays finite in single precision: the track, the
// exports and the mesh builders never see NaN or an infinity.
Status ShapeFinite(std::initializer_list<double> values);
Status ShapeFinite(const std::vector<double>& values);

// The palette of the slot's vector layer "VCTR"; empty when there is none.
types::VideoPalette VectorLayerPalette(LogoDriver& d);

// The shared ending: the display comes up (split with the text when the vector layer was off),
// the world renders, and a failed render is returned (printed first with Verbose). The command
// recorded stays on the track for the next render.
Result<int64_t> ShapeEnding(LogoDriver& d, types::Turtle& t);
// The render and report alone, for the commands that bring the display up themselves.
Result<int64_t> ShapeRender(types::Turtle& t);

// The binders of the plain handlers of the solids, figures and fragments.
void BindSolidPrimitives(PrimitiveBindings& b);
void BindFigurePrimitives(PrimitiveBindings& b);
void BindFragmentPrimitives(PrimitiveBindings& b);
// All three and the family's class list (shape_classes.h).
void BindShapePrimitives(PrimitiveBindings& b);

}  // namespace gq::logo
