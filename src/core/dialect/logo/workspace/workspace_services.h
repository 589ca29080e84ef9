#pragma once
// What the halt and the workspace loaders reach in layers built around the driver: bales,
// hatchlings, logoroutines and system workers (concurrency), the render of the turtles (world)
// and sound. The default does nothing but send the bus messages and wait; the layers replace it
// as they land.
//
// Each stop call returns once the threads it stopped have ended, as far as their owner can tell,
// bounded by its own time-out. The halt's waits are upper bounds for the rest: they end as soon
// as HaltSettled holds.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace gq::logo {

class LogoDriver;

class WorkspaceServices {
 public:
  virtual ~WorkspaceServices() = default;
  virtual void PauseContState(bool on);
  virtual void SetBlockHatchesFor(const std::string& /*owner*/, bool /*block*/) {}
  virtual void DisableAllTriggers(LogoDriver& d);  // bale triggers, then turtle triggers
  virtual void ClearHatchlingManagers() {}
  virtual void StopAllBales(bool /*includeSystem*/) {}
  virtual void StopAudio();
  virtual void StopMusic();  // the bus message and the playing song
  virtual void StopAllHatchlings(bool /*includeSystem*/) {}
  virtual void HaltAllCoroutines(LogoDriver& /*d*/) {}
  // Every turtle (or only the camera turtle) drawn again from its track, its syncs cleared and
  // all missiles removed.
  virtual void RenderTurtles(bool /*cameraOnly*/) {}
  // Whether no bale, hatchling, logoroutine or trigger instance that the halt stops still runs,
  // as far as their owners can tell. The default runs none of them.
  virtual bool HaltSettled(LogoDriver& /*d*/) { return true; }
  virtual void Sleep(std::chrono::milliseconds ms);

  // Bales over the driver's bale procedure table; mode "consecutive" or "concurrent".
  virtual void CreateBale(LogoDriver& d, const std::string& name, const std::string& mode);
  virtual std::vector<std::string> GetBales(LogoDriver& d);
  virtual void EraseBale(LogoDriver& d, const std::string& name);
  // Runs the procedure as a system worker of the turtle, not waiting for it.
  virtual void ExecuteSystemWorker(LogoDriver& /*d*/, const std::string& /*turtle*/,
                                   const std::string& /*proc*/) {}
  // Loads the sounds on a thread of its own.
  virtual void PrecacheSounds(std::vector<std::string> /*names*/) {}
};

// The services of the layers built so far: the halt blocks hatching (ending the waits for hatch
// permits), drops the hatchling managers, stops the bales, hatchlings and logoroutines, and
// settles once no user logoroutine and no bale it stops runs. The calls that get no driver act
// on every family that has made hatchlings or bales.
class ConcurrencyWorkspaceServices : public WorkspaceServices {
 public:
  void SetBlockHatchesFor(const std::string& owner, bool block) override;
  void ClearHatchlingManagers() override;
  void StopAllBales(bool includeSystem) override;
  void StopAllHatchlings(bool includeSystem) override;
  void HaltAllCoroutines(LogoDriver& d) override;
  bool HaltSettled(LogoDriver& d) override;
  // Loaded bales are made consecutive, without the new bale's templates.
  void CreateBale(LogoDriver& d, const std::string& name, const std::string& mode) override;
  void EraseBale(LogoDriver& d, const std::string& name) override;
};

std::shared_ptr<WorkspaceServices> WORKSPACESERVICES();
// None puts the default back.
void SetWorkspaceServices(std::shared_ptr<WorkspaceServices> services);

}  // namespace gq::logo
