// models, modelscale and premodel: the listed model names, and the current turtle's model scale
// and pre-model commands.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/geometry/geometry_function.h"
#include "core/dialect/logo/prims/turtle/turtle_query.h"
#include "core/dialect/logo/prims/view/model_prims.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_shapes.h"
#include "core/types/turtle/turtle_world.h"

namespace gq::logo {
namespace {

// Three reporters: one lists model names and needs no turtle, while the other two read model
// settings from the turtle passed to Query. Those two hold the turtle's lock until their result
// token is built.
class StandardFunctionMODELS final : public GeometryFunction {
 public:
  // The 0 is the number of inputs, so Compute ignores its vector.
  StandardFunctionMODELS() : GeometryFunction("MODELS", 0) {}

 protected:
  Result<types::TokenPtr> Compute(LogoDriver&, const std::vector<types::TokenPtr>&) override {
    return ListOfStrings(types::ListModels(false));
  }
};

class StandardFunctionMODELSCALE final : public TurtleQueryFunction {
 public:
  StandardFunctionMODELSCALE() : TurtleQueryFunction("MODELSCALE") {}

 protected:
  Result<types::TokenPtr> Query(LogoDriver&, types::Turtle& t) override {
    std::lock_guard lock(types::id::Lock(t));
    return Float64Token(types::shapes::ModelScale(t));
  }
};

class StandardFunctionPREMODEL final : public TurtleQueryFunction {
 public:
  StandardFunctionPREMODEL() : TurtleQueryFunction("PREMODEL") {}

 protected:
  Result<types::TokenPtr> Query(LogoDriver&, types::Turtle& t) override {
    // Held over the null test and the loop, since both read the pre-model commands and the two
    // reads must see the same ones.
    std::lock_guard lock(types::id::Lock(t));
    std::vector<types::TokenPtr> items;
    // A turtle without pre-model commands reports an empty list, not an error.
    if (types::shapes::PreModelCommands(t)) {
      // The items go into a list of their own, so adding to the result does not lengthen the
      // turtle's commands.
      for (const auto& item : types::shapes::PreModelCommands(t)->Content) items.push_back(item);
    }
    return ListOfTokens(items);
  }
};

}  // namespace

LegacyFunctionPtr NewStandardFunctionMODELS() { return std::make_shared<StandardFunctionMODELS>(); }
LegacyFunctionPtr NewStandardFunctionMODELSCALE() {
  return std::make_shared<StandardFunctionMODELSCALE>();
}
LegacyFunctionPtr NewStandardFunctionPREMODEL() {
  return std::make_shared<StandardFunctionPREMODEL>();
}

}  // namespace gq::logo
