#pragma once
// Helpers shared by the evaluator's files: classification without copies, word prefixes as
// views, scratch lists and the turtle switch of a call.

#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/driver_private.h"
#include "core/dialect/logo/exec/native_stack.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/route_levels.h"
#include "core/dialect/logo/exec/statement_memo.h"

namespace gq::logo {

// The classified form of a token, shared with the driver's resolve cache (never copied). The
// reference is to t itself or to the cache's entry, which a cleared cache drops: hold a copy
// across anything that may run Logo code.
const types::TokenPtr& StreamClassifyWord(LogoDriver& d, const types::TokenPtr& t);
inline const types::TokenPtr& StreamClassify(LogoDriver& d, const types::TokenPtr& t) {
  if (!t || t->Type != types::TokenType::IDENTIFIER) return t;
  if (const types::TokenPtr* known = d.resolveCache.Remembered(t.get())) return *known;
  return StreamClassifyWord(d, t);
}

// Whether a turtle's id names one of the system's turtles, asked before each plain call: told by
// its first six bytes at once.
inline bool StreamSystemTurtle(const std::string& id) {
  return id.size() >= 6 && std::memcmp(id.data(), "system", 6) == 0;
}

// Whether the Block-sized load at p holds a ":": the block with every ":" byte turned to 0 has a
// zero byte.
template <class Block>
inline bool StreamColonIn(const char* p) {
  constexpr Block kOnes = static_cast<Block>(~Block{0}) / 0xFF;
  Block block;
  std::memcpy(&block, p, sizeof block);
  block ^= kOnes * 0x3A;
  return ((block - kOnes) & ~block & (kOnes * 0x80)) != 0;
}

// Whether a word's text holds no ":" (a turtle's prefix). Words are short: they are read a few
// bytes at a time, the last load overlapping the one before it.
inline bool StreamNoColon(const std::string& text) {
  const size_t n = text.size();
  if (n > 24) return text.find(':') == std::string::npos;
  const char* p = text.data();
  if (n >= 8) {
    for (size_t at = 0; at + 8 < n; at += 8) {
      if (StreamColonIn<uint64_t>(p + at)) return false;
    }
    return !StreamColonIn<uint64_t>(p + n - 8);
  }
  if (n >= 4) return !StreamColonIn<uint32_t>(p) && !StreamColonIn<uint32_t>(p + n - 4);
  for (size_t i = 0; i < n; ++i) {
    if (p[i] == ':') return false;
  }
  return true;
}

// Pushes a value on a value stack, without the general path when the stack has room.
inline void StreamPush(types::TokenList& stack, types::TokenPtr value) {
  stack.Content.PushBackFast(std::move(value));
}

// The prefixes of a word; fname views the text it was split from.
struct StreamCtx {
  std::string turtle;  // lower-cased; set only when the word names one
  std::string_view fname;
  bool explicitTurtle = false;
  bool negate = false;
  bool builtin = false;
};
StreamCtx StreamSplitCtx(LogoDriver& d, std::string_view text);

// The text in lower case: whole itself when it is that text and already lower case, else
// buffer filled with the lower-cased text.
const std::string& StreamLower(std::string_view text, std::string& buffer,
                               const std::string* whole);

// An infix operator on two numbers that hold their values, worked where they lie at the top of
// values, as resolveOp works it: true when done; false, with nothing changed, when resolveOp must
// take the operands (another operator or operand, a shared stack, a failing arithmetic).
bool StreamOpInPlace(const types::Token& op, types::TokenVector& values);
// The same with the left operand not on the stack: left op the top of values, the result in the
// top's place, for operands StreamOpWhole did not take (StreamOpOnTopFast tries it first).
// leftSpare, when given, holds left and may lend its record to the result.
bool StreamOpOnTop(const types::Token& op, const types::Token& left, types::TokenPtr* leftSpare,
                   types::TokenVector& values);

// The truth words comparisons give, the same two every time.
inline const types::TokenPtr& StreamTruthWord(bool v) {
  static const types::TokenPtr kTrue = types::NewToken(types::TokenType::BOOLEAN, "TRUE");
  static const types::TokenPtr kFalse = types::NewToken(types::TokenType::BOOLEAN, "FALSE");
  return v ? kTrue : kFalse;
}

// A number token that holds the value of its text.
[[gnu::always_inline]] inline bool StreamCachedNumber(const types::Token& t) {
  return t.NumericCached &&
         (t.Type == types::TokenType::NUMBER || t.Type == types::TokenType::INTEGER);
}

// left op right, in line, for the common case: two numbers that hold whole values int64_t holds,
// compared (= < >) or summed, subtracted or multiplied without overflow; the result in right's
// place, as resolveOp gives it. leftSpare, when given, holds left and may lend its record to the
// result. False, with nothing changed, for any other case, which StreamOpInPlace and
// StreamOpOnTop take on.
[[gnu::always_inline]] inline bool StreamOpWhole(const types::Token& op, const types::Token& left,
                                                 types::TokenPtr* leftSpare,
                                                 types::TokenPtr& right) {
  if (op.Content.size() != 1 || !right || !StreamCachedNumber(left) || !StreamCachedNumber(*right))
    return false;
  int64_t x = 0, y = 0, r = 0;
  if (!left.FloatVal.SmallWhole(x) || !right->FloatVal.SmallWhole(y)) return false;
  switch (op.Content[0]) {
    case '=':
      right = StreamTruthWord(static_cast<double>(x) == static_cast<double>(y));
      return true;
    case '<':
      right = StreamTruthWord(static_cast<double>(x) < static_cast<double>(y));
      return true;
    case '>':
      right = StreamTruthWord(static_cast<double>(x) > static_cast<double>(y));
      return true;
    case '+':
      if (__builtin_add_overflow(x, y, &r)) return false;
      break;
    case '-':
      if (__builtin_sub_overflow(x, y, &r)) return false;
      break;
    case '*':
      if (__builtin_mul_overflow(x, y, &r)) return false;
      break;
    default:
      return false;
  }
  // Arithmetic is an operator's; comparisons are told by their text alone.
  if (op.Type != types::TokenType::OPERATOR) return false;
  // Operands held elsewhere too (a variable's value, a literal) cannot take the result.
  if (leftSpare && leftSpare->use_count() == 1) {
    right = types::NewWholeNumberTokenIn(std::move(*leftSpare), types::TokenType::NUMBER, r);
  } else if (right.use_count() == 1) {
    types::WriteWholeNumberInto(right, types::TokenType::NUMBER, r);
  } else {
    right = types::NewWholeNumberToken(types::TokenType::NUMBER, r);
  }
  return true;
}

// StreamOpOnTop with its common case in line.
[[gnu::always_inline]] inline bool StreamOpOnTopFast(const types::Token& op,
                                                     const types::Token& left,
                                                     types::TokenPtr* leftSpare,
                                                     types::TokenVector& values) {
  if (types::TokenPtr* top = values.SoleBack(1); top && StreamOpWhole(op, left, leftSpare, *top))
      [[likely]]
    return true;
  return StreamOpOnTop(op, left, leftSpare, values);
}

// Replaces a value by its negation; "- doesn't like %s as input" for a value that is no number.
Status StreamNegate(LogoDriver& d, types::TokenPtr& value);
// Whether evaluating the stream can call nothing that waits (no procedure, no primitive with a
// task): such a stream evaluated in place nests no Logo code on the native stack.
bool StreamNeverWaits(LogoDriver& d, const types::TokenList& stream);

// The word a quoted word stands for.
types::TokenPtr StreamQuotedWord(LogoDriver& d, const types::TokenPtr& quoted);

// Position ranges [first, last), the first few held in place: most statements cut into one to
// four expressions, and those cuts then take no heap memory.
class StreamBounds {
 public:
  using Range = std::pair<size_t, size_t>;
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  StreamBounds() {}
  StreamBounds(const StreamBounds& other) : more_(other.more_), size_(other.size_) {
    for (size_t i = 0; i < size_ && i < kInline; ++i)
      std::construct_at(&slots_.inline_[i], other.slots_.inline_[i]);
  }
  StreamBounds& operator=(const StreamBounds& other) {
    if (this == &other) return *this;
    for (size_t i = 0; i < other.size_ && i < kInline; ++i)
      std::construct_at(&slots_.inline_[i], other.slots_.inline_[i]);
    more_ = other.more_;
    size_ = other.size_;
    return *this;
  }
  const Range& operator[](size_t i) const {
    return i < kInline ? slots_.inline_[i] : more_[i - kInline];
  }
  void emplace_back(size_t first, size_t last) {
    if (size_ < kInline) {
      std::construct_at(&slots_.inline_[size_], first, last);
    } else {
      more_.emplace_back(first, last);
    }
    ++size_;
  }
  // Replaces the ranges by the n at r.
  void Assign(const Range* r, size_t n) {
    more_.clear();
    for (size_t i = 0; i < n && i < kInline; ++i) std::construct_at(&slots_.inline_[i], r[i]);
    if (n > kInline) more_.assign(r + kInline, r + n);
    size_ = n;
  }
  template <typename F>
  void ForEach(F&& f) const {
    for (size_t i = 0; i < size_; ++i) f((*this)[i]);
  }

