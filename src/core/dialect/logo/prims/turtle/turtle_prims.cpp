#include "core/dialect/logo/prims/turtle/turtle_prims.h"

#include "core/dialect/logo/prims/turtle/standardfunctionvec3.h"
#include "core/dialect/logo/prims/turtle/turtle_query.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"

namespace gq::logo {

void BindQueryPrimitives(PrimitiveBindings& b) {
  using Make = LegacyFunctionPtr (*)();
  struct Row {
    const char* cls;
    Make make;
  };
  static constexpr Row kRows[] = {
      {"StandardFunctionPOS", NewStandardFunctionPOS},
      {"StandardFunctionPOS3", NewStandardFunctionPOS3},
      {"StandardFunctionXPOS", NewStandardFunctionXPOS},
      {"StandardFunctionYPOS", NewStandardFunctionYPOS},
      {"StandardFunctionZPOS", NewStandardFunctionZPOS},
      {"StandardFunctionHEADING", NewStandardFunctionHEADING},
      {"StandardFunctionPITCH", NewStandardFunctionPITCH},
      {"StandardFunctionROLL", NewStandardFunctionROLL},
      {"StandardFunctionANCHOR", NewStandardFunctionANCHOR},
      {"StandardFunctionJAILAXIS", NewStandardFunctionJAILAXIS},
  };
  for (const Row& r : kRows) {
    b.FunctionClass(r.cls,
                    [make = r.make](PrimitiveBuild&, const PrimitiveRow&) { return make(); });
  }
  b.FunctionClass("StandardFunctionORI", [](PrimitiveBuild&, const PrimitiveRow& row) {
    return NewStandardFunctionORI(static_cast<int64_t>(row.Number));
  });
}

void BindVectorPrimitives(PrimitiveBindings& b) {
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
