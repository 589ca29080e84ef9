#pragma once
// What a driver keeps on a list it runs, on the list itself (TokenList::MemoOf): a view of the
// list's items, the keys of its variable words and the words of its quoted words, the
// input-counting cuts of the list and, for a list run as a block, its split into statements and
// the block records made from it.
//
// Each driver has its own memo on a list and alone reads and changes it, so a list that several
// drivers run on several threads needs no lock. The view shares the list's storage: while it
// does, nothing changes the items in place (a change copies them first, and the list's items
// then lie elsewhere) and no other storage takes their address, so the memo holds while the
// list's items are where the view's are. What comes from their classification holds while the
// memo's stamp matches the driver: the same driver, resolve generation, procedure store and its
// writes, and bale.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dialect/logo/exec/compiled_expr.h"
#include "core/dialect/logo/exec/driver.h"
#include "core/types/logo_var_table.h"
#include "core/types/token_list.h"
#include "core/types/word_pieces.h"

namespace gq::logo {

// What the classification-dependent parts of a memo were made under: the driver, its stores
// and its bale for the whole memo; the resolve generation, the store's writes and the turtle for
// each cut and split.
struct MemoStamp {
  uint64_t Serial = 0;  // the driver's own: another driver's generations mean nothing here
  const ProcStore* Store = nullptr;
  const ProcStore* BaleStore = nullptr;
  const ProcStoreMutex* Mutex = nullptr;
  std::string Bale;

  // The stores and the bale; the serial is checked where the memo is found.
  [[gnu::always_inline]] bool Matches(const LogoDriver& d) const {
    return Store == d.Family->Procs.get() && BaleStore == d.Family->BaleProcs.get() &&
           Mutex == d.Family->procMutex.get() && SameText(Bale, d.Bale);
  }
  void Take(const LogoDriver& d);
};

// A statement's render-wait choice, as its memo keeps it.
enum RenderWaitChoice : int {
  kRenderWaitRenders = 0,  // it may read a turtle: what waits renders before it runs
  kRenderWaitArmed = 1,    // its motions may leave their render waiting
  kRenderWaitCall = 2,     // headed by a procedure's call: what waits waits on, the thread disarmed
};

class StatementMemo final : public types::ListMemo {
 public:
  // Streams up to this long keep their cuts.
  static constexpr size_t kCutWords = 24;
  static constexpr size_t kCuts = 4;
  static constexpr size_t kBlocks = 4;

  using ListMemo::ListMemo;

  // The driver's memo on the list, made when it has none; null for a list that keeps none.
  static StatementMemo* For(LogoDriver& d, const types::TokenList& list);
  // For a stream's keys, quotes and cuts, or null for an empty one; the stores and bale are
  // checked by each cut that depends on them.
  static StatementMemo* ForWords(LogoDriver& d, const types::TokenList& stream) {
    if (stream.Content.empty()) return nullptr;
    auto* memo = static_cast<StatementMemo*>(stream.MemoOf(OwnerOf(d)));
    if (memo && memo->stamp_.Serial == SerialOf(d) && memo->Views(stream)) [[likely]]
      return memo;
    return For(d, stream);
  }
  // The driver's memo on the list when it has one that views the list's items; never makes one.
  [[gnu::always_inline]] static StatementMemo* Peek(const LogoDriver& d,
                                                    const types::TokenList& list) {
    auto* memo = static_cast<StatementMemo*>(list.MemoOf(OwnerOf(d)));
    if (memo && memo->stamp_.Serial == SerialOf(d) && memo->Views(list)) [[likely]]
      return memo;
    return nullptr;
  }

