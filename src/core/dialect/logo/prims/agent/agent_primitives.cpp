/*
 * Carries out the Logo primitives that start, list, suspend and stop routines, and those that end
 * or calm whole turtles. They work on the LogoDriver they are given and keep no state of their
 * own. A program that ends itself goes through HaltCaller and then returns ErrHalt, so that the
 * evaluation under way unwinds as well. Work that must happen on another thread is posted instead,
 * to the family's stopper or to the service bus. BindAgentPrimitives ties both the maker classes
 * and the plain functions to their names.
 */
#include "core/dialect/logo/prims/agent/agent_primitives.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "core/dialect/logo/exec/family_stopper.h"
#include "core/dialect/logo/exec/logo_coroutine.h"
#include "core/dialect/logo/exec/logo_scope.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/exec/trigger_registry.h"
#include "core/dialect/logo/prims/agent/agent_classes.h"
#include "core/dialect/logo/prims/control/control_support.h"
#include "core/dialect/logo/prims/procs/bury_erase.h"
#include "core/dialect/logo/prims/words/list_texts.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/workspace/workspace_services.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/settings/input.h"
#include "core/settings/key_codes.h"
#include "core/settings/settings.h"
#include "core/types/lower_case.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/world/vector_buffer.h"
#include "log/log.h"

namespace gq::logo {
namespace {

using types::TokenList;
using types::TokenPtr;
using types::TokenType;
using R = Result<TokenPtr>;
using namespace std::chrono_literals;

// The key buffer takes the Escape of finish only while it holds fewer keys than this.
constexpr size_t kFinishKeyRoom = 32;
// The pause between blocking a turtle's hatching and stopping its routines.
constexpr auto kCalmPause = 50ms;
// Must match the width of the command column in ListRow and the cut in CommandText, where 37 bytes
// plus three dots make 40.
constexpr size_t kListCommandWidth = 40;

// Gives null for an empty argument list, which callers test for or pass on to Ids.
TokenPtr First(const TokenList& in) { return in.Content.empty() ? nullptr : in.Content[0]; }

// A missing argument counts as no ids, so a loop over the result simply does nothing.
std::vector<std::string> Ids(const TokenPtr& t) {
  return t ? StringsFromToken(t) : std::vector<std::string>{};
}

// Takes the first id of a list and ignores the rest; without any id the result is an empty string.
std::string IdOf(const TokenPtr& t) {
  auto ids = Ids(t);
  return ids.empty() ? std::string() : ids.front();
}

bool CallerIsSystem(LogoDriver& d) { return IsSystemTurtleName(GetTurtle(d)); }

// The halt travels as an error, the one way a command's int64_t result can tell its caller to
// stop.
Result<int64_t> HaltResult() { return std::unexpected(ErrHalt); }

// The caller's program ends: its halt is raised and it is thrown to the top level.
void HaltCaller(LogoDriver& d) {
  // Only marks the driver; the primitive that calls this must still return ErrHalt itself to leave
  // the running code.
  HaltImmediateOf(d) = true;
  ThrowTopLevel(d);
}

class StandardCommandLOGO : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const TokenList& in,
                          const std::string&) override {
    const TokenPtr arg = First(in);
    // Without an argument the command succeeds and starts nothing, whereas an argument that is not
    // a list is an error.
    if (!arg) return 0;
    log::Verbosef("REPEAT: %s\n", DisplayForm(arg).c_str());
    if (!arg->List) return std::unexpected(Error{"loGO routine needs a list"});
    // The new routine's id is dropped here, and only a failure to start is reported; LOGOID is the
    // form that hands the id back.
    auto id = SpawnCoroutine(d, arg->List, CallerIsSystem(d));
    if (!id) return std::unexpected(id.error());
    return 0;
  }
};

class StandardFunctionLOGOID : public ControlFunction {
 public:
  StandardFunctionLOGOID() : ControlFunction(1) {}

 protected:
  R Run(LogoDriver& d, TokenList& in) override {
    const TokenPtr arg = CtlTake(in);
    if (!arg || !arg->List) return std::unexpected(Error{"FUNCTION EXPECTS A LIST"});
    // Passes false where LOGO passes whether the caller is a system turtle.
    auto id = SpawnCoroutine(d, arg->List, false);
    if (!id) return std::unexpected(id.error());
    return types::NewToken(TokenType::NUMBER, *id);
  }
};

