// setzoom, setviewfov, setviewnear and setviewfar: the camera turtle's zoom (recorded) and its
// view planes (set at once). Planes that would break the projection are left as they were: a
// field of view outside (0, 180) degrees, a near plane not in front of the far one, a far plane
// not beyond the near one.

#include <memory>
#include <mutex>

#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/view/camera_support.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_motion.h"
#include "core/types/turtle/turtle_view.h"

namespace gq::logo {
namespace {

class StandardCommandCAMZOOM final : public TurtleCommand {
 public:
  explicit StandardCommandCAMZOOM(int64_t mode) : Mode(mode) {}
  const int64_t Mode;  // 0 zoom, 1 field of view, 2 near plane, 3 far plane

  Result<int64_t> Execute(LogoDriver& d, types::Turtle* handed, const types::TokenList& in,
                          const std::string&) override {
    auto v = CameraAmount(in);
    if (!v) return std::unexpected(v.error());
    BringUpDisplay(d);
    auto held = CallTurtle(d, handed);
    if (!held) return std::unexpected(held.error());
    types::Turtle& t = **held;
    if (Mode == 0) {
      types::motion::RecordCommand(t, types::TURTLE_SET_ZOOM, static_cast<float>(*v / 100), 0);
    } else {
      // The render pass on another thread reads these under the turtle's lock.
      std::lock_guard lock(types::id::Lock(t));
      if (Mode == 1 && *v > 0 && *v < 180) types::view::SetFOV(t, *v);
      if (Mode == 2 && *v > 0 && *v < types::view::Far(t)) types::view::SetNear(t, *v);
      if (Mode == 3 && *v > types::view::Near(t)) types::view::SetFar(t, *v);
    }
    return CameraReport(RenderFor(t), true);
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandCAMZOOM(int64_t mode) {
  return std::make_shared<StandardCommandCAMZOOM>(mode);
}

}  // namespace gq::logo
