#pragma once
// TokenList: the ordered sequence of tokens behind statements, procedure lines, Logo lists,
// argument lists and the executor's operand stack.
//
// A list is shared by reference (TokenListPtr) and carries no lock: its owner decides who may
// change it, and a list that several threads read is copied by whoever wants to change or consume
// it. Items may be absent (nullptr). An absent list counts as empty wherever a size is asked.
//
// The items (Content) share their storage with other lists until one side changes them (see
// TokenVector): copying a list record, SubList and a put at either end take constant time.
// Reading a list through a const reference never copies storage; non-const element access on
// shared storage copies it first, so read paths take the list as const.
//
// Push, Pop, Peek, Size, Get, LPeek, RPeek, Shift and UnShift take constant time (amortised);
// Insert and Remove move the items behind the position.
//
// Nesting has no depth limit: Copy, Match, WalkFunc and destruction work through an explicit
// stack (or lazily, a level at a time), never by recursion.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/types/token.h"
#include "core/types/token_vector.h"

namespace gq::types {

// The absent token (nullptr) that reads past the end hand out by reference.
inline const TokenPtr& AbsentToken() {
  static const TokenPtr none;
  return none;
}

// What a reader keeps on a list it reads again and again (the evaluator's cuts of a statement).
// The list owns its memos and drops them with itself or with a whole change of its items; each
// memo belongs to one owner, who alone reads and changes it.
class ListMemo {
 public:
  explicit ListMemo(uint32_t owner) : Owner(owner) {}
  ListMemo(const ListMemo&) = delete;
  ListMemo& operator=(const ListMemo&) = delete;
  virtual ~ListMemo();
  const uint32_t Owner;
  ListMemo* Next = nullptr;  // the chain of the list's memos; set before the memo is added
};

class TokenList {
 public:
  TokenList() = default;
  // An open list of the items, without memos.
  explicit TokenList(TokenVector items) noexcept : Content(std::move(items)) {}
  // A copy or a moved list starts without memos; an assigned one drops its own.
  TokenList(const TokenList& other)
      : Content(other.Content), Open(other.Open), LineOffset(other.LineOffset) {}
  TokenList(TokenList&& other) noexcept;
  TokenList& operator=(const TokenList& other);
  TokenList& operator=(TokenList&& other) noexcept;
  ~TokenList() {
    if (memos_.load(std::memory_order_relaxed)) DropMemos();
  }

  TokenVector Content;
  bool Open = true;  // a new list is open; Close clears it

 private:
  bool refusesMemos_ = false;              // beside Open, in the same word
  mutable std::atomic<bool> seen_{false};  // a reader asked for a memo once

 public:
  int64_t LineOffset = 0;  // carried; not copied

  // Append at the end.
  void Push(TokenPtr token) { Content.push_back(std::move(token)); }
  void Add(TokenPtr token) { Content.push_back(std::move(token)); }
  // Remove and return the last item; absent when empty.
  TokenPtr Pop();
  TokenPtr Right() { return Pop(); }
  // The last item; absent when empty.
  const TokenPtr& Peek() const { return Content.empty() ? AbsentToken() : Content.back(); }
  // Remove and return the first item; absent when empty.
  TokenPtr Shift();
  TokenPtr Left() { return Shift(); }
  // Insert at the front.
  void UnShift(TokenPtr token);
  // Insert before position i; i equal to the size appends. A position below 0 inserts at the
  // front, one beyond the size appends.
  void Insert(int64_t i, TokenPtr token);
  // Remove and return the item at i; absent (and nothing removed) when i is out of range.
  TokenPtr Remove(int64_t i);
  // The item at i; absent when i is out of range.
  const TokenPtr& Get(int64_t i) const {
    return i >= 0 && i < Size() ? Content[static_cast<size_t>(i)] : AbsentToken();
  }
  int64_t Size() const { return static_cast<int64_t>(Content.size()); }
  void Clear() { Content.clear(); }
  void Close() { Open = false; }
  bool IsOpen() const { return Open; }
  bool IsClosed() const { return !Open; }
  // The first or last item; BlankToken() (INVALID, empty text) when the list is empty.
  const TokenPtr& LPeek() const { return Content.empty() ? BlankToken() : Content.front(); }
  const TokenPtr& RPeek() const { return Content.empty() ? BlankToken() : Content.back(); }