  // ---- from the words alone (ForWords) ----
  // The key of the variable word at i, made on first use from the name, which is held's text
  // (the memo holds it, as the key refers to it: held is the word as classified, which may come
  // from a cache).
  const types::VarKey& KeyAt(size_t i, const types::TokenPtr& held, std::string_view name) {
    if (keys_) [[likely]] {
      const Key& key = keys_[i];
      if (key.Of && key.Held == held) [[likely]]
        return *key.Of;
    }
    return NewKeyAt(i, held, name);
  }
  // The word the quoted word at i stands for, made by make on first use.
  template <class Make>
  const types::TokenPtr& QuotedAt(size_t i, const Make& make) {
    types::TokenPtr& w = quoted_ ? quoted_[i] : QuotedSlot(i);
    if (!w) w = make();
    return w;
  }

  // The resolve cache's entry for the identifier at i, as kept for the cache's generation (its
  // entries stay put until it is cleared, which starts a new one); null when none is kept.
  const types::TokenPtr* ClassifiedAt(size_t i, uint64_t generation) const {
    if (!classified_) return nullptr;
    const Classified& c = classified_[i];
    return c.Entry && c.Generation == generation ? c.Entry : nullptr;
  }
  void KeepClassified(size_t i, const types::TokenPtr* entry, uint64_t generation);

  // The procedure the plain word at i names for the turtle (null for none), as kept while the store
  // has not been written to and the stores and bale are the stamp's; look finds it when none is
  // kept.
  template <class Look>
  types::LogoProcPtr ProcAt(const LogoDriver& d, size_t i, const std::string& turtle,
                            uint64_t writes, const Look& look) {
    if (procs_) [[likely]] {
      const KeptProc& k = procs_[i];
      if (k.Set && k.Writes == writes && SameText(k.Turtle, turtle) && stamp_.Matches(d))
          [[likely]] {
        if (types::LogoProcPtr proc = k.Proc.lock()) [[likely]]
          return proc;
      }
    }
    types::LogoProcPtr proc = look();
    KeepProc(i, proc, turtle, writes);
    return proc;
  }

  // The words after the head as a list of their own, shared with the stream and kept with the
  // memo, so that what a primitive keeps of the inputs it reads is kept between passes.
  const types::TokenList& AfterHead(const types::TokenList& stream);

  // ---- from the classification (ForWords and the stamp) ----
  struct Cut {
    bool Set = false;
    size_t Start = 0, Position = 0;
    int64_t Wanted = -1;
    std::vector<std::pair<size_t, size_t>> Bounds;
    // A word is a procedure: the cut then holds only for this turtle.
    bool CountsProcs = false;
    std::string Turtle;
    uint64_t ResolveGeneration = 0, StoreWrites = 0;
  };
  // The kept cut from start for wanted inputs that still holds for the turtle, or null.
  const Cut* FindCut(const LogoDriver& d, size_t start, int64_t wanted,
                     std::string_view turtle) const;
  // Drops the cuts and the split when the driver's stores or bale are no longer the stamp's.
  void CheckStamp(const LogoDriver& d);
  // A cut to fill in: in place of a stale one of the same start and wanted, else of the oldest.
  Cut& NewCut(size_t start, int64_t wanted);

