#pragma once
// An off-screen render target: a colour texture with a depth buffer. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>

#include "core/errors/error.h"

namespace gq::vantor {

class PerspCamera;
class Texture;

class FrameBuffer {
 public:
  // Not used by the framebuffer itself.
  std::shared_ptr<PerspCamera> Camera;
  int32_t Width = 0;
  int32_t Height = 0;
  bool Ok = false;
  bool Opaque = false;

  // (Re)creates the OpenGL objects. An incomplete framebuffer is reported as an error and the
  // window's framebuffer is bound again.
  Status GenerateFBO();
  // Deletes the OpenGL objects (on the thread that owns the context); the next render makes
  // them anew. The destructor deletes nothing, as the last owner may be another thread.
  void Release();
  // Draws f into the target, rebuilding it first when needed. When it cannot be built, the
  // error is returned, f is not called and the window's framebuffer stays bound.
  Status RenderToTexture(const std::function<void()>& f);
  uint32_t Handle() const { return textureId_; }
  void BindTexture() const;
  void UnbindTexture() const;
  void SetTransparent(bool on) { Opaque = !on; }
  void Resize(int32_t w, int32_t h);
  std::shared_ptr<::gq::vantor::Texture> Texture() const;

  uint32_t FboId() const { return fboId_; }
  uint32_t DepthBufferId() const { return depthBufferId_; }

 private:
  uint32_t fboId_ = 0;
  uint32_t depthBufferId_ = 0;
  uint32_t textureId_ = 0;
};

FrameBuffer NewFrameBuffer(int32_t w, int32_t h);

}  // namespace gq::vantor
