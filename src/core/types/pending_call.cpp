#include "core/types/pending_call.h"

#include <algorithm>
#include <string_view>

#include "core/decimal/decimal.h"
#include "core/types/token.h"
#include "core/types/token_list.h"

namespace gq::types {

namespace {

enum FormKind : uint8_t { kListForm = 0, kKeptForm = 1 };

// A list made already.
struct ListForm : CmdContext::Form {
  std::shared_ptr<TokenList> list;
};

// The name's token and its one input's value, the list being made from them on the first read.
// The input's text sits in the record when short; its exact value is kept only when reading the
// text back would not give it, so that a turn of a long walk is one small record.
struct Kept : CmdContext::Form {
  static constexpr uint8_t kLongText = 0xff;
  static constexpr size_t kInline = 15;

  uint8_t type = 0;  // the input's TokenType
  bool numericCached = false;
  uint8_t textSize = 0;  // kLongText: the text is longText
  union {
    char text[kInline];
    std::string* longText;
  };
  mutable std::atomic<std::shared_ptr<TokenList>*> made{nullptr};
  TokenPtr head;
  double numericCache = 0;
  std::unique_ptr<decimal::Decimal> exact;  // set when the text does not read back as the value

  Kept() {}
  Kept(const Kept&) = delete;
  Kept& operator=(const Kept&) = delete;
  ~Kept() {
    if (textSize == kLongText) delete longText;
    delete made.load(std::memory_order_acquire);
  }

  void SetText(std::string_view s) {
    if (s.size() <= kInline) {
      textSize = static_cast<uint8_t>(s.size());
      std::copy(s.begin(), s.end(), text);
    } else {
      textSize = kLongText;
      longText = new std::string(s);
    }
  }
  std::string_view Text() const {
    return textSize == kLongText ? std::string_view(*longText) : std::string_view(text, textSize);
  }
  TokenType Type() const { return static_cast<TokenType>(type); }

  const std::shared_ptr<TokenList>& Made() const;
};

const std::shared_ptr<TokenList>& Kept::Made() const {
  if (auto* m = made.load(std::memory_order_acquire)) return *m;
  auto l = NewTokenList();
  l->Content.reserve(2);
  l->Push(head);
  TokenPtr t = NewToken(Type(), Text());
  if (exact) {
    t->FloatVal = *exact;
  } else if (auto parsed = decimal::Decimal::Parse(Text())) {
    t->FloatVal = *parsed;
  }
  t->NumericCached = numericCached;
  t->NumericCache = numericCache;
  l->Push(std::move(t));
  auto* fresh = new std::shared_ptr<TokenList>(std::move(l));
  std::shared_ptr<TokenList>* expected = nullptr;
  // Two first readers may race: the one that comes second takes the list of the first.
  if (!made.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) {
    delete fresh;
    return *expected;
  }
  return *fresh;
}

const Kept* AsKept(const CmdContext::Form* f) {
  return f && f->kind == kKeptForm ? static_cast<const Kept*>(f) : nullptr;
}

}  // namespace

void CmdContext::Destroy(const Form* f) noexcept {
  if (f->kind == kKeptForm) {
    delete static_cast<const Kept*>(f);
  } else {
    delete static_cast<const ListForm*>(f);
  }
}

CmdContext::CmdContext(std::shared_ptr<TokenList> list) {
  if (!list) return;
  auto* form = new ListForm;
  form->kind = kListForm;
  form->list = std::move(list);
  form_ = form;
}

const std::shared_ptr<TokenList>& CmdContext::List() const {
  static const std::shared_ptr<TokenList> kNone;
  if (!form_) return kNone;
  if (const Kept* k = AsKept(form_)) return k->Made();
  return static_cast<const ListForm*>(form_)->list;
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
  if (const Kept* k = AsKept(c.form())) return k->head;
  return c->Content[0];
}

bool SameContext(const CmdContext& c, std::string_view name, const TokenList* inputs) {
  const size_t n = inputs ? inputs->Content.size() : 0;
  if (const Kept* k = AsKept(c.form())) {
    if (n != 1 || !SameText(k->head->Content, name)) return false;
    const TokenPtr& b = inputs->Content[0];
    return KeptAsValue(b) && b->Type == k->Type() && SameText(k->Text(), b->Content);
  }
  const TokenList& list = *static_cast<const ListForm*>(c.form())->list;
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
      auto* form = new Kept;
      form->kind = kKeptForm;
      form->head = std::move(head);
      form->type = static_cast<uint8_t>(v.Type);
      form->numericCached = v.NumericCached;
      form->numericCache = v.NumericCache;
      const std::string_view text(v.Content.data(), v.Content.size());
      form->SetText(text);
      const auto parsed = decimal::Decimal::Parse(text);
      if (!parsed || !(*parsed == v.FloatVal))
        form->exact = std::make_unique<decimal::Decimal>(v.FloatVal);
      p.built = CmdContext(form);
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
