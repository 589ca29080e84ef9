#pragma once
// The scene pipeline as the window installs it: the graphics layer of a vector layer description,
// driven through the shell's GraphicsLayerView, and the scene's view of slot 0's turtle world
// (its render lock, physics clock and change flag).

#include "kelbrin/layer_views.h"

namespace gq::video {
class SceneWorld;
}  // namespace gq::video

namespace gq::kelbrin {

// Builds a scene graphics layer for a vector layer description; none for other formats or for a
// layer that cannot be made (logged).
GraphicsLayerFactory SceneLayerFactory();

// The scene's view of slot 0's world: whatever VBuffer(0) is at the moment of each call, locked
// through VBLock(0).
video::SceneWorld& SlotSceneWorld();

}  // namespace gq::kelbrin
