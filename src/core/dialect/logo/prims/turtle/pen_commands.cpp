// The pen and fill style primitives: pen up and down, colours, opacities, widths, random colours,
// sidedness, rope sides, lines mode, the lines normal, the filled block, and the pen reporters.

#include <algorithm>
#include <cmath>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/arith/logo_random.h"
#include "core/dialect/logo/prims/turtle/standardfunctionvec3.h"
#include "core/dialect/logo/prims/turtle/turtle_query.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/scene.h"
#include "core/settings/settings.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_motion.h"
#include "core/types/turtle/turtle_track.h"
#include "log/log.h"

namespace gq::logo {
namespace {

using types::TokenPtr;
using types::Turtle;
using types::TurtleCommandType;

// Turns the pen and fill words of Logo into changes on a turtle. The usual path is to check the
// input, look up the turtle, record a command on its track through types::track or types::motion,
// and ask for a render whose result is dropped, so a failed render does not undo what was
// recorded. The reporters go the other way and read the last pen state. Three things live outside
// the turtle: the background colour in the world, the palette of the vector layer, and the lines
// normal in the settings.
class StandardCommandPENSTATE : public TurtleCommand {
 public:
  explicit StandardCommandPENSTATE(bool up) : up_(up) {}
  Result<int64_t> Execute(LogoDriver& d, Turtle* handed, const types::TokenList&,
                          const std::string&) override {
    auto t = CallTurtle(d, handed);
    if (!t) return std::unexpected(t.error());
    if (up_) {
      types::motion::SetPenUp(**t);
    } else {
      types::motion::SetPenDown(**t);
    }
    BringUpDisplay(d);
    (void)RenderFor(**t);
    return 0;
  }

 private:
  bool up_;
};

// setpc, setfc and the opacity setters: one integer value, the opacities kept to 0 to 100.
class StandardCommandPENVALUE : public TurtleCommand {
 public:
  StandardCommandPENVALUE(TurtleCommandType kind, bool opacity) : kind_(kind), opacity_(opacity) {}
  Result<int64_t> Execute(LogoDriver& d, Turtle*, const types::TokenList& in,
                          const std::string&) override {
    auto value = OneInput(in);
    if (!value) return std::unexpected(value.error());
    auto t = CurrentTurtle(d);
    if (!t) return std::unexpected(t.error());
    int64_t v = (*value)->AsInteger();
    // Only the opacity kinds are limited: 150 becomes 100 and -5 becomes 0, while a colour value
    // of 150 goes on unchanged.
    if (opacity_) v = std::clamp<int64_t>(v, 0, 100);
    // The colour index is kept to 32 bits here; the replay keeps its low byte.
    types::track::AddCommand(**t, kind_, 0,
                             static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)));
    (void)RenderFor(**t);
    return 0;
  }

 private:
  TurtleCommandType kind_;
  bool opacity_;
};

// Keeps a width within 0 to 64: -3 gives 0, while 100 and infinity give 64. NaN needs its own
// test, since its comparisons are false and std::clamp would hand it back unchanged.
double WidthClamp(double v) { return std::isnan(v) ? 0 : std::clamp(v, 0.0, 64.0); }

// The flag and the shape of the input pick the command. The marker flag is tested first, so a list
// is not split there; otherwise a list of two or more sets a start and an end width, and anything
// else sets one width.
class StandardCommandSETWIDTH : public TurtleCommand {
 public:
  explicit StandardCommandSETWIDTH(bool useMarker) : UseMarker(useMarker) {}
  const bool UseMarker;
  Result<int64_t> Execute(LogoDriver& d, Turtle*, const types::TokenList& in,
                          const std::string&) override {
    auto value = OneInput(in);
    if (!value) return std::unexpected(value.error());
    auto t = CurrentTurtle(d);
    if (!t) return std::unexpected(t.error());
    const TokenPtr& v = *value;
    if (UseMarker) {
      types::track::AddCommand(**t, types::TURTLE_SET_MARKWIDTH,
                               static_cast<float>(WidthClamp(v->AsFloat())), 0);
    } else if (v->Type == types::TokenType::LIST && v->List && v->List->Size() >= 2) {
      // Items past the second are ignored and a null item counts as 0, so [2 100] gives a start of
      // 2 and an end of 64.
      const double start = WidthClamp(v->List->Get(0) ? v->List->Get(0)->AsExtended() : 0);
      const double end = WidthClamp(v->List->Get(1) ? v->List->Get(1)->AsExtended() : 0);
      types::motion::SetPenWidths(**t, start, end);
    } else {
      types::track::AddCommand(**t, types::TURTLE_PEN_WIDTH,
                               static_cast<float>(WidthClamp(v->AsFloat())), 0);
    }
    (void)RenderFor(**t);
    return 0;
  }
};