class StandardFunctionROUTINE : public ControlFunction {
 public:
  StandardFunctionROUTINE() : ControlFunction(1) {}

 protected:
  R Run(LogoDriver& d, TokenList& in) override {
    auto r = GetCoroutine(d, IdOf(CtlTake(in)));
    // An id that finds no routine gives false rather than an error, so a program can go on asking
    // after the routine is gone.
    return CtlBool(r && r->IsRunning());
  }
};

// One row: the id right-aligned in 6, the state in 10, the command in 40, and a carriage return.
std::string ListRow(const std::string& id, const std::string& state, const std::string& cmd) {
  // The widths are minimums: a longer id or state is not cut and pushes the later columns to the
  // right.
  return fmt::format("{:>6} {:<10} {:<40}\r", id, state, cmd);
}

std::string CommandText(const types::TokenListPtr& command) {
  std::string text = DisplayForm(command);
  // A text of 40 bytes stays whole, while one of 41 becomes its first 37 bytes and three dots.
  if (text.size() > kListCommandWidth) text = text.substr(0, 37) + "...";
  return text;
}

class StandardCommandLOGOLIST : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const TokenList&,
                          const std::string&) override {
    std::string out = ListRow("ID", "STATE", "CMD") + ListRow("==", "=====", "===");
    const bool system = CallerIsSystem(d);
    auto routines = ListCoroutineRecords(d, system);
    // Two passes over the same records put the ordinary routines first and the system ones, marked
    // with a star, after them.
    for (const bool sys : {false, true}) {
      for (const auto& r : routines) {
        if (r->System != sys) continue;
        std::string state = String(r->State.load());
        if (sys) state += "*";
        out += ListRow(r->CoroutineID, state, CommandText(r->Shown));
      }
    }
    PutStr(d, out);
    return 0;
  }
};

class StandardCommandLOGOKILL : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const TokenList& in,
                          const std::string&) override {
    // Ids are handled in order and the first failure ends the loop: given 3 5 7 with 5 failing, 3
    // is already killed and 7 is never tried.
    for (const auto& id : Ids(First(in))) {
      if (auto done = KillCoroutine(d, id); !done) return std::unexpected(done.error());
      // A routine halting itself ends here: it never waits for itself.
      if (HaltImmediateOf(d).load()) return HaltResult();
    }
    return 0;
  }
};

class StandardCommandLOGODAWDLE : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const TokenList&,
                          const std::string&) override {
    (void)WaitAllCoroutinesExceptSelf(d);
    // The outcome of the wait is discarded, so the command reports success however the wait ended.
    return 0;
  }
};

class StandardCommandHALT : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const TokenList&,
                          const std::string&) override {
    // The suspend flag is cleared and the missiles are removed before the caller is halted and the
    // wider halt is queued.
    settings::LogoSuspendThreads = false;
    if (ServicesOf(d).World) ServicesOf(d).World->RemoveMissiles();
    HaltCaller(d);
    if (settings::KeyBuffer.Size() < kFinishKeyRoom)
      (void)settings::KeyBuffer.Push(settings::kKeyEscape);
    // Queued for the bus thread, which runs the full halt of the workspace; this driver stops at
    // once meanwhile.
    servicebus::InjectServiceBusMessage(0, servicebus::HaltWorkspace,
                                        servicebus::PayloadValue(std::string()));
    return HaltResult();
  }
};

// Success with a null token, for plain primitives that have no value to output.
R Nothing() { return TokenPtr{}; }

R MyWorker(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&, const TokenList&) {
  // The id comes back as a WORD, while MyWorkers and LOGOID give ids as NUMBER tokens.
  return types::NewToken(TokenType::WORD, CoroutineIdOf(d));
}

R MyWorkers(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&, const TokenList&) {
  std::vector<TokenPtr> items;
  for (const auto& id : GetAllCoroutineIdsOwned(d))
    items.push_back(types::NewToken(TokenType::NUMBER, id));
  return ListOfTokens(items);
}

