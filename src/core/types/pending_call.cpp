#include "core/types/pending_call.h"

#include "core/types/token.h"
#include "core/types/token_list.h"

namespace gq::types {
namespace {

struct PendingCall {
  bool set = false;
  std::string turtle;
  std::string name;
  const TokenList* inputs = nullptr;
  std::shared_ptr<TokenList> built;
};

thread_local PendingCall tPending;

}  // namespace

void SetThreadPendingCall(std::string_view turtle, std::string_view name, const TokenList* inputs) {
  PendingCall& p = tPending;
  p.set = true;
  p.turtle.assign(turtle);
  p.name.assign(name);
  p.inputs = inputs;
  p.built.reset();
}

void ClearThreadPendingCall() {
  PendingCall& p = tPending;
  if (!p.set) return;
  p.set = false;
  p.inputs = nullptr;
  p.built.reset();
}

std::shared_ptr<TokenList> ThreadPendingContext(const std::string& turtle) {
  PendingCall& p = tPending;
  if (!p.set || p.turtle != turtle) return nullptr;
  if (!p.built) {
    auto list = std::make_shared<TokenList>();
    list->Push(NewToken(TokenType::IDENTIFIER, p.name));
    if (p.inputs) {
      for (const auto& v : p.inputs->Content) list->Push(v ? Copy(v) : v);
    }
    p.built = std::move(list);
  }
  return p.built;
}

}  // namespace gq::types
