#pragma once
// CommandSpec: the signature record of a primitive in a driver's command table: its inputs and
// their categories, whether it outputs a value, how its inputs are gathered, and its handler.
//
// Records are shared: every plain alias of a registration points at the record of its primary
// name. A record is finished when it is filed and only read afterwards.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "core/dialect/logo/exec/eval_task.h"
#include "core/errors/error.h"
#include "core/types/token_list.h"
#include "core/types/token_type.h"

namespace gq::types {
class Turtle;
}  // namespace gq::types

namespace gq::logo {

class LogoDriver;
class OwnPrimitiveSource;

// An argument category. The six package-wide values below are compared by identity.
struct CommandArgType {
  std::vector<types::TokenType> Types;  // the kinds admitted; empty admits any token
  int64_t ListMin = 0;
  int64_t ListMax = 0;
  bool Optional = false;
};
using ArgCat = const CommandArgType*;

extern const ArgCat CatAny;
extern const ArgCat CatNumber;
extern const ArgCat CatString;
extern const ArgCat CatBoolean;
extern const ArgCat CatList;
extern const ArgCat CatOptList;

// A record's input categories: its own, or a view of categories that outlive the record (the
// registry's, made once for all its tables), so that filing a table copies none.
class ArgCats {
 public:
  ArgCats() = default;
  ArgCats(std::vector<ArgCat> cats) : owned_(std::move(cats)), view_(owned_) {}  // NOLINT
  ArgCats(std::initializer_list<ArgCat> cats) : owned_(cats), view_(owned_) {}
  ArgCats(const ArgCats& other) { *this = other; }
  ArgCats(ArgCats&& other) noexcept { *this = std::move(other); }
  ArgCats& operator=(const ArgCats& other) {
    if (this != &other) {
      owned_ = other.owned_;
      view_ = other.Owns() ? std::span<const ArgCat>(owned_) : other.view_;
    }
    return *this;
  }
  ArgCats& operator=(ArgCats&& other) noexcept {
    if (this != &other) {
      const bool owns = other.Owns();
      owned_ = std::move(other.owned_);
      view_ = owns ? std::span<const ArgCat>(owned_) : other.view_;
      other.owned_.clear();
      other.view_ = {};
    }
    return *this;
  }
  // Categories kept elsewhere for longer than this record and every copy of it.
  static ArgCats Viewing(std::span<const ArgCat> cats) {
    ArgCats out;
    out.view_ = cats;
    return out;
  }
  // Makes this one view them, as Viewing does, without a record in between.
  void View(std::span<const ArgCat> cats) {
    owned_.clear();
    view_ = cats;
  }

  size_t size() const { return view_.size(); }
  bool empty() const { return view_.empty(); }
  ArgCat operator[](size_t i) const { return view_[i]; }
  auto begin() const { return view_.begin(); }
  auto end() const { return view_.end(); }
  std::vector<ArgCat> ToVector() const { return {view_.begin(), view_.end()}; }

