// clearmodels and listmodels: the model store emptied of user models, or its names printed.

#include <memory>
#include <string>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/view/model_prims.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/types/turtle/turtle_world.h"

namespace gq::logo {
namespace {

// Clears the model store or prints its names one to a line, as the Mode string given at
// construction says. Both branches work on the store behind the types functions, the same one that
// loadmodel fills through SetModelByName, and neither reads the inputs.
class StandardCommandModels final : public ViewCommand {
 public:
  explicit StandardCommandModels(std::string mode) : Mode(std::move(mode)) {}
  const std::string Mode;
  std::string Syntax() override { return "RETURN"; }

  // A mode other than "clear" or "list" falls through and returns 0 without doing anything.
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList&,
                          const std::string&) override {
    if (Mode == "clear") {
      types::ClearModels();
    } else if (Mode == "list") {
      for (const std::string& name : types::ListModels(false)) PutStr(d, name + "\r\n");
    }
    return 0;
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandModels(std::string mode) {
  return std::make_shared<StandardCommandModels>(std::move(mode));
}

}  // namespace gq::logo
