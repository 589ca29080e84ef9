#pragma once
// DynaCoder: the body of a user-defined command or function: its program, name, dialect, hidden
// flag, parameter tokens, parameter count and source lines.
//
// Operations are in slot order; every implementation keeps it.

#include <cstdint>
#include <string>
#include <utility>

#include "core/errors/error.h"
#include "core/interfaces/forward.h"

namespace gq::interfaces {

class DynaCoder {
 public:
  virtual ~DynaCoder() = default;

  virtual AlgorithmPtr GetCode() = 0;
  virtual DialecterPtr GetDialect() = 0;
  // The name and the parameter tokens.
  virtual std::pair<std::string, TokenListPtr> GetFunctionSpec() = 0;
  virtual int64_t GetParamCount() = 0;
  virtual StringList GetRawCode() = 0;
  virtual bool HasParams() = 0;
  virtual void Init() = 0;
  virtual bool IsHidden() = 0;
  virtual Status Parse(const std::string& source) = 0;
  // Evaluates the arguments through the dialect (a list result spreads over the parameters) and
  // creates each parameter as a string variable holding its argument's text.
  virtual void SeedParams(const types::TokenList& args, Interpretable& ent) = 0;
  // Binds the arguments as data values of the call.
  virtual void SeedParamsData(const types::TokenList& args, Interpretable& ent) = 0;
  virtual void SetDialect(DialecterPtr dialect) = 0;
  virtual void SetHidden(bool on) = 0;
};

}  // namespace gq::interfaces
