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

// Contexts built lately on this thread. A loop records the same few statements over and over;
// a call whose name and plain inputs match one of these shares its list instead of building
// another (a context is never changed once built, and one call's commands already share theirs).
struct RecentContexts {
  static constexpr size_t kSize = 8;
  std::shared_ptr<TokenList> lists[kSize];
  size_t next = 0;
};

thread_local RecentContexts tRecent;

// An input that can be matched by its kind and text alone.
bool Plain(const TokenPtr& t) {
  if (!t) return false;
  switch (t->Type) {
    case TokenType::INTEGER:
    case TokenType::NUMBER:
      // A value too long to write has no text to match by.
      return !t->List && !t->Content.empty();
    case TokenType::WORD:
    case TokenType::STRING:
    case TokenType::BOOLEAN:
      return !t->List;
    default:
      return false;
  }
}

bool SameContext(const TokenList& list, std::string_view name, const TokenList* inputs) {
  const size_t n = inputs ? inputs->Content.size() : 0;
  if (list.Content.size() != n + 1) return false;
  const TokenPtr& head = list.Content[0];
  if (!head || head->Content != name) return false;
  for (size_t i = 0; i < n; ++i) {
    const TokenPtr& a = list.Content[i + 1];
    const TokenPtr& b = inputs->Content[i];
    if (!Plain(b) || !a || a->Type != b->Type || a->Content != b->Content ||
        a->Hidden != b->Hidden || a->WSPrefix() != b->WSPrefix() || a->WSSuffix() != b->WSSuffix())
      return false;
  }
  return true;
}

bool AllPlain(const TokenList* inputs) {
  if (!inputs) return true;
  for (const auto& v : inputs->Content) {
    if (!Plain(v)) return false;
  }
  return true;
}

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
  if (!p.built && AllPlain(p.inputs)) {
    for (const auto& recent : tRecent.lists) {
      if (recent && SameContext(*recent, p.name, p.inputs)) {
        p.built = recent;
        return p.built;
      }
    }
  }
  if (!p.built) {
    auto list = std::make_shared<TokenList>();
    list->Content.reserve(1 + (p.inputs ? p.inputs->Content.size() : 0));
    list->Push(NewToken(TokenType::IDENTIFIER, p.name));
    if (p.inputs) {
      for (const auto& v : p.inputs->Content) list->Push(v ? Copy(v) : v);
    }
    p.built = std::move(list);
    if (AllPlain(p.inputs)) {
      tRecent.lists[tRecent.next] = p.built;
      tRecent.next = (tRecent.next + 1) % RecentContexts::kSize;
    }
  }
  return p.built;
}

}  // namespace gq::types
