// catch and map as levels of the call machine. catch: what its task did around its nested run
// (arm the tag, push the block, run it, look whether the caller is still there, give the tag
// back), done by the machine around a run's level of its own. map: its loop over the items, each
// item's expression walked by a walk's level that goes on to the next item when a walk ends. A
// recursion through either holds no coroutine frame at each level.

#include "core/dialect/logo/exec/route_levels.h"

#include <charconv>
#include <string>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/driver_private.h"
#include "core/dialect/logo/exec/driverexec_run.h"
#include "core/dialect/logo/exec/driverstream_internal.h"
#include "core/dialect/logo/exec/native_stack.h"
#include "core/dialect/logo/exec/proc_builder.h"
#include "core/types/lower_case.h"
#include "core/types/sole_holder.h"

namespace gq::logo {

using types::TokenList;
using types::TokenPtr;
using types::TokenType;

namespace {

// A catch record's names, made at their first use.
template <class Catch>
auto& CatchNames(Catch& c) {
  if (!c.names) c.names = std::make_unique<std::remove_cvref_t<decltype(*c.names)>>();
  return *c.names;
}

}  // namespace

bool LogoDriver::CatchLevelFits(const EvalWalk& w, bool glob) {
  // The tag on top and the list under it, no operator waiting; at the bound or a halt, and for
  // inputs catch refuses, the task's way gives the error.
  const auto& values = w.vstack.Content;
  if (values.size() < 2 || !w.ops->Content.empty() || (glob && values.size() != 2)) return false;
  if (!S || StackSize() + waitingPrims_ >= kMaxScopes ||
      HaltImmediate.load(std::memory_order_relaxed))
    return false;
  const TokenPtr& tag = values.back();
  const TokenPtr& list = values[values.size() - 2];
  if (!tag || tag->List || tag->Content.empty()) return false;
  return list && list->Type == TokenType::LIST && list->List;
}

void LogoDriver::CatchLevelEnter(EvalWalk& w) {
  MachineCatch& c = machine_->catches.Push();
  c.spec = w.levelName->ResolvedF.get();
  if (!SameText(w.levelName->Content, c.spec->Name))
    CatchNames(c).fname.emplace(w.levelName->Content);
  const TokenPtr tag = w.vstack.Content.TakeBack();
  c.body = w.vstack.Content.TakeBack()->List;
  // The walk may go here: nothing below reads it.
  CatchLevelLetGo(w);
  RouteSolveLetGo();
  // Counted as catch's waiting task would be, until the level's end.
  ++waitingPrims_;
  c.scope = S;
  c.at = static_cast<int32_t>(StackSize() - 1);
  // The record holds the tag when the scope holds none and the chain's indexes stay in order;
  // a tag armed on the scope later is the one the error handler looks at first.
  const ScopeLoopState* armed = S->LoopStateIfAny();
  if ((!armed || armed->Catch.empty()) && Stack && Stack->Get(c.at) == S &&
      (heldCatch_ == 0 || machine_->catches.At(heldCatch_ - 1).at <= c.at)) {
    c.tag = types::LowerCase(tag->Content);
    c.held = true;
    c.below = static_cast<uint32_t>(heldCatch_);
    heldCatch_ = machine_->catches.Size();
  } else {
    ScopeLoopState& loop = S->LoopState();
    if (!loop.Catch.empty()) CatchNames(c).previous = loop.Catch;
    loop.Catch = types::LowerCase(tag->Content);
  }
  HandlersChanged();
  const int64_t target = StackSize();
  if (auto pushed = CatchBlockScope(c.body); !pushed) {
    c.out = std::unexpected(std::move(pushed.error()));
    c.level = static_cast<uint32_t>(machineLive_);
    MachineTop().st.Put(CatchLevelClose(target));
    return;
  }
  if (CatchLevelShares(MachineTop())) {
    CatchLevelTake(c, target);
    return;
  }
  c.level = static_cast<uint32_t>(machineLive_);
  MachineEnterRun(c.out, target);
}

bool LogoDriver::CatchLevelShares(const MachineLevel& l) {
  // A statement that was catch alone, its walk, solving and values given back: the level holds
  // nothing of it but its run and cycle, which the record keeps while the block runs there.
  return l.phase == MachineLevel::Phase::kRouteEnd && !l.walkOnly && !l.form.form && !l.form.proc &&
         !l.form.target && !l.form.waiting.count && !l.results && !l.solve && !l.walks && l.st.Ok();
}

void LogoDriver::CatchLevelTake(MachineCatch& c, int64_t target) {
  MachineLevel& l = MachineTop();
  c.shared = true;
  c.level = static_cast<uint32_t>(machineLive_ - 1);
  c.callerProc = l.proc;
  if (l.proc) {
    c.callerLink.vstack = l.vstack;
  } else {
    c.callerLink.out = l.out;
  }
  c.callerTarget = l.run.target;
  c.callerCycle.mark = l.c.mark;
  c.callerCycle.stmt = std::move(l.c.stmt);
  c.callerCycle.exec = l.c.exec;
  c.callerCycle.ok = l.c.ok;
  c.callerArmed = l.armed;
  c.callerDirect = l.direct;
  // The level as MachineEnterRun makes a run's level.
  l.proc = nullptr;
  l.out = &c.out;
  // A run's level reads only its target; the caller's procedure run keeps the rest here.
  l.run.target = target;
  l.c.mark = StepMark{};
  l.c.exec = false;
  l.c.ok = true;
  l.direct = false;
  l.phase = MachineLevel::Phase::kCycle;
  l.armed = target == 0 || HaltImmediate.load();
  if (!RunBegins(c.out)) {
    if (l.armed) ClearPSA();
    l.phase = MachineLevel::Phase::kLeave;
  }
}

void LogoDriver::CatchLevelGiveBack(MachineCatch& c) {
  // What the block's run still holds goes as MachinePop lets it go, then the caller's state is
  // the level's again, its statement ended by the catch's outcome.
  MachineLevel& l = MachineTop();
  if (l.walks) MachineEndWalk(l);
  if (l.solve) MachineSolveDone(l);
  if (l.results) {
    GiveScratch();
    l.results = nullptr;
  }
  // The caller's form held nothing (CatchLevelShares): what the run's left goes as with its level.
  l.form = CompiledRun{};
  (void)l.st.Take();
  l.proc = c.callerProc;
  if (c.callerProc) {
    l.vstack = c.callerLink.vstack;
  } else {
    l.out = c.callerLink.out;
  }
  l.run.target = c.callerTarget;
  l.c.mark = c.callerCycle.mark;
  l.c.stmt = std::move(c.callerCycle.stmt);
  l.c.exec = c.callerCycle.exec;
  l.c.ok = c.callerCycle.ok;
  l.armed = c.callerArmed;
  l.direct = c.callerDirect;
  l.phase = MachineLevel::Phase::kRouteEnd;
  c.shared = false;
}

namespace {

// The kind catch's block scopes are made with, which their records' names hold.
constexpr std::string_view kCatchBlockKind = "__catch_block";

}  // namespace

Status LogoDriver::CatchBlockScope(const types::TokenListPtr& body) {
  // As CreateCustomScope pushes a block scope, on the shared record of the block's statements.
  const uint64_t refused = SplitRefusals();
  const BlockStatements split = SplitBlock(body);
  if (SplitRefusals() != refused) return Fail(std::string(kStackExceeded));
  const std::string& turtle = S ? S->Turtle.Text() : turtleId;
  const types::LogoProcPtr* proc = nullptr;
  types::LogoProcPtr* spare = nullptr;
  for (types::LogoProcPtr& kept : catchBlocks_) {
    if (kept && kept->Lines.front() == split.Line && kept->ContainsOutput == split.ContainsOutput &&
        SameText(kept->Turtle, turtle)) {
      proc = &kept;
      break;
    }
    if (!spare && (!kept || types::SoleHolder(kept))) spare = &kept;
  }
  if (!proc) {
    // Every record in use by another block: a record of this depth's own.
    if (!spare) return CreateCustomScope(kCatchBlockKind, body);
    auto made = std::make_shared<types::LogoProc>();
    made->Name = ScopeName(kCatchBlockKind, 0);
    made->Name.pop_back();
    made->ContainsOutput = split.ContainsOutput;
    made->Lines.push_back(split.Line);
    made->LineOffs.push_back(0);
    made->Turtle = turtle;
    made->ShownByDepth = true;
    *spare = std::move(made);
    proc = spare;
  }
  auto scope = NewLogoScope(*proc, 1, DefaultTurtle());
  scope->AllowSystem = (*proc)->AllowSystem || (S && S->AllowSystem);
  if (S && S->IterStep() != 1.0) scope->Side().StmtIterStep = S->IterStep();
  scope->Virtual = true;
  if (auto pushed = Stack->Push(scope); !pushed) return pushed;
  S = std::move(scope);
  State = lsCall;
  if (StepExecMode == stepContinueTillEnterScope) StepExecMode = stepPaused;
  return {};
}

std::string LogoDriver::ShownProcName(const LogoScope& s, int64_t at) const {
  const types::LogoProc* proc = s.ProcRef.get();
  if (!proc) return std::string();
  if (!proc->ShownByDepth) return proc->Name;
  // A record shared by a block's scopes at every depth: the scope's place on the stack.
  if (at < 0 || at >= StackSize() || Stack->Get(at).get() != &s) {
    at = -1;
    for (int64_t i = StackSize() - 1; i >= 0; --i) {
      if (Stack->Get(i).get() == &s) {
        at = i;
        break;
      }
    }
  }
  if (at < 0) return proc->Name;
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, at).ptr;
  std::string name;
  name.reserve(proc->Name.size() + static_cast<size_t>(end - digits));
  name.append(proc->Name).append(digits, end);
  return name;
}

