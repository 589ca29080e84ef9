// setmodel: the running turtle wears a stored model, named by a word.

#include <memory>
#include <string>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/view/model_prims.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/types/turtle/turtle_shapes.h"

namespace gq::logo {
namespace {

// Puts a model on the running turtle, given by name or as a list of commands. A word goes straight
// to LoadModel; a list is first made into track commands and then into a model with a temporary
// name, which the same call loads. Either way ends in a render whose error is returned.
class StandardCommandSETMODELN final : public ViewCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle* handed, const types::TokenList& in,
                          const std::string&) override {
    auto value = OneInput(in);
    if (!value) return std::unexpected(value.error());
    auto t = CallTurtle(d, handed);
    if (!t) return std::unexpected(t.error());
    if ((*value)->Type == types::TokenType::LIST) {
      auto commands = TrackFromList(d, **t, *value, true);
      if (!commands) return std::unexpected(commands.error());
      // The list brings no name of its own, yet LoadModel finds a model by name, so a generated
      // one links the two calls. Creation has to come first.
      const std::string name = TemporaryModelName();
      if (auto s = types::shapes::CreateModelFromCommands(**t, std::move(*commands), name); !s)
        return std::unexpected(s.error());
      if (auto s = types::shapes::LoadModel(**t, name); !s) return std::unexpected(s.error());
      // The model has been loaded by now, so a render error does not take it off again.
      if (auto r = RenderFor(**t); !r) return std::unexpected(r.error());
      return 0;
    }
    if (auto s = types::shapes::LoadModel(**t, types::AsString(*value)); !s)
      return std::unexpected(s.error());
    if (auto r = RenderFor(**t); !r) return std::unexpected(r.error());
    return 0;
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandSETMODELN() {
  return std::make_shared<StandardCommandSETMODELN>();
}

}  // namespace gq::logo