  // ---- a list run as a block (For) ----
  struct Block {
    std::string Kind;
    types::LogoProcPtr Proc;
  };
  struct Split {
    bool Set = false;
    uint64_t ResolveGeneration = 0, StoreWrites = 0;
    std::string Turtle;
    LogoDriver::BlockStatements Statements;
    std::array<Block, kBlocks> Blocks;
    size_t NextBlock = 0;
    // Whether the statement, as a loop's body, starts with a word that makes a scope: -1 until
    // asked (PatchLoopList).
    int8_t LoopMakesScope = -1;
    // Whether the split holds for the driver as it stands: made under the same resolving and
    // procedure store, for the turtle.
    [[gnu::always_inline]] bool Holds(const LogoDriver& d, const std::string& turtle) const {
      const uint64_t writes = d.Family->procMutex ? d.Family->procMutex->Writes() : 0;
      return Set && ResolveGeneration == d.resolveCache.Generation() && StoreWrites == writes &&
             SameText(Turtle, turtle);
    }
  };
  Split& Splits() { return split_; }
  // The block record kept for the kind on the list's split, found in place: the memo views the
  // list's items, its stamp and the split hold for the driver as it stands, and a record is kept
  // for the kind (what For and BlockFor find on a list run again, without changing anything).
  // Null when any of that does not hold; BlockFor then sees to it.
  [[gnu::always_inline]] static const types::LogoProcPtr* KeptBlockOf(const LogoDriver& d,
                                                                      const types::TokenList& list,
                                                                      std::string_view kind,
                                                                      const std::string& turtle) {
    const StatementMemo* memo = Peek(d, list);
    if (!memo || !memo->stamp_.Matches(d)) [[unlikely]]
      return nullptr;
    const Split& kept = memo->split_;
    if (!kept.Holds(d, turtle)) [[unlikely]]
      return nullptr;
    for (const Block& b : kept.Blocks) {
      if (b.Proc && SameText(b.Kind, kind)) return &b.Proc;
    }
    return nullptr;
  }

  // ---- a list with words that stand for several (For) ----
  // Whether a word of the list stands for several, read once from the words.
  bool HasPieces(const types::TokenList& list) {
    if (pieces_ < 0) [[unlikely]]
      pieces_ = types::HasPiecesIn(list) ? 1 : 0;
    return pieces_ != 0;
  }
  // The list as it is run, its words split into the ones they stand for, made on first use.
  const types::TokenList& RunForm(const types::TokenList& list);

  // ---- a statement's render-wait choice (Peek) ----
  // The statement's choice (a RenderWaitChoice), as kept for the resolve generation; -1 when none
  // is kept for it.
  int RenderWait(uint64_t generation) const {
    return renderWaitGeneration_ == generation ? renderWait_ : -1;
  }
  void KeepRenderWait(int choice, bool holdsText, uint64_t generation) {
    renderWait_ = static_cast<int8_t>(choice);
    holdsText_ = holdsText;
    renderWaitGeneration_ = generation;
  }
  // Whether the statement's text may be held (LogoDriver::HoldText), kept with the render-wait
  // choice: read only where RenderWait gave one.
  bool HoldsText() const { return holdsText_; }

  // ---- whether a statement's inputs never wait (SolveBegin) ----
  // As kept for the resolve generation; -1 when none is kept for it.
  int InputsNeverWait(uint64_t generation) const {
    return neverWaitsGeneration_ == generation ? neverWaits_ : -1;
  }
  void KeepInputsNeverWait(bool never, uint64_t generation) {
    neverWaits_ = never ? 1 : 0;
    neverWaitsGeneration_ = generation;
  }

  // ---- the stream's compiled form (SolveCompiled) ----
  // The form kept for the driver as it stands and glob, usable or not; null when none holds. The
  // current turtle is not asked: the words cut and classify alike for every turtle, the calls of
  // primitives find the turtle as they run, and a procedure's step checks the turtle it was
  // found for.
  // A form that refuses every run holds for the whole generation: the walk is right whatever
  // else changed.
  [[gnu::always_inline]] const CompiledExpr* Compiled(const LogoDriver& d, bool glob) const {
    bool usable;
    return CompiledFor(d, glob, usable);
  }
  // As Compiled, telling whether the form found may run.
  [[gnu::always_inline]] const CompiledExpr* CompiledFor(const LogoDriver& d, bool glob,
                                                         bool& usable) const {
    usable = false;
    if (!compiled_ || compiledGeneration_ != d.resolveCache.Generation() || compiledGlob_ != glob)
      return nullptr;
    if (!compiled_->Usable()) return compiled_.get();
    const uint64_t writes = d.Family->procMutex ? d.Family->procMutex->Writes() : 0;
    if (compiledWrites_ == writes && stamp_.Matches(d)) [[likely]] {
      usable = true;
      return compiled_.get();
    }
    return nullptr;
  }
  const CompiledExpr* KeepCompiled(const LogoDriver& d, bool glob,
                                   std::unique_ptr<CompiledExpr> form) {
    compiled_ = std::move(form);
    compiledGeneration_ = d.resolveCache.Generation();
    compiledWrites_ = d.Family->procMutex ? d.Family->procMutex->Writes() : 0;
    compiledGlob_ = glob;
    return compiled_.get();
  }

