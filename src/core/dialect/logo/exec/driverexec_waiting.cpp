// The executor's side of the renders a thread puts off (types/turtle/render_wait.h): a statement
// made only of numbers, variables, operators and calls that read no turtle arms the thread, so that
// its motion may leave its render waiting; every other statement renders what waits before it runs.

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/logo_scope.h"
#include "core/dialect/logo/exec/statement_memo.h"
#include "core/types/turtle/render_wait.h"

namespace gq::logo {
namespace {

// Statements of a walk are short; a longer one renders what waits rather than be read through.
constexpr size_t kMaxWaitingWords = 16;

// Whether every word of the statement is a value or a call that leaves a render waiting. A word is
// read by the classification its last evaluation remembered, or else the one the cache holds for
// its text, which its evaluation takes first; a word the cache holds nothing for (the first pass
// of a loop) counts as one that may read a turtle, and leaves the answer unsettled: a later pass
// may find it classified. The cache keeps the tokens of only so many words: a program of many
// words would otherwise find most unremembered, and make the choice again at every statement.
struct WaitChoice {
  bool leaves = false;
  bool settled = true;
};

// Out of line: a kept choice is the common case, and its path stays short.
[[gnu::noinline]] WaitChoice LeavesRenderWaiting(const ResolveCache& cache,
                                                 const types::TokenList& stmt) {
  const size_t n = stmt.Content.size();
  if (n == 0 || n > kMaxWaitingWords) return {};
  for (size_t i = 0; i < n; ++i) {
    const types::Token* t = stmt.Content[i].get();
    if (!t) return {};
    switch (t->Type) {
      case types::TokenType::INTEGER:
      case types::TokenType::NUMBER:
      case types::TokenType::OPERATOR:
      case types::TokenType::VARIABLE:
        if (i == 0) return {};
        break;
      case types::TokenType::IDENTIFIER: {
        const types::TokenPtr* known = cache.Remembered(t);
        if (!known) {
          const auto hit = cache.find(t->Content);
          if (hit == cache.end()) return {false, false};
          known = &hit->second;
        }
        if (!*known || !(*known)->ResolvedF || !(*known)->ResolvedF->LeavesRenderWaiting) return {};
        break;
      }
      default:
        return {};
    }
  }
  return {true, true};
}

// The choice for the statement: kept on its memo once settled, for the resolve generation the
// classifications it read belong to.
bool StatementLeavesRenderWaiting(const LogoDriver& d, const types::TokenList& stmt) {
  StatementMemo* memo = StatementMemo::Peek(d, stmt);
  const uint64_t generation = d.resolveCache.Generation();
  if (memo) {
    if (const int kept = memo->RenderWait(generation); kept >= 0) [[likely]]
      return kept != 0;
  }
  const WaitChoice choice = LeavesRenderWaiting(d.resolveCache, stmt);
  if (memo && choice.settled) memo->KeepRenderWait(choice.leaves, generation);
  return choice.leaves;
}

}  // namespace

void LogoDriver::StmtRenderWait(const types::TokenListPtr& stmt) {
  // A paced, traced or stepped statement shows every command as it runs.
  const bool armed = SleepInterval <= std::chrono::nanoseconds::zero() &&
                     !(S ? S->Debug || S->StepExec : Debug) && stmt &&
                     StatementLeavesRenderWaiting(*this, *stmt);
  if (armed) {
    types::ArmRenderWait(true);
  } else {
    types::EndRenderWait();
  }
}

}  // namespace gq::logo
