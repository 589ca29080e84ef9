// setviewpoint: where the camera turtle's eye sits, relative to its pose (across, up, along).

#include <cmath>
#include <memory>
#include <mutex>

#include "core/dialect/logo/prims/turtle/standardfunctionvec3.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/view/camera_support.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_track.h"
#include "core/types/turtle/turtle_view.h"

namespace gq::logo {
namespace {

// Stores a three-number eye offset on the camera turtle and renders it again. The whole input is
// checked before the turtle is looked up, so a bad point changes nothing.
class StandardCommandVIEWPOINT final : public TurtleCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle* handed, const types::TokenList& in,
                          const std::string&) override {
    auto value = OneInput(in);
    if (!value) return std::unexpected(value.error());
    const types::TokenPtr& v = *value;
    // The order matters: the list pointer is tested before its size is read.
    if (!v || v->Type != types::TokenType::LIST || !v->List || v->List->Size() != 3)
      return Fail(std::string(kNeedPoint));
    const Vec3Read p = Vec3FromList(v, false);
    if (!p) return std::unexpected(*p.Err);
    // A list of three numbers can still hold an infinity or NaN, which is refused before it
    // reaches the view.
    for (double c : p.V) {
      if (!std::isfinite(c)) return Fail(std::string(kNeedFinite));
    }
    auto held = CallTurtle(d, handed);
    if (!held) return std::unexpected(held.error());
    types::Turtle& t = **held;
    {
      // The offset and both flags change under one lock, which is released before the display and
      // render calls below.
      std::lock_guard lock(types::id::Lock(t));
      types::view::SetBackProjectAdjust(t, p.V[0], p.V[1], p.V[2]);
      types::track::ForceSync(t) = true;
      types::track::Rendered(t) = false;
    }
    BringUpDisplay(d);
    return CameraReport(RenderFor(t), false);
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandVIEWPOINT() {
  return std::make_shared<StandardCommandVIEWPOINT>();
}

}  // namespace gq::logo