 private:
  static constexpr size_t kInline = 6;
  // Only the first size_ are set: a cut made on every pass does not clear room it never uses.
  union Slots {
    Slots() {}
    Range inline_[kInline];
  } slots_;
  std::vector<Range> more_;
  size_t size_ = 0;
};

// The expressions of a stream as position ranges.
struct StreamExpressionSplit {
  StreamBounds bounds;
  size_t position = 0;
};
// The driver's memo of the stream's words, looked up at the first use (memo holds it from then
// on, one lookup for each walk or cut); null for a stream that keeps none.
struct StreamWordsMemoSlot {
  StatementMemo* memo = nullptr;
  bool looked = false;
};
inline StatementMemo* StreamWordsMemo(LogoDriver& d, const types::TokenList& stream,
                                      StreamWordsMemoSlot& slot) {
  if (!slot.looked) [[unlikely]] {
    slot.memo = StatementMemo::ForWords(d, stream);
    slot.looked = true;
  }
  return slot.memo;
}

// The input-counting cut of the stream from start; wanted -1 takes every expression. slot, when
// given, holds the stream's memo once it is looked up.
Status StreamSplitExpressions(LogoDriver& d, const types::TokenList& stream,
                              StreamExpressionSplit& out, size_t start = 0, int64_t wanted = -1,
                              StreamWordsMemoSlot* slot = nullptr);

// A primitive that takes its inputs unevaluated, named by a plain word for the current turtle as
// it stands: runs it on the words after the head, shared with the stream, with done its outcome
// and outValue its output. False, with nothing done, when the call needs the general path (a
// prefix, tracking, a turtle that is not plainly usable, too few words, a word of the wrong kind).
bool StreamCallPlainWords(LogoDriver& d, const types::TokenPtr& name, const CommandSpec& spec,
                          const types::TokenList& stream, types::TokenPtr* outValue, Status& done);

// What the evaluator keeps of its streams between passes: cuts made from the words alone, and the
// words of quoted words.
struct StreamMemo {
  // Appends the kept cut of stream from start for wanted inputs to out, when one is kept and
  // still holds; false when there is none.
  static bool FindCut(LogoDriver& d, const types::TokenList& stream, size_t start, int64_t wanted,
                      StreamExpressionSplit& out, StreamWordsMemoSlot& slot);
  // Keeps the cut just made, when it depends on nothing but what FindCut checks.
  static void KeepCut(LogoDriver& d, const types::TokenList& stream, size_t start, int64_t wanted,
                      const StreamExpressionSplit& cut, StreamWordsMemoSlot& slot);
  // The word the quoted word at of a stream stands for, shared by every pass over the stream
  // (memo is the stream's, or null).
  static types::TokenPtr QuotedWord(LogoDriver& d, StatementMemo* memo, size_t at,
                                    const types::TokenPtr& quoted);
};

// The operator stack of every walk until its first operator, and the one a call that takes no
// inputs is given: always empty, as nothing but a walk's own leased stack is pushed onto. One per
// thread, so that the walks in the frames of a recursion do not each hold one.
inline types::TokenList& EvalNoOps() {
  thread_local types::TokenList none;
  assert(none.Content.empty());
  return none;
}

// Keeps a step's status in a task's one status when the step failed, and tells whether it did: a
// step that succeeds costs a test, not an assignment (the status holds no error until one ends
// the task).
[[gnu::always_inline]] inline bool EvalKeep(Status&& step, Status& st) {
  if (step) [[likely]]
    return false;
  st = std::move(step);
  return true;
}

// A failed stream's error passed on; values it left on out itself go.
Status SolveFailed(bool direct, types::TokenList& out, Status& failed);

// A primitive's failure as its call by the word fname gives it (an error about its inputs is
// its usage line).
Status CallsFailedAs(LogoDriver& d, const CommandSpec& spec, const std::string& fname,
                     gq::Error error);

// For a task, whose frame every level of a recursion holds, a status that keeps no room there:
// true when s succeeded, else false with its error moved into slot (the driver's callError_),
// which StreamRaised passes on at once.
// A handler's call: a result too large to build is the program's error, not the system's end.
[[gnu::noinline, gnu::cold]] Result<types::TokenPtr> CallsOutOfMemory();
template <class F>
[[gnu::always_inline]] inline Result<types::TokenPtr> CallsGuarded(F&& call) {
  try {
    return call();
  } catch (const std::bad_alloc&) {
    return CallsOutOfMemory();
  } catch (const std::length_error&) {
    return CallsOutOfMemory();
  }
}

// Whether the count values on top of the stack, the top one the first input, are all present and
// each of its category.
bool CallsStackInputsFit(const CommandSpec& spec, const types::TokenList& vstack, size_t count);
// Whether CallsStackInputsFit refuses input i of the primitive when it is a list (isList) or a
// word: all it asks of an input besides that it is there.
bool CallsInputMisfits(const CommandSpec& spec, size_t i, bool isList);

// How a statement's head primitive is called with its values as they stand: decided once, for
// a plain word in lower case whose primitive takes its inputs evaluated and waits for nothing.
struct CallsHeadEntry {
  TakingFunction* control = nullptr;
  const CommandObjectHandler* command = nullptr;
  // A head whose work the call makes itself, with no handler between: if and ifelse choosing
  // between list literals, output handing its one value back.
  enum class Own : uint8_t { kNone, kIf, kOutput } own = Own::kNone;
};
bool CallsHeadEntryOf(LogoDriver& d, const types::Token& word, const CommandSpec& spec,
                      CallsHeadEntry& entry);
// The head's call on every value of vstack, as CallBuiltin makes it for a whole statement;
// false, with nothing done, when the call must take CallBuiltin's way.
bool CallsHead(LogoDriver& d, const types::TokenPtr& name, const CommandSpec& spec,
               const CallsHeadEntry& entry, types::TokenList& vstack, Status& done);

bool StreamOkOrInto(Status s, gq::Error& slot);
std::unexpected<gq::Error> StreamRaised(gq::Error& slot);

// The state of one expression's walk, right to left over [begin, end) of expr: a value stack and
// an operator stack, the operators leased at the first one. It lives in the frame of the task
// that walks, so that a walk that waits for a task keeps its place there; it refers to itself
// and never moves.
struct EvalWalk {
  EvalWalk(const types::TokenList& expr, size_t begin, size_t end, bool glob,
           types::TokenList& vstack)
      : expr(expr), vstack(vstack), noOps(&EvalNoOps()), begin(begin), next(end), glob(glob) {}
  EvalWalk(const EvalWalk&) = delete;
  EvalWalk& operator=(const EvalWalk&) = delete;

