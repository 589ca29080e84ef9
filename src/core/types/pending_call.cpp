#include "core/types/pending_call.h"

#include <algorithm>
#include <mutex>
#include <string_view>

#include "core/decimal/decimal.h"
#include "core/types/token.h"
#include "core/types/token_list.h"

namespace gq::types {

// Either a list made already, or (a Kept form) the name's token and its one input's value, the
// list being made from them on the first read.
struct CmdContext::Form {
  // One input kept as its value: a token of this kind and text, its fields those of a copy.
  struct Value {
    TokenType Type = TokenType::INTEGER;
    bool NumericCached = false;
    double NumericCache = 0;
    std::string Text;
    decimal::Decimal FloatVal;
  };

  mutable std::once_flag made;
  mutable std::shared_ptr<TokenList> list;
  TokenPtr head;  // set in a Kept form only

  const std::shared_ptr<TokenList>& Made() const;
};

// A form that keeps its one input's value.
struct Kept : CmdContext::Form {
  Value value;
};

const std::shared_ptr<TokenList>& CmdContext::Form::Made() const {
  if (head) {
    std::call_once(made, [this] {
      auto l = NewTokenList();
      l->Content.reserve(2);
      l->Push(head);
      const Value& value = static_cast<const Kept*>(this)->value;
      TokenPtr t = NewToken(value.Type, value.Text);
      t->FloatVal = value.FloatVal;
      t->NumericCached = value.NumericCached;
      t->NumericCache = value.NumericCache;
      l->Push(std::move(t));
      list = std::move(l);
    });
  }
  return list;
}

CmdContext::CmdContext(std::shared_ptr<TokenList> list) {
  if (!list) return;
  auto form = std::make_shared<Form>();
  form->list = std::move(list);
  form_ = std::move(form);
}

const std::shared_ptr<TokenList>& CmdContext::List() const {
  static const std::shared_ptr<TokenList> kNone;
  return form_ ? form_->Made() : kNone;
}

namespace {

struct PendingCall {
  bool set = false;
  std::string turtle;
  std::string name;
  const TokenList* inputs = nullptr;
  CmdContext built;
};

thread_local PendingCall tPending;

// Contexts built lately on this thread. A loop records the same few statements over and over;
// a call whose name and plain inputs match one of these shares its list instead of building
// another (a context is never changed once built, and one call's commands already share theirs).
// They are kept most recently used first, so that a statement that recurs stays while calls whose
// inputs differ each time (`rt repcount`) pass through the back.
// Each list is kept with a digest of its name and of its inputs' kinds and texts, so that a
// search compares lists only where the digests agree.
struct RecentContexts {
  static constexpr size_t kSize = 8;
  CmdContext lists[kSize];
  uint64_t names[kSize] = {};
  uint64_t calls[kSize] = {};

