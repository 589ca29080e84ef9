// The binding table of the picture primitives.

#include <string>

#include "core/dialect/logo/prims/view/picture_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"

namespace gq::logo {}  // namespace gq::logo
