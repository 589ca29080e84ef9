// setview and sv: the named turtle becomes the slot's camera and is drawn anew as one.

#include <memory>

#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/view/camera_support.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/types/lower_case.h"
#include "core/types/turtle/turtle_track.h"
#include "core/types/world/vector_buffer.h"

namespace gq::logo {
namespace {

class StandardCommandSETVIEW final : public TurtleCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    auto value = OneInput(in);
    if (!value) return std::unexpected(value.error());
    const std::string name = types::LowerCase(*value ? (*value)->Content : std::string());
    auto world = types::VBuffer(ViewSlot(d));
    if (!world) {
      // A world without camera roles: only the name is checked.
      auto t = WorldTurtle(d, name);
      if (!t) return std::unexpected(t.error());
      return 0;
    }
    if (auto s = world->SetCamTurtle(name); !s) return std::unexpected(s.error());
    if (auto cam = world->GetCamera()) {
      types::track::ForceSync(*cam) = true;
      types::track::Rendered(*cam) = false;
      types::track::FullRender(*cam) = true;
    }
    return CameraReport(world->Render(), false);
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandSETVIEW() { return std::make_shared<StandardCommandSETVIEW>(); }

}  // namespace gq::logo
