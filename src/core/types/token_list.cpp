/*
 * Changes list records and their memo chains, and reads, copies and searches lists that may be
 * absent. The member functions leave the item work to Content; assignment also drops the memos,
 * while Pop, Shift, Insert and Remove leave the chain alone. The free functions settle an absent
 * list first, by a null test or through Size giving 0, and dereference it only after that. Those
 * that return a list fill one from NewTokenList, so the caller gets a new record whatever the
 * input. Reading loops use const access, which spares shared item storage a copy.
 */
#include "core/types/token_list.h"

#include <re2/re2.h>

#include <algorithm>
#include <utility>

#include "core/switches/switches.h"
#include "core/types/lower_case.h"
#include "core/types/token_blocks.h"
#include "core/types/token_match_internal.h"
#include "log/log.h"

namespace gq::types {
namespace {

bool Tracing() { return switches::Verbose.load(std::memory_order_relaxed); }

// Every present item in order, each before the items of its sub-list, with an explicit stack of
// the lists being walked and the position reached in each. The stack holds references, so a
// visit that drops a list from its parent does not free it under the walk.
void Walk(const TokenListPtr& list, const std::function<void(const TokenPtr&)>& visit) {
  if (!list) return;
  std::vector<std::pair<TokenListPtr, size_t>> stack;
  stack.emplace_back(list, 0);
  while (!stack.empty()) {
    // These references point into the stack, so they are not used after emplace_back, which may
    // reallocate it. pos moves on before the visit, so the walk resumes at the next item once a
    // sub-list is done.
    auto& [current, pos] = stack.back();
    const TokenVector& items = current->Content;
    if (pos >= items.size()) {
      stack.pop_back();
      continue;
    }
    // Held by value, so item->List can still be read if visit takes the item out of its list.
    TokenPtr item = items[pos++];
    if (!item) continue;
    visit(item);
    if (item->List) stack.emplace_back(item->List, 0);
  }
}

// False for an absent token, a token without a list, an empty list or an absent first item. After
// a true result the caller may therefore read the first item without a test.
bool FirstItemIs(const TokenPtr& token, std::initializer_list<TokenType> kinds) {
  if (!token || !token->List || token->List->Content.empty()) return false;
  const TokenPtr& first = std::as_const(token->List->Content).front();
  return first && first->IsIn(kinds);
}

}  // namespace

// Deep nests are freed level by level by the items' storage.
ListMemo::~ListMemo() = default;

// refusesMemos_ and seen_ are not taken over: the new list starts with their defaults.
TokenList::TokenList(TokenList&& other) noexcept
    : Content(std::move(other.Content)), Open(other.Open), LineOffset(other.LineOffset) {
  other.DropMemos();
}

TokenList& TokenList::operator=(const TokenList& other) {
  // Without this test, assigning a list to itself would throw away memos that still fit its items.
  if (this == &other) return *this;
  DropMemos();
  Content = other.Content;
  Open = other.Open;
  LineOffset = other.LineOffset;
  return *this;
}

TokenList& TokenList::operator=(TokenList&& other) noexcept {
  if (this == &other) return *this;
  DropMemos();
  // The source gives up its items, so its memos go as well as the target's.
  other.DropMemos();
  Content = std::move(other.Content);
  Open = other.Open;
  LineOffset = other.LineOffset;
  return *this;
}

void TokenList::DropMemos() {
  // Nothing else reads the list while it changes whole or goes, so a plain load decides.
  ListMemo* m = memos_.load(std::memory_order_acquire);
  if (!m) return;
  // The chain is detached before the first delete, so a memo's destructor finds no half-freed
  // chain through the list.
  memos_.store(nullptr, std::memory_order_relaxed);
  while (m) {
    ListMemo* next = m->Next;
    delete m;
    m = next;
  }
}

// The unique_ptr keeps the memo until the exchange has succeeded; when the list refuses, it frees
// the memo on return.
ListMemo* TokenList::AddMemo(std::unique_ptr<ListMemo> memo) const {
  if (refusesMemos_ || !memo) return nullptr;
  ListMemo* head = memos_.load(std::memory_order_relaxed);
  // A failed exchange, spurious or because another thread added first, reloads head, so Next is
  // set anew on each try. The release order lets a reader that loads the head with acquire in
  // MemoOf see a finished memo.
  do {
    memo->Next = head;
  } while (!memos_.compare_exchange_weak(head, memo.get(), std::memory_order_release,
                                         std::memory_order_relaxed));
  return memo.release();
}

TokenPtr TokenList::Pop() { return Content.TakeBack(); }

TokenPtr TokenList::Shift() { return Content.TakeFront(); }

void TokenList::UnShift(TokenPtr token) { Content.push_front(std::move(token)); }

void TokenList::Insert(int64_t i, TokenPtr token) {
  // With three items, -2 becomes 0 and 9 becomes 3, so the iterator stays between begin and end.
  i = std::clamp<int64_t>(i, 0, Size());
  Content.insert(Content.cbegin() + i, std::move(token));
}

TokenPtr TokenList::Remove(int64_t i) {
  if (i < 0 || i >= Size()) return nullptr;
  const auto at = static_cast<size_t>(i);
  // Taking from an end moves no other items. The item of a one-item list counts as the front.
  if (at == 0) return Content.TakeFront();
  if (at + 1 == Content.size()) return Content.TakeBack();
  // Non-const access first gives this list storage of its own; moving out of shared storage would
  // empty the slot for the other lists too.
  TokenPtr token = std::move(Content[at]);
  Content.erase(Content.cbegin() + i);
  return token;
}

// Lists are made and dropped as often as tokens; their records come from the same kind of pool.
TokenListPtr NewTokenList() {
  return std::allocate_shared<TokenList>(internal::BlockAllocator<TokenList, 8192>{});
}

TokenListPtr NewTokenList(TokenVector items) {
  return std::allocate_shared<TokenList>(internal::BlockAllocator<TokenList, 8192>{},
                                         std::move(items));
}

int64_t Size(const TokenListPtr& list) { return list ? list->Size() : 0; }

const TokenPtr& LPeek(const TokenListPtr& list) { return list ? list->LPeek() : BlankToken(); }

const TokenPtr& RPeek(const TokenListPtr& list) { return list ? list->RPeek() : BlankToken(); }

TokenListPtr Copy(const TokenListPtr& list) {
  TokenListPtr copy = NewTokenList();
  if (list) internal::CopyItems(*list, *copy);
  return copy;
}

TokenListPtr SubList(const TokenListPtr& list, int64_t start, int64_t end) {
  TokenListPtr result = NewTokenList();
  int64_t size = Size(list);
  start = std::max<int64_t>(start, 0);
  end = std::min(end, size);
  // An absent list is caught here: its size of 0 makes end at most 0, and start is at least 0.
  // With three items, (-3, 99) becomes (0, 3) and goes on, while (2, 1) returns empty.
  if (end <= start) return result;
  result->Content =
      std::as_const(list->Content).Slice(static_cast<size_t>(start), static_cast<size_t>(end));
  return result;
}

TokenListPtr Reverse(const TokenListPtr& list) {
  TokenListPtr result = NewTokenList();
  if (list) result->Content.assign(list->Content.crbegin(), list->Content.crend());
  return result;
}

std::vector<std::string> Strings(const TokenListPtr& list) {
  std::vector<std::string> texts;
  if (!list) return texts;
  texts.reserve(list->Content.size());
  for (const TokenPtr& item : std::as_const(list->Content))
    texts.push_back(item ? item->Content : std::string());
  return texts;
}

std::string AsString(const TokenListPtr& list) {
  std::string out;
  if (!list) return out;
  for (const TokenPtr& item : std::as_const(list->Content)) {
    // The text so far decides, not the position: "" and "b" give "b", while "a", "" and "b" give
    // two spaces between the letters.
    if (!out.empty()) out.push_back(' ');
    out += AsString(item);
  }
  return out;
}

TokenListPtr Matches(const TokenListPtr& list, std::string_view pattern, bool invert) {
  TokenListPtr result = NewTokenList();
  if (!list) return result;
  re2::RE2::Options options;
  options.set_log_errors(false);
  re2::RE2 re(pattern, options);
  // A pattern that RE2 rejects gives an empty list even with invert set.
  if (!re.ok()) return result;
  for (const TokenPtr& item : std::as_const(list->Content)) {
    if (internal::MatchCompiled(item, re, invert)) result->Content.push_back(Copy(item));
  }
  return result;
}

void WalkFunc(const TokenListPtr& list, const std::function<void(const TokenPtr&)>& visit) {
  // Calling an empty std::function would throw, so it is treated as nothing to do.
  if (visit) Walk(list, visit);
}

bool Equals(const TokenListPtr& list, const TokenListPtr& other) {
  int64_t size = Size(list);
  // An absent list gets past this only against an empty or absent one, and then the loop does not
  // run, so no null list is dereferenced.
  if (size != Size(other)) return false;
  bool tracing = Tracing();
  for (int64_t i = 0; i < size; ++i) {
    const TokenPtr& a = std::as_const(list->Content)[static_cast<size_t>(i)];
    const TokenPtr& b = std::as_const(other->Content)[static_cast<size_t>(i)];
    if (tracing) {
      log::Verbosef("List.Equals.compare tl[%lld]=%s, l[%lld]=%s\n", static_cast<long long>(i),
                    a ? a->Content.c_str() : "", static_cast<long long>(i),
                    b ? b->Content.c_str() : "");
    }
    if (!Equals(a, b)) return false;
  }
  return true;
}

int64_t IndexOfN(const TokenListPtr& list, int64_t start, TokenType kind, std::string_view text) {
  int64_t size = Size(list);
  // Leaving here also keeps start + 1 below from overflowing for a huge start.
  if (start >= size) return -1;
  bool tracing = Tracing();
  // The %s below needs terminated text, which a string_view does not promise. The copy is made
  // only for tracing.
  std::string searched = tracing ? std::string(text) : std::string();
  for (int64_t i = std::max<int64_t>(start + 1, 0); i < size; ++i) {
    const TokenPtr& item = std::as_const(list->Content)[static_cast<size_t>(i)];
    if (!item) continue;
    if (tracing) {
      log::Verbosef(">> tok.Content=%s, tcontent=%s\n", item->Content.c_str(), searched.c_str());
    }
    if (kind != TokenType::INVALID && item->Type != kind) continue;
    if (text.empty() || EqualsFold(item->Content, text)) return i;
  }
  return -1;
}

int64_t IndexOf(const TokenListPtr& list, TokenType kind, std::string_view text) {
  return IndexOfN(list, 0, kind, text);
}

int64_t IndexOfTokenN(const TokenListPtr& list, int64_t start, const TokenPtr& token) {
  if (!token) return -1;
  int64_t size = Size(list);
  bool tracing = Tracing();
  bool isList = token->Type == TokenType::LIST;
  for (int64_t i = std::max<int64_t>(start, 0); i < size; ++i) {
    const TokenPtr& item = std::as_const(list->Content)[static_cast<size_t>(i)];
    if (!item) continue;
    if (tracing) {
      log::Verbosef("Comparing tok=%s, t=%s\n", DebugString(item).c_str(),
                    DebugString(token).c_str());
    }
    if (isList) {
      if (item->Type == TokenType::LIST && Equals(item->List, token->List)) return i;
    } else if (EqualsFold(item->Content, token->Content)) {
      return i;
    }
  }
  return -1;
}

int64_t IndexOfToken(const TokenListPtr& list, const TokenPtr& token) {
  return IndexOfTokenN(list, 0, token);
}

std::vector<int64_t> FindCommandLists(const TokenListPtr& list) {
  std::vector<int64_t> positions;
  int64_t size = Size(list);
  for (int64_t i = 0; i < size; ++i) {
    const TokenPtr& item = std::as_const(list->Content)[static_cast<size_t>(i)];
    if (!item || item->Type != TokenType::LIST) continue;
    if (FirstItemIs(item, {TokenType::KEYWORD, TokenType::DYNAMICKEYWORD, TokenType::IDENTIFIER,
                           TokenType::VIRTUALFUNC, TokenType::COMMENT})) {
      positions.push_back(i);
      continue;
    }
    // One further level is looked into, but there a leading comment does not count.
    if (!FirstItemIs(item, {TokenType::LIST, TokenType::COMMANDLIST})) continue;
    const TokenPtr& first = std::as_const(item->List->Content).front();
    if (FirstItemIs(first, {TokenType::KEYWORD, TokenType::DYNAMICKEYWORD, TokenType::IDENTIFIER,
                            TokenType::VIRTUALFUNC})) {
      positions.push_back(i);
    }
  }
  return positions;
}

}  // namespace gq::types
