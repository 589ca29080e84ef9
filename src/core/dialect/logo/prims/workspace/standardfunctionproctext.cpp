/*
 * Turns a stored procedure into a nested Logo list, so a program can take it apart. Line
 * boundaries are lost: input x and the line "print 1 print 2", held as two statements, give [[x]
 * [print 1] [print 2]].
 */
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/prims/workspace/workspace_primitives.h"
#include "core/dialect/logo/prims/workspace/workspace_prims_internal.h"

namespace gq::logo {

// [[inputs] [statement] [statement] ...], one list per statement of every line.
Result<types::TokenPtr> StandardFunctionPROCTEXT::Compute(LogoDriver& d,
                                                          const types::TokenPtr& input) {
  if (!input) return Fail("VALUE EXPECTED");
  auto p = GetProc(d, input->Content);
  if (!p) return Fail("NO SUCH PROC");
  auto out = wsprims::WordList({});
  out->List->Push(wsprims::WordList(p->Arguments));
  for (const auto& line : p->Lines) {
    if (!line) continue;
    for (const auto& stmt : line->Statements) {
      auto item = types::NewToken(types::TokenType::LIST, "");
      item->List = types::NewTokenList();
      // An empty statement pointer still adds an empty list, whereas an empty line pointer adds
      // nothing.
      if (stmt) {
        // Copies are pushed, so the result does not share these tokens with the stored procedure.
        for (const auto& t : stmt->Content) item->List->Push(types::Copy(t));
      }
      out->List->Push(std::move(item));
    }
  }
  return out;
}

}  // namespace gq::logo