  // The memo of the owner, or null. Memos are only ever added, so a found one stays.
  ListMemo* MemoOf(uint32_t owner) const {
    for (ListMemo* m = memos_.load(std::memory_order_acquire); m; m = m->Next) {
      if (m->Owner == owner) return m;
    }
    return nullptr;
  }
  // Adds the memo (its owner has none here yet) and returns it; the list owns it from now on.
  // Null, with the memo dropped, for a list that keeps none.
  ListMemo* AddMemo(std::unique_ptr<ListMemo> memo) const;
  // The list is refilled again and again (a scratch list): it keeps no memos.
  void RefuseMemos() { refusesMemos_ = true; }
  bool RefusesMemos() const { return refusesMemos_; }
  // Whether the list is as a new one but for its items: open, keeping memos, with none yet and
  // no line; a holder alone with it may then change the items for a new list's.
  bool PlainForChange() const {
    return Open && !refusesMemos_ && LineOffset == 0 &&
           memos_.load(std::memory_order_acquire) == nullptr;
  }
  // Forgets that a reader asked, as for a new list.
  void ForgetAsked() { seen_.store(false, std::memory_order_relaxed); }
  // Whether a reader asked before; the first ask marks the list. A list read once (a copy made
  // for one run) then costs its readers no memo.
  bool AskedBefore() const {
    if (seen_.load(std::memory_order_relaxed)) return true;
    seen_.store(true, std::memory_order_relaxed);
    return false;
  }

 private:
  // The storage's levelled freeing drops a nested list's memos before it takes its items, as a
  // memo may share them.
  friend class TokenVector;
  void DropMemos();
  mutable std::atomic<ListMemo*> memos_{nullptr};
};

// Reads a list from the front without changing it: Next is what Shift gives, in constant time.
// The list must outlive the reader and keep its items while it is read.
class TokenReader {
 public:
  explicit TokenReader(const TokenListPtr& list) : list_(list.get()) {}
  explicit TokenReader(const TokenList& list) : list_(&list) {}

  bool AtEnd() const { return !list_ || pos_ >= list_->Content.size(); }
  int64_t Remaining() const {
    return AtEnd() ? 0 : static_cast<int64_t>(list_->Content.size() - pos_);
  }
  int64_t Position() const { return static_cast<int64_t>(pos_); }
  // The next item without consuming it; absent at the end.
  const TokenPtr& Peek() const { return AtEnd() ? AbsentToken() : list_->Content[pos_]; }
  // The next item, consumed; absent at the end.
  const TokenPtr& Next() { return AtEnd() ? Peek() : list_->Content[pos_++]; }

 private:
  const TokenList* list_;
  size_t pos_ = 0;
};

// A new open, empty list.
TokenListPtr NewTokenList();
// A new open list of the items.
TokenListPtr NewTokenList(TokenVector items);
// A new LIST token of the text whose new open list holds the items; the token and its list are
// made directly, with no text to parse.
TokenPtr NewListToken(TokenVector items, std::string_view text = {});

// Size of a list that may be absent (0 then).
int64_t Size(const TokenListPtr& list);
// LPeek and RPeek of a list that may be absent.
const TokenPtr& LPeek(const TokenListPtr& list);
const TokenPtr& RPeek(const TokenListPtr& list);

// A new open list holding a Copy of every present item (sub-lists copied deeply); absent items are
// dropped. An absent list gives an empty one.
TokenListPtr Copy(const TokenListPtr& list);
// A new open list with the items from start up to but not including end (the same references).
// start is raised to 0 and end lowered to the size; a range that then ends before it starts gives
// an empty list.
TokenListPtr SubList(const TokenListPtr& list, int64_t start, int64_t end);
// A new open list with the same items in reverse order.
TokenListPtr Reverse(const TokenListPtr& list);
// The items' texts in order; an absent item gives empty text.
std::vector<std::string> Strings(const TokenListPtr& list);
// The items' AsString texts, each after a single space once the text so far is not empty.
std::string AsString(const TokenListPtr& list);
// A new open list with copies of the items that Match the pattern (with invert), in order.
TokenListPtr Matches(const TokenListPtr& list, std::string_view pattern, bool invert);
// Calls visit for every present item in order, each before the items of its sub-list.
void WalkFunc(const TokenListPtr& list, const std::function<void(const TokenPtr&)>& visit);
// Same size (absent counting as empty) and items equal by text at every position.
bool Equals(const TokenListPtr& list, const TokenListPtr& other);

// Searches: a position, or -1 when nothing matches.
//
// The first position after start whose item is of the kind (any kind for INVALID) and whose text
// equals text ignoring case (any text when text is empty). Pass -1 to search the whole list.
int64_t IndexOfN(const TokenListPtr& list, int64_t start, TokenType kind, std::string_view text);
// IndexOfN after position 0 (so position 0 is never reported).
int64_t IndexOf(const TokenListPtr& list, TokenType kind, std::string_view text);
// The first position not below start whose item matches the token: two LISTs by their sub-lists'
// Equals; otherwise, when the token is not a LIST, by text ignoring case.
int64_t IndexOfTokenN(const TokenListPtr& list, int64_t start, const TokenPtr& token);
int64_t IndexOfToken(const TokenListPtr& list, const TokenPtr& token);
// The ascending positions of the LIST items that hold a command list.
std::vector<int64_t> FindCommandLists(const TokenListPtr& list);

}  // namespace gq::types
