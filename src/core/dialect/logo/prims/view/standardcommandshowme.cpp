// showme: the camera turtle takes another turtle's place and turns to look down on it from
// above, anchored on it.

#include <memory>

#include "core/dialect/logo/exec/command_inputs.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/types/lower_case.h"
#include "core/types/turtle/turtle_motion.h"
#include "core/types/turtle/turtle_track.h"

namespace gq::logo {
namespace {

// How far the camera pulls back from the turtle it looks at.
constexpr float kShowMeDistance = 170.8f;

class StandardCommandSHOWME final : public ViewCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    static const std::string kMissing = "MISSING TURTLE NAME";
    if (in.Size() == 0) return Fail(kMissing);
    auto value = ParseTokensForResult(in);
    if (!value) return std::unexpected(value.error());
    if (!*value || (*value)->Type == types::TokenType::LIST) return Fail(kMissing);
    const std::string name = types::LowerCase(types::AsString(*value));
    if (name.empty()) return Fail(kMissing);
    TurtleWorld* world = ServicesOf(d).World.get();
    if (!world) return Fail(std::string(kNoSuchTurtle));
    // Without a camera turtle there is nobody to move.
    const std::string cameraName = world->CameraTurtle();
    auto camera = WorldTurtle(d, cameraName);
    if (!camera) return std::unexpected(camera.error());
    if (!world->Exists(name)) return Fail("NO SUCH TURTLE");
    if (name == cameraName) return Fail("I CAN'T LOOK AT MYSELF");
    auto target = WorldTurtle(d, name);
    if (!target) return std::unexpected(target.error());
    const types::TurtleOrientationState o = types::motion::GetLockedState(**target).Orientation;
    types::Turtle& cam = **camera;
    types::track::AddCommandV(cam, types::TURTLE_SPOS, o.Position);
    types::motion::SetVectorOrientations(cam, o.ViewDir, o.UpDir, o.RightDir);
    types::motion::Down(cam, 90);
    types::track::AddCommandV(cam, types::TURTLE_SETANCHORPOINT, o.Position);
    types::motion::PullInOut(cam, -kShowMeDistance);
    (void)RenderFor(cam);
    return 0;
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandSHOWME() { return std::make_shared<StandardCommandSHOWME>(); }

}  // namespace gq::logo
