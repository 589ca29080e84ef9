#pragma once
// The life face of a turtle: its initialisation and resets, hatching, timed animation, missiles
// and its JSON form.
//
// Each function is the turtle's member of the same name (turtle.h says what it does and which
// lock it takes); a field accessor gives the field itself, read and written under the lock
// turtle.h names for it.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "core/errors/error.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_state.h"

namespace gq::accelimage {
class RGBAImage;
}
namespace gq::settings {
struct LogoLightConfig;
}

namespace gq::types {

class LogoVarTable;
struct Missile;
class TokenList;
class TurtleAnimationState;
class TurtleBatch;
class TurtleSyncManager;
struct TurtleModel;
struct TurtleGrid;
class VectorTrack;

namespace life {

void InitReset(Turtle& t, const std::string& name, std::shared_ptr<VectorTrack> track,
               std::shared_ptr<TurtleWorldHost> world, bool light, bool camera,
               bool keepRestrictions = false);
void FactoryReset(Turtle& t);
void Reset(Turtle& t);
void CamInit(Turtle& t);
void ClearScreen(Turtle& t);
std::shared_ptr<Turtle> DelayedHatch(Turtle& t, const std::shared_ptr<TurtleBackupState>& state,
                                     const std::string& base, const std::string& top,
                                     std::stop_token stop = {});
Result<std::shared_ptr<Turtle>> GetParent(Turtle& t);
void SetRestrictions(Turtle& t, std::map<std::string, bool> r);
void StartTimedAnimation(Turtle& t, std::chrono::nanoseconds interval,
                         std::vector<std::string> frames);
std::shared_ptr<Missile> SpawnMissile(Turtle& t, const Vec3& dir,
                                      std::chrono::nanoseconds expiryTime, double expiryDistance,
                                      double speed, const std::string& cls,
                                      const std::string& model, const Vec3& pos,
                                      const std::function<void(Missile&)>& prepare = nullptr);
Result<std::string> ToJSON(const Turtle& t);
Status FromJSON(Turtle& t, const std::string& text);

// The fields, for callers that hold the locks turtle.h names for them.
int64_t& MaxHatchlings(Turtle& t);
const int64_t& MaxHatchlings(const Turtle& t);
std::shared_ptr<TurtleAnimationState>& Animation(Turtle& t);
const std::shared_ptr<TurtleAnimationState>& Animation(const Turtle& t);
std::shared_ptr<TurtleBatch>& Batch(Turtle& t);
const std::shared_ptr<TurtleBatch>& Batch(const Turtle& t);
std::shared_ptr<TurtleSyncManager>& SyncManager(Turtle& t);
const std::shared_ptr<TurtleSyncManager>& SyncManager(const Turtle& t);
std::timed_mutex& BuildLock(Turtle& t);
std::mutex& HatchLock(Turtle& t);

}  // namespace life
}  // namespace gq::types