  friend bool operator==(const ArgCats& a, const ArgCats& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const ArgCats& a, const std::vector<ArgCat>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  bool Owns() const { return !owned_.empty() && view_.data() == owned_.data(); }
  std::vector<ArgCat> owned_;
  std::span<const ArgCat> view_;
};

// A primitive's handler: (driver, target turtle or none, calling name in lower case, left inputs,
// right inputs in input order) → the output (none for no output) or an error. The target turtle
// is current on the driver while the handler runs.
using CommandContextFunc = std::function<Result<types::TokenPtr>(
    LogoDriver& driver, types::Turtle* turtle, const std::string& name,
    const types::TokenList& left, const types::TokenList& right)>;

// The work of a primitive that runs Logo code and waits for it (run, catch, map, apply, ...). The
// evaluator awaits the task: while the code runs, the primitive's frame waits on the heap beside
// the evaluator's own, so recursion through it takes no native stack. The inputs and the name
// are the caller's and live until the task ends.
using PrimTask = EvalTask<Result<types::TokenPtr>>;
using PrimTaskFn = PrimTask (*)(LogoDriver& driver, const std::string& name,
                                const types::TokenList& inputs);
// The same work as a task's, done in place: for inputs in which no word can run Logo code, so that
// the work never waits.
using PrimPlainFn = Result<types::TokenPtr> (*)(LogoDriver& driver, const std::string& name,
                                                const types::TokenList& inputs);

// The handler of such a primitive for every caller that cannot await it: the task runs to its end
// at once in a loop of its own, nested on the native stack and bounded as nested run loops are.
struct SuspendingHandler {
  PrimTaskFn task = nullptr;
  PrimPlainFn plain = nullptr;  // the task's work in place, when the primitive has that
  Result<types::TokenPtr> operator()(LogoDriver& driver, types::Turtle* turtle,
                                     const std::string& name, const types::TokenList& left,
                                     const types::TokenList& right) const;
};

// Runs a primitive's task to its end at once, as SuspendingHandler does.
Result<types::TokenPtr> RunPrimTaskNow(LogoDriver& driver, PrimTask task);

// The task of a handler that is a SuspendingHandler; null for any other.
PrimTaskFn SuspendingTaskOf(const CommandContextFunc& handler);
// Its work in place; null for any other handler and for a task without one.
PrimPlainFn SuspendingPlainOf(const CommandContextFunc& handler);
struct CommandSpec;
class TakingFunction;
// Sets the record's Task, Plain and Taker from its handler.
void TakeSuspendingParts(CommandSpec& spec);

// A command or function object whose calls wait for Logo code: the adapters give it a
// SuspendingHandler of its task.
class SuspendingPrimitive {
 public:
  virtual ~SuspendingPrimitive() = default;
  // Null when this object's calls run no Logo code.
  virtual PrimTaskFn Task() const = 0;
  // The task's work in place, for inputs that can run no Logo code; null when there is none.
  virtual PrimPlainFn Plain() const { return nullptr; }
};

struct CommandSpec {
  std::string Name;      // the primary name, lower-cased
  bool Output = false;   // the handler's result is pushed as the call's value
  bool Tracked = false;  // a turtle-drawing command: its calls carry their statement
  ArgCats LeftArgs;
  ArgCats RightArgs;       // one category per input, in input order
  bool Greedy = false;     // the expression reaches to the end of the stream
  bool NoResolve = false;  // at the head of a stream: gets the rest unevaluated
  CommandContextFunc Handler;
  bool AcceptLessParams = false;  // at a statement head: takes as many values as are there
  bool OwnErrors = false;       // its errors reach the user as they stand, never as its usage line
  bool ResolveReturn = false;   // a non-empty list output is marked executable
  bool AdditionalList = false;  // one following list joins the inputs
  bool Hidden = false;          // left out of completions and the editor's dictionary
  PrimTaskFn Task = nullptr;    // the handler's task when the handler is a SuspendingHandler
  PrimPlainFn Plain = nullptr;  // and the task's work in place, when it has that
  // Its calls read no turtle, or render what waits themselves: a render put off on the thread
  // (types/turtle/render_wait.h) may wait across a statement made of such calls and values.
  bool LeavesRenderWaiting = false;
  // A print, or a reporter that runs no Logo code and touches neither the screen, the input nor
  // the time: a statement made of such calls and values may hold its text (LogoDriver::HoldText).
  bool KeepsHeldText = false;
  // Set when the handler is a TakingCallHandler: a caller that owns the inputs hands them over
  // with RunTaking instead of calling the handler on a copy.
  std::shared_ptr<TakingFunction> Taker;
  // Set in a record of a table that many drivers share, when each driver makes the handler for
  // itself: Handler is then an OwnHandler and Taker is empty. HandlerOf and TakerOf give the
  // calling driver's own.
  const OwnPrimitiveSource* Own = nullptr;
  uint32_t OwnSlot = 0;