  // Words first, flags last: every level of a recursion holds a walk.
  const types::TokenList& expr;
  types::TokenList& vstack;
  types::TokenList* noOps;  // EvalNoOps: the operator stack until the first operator
  types::TokenList* ops = noOps;
  // A call the machine is to run (see machine below): its name and its operators.
  const types::Token* levelName = nullptr;
  types::TokenList* levelOps = nullptr;
  // Set when the task that runs the walk walks simple groups itself (EvalGroups); a group to walk
  // so is then left in inlineGroup, with nothing pending.
  const types::TokenList* inlineGroup = nullptr;
  const size_t begin;
  size_t next;  // the words before next are still to walk
  std::optional<ScratchLease> ostackLease;
  // The task the walk waits for and what comes after it: a call's end (a halt seen then ends the
  // walk), a nested list's, or a parenthesised group's, whose values wait in group. The
  // procedure a waiting call runs is held for as long as the call.
  std::optional<EvalTask<Status>> pending;
  types::LogoProcPtr proc;
  std::optional<ScratchLease> group;  // after ostackLease: leases end in the reverse order
  StreamWordsMemoSlot memo;
  const bool glob;
  bool lastIsOp = false;
  // Set for the walks of the call machine (MachineTask): a call of a procedure by a plain
  // word is left to the machine as levelCall, with levelName, levelOps and whether it is all of
  // the output's input, instead of a task of its own.
  bool machine = false;
  bool levelCall = false;
  bool levelTail = false;
  bool inlineGroups = false;
  enum class After : uint8_t { kCall, kNested, kGroup };
  After after = After::kCall;
  // Whether the walk waits: for a task, or for the machine's call.
  bool Waits() const { return pending.has_value() || levelCall; }
};

// A parenthesised group walked in the task of the walk that holds it: its values and its walk.
// The records are kept by the driver and reused.
struct EvalGroupWalk {
  std::optional<ScratchLease> values;
  std::optional<EvalWalk> walk;    // after values: it may lease a list of its own
  EvalGroupWalk* below = nullptr;  // the group this one is walked in, while it is
};

// The groups a walk holds, walked one inside the other in the holder's own task instead of each
// in a task of its own. A group qualifies when its task would walk it whole as one expression:
// no assignment, no primitive at its head, one expression. Run takes a walk's step and carries
// on into the groups it leaves and back out of those that end, until the top walk waits for a
// task (its pending) or the holder's walk ends. Groups nest up to kDepth; deeper ones, and
// every other group, take a task of their own.
class EvalGroups {
 public:
  static constexpr size_t kDepth = 6;
  EvalGroups(LogoDriver& d, EvalWalk& root) : d_(d), root_(root) { root.inlineGroups = true; }
  ~EvalGroups() {
    while (depth_ > 0) Pop();
  }
  EvalGroups(const EvalGroups&) = delete;
  EvalGroups& operator=(const EvalGroups&) = delete;
  // The walk that steps next.
  EvalWalk& Top() { return top_ ? *top_->walk : root_; }
  // Goes on from a step that succeeded (st): into a group the top walk left, or out of one that
  // ended; st is left as it is when there is nothing to do, and holds the failure of one that
  // fails.
  void Run(Status& st) {
    if (depth_ != 0 || root_.inlineGroup) st = RunGroups();
  }

