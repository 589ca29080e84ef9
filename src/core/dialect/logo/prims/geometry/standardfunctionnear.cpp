// The turtles of the current turtle's space near a point, nearest first. The vocabulary gives
// the name "near" to a later handler, so this class serves no name in the finished table.

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/geometry/geometry_function.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_motion.h"
#include "utils/numbers.h"

namespace gq::logo {
namespace {

// Collects the turtles that pass the name, stealth, space and distance tests, then sorts them and
// outputs their names. The current turtle is not singled out, so it is tested like the others.
class StandardFunctionNEAR final : public GeometryFunction {
 public:
  StandardFunctionNEAR() : GeometryFunction("near", 2) {}

 protected:
  Result<types::TokenPtr> Compute(LogoDriver& d, const std::vector<types::TokenPtr>& in) override {
    const auto point = GeoPoint(in[0]);
    if (!point) return Fail("EXPECT LIST");
    // A null limit counts as 0, which keeps nothing, because no distance is below 0.
    const double within = in[1] ? in[1]->AsExtended() : 0;
    auto self = CurrentTurtle(d);
    if (!self) return std::unexpected(self.error());
    std::string space;
    {
      // The space is copied out and the lock dropped before the loop, which takes the lock of one
      // turtle after another, so this method never holds two of them at once.
      std::lock_guard lock(types::id::Lock(*(*self)));
      space = types::id::Space(*(*self));
    }
    struct Near {
      std::string Name;
      double Distance;
    };
    std::vector<Near> kept;
    for (const std::string& name : WorldTurtleNames(d)) {
      if (name == "libby" || name.starts_with("__")) continue;
      auto t = WorldTurtle(d, name);
      // A listed name that yields no turtle is passed over and does not fail the whole call.
      if (!t) continue;
      bool stealth;
      std::string theirs;
      {
        std::lock_guard lock(types::id::Lock(*(*t)));
        stealth = types::motion::Stealth(*(*t));
        theirs = types::id::Space(*(*t));
      }
      if (stealth || theirs != space) continue;
      const types::Vec3 at = types::motion::LastPose(**t).Position;
      const double dx = at[0] - (*point)[0], dy = at[1] - (*point)[1], dz = at[2] - (*point)[2];
      const double dist = std::sqrt(dx * dx + dy * dy + dz * dz);
      // The limit itself is outside: a turtle at distance 5 is left out when the limit is 5.
      if (dist < within) kept.push_back({name, dist});
    }
    // Stable, so turtles at equal distance stay in the order WorldTurtleNames gave them.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Near& a, const Near& b) { return a.Distance < b.Distance; });
    std::vector<types::TokenPtr> names;
    names.reserve(kept.size());
    for (const Near& n : kept) {
      // A name that NumberPart takes in whole goes out as a number token, any other as an
      // identifier.
      const bool number = utils::NumberPart(n.Name) == n.Name;
      names.push_back(types::NewToken(
          number ? types::TokenType::NUMBER : types::TokenType::IDENTIFIER, n.Name));
    }
    return ListOfTokens(names);
  }
};

}  // namespace

LegacyFunctionPtr NewStandardFunctionNEAR() { return std::make_shared<StandardFunctionNEAR>(); }

}  // namespace gq::logo
