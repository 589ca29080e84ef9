#pragma once
// The base of setambient, setdiffuse and setspecular: a list of four percentages becomes one
// colour of the running turtle's light.

#include <array>
#include <string>

#include "core/dialect/logo/prims/view/view_support.h"
#include "core/settings/records.h"

namespace gq::logo {

class LightColourCommand : public ViewCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle* handed, const types::TokenList& in,
                          const std::string& name) override;

 protected:
  virtual std::array<double, 4>& Colour(settings::LogoLightConfig& l) const = 0;
};

}  // namespace gq::logo
