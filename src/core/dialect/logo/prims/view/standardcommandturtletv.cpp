// follow and fo: the camera turtle keeps the named turtle in view.

#include <memory>
#include <mutex>

#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/view/camera_support.h"
#include "core/types/lower_case.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_relations.h"
#include "core/types/turtle/turtle_track.h"
#include "core/types/turtle/turtle_view.h"

namespace gq::logo {
namespace {

// Sets and clears which turtle a camera turtle follows. The follow command checks its input, finds
// its own turtle, makes sure that it is a camera and only then looks up the leader, so a failure
// on the way leaves the existing follow alone. Ending a follow is the same relation set to null,
// with no camera check.
class StandardCommandTURTLETV final : public TurtleCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle* handed, const types::TokenList& in,
                          const std::string&) override {
    auto value = OneInput(in);
    if (!value) return std::unexpected(value.error());
    if (!*value || (*value)->Type == types::TokenType::LIST) return Fail(std::string(kNeedValue));
    auto held = CallTurtle(d, handed);
    if (!held) return std::unexpected(held.error());
    types::Turtle& t = **held;
    bool camera = false;
    {
      // The lock covers just the camera test and is released at the end of the block, before the
      // leader lookup and the relation calls.
      std::lock_guard lock(types::id::Lock(t));
      camera = types::view::IsCamera(t);
    }
    if (!camera) return Fail(std::string(kNotACamera));
    // The name is lowered before the lookup, so Bob and bob ask for the same turtle.
    auto leader = WorldTurtle(d, types::LowerCase((*value)->Content));
    if (!leader) return std::unexpected(leader.error());
    // Naming itself only ends the follow it had.
    if (leader->get() == &t) types::relations::SetFollowTurtle(t, nullptr);
    types::relations::SetFollowTurtle(t, *leader);
    (void)types::relations::UpdateFollow(t);
    (void)types::track::Publish(t);
    // What the update and the publish return is dropped, so the command succeeds once the relation
    // is set.
    return 0;
  }
};

class StandardCommandNOFOLLOW final : public TurtleCommand {
 public:
  std::string Syntax() override { return "RETURN"; }
  Result<int64_t> Execute(LogoDriver& d, types::Turtle* handed, const types::TokenList&,
                          const std::string&) override {
    // With no turtle to act on there is nothing to end, so the lookup error is dropped and the
    // command still succeeds.
    if (auto held = CallTurtle(d, handed)) types::relations::SetFollowTurtle(**held, nullptr);
    return 0;
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandTURTLETV() {
  return std::make_shared<StandardCommandTURTLETV>();
}
LegacyCommandPtr NewStandardCommandNOFOLLOW() {
  return std::make_shared<StandardCommandNOFOLLOW>();
}

}  // namespace gq::logo
