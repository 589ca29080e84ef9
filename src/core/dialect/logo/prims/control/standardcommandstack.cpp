#include <string>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/control/control_support.h"
#include "log/log.h"

namespace gq::logo {
namespace {

// Writes the scope stack to the diagnostic log; nothing reaches the console.
class StandardCommandSTACK : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList&,
                          const std::string&) override {
    const auto trace = StackTrace(d);
    log::Println("Stack trace:");
    for (size_t i = 0; i < trace.size(); ++i)
      log::Printf("%-3d: %s", static_cast<int>(i), trace[i].c_str());
    return 0;
  }
};

}  // namespace

LegacyCommandPtr MakeStandardCommandSTACK(const PrimitiveRow&) {
  return std::make_shared<StandardCommandSTACK>();
}

}  // namespace gq::logo