 private:
  Status RunGroups();
  void Pop();
  LogoDriver& d_;
  EvalWalk& root_;
  // The innermost group, chained to the ones it is walked in: the holder's frame keeps one
  // pointer however deep the groups go.
  size_t depth_ = 0;
  EvalGroupWalk* top_ = nullptr;
};

// What SolveBegin leaves for the solving to go on with.
struct LogoDriver::SolvePlan {
  const types::TokenList* stream = nullptr;
  const CommandSpec* headSpec = nullptr;
  // The task to await: all that is left to do (kAwaitAll), or the walk of several expressions.
  std::optional<EvalTask<Status>> sub;
  enum class Next : uint8_t { kDone, kAwaitAll, kWalk } next = Next::kWalk;
  // Whether the one expression is walked whole.
  bool whole = false;
};

// Makes another turtle current for a while and puts the previous one back, on the scope it was
// changed on, when it ends. What it puts back is held on the heap: a switch is rare, and every
// level of nesting holds one.
class StreamTurtleSwitch {
 public:
  explicit StreamTurtleSwitch(LogoDriver& d) : d_(d) {}
  ~StreamTurtleSwitch() { Restore(); }
  StreamTurtleSwitch(const StreamTurtleSwitch&) = delete;
  StreamTurtleSwitch& operator=(const StreamTurtleSwitch&) = delete;
  void To(const std::string& turtle) {
    Restore();
    auto saved = std::make_unique<Saved>();
    saved->scope = d_.S;
    saved->previous = saved->scope ? saved->scope->Turtle.Text() : d_.turtleId;
    if (saved->scope) {
      saved->scope->Turtle = turtle;
    } else {
      d_.turtleId = turtle;
    }
    saved_ = std::move(saved);
  }
  bool Active() const { return saved_ != nullptr; }
  void Restore() {
    if (!saved_) return;
    const std::unique_ptr<Saved> saved = std::move(saved_);
    if (saved->scope) {
      saved->scope->Turtle = std::move(saved->previous);
    } else {
      d_.turtleId = std::move(saved->previous);
    }
  }

