// camcontrol and nocamcontrol: whether the mouse moves this slot's camera.

#include <memory>

#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/view/camera_support.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/settings/settings.h"

namespace gq::logo {
namespace {

// Both commands share this class and differ only in On. The turtle and the inputs are ignored,
// since the flag belongs to the driver's view slot in the shared settings.
class StandardCommandCAMCONTROL final : public TurtleCommand {
 public:
  explicit StandardCommandCAMCONTROL(bool on) : On(on) {}
  const bool On;
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList&,
                          const std::string&) override {
    const int64_t slot = ViewSlot(d);
    // The lower bound is tested before the cast, as a slot of -1 would turn into a huge index; a
    // slot outside the array is skipped and the command still succeeds.
    if (slot >= 0 && slot < static_cast<int64_t>(settings::LogoCameraControl.size()))
      settings::LogoCameraControl[static_cast<size_t>(slot)].store(On);
    return 0;
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandCAMCONTROL(bool on) {
  return std::make_shared<StandardCommandCAMCONTROL>(on);
}

}  // namespace gq::logo
