#pragma once
// The display layers' GL operations through the toolkit: textures made and uploaded through
// Vantor, decals drawn through the shared mesh buffer, and text handed to the clipboard writer
// the window gives (the windowing library's clipboard). Window thread only, with the window's
// GL context current; install it with SetLayerGraphics once the context exists and put the
// default back before the context goes.

#include <functional>
#include <memory>
#include <string>

#include "kelbrin/video/layer_graphics.h"

namespace gq::video {

using ClipboardWriter = std::function<void(const std::string& text)>;

// clipboard may be empty: copied text then goes nowhere.
std::shared_ptr<LayerGraphics> NewGLLayerGraphics(ClipboardWriter clipboard);

}  // namespace gq::video
