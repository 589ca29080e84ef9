#pragma once
// Shared pieces of the word and list primitives: the function base their classes build on, the
// value makers and the per-family handlers the binding files.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dialect/logo/exec/command_spec.h"
#include "core/dialect/logo/exec/inplace_function.h"
#include "core/dialect/logo/registry/class_lists.h"
#include "core/errors/error.h"
#include "core/types/token.h"
#include "core/types/token_list.h"

// The class list of the word and list functions. An entry X(CLASS, PARAMS, ARGS)
// (registry/class_lists.h) declares the class's maker below and binds it in
// BindWordListPrimitives; the class keeps its own file.
#define GQ_WORD_LIST_FUNCTION_CLASSES(X)                  \
  X(FIRST, (int index), (static_cast<int>(row.Number)))   \
  X(BUTFIRST, (), ())                                     \
  X(LAST, (), ())                                         \
  X(BUTLAST, (), ())                                      \
  X(COUNT, (), ())                                        \
  X(EMPTYP, (), ())                                       \
  X(MEMBER, (), ())                                       \
  X(FPUT, (), ())                                         \
  X(LPUT, (), ())                                         \
  X(LIST, (), ())                                         \
  X(SENTENCE, (), ())                                     \
  X(WORD, (), ())                                         \
  X(WORDP, (), ())                                        \
  X(LISTP, (), ())                                        \
  X(STRINGP, (std::string mode), (std::string(row.Mode))) \
  X(UPPERCASE, (), ())                                    \
  X(LOWERCASE, (), ())                                    \
  X(PARSE, (), ())                                        \
  X(PASSTHRU, (), ())                                     \
  X(SEARCH, (bool invert), (row.HasFlag("Invert")))

namespace gq::logo {

// A call's inputs, in input order.
using WlInputs = std::span<const types::TokenPtr>;

// The checks every directly called word function makes before its work: the input count against
// the least and the most it takes (the "Function NAME expects ..." messages), then no absent input.
Status WlCheckInputsSlow(const std::string& name, WlInputs in, int64_t least, int64_t most);
// Whether a call passes them, the usual case, told in line.
inline bool WlInputsPass(WlInputs in, int64_t least, int64_t most) {
  const auto count = static_cast<int64_t>(in.size());
  bool passes = count >= least && count <= most;
  for (size_t i = 0; passes && i < in.size(); ++i) passes = in[i] != nullptr;
  return passes;
}
// Inline, as every call makes them: a call that passes them, the usual one, returns at once.
inline Status WlCheckInputs(const std::string& name, WlInputs in, int64_t least, int64_t most) {
  if (WlInputsPass(in, least, most)) [[likely]]
    return {};
  return WlCheckInputsSlow(name, in, least, most);
}

// A function object whose input count the base checks against the least it needs (the
// "Function NAME expects ..." message) and that gives its result straight back. The evaluator
// calls it where its inputs lie on the value stack, with no inputs list or result stack in
// between. The inputs are never changed, but for one that nothing else holds, which a result
// may take (ComputeInPlace).
class WordListFunction : public LegacyFunction, public DirectFunction, public InPlaceFunction {
 public:
  PrimitiveFacets Facets() override { return FacetsOf(this); }
  WordListFunction(std::string name, int64_t minParams, int64_t maxParams);

  Status FunctionExecute(LogoDriver& driver, types::Turtle* turtle, types::TokenListPtr inputs,
                         const std::string& name) final;
  Result<types::TokenPtr> CallDirect(LogoDriver& driver, types::Turtle* turtle,
                                     const types::TokenList& inputs, const std::string& name) final;
  Result<types::TokenPtr> CallInPlace(types::TokenPtr* inputs, size_t count,
                                      const std::string& name) final;
  int64_t GetMaxParams() final { return allowMore_ ? INT64_MAX : maxParams_; }
  types::TokenListPtr GetStack() final { return stack_; }
  void SetAllowMoreParams(bool on) final { allowMore_ = on; }

 protected:
  // The result; the inputs hold at least the least count of tokens, none of them absent.
  virtual Result<types::TokenPtr> Compute(WlInputs in) = 0;
  // Compute for inputs where they lie on the value stack, for a work whose result may take the
  // record of an input that nothing else holds (leaving that input empty). Such a work overrides
  // it and calls TakesInputs in its constructor; the others are called through Compute alone.
  virtual Result<types::TokenPtr> ComputeInPlace(types::TokenPtr* in, size_t count) {
    return Compute(WlInputs(in, count));
  }
  void TakesInputs() { takesInputs_ = true; }

 private:
  // The most inputs this call may have; the allowance of more lasts for one call.
  int64_t TakeMost() {
    const int64_t most = allowMore_ ? INT64_MAX : maxParams_;
    allowMore_ = false;
    return most;
  }
  // The checks, then Compute.
  Result<types::TokenPtr> Run(WlInputs in);
  // The way for a call that fails a check: the message, or Compute after all.
  [[gnu::noinline]] Result<types::TokenPtr> RunChecked(WlInputs in, int64_t most);

  std::string name_;
  int64_t minParams_;
  int64_t maxParams_;
  bool allowMore_ = false;
  bool takesInputs_ = false;
  types::TokenListPtr stack_ = types::NewTokenList();
};

// The empty word, a new IDENTIFIER, a new LIST (empty text) over the items, a truth value.
types::TokenPtr WlEmptyWord();
types::TokenPtr WlWord(std::string_view text);
types::TokenPtr WlList(types::TokenVector items, std::string_view text = {});
types::TokenPtr WlList(std::vector<types::TokenPtr> items, std::string_view text = {});
types::TokenPtr WlBool(bool value);
// Whether the token is a LIST, and its items (none for a word or an absent list).
// Inline, as every call of a word or list function asks them.
extern const types::TokenVector kWlNoItems;
extern const types::TokenText kWlNoText;
inline bool WlIsList(const types::TokenPtr& t) { return t && t->Type == types::TokenType::LIST; }
inline const types::TokenVector& WlItems(const types::TokenPtr& t) {
  return t && t->List ? std::as_const(t->List->Content) : kWlNoItems;
}
// The text of a token that may be absent.
inline const types::TokenText& WlText(const types::TokenPtr& t) {
  return t ? t->Content : kWlNoText;
}

// Most bytes a search or english pattern may have.
inline constexpr size_t kMaxPatternBytes = 4096;

using WlHandler = Result<types::TokenPtr>(LogoDriver&, types::Turtle*, const std::string&,
                                          const types::TokenList&, const types::TokenList&);

GQ_WORD_LIST_FUNCTION_CLASSES(GQ_DECLARE_FUNCTION_MAKER)

// The plain handlers: word and list access, english, insertion and rearrangement.
WlHandler WlEmptyHandler, WlLongwordHandler;

// A plain primitive's work on its inputs, which it checks itself, and its handler: one function
// object, shared by every driver, that the evaluator calls where the inputs lie.
using WlWork = Result<types::TokenPtr> (*)(WlInputs in);
CommandContextFunc WlInPlaceHandler(WlWork work);
// item and memberp.
Result<types::TokenPtr> WlItem(WlInputs in);
Result<types::TokenPtr> WlMemberp(WlInputs in);
WlHandler WlEnglishHandler;
WlHandler WlInsertHandler, WlRotateHandler, WlExchangeHandler;

}  // namespace gq::logo
