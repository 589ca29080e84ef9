#include "core/dialect/logo/prims/view/view_prims.h"

#include <string>

#include "core/dialect/logo/prims/view/camera_support.h"
#include "core/dialect/logo/prims/view/missile_prims.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"

namespace gq::logo {

void BindViewPrimitives(PrimitiveBindings& b) {
  BindCameraPrimitives(b);
  BindMissilePrimitives(b);
  using Plain = LegacyCommandPtr (*)();
  struct PlainRow {
    const char* cls;
    Plain make;
  };
  static constexpr PlainRow kPlain[] = {
      {"StandardCommandSETLIGHT", NewStandardCommandSETLIGHT},
      {"StandardCommandSETAMBIENT", NewStandardCommandSETAMBIENT},
      {"StandardCommandSETDIFFUSE", NewStandardCommandSETDIFFUSE},
      {"StandardCommandSETSPECULAR", NewStandardCommandSETSPECULAR},
      {"StandardCommandSETSPOTCUTOFF", NewStandardCommandSETSPOTCUTOFF},
      {"StandardCommandSETSPOTEXP", NewStandardCommandSETSPOTEXP},
      {"StandardCommandTYPEFACE", NewStandardCommandTYPEFACE},
      {"StandardCommandTYPESIZE", NewStandardCommandTYPESIZE},
      {"StandardCommandTYPEDEPTH", NewStandardCommandTYPEDEPTH},
      {"StandardCommandTYPESTRETCH", NewStandardCommandTYPESTRETCH},
      {"StandardCommandTYPEFILLED", NewStandardCommandTYPEFILLED},
      {"StandardCommandFONTDELAY", NewStandardCommandFONTDELAY},
      {"StandardCommandSHOWME", NewStandardCommandSHOWME},
  };
  for (const PlainRow& r : kPlain) {
    b.CommandClass(r.cls, [make = r.make](PrimitiveBuild&, const PrimitiveRow&) { return make(); });
  }
  b.CommandClass("StandardCommandSETRENDER",
                 [](PrimitiveBuild&, const PrimitiveRow& row) {
                   return NewStandardCommandSETRENDER(static_cast<int64_t>(row.Number),
                                                      row.HasFlag("On"));
                 })
      .CommandClass("StandardCommandMAXIMISE",
                    [](PrimitiveBuild&, const PrimitiveRow& row) {
                      return NewStandardCommandMAXIMISE(row.HasFlag("Maximise"));
                    })
      .CommandClass("StandardCommandARROWS",
                    [](PrimitiveBuild&, const PrimitiveRow& row) {
                      return NewStandardCommandARROWS(std::string(row.Mode));
                    })
      .CommandClass("StandardCommandSPECKLE",
                    [](PrimitiveBuild&, const PrimitiveRow& row) {
                      return NewStandardCommandSPECKLE(std::string(row.Mode));
                    })
      .CommandClass("StandardCommandTYPE",
                    [](PrimitiveBuild&, const PrimitiveRow& row) {
                      return NewStandardCommandTYPE(row.HasFlag("Label"));
                    })
      .FunctionClass("StandardFunctionARROWS",
                     [](PrimitiveBuild&, const PrimitiveRow& row) {
                       return NewStandardFunctionARROWS(std::string(row.Mode));
                     })
      .FunctionClass("StandardFunctionSPECKLE",
                     [](PrimitiveBuild&, const PrimitiveRow& row) {
                       return NewStandardFunctionSPECKLE(std::string(row.Mode));
                     })
      .FunctionClass("StandardFunctionTYPEFACE",
                     [](PrimitiveBuild&, const PrimitiveRow& row) {
                       return NewStandardFunctionTYPEFACE(std::string(row.Mode));
                     })
      .FunctionClass("StandardFunctionORBITDISTANCE", [](PrimitiveBuild&, const PrimitiveRow&) {
        return NewStandardFunctionORBITDISTANCE();
      });
  for (const char* key : {"light", "lightp", "spotp", "ambient", "diffuse", "specular", "spotexp",
                          "spotcutoff", "attenuation"}) {
    b.Plain(key, LightQueryHandler);
  }
  b.Plain("attenuate", AttenuateHandler)
      .Plain("attenuatep", AttenuateHandler)
      .Plain("lightlines", LightLinesHandler)
      .Plain("lightlinesp", LightLinesHandler)
      .Plain("autoorbit", AutoOrbitHandler)
      .Plain("noautoorbit", NoAutoOrbitHandler);
}

}  // namespace gq::logo
