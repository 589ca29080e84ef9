#pragma once
// What the per-frame scene grouping needs of the machine side's world of slot 0: whether it
// exists, the read side of its render lock, its physics clock, its injected requests and its
// change flag. The turtle world installs its own; the default stands for a world with nothing to
// lock, time or clear, so the scene follows the frame batch alone. Main thread only.

namespace gq::video {

class SceneWorld {
 public:
  virtual ~SceneWorld() = default;
  // Whether slot 0 has a vector buffer.
  virtual bool HasBuffer() { return true; }
  // The read side of the buffer's render lock; the machine side's replays wait meanwhile.
  virtual void LockRead() {}
  virtual void UnlockRead() {}
  // Restarts the buffer's physics clock (its results are not used here).
  virtual void AccumulateDt() {}
  // Handles the requests injected into the buffer, in arrival order.
  virtual void ServiceBusProcessPending() {}
  // Clears the buffer's Updated flag (an atomic store: the machine side writes it too).
  virtual void ClearUpdated() {}
};

// The installed one; the default unless another was installed.
SceneWorld& GetSceneWorld();
// Installs world (nullptr: the default again) and returns the one it replaced.
SceneWorld* SetSceneWorld(SceneWorld* world);

class ScopedSceneWorld {
 public:
  explicit ScopedSceneWorld(SceneWorld* world) : old_(SetSceneWorld(world)) {}
  ~ScopedSceneWorld() { SetSceneWorld(old_); }
  ScopedSceneWorld(const ScopedSceneWorld&) = delete;
  ScopedSceneWorld& operator=(const ScopedSceneWorld&) = delete;

 private:
  SceneWorld* old_;
};

}  // namespace gq::video
