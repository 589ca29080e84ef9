// The vector format's per-frame work on a graphics layer. The scene grouping and drawing fill
// these in; until then a vector layer keeps its batch and draws nothing, and a layer of another
// format, which owns no frame batch, is passed over.
#include "kelbrin/video/frame_batch.h"
#include "kelbrin/video/graphics_layer.h"

namespace gq::video {

void GraphicsLayer::MakeUpdatesVECTOR() {
  if (!Batch) return;
}

void GraphicsLayer::Update() {
  MakeUpdatesVECTOR();
  Force = false;
}

void GraphicsLayer::Render(const std::string&) {
  if (!Batch) return;
}

}  // namespace gq::video
