// The executor's side of the renders a thread puts off (types/turtle/render_wait.h): a statement
// made only of numbers, variables, operators and calls that read no turtle arms the thread, so that
// its motion may leave its render waiting; every other statement renders what waits before it runs.

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/logo_scope.h"
#include "core/types/turtle/render_wait.h"

namespace gq::logo {
namespace {

// Statements of a walk are short; a longer one renders what waits rather than be read through.
constexpr size_t kMaxWaitingWords = 16;

// Whether every word of the statement is a value or a call that leaves a render waiting. A word is
// read by the classification its last evaluation remembered; a word not remembered there (the
// first pass of a loop) counts as one that may read a turtle.
bool LeavesRenderWaiting(const ResolveCache& cache, const types::TokenList& stmt) {
  const size_t n = stmt.Content.size();
  if (n == 0 || n > kMaxWaitingWords) return false;
  for (size_t i = 0; i < n; ++i) {
    const types::Token* t = stmt.Content[i].get();
    if (!t) return false;
    switch (t->Type) {
      case types::TokenType::INTEGER:
      case types::TokenType::NUMBER:
      case types::TokenType::OPERATOR:
      case types::TokenType::VARIABLE:
        if (i == 0) return false;
        break;
      case types::TokenType::IDENTIFIER: {
        const types::TokenPtr* known = cache.Remembered(t);
        if (!known || !*known || !(*known)->ResolvedF || !(*known)->ResolvedF->LeavesRenderWaiting)
          return false;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

void LogoDriver::StmtRenderWait(const types::TokenListPtr& stmt) {
  // A paced, traced or stepped statement shows every command as it runs.
  const bool armed = SleepInterval <= std::chrono::nanoseconds::zero() &&
                     !(S ? S->Debug || S->StepExec : Debug) && stmt &&
                     LeavesRenderWaiting(resolveCache, *stmt);
  if (armed) {
    types::ArmRenderWait(true);
  } else {
    types::EndRenderWait();
  }
}

}  // namespace gq::logo
