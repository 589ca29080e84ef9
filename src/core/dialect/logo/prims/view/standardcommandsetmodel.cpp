// newmodel: a model made from a tagged stretch of the turtle's track, filed in the store and put
// on every turtle that wears a model of that name.

#include <memory>
#include <string>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/view/model_prims.h"
#include "core/dialect/logo/prims/view/picture_support.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/types/lower_case.h"
#include "core/types/turtle/turtle_shapes.h"
#include "core/types/turtle/turtle_track.h"
#include "core/types/turtle/turtle_world.h"

namespace gq::logo {
namespace {

// Builds a model from a command list or from a tag on the turtle's track, then fetches it by name
// and goes through the world's turtles to put it on those already wearing that name. The first
// input is the name and the second the source. Wearers are only marked for redrawing; the one
// render call at the end is for the running turtle.
class StandardCommandSETMODEL final : public ViewCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle* handed, const types::TokenList& in,
                          const std::string&) override {
    auto pair = PairInput(in, "EXPECT 2 ARGUMENTS");
    if (!pair) return std::unexpected(pair.error());
    const std::string name = types::AsString(pair->first);
    auto t = CallTurtle(d, handed);
    if (!t) return std::unexpected(t.error());
    const types::TokenPtr& source = pair->second;
    // A list is turned into track commands first, while any other value is read as the name of a
    // tag, which must not be empty.
    if (source->Type == types::TokenType::LIST) {
      auto commands = TrackFromList(d, **t, source, true);
      if (!commands) return std::unexpected(commands.error());
      if (auto s = types::shapes::CreateModelFromCommands(**t, std::move(*commands), name); !s)
        return std::unexpected(s.error());
    } else {
      const std::string tag = types::AsString(source);
      if (tag.empty()) return Fail("EXPECT TAG OR COMMAND LIST");
      if (auto s = types::shapes::CreateModelFromTag(**t, tag, name); !s)
        return std::unexpected(s.error());
    }
    // Both branches create the model under the same name, so one lookup serves either source.
    auto model = types::GetModelByName(name);
    if (!model) return std::unexpected(model.error());
    for (const std::string& turtleName : WorldTurtleNames(d)) {
      auto wearer = WorldTurtle(d, turtleName);
      // An error here ends the command with the model already created and the wearers earlier in
      // the list already changed.
      if (!wearer) return std::unexpected(wearer.error());
      auto& w = **wearer;
      // A turtle may have no definition at all, so that is tested before its name is read.
      if (!types::shapes::TurtleDefinition(w) ||
          !types::EqualsFold(types::shapes::TurtleDefinition(w)->Name, name))
        continue;
      types::shapes::ApplyModel(w, name, *model);
      // The two flags go together: what was drawn with the old model no longer counts as rendered,
      // and the next render is to be a full one.
      types::track::Rendered(w) = false;
      types::track::FullRender(w) = true;
    }
    if (auto r = RenderFor(**t); !r) return std::unexpected(r.error());
    return 0;
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandSETMODEL() {
  return std::make_shared<StandardCommandSETMODEL>();
}

}  // namespace gq::logo
