// The executor's side of the renders a thread puts off (types/turtle/render_wait.h): a statement
// made only of numbers, variables, operators and calls that read no turtle arms the thread, so that
// its motion may leave its render waiting; a statement headed by a procedure's call whose inputs
// are such leaves what waits to the procedure's own statements; every other statement renders what
// waits before it runs, and so does a call's return into it.

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/driverstream_internal.h"
#include "core/dialect/logo/exec/logo_scope.h"
#include "core/dialect/logo/exec/statement_memo.h"
#include "core/types/turtle/render_wait.h"

namespace gq::logo {
namespace {

// Statements of a walk are short; a longer one renders what waits rather than be read through.
constexpr size_t kMaxWaitingWords = 16;

enum Choice : int {
  kRenders = kRenderWaitRenders,
  kArmed = kRenderWaitArmed,
  kCall = kRenderWaitCall,
};

// The choice for the statement's words. A word is read by the classification its last evaluation
// remembered, or else the one the cache holds for its text, which its evaluation takes first; a
// word the cache holds nothing for (the first pass of a loop) counts as one that may read a
// turtle, and leaves the answer unsettled: a later pass may find it classified. The cache keeps
// the tokens of only so many words: a program of many words would otherwise find most
// unremembered, and make the choice again at every statement.
struct WaitChoice {
  Choice choice = kRenders;
  bool holdsText = false;
  bool settled = true;
};

// Whether the word names a procedure of the current turtle as it stands: no turtle, no negation,
// no built-in mark, each of which takes another way to the call.
bool PlainProcedureWord(const types::Token& word, const types::Token& known) {
  if (known.Type != types::TokenType::DYNAMICKEYWORD &&
      known.Type != types::TokenType::DYNAMICFUNCTION)
    return false;
  const std::string& text = word.Content;
  return !text.empty() && text[0] != '-' && text[0] != '@' && text.find(':') == std::string::npos;
}

// The classification of a word of the statement: null when the cache holds none for it.
const types::TokenPtr* KnownWord(const ResolveCache& cache, const types::Token* t) {
  if (const types::TokenPtr* known = cache.Remembered(t)) return known;
  const auto hit = cache.find(t->Content);
  return hit == cache.end() ? nullptr : &hit->second;
}

// The walk of a statement's words for a choice: value for each word that stands for a value,
// known for each the cache classifies, either false to refuse the statement. A word the cache
// holds nothing for leaves the walk unsettled.
enum class Walked { kAll, kRefused, kUnsettled };
template <class Value, class Known>
Walked WalkWords(const ResolveCache& cache, const types::TokenList& stmt, size_t least,
                 Value&& value, Known&& known) {
  const size_t n = stmt.Content.size();
  if (n < least || n > kMaxWaitingWords) return Walked::kRefused;
  for (size_t i = 0; i < n; ++i) {
    const types::Token* t = stmt.Content[i].get();
    if (!t) return Walked::kRefused;
    if (t->Type != types::TokenType::IDENTIFIER) {
      if (!value(*t, i)) return Walked::kRefused;
      continue;
    }
    const types::TokenPtr* word = KnownWord(cache, t);
    if (!word) return Walked::kUnsettled;
    if (!*word || !known(*t, **word, i)) return Walked::kRefused;
  }
  return Walked::kAll;
}

WaitChoice RenderChoiceOfWords(const ResolveCache& cache, const types::TokenList& stmt) {
  Choice choice = kArmed;
  const Walked walked = WalkWords(
      cache, stmt, 1,
      [](const types::Token& t, size_t i) {
        switch (t.Type) {
          case types::TokenType::INTEGER:
          case types::TokenType::NUMBER:
          case types::TokenType::OPERATOR:
          case types::TokenType::VARIABLE:
            return i > 0;
          default:
            return false;
        }
      },
      [&](const types::Token& t, const types::Token& known, size_t i) {
        // Only the head may be a call of a procedure: the statement has nothing left to do
        // once it returns.
        if (i == 0 && PlainProcedureWord(t, known)) {
          choice = kCall;
          return true;
        }
        return known.ResolvedF && known.ResolvedF->LeavesRenderWaiting;
      });
  if (walked == Walked::kUnsettled) return {kRenders, false, false};
  return walked == Walked::kAll ? WaitChoice{choice, false, true} : WaitChoice{};
}

// Whether the statement's text may be held: a print of values, variables, operators and calls of
// reporters that neither run Logo code nor touch the screen, the input or the time. Settled as
// the render choice is.
WaitChoice TextChoiceOfWords(const ResolveCache& cache, const types::TokenList& stmt) {
  const Walked walked = WalkWords(
      cache, stmt, 2,
      [](const types::Token& t, size_t i) {
        switch (t.Type) {
          case types::TokenType::INTEGER:
          case types::TokenType::NUMBER:
          case types::TokenType::OPERATOR:
          case types::TokenType::COMPARITOR:
          case types::TokenType::VARIABLE:
          case types::TokenType::STRING:
          case types::TokenType::WORD:
            return i > 0;
          case types::TokenType::LIST:
            return i > 0 && !t.Executable;
          default:
            return false;
        }
      },
      [](const types::Token&, const types::Token& known, size_t i) {
        // The head prints: any other is a reporter.
        return known.ResolvedF && known.ResolvedF->KeepsHeldText &&
               (i == 0) != known.ResolvedF->Output;
      });
  return {kRenders, walked == Walked::kAll, walked != Walked::kUnsettled};
}

// Out of line: a kept choice is the common case, and its path stays short.
[[gnu::noinline]] WaitChoice ChoiceOfWords(const ResolveCache& cache,
                                           const types::TokenList& stmt) {
  WaitChoice render = RenderChoiceOfWords(cache, stmt);
  const WaitChoice text = TextChoiceOfWords(cache, stmt);
  render.holdsText = text.holdsText;
  render.settled = render.settled && text.settled;
  return render;
}

// The choice for the statement: kept on its memo once settled, for the resolve generation the
// classifications it read belong to.
[[gnu::always_inline]] inline WaitChoice StatementChoiceIn(const LogoDriver& d, StatementMemo* memo,
                                                           const types::TokenList& stmt) {
  const uint64_t generation = d.resolveCache.Generation();
  if (memo) {
    if (const int kept = memo->RenderWait(generation); kept >= 0) [[likely]]
      return {static_cast<Choice>(kept), memo->HoldsText(), true};
  }
  const WaitChoice found = ChoiceOfWords(d.resolveCache, stmt);
  if (memo && found.settled) memo->KeepRenderWait(found.choice, found.holdsText, generation);
  return found;
}

[[gnu::always_inline]] inline Choice StatementChoice(const LogoDriver& d,
                                                     const types::TokenList& stmt) {
  return StatementChoiceIn(d, StatementMemo::Peek(d, stmt), stmt).choice;
}

// A paced, traced or stepped statement shows every command as it runs.
[[gnu::always_inline]] inline bool ShowsEveryCommand(const LogoDriver& d) {
  return d.SleepInterval > std::chrono::nanoseconds::zero() ||
         (d.S ? d.S->Debug || d.S->StepExec : d.Debug);
}

// Arms the thread for an armed statement; any other renders what waits, or, for a call, counts
// it as one that waits on.
[[gnu::always_inline]] inline void ApplyChoice(Choice choice) {
  types::ArmRenderWait(choice == kArmed);
  if (choice != kArmed && types::RenderWaiting()) {
    if (choice == kCall) {
      types::CountWaitingCall();
    } else {
      types::FlushWaitingRender();
    }
  }
}

}  // namespace

void LogoDriver::StmtRenderWait(const types::TokenListPtr& stmt) {
  const WaitChoice choice =
      !stmt || ShowsEveryCommand(*this)
          ? WaitChoice{}
          : StatementChoiceIn(*this, StatementMemo::Peek(*this, *stmt), *stmt);
  ApplyChoice(choice.choice);
  HoldText(choice.holdsText);
}

const StatementMemo* LogoDriver::StmtRenderWaitPlain(const types::TokenList& stmt) {
  StatementMemo* memo = StatementMemo::Peek(*this, stmt);
  const WaitChoice choice = StatementChoiceIn(*this, memo, stmt);
  ApplyChoice(choice.choice);
  HoldText(choice.holdsText);
  return memo;
}

void LogoDriver::CallReturnRenderWait(size_t base) {
  // The level the call returns into, when it is a run's or a call's statement; any other (an
  // expression's walk, or a caller outside this machine) may read a turtle after the call.
  if (machineLive_ > base) {
    const MachineLevel& l = MachineTop();
    if (!l.walkOnly && l.c.stmt && !ShowsEveryCommand(*this) &&
        StatementChoice(*this, *l.c.stmt) == kCall) {
      types::ArmRenderWait(false);
      return;
    }
  }
  types::EndRenderWait();
}

}  // namespace gq::logo
