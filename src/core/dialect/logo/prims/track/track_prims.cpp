// The track primitives and their binding table: tracklist, copytrack and appendtrack, plottotrack,
// the freeze family with its reporters, clearfrozen, clearallfrozen and synctrackrender.

#include <memory>
#include <string>

#include "core/dialect/logo/exec/command_inputs.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/track/track_prims.h"
#include "core/dialect/logo/prims/turtle/standardfunctionvec3.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/words/list_texts.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/types/lower_case.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_life.h"
#include "core/types/turtle/turtle_motion.h"
#include "core/types/turtle/turtle_shapes.h"
#include "core/types/turtle/turtle_track.h"
#include "core/types/turtle/turtle_world.h"

namespace gq::logo {
namespace {

using types::TokenPtr;
using types::TokenType;
using types::Turtle;

// A list of copies of each context's tokens, one per command that carries a context.
TokenPtr ContextLists(const std::vector<types::TokenListPtr>& contexts) {
  std::vector<TokenPtr> items;
  items.reserve(contexts.size());
  for (const auto& ctx : contexts) {
    // Null contexts are skipped, so the result can be shorter than the input, and its positions
    // need not match those of the track.
    if (ctx) items.push_back(ListOfTokens(ctx->Content));
  }
  auto list = types::NewTokenList();
  for (auto& item : items) list->Push(std::move(item));
  auto out = types::NewToken(TokenType::LIST, "");
  out->List = std::move(list);
  return out;
}

// Outputs the last commands of the current turtle's track as a list of lists. CoreFunction
// supplies the parameter handling and the Stack, which serves first for the input and then for the
// result. LegacyFunction is the interface the binder returns, and the small overrides forward its
// calls to CoreFunction.
class StandardFunctionTURTLETRACK final : public dialect::CoreFunction, public LegacyFunction {
 public:
  StandardFunctionTURTLETRACK() {
    Name = "TURTLETRACK";
    MinParams = 1;
    MaxParams = 1;
  }
  using dialect::CoreFunction::FunctionExecute;
  int64_t GetMaxParams() override { return dialect::CoreFunction::GetMaxParams(); }
  types::TokenListPtr GetStack() override { return Stack; }
  void SetAllowMoreParams(bool on) override { dialect::CoreFunction::SetAllowMoreParams(on); }

  Status FunctionExecute(LogoDriver& d, Turtle*, types::TokenListPtr inputs,
                         const std::string&) override {
    // Has to come first: the count is read from Stack right after it, and an input error ends the
    // call here.
    if (auto ok = dialect::CoreFunction::FunctionExecute(std::move(inputs)); !ok) return ok;
    int64_t count = types::Size(Stack) > 0 ? types::AsInteger(Stack->Content.front()) : 0;
    // The count is already taken, so the input can be dropped. With a fresh list the output stands
    // alone on the Stack, and a missing turtle leaves it empty rather than holding the input.
    Stack = types::NewTokenList();
    auto t = CurrentTurtle(d);
    if (!t) return std::unexpected(t.error());
    // 0, or no input at all, asks for the whole track.
    if (count == 0) count = types::track::TrackSize(**t);
    Stack->Push(ContextLists(types::track::GetHistoryLastN(**t, count)));
    return {};
  }
};

// copytrack (source and target) and appendtrack (one list of the two names).
class StandardCommandCOPYTRACK final : public TurtleCommand {
 public:
  explicit StandardCommandCOPYTRACK(std::string mode) : Mode(std::move(mode)) {}
  // Fixed when the object is built: "appendtrack" adds to the target's track, and any other mode
  // replaces it.
  const std::string Mode;

