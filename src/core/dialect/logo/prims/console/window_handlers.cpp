// The program's window from Logo: setwindowpos and setwindowsize hand a request to the window's
// thread and wait for its answer; windowpos, windowsize and displaysize read what the window
// last reported. The waits end on the driver's halt and on a pending reboot.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>

#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/console/console_support.h"
#include "core/dialect/logo/prims/console/text_screen_primitives.h"
#include "core/dialect/logo/prims/turtle/standardfunctionvec3.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/settings/requests.h"
#include "core/settings/settings.h"

namespace gq::logo {
namespace {

using namespace std::chrono_literals;
using types::TokenPtr;

// Height to width of the window's shape.
constexpr double kAspect = 1.7777778;
// Window coordinates beyond any screen, kept within the integer range.
constexpr double kFarPixels = 1e9;

int64_t Pixels(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int64_t>(std::trunc(std::clamp(v, -kFarPixels, kFarPixels)));
}

// Puts the request on the window's queue and waits for its answer; both waits end on the
// driver's halt or a pending reboot.
Status SendWindowRequest(LogoDriver& d, settings::WindowRequest request) {
  if (settings::WindowRequestsAnsweredAtOnce.load()) return {};
  auto reply = settings::NewReplyQueue<bool>();
  request.Resp = reply;
  for (;;) {
    if (AbortAsked(d)) return std::unexpected(ErrHalt);
    if (settings::WindowRequests.PushFor(request, 10ms)) break;
  }
  for (;;) {
    if (reply->PopFor(10ms)) break;
    if (AbortAsked(d)) {
      reply->Close();
      return std::unexpected(ErrHalt);
    }
  }
  reply->Close();
  return {};
}

}  // namespace

Result<TokenPtr> SetWindowHandler(LogoDriver& d, types::Turtle*, const std::string& name,
                                  const types::TokenList&, const types::TokenList& right) {
  const TokenPtr value = OneValue(right);
  settings::WindowRequest request;
  if (name == "setwindowpos") {
    const Vec3Read v = Vec3FromList2or3(value);
    if (!IsListToken(value) || !v) return Fail("EXPECT LIST");
    request.Pos = settings::WindowPosRequest{Pixels(v.V[0]), Pixels(v.V[1])};
  } else if (name == "setwindowsize") {
    const double h = value ? value->AsFloat() : 0;
    request.Size = settings::WindowSizeRequest{Pixels(kAspect * h), Pixels(h)};
  } else {
    return Fail("unknown command: " + name);
  }
  if (auto s = SendWindowRequest(d, std::move(request)); !s) return std::unexpected(s.error());
  return TokenPtr{};
}

Result<TokenPtr> WindowQueryHandler(LogoDriver&, types::Turtle*, const std::string& name,
                                    const types::TokenList&, const types::TokenList&) {
  if (name == "windowsize")
    return ListOfInts({settings::WindowWidth.load(), settings::WindowHeight.load()});
  if (name == "windowpos")
    return ListOfInts({settings::WindowPosX.load(), settings::WindowPosY.load()});
  if (name == "displaysize")
    return ListOfInts({settings::DisplayWidth.load(), settings::DisplayHeight.load()});
  return TokenPtr{};
}

void BindWindowPrimitives(PrimitiveBindings& b) {
  b.Plain("setwindowpos", SetWindowHandler).Plain("windowsize", WindowQueryHandler);
}

}  // namespace gq::logo