  // Moves entry i to the front.
  void Raise(size_t i) {
    if (i == 0) return;
    std::rotate(lists, lists + i, lists + i + 1);
    std::rotate(names, names + i, names + i + 1);
    std::rotate(calls, calls + i, calls + i + 1);
  }
  // Puts a list at the front; the least recently used one drops out.
  void Add(CmdContext list, uint64_t name, uint64_t call) {
    std::move_backward(lists, lists + kSize - 1, lists + kSize);
    std::move_backward(names, names + kSize - 1, names + kSize);
    std::move_backward(calls, calls + kSize - 1, calls + kSize);
    lists[0] = std::move(list);
    names[0] = name;
    calls[0] = call;
  }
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

// Sizes and first bytes first: most texts that differ differ there, and need no comparison call.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return a[0] == b[0] && a.substr(1) == b.substr(1);
}

// A number input that a context can keep as its value alone: a copy of it is a token of its kind
// and text with its value and no other field.
bool KeptAsValue(const TokenPtr& t) {
  return t && (t->Type == TokenType::INTEGER || t->Type == TokenType::NUMBER) && !t->List &&
         !t->Content.empty() && !t->Hidden && !t->IsPropList && !t->Executable && !t->HasPieces &&
         !t->ResolvedF && t->WSPrefix().empty() && t->WSSuffix().empty() && t->Offset() == 0 &&
         !t->ResolvedP() && !t->TableRef() && !t->TableData();
}

const TokenPtr& HeadOf(const CmdContext& c) {
  const CmdContext::Form* f = c.form();
  if (f->head) return f->head;
  return c->Content[0];
}

bool SameContext(const CmdContext& c, std::string_view name, const TokenList* inputs) {
  const size_t n = inputs ? inputs->Content.size() : 0;
  const CmdContext::Form* f = c.form();
  if (f->head) {
    if (n != 1 || !SameText(f->head->Content, name)) return false;
    const TokenPtr& b = inputs->Content[0];
    const auto& value = static_cast<const Kept*>(f)->value;
    return KeptAsValue(b) && b->Type == value.Type && SameText(value.Text, b->Content);
  }
  const TokenList& list = *f->list;
  if (list.Content.size() != n + 1) return false;
  const TokenPtr& head = list.Content[0];
  if (!head || !SameText(head->Content, name)) return false;
  for (size_t i = 0; i < n; ++i) {
    const TokenPtr& a = list.Content[i + 1];
    const TokenPtr& b = inputs->Content[i];
    if (!Plain(b) || !a || a->Type != b->Type || !SameText(a->Content, b->Content) ||
        a->Hidden != b->Hidden || a->WSPrefix() != b->WSPrefix() || a->WSSuffix() != b->WSSuffix())
      return false;
  }
  return true;
}

uint64_t Mix(uint64_t h, uint64_t v) { return (h ^ v) * 0x100000001b3ull + (h >> 29); }

uint64_t TextDigest(std::string_view text) { return std::hash<std::string_view>{}(text); }

// Agrees for every two calls SameContext takes as one.
uint64_t CallDigest(uint64_t name, const TokenList* inputs) {
  uint64_t h = name;
  if (!inputs) return h;
  for (const auto& v : inputs->Content) {
    h = Mix(h, static_cast<uint64_t>(v->Type) * 2 + (v->Hidden ? 1 : 0));
    h = Mix(h, TextDigest(v->Content));
    if (!v->WSPrefix().empty()) h = Mix(h, TextDigest(v->WSPrefix()));
    if (!v->WSSuffix().empty()) h = Mix(h, TextDigest(v->WSSuffix()) + 1);
  }
  return h;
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
  p.built = nullptr;
}

void ClearThreadPendingCall() {
  PendingCall& p = tPending;
  if (!p.set) return;
  p.set = false;
  p.inputs = nullptr;
  p.built = nullptr;
}

CmdContext ThreadPendingContext(const std::string& turtle) {
  PendingCall& p = tPending;
  if (!p.set || p.turtle != turtle) return nullptr;
  // The name token of a recent context of the same call, shared as the lists are.
  TokenPtr head;
  const bool plain = !p.built && AllPlain(p.inputs);
  uint64_t nameDigest = 0, callDigest = 0;
  if (plain) {
    // A loop of a few statements finds its own among the first: those are compared outright.
    constexpr size_t kNear = 2;
    for (size_t i = 0; i < kNear; ++i) {
      const auto& recent = tRecent.lists[i];
      if (recent && SameContext(recent, p.name, p.inputs)) {
        p.built = recent;
        tRecent.Raise(i);
        return p.built;
      }
    }
    nameDigest = TextDigest(p.name);
    callDigest = CallDigest(nameDigest, p.inputs);
    for (size_t i = 0; i < RecentContexts::kSize; ++i) {
      const auto& recent = tRecent.lists[i];
      if (!recent) continue;
      if (i >= kNear && tRecent.calls[i] == callDigest && SameContext(recent, p.name, p.inputs)) {
        p.built = recent;
        tRecent.Raise(i);
        return p.built;
      }
      if (head || tRecent.names[i] != nameDigest) continue;
      const TokenPtr& name = HeadOf(recent);
      if (name && name->Type == TokenType::IDENTIFIER && SameText(name->Content, p.name))
        head = name;
    }
  }
  if (!p.built) {
    if (!head) head = NewToken(TokenType::IDENTIFIER, p.name);
    if (p.inputs && p.inputs->Content.size() == 1 && KeptAsValue(p.inputs->Content[0])) {
      const Token& v = *p.inputs->Content[0];
      auto form = std::make_shared<Kept>();
      form->head = std::move(head);
      form->value.Type = v.Type;
      form->value.NumericCached = v.NumericCached;
      form->value.NumericCache = v.NumericCache;
      form->value.Text.assign(v.Content.data(), v.Content.size());
      form->value.FloatVal = v.FloatVal;
      p.built = CmdContext(std::shared_ptr<const CmdContext::Form>(std::move(form)));
    } else {
      auto list = NewTokenList();
      list->Content.reserve(1 + (p.inputs ? p.inputs->Content.size() : 0));
      list->Push(std::move(head));
      if (p.inputs) {
        for (const auto& v : p.inputs->Content) list->Push(v ? Copy(v) : v);
      }
      p.built = CmdContext(std::move(list));
    }
    if (plain) tRecent.Add(p.built, nameDigest, callDigest);
  }
  return p.built;
}

}  // namespace gq::types
