#pragma once
// A stream's expressions as a flat run of postfix steps over a value stack, made once from the
// words and the primitives they name and kept on the stream's memo. The steps do what the walk
// does, in its order: put a literal, a quoted word or a variable's value, apply an infix
// operator, call a primitive that only reads its inputs and, for a whole statement, call its
// head last. Every step before the head only reads, so a run that meets anything it does not
// expect (a missing variable, an input of the wrong kind, a failing call, a halt) drops what it
// made and leaves the stream to the walk, which gives the answer or the error as always.
//
// A whole statement run by the call machine may also call procedures: the form leaves the call
// to the machine, which pushes the procedure's level and resumes the form at the next step with
// the output on its values. A call is not a step that may be made twice: once one has run, what
// the form did not expect goes on in the walk from the word where it stands (a resume point),
// and errors of the steps that only read are the walk's own, made by its code.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core/dialect/logo/exec/command_spec.h"
#include "core/errors/error.h"
#include "core/types/logo_proc.h"
#include "core/types/logo_var_table.h"
#include "core/types/token.h"
#include "core/types/token_list.h"

namespace gq::types {
class Turtle;
}

namespace gq::logo {

class LogoDriver;
struct InPlaceCallHandler;
struct CommandObjectHandler;
class CompiledExpr;
struct EvalWalk;

// A count of primitives waiting for their inputs, held while a call runs: moves with its holder
// and gives the count back when dropped.
struct CompiledWaiting {
  int64_t* count = nullptr;
  CompiledWaiting() = default;
  CompiledWaiting(CompiledWaiting&& o) noexcept : count(o.count) { o.count = nullptr; }
  CompiledWaiting& operator=(CompiledWaiting&& o) noexcept {
    if (this != &o) {
      Release();
      count = o.count;
      o.count = nullptr;
    }
    return *this;
  }
  ~CompiledWaiting() { Release(); }
  void Hold(int64_t& c) {
    Release();
    ++c;
    count = &c;
  }
  void Release() {
    if (count) --*count;
    count = nullptr;
  }
};

// A form borrowed by a run that waits for a call, without a count the threads share: only the
// driver that runs the form's statement keeps or lets go of its memo's hold on it. A form the
// memo lets go of while borrowed (its words or the procedures changed, the workspace was
// cleared) stays until its last borrower lets go.
class CompiledHold {
 public:
  CompiledHold() = default;
  CompiledHold(CompiledHold&& o) noexcept : form_(std::exchange(o.form_, nullptr)) {}
  [[gnu::always_inline]] CompiledHold& operator=(CompiledHold&& o) noexcept {
    if (this != &o) {
      Release();
      form_ = std::exchange(o.form_, nullptr);
    }
    return *this;
  }
  [[gnu::always_inline]] ~CompiledHold() { Release(); }
  explicit operator bool() const { return form_ != nullptr; }
  const CompiledExpr& operator*() const { return *form_; }
  const CompiledExpr* operator->() const { return form_; }
  // A shared hold in place of the borrow, for the walk that takes over.
  operator std::shared_ptr<const CompiledExpr>() &&;
  [[gnu::always_inline]] inline void Borrow(const CompiledExpr& form);
  [[gnu::always_inline]] inline void Release();

 private:
  const CompiledExpr* form_ = nullptr;
};

// A form's run that waits for the call machine: kept by the machine's level while the call it
// asked for runs, or until the walk takes over.
struct CompiledRun {
  CompiledRun() = default;
  CompiledRun(CompiledRun&&) noexcept = default;
  // Inline: a level lets its run go after each call.
  [[gnu::always_inline]] CompiledRun& operator=(CompiledRun&&) noexcept = default;
  CompiledHold form;
  types::LogoProcPtr proc;  // the procedure called, held for as long as the call
  std::shared_ptr<types::Turtle> target;
  const types::Token* name = nullptr;
  uint32_t pc = 0;      // the step after the call
  uint32_t point = 0;   // the resume point the walk takes, for next kWalk
  uint32_t expect = 0;  // how many values there are once the call has output
  enum class Next : uint8_t { kNone, kCall, kWalk } next = Next::kNone;
  bool tail = false;  // the call is all of the output's input
  // A make statement's call counts against the scope bound as make's own task would.
  CompiledWaiting waiting;
};

class CompiledExpr : public std::enable_shared_from_this<CompiledExpr> {
 public:
  // Groups inside groups are taken this deep; deeper streams stay with the walk.
  static constexpr int kGroupDepth = 6;

  // The form of the stream as the walk would solve it (glob as SolveBegin is given it, head the
  // record of its head primitive when SolveBegin found one); a form that refuses every run when a
  // word is not one the steps can take. A statement headed by make (Makes) takes its two inputs
  // as make's own solving takes them, and ends in make's common write; a call of a procedure in
  // the value's expression makes it end in make's whole assignment once the call has run.
  static std::unique_ptr<CompiledExpr> Make(LogoDriver& d, const types::TokenList& stream,
                                            bool glob, const CommandSpec* head);

  bool Usable() const { return usable_; }

