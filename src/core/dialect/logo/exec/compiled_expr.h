#pragma once
// A stream's expressions as a flat run of postfix steps over a value stack, made once from the
// words and the primitives they name and kept on the stream's memo. The steps do what the walk
// does, in its order: put a literal, a quoted word or a variable's value, apply an infix
// operator, call a primitive that only reads its inputs and, for a whole statement, call its
// head last. Every step before the head only reads, so a run that meets anything it does not
// expect (a missing variable, an input of the wrong kind, a failing call, a halt) drops what it
// made and leaves the stream to the walk, which gives the answer or the error as always.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/command_spec.h"
#include "core/errors/error.h"
#include "core/types/logo_var_table.h"
#include "core/types/token.h"
#include "core/types/token_list.h"

namespace gq::logo {

class LogoDriver;
struct InPlaceCallHandler;

class CompiledExpr {
 public:
  // Groups inside groups are taken this deep; deeper streams stay with the walk.
  static constexpr int kGroupDepth = 6;

  // The form of the stream as the walk would solve it (glob as SolveBegin is given it, head the
  // record of its head primitive when SolveBegin found one); a form that refuses every run when a
  // word is not one the steps can take.
  static std::unique_ptr<CompiledExpr> Make(LogoDriver& d, const types::TokenList& stream,
                                            bool glob, const CommandSpec* head);

  bool Usable() const { return usable_; }

  // Runs the steps. True when the run gave the outcome: out then holds the values in order as
  // SolveFinish leaves them (or is left as a failed solving leaves it), and st the status. False
  // when the stream must be walked: out is as it was.
  bool Run(LogoDriver& d, types::TokenList& out, Status& st) const;

  enum class Kind : uint8_t { kSlot, kToken, kFresh, kVar, kOp, kCall, kHead };
  struct Step {
    Kind kind = Kind::kSlot;
    uint32_t count = 0;                     // the inputs of a call
    const types::TokenPtr* slot = nullptr;  // kSlot: the word where it lies in its list
    types::TokenPtr token;                  // kToken, kFresh, kOp, kHead: the word as classified
    std::unique_ptr<types::VarKey> key;     // kVar
    const CommandSpec* spec = nullptr;      // kCall, kHead
    const InPlaceCallHandler* inplace = nullptr;
    TakingFunction* control = nullptr;  // a function that takes the call's own inputs
    std::string lower;                  // kCall: the name the handler is called by
  };

 private:
  friend class CompiledBuilder;
  std::vector<Step> steps_;
  // The lists of the groups the steps read words of, held as long as the steps.
  std::vector<types::TokenListPtr> groups_;
  bool usable_ = false;
  bool glob_ = false;
  bool calls_ = false;    // some step calls a primitive before the head
  bool windows_ = false;  // some call's handler is given the turtle
  bool context_ = false;  // the stream starts with a primitive, whose turtle becomes the context
};

}  // namespace gq::logo