// The palette of the slot's vector layer; empty when there is none.
types::VideoPalette VectorPalette(LogoDriver& d) {
  // EntOf is tested before it is dereferenced for the layer lookup. With a null there, or no layer
  // named VCTR, callers get an empty palette and need not tell the two cases apart.
  if (!EntOf(d)) return {};
  const auto vctr = apple2helpers::GETGFX(*EntOf(d), "VCTR");
  return vctr ? vctr->GetPalette() : types::VideoPalette{};
}

// Mode 2 gives the world a random background from the palette and needs no turtle; mode 0 draws a
// pen colour and any other mode a fill colour, both for the turtle.
class StandardCommandRANDCOL : public TurtleCommand {
 public:
  explicit StandardCommandRANDCOL(int64_t mode) : mode_(mode) {}
  Result<int64_t> Execute(LogoDriver& d, Turtle* handed, const types::TokenList&,
                          const std::string&) override {
    if (mode_ == 2) {
      const types::VideoPalette palette = VectorPalette(d);
      // An empty palette has no colour to pick: nothing changes.
      if (palette.Size() <= 0 || !ServicesOf(d).World) return 0;
      // The remainder keeps the index inside a short palette: with 4 entries a draw of 13 picks
      // entry 1. The size is above 0 here, so there is no division by zero.
      const auto colour = palette.Get(static_cast<int>(RandomBelow(16) % palette.Size()));
      if (colour) {
        ServicesOf(d).World->SetBGColor(
            {colour->Red.Load(), colour->Green.Load(), colour->Blue.Load(), colour->Alpha.Load()});
      }
      return 0;
    }
    auto t = CallTurtle(d, handed);
    if (!t) return std::unexpected(t.error());
    const int32_t current =
        mode_ == 0 ? types::motion::GetPenColor(**t) : types::motion::GetFillColor(**t);
    int32_t c = 0;
    do {
      // The draw gives 1 to 15, so colour 0 is not picked. With 5 in use, a draw of 4 becomes 5,
      // is thrown away and the loop draws again; at least 14 other colours remain to end it.
      c = static_cast<int32_t>(RandomBelow(15)) + 1;
    } while (c == current);
    // The context spells out the plain command this amounts to, such as setpc 7, so it names the
    // colour that was drawn.
    auto ctx = types::NewTokenList();
    ctx->Push(types::NewToken(types::TokenType::IDENTIFIER, mode_ == 0 ? "setpc" : "setfc"));
    ctx->Push(IntToken(c));
    {
      // The context must be in place before AddCommand records the command. The lock covers this
      // one store and is released at the closing brace, before AddCommand is called.
      std::lock_guard lock(types::id::Lock(*(*t)));
      types::motion::pendingCtx(*(*t)) = ctx;
    }
    types::track::AddCommand(**t, mode_ == 0 ? types::TURTLE_PENCOL : types::TURTLE_FILLCOL, 0, c);
    (void)RenderFor(**t);
    return 0;
  }

 private:
  int64_t mode_;
};

class StandardCommandSIDES : public TurtleCommand {
 public:
  explicit StandardCommandSIDES(bool twoSided) : TwoSided(twoSided) {}
  const bool TwoSided;
  Result<int64_t> Execute(LogoDriver& d, Turtle* handed, const types::TokenList&,
                          const std::string&) override {
    auto t = CallTurtle(d, handed);
    if (!t) return std::unexpected(t.error());
    types::track::AddCommand(**t, TwoSided ? types::TURTLE_TWO_SIDED : types::TURTLE_ONE_SIDED, 0,
                             0);
    (void)RenderFor(**t);
    return 0;
  }
};

class StandardFunctionPENCOLOR final : public TurtleQueryFunction {
 public:
  explicit StandardFunctionPENCOLOR(int64_t mode) : TurtleQueryFunction("PENCOLOR"), mode_(mode) {}

 protected:
  Result<TokenPtr> Query(LogoDriver& d, Turtle& t) override {
    const types::TurtlePenState& pen = types::motion::LastPenState(t);
    switch (mode_) {
      case 0:
        // Only the low byte is reported: a recorded 261 reads back as 5, and -1 as 255.
        return IntToken(pen.PenColor & 0xFF);
      case 1:
        return IntToken(pen.FillColor & 0xFF);
      case 2:
        return IntToken(BackgroundIndex(d));
      case 3:
        // With separate start and end widths the answer is a list of two, the shape
        // StandardCommandSETWIDTH accepts; otherwise it is one number.
        if (pen.PenMulti) return ListOfFloat64s({pen.PenWidth, pen.PenEndWidth});
        return Float64Token(pen.PenWidth);
      default:
        return Float64Token(pen.MarkWidth);
    }
  }

