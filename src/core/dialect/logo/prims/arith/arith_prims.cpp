#include "core/dialect/logo/prims/arith/arith_prims.h"

#include "core/dialect/logo/prims/arith/arith_internal.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"

namespace gq::logo {
namespace {

types::TokenType ArithConstType(std::string_view name) {
  using types::TokenType;
  if (name == "IDENTIFIER") return TokenType::IDENTIFIER;
  if (name == "OBRACKET") return TokenType::OBRACKET;
  if (name == "CBRACKET") return TokenType::CBRACKET;
  if (name == "WORD") return TokenType::WORD;
  return TokenType::NUMBER;
}

// A maker for a class whose object needs nothing from its row.
template <LegacyFunctionPtr (*Make)()>
LegacyFunctionPtr ArithPlainMaker(PrimitiveBuild&, const PrimitiveRow&) {
  return Make();
}

}  // namespace

void BindArithmeticPrimitives(PrimitiveBindings& b) {
  b.FunctionClass("StandardFunctionSUM", ArithPlainMaker<NewStandardFunctionSUM>)
      .FunctionClass("StandardFunctionDIFFERENCE", ArithPlainMaker<NewStandardFunctionDIFFERENCE>)
      .FunctionClass("StandardFunctionPRODUCT", ArithPlainMaker<NewStandardFunctionPRODUCT>)
      .FunctionClass("StandardFunctionQUOTIENT", ArithPlainMaker<NewStandardFunctionQUOTIENT>)
      .FunctionClass("StandardFunctionREMAINDER", ArithPlainMaker<NewStandardFunctionREMAINDER>)
      .FunctionClass("StandardFunctionINTQUOTIENT", ArithPlainMaker<NewStandardFunctionINTQUOTIENT>)
      .FunctionClass("StandardFunctionNEG", ArithPlainMaker<NewStandardFunctionNEG>)
      .FunctionClass("StandardFunctionABS", ArithPlainMaker<NewStandardFunctionABS>)
      .FunctionClass("StandardFunctionINT", ArithPlainMaker<NewStandardFunctionINT>)
      .FunctionClass("StandardFunctionROUND", ArithPlainMaker<NewStandardFunctionROUND>)
      .FunctionClass("StandardFunctionSQR", ArithPlainMaker<NewStandardFunctionSQR>)
      .FunctionClass("StandardFunctionNUMBERP", ArithPlainMaker<NewStandardFunctionNUMBERP>)
      .FunctionClass("StandardFunctionFORMAT", ArithPlainMaker<NewStandardFunctionFORMAT>)
      .FunctionClass("StandardFunctionRND", ArithPlainMaker<NewStandardFunctionRND>)
      .FunctionClass("StandardFunctionPICK", ArithPlainMaker<NewStandardFunctionPICK>)
      .FunctionClass("StandardFunctionSMALLLARGE",
                     [](PrimitiveBuild&, const PrimitiveRow& row) {
                       return NewStandardFunctionSMALLLARGE(row.HasFlag("Smallest"));
                     })
      .FunctionClass("StandardFunctionSIN",
                     [](PrimitiveBuild&, const PrimitiveRow& row) {
                       return NewStandardFunctionSIN(row.HasFlag("Arc"), row.HasFlag("Radians"));
                     })
      .FunctionClass("StandardFunctionCOS",
                     [](PrimitiveBuild&, const PrimitiveRow& row) {
                       return NewStandardFunctionCOS(row.HasFlag("Arc"), row.HasFlag("Radians"));
                     })
      .FunctionClass("StandardFunctionATAN",
                     [](PrimitiveBuild&, const PrimitiveRow& row) {
                       return NewStandardFunctionATAN(row.HasFlag("Radians"));
                     })
      .FunctionClass("StandardFunctionLOG",
                     [](PrimitiveBuild&, const PrimitiveRow& row) {
                       return NewStandardFunctionLOG(static_cast<int>(row.Number));
                     })
      .FunctionClass("StandardFunctionNUMCONST",
                     [](PrimitiveBuild&, const PrimitiveRow& row) {
                       return NewStandardFunctionNUMCONST(std::string(row.Mode));
                     })
      .FunctionClass("StandardFunctionCONST",
                     [](PrimitiveBuild&, const PrimitiveRow& row) {
                       return NewStandardFunctionCONST(std::string(row.Mode), ArithConstType(row.Flags));
                     });
  b.Plain("mod", ArithModHandler)
      .Plain("power", ArithPowerHandler)
      .Plain("fraction", ArithFractionHandler)
      .Plain("divisorp", ArithDivisorpHandler)
      .Plain("max", ArithMaxMinHandler)
      .Plain("tan", ArithTanHandler)
      .Plain("randomboolean", ArithRandomBooleanHandler)
      .Plain("rerandom", ArithRerandomHandler)
      .Plain("range", ArithRangeHandler)
      .Plain("sequence", ArithSequenceHandler);
}

}  // namespace gq::logo
