#pragma once
// char, colchar and ascii: the character functions whose results are mostly printed.

#include <string>

#include "core/dialect/command.h"
#include "core/dialect/logo/exec/command_spec.h"

namespace gq::logo {

// The common shape: one input, the output left alone on the stack.
class StandardCharFunction : public dialect::CoreFunction, public LegacyFunction {
 public:
  explicit StandardCharFunction(std::string name);
  using dialect::CoreFunction::FunctionExecute;
  Status FunctionExecute(LogoDriver& d, types::Turtle* turtle, types::TokenListPtr inputs,
                         const std::string& name) override;
  int64_t GetMaxParams() override { return dialect::CoreFunction::GetMaxParams(); }
  types::TokenListPtr GetStack() override { return Stack; }
  void SetAllowMoreParams(bool on) override { dialect::CoreFunction::SetAllowMoreParams(on); }

 protected:
  virtual Result<types::TokenPtr> Compute(const types::TokenPtr& input) = 0;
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
  Status FunctionExecute(LogoDriver& d, types::Turtle* turtle, types::TokenListPtr inputs,
                         const std::string& name) override;

 protected:
  Result<types::TokenPtr> Compute(const types::TokenPtr& input) override;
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
