// newmissile and newmissileid: a missile from the current turtle, flying along a direction at a
// speed until its lifetime or range is used up, optionally cycling through models.

#include <chrono>
#include <cmath>
#include <string>

#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/prims/turtle/standardfunctionvec3.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/view/missile_prims.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_life.h"
#include "core/types/turtle/turtle_motion.h"
#include "core/types/world/missiles.h"
#include "core/types/world/vector_buffer.h"

namespace gq::logo {
namespace {

using types::TokenPtr;
using types::TokenType;

// Tells the list form of an input from the word form; a missing token counts as no list. The
// pointer borrows from the token, which must outlive it.
const types::TokenList* ListIn(const TokenPtr& t) {
  return t && t->Type == TokenType::LIST && t->List ? t->List.get() : nullptr;
}

Status AllFinite(std::initializer_list<double> values) {
  for (double v : values) {
    if (!std::isfinite(v)) return Fail(std::string(kNeedFinite));
  }
  return {};
}

// With errOnZero a zero vector is an error: a direction needs a length, while [0 0 0] is a good
// launch point.
Result<Vec3> ReadPoint(const TokenPtr& t, bool errOnZero) {
  const Vec3Read p = Vec3FromList(t, errOnZero);
  if (!p) return std::unexpected(*p.Err);
  if (auto s = AllFinite({p.V[0], p.V[1], p.V[2]}); !s) return std::unexpected(s.error());
  return p.V;
}

}  // namespace

std::chrono::nanoseconds MissileMillis(double ms) {
  // Written as a negated test so that NaN, for which every comparison is false, also gives 0.
  if (!(ms > 0)) return std::chrono::nanoseconds{0};
  const double capped = std::fmin(ms, kMaxMissileMillis);
  // The cap keeps the cast in range: 1e12 ms times 1e6 is 1e18 ns, below the int64_t limit of
  // about 9.2e18.
  return std::chrono::nanoseconds{static_cast<int64_t>(capped * 1e6)};
}

Result<MissileFrames> ReadMissileFrames(const types::TokenList& items, int64_t from) {
  const int64_t n = items.Size() - from;
  // Five items read from index 1 leave four, which is two pairs. A start beyond the end makes n
  // negative and is refused as well.
  if (n < 0 || n % 2 != 0) return Fail(std::string(kUnpairedFrames));
  MissileFrames f;
  for (int64_t i = from; i + 1 < items.Size(); i += 2) {
    const TokenPtr& model = items.Get(i);
    const TokenPtr& ms = items.Get(i + 1);
    f.Models.push_back(model ? model->Content : std::string());
    f.Times.push_back(MissileMillis(ms ? std::floor(ms->AsExtended()) : 0));
  }
  return f;
}

Result<MissileCaller> MissileCallerOf(LogoDriver& d, types::Turtle* handed) {
  auto held = CallTurtle(d, handed);
  if (!held) return std::unexpected(held.error());
  MissileCaller c;
  c.Turtle = *held;
  // The world is held weakly by the turtle, so it may be gone or of another type; both give null.
  // The caller record then owns turtle and world together.
  c.World = std::dynamic_pointer_cast<types::VectorBuffer>(types::id::World(*c.Turtle).lock());
  if (!c.World) return Fail(std::string(kNoSuchTurtle));
  return c;
}

// Reads and checks all the inputs before SpawnMissile, so a launch that fails adds no missile.
// Both words run the same launch and differ in what they output.
Result<TokenPtr> NewMissileHandler(LogoDriver& d, types::Turtle* handed, const std::string& name,
                                   const types::TokenList&, const types::TokenList& in) {
  auto caller = MissileCallerOf(d, handed);
  if (!caller) return std::unexpected(caller.error());
  types::Turtle& gun = *caller->Turtle;

  const std::string cls = in.Get(0) ? in.Get(0)->Content : std::string();
  const TokenPtr& model = in.Get(1);
  auto dir = ReadPoint(in.Get(2), true);
  if (!dir) return std::unexpected(dir.error());

  // The speed alone, or [speed [x y z]] with the launch point.
  const TokenPtr& speedIn = in.Get(3);
  double speed = 0;
  // The default launch point is where the turtle was last shown; the list form of the speed
  // replaces it.
  Vec3 from = types::motion::LastPose(gun).Position;
  if (const types::TokenList* l = ListIn(speedIn)) {
    if (l->Size() != 2) return Fail("EXPECT LIST");
    speed = l->Get(0) ? l->Get(0)->AsExtended() : 0;
    auto at = ReadPoint(l->Get(1), false);
    if (!at) return std::unexpected(at.error());
    from = *at;
  } else {
    speed = speedIn ? speedIn->AsExtended() : 0;
  }
  if (auto s = AllFinite({speed}); !s) return std::unexpected(s.error());

  // A list is a range; anything else a lifetime in milliseconds.
  const TokenPtr& expiry = in.Get(4);
  double range = 0;
  double lifetime = 0;
  if (const types::TokenList* l = ListIn(expiry)) {
    if (l->Size() == 0) return Fail("empty list");
    range = l->Get(0) ? l->Get(0)->AsExtended() : 0;
  } else {
    // Whole milliseconds: 0.5 becomes 0 and is then refused as no expiry.
    lifetime = expiry ? std::floor(expiry->AsExtended()) : 0;
  }
  // NaN is caught first, because the test for a positive limit would otherwise report it as a
  // missing expiry.
  if (std::isnan(range) || std::isnan(lifetime)) return Fail(std::string(kNeedFinite));
  // A negative limit would end the missile at its first step: it is refused like none.
  if (!(range > 0) && !(lifetime > 0)) return Fail(std::string(kMissileNeedsExpiry));
  // An infinite lifetime is let through, since MissileMillis shortens it to the longest one; a
  // range has no such cap.
  if (std::isinf(range)) return Fail(std::string(kNeedFinite));

  std::string wear = model ? model->Content : std::string();
  MissileFrames frames;
  // A model list is a cycle of name and time pairs. The missile is then created wearing "turtle",
  // and the callback below gives it the frames.
  if (const types::TokenList* l = ListIn(model)) {
    auto f = ReadMissileFrames(*l, 0);
    if (!f) return std::unexpected(f.error());
    frames = std::move(*f);
    wear = "turtle";
  }

  auto m = types::life::SpawnMissile(gun, *dir, MissileMillis(lifetime), range, speed, cls, wear,
                                     from, [&](types::Missile& fresh) {
                                       if (!frames.Models.empty())
                                         fresh.SetModelFrames(frames.Models, frames.Times);
                                     });
  // The name is the handle by which a program can later query or stop this missile.
  if (name == "newmissileid") return types::NewToken(TokenType::IDENTIFIER, m->Name());
  return TokenPtr{};
}

}  // namespace gq::logo
