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

void BindCameraPrimitives(PrimitiveBindings& b) {
  using Plain = LegacyCommandPtr (*)();
  struct PlainRow {
    const char* cls;
    Plain make;
  };
  static constexpr PlainRow kPlain[] = {
      {"StandardCommandTURTLETV", NewStandardCommandTURTLETV},
      {"StandardCommandNOFOLLOW", NewStandardCommandNOFOLLOW},
      {"StandardCommandSETVIEW", NewStandardCommandSETVIEW},
      {"StandardCommandVIEWPOINT", NewStandardCommandVIEWPOINT},
      {"StandardCommandORBITVEC", NewStandardCommandORBITVEC},
      {"StandardCommandSETORBITDISTANCE", NewStandardCommandSETORBITDISTANCE},
  };
  for (const PlainRow& r : kPlain) {
    b.CommandClass(r.cls, [make = r.make](PrimitiveBuild&, const PrimitiveRow&) { return make(); });
  }
  using Directed = LegacyCommandPtr (*)(float);
  struct DirectedRow {
    const char* cls;
    Directed make;
  };
  static constexpr DirectedRow kDirected[] = {
      {"StandardCommandOrbitLR", NewStandardCommandOrbitLR},
      {"StandardCommandOrbitUD", NewStandardCommandOrbitUD},
      {"StandardCommandPULLIO", NewStandardCommandPULLIO},
  };
  for (const DirectedRow& r : kDirected) {
    b.CommandClass(r.cls, [make = r.make](PrimitiveBuild&, const PrimitiveRow& row) {
      return make(static_cast<float>(row.Number));
    });
  }
  b.CommandClass("StandardCommandCAMCONTROL", [](PrimitiveBuild&, const PrimitiveRow& row) {
     return NewStandardCommandCAMCONTROL(row.HasFlag("On"));
   }).CommandClass("StandardCommandCAMZOOM", [](PrimitiveBuild&, const PrimitiveRow& row) {
    return NewStandardCommandCAMZOOM(static_cast<int64_t>(row.Number));
  });
}

}  // namespace gq::logo
