#include "core/dialect/logo/prims/view/tag_prims.h"

#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/types/token.h"

namespace gq::logo {

Result<std::string> TagNameOf(const types::TokenPtr& value) {
  if (!value || value->Type == types::TokenType::LIST) return Fail("no such tag");
  std::string name = types::AsString(value);
  if (name.empty()) return Fail("no such tag");
  return name;
}

void BindTagPrimitives(PrimitiveBindings& b) {
  using Plain = LegacyCommandPtr (*)();
  struct PlainRow {
    const char* cls;
    Plain make;
  };
  static constexpr PlainRow kPlain[] = {
      {"StandardCommandTAGBEGIN", NewStandardCommandTAGBEGIN},
      {"StandardCommandTAGEND", NewStandardCommandTAGEND},
      {"StandardCommandTAGDELETE", NewStandardCommandTAGDELETE},
      {"StandardCommandTAGSWITCH", NewStandardCommandTAGSWITCH},
      {"StandardCommandSTAMP", NewStandardCommandSTAMP},
      {"StandardCommandREPLACETAG", NewStandardCommandREPLACETAG},
  };
  for (const PlainRow& r : kPlain) {
    b.CommandClass(r.cls, [make = r.make](PrimitiveBuild&, const PrimitiveRow&) { return make(); });
  }
  b.CommandClass("StandardCommandTAGVISIBLE",
                 [](PrimitiveBuild&, const PrimitiveRow& row) {
                   return NewStandardCommandTAGVISIBLE(row.HasFlag("hidden"));
                 })
      .CommandClass("StandardCommandCOPYTAG",
                    [](PrimitiveBuild&, const PrimitiveRow& row) {
                      return NewStandardCommandCOPYTAG(row.HasFlag("CloneToSame"));
                    })
      .CommandClass("StandardCommandLOADTAG", [](PrimitiveBuild&, const PrimitiveRow& row) {
        return NewStandardCommandLOADTAG(row.HasFlag("save"));
      });
}

}  // namespace gq::logo
