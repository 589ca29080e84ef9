#pragma once
// The records of the primitives the call machine runs as levels of its own, beside the levels:
// what their tasks' frames held, kept while the level runs.
//
// A catch level is a run's level over the catch's block: its record holds the scope the tag was
// armed on and the run's outcome. When catch is all of its caller's statement, the run takes the
// caller's own level, whose run and cycle the record keeps until the block's run ends. The tag is
// held by the record itself when the scope held none and no record armed a scope higher on the
// stack (the records' stack indexes then never go down, and the error handler finds a scope's
// record by its index); else it is armed on the scope's loop state, with the tag that held before
// kept here. A map level is a walk's level that walks the expression of each item in turn: its
// record holds map's plan, the expression walked now and the values so far. Records go last
// first, as the levels do; a record names the level it belongs to, and the records of catches
// whose runs took one level in turn name it each.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/driver_private.h"
#include "core/dialect/logo/exec/halt_poll.h"
#include "core/dialect/logo/prims/words/list_toolkit.h"

namespace gq::logo {

// Records in chunks that keep their addresses, pushed and popped last first; a popped record is
// put back to its first state, and its room reused.
template <class T>
class RouteRecords {
 public:
  static constexpr size_t kChunk = 32;
  T& Push() {
    if (used_ == chunks_.size() * kChunk) chunks_.push_back(std::make_unique<T[]>(kChunk));
    ++used_;
    return Back();
  }
  T& Back() { return chunks_[(used_ - 1) / kChunk][(used_ - 1) % kChunk]; }
  void Pop() {
    Back() = T{};
    --used_;
  }
  bool Empty() const { return used_ == 0; }
  size_t Size() const { return used_; }
  T& At(size_t i) { return chunks_[i / kChunk][i % kChunk]; }
  // Down to the chunks that hold keep records, once none is pushed.
  void Trim(size_t keep) {
    if (used_ == 0 && chunks_.size() * kChunk > keep) chunks_.resize(keep / kChunk);
  }

 private:
  std::vector<std::unique_ptr<T[]>> chunks_;
  size_t used_ = 0;
};

struct LogoDriver::MachineCatch {
  // The names few catches have: the tag the scope held before, and the word that called catch.
  struct Names {
    std::string previous;  // empty when the scope held none
    std::optional<std::string> fname;
  };
  uint32_t level = 0;  // the index of its run's level
  int32_t at = 0;      // the index of its scope on the stack
  // The record that held a tag before this one, as its index + 1 (0: none).
  uint32_t below = 0;
  bool held = false;  // whether the record holds the tag
  // Whether the run took the caller's level, whose own state waits below until the run ends.
  bool shared = false;
  bool callerArmed = false;
  bool callerDirect = false;
  const CommandSpec* spec = nullptr;  // catch's record
  LogoScopePtr scope;                 // the scope whose tag is armed, the catch's caller
  std::string tag;                    // the tag, lower-cased, when the record holds it
  std::unique_ptr<Names> names;       // when one of them is there
  types::TokenListPtr body;           // the block's list, held while it runs
  Result<types::TokenPtr> out;        // the run's outcome
  // The caller's level, when shared: its procedure, the values or outcome it leaves, its run's
  // target (the rest of its run only a procedure's end reads) and its cycle.
  const types::LogoProcPtr* callerProc = nullptr;
  union Link {
    types::TokenList* vstack = nullptr;
    Result<types::TokenPtr>* out;
  } callerLink;
  int64_t callerTarget = 0;
  RunCycle callerCycle;
};

struct LogoDriver::MachineMap {
  size_t level = 0;                    // the index of its walk's level
  const CommandSpec* spec = nullptr;   // map's record
  std::unique_ptr<std::string> fname;  // the word that called map, when not the record's name
  MapRoutePlan plan;
  uint32_t next = 0;                  // the item whose expression is walked now
  uint32_t poll = HaltPoll::kEvery;   // evaluations left before the halt is looked at again
  types::TokenListPtr copy;           // that expression, held while it is walked
  std::vector<types::TokenPtr> out;   // the values so far
  std::unique_ptr<gq::Error> failed;  // map's failure, once a walk has failed
};

}  // namespace gq::logo
