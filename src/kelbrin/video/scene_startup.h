#pragma once
// The display package's shared tables, made once when the program starts, before the first
// frame: the mesh buffer objects of the cube renderer, the unit circles and the polygon cache,
// the sphere builders, then the start-up line about the segment vectors. The terrain nodes and
// the turtle shapes join this start-up with their own builders.

#include <atomic>
#include <memory>
#include <string>

namespace gq::vantor {
class MBOManager;
}

namespace gq::video {

// Makes the tables in order; a second call changes nothing.
void StartScenePackage();
// The cube renderer's mesh buffer objects (none before the start-up).
std::shared_ptr<vantor::MBOManager> GFXMBO();
// The id of the layer whose geometry the mesh buffer objects hold; main thread only.
std::string& GFXMBOLastLayerID();
// The GL point size of the point pass; the shell sets it to the framebuffer height / 192 on
// every resize.
inline std::atomic<float> HGRPixelSize{4.0f};

}  // namespace gq::video
