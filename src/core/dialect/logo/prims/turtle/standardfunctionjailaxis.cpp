#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/turtle/turtle_query.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_motion.h"

namespace gq::logo {
namespace {

class StandardFunctionJAILAXIS final : public TurtleQueryFunction {
 public:
  StandardFunctionJAILAXIS() : TurtleQueryFunction("CAUGHT") {}

 protected:
  Result<types::TokenPtr> Query(LogoDriver&, types::Turtle& t) override {
    // Reading the code clears it, so a second read without a new violation gives 0.
    const int64_t code = types::motion::OutDim(t);
    types::motion::OutDim(t) = 0;
    return Float64Token(static_cast<double>(code));
  }
};

}  // namespace

LegacyFunctionPtr NewStandardFunctionJAILAXIS() {
  return std::make_shared<StandardFunctionJAILAXIS>();
}

}  // namespace gq::logo