 private:
  struct Saved {
    LogoScopePtr scope;
    std::string previous;
  };
  LogoDriver& d_;
  std::unique_ptr<Saved> saved_;
};

class LogoDriver::SeveralWalk {
 public:
  SeveralWalk(LogoDriver& d, const types::TokenList& stream, StreamWordsMemoSlot& memo,
              types::TokenList& vstack, StreamExpressionSplit split);
  SeveralWalk(const SeveralWalk&) = delete;
  SeveralWalk& operator=(const SeveralWalk&) = delete;
  EvalTask<Status>* Next(Status& st);

 private:
  // The walk's wait, when it has one: its task, and the step that follows.
  EvalTask<Status>* WalkWaits(const Status& st);
  // The end of an expression's walk; false when the walk as a whole ends (st).
  bool WalkEnded(Status& st);
  enum class Wait : uint8_t { kNone, kWalk, kPart };
  LogoDriver& d_;
  const types::TokenList& stream_;
  StreamWordsMemoSlot& memo_;
  types::TokenList& vstack_;
  StreamExpressionSplit split_;
  size_t i_;
  size_t below_ = 0;
  Wait wait_ = Wait::kNone;
  bool direct_ = false;
  // The side lists, then the walk of each expression in turn. Leases end in the reverse order.
  std::optional<ScratchLease> side_;
  std::optional<ScratchLease> part_;
  std::optional<EvalWalk> walk_;
  std::optional<EvalTask<Status>> partTask_;
};

// What the solving of a statement holds while it goes on, kept by the task that solves it, by a
// solving in place or by a machine level; SolveBegin fills it.
struct LogoDriver::SolveState {
  explicit SolveState(LogoDriver& d) : turtleSwitch(d) {}
  SolveState(const SolveState&) = delete;
  SolveState& operator=(const SolveState&) = delete;
  Status st;  // one status serves every step
  types::TokenListPtr split;
  StreamTurtleSwitch turtleSwitch;
  std::optional<ScratchLease> lease;
  StreamWordsMemoSlot memo;  // the stream's memo, for the cut and the walks
  SolvePlan plan;
};

// The walk of a machine level's statement and its groups: taken from the machine's spares at the
// first walk of a statement, so that a level whose statements run compiled holds none.
struct MachineWalks {
  std::optional<EvalWalk> walk;
  std::optional<EvalGroups> groups;
};

// A status in one word, for a record that many levels hold: the error, when there is one, is kept
// on the heap. The record an error was taken from waits as the thread's spare for the next one, so
// that an error passed up through many levels (a call's abandoned statement under each output of
// a recursion) takes no allocation at each.
class MachineStatus {
 public:
  bool Ok() const { return !error_; }
  // Inline at every step of the machine, however many callers the unit has.
  [[gnu::always_inline]] void Put(Status s) {
    if (s) [[likely]] {
      if (error_) [[unlikely]]
        Shelve();
    } else {
      Hold(std::move(s.error()));
    }
  }
  // The status, leaving success behind.
  [[gnu::always_inline]] Status Take() {
    if (!error_) [[likely]]
      return {};
    Status s = std::unexpected(std::move(*error_));
    Shelve();
    return s;
  }

