#pragma once
// An off-screen render target: a colour texture with a depth buffer. Main thread only.
// It owns its GL names and frees them when destroyed: it moves, never copies.

#include <cstdint>
#include <functional>
#include <memory>

#include "core/errors/error.h"

namespace gq::vantor {

class PerspCamera;
class Texture;

class FrameBuffer {
 public:
  FrameBuffer() = default;
  ~FrameBuffer() { Release(); }
  FrameBuffer(FrameBuffer&& o) noexcept;
  FrameBuffer& operator=(FrameBuffer&& o) noexcept;
  FrameBuffer(const FrameBuffer&) = delete;
  FrameBuffer& operator=(const FrameBuffer&) = delete;

  // Not used by the framebuffer itself.
  std::shared_ptr<PerspCamera> Camera;
  int32_t Width = 0;
  int32_t Height = 0;
  bool Ok = false;
  bool Opaque = false;

  // (Re)creates the OpenGL objects. An incomplete framebuffer is reported as an error and the
  // window's framebuffer is bound again.
  Status GenerateFBO();
  // Deletes the OpenGL objects; the next render makes them anew. A holder whose last copy
  // may be dropped on another thread releases it on the main thread first, so that the
  // destructor there finds nothing to free.
  void Release();
  // Draws f into the target, rebuilding it first when needed. When it cannot be built, the
  // error is returned, f is not called and the window's framebuffer stays bound.
  Status RenderToTexture(const std::function<void()>& f);
  uint32_t Handle() const { return textureId_; }
  void BindTexture() const;
  void UnbindTexture() const;
  void SetTransparent(bool on) { Opaque = !on; }
  void Resize(int32_t w, int32_t h);
  // A view of the colour texture: the framebuffer frees it.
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
