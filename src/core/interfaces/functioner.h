#pragma once
// Functioner: one function of a dialect. Its arguments arrive on a token stack; it may declare
// named parameters with defaults, a minimum and maximum count, and whether it is a query (yields
// a value), hidden, or raw (takes its arguments unevaluated).
//
// Operations are in slot order; every implementation keeps it.

#include <cstdint>
#include <string>
#include <vector>

#include "core/errors/error.h"
#include "core/interfaces/forward.h"

namespace gq::interfaces {

class Functioner {
 public:
  virtual ~Functioner() = default;

  // Takes the arguments from the list and leaves the result in it.
  virtual Status FunctionExecute(TokenListPtr stack) = 0;
  virtual std::vector<types::TokenType> FunctionParams() = 0;
  virtual DialecterPtr GetDialect() = 0;
  virtual int64_t GetMaxParams() = 0;
  virtual int64_t GetMinParams() = 0;
  virtual std::string GetName() = 0;
  virtual std::vector<types::Token> GetNamedDefaults() = 0;
  virtual StringList GetNamedParams() = 0;
  virtual bool GetRaw() = 0;
  virtual TokenListPtr GetStack() = 0;
  virtual bool IsHidden() = 0;
  virtual bool IsQuery() = 0;
  virtual StringList Prototype() = 0;
  virtual void SetAllowMoreParams(bool on) = 0;
  virtual void SetDialect(DialecterPtr dialect) = 0;
  // The function keeps the interpreter weakly: the interpreter owns the dialect that owns it.
  virtual void SetEntity(std::weak_ptr<Interpretable> ent) = 0;
  virtual void SetHidden(bool on) = 0;
  virtual void SetNamedParamsValues(const types::TokenList& values) = 0;
  virtual void SetQuery(bool on) = 0;
  virtual std::string Syntax() = 0;
  // Whether the parameters are valid, and why not.
  virtual Result<bool> ValidateParams() = 0;
};

}  // namespace gq::interfaces
