#pragma once
// char, colchar and ascii: the character functions whose results are mostly printed.

#include <cstddef>
#include <span>
#include <string>

#include "core/dialect/command.h"
#include "core/dialect/logo/exec/command_spec.h"
#include "core/dialect/logo/exec/inplace_function.h"

namespace gq::logo {

// The common shape: one input, the output left alone on the stack. The evaluator calls it where
// its inputs lie, with the checks and output the object protocol gives.
class StandardCharFunction : public dialect::CoreFunction,
                             public LegacyFunction,
                             public DirectFunction,
                             public InPlaceFunction {
 public:
  PrimitiveFacets Facets() override { return FacetsOf(this); }
  explicit StandardCharFunction(std::string name);
  using dialect::CoreFunction::FunctionExecute;
  Status FunctionExecute(LogoDriver& d, types::Turtle* turtle, types::TokenListPtr inputs,
                         const std::string& name) override;
  Result<types::TokenPtr> CallDirect(LogoDriver& d, types::Turtle* turtle,
                                     const types::TokenList& inputs, const std::string& name) final;
  Result<types::TokenPtr> CallInPlace(types::TokenPtr* inputs, size_t count,
                                      const std::string& name) final;
  int64_t GetMaxParams() override { return dialect::CoreFunction::GetMaxParams(); }
  types::TokenListPtr GetStack() override { return Stack; }
  void SetAllowMoreParams(bool on) override { dialect::CoreFunction::SetAllowMoreParams(on); }

 protected:
  virtual Result<types::TokenPtr> Compute(const types::TokenPtr& input) = 0;
  // A check of the inputs that comes before the count check; ascii's wants an object.
  virtual Status CheckFirst(std::span<const types::TokenPtr>) { return {}; }

 private:
  // The checks of FunctionExecute, then Compute, on the inputs where they lie.
  Result<types::TokenPtr> Run(std::span<const types::TokenPtr> in);
};

// The one-character word of the input's code point (U+FFFD when none); " " for a non-number.
class StandardFunctionCHAR : public StandardCharFunction {
 public:
  StandardFunctionCHAR() : StandardCharFunction("CHAR") {}
  std::string Syntax() override { return "CHAR object"; }

 protected:
  Result<types::TokenPtr> Compute(const types::TokenPtr& input) override;
};

// The colour-selecting character U+E100 + (n AND 31); " " for a non-number.
class StandardFunctionCOLCHAR : public StandardCharFunction {
 public:
  StandardFunctionCOLCHAR() : StandardCharFunction("CHAR") {}
  std::string Syntax() override { return "CHAR object"; }

 protected:
  Result<types::TokenPtr> Compute(const types::TokenPtr& input) override;
};

// The code point of the first character; 0 for a list or an empty word.
class StandardFunctionASCII : public StandardCharFunction {
 public:
  StandardFunctionASCII() : StandardCharFunction("ASCII") {}
  std::string Syntax() override { return "ASCII object"; }

 protected:
  Result<types::TokenPtr> Compute(const types::TokenPtr& input) override;
  Status CheckFirst(std::span<const types::TokenPtr> in) override;
};

// The registry handlers of the printing family: justify (the mode as a word), paging and
// nopaging (by the calling name), hardspace (the no-break space).
Result<types::TokenPtr> JustifyHandler(LogoDriver& d, types::Turtle* turtle,
                                       const std::string& name, const types::TokenList& left,
                                       const types::TokenList& right);
Result<types::TokenPtr> PagingHandler(LogoDriver& d, types::Turtle* turtle, const std::string& name,
                                      const types::TokenList& left, const types::TokenList& right);
Result<types::TokenPtr> HardspaceHandler(LogoDriver& d, types::Turtle* turtle,
                                         const std::string& name, const types::TokenList& left,
                                         const types::TokenList& right);

}  // namespace gq::logo
