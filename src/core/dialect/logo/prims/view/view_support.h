#pragma once
// What the view primitives share: the command base, reading their single value, the render pass
// that reports its failure. Their makers are in the family's class list (view_classes.h).

#include <cstdint>
#include <string>
#include <string_view>

#include "core/dialect/logo/exec/command_spec.h"
#include "core/dialect/logo/prims/view/view_classes.h"
#include "core/errors/error.h"
#include "core/types/token.h"
#include "core/types/token_list.h"

namespace gq::types {
class Turtle;
}

namespace gq::logo {

class LogoDriver;

inline constexpr std::string_view kExpectNumber = "EXPECT NUMBER";
inline constexpr std::string_view kNotALight = "I AM NOT A LIGHT";

class ViewCommand : public LegacyCommand {
 public:
  virtual std::string Syntax() { return "TEXT"; }
};

// The machine slot the driver runs in.
int64_t ViewSlot(LogoDriver& d);

// The inputs as one value that is no list; kExpectNumber for none or a list.
Result<types::TokenPtr> OneNumberInput(const types::TokenList& in);

// A render pass whose failure is the answer, printed first when Verbose is on.
Result<int64_t> RenderReporting(types::Turtle& t);

// A number brought into [lo, hi]; NaN counts as lo.
double Within(double v, double lo, double hi);

// The handlers of the light reporters and switches (light_handlers.cpp) and of the automatic
// orbit (auto_orbit.cpp).
Result<types::TokenPtr> LightQueryHandler(LogoDriver& d, types::Turtle* t, const std::string& name,
                                          const types::TokenList& left,
                                          const types::TokenList& right);
Result<types::TokenPtr> AttenuateHandler(LogoDriver& d, types::Turtle* t, const std::string& name,
                                         const types::TokenList& left,
                                         const types::TokenList& right);
Result<types::TokenPtr> LightLinesHandler(LogoDriver& d, types::Turtle* t, const std::string& name,
                                          const types::TokenList& left,
                                          const types::TokenList& right);
Result<types::TokenPtr> AutoOrbitHandler(LogoDriver& d, types::Turtle* t, const std::string& name,
                                         const types::TokenList& left,
                                         const types::TokenList& right);
Result<types::TokenPtr> NoAutoOrbitHandler(LogoDriver& d, types::Turtle* t, const std::string& name,
                                           const types::TokenList& left,
                                           const types::TokenList& right);

}  // namespace gq::logo
