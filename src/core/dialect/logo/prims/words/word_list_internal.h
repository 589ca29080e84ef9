#pragma once
// Shared pieces of the word and list primitives: the function base their classes build on, the
// value makers and the per-family handlers the binding files.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/dialect/logo/exec/command_spec.h"
#include "core/dialect/logo/prims/control/control_support.h"
#include "core/errors/error.h"
#include "core/types/token.h"
#include "core/types/token_list.h"

namespace gq::logo {

// A function object whose input count the base checks against the least it needs (the
// "Function NAME expects ..." message) and that gives its result straight back: the evaluator
// calls it without an inputs list or a result stack in between. The inputs are never changed.
class WordListFunction : public ControlFunction {
 public:
  WordListFunction(std::string name, int64_t minParams, int64_t maxParams);

 protected:
  // The result; the inputs hold at least the least count of tokens, none of them absent.
  virtual Result<types::TokenPtr> Compute(LogoDriver& d, const types::TokenVector& in) = 0;

 private:
  Result<types::TokenPtr> Run(LogoDriver& d, types::TokenList& inputs) final;

  std::string name_;
  int64_t minParams_;
};

// The empty word, a new IDENTIFIER, a new LIST (empty text) over the items, a truth value.
types::TokenPtr WlEmptyWord();
types::TokenPtr WlWord(std::string_view text);
types::TokenPtr WlList(types::TokenVector items, std::string_view text = {});
types::TokenPtr WlList(std::vector<types::TokenPtr> items, std::string_view text = {});
types::TokenPtr WlBool(bool value);
// Whether the token is a LIST, and its items (none for a word or an absent list).
bool WlIsList(const types::TokenPtr& t);
const types::TokenVector& WlItems(const types::TokenPtr& t);
// The text of a token that may be absent.
const types::TokenText& WlText(const types::TokenPtr& t);

// Most bytes a search or english pattern may have.
inline constexpr size_t kMaxPatternBytes = 4096;

using WlHandler = Result<types::TokenPtr>(LogoDriver&, types::Turtle*, const std::string&,
                                          const types::TokenList&, const types::TokenList&);

// Word and list access.
LegacyFunctionPtr NewStandardFunctionFIRST(int index);
LegacyFunctionPtr NewStandardFunctionBUTFIRST();
LegacyFunctionPtr NewStandardFunctionLAST();
LegacyFunctionPtr NewStandardFunctionBUTLAST();
LegacyFunctionPtr NewStandardFunctionCOUNT();
LegacyFunctionPtr NewStandardFunctionEMPTYP();
LegacyFunctionPtr NewStandardFunctionMEMBER();
LegacyFunctionPtr NewStandardFunctionFPUT();
LegacyFunctionPtr NewStandardFunctionLPUT();
LegacyFunctionPtr NewStandardFunctionLIST();
LegacyFunctionPtr NewStandardFunctionSENTENCE();
LegacyFunctionPtr NewStandardFunctionWORD();
WlHandler WlEmptyHandler, WlItemHandler, WlMemberpHandler, WlLongwordHandler;

// Tests and conversions.
LegacyFunctionPtr NewStandardFunctionWORDP();
LegacyFunctionPtr NewStandardFunctionLISTP();
LegacyFunctionPtr NewStandardFunctionSTRINGP(std::string mode);
LegacyFunctionPtr NewStandardFunctionUPPERCASE();
LegacyFunctionPtr NewStandardFunctionLOWERCASE();
LegacyFunctionPtr NewStandardFunctionPARSE();
LegacyFunctionPtr NewStandardFunctionPASSTHRU();
LegacyFunctionPtr NewStandardFunctionSEARCH(bool invert);
WlHandler WlEnglishHandler;

// Insertion and rearrangement.
WlHandler WlInsertHandler, WlRotateHandler, WlExchangeHandler;

// Cross mapping.

}  // namespace gq::logo
