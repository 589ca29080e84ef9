// Ties of the current turtle to a point or to other turtles (fixate, tether, mimic, tandem,
// target and their reporters) and its state as a whole: stealth, gravity, tag queries, reset,
// the saved-state stack and the forced render.

#include <cmath>
#include <string>

#include "core/dialect/logo/exec/command_inputs.h"
#include "core/dialect/logo/exec/message_queues.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/turtle/turtle_state_list.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/types/lower_case.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/vec3_ops.h"

namespace gq::logo {
namespace {

using types::TokenPtr;
using types::TokenType;
using types::Turtle;

// Ties the current turtle to a point or to a partner, and reads or changes its state as a whole.
// The handlers get the turtle from CallTurtle and then either call the Turtle object directly or
// add a command to its track. Changes to partners, the saved state and the reset are followed by
// Publish, whose result is dropped, while the two command classes ask for a render instead. The
// partner pointers and the track are read under the turtle's own mutex, tm.
class StandardCommandFIXATE : public TurtleCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, Turtle* handed, const types::TokenList& in,
                          const std::string&) override {
    auto value = OneInput(in);
    if (!value) return std::unexpected(value.error());
    const TokenPtr& v = *value;
    if (!v || v->Type != TokenType::LIST || !v->List || v->List->Size() != 3)
      return Fail("EXPECT LIST");
    const types::Vec3 point{v->List->Get(0)->AsExtended(), v->List->Get(1)->AsExtended(),
                            v->List->Get(2)->AsExtended()};
    auto t = CallTurtle(d, handed);
    if (!t) return std::unexpected(t.error());
    (*t)->Fixate("", point);
    (void)RenderFor(**t);
    return 0;
  }
};

// The flag comes from the primitive's row at binding, so one class can both set and lift the
// tether.
class StandardCommandNOTETHER : public TurtleCommand {
 public:
  explicit StandardCommandNOTETHER(bool tether) : Tether(tether) {}
  const bool Tether;
  Result<int64_t> Execute(LogoDriver& d, Turtle* handed, const types::TokenList&,
                          const std::string&) override {
    auto t = CallTurtle(d, handed);
    if (!t) return std::unexpected(t.error());
    (*t)->SetTether(Tether);
    (void)RenderFor(**t);
    return 0;
  }
};

// mimic, tandem, target: the partner named by the input, found in the world.
Result<TokenPtr> TieHandler(LogoDriver& d, Turtle* handed, const std::string& name,
                            const types::TokenList&, const types::TokenList& in) {
  if (in.Size() == 0) return Fail(std::string(kNeedValue));
  const TokenPtr first = in.Get(0);
  // By default the text of the input is the partner's name and all three axes are on. tandem also
  // takes a list of four: the name, then a truth value each for x, y and z.
  std::string other = first ? first->Content : std::string();
  bool x = true, y = true, z = true;
  if (name == "tandem" && first && first->Type == TokenType::LIST) {
    const types::TokenList* l = first->List.get();
    if (!l || l->Size() != 4) return Fail("expect 4 values");
    other = l->Get(0)->Content;
    x = types::AsBool(l->Get(1));
    y = types::AsBool(l->Get(2));
    z = types::AsBool(l->Get(3));
  }
  // Names are looked up lower-cased, so the turtle's own name in any case is itself.
  other = types::LowerCase(other);
  // Existence is tested before WorldTurtle is called, so an unknown name, or having no world at
  // all, fails with this message and changes no tie.
  if (!ServicesOf(d).World || !ServicesOf(d).World->Exists(other)) return Fail("no such turtle");
  auto me = CallTurtle(d, handed);
  if (!me) return std::unexpected(me.error());
  if (other == (*me)->Name) return Fail("i cannot face myself");
  auto partner = WorldTurtle(d, other);
  if (!partner) return std::unexpected(partner.error());
  if (name == "mimic") {
    (*me)->Mimic(*partner);
  } else if (name == "tandem") {
    (*me)->Tandem(*partner, x, y, z);
  } else {
    (*me)->Face(*partner);
  }
  (void)(*me)->Publish();
  return TokenPtr{};
}

// The counterpart of TieHandler. It needs no partner name, since the turtle holds one partner for
// each kind of tie; a name other than nomimic and notandem ends the facing.
Result<TokenPtr> UntieHandler(LogoDriver& d, Turtle* handed, const std::string& name,
                              const types::TokenList&, const types::TokenList&) {
  auto me = CallTurtle(d, handed);
  if (!me) return std::unexpected(me.error());
  if (name == "nomimic") {
    (*me)->DisableMimic();
  } else if (name == "notandem") {
    (*me)->DisableTandem();
  } else {
    (*me)->DisableFacing();
  }
  (void)(*me)->Publish();
  return TokenPtr{};
}