void LogoDriver::CatchLevelLetGo(EvalWalk& w) {
  // catch at the head of a statement that holds nothing else: nothing of the statement is left
  // to walk once catch has run, so the walk and the solving go back while the block runs and
  // the catch's outcome closes the statement. A level of a recursion through catch keeps none.
  MachineLevel& l = MachineTop();
  if (l.walkOnly || !l.direct || l.form.form || !l.walks || !l.walks->walk ||
      &*l.walks->walk != &w || !w.glob || w.next != w.begin || !w.ops->Content.empty() ||
      !w.vstack.Content.empty() || &w.vstack != l.results || !l.solve || l.solve->lease ||
      l.solve->turtleSwitch.Active())
    return;
  MachineEndWalk(l);
  MachineSolveDone(l);
  // The statement's values, none now, go back too when they are the last list leased (the
  // block's statements lease the same one); the route's end leases a list again.
  if (l.results && scratchUsed_ != 0 && l.results == scratch_[scratchUsed_ - 1]) {
    GiveScratch();
    l.results = nullptr;
  }
  l.phase = MachineLevel::Phase::kRouteEnd;
}

void LogoDriver::RouteSolveLetGo() {
  // The statement whose walk called: a solving that holds nothing the rest of the walk reads (no
  // task, no lease, no split words, no turtle to switch back) goes back to the spares while the
  // route's level runs, as it does while a compiled form's call runs. Its values are the level's.
  MachineLevel& l = MachineTop();
  if (l.walkOnly || !l.direct || !l.solve) return;
  const SolveState& s = *l.solve;
  if (s.plan.sub || s.lease || s.split || s.turtleSwitch.Active()) return;
  MachineSolveDone(l);
}

