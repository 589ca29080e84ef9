// The token-stream evaluator: one right-to-left walk per expression with a value stack and an
// operator stack, so that a primitive finds its inputs on top of the value stack in input order
// and operators apply by precedence, equal precedence from the left.
//
// Values are shared, not copied: the evaluator never changes a token it did not make, and every
// token it hands out may be held by others (a variable, a procedure line, the resolve cache).

#include <algorithm>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/driverstream_internal.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/statement_memo.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/types/lower_case.h"
#include "core/types/word_pieces.h"

namespace gq::logo {

using types::NewToken;
using types::TokenList;
using types::TokenPtr;
using types::TokenType;

namespace {

bool EvalIsAssign(const TokenPtr& t) {
  // The text first: almost every word fails on its length alone.
  if (!t) return false;
  const std::string& text = t->Content;
  return text.size() == 2 && text[0] == ':' && text[1] == '=' && t->Type != TokenType::LIST;
}

bool EvalIsNumberKind(TokenType k) {
  return k == TokenType::BOOLEAN || k == TokenType::INTEGER || k == TokenType::NUMBER;
}

// Adds a chunk of lists as large as those made so far, within bounds, and returns its first.
[[gnu::noinline]] TokenList* EvalGrowScratch(std::vector<TokenList*>& scratch,
                                             std::vector<std::unique_ptr<TokenList[]>>& chunks) {
  const size_t n = std::clamp<size_t>(scratch.size(), 8, 64);
  chunks.push_back(std::make_unique<TokenList[]>(n));
  TokenList* chunk = chunks.back().get();
  for (size_t i = 0; i < n; ++i) {
    chunk[i].RefuseMemos();  // refilled for every use
    scratch.push_back(chunk + i);
  }
  return chunk;
}

}  // namespace

types::TokenList* LogoDriver::TakeScratchGrown() {
  TokenList* fresh = EvalGrowScratch(scratch_, scratchChunks_);
  ++scratchUsed_;
  return fresh;
}

// A list that grew very long gives its room back.
void LogoDriver::DropScratchRoom(types::TokenVector& items) { items = types::TokenVector(); }

void LogoDriver::GroupWalkFree::operator()(EvalGroupWalk* g) const { delete g; }

EvalGroupWalk* LogoDriver::TakeGroupWalk() {
  if (!freeGroupWalks_.empty()) {
    EvalGroupWalk* g = freeGroupWalks_.back();
    freeGroupWalks_.pop_back();
    return g;
  }
  groupWalks_.emplace_back(new EvalGroupWalk());
  return groupWalks_.back().get();
}

void EvalGroups::Pop() {
  EvalGroupWalk* g = top_;
  top_ = g->below;
  g->below = nullptr;
  --depth_;
  g->walk.reset();
  g->values.reset();
  d_.GiveGroupWalk(g);
}

const TokenPtr& StreamClassifyWord(LogoDriver& d, const TokenPtr& t) {
  if (auto hit = d.resolveCache.find(t->Content); hit != d.resolveCache.end()) {
    d.resolveCache.Remember(t, hit->second);
    return hit->second;
  }
  // The cache holds the classification from here on; it is shared, not copied.
  const TokenPtr& entry = d.ResolveIntoCache(t);
  d.resolveCache.Remember(t, entry);
  return entry;
}

namespace {

// The turtle whose procedures a cut counted the inputs of.
const std::string& MemoTurtle(const LogoDriver& d) { return d.S ? d.S->Turtle.Text() : d.turtleId; }

}  // namespace

bool StreamMemo::FindCut(LogoDriver& d, const TokenList& stream, size_t start, int64_t wanted,
                         StreamExpressionSplit& out, StreamWordsMemoSlot& slot) {
  const size_t n = stream.Content.size();
  if (start >= n || !out.bounds.empty() || !d.Open.PendingProcName.empty()) return false;
  const StatementMemo* memo = StreamWordsMemo(d, stream, slot);
  if (!memo) return false;
  const StatementMemo::Cut* c = memo->FindCut(d, start, wanted, MemoTurtle(d));
  if (!c) return false;
  out.bounds.Assign(c->Bounds.data(), c->Bounds.size());
  out.position = c->Position;
  return true;
}

void StreamMemo::KeepCut(LogoDriver& d, const TokenList& stream, size_t start, int64_t wanted,
                         const StreamExpressionSplit& cut, StreamWordsMemoSlot& slot) {
  const size_t n = stream.Content.size();
  if (start >= n || n > StatementMemo::kCutWords || !d.Open.PendingProcName.empty() ||
      stream.RefusesMemos()) {
    return;
  }
  // Every word must have been classified from the cache as a primitive, a procedure or a value,
  // without a turtle prefix: the input counts of any other word come from outside the store.
  bool procs = false;
  for (size_t i = start; i < n; ++i) {
    const TokenPtr& t = stream.Content[i];
    if (!t) continue;
    if (t->Type == TokenType::DYNAMICFUNCTION || t->Type == TokenType::DYNAMICKEYWORD) return;
    if (t->Type != TokenType::IDENTIFIER) continue;
    if (t->Content.find(':') != std::string::npos) return;
    const auto hit = d.resolveCache.find(t->Content);
    if (hit == d.resolveCache.end() || !hit->second) return;
    const TokenType kind = hit->second->Type;
    if (kind != TokenType::IDENTIFIER && kind != TokenType::DYNAMICFUNCTION &&
        kind != TokenType::DYNAMICKEYWORD) {
      continue;
    }
    // A procedure word: its input count must have come from the store, which FindCut then checks.
    if (!d.Family->procMutex || !d.Family->Procs) return;
    const StreamCtx c = StreamSplitCtx(d, hit->second->Content);
    if (c.explicitTurtle || !d.GetProcTurtle(MemoTurtle(d), std::string(c.fname))) return;
    procs = true;
  }
  StatementMemo* memo = StreamWordsMemo(d, stream, slot);
  if (!memo) return;
  memo->CheckStamp(d);
  StatementMemo::Cut& k = memo->NewCut(start, wanted);
  cut.bounds.ForEach([&](const StreamBounds::Range& r) { k.Bounds.push_back(r); });
  k.Start = start;
  k.Position = cut.position;
  k.Wanted = wanted;
  k.ResolveGeneration = d.resolveCache.Generation();
  k.CountsProcs = procs;
  k.StoreWrites = d.Family->procMutex ? d.Family->procMutex->Writes() : 0;
  if (procs) {
    k.Turtle = MemoTurtle(d);
  } else {
    k.Turtle.clear();
  }
  k.Set = true;
}

TokenPtr StreamMemo::QuotedWord(LogoDriver& d, StatementMemo* memo, size_t at,
                                const TokenPtr& quoted) {
  if (!memo) [[unlikely]]
    return StreamQuotedWord(d, quoted);
  return memo->QuotedAt(at, [&] { return StreamQuotedWord(d, quoted); });
}

Status StreamNegate(LogoDriver& d, TokenPtr& value) {
  if (!value || !EvalIsNumberKind(value->Type)) {
    return Fail(fmt::format("- doesn't like {} as input",
                            d.services.Host->DumpObjectStruct(d, value, false)));
  }
  value = Float64Token(-value->AsExtended());
  return {};
}

const std::string& StreamLower(std::string_view text, std::string& buffer,
                               const std::string* whole) {
  bool plain = true;
  for (char c : text) {
    if ((c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80) {
      plain = false;
      break;
    }
  }
  if (plain && whole && whole->size() == text.size()) return *whole;
  if (plain) {
    buffer.assign(text.data(), text.size());
  } else {
    buffer = types::LowerCase(text);
  }
  return buffer;
}

StreamCtx StreamSplitCtx(LogoDriver& d, std::string_view text) {
  StreamCtx c;
  if (text.starts_with('-')) {
    c.negate = true;
    text.remove_prefix(1);
  }
  if (text.starts_with('@')) {
    c.builtin = true;
    text.remove_prefix(1);
  }
  if (const size_t colon = text.find(':'); colon != std::string_view::npos) {
    c.explicitTurtle = true;
    c.turtle = types::LowerCase(text.substr(0, colon));
    if (c.turtle == "cam") c.turtle = d.services.World->CameraTurtle();
    text.remove_prefix(colon + 1);
  }
  c.fname = text;
  return c;
}

LogoDriver::CallContext LogoDriver::getCtx(std::string_view text) {
  const StreamCtx c = StreamSplitCtx(*this, text);
  CallContext out;
  out.turtle = c.explicitTurtle ? c.turtle : GetTurtle();
  out.fname = std::string(c.fname);
  out.negate = c.negate;
  out.builtin = c.builtin;
  return out;
}

namespace {
const TokenList kNoStream;

// The list with its words split into the ones they stand for: kept on the list's memo, or made
// into made.
const TokenList& RunFormOf(LogoDriver& d, const TokenList& list, types::TokenListPtr& made) {
  if (StatementMemo* memo = StatementMemo::For(d, list)) return memo->RunForm(list);
  made = types::WithPiecesSplit(list);
  return *made;
}

[[gnu::always_inline]] inline bool SolveHasPieces(const LogoDriver& d, const TokenList& list) {
  if (list.Content.empty()) return false;
  if (StatementMemo* memo = StatementMemo::Peek(d, list)) [[likely]]
    return memo->HasPieces(list);
  return types::HasPiecesIn(list);
}
}  // namespace

EvalTask<Result<types::TokenListPtr>> LogoDriver::SolveStreamExprTask(types::TokenListPtr stream,
                                                                      bool glob) {
  auto out = types::NewTokenList();
  Status done = co_await SolveTask(stream ? *stream : kNoStream, glob, *out);
  if (!done) co_return std::unexpected(std::move(done.error()));
  co_return std::move(out);
}

Result<types::TokenListPtr> LogoDriver::SolveStreamExpr(const types::TokenListPtr& stream,
                                                        bool glob) {
  auto out = types::NewTokenList();
  static const TokenList kNone;
  if (auto done = SolveStreamInto(stream ? *stream : kNone, glob, *out); !done) {
    return std::unexpected(done.error());
  }
  return out;
}

namespace {

// Whether the word is the primitive output (or op), as the walk classifies it.
bool EvalIsOutput(LogoDriver& d, const TokenPtr& word) {
  const TokenPtr& t = StreamClassify(d, word);
  if (!t || t->Type != TokenType::FUNCTION || !t->ResolvedF) return false;
  const std::string& name = t->ResolvedF->Name;
  return name == "output" || name == "op";
}

// Whether walking the word alone only puts values, taking none that lie below them.
bool EvalOnlyPuts(const TokenPtr& t) {
  if (!t) return true;
  switch (t->Type) {
    case TokenType::STRING:
    case TokenType::INTEGER:
    case TokenType::NUMBER:
    case TokenType::BOOLEAN:
    case TokenType::WORD:
    case TokenType::LIST:
    case TokenType::VARIABLE:
    case TokenType::EXPRESSIONLIST:
    case TokenType::VIRTUALFUNC:
    case TokenType::EVALLIST:
    case TokenType::RUNTIMEEXPR:
    case TokenType::STRINGFUNC:
      return true;
    default:
      return false;
  }
}

// Of the values a walk put on the stack above position below, keeps only the one on top.
void EvalKeepTop(types::TokenVector& stack, size_t below) {
  const size_t now = stack.size();
  if (now <= below + 1) return;
  TokenPtr* values = stack.MutableData();
  values[below] = std::move(values[now - 1]);
  stack.resize(below + 1);
}

[[gnu::noinline, gnu::cold]] Status EvalStackExceeded() {
  return Fail(std::string(kStackExceeded));
}

[[gnu::noinline, gnu::cold]] Status EvalUnknown(std::string_view name) {
  return Fail("i don't know how to " + std::string(name));
}

// The record of a primitive word that carries none, looked up by its name without prefixes.
[[gnu::noinline]] const CommandSpec* EvalFindSpec(LogoDriver& d, const types::Token& tok) {
  const StreamCtx c = StreamSplitCtx(d, tok.Content);
  std::string buf;
  const auto it = d.CommandTable.find(StreamLower(c.fname, buf, nullptr));
  return it == d.CommandTable.end() ? nullptr : it->second.get();
}

// The halt's error, built out of line so that its copy takes no room in the caller's frame.
[[gnu::noinline, gnu::cold]] Status EvalHalted() { return std::unexpected(ErrHalt); }

[[gnu::noinline, gnu::cold]] Status EvalUnknownWord(LogoDriver& d, const types::Token& tok) {
  return EvalUnknown(StreamSplitCtx(d, tok.Content).fname);
}

// The procedure a word with prefixes names.
[[gnu::noinline]] types::LogoProcPtr EvalFindProc(LogoDriver& d, const types::Token& tok) {
  const StreamCtx c = StreamSplitCtx(d, tok.Content);
  const std::string& turtle = c.explicitTurtle ? c.turtle : (d.S ? d.S->Turtle.Text() : d.turtleId);
  return d.GetProcTurtle(turtle, std::string(c.fname));
}

// Applies the operators waiting before a value is put, unless an operator was the last word.
Status EvalFlush(LogoDriver& d, bool lastIsOp, TokenList& ops, TokenList& vstack) {
  if (lastIsOp || ops.Content.empty()) return {};
  return d.checkOps(vstack, ops);
}

[[gnu::noinline]] TokenPtr EvalVirtual(LogoDriver& d, const types::Token& tok) {
  TokenPtr value;
  {
    std::shared_lock lock(*d.Family->vf);
    std::string buf;
    if (auto it = d.VirtualFunc.find(StreamLower(tok.Content, buf, &tok.Content.str()));
        it != d.VirtualFunc.end()) {
      value = it->second;
    }
  }
  return value ? value : types::NewToken(TokenType::IDENTIFIER, "");
}

// Whether no word of the list from start on makes a walk wait on anything but its own groups: no
// procedure call, no primitive with a task, and groups and evaluated lists (looked into down to a
// few levels) made of such words. Such a stream evaluated in place runs nothing that could nest
// on the native stack.
// settled, when given, is cleared unless the answer came from the words of the list and its groups
// and from classifications the cache holds, so that it stands for the resolve generation.
bool EvalNeverWaits(LogoDriver& d, const TokenList& list, size_t start, int depth,
                    bool* settled = nullptr) {
  const TokenPtr* words = list.Content.data();
  for (size_t i = start, n = list.Content.size(); i < n; ++i) {
    const TokenPtr& tok = StreamClassify(d, words[i]);
    if (settled && words[i] && words[i]->Type == TokenType::IDENTIFIER &&
        !d.resolveCache.Remembered(words[i].get())) {
      *settled = false;
    }
    if (!tok) continue;
    switch (tok->Type) {
      case TokenType::INTEGER:
      case TokenType::NUMBER:
      case TokenType::BOOLEAN:
      case TokenType::WORD:
      case TokenType::LIST:
      case TokenType::STRING:
      case TokenType::STRINGFUNC:
      case TokenType::VARIABLE:
      case TokenType::OPERATOR:
      case TokenType::ASSIGNMENT:
      case TokenType::COMPARITOR:
      case TokenType::VIRTUALFUNC:
      case TokenType::RUNTIMEEXPR:
        break;
      case TokenType::FUNCTION:
        if (!tok->ResolvedF || tok->ResolvedF->Task) return false;
        break;
      case TokenType::EXPRESSIONLIST:
      case TokenType::EVALLIST:
        // A group's words are the parser's and do not change; their classifications are
        // checked as the list's own are.
        if (depth >= 4 || (tok->List && !EvalNeverWaits(d, *tok->List, 0, depth + 1, settled)))
          return false;
        break;
      default:
        return false;
    }
  }
  return true;
}

// The same for a statement's words after its head, kept on the statement's memo once settled.
bool EvalInputsNeverWait(LogoDriver& d, const TokenList& stream) {
  StatementMemo* memo = StatementMemo::Peek(d, stream);
  const uint64_t generation = d.resolveCache.Generation();
  if (memo) {
    if (const int kept = memo->InputsNeverWait(generation); kept >= 0) [[likely]]
      return kept != 0;
  }
  bool settled = true;
  const bool never = EvalNeverWaits(d, stream, 1, 0, &settled);
  if (memo && settled) memo->KeepInputsNeverWait(never, generation);
  return never;
}

// Whether a group's task would walk it whole as one expression: words, none an assignment, no
// primitive at the head, and a cut into one expression.
bool EvalGroupInline(LogoDriver& d, const TokenList& list) {
  const size_t n = list.Content.size();
  if (n == 0) return false;
  const TokenPtr* words = list.Content.data();
  for (size_t p = 0; p < n; ++p) {
    if (EvalIsAssign(words[p])) return false;
  }
  if (const TokenPtr& head = StreamClassify(d, words[0]); head && head->Type == TokenType::FUNCTION)
    return false;
  StreamExpressionSplit split;
  if (!StreamSplitExpressions(d, list, split)) return false;
  return split.bounds.size() == 1;
}

[[gnu::noinline, gnu::cold]] Status EvalGroupHalted() { return std::unexpected(ErrHalt); }

}  // namespace

Status EvalGroups::RunGroups() {
  Status step;
  for (;;) {
    if (!step) return step;
    EvalWalk& top = Top();
    if (top.Waits()) return step;
    if (const TokenList* list = top.inlineGroup) {
      // The group's walk, as its task would start it: the whole list, taking every input.
      top.inlineGroup = nullptr;
      EvalGroupWalk* g = d_.TakeGroupWalk();
      g->values.emplace(d_);
      g->walk.emplace(*list, 0, list->Content.size(), true, g->values->list);
      g->walk->inlineGroups = depth_ + 1 < kDepth;
      g->walk->machine = root_.machine;
      g->below = top_;
      top_ = g;
      ++depth_;
      step = d_.WalkRun(*g->walk);
      continue;
    }
    if (depth_ == 0) return step;
    // The group's walk ended: as its task would, a halt ends it, and else its first value (the
    // one on top) goes to the walk that holds it.
    if (d_.HaltImmediate.load(std::memory_order_relaxed)) return EvalGroupHalted();
    types::TokenVector& values = top_->values->list.Content;
    const bool has = !values.empty();
    TokenPtr value;
    if (has) value = values.TakeBack();
    Pop();
    EvalWalk& holder = Top();
    if (has) StreamPush(holder.vstack, std::move(value));
    holder.lastIsOp = false;
    step = d_.WalkRun(holder);
  }
}

bool StreamNeverWaits(LogoDriver& d, const TokenList& stream) {
  return EvalNeverWaits(d, stream, 0, 0);
}

[[gnu::noinline]] Status SolveFailed(bool direct, TokenList& out, Status& failed) {
  if (direct) out.Content.clear();
  return std::move(failed);
}

Status LogoDriver::SolveStreamInto(const TokenList& stream, bool glob, TokenList& out) {
  // A primitive that evaluates runs a loop of its own here, on the native stack.
  if (NativeStackLeft() < kNativeStackMargin) return EvalStackExceeded();
  return SolveNow(stream, glob, out);
}

// The start of a stream's solving, out of the task's frame: the pieces split, an assignment, the
// head's record and a primitive head that takes its words unevaluated, and the cut into
// expressions. What it leaves in the plan is what the task goes on with.
void LogoDriver::SolveBegin(const TokenList& given, bool glob, TokenList& out, SolveState& s,
                            std::optional<StreamExpressionSplit>* keep) {
  auto& [st, split, turtleSwitch, lease, memo, plan] = s;
  // The machine's level that solves this statement, for a form that calls procedures: only the
  // form's own run may take it.
  MachineLevel* const level = std::exchange(formLevel_, nullptr);
  // A stream run before, by its compiled form (SolveNow looks before it calls).
  KeptForm kept = KeptForm::kNone;
  if (keptLooked_) {
    kept = *keptLooked_;
    keptLooked_.reset();
  } else {
    formLevel_ = level;
    kept = SolveKept(given, glob, out, st);
    formLevel_ = nullptr;
    if (kept == KeptForm::kRan) [[likely]] {
      plan.next = SolvePlan::Next::kDone;
      return;
    }
  }
  // A list literal's words typed without blanks ("3+4") are run as the words they stand for. The
  // list's memo, once it has one, says whether it holds such words, so that a list run again is
  // not read through for them.
  const TokenList& stream = SolveHasPieces(*this, given) ? RunFormOf(*this, given, split) : given;
  plan.stream = &stream;
  // Assignment: name := value.
  const TokenPtr* words = stream.Content.data();
  for (size_t p = 0, n = stream.Content.size(); p < n; ++p) {
    if (EvalIsAssign(words[p])) {
      plan.sub.emplace(SolveAssignmentTask(stream, p));
      plan.next = SolvePlan::Next::kAwaitAll;
      return;
    }
  }

  // The head's turtle is current for the whole stream, and the previous one again afterwards.
  plan.next = SolvePlan::Next::kDone;
  if (const TokenPtr& head = StreamClassify(*this, stream.LPeek());
      head && head->Type == TokenType::FUNCTION) {
    bool negate = false;
    if (EvalKeep(SolveHead(head, turtleSwitch, plan.headSpec, negate), st)) return;
    const CommandSpec& spec = *plan.headSpec;
    if (spec.NoResolve) {
      // Held: the head may run Logo code that drops the cache entry the reference is to. The walk
      // below reads the stream's own words only; a task holds its own reference.
      const TokenPtr first = head;
      if (spec.Task) {
        // Inputs that call nothing that could wait let the work run in place, without frames.
        if (spec.Plain && !negate && EvalInputsNeverWait(*this, stream)) {
          // make on inputs its form takes: the form is kept, and runs from the start next time.
          if (kept == KeptForm::kNone && CompiledExpr::Makes(spec) &&
              SolveCompiled(stream, glob, out, &spec, st))
            return;
          TokenPtr value;
          if (CallPlainInPlace(first, spec, stream, &value, st)) {
            if (st && spec.Output && value) StreamPush(out, std::move(value));
            return;
          }
        } else if (level && !negate && kept == KeptForm::kNone && CompiledExpr::Makes(spec)) {
          // make whose value calls a procedure: a form whose call is a level of the machine.
          formLevel_ = level;
          const bool ran = SolveCompiled(stream, glob, out, &spec, st);
          formLevel_ = nullptr;
          if (ran) return;
        }
        plan.sub.emplace(SolveUnresolvedTask(first, spec, negate, stream, out));
        plan.next = SolvePlan::Next::kAwaitAll;
        return;
      }
      st = SolveUnresolved(first, spec, negate, stream, out);
      return;
    }
  }

  // The values, the first expression's on top. An empty out takes them itself and is turned over
  // (a stream that fails leaves it empty); otherwise they are made in a scratch list.
  plan.next = SolvePlan::Next::kWalk;
  // The compiled form, when it holds and its run goes through, in place of the walk.
  if (kept == KeptForm::kNone) {
    formLevel_ = level;
    const bool ran = SolveCompiled(stream, glob, out, plan.headSpec, st);
    formLevel_ = nullptr;
    if (ran) {
      plan.next = SolvePlan::Next::kDone;
      return;
    }
  }
  const bool direct = out.Content.empty();
  if (!direct) lease.emplace(*this);
  plan.whole = glob && plan.headSpec;
  if (plan.whole) return;
  // Cut into expressions by the input counts.
  if (EvalKeep(SolveCutPlan(stream, memo, lease ? lease->list : out, plan, keep), st)) {
    if (direct) out.Content.clear();
    plan.next = SolvePlan::Next::kDone;
  }
}

// One expression is the whole stream; several are walked in a task of their own, so that the
// frame every level of a recursion holds keeps none of their records. That task takes the cut
// along, as nothing runs before it starts; out of line, the cut takes no room in the frame of a
// primitive's call made in place.
[[gnu::noinline]] Status LogoDriver::SolveCutPlan(const TokenList& stream,
                                                  StreamWordsMemoSlot& memo, TokenList& vstack,
                                                  SolvePlan& plan,
                                                  std::optional<StreamExpressionSplit>* keep) {
  StreamExpressionSplit split;
  if (Status cut = StreamSplitExpressions(*this, stream, split, 0, -1, &memo); !cut) return cut;
  const size_t parts = split.bounds.size();
  if (parts <= 1) {
    plan.whole = parts == 1;
  } else if (keep) {
    keep->emplace(std::move(split));
  } else {
    plan.sub.emplace(SolveSeveralTask(stream, memo, vstack, std::move(split)));
  }
  return {};
}

EvalTask<Status> LogoDriver::SolveTask(const TokenList& given, bool glob, TokenList& out) {
  // Every local of a task takes room in its frame, which each level of a recursion holds: the
  // rare turns are taken in SolveBegin, and one status serves every step.
  SolveState s(*this);
  SolveBegin(given, glob, out, s);
  if (s.plan.next == SolvePlan::Next::kDone) co_return std::move(s.st);
  const bool direct = !s.lease;
  TokenList& vstack = direct ? out : s.lease->list;
  if (s.plan.sub) {
    co_await s.plan.sub->InPlaceInto(s.st);
    if (s.plan.next == SolvePlan::Next::kAwaitAll) co_return std::move(s.st);
    if (!s.st) co_return SolveFailed(direct, out, s.st);
  }
  if (s.plan.whole) {
    // The walk of the whole stream: one walk record in the frame, which every level of a
    // recursion holds.
    std::optional<EvalWalk> walk;
    walk.emplace(*s.plan.stream, 0, s.plan.stream->Content.size(), glob, vstack);
    walk->memo = s.memo;
    EvalGroups groups(*this, *walk);
    if (!EvalKeep(WalkRun(*walk), s.st)) groups.Run(s.st);
    while (s.st && groups.Top().pending) {
      EvalWalk& top = groups.Top();
      // The step's status goes in st, and on into the walk.
      co_await top.pending->InPlaceInto(s.st);
      if (!EvalKeep(WalkResumed(top, std::move(s.st)), s.st)) groups.Run(s.st);
    }
    if (!s.st) co_return SolveFailed(direct, out, s.st);
  }
  co_return SolveFinish(direct, out, vstack);
}

Status LogoDriver::SolveFinish(bool direct, TokenList& out, TokenList& vstack) {
  if (HaltImmediate.load(std::memory_order_relaxed)) {
    if (direct) out.Content.clear();
    return EvalHalted();
  }
  if (direct) {
    // None or one value is in order already, and its storage is left as it is.
    if (out.Content.size() < 2) return {};
    TokenPtr* values = out.Content.MutableData();
    std::reverse(values, values + out.Content.size());
    return {};
  }
  // Each value moves, as the lease is emptied next.
  const size_t n = vstack.Content.size();
  TokenPtr* values = vstack.Content.MutableData();
  for (size_t i = n; i-- > 0;) StreamPush(out, std::move(values[i]));
  return {};
}
LogoDriver::SeveralWalk::SeveralWalk(LogoDriver& d, const TokenList& stream,
                                     StreamWordsMemoSlot& memo, TokenList& vstack,
                                     StreamExpressionSplit split)
    : d_(d),
      stream_(stream),
      memo_(memo),
      vstack_(vstack),
      split_(std::move(split)),
      i_(split_.bounds.size()) {}

EvalTask<Status>* LogoDriver::SeveralWalk::Next(Status& st) {
  // Back from a wait: the walk goes on, or the part's value moves over.
  if (wait_ == Wait::kWalk) {
    wait_ = Wait::kNone;
    st = d_.WalkResumed(*walk_, std::move(st));
    if (EvalTask<Status>* t = WalkWaits(st)) return t;
    if (!WalkEnded(st)) return nullptr;
  } else if (wait_ == Wait::kPart) {
    wait_ = Wait::kNone;
    partTask_.reset();
    if (!st) return nullptr;
    if (side_->list.Size() > 0) StreamPush(vstack_, std::move(side_->list.Content.front()));
  }
  // Several expressions: the last one first; each gives its first value. A failure ends the
  // walk with st set.
  const TokenPtr* words = stream_.Content.data();
  while (i_ > 0) {
    const size_t i = --i_;
    const auto [b, e] = split_.bounds[i];
    // An expression cut again on its own is that one expression when it is one word, or when
    // it is the last one (nothing has run since the cut). Unless it starts with a primitive,
    // it is then walked where it stands, as the nested evaluation would walk its copy.
    const TokenPtr& head = StreamClassify(d_, words[b]);
    if ((e - b == 1 || i + 1 == split_.bounds.size()) &&
        !(head && head->Type == TokenType::FUNCTION)) {
      // Walked onto vstack itself when the walk cannot take a value already there as an
      // input: vstack is empty, or the one word only puts a value.
      below_ = vstack_.Content.size();
      if (e - b == 1 && head) {
        // The one word's value, put as the walk would put it; the walk too starts by testing
        // for a halt.
        if (d_.HaltImmediate.load(std::memory_order_relaxed)) {
          st = EvalHalted();
          return nullptr;
        }
        bool put = true;
        switch (head->Type) {
          case TokenType::INTEGER:
          case TokenType::NUMBER:
          case TokenType::BOOLEAN:
          case TokenType::WORD:
          case TokenType::LIST:
            StreamPush(vstack_, head);
            break;
          case TokenType::STRINGFUNC:
            StreamPush(vstack_,
                       StreamMemo::QuotedWord(d_, StreamWordsMemo(d_, stream_, memo_), b, head));
            break;
          case TokenType::VARIABLE:
            EvalKeep(d_.PushVariable(head, vstack_, StreamWordsMemo(d_, stream_, memo_), b), st);
            break;
          default:
            put = false;
            break;
        }
        if (!st) return nullptr;
        if (put) {
          if (d_.HaltImmediate.load(std::memory_order_relaxed)) {
            st = EvalHalted();
            return nullptr;
          }
          continue;
        }
      }
      // Straight onto the value stack when nothing below can be disturbed, else into a side
      // list whose last value moves over.
      direct_ = below_ == 0 || (e - b == 1 && EvalOnlyPuts(head));
      if (!direct_) {
        if (!side_) side_.emplace(d_);
        side_->list.Content.clear();
      }
      walk_.emplace(stream_, b, e, false, direct_ ? vstack_ : side_->list);
      walk_->memo = memo_;
      EvalKeep(d_.WalkRun(*walk_), st);
      if (EvalTask<Status>* t = WalkWaits(st)) return t;
      if (!WalkEnded(st)) return nullptr;
      continue;
    }
    if (!side_) side_.emplace(d_);
    if (!part_) part_.emplace(d_);
    part_->list.Content.assign(stream_.Content.begin() + static_cast<std::ptrdiff_t>(b),
                               stream_.Content.begin() + static_cast<std::ptrdiff_t>(e));
    side_->list.Content.clear();
    partTask_.emplace(d_.SolveTask(part_->list, false, side_->list));
    wait_ = Wait::kPart;
    return &*partTask_;
  }
  return nullptr;
}

EvalTask<Status>* LogoDriver::SeveralWalk::WalkWaits(const Status& st) {
  if (!st || !walk_->pending) return nullptr;
  wait_ = Wait::kWalk;
  return &*walk_->pending;
}

bool LogoDriver::SeveralWalk::WalkEnded(Status& st) {
  // Ended before the leases taken after it.
  walk_.reset();
  if (!st) return false;
  if (d_.HaltImmediate.load(std::memory_order_relaxed)) {
    st = std::unexpected(ErrHalt);
    return false;
  }
  if (direct_) {
    EvalKeepTop(vstack_.Content, below_);
  } else if (side_->list.Size() > 0) {
    StreamPush(vstack_, side_->list.Content.TakeBack());
  }
  return true;
}

EvalTask<Status> LogoDriver::SolveSeveralTask(const TokenList& stream, StreamWordsMemoSlot& memo,
                                              TokenList& vstack, StreamExpressionSplit split) {
  Status st;
  SeveralWalk several(*this, stream, memo, vstack, std::move(split));
  while (EvalTask<Status>* wait = several.Next(st)) co_await wait->InPlaceInto(st);
  co_return std::move(st);
}

Status LogoDriver::SolveNow(const TokenList& given, bool glob, TokenList& out) {
  Status kept;
  const KeptForm looked = SolveKept(given, glob, out, kept);
  if (looked == KeptForm::kRan) [[likely]]
    return kept;
  SolveState s(*this);
  keptLooked_ = looked;
  std::optional<StreamExpressionSplit> cut;
  SolveBegin(given, glob, out, s, &cut);
  auto& [st, split, turtleSwitch, lease, memo, plan] = s;
  if (plan.next == SolvePlan::Next::kDone) return st;
  const bool direct = !lease;
  TokenList& vstack = direct ? out : lease->list;
  if (plan.sub) {
    st = RunEvalTask(std::move(*plan.sub));
    if (plan.next == SolvePlan::Next::kAwaitAll) return st;
    if (!st) return SolveFailed(direct, out, st);
  }
  if (cut) {
    // Each wait of the walk runs to its end here.
    SeveralWalk several(*this, *plan.stream, memo, vstack, std::move(*cut));
    while (EvalTask<Status>* wait = several.Next(st)) st = RunEvalTask(std::move(*wait));
    if (!st) return SolveFailed(direct, out, st);
  }
  if (plan.whole) {
    EvalWalk walk(*plan.stream, 0, plan.stream->Content.size(), glob, vstack);
    walk.memo = memo;
    EvalGroups groups(*this, walk);
    if (!EvalKeep(WalkRun(walk), st)) groups.Run(st);
    while (st && groups.Top().pending) {
      EvalWalk& top = groups.Top();
      st = RunEvalTask(std::move(*top.pending));
      if (!EvalKeep(WalkResumed(top, std::move(st)), st)) groups.Run(st);
    }
    if (!st) return SolveFailed(direct, out, st);
  }
  return SolveFinish(direct, out, vstack);
}

EvalTask<Status> LogoDriver::SolveAssignmentTask(const TokenList& stream, size_t at) {
  // One status for every step: each local of a task takes room in its frame.
  Status st;
  ScratchLease left(*this), right(*this), part(*this);
  const auto p = static_cast<std::ptrdiff_t>(at);
  part.list.Content.assign(stream.Content.begin(), stream.Content.begin() + p);
  co_await SolveTask(part.list, false, left.list).Into(st);
  if (!st) co_return std::move(st);
  if (left.list.Size() != 1 || !left.list.Content[0]) co_return std::unexpected(ErrMissingVarName);
  part.list.Content.assign(stream.Content.begin() + p + 1, stream.Content.end());
  co_await SolveTask(part.list, false, right.list).Into(st);
  if (!st) co_return std::move(st);
  if (right.list.Size() != 1) co_return std::unexpected(ErrMissingValue);
  const std::string& name = left.list.Content[0]->Content;
  const TokenPtr& value = right.list.Content[0];
  const types::VarKey key(name);
  if (ReplaceVar(key, value)) co_return Status{};
  if (auto found = GetVar(key); found.Value && found.Table) {
    (void)found.Table->Set(key, value);
  } else {
    SetVar(name, value, true);
  }
  co_return Status{};
}

Status LogoDriver::SolveHead(const TokenPtr& first, StreamTurtleSwitch& turtleSwitch,
                             const CommandSpec*& spec, bool& negate) {
  // The current turtle's name as it is held; read only before the switch below changes it.
  const std::string& current = S ? S->Turtle.Text() : turtleId;
  if (!SameText(CommandContext, current)) CommandContext = current;
  const std::string& text = first->Content;
  if (first->ResolvedF && !text.starts_with('-') && !text.starts_with('@') && StreamNoColon(text)) {
    // No prefixes: the primitive runs for the current turtle as it stands.
    spec = first->ResolvedF.get();
    negate = false;
    return {};
  }
  const StreamCtx headCtx = StreamSplitCtx(*this, text);
  negate = headCtx.negate;
  if (headCtx.explicitTurtle && headCtx.turtle != current) {
    const TurtleLookup here = LookupTurtle(current);
    if (!here.Live) return Fail(std::string(kNoSuchTurtle));
    if (here.Restricted) return Fail("restricted no delegation");
    turtleSwitch.To(headCtx.turtle);
  }
  if (first->ResolvedF) {
    spec = first->ResolvedF.get();
    return {};
  }
  std::string buf;
  const auto it = CommandTable.find(StreamLower(headCtx.fname, buf, nullptr));
  if (it == CommandTable.end()) return EvalUnknown(headCtx.fname);
  spec = it->second.get();
  return {};
}

Status LogoDriver::SolveUnresolved(const TokenPtr& first, const CommandSpec& spec, bool negate,
                                   const TokenList& stream, TokenList& out) {
  TokenPtr value;
  if (Status done; !negate && StreamCallPlainWords(*this, first, spec, stream, &value, done)) {
    if (!done) return done;
    if (spec.Output && value) StreamPush(out, std::move(value));
    return {};
  }
  ScratchLease vstack(*this);
  // The words after the head, the last one at the bottom.
  for (size_t i = stream.Content.size(); i-- > 1;)
    StreamPush(vstack.list, TokenPtr(stream.Content[i]));
  TokenList ostack;
  if (auto s = CallBuiltin(first, spec, vstack.list, &ostack, true, &value); !s) return s;
  if (spec.Output && value) {
    if (negate) {
      if (auto s = StreamNegate(*this, value); !s) return s;
    }
    StreamPush(out, std::move(value));
  }
  return {};
}

EvalTask<Status> LogoDriver::SolveUnresolvedTask(TokenPtr first, const CommandSpec& spec,
                                                 bool negate, const TokenList& stream,
                                                 TokenList& out) {
  // A failure waits in callError_ for the moment it takes to pass it on: the frame keeps no
  // status.
  TokenPtr value;
  if (!negate) {
    bool taken = false;
    const bool done =
        co_await CallPlainWordsTask(first, spec, stream, &value, taken).OkOrErrorInto(callError_);
    if (taken) {
      if (!done) co_return StreamRaised(callError_);
      if (spec.Output && value) StreamPush(out, std::move(value));
      co_return Status{};
    }
  }
  ScratchLease vstack(*this);
  // The words after the head, the last one at the bottom; no operators wait.
  for (size_t i = stream.Content.size(); i-- > 1;)
    StreamPush(vstack.list, TokenPtr(stream.Content[i]));
  if (!co_await CallBuiltinTask(first, spec, vstack.list, &EvalNoOps(), true, &value)
           .OkOrErrorInto(callError_))
    co_return StreamRaised(callError_);
  if (spec.Output && value) {
    if (negate) {
      if (!StreamOkOrInto(StreamNegate(*this, value), callError_))
        co_return StreamRaised(callError_);
    }
    StreamPush(out, std::move(value));
  }
  co_return Status{};
}

namespace {

// The classified form of the word at i of a walk's stream: the resolve cache's own, or the one
// the stream's memo kept for the word when the cache's memo of recent words has let it go (a
// program of many procedures walks more words than that memo holds).
[[gnu::noinline]] const TokenPtr& WalkClassifyKept(LogoDriver& d, EvalWalk& w, size_t i) {
  const TokenPtr& t = w.expr.Content[i];
  StatementMemo* memo = StreamWordsMemo(d, w.expr, w.memo);
  if (!memo) return StreamClassifyWord(d, t);
  if (const TokenPtr* kept = memo->ClassifiedAt(i, d.resolveCache.Generation())) return *kept;
  const TokenPtr& found = StreamClassifyWord(d, t);
  if (d.resolveCache.Remembered(t.get()) == &found)
    memo->KeepClassified(i, &found, d.resolveCache.Generation());
  return found;
}

[[gnu::always_inline]] inline const TokenPtr& WalkClassify(LogoDriver& d, EvalWalk& w,
                                                           const TokenPtr& t, size_t i) {
  if (!t || t->Type != TokenType::IDENTIFIER) return t;
  if (const TokenPtr* known = d.resolveCache.Remembered(t.get())) return *known;
  return WalkClassifyKept(d, w, i);
}

// The procedure a plain word at i of a walk's stream names for the current turtle, kept on the
// stream's memo while the procedure store is not written to.
types::LogoProcPtr WalkPlainProc(LogoDriver& d, EvalWalk& w, size_t i, const std::string& text) {
  const std::string& turtle = d.S ? d.S->Turtle.Text() : d.turtleId;
  const ProcStoreMutex* mutex = d.Family->procMutex.get();
  StatementMemo* memo = mutex && d.Family->Procs ? StreamWordsMemo(d, w.expr, w.memo) : nullptr;
  if (!memo) return d.GetProcTurtle(turtle, text);
  return memo->ProcAt(d, i, turtle, mutex->Writes(), [&] { return d.GetProcTurtle(turtle, text); });
}

}  // namespace

Status LogoDriver::WalkRun(EvalWalk& w) {
  TokenList& vstack = w.vstack;
  // The words of a stream do not change while it is walked.
  const TokenPtr* const words = w.expr.Content.data();
  while (w.next > w.begin) {
    const size_t i = --w.next;
    if (HaltImmediate.load(std::memory_order_relaxed)) return EvalHalted();
    // Not read after a call: a call may drop the cache entry the reference is to.
    const TokenPtr& tok = WalkClassify(*this, w, words[i], i);
    if (!tok) {
      w.lastIsOp = false;
      continue;
    }
    const bool head = i == w.begin ? w.glob : false;
    switch (tok->Type) {
      case TokenType::INTEGER:
      case TokenType::NUMBER:
      case TokenType::BOOLEAN:
      case TokenType::WORD:
      case TokenType::LIST: {
        if (Status s = EvalFlush(*this, w.lastIsOp, *w.ops, vstack); !s) return s;
        StreamPush(vstack, tok);
        break;
      }
      case TokenType::FUNCTION: {
        const CommandSpec* spec = tok->ResolvedF.get();
        if (!spec) {
          spec = EvalFindSpec(*this, *tok);
          if (!spec) return EvalUnknownWord(*this, *tok);
        }
        const bool takes = spec->ArgCount() > 0;
        if (!takes) {
          if (Status s = EvalFlush(*this, w.lastIsOp, *w.ops, vstack); !s) return s;
        }
        if (spec->Task) [[unlikely]] {
          if (w.machine && CallsRunLevelFits(w, *tok, *spec, takes && head)) {
            // The machine runs the list as a level of its own.
            w.proc.reset();
            w.levelCall = true;
            w.levelName = tok.get();
            w.after = EvalWalk::After::kCall;
            return {};
          }
          // The walk waits, in its caller's frame, while the primitive's Logo code runs.
          w.pending.emplace(
              CallBuiltinTask(tok, *spec, vstack, takes ? w.ops : w.noOps, takes && head, nullptr));
          w.after = EvalWalk::After::kCall;
          return {};
        }
        Status s = CallBuiltin(tok, *spec, vstack, takes ? w.ops : w.noOps, takes && head, nullptr);
        if (HaltImmediate.load(std::memory_order_relaxed)) return EvalHalted();
        if (!s) return s;
        break;
      }
      case TokenType::OPERATOR:
      case TokenType::ASSIGNMENT:
      case TokenType::COMPARITOR: {
        if (!w.ostackLease) {
          w.ostackLease.emplace(*this);
          w.ops = &w.ostackLease->list;
        }
        TokenList& ostack = *w.ops;
        const int n = Precedence(tok->Content);
        while (!ostack.Content.empty()) {
          if (n >= Precedence(ostack.Peek()->Content)) break;
          const TokenPtr top = ostack.Content.TakeBack();
          if (Status s = resolveOp(top, vstack); !s) return s;
        }
        StreamPush(ostack, tok);
        w.lastIsOp = true;
        continue;
      }
      case TokenType::VARIABLE: {
        if (Status s = EvalFlush(*this, w.lastIsOp, *w.ops, vstack); !s) return s;
        if (Status s = PushVariable(tok, vstack, StreamWordsMemo(*this, w.expr, w.memo), i); !s)
          return s;
        break;
      }
      case TokenType::DYNAMICKEYWORD:
      case TokenType::DYNAMICFUNCTION:
      case TokenType::IDENTIFIER: {
        const std::string& text = tok->Content;
        const bool plain = !text.starts_with('-') && !text.starts_with('@') && StreamNoColon(text);
        // A word without prefixes names a procedure of the current turtle, as it is held.
        w.proc = plain ? WalkPlainProc(*this, w, i, text) : EvalFindProc(*this, *tok);
        if (!w.proc) return EvalUnknownWord(*this, *tok);
        const bool takes = !w.proc->Arguments.empty();
        if (!takes) {
          if (Status s = EvalFlush(*this, w.lastIsOp, *w.ops, vstack); !s) return s;
        }
        // A call of the running procedure right after the statement's head output.
        const bool outputTail = w.glob && i == w.begin + 1 && w.proc->TailOutputs && plain && S &&
                                S->ProcRef == w.proc &&
                                EvalIsOutput(*this, w.expr.Content[w.begin]);
        if (w.machine && plain) {
          // The machine runs the call as a level of its own.
          w.levelCall = true;
          w.levelTail = outputTail;
          w.levelName = tok.get();
          w.levelOps = takes ? w.ops : w.noOps;
          w.after = EvalWalk::After::kCall;
          return {};
        }
        // The walk waits, in its caller's frame, while the call runs.
        w.pending.emplace(CallUserTask(tok, w.proc, vstack, takes ? w.ops : w.noOps, outputTail));
        w.after = EvalWalk::After::kCall;
        return {};
      }
      case TokenType::STRING:
        if (Status s = EvalFlush(*this, w.lastIsOp, *w.ops, vstack); !s) return s;
        StreamPush(vstack, NewToken(TokenType::WORD, tok->Content));
        break;
      case TokenType::STRINGFUNC:
        if (Status s = EvalFlush(*this, w.lastIsOp, *w.ops, vstack); !s) return s;
        StreamPush(vstack,
                   StreamMemo::QuotedWord(*this, StreamWordsMemo(*this, w.expr, w.memo), i, tok));
        break;
      case TokenType::EXPRESSIONLIST:
      case TokenType::EVALLIST: {
        if (Status s = EvalFlush(*this, w.lastIsOp, *w.ops, vstack); !s) return s;
        if (tok->Type == TokenType::EXPRESSIONLIST) {
          // A parenthesised group gives its first value; its walk waits in this one's frame, or
          // is walked by this walk's task itself.
          static const TokenList kNone;
          if (w.inlineGroups && tok->List && EvalGroupInline(*this, *tok->List)) {
            w.inlineGroup = tok->List.get();
            return {};
          }
          w.group.emplace(*this);
          w.pending.emplace(SolveTask(tok->List ? *tok->List : kNone, true, w.group->list));
          w.after = EvalWalk::After::kGroup;
          return {};
        }
        w.pending.emplace(WalkNestedTask(tok, vstack));
        w.after = EvalWalk::After::kNested;
        return {};
      }
      case TokenType::VIRTUALFUNC:
        StreamPush(vstack, EvalVirtual(*this, *tok));
        break;
      case TokenType::RUNTIMEEXPR:
        StreamPush(vstack, tok);
        break;
      default:
        break;
    }
    w.lastIsOp = false;
  }
  while (!w.ops->Content.empty()) {
    const TokenPtr op = w.ops->Content.TakeBack();
    if (Status s = resolveOp(op, vstack); !s) return s;
  }
  return {};
}

Status LogoDriver::WalkResumed(EvalWalk& w, Status done) {
  w.pending.reset();
  w.levelCall = false;
  switch (w.after) {
    case EvalWalk::After::kCall:
      w.proc.reset();
      if (HaltImmediate.load(std::memory_order_relaxed)) return EvalHalted();
      if (!done) return done;
      break;
    case EvalWalk::After::kNested:
      if (!done) return done;
      break;
    case EvalWalk::After::kGroup:
      if (!done) {
        w.group.reset();
        return done;
      }
      // The group's list is emptied as its lease ends: its value moves.
      if (w.group->list.Size() > 0) StreamPush(w.vstack, std::move(w.group->list.Content.front()));
      w.group.reset();
      break;
  }
  w.lastIsOp = false;
  return WalkRun(w);
}

// A parenthesised expression gives its first value; an evaluated list, the list of its values.
EvalTask<Status> LogoDriver::WalkNestedTask(const TokenPtr& tok, TokenList& vstack) {
  // One status for every step: each local of a task takes room in its frame.
  Status st;
  static const TokenList kNone;
  if (tok->Type == TokenType::EXPRESSIONLIST) {
    ScratchLease values(*this);
    co_await SolveTask(tok->List ? *tok->List : kNone, true, values.list).Into(st);
    if (!st) co_return std::move(st);
    if (values.list.Size() > 0) StreamPush(vstack, values.list.Content.front());
    co_return Status{};
  }
  auto values = types::NewTokenList();
  co_await SolveTask(tok->List ? *tok->List : kNone, false, *values).Into(st);
  if (!st) co_return std::move(st);
  auto list = NewToken(TokenType::LIST, "");
  list->List = CrunchLists(values);
  StreamPush(vstack, std::move(list));
  co_return Status{};
}

Status LogoDriver::PushVariable(const TokenPtr& tok, TokenList& vstack, StatementMemo* memo,
                                size_t at) {
  std::string_view name = tok->Content;
  const bool negate = name.starts_with('-');
  if (negate) name.remove_prefix(1);
  std::optional<types::VarKey> unkept;
  const types::VarKey& key = memo ? memo->KeyAt(at, tok, name) : unkept.emplace(name);
  TokenPtr value = GetVarValue(key);
  if (!value) return Fail("no such container " + tok->Content);
  if (value->Type == TokenType::RUNTIMEEXPR) {
    ScratchLease values(*this);
    static const TokenList kNone;
    if (auto s = SolveStreamInto(value->List ? *value->List : kNone, true, values.list); !s)
      return s;
    if (values.list.Size() == 0) return {};
    value = values.list.Content.front();
  }
  if (negate) {
    if (auto s = StreamNegate(*this, value); !s) return s;
  }
  StreamPush(vstack, std::move(value));
  return {};
}

Status LogoDriver::checkOps(TokenList& vstack, TokenList& ostack, bool onlyOperators) {
  while (vstack.Size() >= 2 && ostack.Size() >= 1 &&
         (!onlyOperators || ostack.Peek()->Type == TokenType::OPERATOR)) {
    TokenPtr op = ostack.Pop();
    bool done = true;
    auto applied = resolveOp(op, vstack, &done);
    // An operator that is not implemented is reported as such; the values it took are gone.
    if (!applied) return applied;
  }
  return {};
}

bool IsHalt(const gq::Error& e) { return e.Identity == ErrHalt.Identity; }

}  // namespace gq::logo
