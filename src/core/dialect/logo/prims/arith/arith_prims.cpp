/*
 * Connects the arithmetic rows of the primitive registry to the functions that carry them out. The
 * caller's bindings receive two kinds of entry: function classes, whose maker is handed the row
 * and can turn its flags, number or mode into constructor arguments, and plain keys, whose handler
 * is built right here and takes nothing from a row.
 */
#include "core/dialect/logo/prims/arith/arith_prims.h"

#include "core/dialect/logo/prims/arith/arith_internal.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"

namespace gq::logo {
namespace {

// A name outside the four listed, an empty one included, gives NUMBER, so a row has to state a
// type only for a constant that is not a number. The whole text is compared: two flags joined in
// one string would also fall through to NUMBER.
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
// The class name is pasted into both the key and the factory's name, so an entry of the list
// compiles only if a NewStandardFunction factory with exactly that ending exists.
#define GQ_ARITH_BIND_PLAIN(CLASS) \
  b.FunctionClass("StandardFunction" #CLASS, ArithPlainMaker<NewStandardFunction##CLASS>);
  GQ_ARITH_PLAIN_CLASSES(GQ_ARITH_BIND_PLAIN)
#undef GQ_ARITH_BIND_PLAIN
  b.FunctionClass("StandardFunctionSMALLLARGE",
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
      .FunctionClass("StandardFunctionCONST", [](PrimitiveBuild&, const PrimitiveRow& row) {
        return NewStandardFunctionCONST(std::string(row.Mode), ArithConstType(row.Flags));
      });
#define GQ_ARITH_BIND_HANDLER(KEY, HANDLER) b.Plain(KEY, HANDLER);
  GQ_ARITH_HANDLERS(GQ_ARITH_BIND_HANDLER)
#undef GQ_ARITH_BIND_HANDLER
  // Called where their inputs lie, as the function classes are.
  b.Plain("power", FunctionAdapter(NewStandardFunctionPOWER()));
// The function object is built while binding, so INPUTS and WORK are fixed per key and cannot vary
// with a row.
#define GQ_ARITH_BIND_INPLACE(KEY, INPUTS, WORK) \
  b.Plain(KEY, FunctionAdapter(ArithInPlaceFunction(INPUTS, WORK)));
  GQ_ARITH_INPLACE(GQ_ARITH_BIND_INPLACE)
#undef GQ_ARITH_BIND_INPLACE
}

}  // namespace gq::logo