  int64_t ArgCount() const { return static_cast<int64_t>(LeftArgs.size() + RightArgs.size()); }
  bool ExpectReturn() const { return Output; }
};

using CommandSpecPtr = std::shared_ptr<const CommandSpec>;
using MutableCommandSpecPtr = std::shared_ptr<CommandSpec>;

class DirectFunction;
class InPlaceFunction;

// The protocols a primitive object takes part in besides its command or function one, each the
// object itself seen as that protocol or null: the adapters read them where a cast would search
// the object's classes for every row of the table.
struct PrimitiveFacets {
  const SuspendingPrimitive* Suspending = nullptr;
  DirectFunction* Direct = nullptr;
  InPlaceFunction* InPlace = nullptr;
  TakingFunction* Taking = nullptr;
};

// The facets of an object of class T, from T's bases. A class that adds one of the protocols to
// its bases gives these in its Facets().
template <class T>
PrimitiveFacets FacetsOf(T* self) {
  PrimitiveFacets facets;
  if constexpr (std::is_base_of_v<SuspendingPrimitive, T>) facets.Suspending = self;
  if constexpr (std::is_base_of_v<DirectFunction, T>) facets.Direct = self;
  if constexpr (std::is_base_of_v<InPlaceFunction, T>) facets.InPlace = self;
  if constexpr (std::is_base_of_v<TakingFunction, T>) facets.Taking = self;
  return facets;
}

// A command object: a primitive without output. The inputs are the call's own; an object that
// wants to change them changes a copy.
class LegacyCommand {
 public:
  virtual ~LegacyCommand() = default;
  virtual Result<int64_t> Execute(LogoDriver& driver, types::Turtle* turtle,
                                  const types::TokenList& inputs, const std::string& name) = 0;
  virtual PrimitiveFacets Facets() { return {}; }
};

// A function object: leaves its output on its stack.
class LegacyFunction {
 public:
  virtual ~LegacyFunction() = default;
  virtual Status FunctionExecute(LogoDriver& driver, types::Turtle* turtle,
                                 types::TokenListPtr inputs, const std::string& name) = 0;
  virtual int64_t GetMaxParams() = 0;
  virtual types::TokenListPtr GetStack() = 0;
  virtual void SetAllowMoreParams(bool on) = 0;
  virtual PrimitiveFacets Facets() { return {}; }
};

// A function object whose output goes straight to the caller: the evaluator pushes it on its value
// stack, with no list of the object's own in between. FunctionExecute stays for the callers of
// the object protocol and leaves the same output on the object's stack.
class DirectFunction {
 public:
  virtual ~DirectFunction() = default;
  // The call's output (none for no output) or its error; the inputs are read in place.
  virtual Result<types::TokenPtr> CallDirect(LogoDriver& driver, types::Turtle* turtle,
                                             const types::TokenList& inputs,
                                             const std::string& name) = 0;
};

// A function object that takes its inputs from the front of the list it is given, which it may
// change, and gives its output (none for no output) straight back.
class TakingFunction : public LegacyFunction {
 public:
  PrimitiveFacets Facets() override { return FacetsOf(this); }
  virtual Result<types::TokenPtr> Call(LogoDriver& driver, types::TokenList& inputs) = 0;
};

// Runs a taking function on the call's own inputs, between two halt checks.
Result<types::TokenPtr> RunTaking(LogoDriver& driver, TakingFunction& function,
                                  types::TokenList& inputs);

// The handler of a taking function for the callers that hold the inputs as constants: it runs on
// a copy of them.
struct TakingCallHandler {
  std::shared_ptr<TakingFunction> function;
  Result<types::TokenPtr> operator()(LogoDriver& d, types::Turtle*, const std::string&,
                                     const types::TokenList&, const types::TokenList& right) const {
    types::TokenList inputs = right;
    return RunTaking(d, *function, inputs);
  }
};

using LegacyCommandPtr = std::shared_ptr<LegacyCommand>;
using LegacyFunctionPtr = std::shared_ptr<LegacyFunction>;

// The handler of a command object: its call between two halt checks, with no output.
struct CommandObjectHandler {
  LegacyCommandPtr command;
  Result<types::TokenPtr> operator()(LogoDriver& d, types::Turtle* turtle, const std::string& name,
                                     const types::TokenList&, const types::TokenList& right) const;
};

// The handlers that run a command or function object (halt checks included).
CommandContextFunc CommandAdapter(LegacyCommandPtr command);
CommandContextFunc FunctionAdapter(LegacyFunctionPtr function);

// A record around a command object (no output) or a function object (output). The name is kept
// as given; no other flag is set.
MutableCommandSpecPtr BuildCommandSpec(const std::string& name, LegacyCommandPtr command,
                                       std::vector<ArgCat> categories);
MutableCommandSpecPtr BuildFunctionSpec(const std::string& name, LegacyFunctionPtr function,
                                        std::vector<ArgCat> categories);

}  // namespace gq::logo
