// The binding table of the picture primitives.

#include <string>

#include "core/dialect/logo/prims/view/picture_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"

namespace gq::logo {

void BindPicturePrimitives(PrimitiveBindings& b) {
  using Moded = LegacyCommandPtr (*)(std::string);
  struct ModedRow {
    const char* cls;
    Moded make;
  };
  static constexpr ModedRow kModed[] = {
      {"StandardCommandIMAGES", NewStandardCommandIMAGES},
      {"StandardCommandTEXTURES", NewStandardCommandTEXTURES},
      {"StandardCommandSTICKERS", NewStandardCommandSTICKERS},
      {"StandardCommandOVERLAYS", NewStandardCommandOVERLAYS},
  };
  for (const ModedRow& r : kModed) {
    b.CommandClass(r.cls, [make = r.make](PrimitiveBuild&, const PrimitiveRow& row) {
      return make(std::string(row.Mode));
    });
  }
  b.CommandClass("StandardCommandBILLBOARD",
                 [](PrimitiveBuild&, const PrimitiveRow&) { return NewStandardCommandBILLBOARD(); })
      .CommandClass("StandardCommandPAPER",
                    [](PrimitiveBuild&, const PrimitiveRow& row) {
                      return NewStandardCommandPAPER(row.HasFlag("On"));
                    })
      .CommandClass("StandardCommandSAVEPNG",
                    [](PrimitiveBuild&, const PrimitiveRow& row) {
                      return NewStandardCommandSAVEPNG(row.HasFlag("SaveToRef"));
                    })
      .CommandClass("StandardCommandSAVEPIC",
                    [](PrimitiveBuild&, const PrimitiveRow& row) {
                      return NewStandardCommandSAVEPIC(row.HasFlag("CurrentOnly"));
                    })
      .CommandClass("StandardCommandLOADPIC", [](PrimitiveBuild&, const PrimitiveRow& row) {
        return NewStandardCommandLOADPIC(row.HasFlag("CurrentOnly"));
      });
}

}  // namespace gq::logo