R Suspend(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
          const TokenList& in) {
  // The arguments are in the last parameter. One call takes the whole id list, and its error, if
  // any, is passed on unchanged.
  if (auto done = SuspendCoroutines(d, Ids(First(in))); !done) return std::unexpected(done.error());
  return Nothing();
}

R Resume(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&, const TokenList& in) {
  if (auto done = ResumeCoroutines(d, Ids(First(in))); !done) return std::unexpected(done.error());
  return Nothing();
}

R SuspendP(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
           const TokenList& in) {
  const std::string id = IdOf(First(in));
  // This one name stands for the main driver's pause and is tested before the lookup, so a routine
  // with that id could not be asked about here.
  if (id == "zizedo") return CtlBool(PausedOf(*MainDriver(d)).load());
  auto r = GetCoroutine(d, id);
  return CtlBool(r && r->IsSuspended());
}

R ZizedoP(LogoDriver&, types::Turtle*, const std::string&, const TokenList&, const TokenList&) {
  return CtlBool(settings::ZizedoRunning.load());
}

// The turtle's running trigger actions end on the family's stopper thread: an action that
// called die may be one of them, and two of them may call it at once.
void EndTriggerActions(LogoDriver& d, const std::string& turtle, const std::string& bale) {
  // The names are captured by value because the action may run after this call has returned. An
  // empty bale selects the turtle triggers, any other the bale triggers.
  PostFamilyStop(d, [turtle, bale](LogoDriver& main) {
    (bale.empty() ? TRIGGERS() : BALETRIGGERS())
        ->TerminateTriggersForTurtleOrBale(main, bale, turtle);
  });
}

// Empty both for a turtle that is not found and for one whose bale name is empty; callers treat
// the two alike.
std::string BaleOfTurtle(LogoDriver& d, const std::string& name) {
  std::shared_ptr<types::Turtle> turtle = LookupTurtle(d, name).Turtle;
  if (!turtle) return {};
  std::lock_guard lock(types::id::Lock(*turtle));
  return types::id::BaleName(*turtle);
}

// The name and bale are read first, since the posted stop needs them. Unlike Rest, this halts the
// caller whether or not it belongs to a bale.
R Die(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&, const TokenList&) {
  const std::string me = GetTurtle(d);
  EndTriggerActions(d, me, BaleOfTurtle(d, me));
  HaltCaller(d);
  return std::unexpected(ErrHalt);
}

R Rest(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&, const TokenList&) {
  const std::string me = GetTurtle(d);
  std::shared_ptr<types::Turtle> turtle = LookupTurtle(d, me).Turtle;
  std::string bale;
  // The block releases the turtle's lock before the triggers are ended and before the last branch
  // below takes the same lock again.
  if (turtle) {
    std::lock_guard lock(types::id::Lock(*turtle));
    bale = types::id::BaleName(*turtle);
  }
  EndTriggerActions(d, me, bale);
  // Three cases: a turtle without a bale is calmed, a bale member inside a trigger action halts
  // its caller, and any other member is marked deleted. Each then ends in ErrHalt.
  if (bale.empty()) {
    CalmTurtle(d, me);
  } else if (const auto scope = GetTriggerScope(d); scope && scope->Trigger()) {
    // A bale member in a trigger action leaves its bale's run.
    HaltCaller(d);
  } else {
    // Any other bale member is only marked deleted; its bale drops it.
    std::lock_guard lock(types::id::Lock(*turtle));
    // The turtle cannot be null here, because bale is filled only when the lookup found one.
    types::id::MarkDeleted(*turtle);
    types::BumpWorldVersion();
  }
  return std::unexpected(ErrHalt);
}

R Pacify(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&, const TokenList&) {
  if (!ServicesOf(d).World) return Nothing();
  const std::string me = GetTurtle(d);
  for (const auto& name : ServicesOf(d).World->GetTurtleIDs()) {
    // The calling turtle is passed over, so its own routines keep running.
    if (name == me) continue;
    // System routines stay: pacify reaches only the ordinary ones.
    StopRoutinesOwnedBy(d, name, false);
  }
  return Nothing();
}

