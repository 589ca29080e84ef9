/*
 * Holds the installed scene world in a pointer that is never null, since installing nullptr
 * selects the default.
 */
#include "kelbrin/video/scene_world.h"

namespace gq::video {
namespace {

SceneWorld& DefaultWorld() {
  static SceneWorld world;
  return world;
}

SceneWorld*& Installed() {
  static SceneWorld* installed = &DefaultWorld();
  return installed;
}

}  // namespace

SceneWorld& GetSceneWorld() { return *Installed(); }

SceneWorld* SetSceneWorld(SceneWorld* world) {
  SceneWorld* old = Installed();
  Installed() = world ? world : &DefaultWorld();
  // The default is returned as nullptr, which SetSceneWorld accepts to bring it back.
  return old == &DefaultWorld() ? nullptr : old;
}

}  // namespace gq::video