  // Deleted by its last holder: a form still borrowed is kept until its last borrower lets go.
  static void operator delete(CompiledExpr* form, std::destroying_delete_t);
  // Whether a statement with this head may be a form ending in make's write.
  static bool Makes(const CommandSpec& spec);

  // Runs the steps. True when the run gave the outcome: out then holds the values in order as
  // SolveFinish leaves them (or is left as a failed solving leaves it), and st the status. False
  // when the stream must be walked: out is as it was.
  bool Run(LogoDriver& d, types::TokenList& out, Status& st) const;
  // Goes on after the call run asked for, whose outcome st holds; run.next tells whether it
  // waits again (for a call or the walk), else st is the statement's outcome. A failed call's
  // outcome stays in st, never moved.
  static void Resume(LogoDriver& d, CompiledRun& run, types::TokenList& out, Status& st);
  // Resume for a call whose caller's statement is gone, done in place when the form only drops
  // its values then: true when done (the statement's outcome is then the abandoned error); false,
  // nothing changed, when Resume must be given the error.
  static bool ResumeAbandoned(LogoDriver& d, CompiledRun& run, types::TokenList& out);

  // Where the walk takes over from a run: the words before next still to walk, after drop
  // values have gone, with these operators waiting.
  struct Point {
    size_t next = 0;
    size_t drop = 0;
    std::vector<types::TokenPtr> ops;
    bool lastIsOp = false;
  };
  const Point& PointAt(size_t i) const { return points_[i]; }
  const types::TokenList& Stream() const { return *stream_; }

  // kMap: map of a literal template that is one call of a procedure on the item ([name ?]),
  // each item's call left to the machine as a procedure step's is. kMapNext, the step after
  // it, takes each output but the last and asks for the next item's call; kMapLast, after the
  // last call, gives map's output.
  enum class Kind : uint8_t {
    kSlot,
    kToken,
    kFresh,
    kVar,
    kVarNeg,  // a negated variable (-:x)
    kOp,
    kCall,
    kHead,
    kProc,
    kMake,
    kMap,
    kMapNext,
    kMapLast
  };
  struct Step {
    Kind kind = Kind::kSlot;
    uint32_t count = 0;                     // the inputs of a call (kMapNext, kMapLast: the
                                            // values under map's inputs)
    const types::TokenPtr* slot = nullptr;  // kSlot: the word where it lies in its list
    types::TokenPtr token;                  // kToken, kFresh, kOp, kHead: the word as classified
                                            // (kProc: the name alone)
    std::unique_ptr<types::VarKey> key;     // kVar, kVarNeg
    const CommandSpec* spec = nullptr;      // kCall, kHead, kMake; kProc: run's or apply's
    types::TokenPtr via;                    // kProc of run or apply: its word as classified
    const InPlaceCallHandler* inplace = nullptr;
    TakingFunction* control = nullptr;    // a function that takes the call's own inputs
    std::string lower;                    // kCall: the name the handler is called by
    std::weak_ptr<types::LogoProc> proc;  // kProc: as found when the form was made
    uint32_t point = 0;                   // kProc: its resume points, before and after the call
    bool greedy = false;                  // kCall: takes every value, as a group's head
    bool negate = false;                  // kCall: not, which flips a truth word in place
    bool minus = false;                   // kCall: a negated word, whose output is negated
    bool tail = false;                    // kProc: the one input of the head output
    bool direct = false;                  // kHead: called with the values as they stand
    bool apply = false;                   // kProc: apply's call of its template's procedure
    // kCall, up to 32 inputs: the inputs, by their place in call order, that the primitive
    // refuses when they are lists, and when they are words (CallsInputMisfits).
    bool fitsKnown = false;
    uint32_t listMisfits = 0, wordMisfits = 0;
    // kSlot, kToken, kVar: the left operand of the kOp that follows, which may be worked with
    // the value on top at once, the operand never pushed.
    bool fused = false;
    TakingFunction* headControl = nullptr;  // kHead, direct: its entry
    const CommandObjectHandler* headCommand = nullptr;
    uint8_t headOwn = 0;  // kHead, direct: CallsHeadEntry::Own, the work the call makes itself
    uint32_t inner = 0;   // kProc in a group of several calls: its Inner, counted from 1
  };

  // A call inside a parenthesised group that holds other calls, or more after it: where the walk
  // of the group's words takes over from it, before and after the call, with the values under
  // the group left below; once the group has its value, the steps go on at end, and without
  // one the walk goes on after the group (the point outer).
  struct Inner {
    const types::TokenList* group = nullptr;
    size_t base = 0;
    Point before, after;
    uint32_t end = 0;
    uint32_t outer = 0;
  };

