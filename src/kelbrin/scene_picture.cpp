/*
 * Copies the window's finished picture into an offscreen framebuffer and later blits all or part
 * of it back, together with the GL state recorded beside it. Keep starts the cycle, KeepArea
 * refreshes part of the copy, and Restore and RestoreArea depend on Has finding a copy of the same
 * size. Two flags steer this: kept_ says the copy is usable now, while broken_ is never cleared
 * once set and makes every later Keep return at once.
 */
#include "kelbrin/scene_picture.h"

#include "kelbrin/video/scene_gl.h"
#include "log/log.h"
#include "vantor/gl_api.h"

namespace gq::kelbrin {
namespace {

namespace gl = vantor::gl;

constexpr uint32_t kColorMaterial = gl::COLOR_MATERIAL;
// The capabilities the scene pass may leave changed, in the order of the kept flags.
constexpr std::array<uint32_t, 15> kCaps = {
    gl::LIGHTING,   kColorMaterial, gl::TEXTURE_2D, gl::BLEND,      gl::DEPTH_TEST,
    gl::ALPHA_TEST, gl::CULL_FACE,  gl::LIGHT0,     gl::LIGHT0 + 1, gl::LIGHT0 + 2,
    gl::LIGHT0 + 3, gl::LIGHT0 + 4, gl::LIGHT0 + 5, gl::LIGHT0 + 6, gl::LIGHT0 + 7};

constexpr uint32_t kRGBA8 = gl::RGBA8;

}  // namespace

ScenePicture::~ScenePicture() { Release(); }

// Zeroes the handles after deleting, so a second call does nothing. broken_ is left alone: a size
// change passes through here and must not hide an earlier failure.
void ScenePicture::Release() {
  auto& g = vantor::GL();
  if (fbo_) g.DeleteFramebuffer(fbo_);
  if (colour_) g.DeleteRenderbuffer(colour_);
  if (depth_) g.DeleteRenderbuffer(depth_);
  fbo_ = colour_ = depth_ = 0;
  width_ = height_ = 0;
  kept_ = false;
}

// Reuses the buffers while the size is unchanged, otherwise builds them anew. A zero or negative
// size fails without setting broken_, so a later frame with a real size can still succeed.
bool ScenePicture::Ensure(int width, int height) {
  if (fbo_ && width == width_ && height == height_) return true;
  Release();
  if (width <= 0 || height <= 0) return false;
  auto& g = vantor::GL();
  fbo_ = g.GenFramebuffer();
  colour_ = g.GenRenderbuffer();
  depth_ = g.GenRenderbuffer();
  if (!fbo_ || !colour_ || !depth_) {
    Release();
    broken_ = true;
    return false;
  }
  g.BindRenderbuffer(gl::RENDERBUFFER, colour_);
  g.RenderbufferStorage(gl::RENDERBUFFER, kRGBA8, width, height);
  g.BindRenderbuffer(gl::RENDERBUFFER, depth_);
  g.RenderbufferStorage(gl::RENDERBUFFER, gl::DEPTH24_STENCIL8, width, height);
  g.BindRenderbuffer(gl::RENDERBUFFER, 0);
  g.BindFramebuffer(gl::FRAMEBUFFER, fbo_);
  g.FramebufferRenderbuffer(gl::FRAMEBUFFER, gl::COLOR_ATTACHMENT0, gl::RENDERBUFFER, colour_);
  g.FramebufferRenderbuffer(gl::FRAMEBUFFER, gl::DEPTH_STENCIL_ATTACHMENT, gl::RENDERBUFFER,
                            depth_);
  const bool complete = g.CheckFramebufferStatus(gl::FRAMEBUFFER) == gl::FRAMEBUFFER_COMPLETE;
  g.BindFramebuffer(gl::FRAMEBUFFER, 0);
  if (!complete) {
    log::Println("the scene picture has no framebuffer: every frame draws the scene");
    Release();
    broken_ = true;
    return false;
  }
  // Recorded last, so the early return above matches a complete framebuffer.
  width_ = width;
  height_ = height;
  return true;
}

// kept_ drops first, so every early return leaves no picture to restore.
void ScenePicture::Keep(int width, int height, bool colourOnly) {
  kept_ = false;
  if (broken_ || !Ensure(width, height)) return;
  auto& g = vantor::GL();
  (void)g.GetError();
  g.BindFramebuffer(gl::READ_FRAMEBUFFER, 0);
  g.BindFramebuffer(gl::DRAW_FRAMEBUFFER, fbo_);
  const uint32_t parts =
      colourOnly ? gl::COLOR_BUFFER_BIT : gl::COLOR_BUFFER_BIT | gl::DEPTH_BUFFER_BIT;
  const bool copied =
      g.BlitFramebuffer(0, 0, width, height, 0, 0, width, height, parts, gl::NEAREST);
  // Binding FRAMEBUFFER resets both the read and the draw target to the window.
  g.BindFramebuffer(gl::FRAMEBUFFER, 0);
  if (!copied || g.GetError() != gl::NO_ERROR) {
    // A window whose depth format the copy cannot take, or a driver without the copy.
    log::Println("the scene picture cannot be copied: every frame draws the scene");
    Release();
    broken_ = true;
    return;
  }
  // Slot i of enables_ belongs to kCaps[i]; RestoreState walks the same order, so both arrays must
  // change together.
  for (size_t i = 0; i < kCaps.size(); ++i) enables_[i] = g.IsEnabled(kCaps[i]);
  g.GetFloatv(gl::CURRENT_COLOR, colour4_.data());
  twoSided_ = g.GetInteger(gl::LIGHT_MODEL_TWO_SIDE) != 0;
  colourOnly_ = colourOnly;
  kept_ = true;
}

// Needs a copy made by Keep, and leaves the recorded GL state as Keep found it. An empty area
// succeeds without touching GL.
bool ScenePicture::KeepArea(int width, int height, const PictureArea& area) {
  if (!Has(width, height)) return false;
  if (area.Empty()) return true;
  auto& g = vantor::GL();
  g.BindFramebuffer(gl::READ_FRAMEBUFFER, 0);
  g.BindFramebuffer(gl::DRAW_FRAMEBUFFER, fbo_);
  const uint32_t parts =
      colourOnly_ ? gl::COLOR_BUFFER_BIT : gl::COLOR_BUFFER_BIT | gl::DEPTH_BUFFER_BIT;
  const bool copied = g.BlitFramebuffer(area.X0, area.Y0, area.X1, area.Y1, area.X0, area.Y0,
                                        area.X1, area.Y1, parts, gl::NEAREST);
  g.BindFramebuffer(gl::FRAMEBUFFER, 0);
  // The copy no longer matches the window, so it must not be restored.
  if (!copied) kept_ = false;
  return copied;
}

bool ScenePicture::Has(int width, int height) const {
  return kept_ && !broken_ && width == width_ && height == height_;
}

bool ScenePicture::Restore(int width, int height) {
  return RestoreArea(width, height, PictureArea{0, 0, width, height}, colourOnly_, true);
}

bool ScenePicture::RestoreArea(int width, int height, const PictureArea& area, bool colourOnly,
                               bool withState) {
  if (!Has(width, height)) return false;
  auto& g = vantor::GL();
  if (!area.Empty()) {
    g.BindFramebuffer(gl::READ_FRAMEBUFFER, fbo_);
    g.BindFramebuffer(gl::DRAW_FRAMEBUFFER, 0);
    // The condition is (colourOnly || colourOnly_): depth comes back when the caller wants it and
    // Keep stored it.
    const uint32_t parts = colourOnly || colourOnly_ ? gl::COLOR_BUFFER_BIT
                                                     : gl::COLOR_BUFFER_BIT | gl::DEPTH_BUFFER_BIT;
    const bool copied = g.BlitFramebuffer(area.X0, area.Y0, area.X1, area.Y1, area.X0, area.Y0,
                                          area.X1, area.Y1, parts, gl::NEAREST);
    g.BindFramebuffer(gl::FRAMEBUFFER, 0);
    if (!copied) {
      kept_ = false;
      return false;
    }
  }
  // Reached for an empty area too, so a caller can have the state back without any pixels.
  if (withState) RestoreState();
  return true;
}

// Disables as well as enables, since a capability switched on after Keep would otherwise stay on.
void ScenePicture::RestoreState() {
  auto& g = vantor::GL();
  for (size_t i = 0; i < kCaps.size(); ++i) {
    if (enables_[i]) {
      g.Enable(kCaps[i]);
    } else {
      g.Disable(kCaps[i]);
    }
  }
  g.Color4f(colour4_[0], colour4_[1], colour4_[2], colour4_[3]);
  video::GetSceneGL().LightModelTwoSide(twoSided_);
}

}  // namespace gq::kelbrin
