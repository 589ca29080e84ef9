/*
 * Carries shape commands from their inputs to the screen: list items are read as floats, numbers
 * are tested for single precision, and the ending brings the display up before it renders. Errors
 * of the checks and of the render go back to the caller as values. BindShapePrimitives joins the
 * plain handlers and the command classes in one registry.
 */
#include "core/dialect/logo/prims/shapes/shape_support.h"

#include <cmath>
#include <cstdio>

#include "core/dialect/logo/exec/command_inputs.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/shapes/shape_classes.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/switches.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/turtle/turtle_id.h"

namespace gq::logo {

std::string NeedValues(size_t n) { return "I NEED " + std::to_string(n) + " VALUES"; }

const types::TokenList* ShapeList(const types::TokenPtr& v) {
  // A LIST token without a list also gives null, so callers need one test only.
  return v && v->Type == types::TokenType::LIST && v->List ? v->List.get() : nullptr;
}

double ShapeItem(const types::TokenList& l, int64_t i) { return types::AsFloat(l.Get(i)); }

Result<types::TokenPtr> ShapeInputs(const types::TokenList& in) {
  if (in.Size() == 0) return types::TokenPtr{};
  return ParseTokensForResult(in);
}

namespace {
// The cast catches numbers that are finite as doubles but overflow a float: 1e38 passes, 1e39 does
// not.
bool FiniteSingle(double v) { return std::isfinite(v) && std::isfinite(static_cast<float>(v)); }
}  // namespace

Status ShapeFinite(std::initializer_list<double> values) {
  for (double v : values) {
    if (!FiniteSingle(v)) return Fail(std::string(kNeedFinite));
  }
  return {};
}

Status ShapeFinite(const std::vector<double>& values) {
  for (double v : values) {
    if (!FiniteSingle(v)) return Fail(std::string(kNeedFinite));
  }
  return {};
}

types::VideoPalette VectorLayerPalette(LogoDriver& d) {
  // Without a slot there is no layer to ask, so the answer is an empty palette.
  if (!EntOf(d)) return {};
  const auto vctr = apple2helpers::GETGFX(*EntOf(d), "VCTR");
  return vctr ? vctr->GetPalette() : types::VideoPalette{};
}

Result<int64_t> ShapeRender(types::Turtle& t) {
  auto s = RenderFor(t);
  if (s) return 0;
  if (settings::Verbose.load()) std::printf("ERROR: %s\n", s.error().Message.c_str());
  return std::unexpected(s.error());
}

Result<int64_t> ShapeEnding(LogoDriver& d, types::Turtle& t) {
  // Comes before the render, so that the layer is up when the shape is drawn.
  BringUpDisplay(d);
  return ShapeRender(t);
}

void BindShapePrimitives(PrimitiveBindings& b) {
  BindSolidPrimitives(b);
  BindFigurePrimitives(b);
  BindFragmentPrimitives(b);
  GQ_SHAPE_COMMAND_CLASSES(GQ_BIND_COMMAND_MAKER)
}

}  // namespace gq::logo
