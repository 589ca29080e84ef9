/*
 * Makes a driver's memos, refills them and drops what no longer holds. A driver takes an owner
 * number and a serial when it is built: For finds the memo by the number, and the serial tells
 * whether an earlier driver with that number left it. CheckStamp answers a change of driver,
 * stores or bale, while TakeWords answers a change of the list's items and drops far more.
 */
#include "core/dialect/logo/exec/statement_memo.h"

#include <mutex>
#include <vector>

namespace gq::logo {

namespace {

// Owner numbers of living drivers; a freed one goes to the next driver made.
struct MemoOwners {
  std::mutex mu;
  std::vector<uint32_t> free;
  uint32_t next = 1;
  // Counted up and never given back, unlike the owner numbers. The first driver gets 1, so the 0
  // of an untaken stamp matches none.
  uint64_t serial = 0;
};

MemoOwners& Owners() {
  static MemoOwners* owners = new MemoOwners();  // drivers may outlive static destruction
  return *owners;
}

}  // namespace

LogoDriver::MemoIdentity::MemoIdentity() {
  MemoOwners& o = Owners();
  std::lock_guard lock(o.mu);
  if (o.free.empty()) {
    Owner = o.next++;
  } else {
    Owner = o.free.back();
    o.free.pop_back();
  }
  Serial = ++o.serial;
}

LogoDriver::MemoIdentity::~MemoIdentity() {
  MemoOwners& o = Owners();
  std::lock_guard lock(o.mu);
  o.free.push_back(Owner);
}

void MemoStamp::Take(const LogoDriver& d) {
  Serial = d.memoId_.Serial;
  Store = d.Family->Procs.get();
  BaleStore = d.Family->BaleProcs.get();
  Mutex = d.Family->procMutex.get();
  Bale = d.Bale;
}

StatementMemo* StatementMemo::For(LogoDriver& d, const types::TokenList& list) {
  const uint32_t owner = d.memoId_.Owner;
  auto* memo = static_cast<StatementMemo*>(list.MemoOf(owner));
  if (!memo) [[unlikely]] {
    // Made at the second ask: most lists read once are copies made for one run.
    if (list.RefusesMemos() || !list.AskedBefore()) return nullptr;
    memo = static_cast<StatementMemo*>(list.AddMemo(std::make_unique<StatementMemo>(owner)));
    if (!memo) return nullptr;
    memo->stamp_.Take(d);
    memo->TakeWords(list);
    return memo;
  }
  memo->CheckStamp(d);
  if (!memo->Views(list)) memo->TakeWords(list);
  return memo;
}

void StatementMemo::CheckStamp(const LogoDriver& d) {
  if (stamp_.Serial == d.memoId_.Serial && stamp_.Matches(d)) [[likely]]
    return;
  stamp_.Take(d);
  // Clearing the flag is enough to hide a cut from FindCut and leaves its Bounds storage for
  // reuse; the split is replaced whole, which also releases its statements and block records.
  for (Cut& c : cuts_) c.Set = false;
  if (split_.Set) split_ = Split();
  compiled_.reset();
}

const types::TokenList& StatementMemo::RunForm(const types::TokenList& list) {
  if (!runForm_) runForm_ = types::WithPiecesSplit(list);
  return *runForm_;
}

// The slot arrays are sized for the old view, so they must go with it: after a list grows from 3
// words to 5, index 4 would lie past their end.
void StatementMemo::TakeWords(const types::TokenList& list) {
  view_ = list.Content;
  runForm_.reset();
  pieces_ = -1;
  renderWait_ = -1;
  neverWaits_ = -1;
  keys_.reset();
  quoted_.reset();
  classified_.reset();
  procs_.reset();
  afterHead_.reset();
  compiled_.reset();
  for (Cut& c : cuts_) c.Set = false;
  if (split_.Set) split_ = Split();
}

StatementMemo::Key& StatementMemo::KeySlot(size_t i) {
  if (!keys_) keys_ = std::make_unique<Key[]>(view_.size());
  return keys_[i];
}

types::TokenPtr& StatementMemo::QuotedSlot(size_t i) {
  if (!quoted_) quoted_ = std::make_unique<types::TokenPtr[]>(view_.size());
  return quoted_[i];
}

void StatementMemo::KeepClassified(size_t i, const types::TokenPtr* entry, uint64_t generation) {
  if (!classified_) classified_ = std::make_unique<Classified[]>(view_.size());
  classified_[i] = Classified{entry, generation};
}

// A null proc is stored too, but its weak pointer locks to nothing, so ProcAt looks again at the
// next ask.
void StatementMemo::KeepProc(size_t i, const types::LogoProcPtr& proc, const std::string& turtle,
                             uint64_t writes) {
  if (!procs_) procs_ = std::make_unique<KeptProc[]>(view_.size());
  KeptProc& k = procs_[i];
  k.Set = true;
  k.Writes = writes;
  k.Turtle = turtle;
  k.Proc = proc;
}

const types::TokenList& StatementMemo::AfterHead(const types::TokenList& stream) {
  if (!afterHead_) {
    afterHead_ = std::make_unique<types::TokenList>();
    afterHead_->Content = view_.Slice(1, stream.Content.size());
  }
  return *afterHead_;
}

const types::VarKey& StatementMemo::NewKeyAt(size_t i, const types::TokenPtr& held,
                                             std::string_view name) {
  Key& key = KeySlot(i);
  // The old key goes before Held lets go of the text it refers to, and the new one is made once
  // Held owns the new text.
  key.Of.reset();
  key.Held = held;
  key.Of.emplace(name);
  return *key.Of;
}

const StatementMemo::Cut* StatementMemo::FindCut(const LogoDriver& d, size_t start, int64_t wanted,
                                                 std::string_view turtle) const {
  const uint64_t generation = d.resolveCache.Generation();
  for (const Cut& c : cuts_) {
    if (!c.Set || c.Start != start || c.Wanted != wanted || c.ResolveGeneration != generation)
      continue;
    // A cut that counted no procedure outlives store writes and a change of turtle; the generation
    // alone can end it.
    if (c.CountsProcs) {
      const uint64_t writes = d.Family->procMutex ? d.Family->procMutex->Writes() : 0;
      if (c.StoreWrites != writes || !SameText(c.Turtle, turtle) || !stamp_.Matches(d)) continue;
    }
    return &c;
  }
  return nullptr;
}

// The cut comes back unset with its other fields as they were, so the caller fills them all and
// sets Set. With four slots, a fifth distinct start and wanted takes slot 0 again.
StatementMemo::Cut& StatementMemo::NewCut(size_t start, int64_t wanted) {
  for (Cut& c : cuts_) {
    if (c.Set && c.Start == start && c.Wanted == wanted) {
      c.Set = false;
      c.Bounds.clear();
      return c;
    }
  }
  Cut& c = cuts_[nextCut_];
  nextCut_ = (nextCut_ + 1) % kCuts;
  c.Set = false;
  c.Bounds.clear();
  return c;
}

}  // namespace gq::logo
