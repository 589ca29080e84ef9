#pragma once
// The base of the turtle reporters: no inputs, the current turtle found in the world, one output.

#include <cstdint>
#include <string>

#include "core/dialect/command.h"
#include "core/dialect/logo/exec/command_spec.h"
#include "core/dialect/logo/registry/class_lists.h"
#include "core/types/token.h"

// The class list of the turtle reporters on this base. An entry X(CLASS, PARAMS, ARGS)
// (registry/class_lists.h) declares the class's maker below and binds it in
// BindQueryPrimitives; the class keeps its own file.
#define GQ_TURTLE_QUERY_CLASSES(X)                           \
  X(POS, (), ())                                             \
  X(POS3, (), ())                                            \
  X(XPOS, (), ())                                            \
  X(YPOS, (), ())                                            \
  X(ZPOS, (), ())                                            \
  X(HEADING, (), ())                                         \
  X(PITCH, (), ())                                           \
  X(ROLL, (), ())                                            \
  X(ORI, (int64_t mode), (static_cast<int64_t>(row.Number))) \
  X(ANCHOR, (), ())                                          \
  X(JAILAXIS, (), ())                                        \
  X(SHOWNP, (), ())                                          \
  X(PEN, (), ())                                             \
  X(PENCOLOR, (int64_t mode), (static_cast<int64_t>(row.Number)))

namespace gq::types {
class Turtle;
}

namespace gq::logo {

class TurtleQueryFunction : public dialect::CoreFunction, public LegacyFunction {
 public:
  explicit TurtleQueryFunction(std::string name);
  using dialect::CoreFunction::FunctionExecute;
  Status FunctionExecute(LogoDriver& d, types::Turtle* turtle, types::TokenListPtr inputs,
                         const std::string& name) override;
  int64_t GetMaxParams() override { return dialect::CoreFunction::GetMaxParams(); }
  types::TokenListPtr GetStack() override { return Stack; }
  void SetAllowMoreParams(bool on) override { dialect::CoreFunction::SetAllowMoreParams(on); }
  std::string Syntax() override { return Name; }

 protected:
  virtual Result<types::TokenPtr> Query(LogoDriver& d, types::Turtle& t) = 0;
};

GQ_TURTLE_QUERY_CLASSES(GQ_DECLARE_FUNCTION_MAKER)

}  // namespace gq::logo
