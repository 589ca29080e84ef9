// render, norender, trackrender and notrackrender: freeze and refresh the whole picture, or hold
// back one turtle's new drawing.

#include <chrono>
#include <memory>
#include <mutex>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/dialect/logo/prims/wait/wait_primitives.h"
#include "core/settings/settings.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_motion.h"
#include "core/types/turtle/turtle_track.h"

namespace gq::logo {
namespace {

constexpr std::chrono::milliseconds kSuspendPoll{2};

class StandardCommandSETRENDER final : public ViewCommand {
 public:
  StandardCommandSETRENDER(int64_t mode, bool on) : Mode(mode), On(on) {}
  const int64_t Mode;  // 0 the whole scene, 1 the running turtle's track
  const bool On;

  Result<int64_t> Execute(LogoDriver& d, types::Turtle* handed, const types::TokenList&,
                          const std::string&) override {
    if (Mode == 0 && !On) {
      if (auto t = CallTurtle(d, handed)) (void)RenderFor(**t);
    }
    if (Mode == 1) {
      auto t = WorldTurtle(d, handed ? types::id::Name(*handed) : GetTurtle(d));
      if (!t) return std::unexpected(t.error());
      std::lock_guard lock(types::id::Lock(**t));
      types::motion::SetTrackRender(**t, On);
      return 0;
    }
    return On ? Render(d, handed) : Suspend(d);
  }

 private:
  // The window suspends after its next frame; without a window drawing, or when it does not
  // answer within the limit, the suspension starts at once. A halt or break withdraws the
  // request.
  static Result<int64_t> Suspend(LogoDriver& d) {
    auto& suspended = settings::LogoSuspendRender[ViewSlot(d)];
    if (suspended.load()) return 0;
    settings::NoRenderNextFrame = true;
    auto suspendNow = [&suspended] {
      suspended = true;
      settings::NoRenderNextFrame = false;
    };
    if (!settings::WindowDrawing.load()) {
      suspendNow();
      return 0;
    }
    const auto limit = settings::NoRenderWaitLimit.load();
    for (std::chrono::nanoseconds waited{0}; settings::NoRenderNextFrame.load();
         waited += kSuspendPoll) {
      if (WaitInterrupted(d)) {
        settings::NoRenderNextFrame = false;
        return 0;
      }
      if (waited >= limit) {
        suspendNow();
        return 0;
      }
      WaitOnDriver(d, kSuspendPoll);
    }
    return 0;
  }

  static Result<int64_t> Render(LogoDriver& d, types::Turtle* handed) {
    auto& suspended = settings::LogoSuspendRender[ViewSlot(d)];
    suspended = false;
    for (const std::string& name : WorldTurtleNames(d)) {
      if (name == "libby") continue;
      auto t = WorldTurtle(d, name);
      if (!t) return std::unexpected(t.error());
      types::track::Rendered(**t) = false;
      types::track::FullRender(**t) = true;
      types::track::ForceSync(**t) = true;
    }
    if (suspended.load() || settings::NoRenderNextFrame.load()) return 0;
    if (auto t = CallTurtle(d, handed)) (void)RenderFor(**t);
    return 0;
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandSETRENDER(int64_t mode, bool on) {
  return std::make_shared<StandardCommandSETRENDER>(mode, on);
}

}  // namespace gq::logo
