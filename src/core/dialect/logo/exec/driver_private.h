#pragma once
// The driver's private side: the records of its caches and the frames of its run loop. Only the
// evaluator's own files (the run loop, the calls, the scopes, the variables and the block
// builder) include this header; primitives use the driver through primitive_api.h.
//
// The fields stay in LogoDriver itself, so that the hot paths reach them at a fixed offset; what
// lives here are the types behind its cache tables and its await helpers.

#include <array>
#include <coroutine>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/eval_task.h"

namespace gq::logo {

// The turtle of a scope made while none is current.
const std::string& DefaultTurtle();

// The primitive's task on its inputs, between halt checks, counted against the scope bound while
// it waits. Awaited where it is made, it takes no frame of its own.
class LogoDriver::PrimAwait {
 public:
  PrimAwait(LogoDriver& d, const CommandSpec& spec, const std::string& name,
            const types::TokenList& inputs);
  PrimAwait(const PrimAwait&) = delete;
  PrimAwait& operator=(const PrimAwait&) = delete;
  ~PrimAwait() {
    if (counted_) --d_.waitingPrims_;
  }
  // Ready when the task never started: the bound, a halt or no memory ended it first.
  bool await_ready() const noexcept { return !task_; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> caller) noexcept {
    task_->await_suspend(caller);
  }
  Result<types::TokenPtr> await_resume();

 private:
  LogoDriver& d_;
  std::optional<EvalTask<Result<types::TokenPtr>>> task_;
  // Why the task never started; a call that awaits keeps one word for it in its frame.
  std::unique_ptr<gq::Error> early_;
  bool counted_ = false;
};

inline LogoDriver::PrimAwait LogoDriver::AwaitPrimTask(const CommandSpec& spec,
                                                       const std::string& name,
                                                       const types::TokenList& inputs) {
  return PrimAwait(*this, spec, name, inputs);
}

// Where the cursor stands before a statement's cycle.
struct LogoDriver::StepMark {
  const LogoScope* scope = nullptr;
  uint64_t serial = 0;
  int32_t line = 0, stmt = 0;  // as the scope's cursor
};

// One cycle of the run loop, from CycleBegin to CycleEnd.
struct LogoDriver::RunCycle {
  StepMark mark;
  types::TokenListPtr stmt;
  bool exec = false;
  bool ok = true;
};

// A procedure run's target depth and its caller's scope, as ProcStart leaves them for ProcFinish.
struct LogoDriver::ProcRun {
  int64_t target = 0;
  const LogoScope* caller = nullptr;
  uint64_t callerSerial = 0;
};

// Procedure names are short: hashed a word at a time and compared inline.
struct ShortNameHash {
  size_t operator()(std::string_view s) const noexcept {
    uint64_t h = 0x9e3779b97f4a7c15ull ^ s.size();
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
      uint64_t w;
      std::memcpy(&w, s.data() + i, sizeof w);
      h = (h ^ w) * 0xff51afd7ed558ccdull;
      h ^= h >> 32;
    }
    uint64_t w = 0;
    for (size_t k = 0; i + k < s.size(); ++k)
      w |= uint64_t(static_cast<unsigned char>(s[i + k])) << (8 * k);
    h = (h ^ w) * 0xc4ceb9fe1a85ec53ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};
struct ShortNameEqual {
  bool operator()(const std::string& a, const std::string& b) const noexcept {
    return SameText(a, b);
  }
};

struct LogoDriver::KeptLookups {
  const ProcStore* Store = nullptr;
  const ProcStore* BaleStore = nullptr;
  const ProcStoreMutex* Mutex = nullptr;
  uint64_t Writes = 0;
  std::string Bale;
  struct Found {
    std::string Turtle;  // the turtle it was looked up for
    types::LogoProcPtr Proc;
  };
  std::unordered_map<std::string, Found, ShortNameHash, ShortNameEqual> ByName;
};

// The input names of a procedure as variable tables store them, each with its key, made at its
// first call. A set is found by the record's address and used only while the names it was made
// from are the record's names still: a record whose names change, or a new record at the same
// address, makes its set again.
struct LogoDriver::InputKeys {
  const types::LogoProc* Proc = nullptr;
  std::vector<std::string> Names;   // as the record gave them
  std::vector<std::string> Stored;  // the texts the keys refer to; empty for a name that folds
  std::unique_ptr<std::optional<types::VarKey>[]> Keys;  // none for a name that folds

  bool Fits(const types::LogoProc& proc) const {
    if (Proc != &proc || Names.size() != proc.Arguments.size()) return false;
    for (size_t i = 0; i < Names.size(); ++i) {
      if (Names[i] != proc.Arguments[i]) return false;
    }
    return true;
  }
};

struct LogoDriver::InputKeysTable {
  std::unordered_map<const types::LogoProc*, InputKeys> Sets;
  // The sets last found for records, two to a pair of slots chosen by the address, the one used
  // last first: a call that finds its set there hashes nothing. A slot may hold another record's
  // set, which Fits tells. Two ways keep a chain of a few hundred procedures from evicting one
  // another.
  static constexpr unsigned kRecentBits = 10;
  std::array<InputKeys*, size_t{1} << kRecentBits> Recent{};
  static size_t RecentSlot(const types::LogoProc* proc) {
    // The address's bits mixed by a multiplication: records lie a fixed stride apart.
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(proc) * 0x9E3779B97F4A7C15ull) >>
                               (64 - kRecentBits)) &
           ~size_t{1};
  }
};

struct LogoDriver::KeptNameKey {
  std::string Text;
  std::optional<types::VarKey> Key;
  bool Recent = false;  // the way of its set used last
};

}  // namespace gq::logo
