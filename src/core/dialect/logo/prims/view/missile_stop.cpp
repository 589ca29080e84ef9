// stopmissile and stopmissiles: one missile by name, or every missile of a class, is held
// through a few models (each for its time, while the caller waits) and then ends.

#include <string>

#include "core/dialect/logo/prims/view/missile_prims.h"
#include "core/dialect/logo/prims/wait/wait_primitives.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/types/world/missiles.h"
#include "core/types/world/vector_buffer.h"

namespace gq::logo {

// Reads the whole input, frames included, before it looks up a missile, so a malformed list
// returns its error with no missile held or ended.
Result<types::TokenPtr> StopMissileHandler(LogoDriver& d, types::Turtle* handed,
                                           const std::string& name, const types::TokenList&,
                                           const types::TokenList& in) {
  const types::TokenPtr& arg = in.Get(0);
  std::string target = arg ? arg->Content : std::string();
  MissileFrames frames;
  if (arg && arg->Type == types::TokenType::LIST) {
    if (!arg->List || arg->List->Size() == 0) return Fail("expect non-empty list");
    target = arg->List->Get(0) ? arg->List->Get(0)->Content : std::string();
    // Item 0 of the list is the target, so the frames start at index 1.
    auto f = ReadMissileFrames(*arg->List, 1);
    if (!f) return std::unexpected(f.error());
    frames = std::move(*f);
  }
  auto caller = MissileCallerOf(d, handed);
  if (!caller) return std::unexpected(caller.error());
  types::VectorBuffer& world = *caller->World;

  // The targets are picked once, before the waits. A missile that joins the class while the caller
  // waits is neither held nor ended by this call.
  std::vector<std::shared_ptr<types::Missile>> targets;
  if (name == "stopmissiles") {
    targets = world.GetMissilesInClass(target);
  } else if (auto [m, found] = world.GetMissile(target); found) {
    targets.push_back(std::move(m));
  }
  // Models and Times are read by the same index. A plain word leaves both empty, so the loop is
  // skipped and the missile ends at once.
  for (size_t i = 0; i < frames.Models.size(); ++i) {
    world.HoldMissiles(targets, frames.Models[i]);
    WaitOnDriver(d, frames.Times[i]);
  }
  world.EndMissiles(targets);
  return types::TokenPtr{};
}

void BindMissilePrimitives(PrimitiveBindings& b) {
  b.Plain("newmissile", NewMissileHandler)
      .Plain("newmissileid", NewMissileHandler)
      .Plain("stopmissile", StopMissileHandler);
  // The five names share a handler that tells them apart by the name it receives.
  for (const char* key : {"nearmissilep", "nearmissiles", "missiles", "missilep", "missile"})
    b.Plain(key, MissileQueryHandler);
}

}  // namespace gq::logo
