#pragma once
// The base of the type setters (font, size, depth, stretch, filled): one value recorded on the
// running turtle, the turtle display brought up and a render pass whose failure is the answer.

#include <string>

#include "core/dialect/logo/prims/view/view_support.h"

namespace gq::logo {

class TypeSettingCommand : public ViewCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle* handed, const types::TokenList& in,
                          const std::string& name) override;

 protected:
  virtual void Record(types::Turtle& t, const types::TokenPtr& value) const = 0;
};

// The value floored and kept to 32 bits.
int32_t FlooredInt32(double v);
// The value as a float, kept to the float range: a size of 1e300 is the largest float, not
// infinity.
float WithinFloat(double v);

}  // namespace gq::logo