 private:
  friend class CompiledBuilder;
  friend class CompiledHold;
  static void Free(const CompiledExpr* form);
  // The runs that borrow the form, plus kOrphan once its owner has let go of it.
  static constexpr uint32_t kOrphan = uint32_t{1} << 31;
  mutable uint32_t lent_ = 0;
  std::vector<Step> steps_;
  // The lists of the groups the steps read words of, held as long as the steps.
  std::vector<types::TokenListPtr> groups_;
  bool usable_ = false;
  bool glob_ = false;
  bool calls_ = false;    // some step calls a primitive before the head
  bool windows_ = false;  // some call's handler is given the turtle
  bool context_ = false;  // the stream starts with a primitive, whose turtle becomes the context
  bool procs_ = false;    // some step calls a procedure
  bool draws_ = false;    // some step draws from the random generator
  // Some step's primitive was found by name in the command table, whose stamp was then table_.
  bool looked_ = false;
  uint64_t table_ = 0;
  // A make statement whose value's expression calls a procedure: the step where the name's
  // expression starts, and the words of the value's.
  bool makes_ = false;
  uint32_t nameStep_ = 0;
  uint32_t valueBegin_ = 0, valueEnd_ = 0;
  // What the procedure steps were found under: the store's writes and the turtle.
  uint64_t writes_ = 0;
  std::string turtle_;
  std::vector<Point> points_;
  std::vector<Inner> inners_;
  const types::TokenList* stream_ = nullptr;
  // The words the steps point at, held while a run waits for a call: Logo code runs meanwhile,
  // and a list it changes gets new storage.
  std::vector<types::TokenVector> words_;

  enum class Ran : uint8_t { kWalk, kDone, kWait };
  // The walk of the group's words from the point of a call inside it (Inner), once some call
  // has run: the group's value, then the steps from its end, or the walk after the group.
  Ran InnerWalk(LogoDriver& d, CompiledRun& run, const Step& s, bool before, types::TokenList& out,
                Status& st) const;
  template <bool kProcs>
  // kProcs: a form with procedure steps, run by the machine; from pc 0, or after a call.
  Ran Exec(LogoDriver& d, types::TokenList& out, Status& st, size_t pc, CompiledRun* run) const;
  // SolveFinish, with its common end in line: the values made on out itself, no more than one
  // of them, and no halt due. A success already in st is left as it is.
  static void Finish(LogoDriver& d, bool direct, types::TokenList& out, types::TokenList& vstack,
                     Status& st);
  // A group's head primitive, once a procedure's call has run, on the count values of its group
  // on top of vstack: called on a list of them alone, as the group's solving calls it, its
  // output put back in their place.
  [[gnu::noinline]] static Status GroupHeadCall(LogoDriver& d, const Step& s,
                                                types::TokenList& vstack);
  // A walk taken to its end here, its waits run at once, with the operators ops waiting first; a
  // halt met on the way is its failure.
  static Status WalkToEnd(LogoDriver& d, EvalWalk& w, const std::vector<types::TokenPtr>& ops);
  // A failure once a make form's call has run, as make's own call gives it; others as they are.
  Status AsMakes(LogoDriver& d, Status failed) const;
  // A variable read as the walk reads it once a call has run: false, with st the statement's
  // outcome, when the read fails.
  bool PushVarAsWalk(LogoDriver& d, const Step& s, types::TokenList& vstack, bool direct,
                     types::TokenList& out, Status& st) const;
  // A make statement's call gave no output: the rest of the value's expression is walked, then
  // the steps go on at the name's.
  void MakeAfterNoOutput(LogoDriver& d, CompiledRun& run, types::TokenList& out, Status& st) const;
  // The call of proc the step s asks of the machine: the steps go on at pc once it has left
  // expect values; held, it counts against the scope bound as a waiting primitive.
  void AwaitCall(LogoDriver& d, CompiledRun& run, const Step& s, types::LogoProcPtr proc, size_t pc,
                 size_t expect, bool tail, bool held,
                 const std::shared_ptr<types::Turtle>& target) const;
  // map's steps (kMap at k, kMapNext after it). The procedure the template names now, or null
  // when it is gone or takes other inputs.
  types::LogoProcPtr MapProcOf(LogoDriver& d, const Step& m) const;
  // The item's call asked of the machine, its output to come on top of the values and the
  // steps to go on at after.
  void MapCall(LogoDriver& d, size_t k, size_t after, const types::TokenPtr& item,
               types::LogoProcPtr proc, types::TokenList& vstack, CompiledRun* run,
               const std::shared_ptr<types::Turtle>& target) const;
  // map's output from the outputs above skip values over under, in place of them all, or its
  // failure.
  static Status MapEnd(LogoDriver& d, const Step& m, types::TokenList& vstack, size_t under,
                       size_t skip);
  // The items from at on, when the template's procedure changed since the first call: each
  // item's expression walked as map's level walks it, its calls run to their end here. True
  // with map's output on the values; false with its failure in st.
  bool MapRest(LogoDriver& d, size_t k, size_t at, types::TokenList& vstack, Status& st) const;
};

void CompiledHold::Borrow(const CompiledExpr& form) {
  Release();
  ++form.lent_;
  form_ = &form;
}

void CompiledHold::Release() {
  const CompiledExpr* form = std::exchange(form_, nullptr);
  if (form && --form->lent_ == CompiledExpr::kOrphan) [[unlikely]]
    CompiledExpr::Free(form);
}

}  // namespace gq::logo
