#include "core/dialect/logo/prims/words/word_list_prims.h"

#include <string>

#include "core/dialect/logo/prims/words/word_list_internal.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"

namespace gq::logo {
namespace {

// A maker for a class whose object needs nothing from its row.
template <LegacyFunctionPtr (*Make)()>
LegacyFunctionPtr WlPlainMaker(PrimitiveBuild&, const PrimitiveRow&) {
  return Make();
}

}  // namespace

void BindWordListPrimitives(PrimitiveBindings& b) {
  b.FunctionClass("StandardFunctionFIRST",
                  [](PrimitiveBuild&, const PrimitiveRow& row) {
                    return NewStandardFunctionFIRST(static_cast<int>(row.Number));
                  })
      .FunctionClass("StandardFunctionBUTFIRST", WlPlainMaker<NewStandardFunctionBUTFIRST>)
      .FunctionClass("StandardFunctionLAST", WlPlainMaker<NewStandardFunctionLAST>)
      .FunctionClass("StandardFunctionBUTLAST", WlPlainMaker<NewStandardFunctionBUTLAST>)
      .FunctionClass("StandardFunctionCOUNT", WlPlainMaker<NewStandardFunctionCOUNT>)
      .FunctionClass("StandardFunctionEMPTYP", WlPlainMaker<NewStandardFunctionEMPTYP>)
      .FunctionClass("StandardFunctionMEMBER", WlPlainMaker<NewStandardFunctionMEMBER>)
      .FunctionClass("StandardFunctionFPUT", WlPlainMaker<NewStandardFunctionFPUT>)
      .FunctionClass("StandardFunctionLPUT", WlPlainMaker<NewStandardFunctionLPUT>)
      .FunctionClass("StandardFunctionLIST", WlPlainMaker<NewStandardFunctionLIST>)
      .FunctionClass("StandardFunctionSENTENCE", WlPlainMaker<NewStandardFunctionSENTENCE>)
      .FunctionClass("StandardFunctionWORD", WlPlainMaker<NewStandardFunctionWORD>)
      .FunctionClass("StandardFunctionWORDP", WlPlainMaker<NewStandardFunctionWORDP>)
      .FunctionClass("StandardFunctionLISTP", WlPlainMaker<NewStandardFunctionLISTP>)
      .FunctionClass("StandardFunctionSTRINGP",
                     [](PrimitiveBuild&, const PrimitiveRow& row) {
                       return NewStandardFunctionSTRINGP(std::string(row.Mode));
                     })
      .FunctionClass("StandardFunctionUPPERCASE", WlPlainMaker<NewStandardFunctionUPPERCASE>)
      .FunctionClass("StandardFunctionLOWERCASE", WlPlainMaker<NewStandardFunctionLOWERCASE>)
      .FunctionClass("StandardFunctionPARSE", WlPlainMaker<NewStandardFunctionPARSE>)
      .FunctionClass("StandardFunctionPASSTHRU", WlPlainMaker<NewStandardFunctionPASSTHRU>)
      .FunctionClass("StandardFunctionSEARCH", [](PrimitiveBuild&, const PrimitiveRow& row) {
        return NewStandardFunctionSEARCH(row.HasFlag("Invert"));
      });
  b.Plain("emptylist", WlEmptyHandler)
      .Plain("item", WlItemHandler)
      .Plain("memberp", WlMemberpHandler)
      .Plain("longword", WlLongwordHandler)
      .Plain("english", WlEnglishHandler)
      .Plain("insert", WlInsertHandler)
      .Plain("rotate", WlRotateHandler)
      .Plain("exchange", WlExchangeHandler);
}

}  // namespace gq::logo
