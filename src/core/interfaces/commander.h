#pragma once
// Commander: one command of a dialect. A state-based command runs in three phases driven by the
// interpreter with a CommandState: StateInit, then StateExec until done (with sleeps between),
// then StateDone; a plain command runs through Execute. The run operations take the producer,
// the interpreter, the argument tokens, the scope program and the current position.
//
// Operations are in slot order; every implementation keeps it.

#include <cstdint>
#include <string>

#include "core/errors/error.h"
#include "core/interfaces/forward.h"

namespace gq::interfaces {

class Commander {
 public:
  virtual ~Commander() = default;

  virtual void AfterRun(Interpretable& ent) = 0;
  virtual void BeforeRun(Interpretable& ent) = 0;
  virtual Result<int64_t> Execute(ProducablePtr producer, Interpretable& ent,
                                  const types::TokenList& tokens, AlgorithmPtr scope,
                                  const types::CodeRef& lpc) = 0;
  virtual int64_t GetCost() = 0;
  virtual DialecterPtr GetDialect() = 0;
  virtual bool HasNoTokens() = 0;
  virtual bool ImmediateModeOnly() = 0;
  virtual bool IsStateBased() = 0;
  virtual bool IsTracked() = 0;
  virtual void SetD(DialecterPtr dialect) = 0;
  virtual void SetTracked(bool on) = 0;
  virtual Result<int64_t> StateDone(ProducablePtr producer, Interpretable& ent,
                                    const types::TokenList& tokens, AlgorithmPtr scope,
                                    const types::CodeRef& lpc) = 0;
  virtual Result<int64_t> StateExec(ProducablePtr producer, Interpretable& ent,
                                    const types::TokenList& tokens, AlgorithmPtr scope,
                                    const types::CodeRef& lpc) = 0;
  virtual Result<int64_t> StateInit(ProducablePtr producer, Interpretable& ent,
                                    const types::TokenList& tokens, AlgorithmPtr scope,
                                    const types::CodeRef& lpc) = 0;
  virtual std::string Syntax() = 0;
};

}  // namespace gq::interfaces