  Result<int64_t> Execute(LogoDriver& d, Turtle*, const types::TokenList& in,
                          const std::string&) override {
    auto value = OneInput(in);
    if (!value) return std::unexpected(value.error());
    const TokenPtr& v = *value;
    // Both modes take a single list of exactly two names, source then target. The null tests come
    // first because the later ones read through the pointers.
    if (!v || v->Type != TokenType::LIST || !v->List || v->List->Size() != 2)
      return Fail("EXPECT LIST");
    // Turtle names are looked up lower-cased, as every other primitive does.
    const std::string source =
        types::LowerCase(v->List->Get(0) ? v->List->Get(0)->Content : std::string());
    const std::string target =
        types::LowerCase(v->List->Get(1) ? v->List->Get(1)->Content : std::string());
    // Both names are checked before either track is touched, so a bad target leaves everything as
    // it was. Without a world, the source is reported as missing.
    if (!ServicesOf(d).World || !ServicesOf(d).World->Exists(source))
      return Fail("no such turtle " + source);
    if (!ServicesOf(d).World->Exists(target)) return Fail("no such turtle " + target);
    auto from = WorldTurtle(d, source);
    if (!from) return std::unexpected(from.error());
    auto to = WorldTurtle(d, target);
    if (!to) return std::unexpected(to.error());
    // The copy is complete before the target is written, so naming one turtle twice is well
    // defined: appending then adds the track it had at the start.
    types::TurtleTrack copy = types::track::CopyTrack(**from);
    if (Mode == "appendtrack") {
      types::track::AppendTrack(**to, copy);
    } else {
      types::track::ReplaceTrack(**to, std::move(copy));
    }
    // These flags ask for a full redraw instead of one that continues from what was already drawn,
    // so they have to be set before RenderFor. Its result is ignored: the track has been changed
    // whether or not a render follows.
    types::track::Rendered(*(*to)) = false;
    types::track::FullRender(*(*to)) = true;
    (void)RenderFor(**to);
    return 0;
  }
};

// Turns a named grid into motion statements, reported as lists. The grid name and the size are
// checked before the turtle is looked up, so their errors come first when several things are
// wrong.
Result<TokenPtr> PlotToTrackHandler(LogoDriver& d, Turtle* handed, const std::string&,
                                    const types::TokenList&, const types::TokenList& in) {
  const std::string name = in.Size() > 0 && in.Get(0) ? in.Get(0)->Content : std::string();
  auto grid = types::GetGridByName(name);
  if (!grid) return std::unexpected(grid.error());
  const Vec3Read size = Vec3FromList2or3(in.Size() > 1 ? in.Get(1) : TokenPtr{});
  if (!size) return std::unexpected(*size.Err);
  auto me = CallTurtle(d, handed);
  if (!me) return std::unexpected(me.error());
  std::vector<types::TokenListPtr> contexts;
  types::TurtleTrack cells;
  {
    // Held while GridToTrack reads the shared grid and released before the lists are built, which
    // needs only the local cells.
    std::lock_guard lock(types::GridMutex());
    cells = types::shapes::GridToTrack(**me, **grid, size.V);
  }
  for (const auto& c : cells) {
    if (c && c->CmdCtx) contexts.push_back(c->CmdCtx);
  }
  return ContextLists(contexts);
}

// The frozen-track name of a word, or of a list's first item; whether it came as a list.
struct FrozenInput {
  std::string Name;
  // Passed to FreezeTrack; the other calls of the family use only the name.
  bool Listed = false;
};

// The word a gives the name "a" with Listed false; the list [a b] gives "a" with Listed true, and
// b is ignored. No input, an empty word, an empty list and a list that starts with a list all
// fail, so callers never get an empty name.
Result<FrozenInput> ReadFrozenInput(const types::TokenList& in) {
  const TokenPtr v = in.Size() > 0 ? in.Get(0) : TokenPtr{};
  FrozenInput out;
  if (v && v->Type == TokenType::LIST) {
    out.Listed = true;
    const TokenPtr first = v->List && v->List->Size() > 0 ? v->List->Get(0) : TokenPtr{};
    if (first && first->Type != TokenType::LIST) out.Name = first->Content;
  } else if (v) {
    out.Name = v->Content;
  }
  if (out.Name.empty()) return Fail("frozen track name expected");
  return out;
}

// Success becomes a null token, meaning that the command has no output; an error passes through.
Result<TokenPtr> ToToken(Status s) {
  if (!s) return std::unexpected(s.error());
  return TokenPtr{};
}

// Serves the whole freeze family and tells its members apart by the name they were called with. A
// name that matches none of the tests is treated as a freeze, so a new member needs its own branch
// here.
Result<TokenPtr> FreezeHandler(LogoDriver& d, Turtle* handed, const std::string& name,
                               const types::TokenList&, const types::TokenList& in) {
  auto input = ReadFrozenInput(in);
  if (!input) return std::unexpected(input.error());
  auto me = CallTurtle(d, handed);
  if (!me) return std::unexpected(me.error());
  Turtle& t = **me;
  const std::string call = types::LowerCase(name);
  // Starts as success and stays so for erasefrozen, whose ClearFrozen call sets no status.
  Status s;
  if (call == "thaw") {
    s = types::track::ThawTrack(t, input->Name);
    // The turtle is drawn afresh whether or not the thaw found its track.
    types::track::Rendered(t) = false;
    types::track::FullRender(t) = true;
    types::track::ForceSync(t) = true;
  } else if (call == "hidefrozen" || call == "showfrozen") {
    // One call does both: the flag is true for hidefrozen and false for showfrozen.
    s = types::track::SetHideFrozen(t, input->Name, call == "hidefrozen");
  } else if (call == "erasefrozen") {
    types::track::ClearFrozen(t, input->Name);
  } else {
    s = types::track::FreezeTrack(t, input->Name, input->Listed);
  }
  (void)types::track::Publish(t);
  // The status is returned only now, so Publish has run even when the thaw, hide or freeze failed.
  return ToToken(s);
}

Result<TokenPtr> FrozenHandler(LogoDriver& d, Turtle* handed, const std::string&,
                               const types::TokenList&, const types::TokenList&) {
  auto me = CallTurtle(d, handed);
  if (!me) return std::unexpected(me.error());
  return ListOfStrings(types::track::GetFrozen(**me));
}

Result<TokenPtr> FrozenPHandler(LogoDriver& d, Turtle* handed, const std::string&,
                                const types::TokenList&, const types::TokenList& in) {
  auto me = CallTurtle(d, handed);
  if (!me) return std::unexpected(me.error());
  // Doesn't go through ReadFrozenInput: a missing name is looked up as an empty one instead of
  // being an error.
  const std::string name = in.Size() > 0 && in.Get(0) ? in.Get(0)->Content : std::string();
  return types::NewBoolToken(types::track::HasFrozen(**me, name));
}

Result<TokenPtr> ListFrozenHandler(LogoDriver& d, Turtle* handed, const std::string&,
                                   const types::TokenList&, const types::TokenList&) {
  auto me = CallTurtle(d, handed);
  if (!me) return std::unexpected(me.error());
  // Prints one name per line to the driver's output; nothing is printed when the turtle has no
  // frozen tracks.
  for (const auto& name : types::track::GetFrozen(**me)) PutStr(d, name + "\r\n");
  return TokenPtr{};
}

Result<TokenPtr> ClearFrozenHandler(LogoDriver& d, Turtle* handed, const std::string&,
                                    const types::TokenList&, const types::TokenList&) {
  auto me = CallTurtle(d, handed);
  if (!me) return std::unexpected(me.error());
  // Touches the calling turtle only; ClearAllFrozenHandler covers the world.
  types::track::ClearAllFrozen(**me);
  (void)types::track::Publish(**me);
  return TokenPtr{};
}

Result<TokenPtr> ClearAllFrozenHandler(LogoDriver& d, Turtle* handed, const std::string&,
                                       const types::TokenList&, const types::TokenList&) {
  auto me = CallTurtle(d, handed);
  if (!me) return std::unexpected(me.error());
  // Decides how far the clearing goes: a system turtle clears every turtle it can look up, while
  // an ordinary one leaves the system turtles alone.
  const bool system = types::id::System(*(*me));
  for (const auto& name : WorldTurtleNames(d)) {
    auto t = WorldTurtle(d, name);
    // A name that no longer resolves is skipped, so one missing turtle doesn't stop the others
    // from being cleared.
    if (!t || (types::id::System(*(*t)) && !system)) continue;
    types::track::ClearAllFrozen(**t);
  }
  // With a batch open on the turtle the message goes through that batch, otherwise straight to the
  // bus. Both carry the system flag, so the receiver can tell the two scopes apart.
  if (types::life::Batch(*(*me))) {
    types::life::Batch(*(*me))->SendServiceBusMessage(0, servicebus::ClearAllFrozen, system);
  } else {
    servicebus::SendServiceBusMessage(0, servicebus::ClearAllFrozen, system);
  }
  return TokenPtr{};
}

Result<TokenPtr> SyncTrackRenderHandler(LogoDriver& d, Turtle*, const std::string&,
                                        const types::TokenList&, const types::TokenList& in) {
  const std::vector<std::string> names = StringsFromToken(in.Size() > 0 ? in.Get(0) : TokenPtr{});
  std::shared_ptr<Turtle> last;
  for (const auto& raw : names) {
    std::string name = types::LowerCase(raw);
    // "cam" is accepted as another name for the turtle snappy; the comparison works for any case
    // because the name is already lowered.
    if (name == "cam") name = "snappy";
    auto t = WorldTurtle(d, name);
    if (!t) return std::unexpected(t.error());
    types::motion::SetTrackRender(**t, true);
    last = *t;
  }
  // One Publish after the loop, made with the last turtle named. An empty list leaves last null
  // and publishes nothing.
  if (last) (void)types::track::Publish(*last);
  return TokenPtr{};
}

}  // namespace

// The strings are the keys under which the binding table finds each class or handler, so they must
// stay in step with it. Both class factories build a new object per call; the track function needs
// that because its Stack holds the state of a call.
void BindTrackPrimitives(PrimitiveBindings& b) {
  b.FunctionClass("StandardFunctionTURTLETRACK",
                  [](PrimitiveBuild&, const PrimitiveRow&) -> LegacyFunctionPtr {
                    return std::make_shared<StandardFunctionTURTLETRACK>();
                  });
  b.CommandClass("StandardCommandCOPYTRACK",
                 [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyCommandPtr {
                   // The row's mode is copied into a string of the command's own, and it alone
                   // separates copytrack from appendtrack.
                   return std::make_shared<StandardCommandCOPYTRACK>(std::string(row.Mode));
                 });
  // Thaw, hidefrozen, showfrozen and erasefrozen have no entry here, as FreezeHandler picks the
  // action from the called name.
  b.Plain("plottotrack", PlotToTrackHandler)
      .Plain("freeze", FreezeHandler)
      .Plain("frozen", FrozenHandler)
      .Plain("frozenp", FrozenPHandler)
      .Plain("listfrozen", ListFrozenHandler)
      .Plain("clearfrozen", ClearFrozenHandler)
      .Plain("clearallfrozen", ClearAllFrozenHandler)
      .Plain("synctrackrender", SyncTrackRenderHandler);
}

}  // namespace gq::logo