void LogoDriver::MachineRouteEnd(MachineLevel& l) {
  // The statement ends as its walk would have once the call at its head had run.
  Status st = l.st.Take();
  if (!l.results) l.results = TakeScratch();
  l.st.Put(st ? SolveFinish(true, *l.results, *l.results) : SolveFailed(true, *l.results, st));
  MachineStmtClose(l);
}

bool LogoDriver::CatchLevelOn(const MachineLevel&) const {
  return machine_ && !machine_->catches.Empty() &&
         machine_->catches.Back().level + 1 == machineLive_;
}

Status LogoDriver::CatchLevelEnd() {
  const int64_t target = MachineTop().run.target;
  if (MachineCatch& c = machine_->catches.Back(); c.shared) {
    CatchLevelGiveBack(c);
  } else {
    MachinePop();
  }
  return CatchLevelClose(target);
}

void LogoDriver::CatchDisarm(MachineCatch& c) {
  if (c.held) {
    // The last record that holds a tag: the chain goes on from the one below it.
    heldCatch_ = c.below;
    c.held = false;
  } else {
    // The tag the scope held before, back on it.
    std::string& tag = c.scope->LoopState().Catch;
    if (c.names) {
      tag = std::move(c.names->previous);
    } else {
      tag.clear();
    }
  }
  if (Stack && Stack->Get(c.at) == c.scope) {
    HandlersChanged(c.at);
  } else {
    HandlersChanged();
  }
}

