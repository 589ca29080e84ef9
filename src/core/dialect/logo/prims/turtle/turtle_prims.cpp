/*
 * Registers makers for the turtle primitives: the entry point passes one bindings object through a
 * binder per group, the query group being expanded from a macro list of classes.
 */
#include "core/dialect/logo/prims/turtle/turtle_prims.h"

#include "core/dialect/logo/prims/turtle/standardfunctionvec3.h"
#include "core/dialect/logo/prims/turtle/turtle_query.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"

namespace gq::logo {

void BindQueryPrimitives(PrimitiveBindings& b) { GQ_TURTLE_QUERY_CLASSES(GQ_BIND_FUNCTION_MAKER) }

void BindVectorPrimitives(PrimitiveBindings& b) {
  // The row's Mode picks the operation, so several vocabulary rows can share this class name.
  b.FunctionClass("StandardFunctionVEC3", [](PrimitiveBuild&, const PrimitiveRow& row) {
    return NewStandardFunctionVEC3(std::string(row.Mode));
  });
}

void BindTurtlePrimitives(PrimitiveBindings& b) {
  BindMotionPrimitives(b);
  BindPlacementPrimitives(b);
  BindPenPrimitives(b);
  BindVisibilityPrimitives(b);
  BindQueryPrimitives(b);
  BindVectorPrimitives(b);
  BindRelationPrimitives(b);
  BindOrientationPrimitives(b);
  BindAnimationPrimitives(b);
}

}  // namespace gq::logo