 private:
  static uint32_t OwnerOf(const LogoDriver& d) { return d.memoId_.Owner; }
  static uint64_t SerialOf(const LogoDriver& d) { return d.memoId_.Serial; }
  // Whether the list's items are the view's.
  [[gnu::always_inline]] bool Views(const types::TokenList& list) const {
    return view_.data() == list.Content.data() && view_.size() == list.Content.size();
  }
  // Views the list's items, dropping what the old ones made.
  void TakeWords(const types::TokenList& list);
  const types::VarKey& NewKeyAt(size_t i, const types::TokenPtr& held, std::string_view name);
  void KeepProc(size_t i, const types::LogoProcPtr& proc, const std::string& turtle,
                uint64_t writes);
  struct Key;
  // The slot at i, the slots made on first use.
  Key& KeySlot(size_t i);
  types::TokenPtr& QuotedSlot(size_t i);
  MemoStamp stamp_;
  types::TokenVector view_;
  struct Key {
    types::TokenPtr Held;
    std::optional<types::VarKey> Of;
  };
  // One for each item of the view, made on first use.
  std::unique_ptr<Key[]> keys_;
  std::unique_ptr<types::TokenPtr[]> quoted_;
  struct Classified {
    const types::TokenPtr* Entry = nullptr;
    uint64_t Generation = 0;
  };
  std::unique_ptr<Classified[]> classified_;
  struct KeptProc {
    bool Set = false;
    uint64_t Writes = 0;
    std::string Turtle;
    // Weak: the procedure's own lines hold the memos of its statements.
    std::weak_ptr<types::LogoProc> Proc;
  };
  std::unique_ptr<KeptProc[]> procs_;
  std::unique_ptr<types::TokenList> afterHead_;
  std::array<Cut, kCuts> cuts_;
  size_t nextCut_ = 0;
  Split split_;
  types::TokenListPtr runForm_;
  // Its steps point at the view's words; kept for the resolve generation, the store's writes and
  // glob it was made under.
  // Shared with the runs that wait for a call, which may outlast the memo's hold on it.
  std::shared_ptr<const CompiledExpr> compiled_;
  uint64_t compiledGeneration_ = 0;
  uint64_t compiledWrites_ = 0;
  bool compiledGlob_ = false;
  // -1 until read.
  int8_t pieces_ = -1;
  int8_t renderWait_ = -1;
  bool holdsText_ = false;
  int8_t neverWaits_ = -1;
  uint64_t renderWaitGeneration_ = 0;
  uint64_t neverWaitsGeneration_ = 0;
};

inline LogoDriver::KeptForm LogoDriver::SolveKept(const types::TokenList& given, bool glob,
                                                  types::TokenList& out, Status& st) {
  return SolveKeptIn(StatementMemo::Peek(*this, given), glob, out, st);
}

[[gnu::always_inline]] inline LogoDriver::KeptForm LogoDriver::SolveKeptIn(
    const StatementMemo* memo, bool glob, types::TokenList& out, Status& st) {
  if (!memo) return KeptForm::kNone;
  bool usable;
  const CompiledExpr* form = memo->CompiledFor(*this, glob, usable);
  if (!form) return KeptForm::kNone;
  if (!usable || StepExecMode != stepDisabled || !Open.PendingProcName.empty()) [[unlikely]]
    return KeptForm::kRefused;
  return form->Run(*this, out, st) ? KeptForm::kRan : KeptForm::kRefused;
}

}  // namespace gq::logo