 private:
  void Hold(gq::Error&& e) {
    if (!error_) error_ = spare_ ? std::move(spare_) : std::make_unique<gq::Error>();
    *error_ = std::move(e);
  }
  void Shelve() {
    if (!spare_) {
      error_->Message.clear();
      error_->Identity = nullptr;
      spare_ = std::move(error_);
    } else {
      error_.reset();
    }
  }
  static inline thread_local std::unique_ptr<gq::Error> spare_;
  std::unique_ptr<gq::Error> error_;
};

// One level of the call machine (MachineTask): what the task of a call by a plain word held,
// the procedure's run and its run loop's cycle, and the statement that cycle solves. A level holds
// inline only what a statement waiting for a call needs (its place, its compiled form's state, its
// outcome and its values); the solving's state and the walk are taken from the machine's spares
// while they are in use, last taken first given back, as levels are. The driver keeps the records
// and reuses them.
struct LogoDriver::MachineLevel {
  // Where the level stands: the run loop's steps, then the statement's.
  enum class Phase : uint8_t {
    kCycle,      // the cycle's start
    kAfterSub,   // the statement's task of its own has ended (st)
    kWalk,       // the walk goes on, or waits
    kAfterWait,  // what the walk waited for has ended (st)
    kCycleEnd,   // the cycle's end
    kFinish,     // the run is over
    kLeave,      // the call is over: its output to the caller
    kFormCall,   // a call the compiled form asked for has ended (st)
    kRouteEnd,   // the call at the statement's head, run as a route's level with the walk and
                 // the solving given back, has ended (st): its outcome is the statement's
  };
  MachineLevel(const types::LogoProcPtr* proc, types::TokenList* vstack)
      : proc(proc), vstack(vstack) {}
  MachineLevel(const MachineLevel&) = delete;
  MachineLevel& operator=(const MachineLevel&) = delete;

