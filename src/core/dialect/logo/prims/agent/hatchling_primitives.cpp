/*
 * Lets Logo code start child turtles, watch and limit them, and fold a child's drawing into its
 * parent's. Most primitives find a turtle, get the manager kept under that turtle's name, and act
 * on the manager. The limit belongs to the caller's top-level parent, whereas queue, names and
 * count are those of the calling turtle itself. The launch rate is separate from both and lives in
 * one limiter shared by the process. Turtle fields are mostly copied out under a short lock that
 * is released before the manager is called.
 */
#include "core/dialect/logo/prims/agent/hatchling_primitives.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/hatchling_manager.h"
#include "core/dialect/logo/exec/logo_coroutine.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/agent/agent_classes.h"
#include "core/dialect/logo/prims/control/control_support.h"
#include "core/dialect/logo/prims/turtle/turtle_state_list.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/types/rate_limiter.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_life.h"
#include "core/types/turtle/turtle_motion.h"
#include "core/types/turtle/turtle_track.h"
#include "core/types/turtle/turtle_world.h"

namespace gq::logo {
namespace {

using types::TokenList;
using types::TokenPtr;
using types::TokenType;
using R = Result<TokenPtr>;

constexpr int kMinHatchRate = 1;
constexpr int kMaxHatchRate = 1000;

// A null token with no error: the primitive succeeded and has no value to report.
R HtNone() { return TokenPtr{}; }
// A missing input becomes null, so the callers have to cope with null; HtText turns it into an
// empty string.
TokenPtr HtArg(const TokenList& in) { return in.Content.empty() ? nullptr : in.Content[0]; }
TokenPtr HtWord(const std::string& s) { return types::NewToken(TokenType::WORD, s); }
TokenPtr HtNumber(int64_t n) { return types::NewToken(TokenType::NUMBER, std::to_string(n)); }
std::string HtText(const TokenPtr& t) {
  if (!t) return {};
  std::string s = types::AsString(t);
  // Only one leading quote is dropped, so ".verire_1 typed as a quoted word becomes the plain
  // turtle name .verire_1.
  if (s.starts_with('"')) s.erase(0, 1);
  return s;
}

// The turtle whose manager sets the limit: the caller's top-level parent.
Result<std::shared_ptr<types::Turtle>> HtParentOfCaller(LogoDriver& d, types::Turtle* handed) {
  // A failed lookup and an empty result are reported alike, as no such turtle.
  auto me = CallTurtle(d, handed);
  if (!me || !*me) return Fail(std::string(kNoSuchTurtle));
  return types::life::GetParent(**me);
}

// Gathers all that the child needs into one request (state, variables, command, seed and context)
// and passes it to the manager of the calling turtle, which starts it or keeps it waiting under
// the limit.
R HtHatch(LogoDriver& d, types::Turtle* handed, const std::string&, const TokenList&,
          const TokenList& in) {
  const TokenPtr list = HtArg(in);
  auto me = CallTurtle(d, handed);
  if (!me || !*me) return Fail(std::string(kNoSuchTurtle));
  types::Turtle& t = **me;
  // The state the child starts from is the parent's after its recorded commands; a render pass
  // waits its turn at the world, so it runs only when some are not rendered yet.
  if (!types::track::Rendered(t)) (void)RenderFor(t);
  auto state = std::make_shared<types::TurtleBackupState>();
  std::string name;
  {
    // State and name are read under one lock, so they belong to the same moment. The block ends
    // the lock before the variables are collected and the manager is called.
    std::lock_guard lock(types::id::Lock(t));
    types::motion::GetStateInto(t, *state);
    name = types::id::Name(t);
  }
  HatchlingRequest request;
  request.Parent = name;
  request.Vars = GetFlattenedVars(d);
  // The child runs a copy of the list. An input that is missing or not a list gives an empty
  // command, and the hatch still goes ahead.
  request.Command = list && list->List ? types::Copy(list->List) : types::NewTokenList();
  request.Seed = TakeCoroutineSeed(d, false, false);
  auto manager = GetHatchlingManager(d, name);
  if (!manager) return std::unexpected(manager.error());
  // The context shows the state the child starts from; it is hidden, as the child is.
  types::TurtleBackupState shown = *state;
  // Changes the copy only; the state sent in the request keeps the parent's own Hide value here.
  shown.Hide = true;
  request.Context = types::NewTokenList();
  request.Context->Content.push_back(types::NewToken(TokenType::IDENTIFIER, "setstate"));
  request.Context->Content.push_back(EncodeTBS(shown));
  // Must stay below the copy into shown, because the move leaves the local pointer null.
  request.State = std::move(state);
  // A launch that fails leaves no trace but its error, which hatch does not report.
  (void)(*manager)->QueueHatchlingRequest(std::move(request));
  return HtNone();
}

// Sets the limit in two places: the manager, which queues by it, and the parent turtle's
// MaxHatchlings. A hatchling that calls this changes its parent's limit, not one of its own.
R HtSetHatchLimit(LogoDriver& d, types::Turtle* handed, const std::string&, const TokenList&,
                  const TokenList& in) {
  const TokenPtr n = HtArg(in);
  auto parent = HtParentOfCaller(d, handed);
  if (!parent) return std::unexpected(parent.error());
  std::string name;
  {
    std::lock_guard lock(types::id::Lock(*(*parent)));
    name = types::id::Name(*(*parent));
  }
  auto manager = GetHatchlingManager(d, name);
  if (!manager) return std::unexpected(manager.error());
  // The number is not clamped and a missing input counts as 0. Values below 1 mean no limit: after
  // -1, new requests start without queueing and hatchlimit reports -1.
  const int64_t limit = n ? types::AsInteger(n) : 0;
  (*manager)->SetLimit(limit);
  {
    // MaxHatchlings has its own lock, taken only after the identity lock above has been released,
    // so the two are not nested here.
    std::lock_guard lock(types::life::HatchLock(*(*parent)));
    types::life::MaxHatchlings(*(*parent)) = limit;
  }
  return HtNone();
}

// Reads the limit from the parent's manager rather than from MaxHatchlings, so it reports the
// number that queueing goes by.
R HtHatchLimit(LogoDriver& d, types::Turtle* handed, const std::string&, const TokenList&,
               const TokenList&) {
  auto parent = HtParentOfCaller(d, handed);
  if (!parent) return std::unexpected(parent.error());
  std::string name;
  {
    std::lock_guard lock(types::id::Lock(*(*parent)));
    name = types::id::Name(*(*parent));
  }
  auto manager = GetHatchlingManager(d, name);
  if (!manager) return std::unexpected(manager.error());
  return HtNumber((*manager)->Limit());
}

// Picks the manager by the handed turtle, or by the driver's current turtle when none was handed.
// There is no step up to the parent, so a hatchling that asks gets its own manager.
Result<HatchlingManagerPtr> HtOwnManager(LogoDriver& d, types::Turtle* handed) {
  return GetHatchlingManager(d, handed ? types::id::Name(*handed) : GetTurtle(d));
}

// Drops the requests still waiting for a place, so they do not start when a running hatchling
// ends.
R HtClearHatchQueue(LogoDriver& d, types::Turtle* handed, const std::string&, const TokenList&,
                    const TokenList&) {
  auto manager = HtOwnManager(d, handed);
  if (!manager) return std::unexpected(manager.error());
  (*manager)->ClearQueued();
  return HtNone();
}

R HtHatchlings(LogoDriver& d, types::Turtle* handed, const std::string&, const TokenList&,
               const TokenList&) {
  auto manager = HtOwnManager(d, handed);
  if (!manager) return std::unexpected(manager.error());
  std::vector<TokenPtr> items;
  for (const auto& name : (*manager)->Names()) items.push_back(HtWord(name));
  return ListOfTokens(items);
}

R HtHatchlingCount(LogoDriver& d, types::Turtle* handed, const std::string&, const TokenList&,
                   const TokenList&) {
  auto manager = HtOwnManager(d, handed);
  if (!manager) return std::unexpected(manager.error());
  return HtNumber((*manager)->Count());
}

R HtHatchlingP(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
               const TokenList& in) {
  const std::string name = HtText(HtArg(in));
  // The leading dot is tested first, so an ordinary turtle such as plain gives FALSE without a
  // lookup. A dotted name must also exist in the world, so .nobody gives FALSE too.
  return CtlBool(name.starts_with('.') && WorldTurtle(d, name).has_value());
}

R HtHatchlingWorker(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
                    const TokenList& in) {
  // A name with no running hatchling gives an empty word, not an error; hatchlingname does the
  // same for an unknown worker.
  return HtWord(GetHatchlingWorker(d, HtText(HtArg(in))));
}

R HtHatchlingName(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
                  const TokenList& in) {
  return HtWord(HatchlingNameOf(d, HtText(HtArg(in))));
}

R HtHatchRate(LogoDriver&, types::Turtle*, const std::string&, const TokenList&, const TokenList&) {
  return HtNumber(types::HatchLimiter().GetRate());
}

// Despite its name, this changes the process-wide launch rate and leaves each manager's limit
// alone; that limit is set by HtSetHatchLimit.
class StandardCommandSETHATCHLIMIT : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver&, types::Turtle*, const TokenList& in,
                          const std::string&) override {
    auto value = OneInput(in);
    if (!value || !*value) return Fail(std::string(kNeedValue));
    // Clamping in 64 bits comes before the cast, so a huge input cannot wrap in the int. 5000
    // gives 1000, 0 gives 1 and 250.7 gives 250.
    const int64_t n = std::clamp<int64_t>(types::AsInteger(*value), kMinHatchRate, kMaxHatchRate);
    types::HatchLimiter().AdjustRate(static_cast<int>(n));
    return 0;
  }
};

