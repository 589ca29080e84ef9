// The call machine: a procedure called by a plain word runs as a level of one loop, not in a task
// of its own, and so does a run of the run loop down to a depth (RunTillTask), whose level has no
// procedure. A level holds what the call's task held (the procedure's run and its run loop's
// cycle) and what the task of the statement being solved held (its walk and the walk's groups),
// in a record the driver keeps and reuses. A call by a plain word from a level's walk pushes a
// level and the loop goes on with it; its end pops it and resumes the walk that called, with the
// output on the walk's values. The loop's frame awaits only what truly waits: a primitive's task,
// a nested group or list, a prefixed call, a while test.

#include <sys/mman.h>

#include <cstdint>
#include <utility>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/driverexec_run.h"
#include "core/dialect/logo/exec/driverstream_internal.h"
#include "core/dialect/logo/exec/input_solving.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/statement_memo.h"
#include "core/types/turtle/render_wait.h"

namespace gq::logo {

using types::TokenList;
using types::TokenPtr;

namespace {

// Records kept for the next calls once no level is live; a deep recursion's others go.
constexpr size_t kKeptLevels = 64;

// Value buffers kept on the shelf, and the largest one kept.
constexpr size_t kShelvedValues = 1024;
constexpr size_t kShelvedCapacity = 32;

}  // namespace

void LogoDriver::MachineStoreFree::operator()(MachineStore* s) const { delete s; }

namespace {

// Chunks of at least this many bytes are mapped on their own: a deep recursion's levels then
// take no heap growth (a call that changes the mapping) for each few levels. From the second
// size on they are asked for in huge pages, where the system gives them, and take a page fault
// for each huge page instead of each small one; a huge page only partly used counts in full, which
// such a chunk, first used past some tens of thousands of levels, leaves at a few bytes a level.
constexpr size_t kMappedChunk = size_t{2} << 20;
constexpr size_t kHugeChunk = size_t{4} << 20;
constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kSmallPage = 4096;

// Room of the bytes (whole small pages) at an address that is a multiple of kHugePage, or null.
void* MapAligned(size_t bytes) {
  const size_t span = bytes + kHugePage;
  void* got = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (got == MAP_FAILED) return nullptr;
  const auto at = reinterpret_cast<uintptr_t>(got);
  const uintptr_t aligned = (at + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned != at) munmap(got, aligned - at);
  if (const uintptr_t tail = at + span - (aligned + bytes); tail != 0)
    munmap(reinterpret_cast<void*>(aligned + bytes), tail);
  auto* room = reinterpret_cast<void*>(aligned);
  if (bytes >= kHugeChunk) (void)madvise(room, bytes, MADV_HUGEPAGE);
  return room;
}

}  // namespace

LogoDriver::MachineStore::Chunk::Chunk(size_t levels) : slots_(nullptr), mapped_(0) {
  const size_t bytes = levels * sizeof(Slot);
  if (bytes >= kMappedChunk) {
    // Whole small pages: a tail short of a huge page takes small pages, not a huge page's room.
    const size_t rounded = (bytes + kSmallPage - 1) & ~(kSmallPage - 1);
    if (void* room = MapAligned(rounded)) {
      slots_ = static_cast<Slot*>(room);
      mapped_ = rounded;
      return;
    }
  }
  slots_ = static_cast<Slot*>(::operator new (bytes, std::align_val_t{alignof(Slot)}));
}

LogoDriver::MachineStore::Chunk::~Chunk() {
  if (!slots_) return;
  if (mapped_ != 0) {
    munmap(slots_, mapped_);
  } else {
    ::operator delete (slots_, std::align_val_t{alignof(Slot)});
  }
}

LogoDriver::MachineLevel& LogoDriver::MachinePush(const types::LogoProcPtr* proc,
                                                  TokenList* vstack) {
  if (!machine_) [[unlikely]]
    machine_.reset(new MachineStore());
  MachineStore& m = *machine_;
  if (machineLive_ == m.capacity) [[unlikely]]
    m.Grow();
  // The slot after the top one, unless the level starts a chunk.
  MachineStore::Slot* slot = m.top && !MachineStore::StartsChunk(machineLive_)
                                 ? reinterpret_cast<MachineStore::Slot*>(m.top) + 1
                                 : &m.At(machineLive_);
  MachineLevel* l = std::construct_at(reinterpret_cast<MachineLevel*>(slot->room), proc, vstack);
  m.live = ++machineLive_;
  m.top = l;
  return *l;
}

Result<TokenPtr>& LogoDriver::MachineResult(MachineLevel& l) {
  return l.proc ? machineResult_ : *l.out;
}

void LogoDriver::MachinePop() {
  MachineLevel& l = MachineTop();
  // run's and make's levels count against the scope bound as their waiting tasks would.
  if (l.walkOnly && l.solve && l.solve->plan.headSpec) --waitingPrims_;
  // What the level took goes back in the reverse order: the walk, the solving, the values. Most
  // levels hold neither by now, which is told here without a call.
  if (l.walks) MachineEndWalk(l);
  if (l.solve) MachineSolveDone(l);
  if (l.results) GiveScratch();
  std::destroy_at(&l);
  MachineStore& m = *machine_;
  m.live = --machineLive_;
  // The slot before the popped one, unless that one started a chunk.
  if (machineLive_ == 0) {
    m.top = nullptr;
  } else if (!MachineStore::StartsChunk(machineLive_)) {
    m.top = &**(reinterpret_cast<MachineStore::Slot*>(&l) - 1);
  } else {
    m.top = &*m.At(machineLive_ - 1);
  }
}

void LogoDriver::MachineTrim(size_t base) {
  if (machineLive_ > base) {
    // Levels left without ending (their frame went first): an outcome one of them had written
    // is no later level's.
    while (machineLive_ > base) {
      CatchLevelDropped();
      MapLevelDropped();
      MachinePop();
    }
    machineResult_ = TokenPtr{};
  }
  if (machineLive_ != 0 || !machine_) return;
  MachineStore& m = *machine_;
  m.Shrink(kKeptLevels);
  m.solves.Trim(kKeptLevels);
  m.walks.Trim(kKeptLevels);
  m.catches.Trim(kKeptLevels);
  m.maps.Trim(kKeptLevels);
  if (m.values.size() > kKeptLevels) m.values.resize(kKeptLevels);
}

void LogoDriver::MachineShelveValues(TokenList& values) {
  types::TokenVector& v = values.Content;
  std::vector<types::TokenVector>& shelf = machine_->values;
  // A buffer another list still shares, or a large one, goes: the shelf keeps only its own.
  if (shelf.size() < kShelvedValues && v.capacity() <= kShelvedCapacity && !v.StorageShared()) {
    shelf.emplace_back().swap(v);
  } else {
    types::TokenVector().swap(v);
  }
}

LogoDriver::SolveState& LogoDriver::MachineSolve(MachineLevel& l) {
  if (!l.solve) l.solve = &machine_->solves.Take(*this);
  return *l.solve;
}

void LogoDriver::MachineSolveDone(MachineLevel& l) {
  if (!l.solve) return;
  SolveState& s = *l.solve;
  // What the solving kept goes in the order its task's frame would let it go.
  s.plan.sub.reset();
  s.plan.next = SolvePlan::Next::kWalk;
  s.plan.stream = nullptr;
  s.plan.headSpec = nullptr;
  s.plan.whole = false;
  s.memo = StreamWordsMemoSlot{};
  s.lease.reset();
  s.turtleSwitch.Restore();
  s.split.reset();
  if (!s.st) [[unlikely]]
    s.st = Status{};
  machine_->solves.Give(s);
  l.solve = nullptr;
}

MachineWalks& LogoDriver::MachineWalksOf(MachineLevel& l) {
  if (!l.walks) l.walks = &machine_->walks.Take();
  return *l.walks;
}

void LogoDriver::MachineEndWalk(MachineLevel& l) {
  if (!l.walks) return;
  l.walks->groups.reset();
  l.walks->walk.reset();
  machine_->walks.Give(*l.walks);
  l.walks = nullptr;
}

// The level that waits stays on top while it does: calls made meanwhile push their levels above
// it and pop them again. What it waits for is a task whose outcome goes in its st, or else a
// while test (null).
EvalTask<Status>* LogoDriver::MachineAwaited(MachineWait wait) {
  MachineLevel& top = MachineTop();
  if (wait == MachineWait::kPending) return &*top.walks->groups->Top().pending;
  if (wait == MachineWait::kSub) return &*top.solve->plan.sub;
  return nullptr;
}

void LogoDriver::MachineTested(bool more) {
  MachineTop().phase = more ? MachineLevel::Phase::kCycle : MachineLevel::Phase::kFinish;
}

EvalTask<Status> LogoDriver::CallMachineTask(const TokenPtr& name, const types::LogoProcPtr& proc,
                                             TokenList& vstack, TokenList* ostack,
                                             bool outputTail) {
  return MachineTask(MachineStart{name.get(), &proc, &vstack, ostack, outputTail, nullptr, 0,
                                  nullptr, 0, 0, nullptr});
}

EvalTask<Status> LogoDriver::RunTillTask(int64_t targetStack, Result<TokenPtr>& out) {
  return MachineTask(MachineStart{nullptr, nullptr, nullptr, nullptr, false, &out, targetStack,
                                  nullptr, 0, 0, nullptr});
}

void LogoDriver::MachineEnterRun(Result<TokenPtr>& out, int64_t targetStack) {
  // The run's own level: the run loop down to the target, its statements walked as a call's are.
  MachineLevel& run = MachinePush(nullptr, nullptr);
  run.out = &out;
  run.run.target = targetStack;
  run.armed = targetStack == 0 || HaltImmediate.load();
  if (!RunBegins(out)) {
    if (run.armed) ClearPSA();
    run.phase = MachineLevel::Phase::kLeave;
  }
}

void LogoDriver::MachineWalkOn(MachineLevel& l, const TokenList& stream, size_t begin, size_t end,
                               TokenList& values, const StreamWordsMemoSlot* memo) {
  MachineWalks& walks = MachineWalksOf(l);
  walks.walk.emplace(stream, begin, end, false, values);
  if (memo) walks.walk->memo = *memo;
  walks.walk->machine = true;
  walks.groups.emplace(*this, *walks.walk);
  Status st;
  if (!EvalKeep(WalkRun(*walks.walk), st)) walks.groups->Run(st);
  l.st.Put(std::move(st));
  l.phase = MachineLevel::Phase::kWalk;
}

void LogoDriver::MachineEnterWalk(const MachineStart& start) {
  MachineLevel& l = MachinePush(nullptr, start.vstack);
  l.walkOnly = true;
  MachineWalkOn(l, *start.stream, start.begin, start.end, *start.vstack, start.memo);
}

EvalTask<Status> LogoDriver::MachineTask(MachineStart start) {
  const MachineBase levels{*this, machineLive_};
  if (start.stream) {
    MachineEnterWalk(start);
  } else if (!start.proc) {
    MachineEnterRun(*start.out, start.target);
  } else if (!MachineEnter(*start.name, *start.proc, *start.vstack, start.ostack,
                           start.outputTail)) {
    co_return StreamRaised(callError_);
  }
  // The frame, which each level of a recursion through a primitive holds, keeps no status: a
  // failure waits in callError_ for the moment it takes to pass it on.
  MachineWait wait;
  while ((wait = MachineRun(levels.base)) > MachineWait::kFailed) {
    MachineLevel& top = MachineTop();
    if (EvalTask<Status>* task = MachineAwaited(wait)) {
      Status done;
      co_await task->InPlaceInto(done);
      top.st.Put(std::move(done));
    } else {
      MachineTested(co_await WhileTestsTask(top.run.target, MachineResult(top)));
    }
  }
  if (wait == MachineWait::kFailed) co_return StreamRaised(callError_);
  co_return Status{};
}

// The run loop's cycle, inline in the call machine's loop, which runs every level's cycles.
[[gnu::always_inline]] inline LogoDriver::CycleStart LogoDriver::CycleBegin(
    int64_t targetStack, Result<types::TokenPtr>& result, RunCycle& c,
    const types::LogoProc* held) {
  const bool brk = HasCBreak();
  // A run back at its depth (a call's, after its output) stops without asking about its pacing.
  if (brk || StackSize() <= targetStack) {
    StepStopped(brk, result, targetStack);
    return CycleStart::kStop;
  }
  // A reboot, and the world's own waits, are looked for at the yield step, every few statements;
  // a halt and a break at every statement. A statement between yield steps sleeps nothing.
  bool quiet = run_detail::PacingSleepsNothing(*this);
  bool yieldDue = !(quiet && SleepAccumulator.yieldCtr + 1 < SleepAccumulator.yieldMax);
  if ((yieldDue && HasReboot()) || HaltImmediate.load()) {
    StepStopped(false, result, targetStack);
    return CycleStart::kStop;
  }
  // The halt was asked for above; it is asked again only after what may take a while here (a
  // pause, a render, a yield).
  bool waited = false;
  if (PauseAsked()) {
    // Asked once more before a pause: a break that arrives now also ends the suspension of all
    // Logo threads. Without a pause the next cycle's first ask sees it.
    if (HasCBreak()) {
      StepBroken(result);
      return CycleStart::kStop;
    }
    CheckPaused();
    waited = true;
    quiet = run_detail::PacingSleepsNothing(*this);
    yieldDue = !(quiet && SleepAccumulator.yieldCtr + 1 < SleepAccumulator.yieldMax);
  }
  c.ok = true;
  peekedList_ = nullptr;
  const types::TokenListPtr* at = run_detail::StatementAt(S.get());
  c.exec = at != nullptr;
  if (!c.exec) return CycleStart::kEnded;
  c.mark = MarkStep();
  if (!*at) return CycleStart::kEnded;
  // The common statement, started in place: no pacing to sleep, no stepping, tracing or
  // library turtle, and a head that is neither a command list nor a comment. It does
  // what StmtBegin does for it, in the same order.
  const LogoScope& scope = *S;
  const types::TokenVector& words = (*at)->Content;
  // No yield due also says that there is no pacing to sleep; a yield step that sleeps nothing
  // starts here too, and yields as StmtBegin would.
  if (quiet && !scope.StepExec && !scope.Debug && !words.empty() && words.front() &&
      words.front()->Type != types::TokenType::COMMANDLIST &&
      words.front()->Type != types::TokenType::COMMENT && !run_detail::LibraryTurtle(scope.Turtle))
      [[likely]] {
    // Constructed, not assigned: the cycle's statement is empty here. The procedure the level
    // holds for as long as it lives holds its statements, which no one changes: the cycle then
    // only points at the statement, without a count of its own.
    if (held && held == scope.ProcRef.get()) [[likely]] {
      types::TokenListPtr(types::TokenListPtr(), at->get()).swap(c.stmt);
    } else {
      types::TokenListPtr(*at).swap(c.stmt);
    }
    // Neither paced, traced nor stepped, as the test above tells.
    // The choice the statement's memo keeps, applied in place; the memo is the solving's next.
    const StatementMemo* memo = StatementMemo::Peek(*this, *c.stmt);
    if (const int kept = memo ? memo->RenderWait(resolveCache.Generation()) : -1; kept >= 0)
        [[likely]] {
      types::ArmRenderWait(kept == kRenderWaitArmed);
      if (kept != kRenderWaitArmed && types::RenderWaiting()) [[unlikely]] {
        if (kept == kRenderWaitCall) {
          types::CountWaitingCall();
        } else {
          types::FlushWaitingRender();
          waited = true;
        }
      }
      HoldText(memo->HoldsText());
      peekedMemo_ = memo;
    } else {
      peekedMemo_ = StmtRenderWaitPlain(*c.stmt);
      waited = true;
    }
    peekedList_ = c.stmt.get();
    if (!yieldDue) [[likely]] {
      ++SleepAccumulator.yieldCtr;
    } else {
      // The yield step, as the accumulator's Sleep takes it when nothing is to be slept.
      SleepAccumulator.yieldCtr = 0;
      SleepAccumulator.clock->Yield();
      waited = true;
    }
    if (!waited || !HaltImmediate.load(std::memory_order_relaxed)) [[likely]]
      return CycleStart::kSolve;
    runError_ = ErrHalt;
    c.ok = false;
    return CycleStart::kEnded;
  }
  types::TokenListPtr(*at).swap(c.stmt);
  switch (StmtBegin(c.stmt)) {
    case StmtStart::kFailed:
      c.ok = false;
      return CycleStart::kEnded;
    case StmtStart::kDone:
      c.ok = StmtDone();
      return CycleStart::kEnded;
    case StmtStart::kSolve:
      break;
  }
  return CycleStart::kSolve;
}

[[gnu::always_inline]] inline bool LogoDriver::CycleEnd(int64_t targetStack,
                                                        Result<types::TokenPtr>& result,
                                                        RunCycle& c) {
  StmtRan ran = StmtRan::kStayed;
  if (c.exec) {
    ran = EndStep(c.mark, c.ok);
    c.stmt.reset();
  }
  if (ran == StmtRan::kFailed) {
    run_detail::Failed(*this, runError_, result);
    return false;
  }
  // The common step, inline: the scope stayed, and its cursor moves on to its next statement.
  if (ran == StmtRan::kStayed && !hasResumed && S) [[likely]] {
    const Cursor next = S->GetNext();
    if (next.first >= 0 && spares_.Pending.empty() && Commands->Empty()) [[likely]] {
      S->ProcLine = static_cast<int32_t>(next.first);
      S->ProcStmt = static_cast<int32_t>(next.second);
      return true;
    }
    return StepOnFrom(targetStack, result, next);
  }
  // A statement that moved the cursor (an output, a call that took its caller's place), as
  // StepAdvance takes it.
  if (ran == StmtRan::kMoved && S) [[likely]] {
    hasResumed = false;
    // Often the value already: no count is taken and given back then.
    if (LastReturn != S->ReturnValue) LastReturn = S->ReturnValue;
    if (!spares_.Pending.empty()) SettleSpares();
    if (!Commands->Empty()) CheckCommands();
    return true;
  }
  return StepAdvance(targetStack, result, ran == StmtRan::kMoved);
}

namespace {

// A run that is over reads as a new one again, without a new one made and moved in: its call's
// procedure and count went as it resumed.
[[gnu::always_inline]] inline void EndRun(CompiledRun& run) {
  run.form.Release();
  if (run.proc) [[unlikely]]
    run.proc.reset();
  if (run.target) [[unlikely]]
    run.target.reset();
  run.name = nullptr;
  run.pc = run.point = run.expect = 0;
  run.next = CompiledRun::Next::kNone;
  run.tail = false;
  run.waiting.Release();
}

}  // namespace

// Inline in the call machine's loop, its one user: most calls start here.
[[gnu::always_inline]] inline void LogoDriver::MachineFormNext(MachineLevel& l) {
  CompiledRun& run = l.form;
  l.direct = true;
  TokenList& vstack = *l.results;
  if (run.next == CompiledRun::Next::kCall) {
    // A level above this one, or its failure resumed here.
    run.next = CompiledRun::Next::kNone;
    l.phase = MachineLevel::Phase::kFormCall;
    if (!MachineEnter(*run.name, run.proc, vstack, nullptr, run.tail)) {
      l.st.Put(StreamRaised(callError_));
    } else if (machineLive_ > kKeptLevels && vstack.Content.empty() && &MachineTop() != &l) {
      // (A call that took this level's scope pushed no level, and its end is told already.)
      // Deep in a recursion the values, none while the call runs, go back when they are the last
      // list leased: the call's statements lease the same list, and its end leases it again for
      // the output (MachineLeave). Else their buffer goes, as a walk's values do.
      if (scratchUsed_ != 0 && &vstack == scratch_[scratchUsed_ - 1]) {
        GiveScratch();
        l.results = nullptr;
        MachineTop().vstack = nullptr;
      } else if (vstack.Content.capacity() != 0) {
        MachineShelveValues(vstack);
      }
    }
    return;
  }
  MachineFormWalk(l);
}

// As the call machine's loop resumes a form with the abandoned error, and closes the statement
// it failed, without the error passed: true when done, false when the error must be.
[[gnu::noinline]] bool LogoDriver::MachineAbandoned(MachineLevel& caller) {
  if (caller.phase != MachineLevel::Phase::kFormCall || !caller.st.Ok() ||
      !CompiledExpr::ResumeAbandoned(*this, caller.form, *caller.results))
    return false;
  EndRun(caller.form);
  // Written only when the error left is another.
  const gq::Error& abandoned = run_detail::AbandonedError();
  if (runError_.Identity != abandoned.Identity || runError_.Message != abandoned.Message)
    runError_ = abandoned;
  if (caller.walks) MachineEndWalk(caller);
  if (caller.solve) MachineSolveDone(caller);
  caller.c.ok = false;
  caller.results = nullptr;
  GiveScratch();
  caller.phase = MachineLevel::Phase::kCycleEnd;
  return true;
}

// As a call's level that would stop at once leaves: the caller's level l runs the scope that
// took its place.
[[gnu::noinline]] void LogoDriver::MachineTookPlace(MachineLevel& l) {
  if (types::RenderWaitHeld()) CallReturnRenderWait(machineLive_ - 1);
  if (!MachineAbandoned(l)) l.st.Put(std::unexpected(run_detail::AbandonedError()));
}

LogoDriver::MachineWait LogoDriver::MachineRun(size_t base) {
  using Phase = MachineLevel::Phase;
  // Set and taken within one turn of the loop; a run left by an exception leaves none behind.
  callAbandoned_ = false;
  // A statement over with nothing taken but its values closes in place, as MachineStmtClose
  // closes it; no value and no halt, the common case, ends it as StmtEnded would, without the
  // call.
  // An empty list, as a test that fails leaves, runs as nothing there too.
  const auto closeStmt = [this](MachineLevel & l) __attribute__((always_inline)) {
    if (l.st.Ok() && !l.form.form && !l.walks && !l.solve) [[likely]] {
      const types::TokenVector& values = l.results->Content;
      if (values.empty()) {
        l.c.ok = !HaltImmediate.load(std::memory_order_relaxed) || StmtEnded(true, *l.results);
      } else if (values.front() && run_detail::RunsNothing(*values.front(), StepExecMode)) {
        if (LastReturn) LastReturn.reset();
        State = lsCall;
        l.c.ok = !HaltImmediate.load(std::memory_order_relaxed) || StmtDone();
      } else {
        l.c.ok = StmtEnded(true, *l.results);
      }
      l.results = nullptr;
      GiveScratch();
      l.phase = Phase::kCycleEnd;
    } else {
      MachineStmtClose(l);
    }
  };
  // The form goes on after its call, given the call's outcome; a failure that ends the statement
  // closes it without passing through the level's status.
  const auto formResumed =
      [ this, &closeStmt ](MachineLevel & l, Status && st) __attribute__((always_inline)) {
    CompiledExpr::Resume(*this, l.form, *l.results, st);
    if (l.form.next != CompiledRun::Next::kNone) {
      l.st.Put(std::move(st));
      MachineFormNext(l);
      return;
    }
    EndRun(l.form);
    if (st) [[likely]] {
      closeStmt(l);
    } else {
      // As MachineStmtClose closes a failed statement.
      runError_ = std::move(st.error());
      if (l.walks) MachineEndWalk(l);
      if (l.solve) MachineSolveDone(l);
      l.c.ok = false;
      l.results = nullptr;
      GiveScratch();
      l.phase = Phase::kCycleEnd;
    }
  };
  for (;;) {
    MachineLevel& l = MachineTop();
    switch (l.phase) {
      case Phase::kCycleEnd:
      cycleEnd:
        if (!CycleEnd(l.run.target, MachineResult(l), l.c)) {
          l.phase = Phase::kFinish;
          continue;
        }
        l.phase = Phase::kCycle;
        if (whileTest_) [[unlikely]]
          return MachineWait::kWhile;
        [[fallthrough]];
      case Phase::kCycle: {
        const CycleStart start =
            CycleBegin(l.run.target, MachineResult(l), l.c, l.proc ? l.proc->get() : nullptr);
        if (start == CycleStart::kStop) goto finish;
        if (start == CycleStart::kEnded) {
          l.phase = Phase::kCycleEnd;
          goto cycleEnd;
        }
        // The statement, solved as SolveTask solves it. One its memo keeps a form for runs by
        // that form first, and takes no solving record when the form runs it.
        l.results = TakeScratch();
        {
          Status ran;
          formLevel_ = &l;
          const bool peeked = std::exchange(peekedList_, nullptr) == l.c.stmt.get();
          const KeptForm kept = peeked ? SolveKeptIn(peekedMemo_, true, *l.results, ran)
                                       : SolveKept(*l.c.stmt, true, *l.results, ran);
          formLevel_ = nullptr;
          if (kept == KeptForm::kRan) [[likely]] {
            if (!ran) [[unlikely]]
              l.st.Put(std::move(ran));
            if (l.form.next != CompiledRun::Next::kNone) {
              MachineFormNext(l);
              continue;
            }
            // Closed, and the cycle ends at once: the level stays on top.
            closeStmt(l);
            goto cycleEnd;
          }
          keptLooked_ = kept;
        }
        SolveState& s = MachineSolve(l);
        formLevel_ = &l;
        SolveBegin(*l.c.stmt, true, *l.results, s);
        formLevel_ = nullptr;
        if (!s.st) [[unlikely]]
          l.st.Put(std::move(s.st));
        if (l.form.next != CompiledRun::Next::kNone) {
          // The form keeps what the statement waits with: a solving that holds nothing more
          // goes back to the spares while the call runs.
          if (!s.plan.sub && !s.lease && !s.split && !s.turtleSwitch.Active()) MachineSolveDone(l);
          MachineFormNext(l);
          continue;
        }
        if (s.plan.next == SolvePlan::Next::kDone) {
          MachineStmtClose(l);
          continue;
        }
        l.direct = !s.lease;
        if (s.plan.sub) {
          l.phase = Phase::kAfterSub;
          // make's expression: a level above this one.
          if (CallsMakeLevel(l)) continue;
          return MachineWait::kSub;
        }
        MachineStmtWalk(l);
        continue;
      }
      case Phase::kAfterSub:
        if (l.solve->plan.next == SolvePlan::Next::kAwaitAll) {
          MachineStmtClose(l);
          continue;
        }
        if (!l.st.Ok()) {
          Status failed = l.st.Take();
          l.st.Put(SolveFailed(l.direct, *l.results, failed));
          MachineStmtClose(l);
          continue;
        }
        MachineStmtWalk(l);
        continue;
      case Phase::kAfterWait: {
        EvalWalk& top = l.walks->groups->Top();
        Status st;
        if (!EvalKeep(WalkResumed(top, l.st.Take()), st)) l.walks->groups->Run(st);
        l.st.Put(std::move(st));
        l.phase = Phase::kWalk;
        [[fallthrough]];
      }
      case Phase::kWalk: {
        if (l.st.Ok() && l.walks->groups->Top().Waits()) {
          EvalWalk& top = l.walks->groups->Top();
          l.phase = Phase::kAfterWait;
          if (!top.levelCall) return MachineWait::kPending;
          if (!top.proc) {
            // run's list: a level above this one.
            CallsRunLevel(top);
            continue;
          }
          // A call by a plain word: a level above this one, or its failure resumed here.
          if (!MachineEnter(*top.levelName, top.proc, top.vstack, top.levelOps, top.levelTail)) {
            l.st.Put(StreamRaised(callError_));
          } else {
            MachineDropOps(top);
          }
          continue;
        }
        if (l.walkOnly) {
          // A map's level walks its next item's expression, or leaves.
          if (MapLevelOn(l) && MapLevelNext(l)) continue;
          l.phase = Phase::kLeave;
          continue;
        }
        TokenList& vstack = l.direct ? *l.results : l.solve->lease->list;
        Status st = l.st.Take();
        l.st.Put(st ? SolveFinish(l.direct, *l.results, vstack)
                    : SolveFailed(l.direct, *l.results, st));
        MachineStmtClose(l);
        continue;
      }
      case Phase::kFormCall:
        formResumed(l, l.st.Take());
        continue;
      case Phase::kRouteEnd:
        MachineRouteEnd(l);
        continue;
      case Phase::kFinish:
      finish:
        if (l.proc) {
          ProcFinishLeaving(l.run, machineResult_, l.walkOnly);
        } else {
          // Whoever started the run may read a turtle, or let the window show it, once it is
          // over.
          types::EndRenderWait();
        }
        // The statement a call returns into, or whoever started the run, may use the screen.
        EndHeldText();
        if (l.armed) ClearPSA();
        l.phase = Phase::kLeave;
        [[fallthrough]];
      case Phase::kLeave: {
        Status out = MachineLeave();
        if (types::RenderWaitHeld()) CallReturnRenderWait(base);
        if (callAbandoned_) [[unlikely]] {
          callAbandoned_ = false;
          if (machineLive_ != base && MachineAbandoned(MachineTop())) continue;
          out = std::unexpected(run_detail::AbandonedError());
        }
        if (machineLive_ == base) {
          if (out) return MachineWait::kDone;
          callError_ = std::move(out.error());
          return MachineWait::kFailed;
        }
        // The caller's walk resumes with the call's outcome; a form that waits for it goes on at
        // once.
        MachineLevel& caller = MachineTop();
        if (caller.phase == Phase::kFormCall && caller.st.Ok()) [[likely]] {
          formResumed(caller, std::move(out));
        } else {
          caller.st.Put(std::move(out));
        }
        continue;
      }
    }
  }
}

void LogoDriver::MachineDropOps(EvalWalk& w) {
  // Deep in a recursion, values the call's inputs emptied give their buffer back while the call
  // runs, so that the levels that wait hold none; near the top they keep it for the next values.
  if (machineLive_ > kKeptLevels && w.vstack.Content.empty() && w.vstack.Content.capacity() != 0)
    MachineShelveValues(w.vstack);
  // The operator stack the call's inputs emptied goes back while the call runs, when it is the
  // last list leased (the next operator leases one again): a level of a recursion keeps none.
  if (!w.ostackLease || !w.ops->Content.empty()) return;
  if (scratchUsed_ == 0 || &w.ostackLease->list != scratch_[scratchUsed_ - 1]) return;
  w.ostackLease.reset();
  w.ops = w.noOps;
}

void LogoDriver::MachineLendValues(TokenList& values) {
  // A buffer from the shelf first: it was a level's values before.
  if (std::vector<types::TokenVector>& shelf = machine_->values; !shelf.empty()) {
    values.Content.swap(shelf.back());
    shelf.pop_back();
    return;
  }
  // Values that gave their buffer back for a call take the one of a scratch list below the next
  // free one, which no walk uses now: the next is the one the walk going on leases first.
  const size_t spare = scratchUsed_ + 1;
  if (spare >= scratch_.size()) return;
  types::TokenVector& from = scratch_[spare]->Content;
  if (from.empty() && from.capacity() != 0) values.Content.swap(from);
}

void LogoDriver::MachineStmtWalk(MachineLevel& l) {
  SolveState& s = *l.solve;
  TokenList& vstack = l.direct ? *l.results : s.lease->list;
  if (!s.plan.whole) {
    l.st.Put(SolveFinish(l.direct, *l.results, vstack));
    MachineStmtClose(l);
    return;
  }
  const TokenList& stream = *s.plan.stream;
  MachineWalks& walks = MachineWalksOf(l);
  walks.walk.emplace(stream, 0, stream.Content.size(), true, vstack);
  walks.walk->memo = s.memo;
  walks.walk->machine = true;
  walks.groups.emplace(*this, *walks.walk);
  Status st;
  if (!EvalKeep(WalkRun(*walks.walk), st)) walks.groups->Run(st);
  l.st.Put(std::move(st));
  l.phase = MachineLevel::Phase::kWalk;
}

void LogoDriver::MachineFormWalk(MachineLevel& l) {
  CompiledRun& run = l.form;
  TokenList& vstack = *l.results;
  // The walk goes on from the form's point, with the values and operators it would have there.
  const std::shared_ptr<const CompiledExpr> form = std::move(run.form);
  const CompiledExpr::Point& p = form->PointAt(run.point);
  run = CompiledRun{};
  vstack.Content.resize(vstack.Content.size() - p.drop);
  const TokenList& stream = form->Stream();
  MachineWalks& walks = MachineWalksOf(l);
  walks.walk.emplace(stream, 0, stream.Content.size(), true, vstack);
  EvalWalk& w = *walks.walk;
  w.next = p.next;
  w.lastIsOp = p.lastIsOp;
  w.machine = true;
  if (!p.ops.empty()) {
    w.ostackLease.emplace(*this);
    w.ops = &w.ostackLease->list;
    for (const TokenPtr& op : p.ops) StreamPush(*w.ops, op);
  }
  walks.groups.emplace(*this, w);
  Status st;
  if (!EvalKeep(WalkRun(w), st)) walks.groups->Run(st);
  l.st.Put(std::move(st));
  l.phase = MachineLevel::Phase::kWalk;
}

void LogoDriver::MachineStmtClose(MachineLevel& l) {
  if (l.form.form) [[unlikely]]
    EndRun(l.form);
  Status st = l.st.Take();
  const bool solved = st.has_value();
  if (!solved) runError_ = std::move(st.error());
  if (l.walks) MachineEndWalk(l);
  if (l.solve) MachineSolveDone(l);
  l.c.ok = StmtEnded(solved, *l.results);
  l.results = nullptr;
  GiveScratch();
  l.phase = MachineLevel::Phase::kCycleEnd;
}

namespace {

bool SolveIsAssign(const TokenPtr& t) {
  return t && t->Content.size() == 2 && t->Content[0] == ':' && t->Content[1] == '=' &&
         t->Type != types::TokenType::LIST;
}

}  // namespace

EvalTask<Status> LogoDriver::SolveInputsTask(const TokenList& stream, TokenList& out) {
  // The general solving for what it alone does: words typed without blanks, an assignment, a
  // primitive at the head of an expression, a cut that fails (its error is the solving's), and an
  // expression that must be cut again after the ones walked before it have run.
  const auto general = [&] { return SolveTask(stream, false, out); };
  if (!out.Content.empty() || stream.Content.empty()) return general();
  StatementMemo* peek = StatementMemo::Peek(*this, stream);
  if (peek ? peek->HasPieces(stream) : types::HasPiecesIn(stream)) return general();
  for (const TokenPtr& t : stream.Content) {
    if (SolveIsAssign(t)) return general();
  }
  StreamWordsMemoSlot memo;
  StreamExpressionSplit split;
  if (!StreamSplitExpressions(*this, stream, split, 0, -1, &memo)) return general();
  // Every expression but the last is one word, in the order of the words.
  const size_t parts = split.bounds.size();
  for (size_t i = 0; i < parts; ++i) {
    const auto [b, e] = split.bounds[i];
    if (b != i || e != (i + 1 == parts ? stream.Content.size() : i + 1)) return general();
    const TokenPtr& head = StreamClassify(*this, stream.Content[b]);
    if (head && head->Type == types::TokenType::FUNCTION) return general();
  }
  return SolveInputsWalkTask(stream, out, parts, memo);
}

EvalTask<Status> LogoDriver::MachineWalkTask(const TokenList& stream, size_t begin, size_t end,
                                             StreamWordsMemoSlot& memo, TokenList& values) {
  return MachineTask(MachineStart{nullptr, nullptr, &values, nullptr, false, nullptr, 0, &stream,
                                  begin, end, &memo});
}

EvalTask<Status> SolveInputsTask(LogoDriver& d, const TokenList& stream, TokenList& out) {
  return d.SolveInputsTask(stream, out);
}

EvalTask<Status> LogoDriver::SolveInputsWalkTask(const TokenList& stream, TokenList& out,
                                                 size_t parts, StreamWordsMemoSlot memo) {
  // The values go on out, the last expression's at the bottom, and are turned over at the end. A
  // failure waits in callError_ for the moment it takes to pass it on: the frame keeps no status.
  ScratchLease side(*this);
  bool ok = true;
  for (size_t i = parts; ok && i-- > 0;) {
    if (HaltImmediate.load(std::memory_order_relaxed)) {
      callError_ = ErrHalt;
      ok = false;
      break;
    }
    const size_t b = i, e = i + 1 == parts ? stream.Content.size() : i + 1;
    if (e - b == 1) {
      // One word that only puts a value, put as the walk would put it.
      const TokenPtr& head = StreamClassify(*this, stream.Content[b]);
      bool put = head != nullptr;
      switch (head ? head->Type : types::TokenType::INVALID) {
        case types::TokenType::INTEGER:
        case types::TokenType::NUMBER:
        case types::TokenType::BOOLEAN:
        case types::TokenType::WORD:
        case types::TokenType::LIST:
          StreamPush(out, head);
          break;
        case types::TokenType::STRINGFUNC:
          StreamPush(out,
                     StreamMemo::QuotedWord(*this, StreamWordsMemo(*this, stream, memo), b, head));
          break;
        case types::TokenType::VARIABLE:
          ok = StreamOkOrInto(PushVariable(head, out, StreamWordsMemo(*this, stream, memo), b),
                              callError_);
          break;
        default:
          put = false;
          break;
      }
      if (put) continue;
    }
    // One expression leaves what its walk leaves; each of several gives its last value.
    const bool whole = parts == 1;
    side.list.Content.clear();
    ok = co_await MachineWalkTask(stream, b, e, memo, whole ? out : side.list)
             .OkOrErrorInto(callError_);
    if (ok && !whole && side.list.Size() > 0) StreamPush(out, side.list.Content.TakeBack());
  }
  side.list.Content.clear();
  if (!ok) {
    out.Content.clear();
    co_return StreamRaised(callError_);
  }
  co_return SolveFinish(true, out, out);
}

}  // namespace gq::logo
