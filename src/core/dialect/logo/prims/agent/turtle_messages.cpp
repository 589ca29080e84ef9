// Turtles running each other's lists and talking: ask, control, tell, listen, channel,
// semaphore, request and interrupt. Each switches the caller's current turtle only on its own
// scope, only while it sets work up, and gives the caller its turtle back on every way out.

#include <string>
#include <vector>

#include "core/dialect/logo/exec/driver_family.h"
#include "core/dialect/logo/exec/logo_coroutine.h"
#include "core/dialect/logo/exec/logo_scope.h"
#include "core/dialect/logo/exec/message_queues.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/agent/agent_classes.h"
#include "core/dialect/logo/prims/agent/agent_primitives.h"
#include "core/dialect/logo/prims/agent/between_turtles.h"
#include "core/dialect/logo/prims/agent/turtle_naming.h"
#include "core/dialect/logo/prims/control/control_support.h"
#include "core/dialect/logo/prims/words/list_texts.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/interfaces/interpretable.h"
#include "core/types/lower_case.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle_command_type.h"
#include "utils/scope_exit.h"

namespace gq::logo {
namespace {

using types::TokenList;
using types::TokenPtr;
using types::TokenType;
using R = Result<TokenPtr>;

// A missing input comes back as null, the same as an empty slot, so callers need one test for
// both.
TokenPtr MsArg(const TokenList& in, size_t i) {
  return i < in.Content.size() ? in.Content[i] : nullptr;
}

// A turtle another may run a list as: live, and no system turtle for a caller that is none.
bool MsAddressable(LogoDriver& d, const std::string& name) {
  // The table also holds deleted entries, so being reachable is not enough and Live is asked as
  // well.
  return TurtleReachable(d, name) && ServicesOf(d).World->Lookup(name).Live;
}

// Starts a separate routine for each named turtle, in order, and does not wait for their results.
// A failure part way leaves the earlier ones running: for the names 1, 2 and bob, with no bob in
// the table, turtles 1 and 2 have their routines before "no such turtle" is returned.
R AskPrim(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
          const TokenList& in) {
  const TokenPtr who = MsArg(in, 0), list = MsArg(in, 1);
  if (!who || !list || !list->List) return std::unexpected(Error{"no such turtle"});
  const std::string caller = GetTurtle(d);
  utils::ScopeExit restore([&] { SetTurtle(d, caller); });
  for (const auto& name : StringsFromToken(who)) {
    // Just number-like names are created on demand. Any other missing name falls through to the
    // check below and fails.
    if (!name.empty() && NumberLikeTurtleName(name) && !TurtleInTable(d, name)) {
      if (auto made = MakeTurtle(d, name); !made) return std::unexpected(made.error());
      // Shown with its pen down in one render: each render waits its turn at the world.
      const int32_t shown[] = {types::TURTLE_SHOW, types::TURTLE_PENDOWN};
      (void)ServicesOf(d).World->AddCommands(name, shown);
    }
    if (!MsAddressable(d, name)) return std::unexpected(Error{"no such turtle"});
    // SpawnCoroutine is not handed the name, so the target has to be current before the call.
    SetTurtle(d, name);
    // Each routine gets its own copy of the list, and a system turtle's routine is started as a
    // system one.
    auto id = SpawnCoroutine(d, types::Copy(list->List), IsSystemTurtleName(name));
    if (!id) return std::unexpected(id.error());
  }
  return TokenPtr{};
}

// Runs the list as another turtle inside the caller's routine: it pushes a scope holding the list
// instead of starting a coroutine as ask does.
R ControlPrim(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
              const TokenList& in) {
  const TokenPtr who = MsArg(in, 0), list = MsArg(in, 1);
  const std::string name = who ? who->Content : std::string();
  if (!who || !MsAddressable(d, name)) return std::unexpected(Error{"no such turtle"});
  if (!list || !list->List) return std::unexpected(Error{"no such turtle"});
  const std::string caller = GetTurtle(d);
  // The caller's own scope gets its turtle back once the block sits above it.
  const LogoScopePtr callerScope = HasCurrentScope(d) ? ScopeOf(d) : nullptr;
  SetTurtle(d, name);
  // The scope's kind carries the target's name, as in "control_bob".
  const std::string kind = "control_" + name;
  auto pushed = CreateCustomScope(d, kind, types::Copy(list->List));
  // The scope pointer was taken before the push, so this write reaches the caller's scope and
  // leaves the new block with the target turtle. It comes before the test of pushed, so a failed
  // push gives the turtle back too.
  if (callerScope) {
    callerScope->Turtle = caller;
  } else {
    SetTurtle(d, caller);
  }
  if (!pushed) return std::unexpected(pushed.error());
  return TokenPtr{};
}

// Puts a packet of two items, the sender's name and the message, on the queue of each named
// turtle.
class StandardCommandTELL : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const TokenList& in,
                          const std::string&) override {
    if (in.Size() != 2 || !in.Content[0]) return Fail("EXPECT 2 ARGUMENTS");
    // A null message is sent as an empty word, so the packet keeps its two items.
    const TokenPtr message = in.Content[1] ? in.Content[1] : types::NewToken(TokenType::WORD, "");
    const std::string sender = GetTurtle(d);
    for (const auto& name : StringsFromToken(in.Content[0])) {
      // Names are checked one at a time as they are served. When the third of three is unknown,
      // the first two have already been handled.
      if (!TurtleInTable(d, name) || !TurtleReachable(d, name))
        return Fail("no such turtle " + name);
      // The queue is created if needed, so a turtle can be told something before it first listens.
      auto queue = FamilyOf(d)->MQ.GetOrCreate(name);
      const TokenPtr packet = ListOfTokens({types::NewToken(TokenType::WORD, sender), message});
      // A break, halt or reboot gives this name up; the names after it still get the message.
      (void)LogoMessageQueue::Write(queue.get(), packet, true, [&] { return RoutineWaitEnds(d); });
    }
    return 0;
  }
};

