#include "core/types/pending_call.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "core/decimal/decimal.h"
#include "core/types/made_once.h"
#include "core/types/record_pool.h"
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
// The input's text sits in the record when short, and the name's token is one kept for every
// statement of that name; a long text, an exact value that the text would not read back as, or
// a name past the kept ones go to a side record. A turn of a long walk is then 48 bytes.
struct Kept : CmdContext::Form {
  static constexpr uint8_t kSide = 0xff;
  static constexpr size_t kInline = 15;

  struct Side {
    std::string text;
    std::optional<decimal::Decimal> exact;  // set when the text does not read back as the value
    TokenPtr head;                          // set when the name's token is not a kept one
  };

  uint8_t type = 0;  // the input's TokenType
  bool numericCached = false;
  uint8_t textSize = 0;  // kSide: the text and the rest are in side
  union {
    char text[kInline];
    Side* side;
  };
  mutable std::atomic<std::shared_ptr<TokenList>*> made{nullptr};
  const TokenPtr* head = nullptr;  // a kept name token, or side->head
  double numericCache = 0;

  Kept() {}
  // One is made per turn of a long walk: they come from a pool of their size, with no
  // allocator header each.
  static void* operator new(size_t size) {
    if (size != sizeof(Kept)) return ::operator new(size);
    return Pool().Take();
  }
  static void operator delete(void* p, size_t size) noexcept {
    if (size != sizeof(Kept)) return ::operator delete(p);
    Pool().Give(p);
  }
  Kept(const Kept&) = delete;
  Kept& operator=(const Kept&) = delete;
  ~Kept() {
    if (textSize == kSide) delete side;
    delete made.load(std::memory_order_acquire);
  }

  // The text, the exact value when the text does not read back as it, and the name's token
  // unless it is a kept one.
  void Set(std::string_view s, const decimal::Decimal* exact, const TokenPtr* kept, TokenPtr name) {
    if (s.size() <= kInline && !exact && kept) {
      textSize = static_cast<uint8_t>(s.size());
      std::copy(s.begin(), s.end(), text);
      head = kept;
      return;
    }
    textSize = kSide;
    side = new Side{std::string(s), exact ? std::optional(*exact) : std::nullopt,
                    kept ? nullptr : std::move(name)};
    head = kept ? kept : &side->head;
  }
  std::string_view Text() const {
    return textSize == kSide ? std::string_view(side->text) : std::string_view(text, textSize);
  }
  const decimal::Decimal* Exact() const {
    return textSize == kSide && side->exact ? &*side->exact : nullptr;
  }
  TokenType Type() const { return static_cast<TokenType>(type); }

  const std::shared_ptr<TokenList>& Made() const;

 private:
  static RecordPool& Pool() {
    static RecordPool& pool = PoolFor(sizeof(Kept), alignof(Kept));
    return pool;
  }
};

static_assert(sizeof(Kept) <= 48, "a kept turn stays a small record");

const std::shared_ptr<TokenList>& Kept::Made() const {
  if (auto* m = made.load(std::memory_order_acquire)) return *m;
  auto l = NewTokenList();
  l->Content.reserve(2);
  l->Push(*head);
  TokenPtr t = NewToken(Type(), Text());
  if (const decimal::Decimal* exact = Exact()) {
    t->FloatVal = *exact;
  } else if (auto parsed = decimal::Decimal::Parse(Text())) {
    t->FloatVal = *parsed;
  }
  t->NumericCached = numericCached;
  t->NumericCache = numericCache;
  l->Push(std::move(t));
  // Two first readers may race: the one that comes second takes the list of the first.
  return MadeOnce(made, [&] { return new std::shared_ptr<TokenList>(std::move(l)); });
}

// The name tokens kept for the life of the program, one per name, so that a kept statement points
// at its name's token instead of holding a count of it. Names are those of the primitives that
// record (and the spellings they were typed in); past kMaxNames a name is not kept.
class KeptNames {
 public:
  static constexpr size_t kMaxNames = 4096;

  // The kept token of the name, or null when the table is full. The token is `made` when given
  // and the name is new.
  const TokenPtr* Find(std::string_view name, const TokenPtr& made) {
    std::lock_guard lock(mu_);
    auto it = names_.find(name);
    if (it != names_.end()) return &it->second;
    if (names_.size() >= kMaxNames) return nullptr;
    TokenPtr t = made && made->Type == TokenType::IDENTIFIER && made->Content == name
                     ? made
                     : NewToken(TokenType::IDENTIFIER, name);
    return &names_.emplace(std::string(name), std::move(t)).first->second;
  }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::mutex mu_;
  std::unordered_map<std::string, TokenPtr, Hash, std::equal_to<>> names_;
};

// The table outlives every statement that points into it: it is never destroyed.
KeptNames& Names() {
  static KeptNames* names = new KeptNames;
  return *names;
}

// The kept token of the name, remembered per thread for the name asked last.
const TokenPtr* KeptName(std::string_view name, const TokenPtr& made) {
  thread_local std::string lastName;
  thread_local const TokenPtr* last = nullptr;
  if (last && lastName == name) return last;
  const TokenPtr* found = Names().Find(name, made);
  if (found) {
    lastName.assign(name);
    last = found;
  }
  return found;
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
  if (const Kept* k = AsKept(c.form())) return *k->head;
  return c->Content[0];
}

bool SameContext(const CmdContext& c, std::string_view name, const TokenList* inputs) {
  const size_t n = inputs ? inputs->Content.size() : 0;
  if (const Kept* k = AsKept(c.form())) {
    if (n != 1 || !SameText((*k->head)->Content, name)) return false;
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
      form->type = static_cast<uint8_t>(v.Type);
      form->numericCached = v.NumericCached;
      form->numericCache = v.NumericCache;
      const std::string_view text(v.Content.data(), v.Content.size());
      const auto parsed = decimal::Decimal::Parse(text);
      const bool readsBack = parsed && *parsed == v.FloatVal;
      form->Set(text, readsBack ? nullptr : &v.FloatVal, KeptName(p.name, head), head);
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