  // Held by the walk that called, for as long as the call; null for a run's level and a walk's.
  const types::LogoProcPtr* proc;
  union {
    types::TokenList* vstack;      // a call's: the caller's values, which the output joins
    Result<types::TokenPtr>* out;  // a run's: where it leaves its outcome
  };
  ProcRun run;
  // The flags below share the cycle's last word.
  [[no_unique_address]] RunCycle c;
  Phase phase = Phase::kCycle;
  bool armed = false;  // the run's end clears the sleep accumulators
  bool direct = false;
  bool walkOnly = false;  // the walk of one expression (MachineEnterWalk), with no run
  CompiledRun form;       // the statement's compiled form, while it waits for a call
  MachineStatus st;       // one status serves every step of the statement
  // The statement's values, a scratch list leased at its start; the solving's state and the
  // walk, taken after it and given back before it.
  types::TokenList* results = nullptr;
  SolveState* solve = nullptr;
  MachineWalks* walks = nullptr;
};

// Records of one kind in chunks that keep their addresses, taken and given back last first; a
// record is made at its slot's first use and reused from then on.
template <class T>
class MachineSpares {
 public:
  static constexpr size_t kChunk = 32;
  template <class... Args>
  T& Take(Args&&... args) {
    if (used_ == chunks_.size() * kChunk)
      chunks_.push_back(std::make_unique<std::optional<T>[]>(kChunk));
    std::optional<T>& slot = chunks_[used_ / kChunk][used_ % kChunk];
    if (!slot) slot.emplace(std::forward<Args>(args)...);
    ++used_;
    return *slot;
  }
  void Give([[maybe_unused]] const T& record) {
    assert(used_ != 0 && &*chunks_[(used_ - 1) / kChunk][(used_ - 1) % kChunk] == &record);
    --used_;
  }
  // Down to the chunks that hold keep records, once none is taken.
  void Trim(size_t keep) {
    if (used_ == 0 && chunks_.size() * kChunk > keep) chunks_.resize(keep / kChunk);
  }