// Waits for the next packet on the current turtle's queue and outputs it whole, sender first. When
// the wait ends without a packet, because the routine is being stopped, the output is an empty
// word and not an error.
class StandardFunctionLISTEN : public ControlFunction {
 public:
  StandardFunctionLISTEN() : ControlFunction(0) {}

 protected:
  R Run(LogoDriver& d, TokenList&) override {
    auto queue = FamilyOf(d)->MQ.GetOrCreate(GetTurtle(d));
    auto packet = LogoMessageQueue::WaitRead(queue.get(), [&] { return RoutineWaitEnds(d); });
    if (!packet || !*packet) return types::NewToken(TokenType::WORD, "");
    return *packet;
  }
};

class StandardCommandCHANNEL : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const TokenList& in,
                          const std::string&) override {
    const TokenPtr arg = MsArg(in, 0);
    // A list is refused; the channel takes its name from the token's text as written.
    if (!arg || arg->List) return Fail("I NEED A VALUE");
    FamilyOf(d)->Channels.Create(arg->Content);
    return 0;
  }
};

class StandardFunctionSEMA : public ControlFunction {
 public:
  StandardFunctionSEMA() : ControlFunction(0) {}

 protected:
  // With no entity behind the driver the output is an empty word.
  R Run(LogoDriver& d, TokenList&) override {
    return types::NewToken(TokenType::WORD, EntOf(d) ? EntOf(d)->GetSemaphore() : std::string());
  }
};

// Starts a list on another turtle once that turtle's way is clear. With stopAll_ set it kills the
// routines first; without it, it just waits for them to end. The kill, the wait and the spawn are
// all made with the target current, and the restore gives the caller its turtle back afterwards.
class StandardCommandDIRECT : public LegacyCommand {
 public:
  explicit StandardCommandDIRECT(bool stopAll) : stopAll_(stopAll) {}

  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const TokenList& in,
                          const std::string&) override {
    if (in.Size() != 2 || !in.Content[0]) return Fail("EXPECT 2 ARGUMENTS");
    // The target is lowered before the lookup, so any letter case finds it.
    const std::string target = types::LowerCase(in.Content[0]->Content);
    if (!TurtleReachable(d, target)) return Fail("TURTLE NOT FOUND");
    const TokenPtr list = in.Content[1];
    if (!list || !list->List) return Fail("EXPECT LIST 2ND ARGUMENT");
    const std::string caller = GetTurtle(d);
    utils::ScopeExit restore([&] { SetTurtle(d, caller); });
    SetTurtle(d, target);
    if (stopAll_) KillAllCoroutines(d);
    (void)WaitAllCoroutinesExceptSelf(d);
    // The result of the wait is dropped, so a halt raised meanwhile is caught here, before a new
    // routine can start.
    if (HaltImmediateOf(d).load()) return std::unexpected(ErrHalt);
    // Always started as an ordinary routine, even for a system target, where ask would start a
    // system one.
    auto id = SpawnCoroutine(d, types::Copy(list->List), false);
    if (!id) return std::unexpected(id.error());
    return 0;
  }

 private:
  bool stopAll_;
};

}  // namespace

LegacyCommandPtr NewStandardCommandTELL() { return std::make_shared<StandardCommandTELL>(); }
LegacyFunctionPtr NewStandardFunctionLISTEN() { return std::make_shared<StandardFunctionLISTEN>(); }
LegacyCommandPtr NewStandardCommandCHANNEL() { return std::make_shared<StandardCommandCHANNEL>(); }
LegacyFunctionPtr NewStandardFunctionSEMA() { return std::make_shared<StandardFunctionSEMA>(); }
LegacyCommandPtr NewStandardCommandDIRECT(bool stopAll) {
  return std::make_shared<StandardCommandDIRECT>(stopAll);
}

// Binds ask and control as plain functions, which take their inputs already evaluated; the other
// primitives here are objects made by the factories above.
void BindTurtleMessagePrimitives(PrimitiveBindings& b) {
  b.Plain("ask", AskPrim).Plain("control", ControlPrim);
}

}  // namespace gq::logo