Status LogoDriver::CatchLevelClose(int64_t target) {
  MachineCatch& c = machine_->catches.Back();
  Result<TokenPtr> r = std::move(c.out);
  bool abandoned = false;
  if (r) {
    // As a nested run's end: only leaving the caller, breaking it or sending it past its end
    // takes the statement away.
    const LogoScopePtr& caller = c.scope;
    const bool callerGone =
        StackSize() < target || S != caller ||
        (caller && (caller->Break || caller->ProcLine == run_detail::kPastTheEnd));
    if (callerGone && !HaltImmediate.load()) {
      unwinding_ = true;
      run_detail::Abandoned(r);
      abandoned = true;
    }
    // catch gives no value.
    if (r) r->reset();
  }
  CatchDisarm(c);
  const CommandSpec& spec = *c.spec;
  const std::unique_ptr<MachineCatch::Names> names = std::move(c.names);
  machine_->catches.Pop();
  --waitingPrims_;
  if (HaltImmediate.load(std::memory_order_relaxed)) {
    r = std::unexpected(ErrHalt);
    abandoned = false;
  }
  if (r) return {};
  // The statement left with its caller (an output from the block, as every level of a recursion
  // through catch makes): a message with no word of catch's inputs, which catch's failure gives
  // as it is.
  if (abandoned) return std::unexpected(std::move(r.error()));
  return CallsFailedAs(*this, spec, names && names->fname ? *names->fname : spec.Name,
                       std::move(r.error()));
}

const std::string* LogoDriver::CatchTagAt(int64_t i, const LogoScope& scope) {
  if (heldCatch_ == 0) return nullptr;
  RouteRecords<MachineCatch>& records = machine_->catches;
  size_t k = heldCatch_;
  // A look ended at a record that still holds a tag is on the chain (records go last first).
  const size_t hint = heldCatchLook_;
  if (hint != 0 && hint < heldCatch_ && records.At(hint - 1).held && records.At(hint - 1).at >= i)
    k = hint;
  while (k != 0 && records.At(k - 1).at > i) k = records.At(k - 1).below;
  heldCatchLook_ = k;
  for (; k != 0 && records.At(k - 1).at == i; k = records.At(k - 1).below) {
    const MachineCatch& c = records.At(k - 1);
    if (c.scope.get() == &scope) return &c.tag;
  }
  return nullptr;
}

bool LogoDriver::CatchHeldOn(const LogoScope& scope) {
  if (heldCatch_ == 0) return false;
  const int64_t top = StackSize() - 1;
  if (top >= 0 && Stack->Get(top).get() == &scope) return CatchTagAt(top, scope) != nullptr;
  for (size_t k = heldCatch_; k != 0; k = machine_->catches.At(k - 1).below) {
    if (machine_->catches.At(k - 1).scope.get() == &scope) return true;
  }
  return false;
}

void LogoDriver::CatchLevelDropped() {
  // The records of the runs that took this level, the last first, then the one that pushed it.
  while (CatchLevelOn(MachineTop())) {
    MachineCatch& c = machine_->catches.Back();
    const bool shared = c.shared;
    if (shared) CatchLevelGiveBack(c);
    CatchDisarm(c);
    machine_->catches.Pop();
    --waitingPrims_;
    if (!shared) return;
  }
}

namespace {

// Whether the words are one expression that a walk's level walks where they stand, as the
// solving of them would: no words typed without blanks, no assignment, no primitive at the head.
bool MapWalksWhere(LogoDriver& d, const TokenList& words) {
  if (words.Content.empty() || !words.Content.front() ||
      words.Content.front()->Type == TokenType::WORD || types::HasPiecesIn(words))
    return false;
  for (const TokenPtr& t : words.Content) {
    if (!t || (t->Type != TokenType::LIST && t->Content == ":=")) return false;
  }
  const TokenPtr& head = StreamClassify(d, words.Content.front());
  if (!head || head->Type == TokenType::FUNCTION) return false;
  StreamWordsMemoSlot memo;
  StreamExpressionSplit split;
  if (!StreamSplitExpressions(d, words, split, 0, -1, &memo)) return false;
  return split.bounds.size() == 1 && split.bounds[0].first == 0 &&
         split.bounds[0].second == words.Content.size();
}

}  // namespace

bool LogoDriver::MapLevelFits(const EvalWalk& w, bool glob) {
  // The template on top and the list under it, no operator waiting; at the bound or a halt, and
  // for inputs map refuses, the task's way gives the error.
  const auto& values = w.vstack.Content;
  if (values.size() < 2 || !w.ops->Content.empty() || (glob && values.size() != 2)) return false;
  if (StackSize() + waitingPrims_ >= kMaxScopes || HaltImmediate.load(std::memory_order_relaxed))
    return false;
  const TokenPtr& expr = values.back();
  const TokenPtr& list = values[values.size() - 2];
  if (!expr || !list) return false;
  MachineMap& m = machine_->mapReady;
  m = MachineMap{};
  machine_->mapReadyFor[0] = machine_->mapReadyFor[1] = nullptr;
  if (!MapRoutePlanOf(*this, expr, list, m.plan)) return false;
  Result<types::TokenListPtr> first = MapRouteItem(m.plan, 0);
  if (!first || !*first || !MapWalksWhere(*this, **first)) return false;
  m.copy = std::move(*first);
  machine_->mapReadyFor[0] = expr.get();
  machine_->mapReadyFor[1] = list.get();
  return true;
}

