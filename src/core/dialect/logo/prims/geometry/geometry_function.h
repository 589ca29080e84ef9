#pragma once
// The base of the relative geometry reporters: a fixed number of inputs, one output. Surplus
// inputs of a call in parentheses are ignored; the output is the result alone.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/dialect/command.h"
#include "core/dialect/logo/exec/command_spec.h"
#include "core/dialect/logo/registry/class_lists.h"
#include "core/types/token.h"

// The class list of the family's reporters on this base. An entry X(CLASS, PARAMS, ARGS)
// (registry/class_lists.h) declares the class's maker below and binds it in
// BindGeometryPrimitives; the class keeps its own file.
#define GQ_GEOMETRY_FUNCTION_CLASSES(X) \
  X(DIRECTION, (), ())                  \
  X(TOWARDS, (), ())                    \
  X(DISTANCE, (), ())                   \
  X(ISINSIDE, (), ())                   \
  X(ISWITHIN, (), ())                   \
  X(UNPROJECT, (), ())                  \
  X(NEAR, (), ())

namespace gq::logo {

using GeoVec = std::array<double, 3>;

class GeometryFunction : public dialect::CoreFunction, public LegacyFunction {
 public:
  GeometryFunction(std::string name, int64_t inputs);
  using dialect::CoreFunction::FunctionExecute;
  Status FunctionExecute(LogoDriver& d, types::Turtle* turtle, types::TokenListPtr inputs,
                         const std::string& name) override;
  int64_t GetMaxParams() override { return dialect::CoreFunction::GetMaxParams(); }
  types::TokenListPtr GetStack() override { return Stack; }
  void SetAllowMoreParams(bool on) override { dialect::CoreFunction::SetAllowMoreParams(on); }
  std::string Syntax() override { return Name; }

 protected:
  // The inputs, first first; missing ones are none.
  virtual Result<types::TokenPtr> Compute(LogoDriver& d,
                                          const std::vector<types::TokenPtr>& in) = 0;
};

// The list a token holds, or none.
const types::TokenList* GeoList(const types::TokenPtr& t);
// The three items of a list of exactly three, as numbers; none otherwise.
std::optional<GeoVec> GeoPoint(const types::TokenPtr& t);

// (x − a) · ((b − a) × (c − a)): 0 on the plane through a, b and c, its sign the side of it.
double calculateDeterminateForPlane(const GeoVec& a, const GeoVec& b, const GeoVec& c,
                                    const GeoVec& x);

GQ_GEOMETRY_FUNCTION_CLASSES(GQ_DECLARE_FUNCTION_MAKER)

}  // namespace gq::logo