// Adds the calling hatchling's track to its direct parent's and renders the parent. A turtle
// without a parent gets an error, and so does one whose parent is no longer in the world.
class StandardCommandMERGE : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle* handed, const TokenList&,
                          const std::string&) override {
    auto me = CallTurtle(d, handed);
    if (!me || !*me) return Fail(std::string(kNoSuchTurtle));
    std::string parentName;
    {
      std::lock_guard lock(types::id::Lock(*(*me)));
      // The name is copied so that the child's lock is released before the world is searched for
      // the parent.
      parentName = types::id::Parent(*(*me));
    }
    if (parentName.empty()) return Fail("I DON'T HAVE A PARENT");
    auto parent = WorldTurtle(d, parentName);
    if (!parent) return std::unexpected(parent.error());
    // The child's lock, then the parent's, never both at once.
    types::TurtleTrack track = types::track::TakeTrack(**me);
    // The merged commands are wrapped in a save and a restore, so the parent's own state is
    // unchanged afterwards. A child with two commands, its hide and its state, adds four to the
    // parent's track.
    types::track::MergeTrackFront(**parent, track);
    (void)RenderFor(**parent);
    return 0;
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandSETHATCHLIMIT() {
  return std::make_shared<StandardCommandSETHATCHLIMIT>();
}
LegacyCommandPtr NewStandardCommandMERGE() { return std::make_shared<StandardCommandMERGE>(); }

// Binds the plain functions only. The rate setter and merge are command objects, made by the two
// factories above, and have to be registered through those.
void BindHatchlingPrimitives(PrimitiveBindings& b) {
  b.Plain("hatch", HtHatch)
      .Plain("sethatchlimit", HtSetHatchLimit)
      .Plain("hatchlimit", HtHatchLimit)
      .Plain("clearhatchqueue", HtClearHatchQueue)
      .Plain("hatchlings", HtHatchlings)
      .Plain("hatchlingcount", HtHatchlingCount)
      .Plain("hatchlingp", HtHatchlingP)
      .Plain("hatchlingworker", HtHatchlingWorker)
      .Plain("hatchlingname", HtHatchlingName)
      .Plain("hatchrate", HtHatchRate);
}

}  // namespace gq::logo