 private:
  // Finds the background by comparing colours, since the world hands out colour parts and not an
  // index. The first match wins, so a colour that appears twice reports its lower index. -1 stands
  // for no world, no background, or a colour that is not in the palette.
  static int64_t BackgroundIndex(LogoDriver& d) {
    if (!ServicesOf(d).World) return -1;
    const auto bg = ServicesOf(d).World->BGColor();
    if (!bg) return -1;
    const auto entries = VectorPalette(d).Entries();
    for (size_t i = 0; i < entries.size(); ++i) {
      const auto& c = entries[i];
      // Alpha is left out of the comparison. Null entries are passed over but still count towards
      // the index.
      if (c && c->Red.Load() == (*bg)[0] && c->Green.Load() == (*bg)[1] &&
          c->Blue.Load() == (*bg)[2]) {
        return static_cast<int64_t>(i);
      }
    }
    return -1;
  }

  int64_t mode_;
};

Result<TokenPtr> SetPenSidesHandler(LogoDriver& d, Turtle* handed, const std::string&,
                                    const types::TokenList&, const types::TokenList& in) {
  auto t = CallTurtle(d, handed);
  if (!t) return std::unexpected(t.error());
  // A missing or null input counts as 0. The clamp comes before the cast below, so a count too
  // large for 32 bits becomes the largest int32 and does not wrap.
  const int64_t sides = in.Size() > 0 && in.Get(0) ? in.Get(0)->AsInteger() : 0;
  types::track::AddCommand(**t, types::TURTLE_SET_ROPESIDES, 0,
                           static_cast<int32_t>(std::clamp<int64_t>(sides, INT32_MIN, INT32_MAX)));
  (void)RenderFor(**t);
  return TokenPtr{};
}

Result<TokenPtr> PenSidesHandler(LogoDriver& d, Turtle* handed, const std::string&,
                                 const types::TokenList&, const types::TokenList&) {
  auto t = CallTurtle(d, handed);
  if (!t) return std::unexpected(t.error());
  return IntToken(types::motion::LastPenState(*(*t)).RopeSides);
}

Result<TokenPtr> NoLinesHandler(LogoDriver& d, Turtle* handed, const std::string& name,
                                const types::TokenList&, const types::TokenList&) {
  auto t = CallTurtle(d, handed);
  if (!t) return std::unexpected(t.error());
  // The name the handler was called by decides: nolines passes true, and another name bound here
  // would pass false.
  types::motion::SetNoLines(**t, name == "nolines");
  (void)RenderFor(**t);
  return TokenPtr{};
}

Result<TokenPtr> FillHandler(LogoDriver&, Turtle*, const std::string&, const types::TokenList&,
                             const types::TokenList&) {
  return TokenPtr{};
}

Result<TokenPtr> SetLinesNormalHandler(LogoDriver&, Turtle*, const std::string&,
                                       const types::TokenList&, const types::TokenList& in) {
  const Vec3Read v = Vec3FromList(in.Size() > 0 ? in.Get(0) : nullptr, true);
  if (!v) return std::unexpected(*v.Err);
  settings::LinesNormal.Set(settings::Vec3{v.V[0], v.V[1], v.V[2]});
  // The flag goes up after the value is stored; the other way round, a scene rebuilt in between
  // could still use the old normal.
  settings::InvalidateSceneCache.store(true);
  return TokenPtr{};
}

Result<TokenPtr> LinesNormalHandler(LogoDriver&, Turtle*, const std::string&,
                                    const types::TokenList&, const types::TokenList&) {
  const auto n = settings::LinesNormal.Get();
  return ListOfFloat64s({n[0], n[1], n[2]});
}

// Every statement of the list is one of the allowed names, called plainly; nothing runs.
Status CheckStatements(LogoDriver& d, const types::TokenListPtr& list,
                       const std::vector<std::string>& allowed) {
  auto collected = ServicesOf(d).Collector->StreamCollectRight(d, list, 0, -1);
  if (collected.Err) return std::unexpected(*collected.Err);
  for (const auto& statement : collected.Statements) {
    const TokenPtr head =
        statement && statement->Size() > 0 ? ResolveType(d, statement->Get(0)) : nullptr;
    // Two conditions must hold: the head resolves to a FUNCTION token, and its text is one of the
    // allowed names, letter for letter. An empty or null statement has a null head and fails here.
    const bool ok = head && head->Type == types::TokenType::FUNCTION &&
                    std::find(allowed.begin(), allowed.end(), head->Content) != allowed.end();
    if (ok) continue;
    std::string text;
    // A null statement is replaced by an empty vector, so the message has no text for it; the loop
    // keeps that temporary alive while it runs.
    for (const auto& tok : statement ? statement->Content : std::vector<TokenPtr>{}) {
      if (!text.empty()) text += ' ';
      text += tok ? ServicesOf(d).Host->DumpObjectStruct(d, tok, false) : "";
    }
    std::string names;
    for (const auto& n : allowed) names += (names.empty() ? "" : ", ") + n;
    // The statement is put into the message as text, never used as a format.
    return Fail("Unexpected command " + text + " in list. Expect " + names + " only.");
  }
  return {};
}