void LogoDriver::MapLevelEnter(EvalWalk& w) {
  const TokenPtr expr = w.vstack.Content.TakeBack();
  const TokenPtr list = w.vstack.Content.TakeBack();
  // Fits made the plan for these inputs just before.
  if (machine_->mapReadyFor[0] != expr.get() || machine_->mapReadyFor[1] != list.get() ||
      !machine_->mapReady.copy) [[unlikely]]
    throw gq::Abort("map's level without its plan");
  MachineMap& m = machine_->maps.Push();
  m = std::move(machine_->mapReady);
  machine_->mapReady = MachineMap{};
  machine_->mapReadyFor[0] = machine_->mapReadyFor[1] = nullptr;
  m.spec = w.levelName->ResolvedF.get();
  if (!SameText(w.levelName->Content, m.spec->Name))
    m.fname = std::make_unique<std::string>(w.levelName->Content);
  RouteSolveLetGo();
  // The first item's halt check, as map's loop makes it.
  --m.poll;
  // Counted as map's waiting task would be, until the level's end.
  ++waitingPrims_;
  MachineLevel& l = MachinePush(nullptr, &w.vstack);
  l.walkOnly = true;
  l.results = TakeScratch();
  m.level = machineLive_ - 1;
  const TokenList& words = *m.copy;
  MachineWalkOn(l, words, 0, words.Content.size(), *l.results, nullptr);
}

bool LogoDriver::MapLevelOn(const MachineLevel&) const {
  return machine_ && !machine_->maps.Empty() && machine_->maps.Back().level + 1 == machineLive_;
}

bool LogoDriver::MapLevelNext(MachineLevel& l) {
  MachineMap& m = machine_->maps.Back();
  TokenList& values = *l.results;
  Status st = l.st.Take();
  // As the solving of the item's expression ends: its failure, the halt, then its first value.
  if (!st) {
    m.failed = std::make_unique<gq::Error>(std::move(st.error()));
    values.Content.clear();
    return false;
  }
  if (HaltImmediate.load(std::memory_order_relaxed)) {
    m.failed = std::make_unique<gq::Error>(ErrHalt);
    values.Content.clear();
    return false;
  }
  if (values.Content.empty() || !values.Content.back()) {
    m.failed = std::make_unique<gq::Error>(gq::Error{"value expected"});
    values.Content.clear();
    return false;
  }
  m.out.push_back(values.Content.TakeBack());
  values.Content.clear();
  MachineEndWalk(l);
  if (++m.next == m.plan.count) return false;
  if (--m.poll == 0) {
    m.poll = HaltPoll::kEvery;
    if (HaltImmediate.load(std::memory_order_relaxed)) {
      m.failed = std::make_unique<gq::Error>(ErrHalt);
      return false;
    }
  }
  Result<types::TokenListPtr> copy = MapRouteItem(m.plan, m.next);
  if (!copy) {
    m.failed = std::make_unique<gq::Error>(std::move(copy.error()));
    return false;
  }
  m.copy = std::move(*copy);
  const TokenList& words = *m.copy;
  MachineWalkOn(l, words, 0, words.Content.size(), values, nullptr);
  return true;
}

Status LogoDriver::MapLevelEnd() {
  MachineLevel& l = MachineTop();
  TokenList& vstack = *l.vstack;
  MachineMap& m = machine_->maps.Back();
  // The values, or the failure that ended the walks.
  Result<TokenPtr> result;
  if (m.failed) {
    result = std::unexpected(std::move(*m.failed));
  } else {
    result = ListkitListToken(std::move(m.out));
  }
  const CommandSpec& spec = *m.spec;
  const std::unique_ptr<std::string> fname = std::move(m.fname);
  MachineEndWalk(l);
  l.results->Content.clear();
  machine_->maps.Pop();
  MachinePop();
  --waitingPrims_;
  if (HaltImmediate.load(std::memory_order_relaxed)) result = std::unexpected(ErrHalt);
  return CallsRouteFinish(spec, result, fname ? *fname : spec.Name, vstack);
}

void LogoDriver::MapLevelDropped() {
  if (!MapLevelOn(MachineTop())) return;
  machine_->maps.Pop();
  --waitingPrims_;
}

}  // namespace gq::logo