R Release(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&, const TokenList&) {
  auto world = ServicesOf(d).World;
  if (!world) return Nothing();
  for (const auto& name : world->GetTurtleIDs()) {
    if (name == "verire" || name == "snappy" || name == "libby") continue;
    // A turtle that owns procedures is kept; one without any has its routines stopped first and is
    // then erased.
    if (!GetProcListTurtle(d, name).empty()) continue;
    StopRoutinesOwnedBy(d, name, CallerIsSystem(d));
    world->EraseTurtle(name);
  }
  // The purge and the publishing come once, after the loop, even when no turtle was erased.
  world->PurgeTurtles(true);
  ServicesOf(d).Host->PublishWorkspace(d, false);
  return Nothing();
}

}  // namespace

bool IsSystemTurtleName(const std::string& name) {
  // A prefix test that ignores case: "System2" counts, "mysystem" does not.
  return types::LowerCase(name).starts_with("system");
}

void CalmTurtle(LogoDriver& d, const std::string& name) {
  auto world = ServicesOf(d).World;
  // With no such turtle in the world there is no hatching to block, so its routines are killed at
  // once and the main driver is left alone.
  if (!world || !world->Exists(name)) {
    KillAllCoroutinesOwnedBy(d, name);
    return;
  }
  auto services = WORKSPACESERVICES();
  services->SetBlockHatchesFor(name, true);
  // Lifts the block on every way out of the function, so hatching stays blocked through the kill
  // and the main driver's halt. It is declared after services and therefore destroyed before it,
  // while its reference is still valid.
  struct Unblock {
    WorkspaceServices& s;
    const std::string& name;
    ~Unblock() { s.SetBlockHatchesFor(name, false); }
  } unblock{*services, name};
  // Hatching is blocked before the pause and the kill comes after it; killing first would leave
  // room for a hatch to start a routine that the kill had missed.
  services->Sleep(std::chrono::duration_cast<std::chrono::milliseconds>(kCalmPause));
  KillAllCoroutinesOwnedBy(d, name);
  auto main = MainDriver(d);
  // The main driver's turtle as it runs on its own thread, or as it last published it.
  const std::string mainTurtle = main.get() == &d ? GetTurtle(d) : PublishedTurtleOf(*main);
  // The main driver's own program is not ended by the kill above, so it is halted here when it
  // runs as this turtle, and the bus is told that it is complete.
  if (name == mainTurtle) {
    HaltImmediateOf(*main) = true;
    ThrowTopLevel(*main);
    servicebus::InjectServiceBusMessage(0, servicebus::MainExecComplete,
                                        servicebus::PayloadValue(std::string()));
  }
}

// The makers stand outside the unnamed namespace so that other files can link to them, while the
// classes they build stay private to this one.
LegacyCommandPtr NewStandardCommandLOGO() { return std::make_shared<StandardCommandLOGO>(); }
LegacyFunctionPtr NewStandardFunctionLOGOID() { return std::make_shared<StandardFunctionLOGOID>(); }
LegacyFunctionPtr NewStandardFunctionROUTINE() {
  return std::make_shared<StandardFunctionROUTINE>();
}
LegacyCommandPtr NewStandardCommandLOGOLIST() {
  return std::make_shared<StandardCommandLOGOLIST>();
}
LegacyCommandPtr NewStandardCommandLOGOKILL() {
  return std::make_shared<StandardCommandLOGOKILL>();
}
LegacyCommandPtr NewStandardCommandLOGODAWDLE() {
  return std::make_shared<StandardCommandLOGODAWDLE>();
}
LegacyCommandPtr NewStandardCommandHALT() { return std::make_shared<StandardCommandHALT>(); }

void BindAgentPrimitives(PrimitiveBindings& b) {
  // The lists also bind classes whose makers are defined elsewhere. The plain functions need no
  // maker and are bound directly by name, which is why they do not appear in the lists.
  GQ_AGENT_COMMAND_CLASSES(GQ_BIND_COMMAND_MAKER)
  GQ_AGENT_FUNCTION_CLASSES(GQ_BIND_FUNCTION_MAKER)
  b.Plain("myworker", MyWorker)
      .Plain("myworkers", MyWorkers)
      .Plain("suspend", Suspend)
      .Plain("resume", Resume)
      .Plain("suspendp", SuspendP)
      .Plain("zizedop", ZizedoP)
      .Plain("die", Die)
      .Plain("rest", Rest)
      .Plain("pacify", Pacify)
      .Plain("release", Release);
}

}  // namespace gq::logo