Result<TokenPtr> PartnerHandler(LogoDriver& d, Turtle* handed, const std::string& name,
                                const types::TokenList&, const types::TokenList&) {
  auto me = CallTurtle(d, handed);
  if (!me) return std::unexpected(me.error());
  Turtle& t = **me;
  // The partners are held as weak pointers. Locking one under t.tm gives a shared pointer that
  // keeps the partner alive after the mutex is released, so its name can be read outside the
  // block. A partner that no longer exists, or was not set, is reported as an empty name.
  std::shared_ptr<Turtle> partner;
  {
    std::lock_guard lock(t.tm);
    partner = (name == "mimicing"    ? t.MimicTurtle
               : name == "tandeming" ? t.TandemTurtle
                                     : t.FacingTurtle)
                  .lock();
  }
  return types::NewToken(TokenType::IDENTIFIER, partner ? partner->Name : std::string());
}

Result<TokenPtr> StealthHandler(LogoDriver& d, Turtle* handed, const std::string& name,
                                const types::TokenList&, const types::TokenList&) {
  auto me = CallTurtle(d, handed);
  if (!me) return std::unexpected(me.error());
  // The question must return before the assignment below, which would otherwise switch stealth off
  // when stealthp is asked.
  if (name == "stealthp") return types::NewBoolToken((*me)->Stealth);
  (*me)->Stealth = name == "stealth";
  return TokenPtr{};
}

Result<TokenPtr> GravityHandler(LogoDriver& d, Turtle* handed, const std::string& name,
                                const types::TokenList&, const types::TokenList& in) {
  auto me = CallTurtle(d, handed);
  if (!me) return std::unexpected(me.error());
  Turtle& t = **me;
  if (name == "gravityp") return types::NewBoolToken(t.SubjectToGravity);
  if (name == "mass") return Float64Token(t.Mass);
  if (name == "setmass") {
    const double m = in.Size() > 0 && in.Get(0) ? in.Get(0)->AsExtended() : 0;
    // A missing input, infinity or NaN is stored as a mass of 0; a negative mass is kept.
    t.Mass = std::isfinite(m) ? m : 0;
    return TokenPtr{};
  }
  const types::Vec3 g = t.GravityVector;
  if (name == "gravityvector") return ListOfFloat64s({g[0], g[1], g[2]});
  if (name == "gravityspeed") return Float64Token(types::vec3::Len(g));
  // The names that report something or set the mass must have returned by now. Whatever is left
  // switches gravity on if it is gravity and off if it is not, so a new reporter needs its branch
  // above.
  t.SubjectToGravity = name == "gravity";
  return TokenPtr{};
}

// tagp, tagshownp: the first command carrying the tag, whatever its letter case.
Result<TokenPtr> TagHandler(LogoDriver& d, Turtle* handed, const std::string& name,
                            const types::TokenList&, const types::TokenList& in) {
  auto me = CallTurtle(d, handed);
  if (!me) return std::unexpected(me.error());
  const std::string tag = in.Size() > 0 && in.Get(0) ? in.Get(0)->Content : std::string();
  Turtle& t = **me;
  // The lock is held for the whole walk, since the track could otherwise change under the loop;
  // the early return releases it as well.
  std::lock_guard lock(t.tm);
  for (const auto& c : t.Track) {
    if (!c || !types::EqualsFold(c->Tag.str(), tag)) continue;
    // The first match decides. If a hidden command and then a shown one carry the tag, tagshownp
    // answers false, while tagp answers true for a match whether hidden or not.
    return types::NewBoolToken(name == "tagp" || !c->Hidden);
  }
  return types::NewBoolToken(false);
}

Result<TokenPtr> ResetTurtleHandler(LogoDriver& d, Turtle* handed, const std::string&,
                                    const types::TokenList&, const types::TokenList&) {
  auto me = CallTurtle(d, handed);
  if (!me) return std::unexpected(me.error());
  Turtle& t = **me;
  // The ties on both sides end before the record starts afresh.
  t.DisableFacing();
  t.DisableMimic();
  t.DisableTandem();
  t.DisableHover();
  // Publish has to follow the reset, so that what goes out is the fresh record.
  t.FactoryReset();
  (void)t.Publish();
  return TokenPtr{};
}

