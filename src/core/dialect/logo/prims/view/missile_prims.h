#pragma once
// The missile primitives: launching missiles from the current turtle (newmissile,
// newmissileid), finding them by class, name or nearness (nearmissilep, nearmissiles, missiles,
// missilep, missile) and stopping them (stopmissile, stopmissiles), optionally after a few
// models shown on them. A missile flies in the space of the turtle that launched it.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/errors/error.h"
#include "core/types/token.h"
#include "core/types/token_list.h"

namespace gq::types {
class Turtle;
class VectorBuffer;
}  // namespace gq::types

namespace gq::logo {

class LogoDriver;
class PrimitiveBindings;

inline constexpr std::string_view kMissileNeedsExpiry =
    "missile requires non-zero expiry distance or time";
inline constexpr std::string_view kUnpairedFrames = "list requires matched model time pairs";

// The longest time a missile primitive takes in milliseconds; longer ones are this long.
inline constexpr double kMaxMissileMillis = 1e12;

// Milliseconds as nanoseconds: negative and NaN as 0, beyond kMaxMissileMillis as that.
std::chrono::nanoseconds MissileMillis(double ms);

// Model names with their durations, read from name and time pairs.
struct MissileFrames {
  std::vector<std::string> Models;
  std::vector<std::chrono::nanoseconds> Times;
};
// The pairs of items [from, size); kUnpairedFrames when one is left over.
Result<MissileFrames> ReadMissileFrames(const types::TokenList& items, int64_t from);

// The world of the calling turtle, with the turtle; "no such turtle" without one.
struct MissileCaller {
  std::shared_ptr<types::Turtle> Turtle;
  std::shared_ptr<types::VectorBuffer> World;
};
Result<MissileCaller> MissileCallerOf(LogoDriver& d, types::Turtle* handed);

Result<types::TokenPtr> NewMissileHandler(LogoDriver& d, types::Turtle* t, const std::string& name,
                                          const types::TokenList& left,
                                          const types::TokenList& right);
Result<types::TokenPtr> MissileQueryHandler(LogoDriver& d, types::Turtle* t,
                                            const std::string& name, const types::TokenList& left,
                                            const types::TokenList& right);
Result<types::TokenPtr> StopMissileHandler(LogoDriver& d, types::Turtle* t, const std::string& name,
                                           const types::TokenList& left,
                                           const types::TokenList& right);

void BindMissilePrimitives(PrimitiveBindings& b);

}  // namespace gq::logo
