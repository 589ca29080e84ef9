/*
 * Runs a geometry reporter's call: the inputs pass through the core function, are padded with null
 * tokens up to the fixed count and go to the subclass's Compute, whose result becomes the only
 * item on a new Stack. The free helpers read lists and points out of tokens for such reporters,
 * and the binder registers the whole family.
 */
#include "core/dialect/logo/prims/geometry/geometry_function.h"

#include "core/dialect/logo/prims/geometry/geometry_prims.h"
#include "core/dialect/logo/prims/geometry/proximity_reporters.h"
#include "core/dialect/logo/prims/geometry/shape_relations.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/types/token_list.h"

namespace gq::logo {

GeometryFunction::GeometryFunction(std::string name, int64_t inputs) {
  Name = std::move(name);
  MinParams = inputs;
  MaxParams = inputs;
}

Status GeometryFunction::FunctionExecute(LogoDriver& d, types::Turtle*, types::TokenListPtr inputs,
                                         const std::string&) {
  if (auto ok = dialect::CoreFunction::FunctionExecute(std::move(inputs)); !ok) return ok;
  std::vector<types::TokenPtr> in;
  if (Stack) in = Stack->Content;
  while (in.size() < static_cast<size_t>(MaxParams)) in.push_back(nullptr);
  // Replaced only after the inputs are copied out; if Compute fails, the stack stays empty.
  Stack = types::NewTokenList();
  auto out = Compute(d, in);
  if (!out) return std::unexpected(out.error());
  Stack->Push(*out);
  return {};
}

const types::TokenList* GeoList(const types::TokenPtr& t) {
  return t && t->Type == types::TokenType::LIST && t->List ? t->List.get() : nullptr;
}

std::optional<GeoVec> GeoPoint(const types::TokenPtr& t) {
  const types::TokenList* l = GeoList(t);
  if (!l || l->Size() != 3) return std::nullopt;
  GeoVec v{};
  for (int i = 0; i < 3; ++i) {
    // A null item counts as 0, so only the length of the list can refuse a point.
    const types::TokenPtr& item = l->Get(i);
    v[static_cast<size_t>(i)] = item ? item->AsExtended() : 0;
  }
  return v;
}

double calculateDeterminateForPlane(const GeoVec& a, const GeoVec& b, const GeoVec& c,
                                    const GeoVec& x) {
  const GeoVec u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const GeoVec v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const GeoVec w{x[0] - a[0], x[1] - a[1], x[2] - a[2]};
  // With a at the origin, b (1,0,0) and c (0,1,0), n is (0,0,1), and x (0,0,2) gives 2. Since n is
  // not scaled to length one, the result is a distance only for such unit cases.
  const GeoVec n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  return w[0] * n[0] + w[1] * n[1] + w[2] * n[2];
}

void BindGeometryPrimitives(PrimitiveBindings& b) {
  GQ_GEOMETRY_FUNCTION_CLASSES(GQ_BIND_FUNCTION_MAKER)
  BindShapeRelationPrimitives(b);
  BindProximityPrimitives(b);
}

}  // namespace gq::logo