Result<TokenPtr> PushTurtleHandler(LogoDriver& d, Turtle* handed, const std::string& name,
                                   const types::TokenList&, const types::TokenList&) {
  // Has no value until a branch sets it, so an unknown name must return before kind is used; the
  // turtle is not touched in that case.
  types::TurtleCommandType kind;
  if (name == "pushturtle" || name == "pusht") {
    kind = types::TURTLE_SAVE;
  } else if (name == "popturtle" || name == "popt") {
    kind = types::TURTLE_RESTORE;
  } else {
    return Fail("unimplemented function: " + name);
  }
  auto me = CallTurtle(d, handed);
  if (!me) return std::unexpected(me.error());
  (*me)->AddCommand(kind, 0, 0);
  (void)(*me)->Publish();
  return TokenPtr{};
}

// Calls render directly where the tie handlers publish, and reports success whatever render
// returns.
Result<TokenPtr> UpdateStateHandler(LogoDriver& d, Turtle* handed, const std::string&,
                                    const types::TokenList&, const types::TokenList&) {
  auto me = CallTurtle(d, handed);
  if (!me) return std::unexpected(me.error());
  (void)(*me)->render();
  return TokenPtr{};
}

Result<TokenPtr> StateHandler(LogoDriver& d, Turtle* handed, const std::string&,
                              const types::TokenList&, const types::TokenList&) {
  auto me = CallTurtle(d, handed);
  if (!me) return std::unexpected(me.error());
  return EncodeTBS((*me)->GetLockedState());
}

// The reverse of StateHandler. The value is decoded before the turtle is looked up, so a malformed
// one records nothing. The decoded state is moved into a shared object that goes onto the track
// with the command.
Result<TokenPtr> SetStateHandler(LogoDriver& d, Turtle* handed, const std::string&,
                                 const types::TokenList&, const types::TokenList& in) {
  auto value = OneInput(in);
  if (!value) return std::unexpected(value.error());
  auto state = DecodeTBS(*value);
  if (!state) return std::unexpected(state.error());
  auto me = CallTurtle(d, handed);
  if (!me) return std::unexpected(me.error());
  (*me)->AddCommandA(types::TURTLE_SET_STATE,
                     std::make_shared<types::TurtleBackupState>(std::move(*state)));
  (void)(*me)->Publish();
  return TokenPtr{};
}

Result<TokenPtr> DrainHandler(LogoDriver& d, Turtle* handed, const std::string&,
                              const types::TokenList&, const types::TokenList&) {
  auto me = CallTurtle(d, handed);
  if (!me) return std::unexpected(me.error());
  // The name is lower-cased first, as TieHandler does with partner names, so the letter case of
  // Name does not affect which turtle is drained.
  DrainTurtle(d, types::LowerCase((*me)->Name));
  return TokenPtr{};
}

}  // namespace

void BindRelationPrimitives(PrimitiveBindings& b) {
  b.CommandClass("StandardCommandFIXATE",
                 [](PrimitiveBuild&, const PrimitiveRow&) -> LegacyCommandPtr {
                   return std::make_shared<StandardCommandFIXATE>();
                 })
      .CommandClass("StandardCommandNOTETHER",
                    [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyCommandPtr {
                      return std::make_shared<StandardCommandNOTETHER>(row.HasFlag("Tether"));
                    });
  // Several names share a handler, which tells them apart by the name it is called with. A key
  // added to one of these lists also needs a branch in its handler, or it is treated like the
  // handler's last case.
  for (const char* key : {"mimic", "tandem", "target"}) b.Plain(key, TieHandler);
  for (const char* key : {"nomimic", "notandem", "notarget"}) b.Plain(key, UntieHandler);
  for (const char* key : {"mimicing", "tandeming", "targeting"}) b.Plain(key, PartnerHandler);
  for (const char* key : {"stealth", "stealthp"}) b.Plain(key, StealthHandler);
  for (const char* key :
       {"gravity", "gravityp", "mass", "setmass", "gravityvector", "gravityspeed"}) {
    b.Plain(key, GravityHandler);
  }
  for (const char* key : {"tagp", "tagshownp"}) b.Plain(key, TagHandler);
  b.Plain("resetturtle", ResetTurtleHandler)
      .Plain("pushturtle", PushTurtleHandler)
      .Plain("updatestate", UpdateStateHandler);
  b.Plain("state", StateHandler).Plain("setstate", SetStateHandler).Plain("drain", DrainHandler);
}

}  // namespace gq::logo
