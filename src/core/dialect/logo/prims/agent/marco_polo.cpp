// The marco and polo handshake and the family's sync cycle: marco, polo, sync, nosync and the
// reporters marcop, marcos, polos and syncp. The state lives on the turtle records and their
// family's sync record, so it holds across every driver of the slot. Waits poll every
// millisecond, holding no lock while they sleep, and end on a break, a halt or a reboot.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/logo_coroutine.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/agent/agent_classes.h"
#include "core/dialect/logo/prims/agent/between_turtles.h"
#include "core/dialect/logo/prims/control/control_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/syncmanager/wake_board.h"
#include "core/types/lower_case.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_life.h"
#include "core/types/turtle/turtle_relations.h"
#include "core/types/turtle/turtle_world.h"
#include "core/types/world/vector_buffer.h"

namespace gq::logo {
namespace {

using types::TokenList;
using types::TokenPtr;
using types::TokenType;
using R = Result<TokenPtr>;
using namespace std::chrono_literals;

// Waits sleep on the wake board, which an answered marco (a purge answers those of an erased
// turtle), an arrival in a sync cycle and its end raise; the board's slice bounds what raises
// nothing. Each look of a sleeper costs a wake: a short slice makes many waiting turtles busy.
constexpr auto kMpSlice = syncmanager::kWakeBoardSlice;

// Waits while the condition holds, until the routine's wait ends (halt, break, reboot).
template <class Cond>
void MpWaitWhile(LogoDriver& d, Cond waiting) {
  for (;;) {
    const uint64_t seen = syncmanager::WakeGeneration();
    if (RoutineWaitEnds(d) || !waiting()) return;
    syncmanager::SleepUntilWoken(seen, kMpSlice);
  }
}

Result<std::shared_ptr<types::Turtle>> MpCaller(LogoDriver& d) {
  const auto& found = LookupTurtle(d, GetTurtle(d));
  if (!found.Live || !found.Turtle) return std::unexpected(Error{"no such turtle"});
  return found.Turtle;
}

std::shared_ptr<types::TurtleSyncManager> MpSyncOf(types::Turtle& t) {
  std::lock_guard lock(types::id::Lock(t));
  return types::life::SyncManager(t);
}

// The root and its hatchlings; the world's list by parent leaves the root out.
std::vector<std::string> MpFamilyOfRoot(const std::string& root) {
  auto buffer = types::VBuffer();
  if (!buffer) return {root};
  std::vector<std::string> family = buffer->GetTurtleIDsByParent(root);
  if (buffer->GetTurtle(root)) family.push_back(root);
  return family;
}

void MpSync(LogoDriver& d, types::Turtle& me) {
  auto sync = MpSyncOf(me);
  if (!sync) return;
  std::string name, parent;
  {
    std::lock_guard lock(types::id::Lock(me));
    name = types::id::Name(me);
    parent = types::id::Parent(me);
  }
  const int64_t n = sync->RequestSync(name, parent, MpFamilyOfRoot);
  MpWaitWhile(d, [&] {
    sync = MpSyncOf(me);
    return sync && sync->SyncInProgress(n);
  });
}

class StandardCommandMARCOPOLO : public LegacyCommand {
 public:
  explicit StandardCommandMARCOPOLO(std::string mode) : mode_(std::move(mode)) {}

  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const TokenList& in,
                          const std::string&) override {
    auto me = MpCaller(d);
    if (!me) return std::unexpected(me.error());
    types::Turtle& t = **me;
    if (mode_ == "sync") {
      MpSync(d, t);
      return 0;
    }
    if (mode_ == "nosync") {
      if (auto sync = MpSyncOf(t)) sync->ClearSync();
      return 0;
    }
    const TokenPtr arg = in.Content.empty() ? nullptr : in.Content[0];
    if (!arg || arg->List) return Fail("EXPECT TURTLE");
    const std::string target = types::LowerCase(arg->Content);
    if (mode_ == "polo") {
      types::relations::SendPolo(t, target);
      return 0;
    }
    // A call to no turtle records nothing and waits for nothing.
    if (!types::relations::SendMarco(t, target)) return 0;
    MpWaitWhile(d, [&] { return types::relations::WaitingOnPolo(t, target); });
    return 0;
  }

 private:
  std::string mode_;
};

TokenPtr MpNameList(const std::vector<std::string>& names) {
  std::vector<TokenPtr> items;
  items.reserve(names.size());
  for (const auto& name : names) items.push_back(types::NewToken(TokenType::WORD, name));
  return ListOfTokens(items);
}

class StandardFunctionMARCOPOLO : public ControlFunction {
 public:
  explicit StandardFunctionMARCOPOLO(std::string mode)
      : ControlFunction(0), mode_(std::move(mode)) {}

 protected:
  R Run(LogoDriver& d, TokenList&) override {
    auto me = MpCaller(d);
    if (!me) return std::unexpected(me.error());
    types::Turtle& t = **me;
    if (mode_ == "marcop") return CtlBool(types::relations::HasMarcos(t));
    if (mode_ == "marcos") return MpNameList(types::relations::GetMarcos(t));
    if (mode_ == "polos") return MpNameList(types::relations::GetPolos(t));
    auto sync = MpSyncOf(t);
    return CtlBool(sync && sync->SyncInProgress(sync->SyncCounter.load()));
  }

 private:
  std::string mode_;
};

}  // namespace

LegacyCommandPtr NewStandardCommandMARCOPOLO(std::string mode) {
  return std::make_shared<StandardCommandMARCOPOLO>(std::move(mode));
}
LegacyFunctionPtr NewStandardFunctionMARCOPOLO(std::string mode) {
  return std::make_shared<StandardFunctionMARCOPOLO>(std::move(mode));
}

}  // namespace gq::logo