Result<TokenPtr> FilledHandler(LogoDriver& d, Turtle* handed, const std::string&,
                               const types::TokenList&, const types::TokenList& in) {
  const TokenPtr list = in.Size() > 0 ? in.Get(0) : nullptr;
  if (!list || list->Type != types::TokenType::LIST || !list->List) return Fail("expect list");
  if (auto s = CheckStatements(d, list->List, {"fd", "bk", "lt", "rt", "sl", "sr"}); !s) {
    return std::unexpected(s.error());
  }
  auto t = CallTurtle(d, handed);
  if (!t) return std::unexpected(t.error());
  // The depth is taken before the scope for the list is created, because the run below goes on
  // until the stack is back at this level. Taken afterwards, it would count the new scope and the
  // target would already be met.
  const int64_t depth = StackSize(d);
  if (auto s = CreateCustomScope(d, "filled", list->List); !s) return std::unexpected(s.error());
  // Capture starts only once the scope exists, so a scope that cannot be created leaves no capture
  // open.
  types::motion::StartPoints(**t);
  (void)RenderFor(**t);
  auto ran = ExecTillStackLevelReached(d, depth);
  // Capture is closed whether or not the run failed; testing ran first would return with it still
  // open.
  types::motion::EndPoints(**t);
  (void)RenderFor(**t);
  log::Printf("*** Turtlepoints captured: %d points\n",
              static_cast<int>(types::motion::TurtlePoints(*(*t)).size()));
  if (!ran) return std::unexpected(ran.error());
  return TokenPtr{};
}

}  // namespace

// Makes the reporter available outside the unnamed namespace. Mode 0 is the pen colour, 1 the fill
// colour, 2 the background index, 3 the pen width, and any other value the marker width.
LegacyFunctionPtr NewStandardFunctionPENCOLOR(int64_t mode) {
  return std::make_shared<StandardFunctionPENCOLOR>(mode);
}

void BindPenPrimitives(PrimitiveBindings& b) {
  using namespace types;
  // Makes a factory for the setters that take one value. Both arguments are captured by copy,
  // because the inner lambda is used after the outer one has returned.
  auto value = [](TurtleCommandType kind, bool opacity) {
    return [kind, opacity](PrimitiveBuild&, const PrimitiveRow&) -> LegacyCommandPtr {
      return std::make_shared<StandardCommandPENVALUE>(kind, opacity);
    };
  };
  b.CommandClass("StandardCommandPENUP",
                 [](PrimitiveBuild&, const PrimitiveRow&) -> LegacyCommandPtr {
                   return std::make_shared<StandardCommandPENSTATE>(true);
                 })
      .CommandClass("StandardCommandPENDOWN",
                    [](PrimitiveBuild&, const PrimitiveRow&) -> LegacyCommandPtr {
                      return std::make_shared<StandardCommandPENSTATE>(false);
                    })
      .CommandClass("StandardCommandPENCOLOR", value(TURTLE_PENCOL, false))
      .CommandClass("StandardCommandFILLCOLOR", value(TURTLE_FILLCOL, false))
      .CommandClass("StandardCommandPENOPACITY", value(TURTLE_PENOPACITY, true))
      .CommandClass("StandardCommandFILLOPACITY", value(TURTLE_FILLOPACITY, true))
      .CommandClass("StandardCommandSETWIDTH",
                    [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyCommandPtr {
                      return std::make_shared<StandardCommandSETWIDTH>(row.HasFlag("UseMarker"));
                    })
      .CommandClass(
          "StandardCommandRANDCOL",
          [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyCommandPtr {
            // The row's number becomes the mode, and the cast cuts off a fraction: 0 is the pen, 2
            // the background, and anything else the fill.
            return std::make_shared<StandardCommandRANDCOL>(static_cast<int64_t>(row.Number));
          })
      .CommandClass("StandardCommandSIDES",
                    [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyCommandPtr {
                      return std::make_shared<StandardCommandSIDES>(row.HasFlag("TwoSided"));
                    });
  b.Plain("setpensides", SetPenSidesHandler)
      .Plain("pensides", PenSidesHandler)
      .Plain("nolines", NoLinesHandler)
      .Plain("fill", FillHandler)
      .Plain("filled", FilledHandler)
      .Plain("setlinesnormal", SetLinesNormalHandler)
      .Plain("linesnormal", LinesNormalHandler);
}

}  // namespace gq::logo
