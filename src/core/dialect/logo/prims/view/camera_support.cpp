/*
 * Reads a camera command's input as a number that is finite both as double and as float, and turns
 * a render pass's outcome into the command's answer.
 */
#include "core/dialect/logo/prims/view/camera_support.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/settings/switches.h"

namespace gq::logo {

Result<double> CameraAmount(const types::TokenList& in) {
  auto value = OneInput(in);
  if (!value) return std::unexpected(value.error());
  const double a = *value ? (*value)->AsFloat() : 0;
  // 1e300 passes the first test but becomes infinite as a float, which the second catches.
  if (!std::isfinite(a) || !std::isfinite(static_cast<float>(a)))
    return Fail(std::string(kNeedFinite));
  return a;
}

Result<int64_t> CameraReport(const Status& rendered, bool always) {
  if (rendered) return 0;
  if (always || settings::Verbose.load())
    std::printf("ERROR: %s\n", rendered.error().Message.c_str());
  return std::unexpected(rendered.error());
}

}  // namespace gq::logo
