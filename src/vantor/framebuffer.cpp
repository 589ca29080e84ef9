/*
 * Renders into a texture through a framebuffer object whose GL objects are made on demand. Ok says
 * whether they fit the current size: Resize clears it, and the next RenderToTexture then rebuilds
 * everything through GenerateFBO. The ids have one owner, so moves hand them over and leave zeros
 * behind.
 */
#include "vantor/framebuffer.h"

#include <utility>

#include "vantor/gl_api.h"
#include "vantor/texture.h"

namespace gq::vantor {

// Makes no GL calls.
FrameBuffer NewFrameBuffer(int32_t w, int32_t h) {
  FrameBuffer f;
  f.Width = w;
  f.Height = h;
  return f;
}

// Zeroed ids make a later Release on the source delete nothing.
FrameBuffer::FrameBuffer(FrameBuffer&& o) noexcept
    : Camera(std::move(o.Camera)),
      Width(o.Width),
      Height(o.Height),
      Ok(std::exchange(o.Ok, false)),
      Opaque(o.Opaque),
      fboId_(std::exchange(o.fboId_, 0)),
      depthBufferId_(std::exchange(o.depthBufferId_, 0)),
      textureId_(std::exchange(o.textureId_, 0)) {}

FrameBuffer& FrameBuffer::operator=(FrameBuffer&& o) noexcept {
  // Without this check a self-move would delete its own objects.
  if (this == &o) return *this;
  Release();
  Camera = std::move(o.Camera);
  Width = o.Width;
  Height = o.Height;
  Ok = std::exchange(o.Ok, false);
  Opaque = o.Opaque;
  fboId_ = std::exchange(o.fboId_, 0);
  depthBufferId_ = std::exchange(o.depthBufferId_, 0);
  textureId_ = std::exchange(o.textureId_, 0);
  return *this;
}

// Zero ids are skipped, so calling it twice is harmless.
void FrameBuffer::Release() {
  auto& g = GL();
  if (depthBufferId_) g.DeleteRenderbuffer(depthBufferId_);
  if (textureId_) g.DeleteTexture(textureId_);
  if (fboId_) g.DeleteFramebuffer(fboId_);
  depthBufferId_ = textureId_ = fboId_ = 0;
  Ok = false;
}

Status FrameBuffer::GenerateFBO() {
  auto& g = GL();
  // After a resize the old objects still exist; they are deleted here before their ids are
  // overwritten.
  Release();

  depthBufferId_ = g.GenRenderbuffer();
  g.BindRenderbuffer(gl::RENDERBUFFER, depthBufferId_);
  g.RenderbufferStorage(gl::RENDERBUFFER, gl::DEPTH_COMPONENT, Width, Height);

  textureId_ = g.GenTexture();
  g.BindTexture(gl::TEXTURE_2D, textureId_);
  g.TexParameterf(gl::TEXTURE_2D, gl::TEXTURE_MAG_FILTER, static_cast<float>(gl::LINEAR));
  // GL's default minifying filter expects mipmaps, and with only level 0 the texture would be
  // incomplete.
  g.TexParameterf(gl::TEXTURE_2D, gl::TEXTURE_MIN_FILTER, static_cast<float>(gl::LINEAR));
  g.TexParameterf(gl::TEXTURE_2D, gl::TEXTURE_WRAP_S, static_cast<float>(gl::CLAMP_TO_EDGE));
  g.TexParameterf(gl::TEXTURE_2D, gl::TEXTURE_WRAP_T, static_cast<float>(gl::CLAMP_TO_EDGE));
  // Null data reserves the storage without filling it.
  g.TexImage2D(gl::TEXTURE_2D, 0, gl::RGBA8, Width, Height, 0, gl::RGBA, gl::UNSIGNED_BYTE,
               nullptr);
  g.BindTexture(gl::TEXTURE_2D, 0);

  fboId_ = g.GenFramebuffer();
  g.BindFramebuffer(gl::DRAW_FRAMEBUFFER, fboId_);
  g.FramebufferRenderbuffer(gl::DRAW_FRAMEBUFFER, gl::DEPTH_ATTACHMENT, gl::RENDERBUFFER,
                            depthBufferId_);
  g.FramebufferTexture2D(gl::DRAW_FRAMEBUFFER, gl::COLOR_ATTACHMENT0, gl::TEXTURE_2D, textureId_,
                         0);

  // The status is that of the bound framebuffer, so it must be read before unbinding.
  const bool complete = g.CheckFramebufferStatus(gl::DRAW_FRAMEBUFFER) == gl::FRAMEBUFFER_COMPLETE;
  g.BindFramebuffer(gl::DRAW_FRAMEBUFFER, 0);
  if (!complete) {
    Ok = false;
    return Fail("Failed to generate framebuffer: FBO is not complete");
  }
  Ok = true;
  return {};
}

// The viewport, colour, clear colour and blending set here stay in force after the return, so the
// caller must set its own before drawing on.
Status FrameBuffer::RenderToTexture(const std::function<void()>& f) {
  if (!Ok) {
    if (auto s = GenerateFBO(); !s) return s;
  }
  auto& g = GL();
  g.BindFramebuffer(gl::DRAW_FRAMEBUFFER, fboId_);
  g.Viewport(0, 0, Width, Height);
  g.Color4f(0, 0, 0, 0);
  // Clear obeys the colour mask, so a channel masked off earlier would keep old contents.
  g.ColorMask(true, true, true, true);
  if (Opaque) {
    g.ClearColor(0, 0, 0, 1);
  } else {
    g.ClearColor(0, 0, 0, 0);
  }
  g.Clear(gl::COLOR_BUFFER_BIT | gl::DEPTH_BUFFER_BIT);
  g.Enable(gl::BLEND);
  g.BlendFunc(gl::SRC_ALPHA, gl::ONE_MINUS_SRC_ALPHA);
  if (f) f();
  g.BindFramebuffer(gl::DRAW_FRAMEBUFFER, 0);
  return {};
}

void FrameBuffer::BindTexture() const { GL().BindTexture(gl::TEXTURE_2D, textureId_); }

void FrameBuffer::UnbindTexture() const { GL().BindTexture(gl::TEXTURE_2D, 0); }

// Only marks the objects as outdated: the old texture stays bindable until the next
// RenderToTexture. An unchanged size keeps the contents.
void FrameBuffer::Resize(int32_t w, int32_t h) {
  if (w == Width && h == Height) return;
  Width = w;
  Height = h;
  Ok = false;
}

// GenerateFBO replaces the texture id, so ask again after a resize and render.
std::shared_ptr<vantor::Texture> FrameBuffer::Texture() const {
  return TextureFromID(textureId_, Width, Height);
}

}  // namespace gq::vantor
