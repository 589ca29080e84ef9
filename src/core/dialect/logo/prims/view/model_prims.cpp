#include "core/dialect/logo/prims/view/model_prims.h"

#include <string>

#include "core/dialect/logo/registry/driverstreamfuncs.h"

namespace gq::logo {

void BindModelPrimitives(PrimitiveBindings& b) {
  b.CommandClass("StandardCommandLOADMODEL",
                 [](PrimitiveBuild&, const PrimitiveRow& row) {
                   return NewStandardCommandLOADMODEL(row.HasFlag("save"));
                 })
      .CommandClass(
          "StandardCommandSETMODELN",
          [](PrimitiveBuild&, const PrimitiveRow&) { return NewStandardCommandSETMODELN(); })
      .CommandClass(
          "StandardCommandPREMODEL",
          [](PrimitiveBuild&, const PrimitiveRow&) { return NewStandardCommandPREMODEL(); })
      .CommandClass(
          "StandardCommandSCALEMODEL",
          [](PrimitiveBuild&, const PrimitiveRow&) { return NewStandardCommandSCALEMODEL(); })
      .CommandClass(
          "StandardCommandCLEARMODEL",
          [](PrimitiveBuild&, const PrimitiveRow&) { return NewStandardCommandCLEARMODEL(); })
      .CommandClass("StandardCommandModels",
                    [](PrimitiveBuild&, const PrimitiveRow& row) {
                      return NewStandardCommandModels(std::string(row.Mode));
                    })
      .CommandClass(
          "StandardCommandSETMODEL",
          [](PrimitiveBuild&, const PrimitiveRow&) { return NewStandardCommandSETMODEL(); })
      .FunctionClass(
          "StandardFunctionMODELS",
          [](PrimitiveBuild&, const PrimitiveRow&) { return NewStandardFunctionMODELS(); })
      .FunctionClass(
          "StandardFunctionMODELSCALE",
          [](PrimitiveBuild&, const PrimitiveRow&) { return NewStandardFunctionMODELSCALE(); })
      .FunctionClass(
          "StandardFunctionPREMODEL",
          [](PrimitiveBuild&, const PrimitiveRow&) { return NewStandardFunctionPREMODEL(); })
      .FunctionClass(
          "StandardFunctionIMAGES",
          [](PrimitiveBuild&, const PrimitiveRow&) { return NewStandardFunctionIMAGES(); })
      .FunctionClass("StandardFunctionSAMPLE", [](PrimitiveBuild&, const PrimitiveRow&) {
        return NewStandardFunctionSAMPLE();
      });
}

}  // namespace gq::logo