 private:
  std::vector<std::unique_ptr<std::optional<T>[]>> chunks_;
  size_t used_ = 0;
};

// The machine's records: its levels, in chunks that keep their addresses, and the spare solving
// states and walks the levels take in turn.
struct LogoDriver::MachineStore {
  // The first chunk's levels; each later chunk holds twice as many as the one before, so that a
  // deep recursion takes few chunks.
  static constexpr size_t kChunk = 32;
  // A level's room: the level is made in it when pushed and ended when popped.
  struct Slot {
    alignas(MachineLevel) unsigned char room[sizeof(MachineLevel)];
    MachineLevel& operator*() { return *std::launder(reinterpret_cast<MachineLevel*>(room)); }
  };
  // The room of one chunk's levels, unmade (call_machine.cpp).
  class Chunk {
   public:
    explicit Chunk(size_t levels);
    Chunk(Chunk&& other) noexcept
        : slots_(std::exchange(other.slots_, nullptr)), mapped_(std::exchange(other.mapped_, 0)) {}
    Chunk& operator=(Chunk&&) = delete;
    ~Chunk();
    Slot* Slots() const { return slots_; }

   private:
    Slot* slots_;
    size_t mapped_;  // the bytes mapped for the chunk; 0 for one from the heap
  };
  MachineStore() = default;
  MachineStore(const MachineStore&) = delete;
  MachineStore& operator=(const MachineStore&) = delete;
  ~MachineStore() {
    while (live != 0) std::destroy_at(&*At(--live));
  }
  std::vector<Chunk> chunks;
  size_t capacity = 0;          // the levels the chunks have room for
  size_t live = 0;              // the levels made, from the first slot on
  MachineLevel* top = nullptr;  // the last level made; null when none is
  MachineSpares<SolveState> solves;
  MachineSpares<MachineWalks> walks;
  // Value buffers that levels deep in a recursion gave up while their call ran, for the values
  // of the calls that return: a bounded shelf, so that a deep recursion holds none per level.
  std::vector<types::TokenVector> values;
  // The records of the catch levels live, in the order of their levels.
  RouteRecords<MachineCatch> catches;
  // The records of the map levels live, and the plan of the map call Fits said fits, with the
  // inputs it was made for.
  RouteRecords<MachineMap> maps;
  MachineMap mapReady;
  const types::Token* mapReadyFor[2] = {nullptr, nullptr};
  // Chunk k holds the levels from kChunk * (2^k - 1) on.
  Slot& At(size_t i) {
    const size_t k = static_cast<size_t>(std::bit_width(i / kChunk + 1)) - 1;
    return chunks[k].Slots()[i - kChunk * ((size_t{1} << k) - 1)];
  }
  // Whether the level at i is the first of its chunk.
  // A power of two, told without a population count (a library call on the baseline target).
  static bool StartsChunk(size_t i) {
    const size_t n = i + kChunk;
    return (n & (n - 1)) == 0;
  }
  // A chunk more: twice the last one's room.
  void Grow() {
    chunks.emplace_back(kChunk << chunks.size());
    capacity = kChunk * ((size_t{1} << chunks.size()) - 1);
  }
  // Down to the first chunks, while the levels they have room for are more than keep.
  void Shrink(size_t keep) {
    while (!chunks.empty() && kChunk * ((size_t{1} << (chunks.size() - 1)) - 1) >= keep) {
      chunks.pop_back();
      capacity = kChunk * ((size_t{1} << chunks.size()) - 1);
    }
  }
};

// Inline: every step of the machine and every call's entry and return ask for the top level.
inline LogoDriver::MachineLevel& LogoDriver::MachineTop() { return *machine_->top; }

}  // namespace gq::logo
