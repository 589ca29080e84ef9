#pragma once
// A missile: a short-lived turtle of its own that flies straight along its heading at a fixed
// speed until it has lived its time or flown its range. The world's missile list owns it; every
// operation below runs under the world's missile lock (`mm`), on the missile thread or on the Logo
// thread that fires it before it is listed.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/types/pacing_clock.h"
#include "core/types/turtle/turtle_state.h"
#include "core/types/world/vector.h"

namespace gq::types {

class Turtle;
class TurtleWorldHost;

struct Missile {
  std::shared_ptr<types::Turtle> Turtle;   // named "missile_" and 16 letters or digits
  float Speed = 0;                         // units per second
  std::chrono::nanoseconds ExpiryTime{0};  // > 0: expires by age
  std::chrono::nanoseconds Age{0};
  Vec3 OriginPoint{};
  float ExpiryDistance = 0;  // the range, used when ExpiryTime is not positive
  PacingClock::TimePoint CreationTime{};
  bool Expired = false;
  std::string Class;
  std::string Model;
  std::string Owner;
  bool Ignore = false;  // held: does not fly
  std::vector<std::string> ModelFrames;
  std::vector<std::chrono::nanoseconds> ModelFrameTimes;
  PacingClock::TimePoint ModelFrameStart{};
  int64_t ModelFrameIndex = 0;
  // The time source of the ages and frames; the world's missile clock.
  std::shared_ptr<PacingClock> clock;

  // The turtle's name, which is the missile's name.
  const std::string& Name() const;
  // At least one frame and one duration per frame; the first frame's model goes on at once.
  void SetModelFrames(std::vector<std::string> frames,
                      std::vector<std::chrono::nanoseconds> durations);
  // Moves to the next frame once the current one has been shown longer than its duration.
  void CheckModel();
  bool IsExpired() const;
  // One flight step of dt: held or paused missiles stay (a time-limited one lives dt longer);
  // an expired one is marked; otherwise the turtle records a move to where it flies.
  void Advance(std::chrono::nanoseconds dt);
  // Where the segment p1 to p2 meets the sphere (the midpoint of two crossings), found when that
  // point lies within the segment's box.
  std::pair<Vec3, bool> Intersected(const Vec3& centre, double radius, const Vec3& p1,
                                    const Vec3& p2) const;
};

// Whether v lies between a and b, bounds included.
bool betweenf(double a, double b, double v);

// A missile fired by origin from pos along dir, which becomes its heading as given: its length
// scales the speed (no length keeps the origin's heading); up and right stay unit vectors. track
// none takes the world's vector track of the new name. The missile's turtle starts in the origin's
// space.
std::shared_ptr<Missile> NewMissile(types::Turtle& origin, std::shared_ptr<VectorTrack> track,
                                    const std::shared_ptr<TurtleWorldHost>& buffer, const Vec3& dir,
                                    std::chrono::nanoseconds expiryTime, double expiryDistance,
                                    double speed, const std::string& cls, const std::string& model,
                                    const Vec3& pos);

}  // namespace gq::types
