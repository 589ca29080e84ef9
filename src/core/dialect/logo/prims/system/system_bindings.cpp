#include "core/dialect/logo/prims/system/system_queries.h"

#include "core/dialect/logo/prims/exports/exports.h"
#include "core/dialect/logo/prims/system/reset_world.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"

namespace gq::logo {

void BindSystemQueryPrimitives(PrimitiveBindings& b) {
  BindModePredicates(b);
  BindSystemQueries(b);
  BindExportPrimitives(b);
  BindResetPrimitives(b);
}

}  // namespace gq::logo
