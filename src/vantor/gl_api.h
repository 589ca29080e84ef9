#pragma once
// The toolkit's one choke point to OpenGL: every GL call of the package goes through the GLApi
// installed for the process. The real one calls the driver (context current on the main thread);
// tests install a recorder, so batching and texture logic run without a display.
//
// The constants are OpenGL's own values, kept here so that headers need no GL include.

#include <cstdint>

namespace gq::vantor {

namespace gl {
inline constexpr uint32_t POINTS = 0, LINES = 1, LINE_LOOP = 2, LINE_STRIP = 3, TRIANGLES = 4,
                          TRIANGLE_STRIP = 5, TRIANGLE_FAN = 6;
inline constexpr uint32_t INT = 0x1404, UNSIGNED_BYTE = 0x1401, FLOAT = 0x1406;
inline constexpr uint32_t VERTEX_ARRAY = 0x8074, NORMAL_ARRAY = 0x8075, COLOR_ARRAY = 0x8076,
                          TEXTURE_COORD_ARRAY = 0x8078;
inline constexpr uint32_t COLOR_MATERIAL = 0x0B57, TEXTURE_2D = 0x0DE1, BLEND = 0x0BE2;
inline constexpr uint32_t LIGHT0 = 0x4000;
inline constexpr uint32_t AMBIENT = 0x1200, DIFFUSE = 0x1201, SPECULAR = 0x1202, POSITION = 0x1203,
                          SPOT_DIRECTION = 0x1204, SPOT_EXPONENT = 0x1205, SPOT_CUTOFF = 0x1206;
inline constexpr uint32_t TEXTURE_MAG_FILTER = 0x2800, TEXTURE_MIN_FILTER = 0x2801,
                          TEXTURE_WRAP_S = 0x2802, TEXTURE_WRAP_T = 0x2803, LINEAR = 0x2601,
                          CLAMP_TO_EDGE = 0x812F, RGBA = 0x1908, RGBA8 = 0x8058,
                          MAX_TEXTURE_SIZE = 0x0D33;
inline constexpr uint32_t FRAMEBUFFER = 0x8D40, DRAW_FRAMEBUFFER = 0x8CA9, RENDERBUFFER = 0x8D41,
                          DEPTH_COMPONENT = 0x1902, DEPTH_ATTACHMENT = 0x8D00,
                          COLOR_ATTACHMENT0 = 0x8CE0, FRAMEBUFFER_COMPLETE = 0x8CD5;
inline constexpr uint32_t READ_FRAMEBUFFER = 0x8CA8, DEPTH24_STENCIL8 = 0x88F0,
                          DEPTH_STENCIL_ATTACHMENT = 0x821A, NEAREST = 0x2600, NO_ERROR = 0;
inline constexpr uint32_t CURRENT_COLOR = 0x0B00, LIGHT_MODEL_TWO_SIDE = 0x0B52;
inline constexpr uint32_t VIEWPORT = 0x0BA2, MODELVIEW_MATRIX = 0x0BA6, PROJECTION_MATRIX = 0x0BA7,
                          SCISSOR_TEST = 0x0C11;
inline constexpr uint32_t LINE_WIDTH = 0x0B21, POINT_SMOOTH = 0x0B10;
inline constexpr uint32_t COLOR_BUFFER_BIT = 0x4000, DEPTH_BUFFER_BIT = 0x0100;
inline constexpr uint32_t SRC_ALPHA = 0x0302, ONE_MINUS_SRC_ALPHA = 0x0303;
inline constexpr uint32_t PROJECTION = 0x1701, MODELVIEW = 0x1700;
inline constexpr uint32_t DEPTH_TEST = 0x0B71, LIGHTING = 0x0B50, ALPHA_TEST = 0x0BC0,
                          CULL_FACE = 0x0B44, NORMALIZE = 0x0BA1, RESCALE_NORMAL = 0x803A;
inline constexpr uint32_t ARRAY_BUFFER = 0x8892, STATIC_DRAW = 0x88E4;
inline constexpr uint32_t LESS = 0x0201, LEQUAL = 0x0203, GREATER = 0x0204, BACK = 0x0405,
                          SMOOTH = 0x1D01, PERSPECTIVE_CORRECTION_HINT = 0x0C50, NICEST = 0x1102;
}  // namespace gl

class GLApi {
 public:
  virtual ~GLApi() = default;

  // Client arrays and drawing.
  virtual void EnableClientState(uint32_t array) = 0;
  virtual void DisableClientState(uint32_t array) = 0;
  virtual void VertexPointer(int size, uint32_t type, int stride, const void* data) = 0;
  virtual void NormalPointer(uint32_t type, int stride, const void* data) = 0;
  virtual void TexCoordPointer(int size, uint32_t type, int stride, const void* data) = 0;
  virtual void ColorPointer(int size, uint32_t type, int stride, const void* data) = 0;
  virtual void DrawArrays(uint32_t mode, int first, int count) = 0;
  // Buffer objects. GenBuffer answers 0 where the driver has none; the array pointers given
  // while a buffer is bound to ARRAY_BUFFER are offsets into it.
  virtual uint32_t GenBuffer() = 0;
  virtual void DeleteBuffer(uint32_t buffer) = 0;
  virtual void BindBuffer(uint32_t target, uint32_t buffer) = 0;
  virtual void BufferData(uint32_t target, int64_t size, const void* data, uint32_t usage) = 0;
  virtual void BufferSubData(uint32_t target, int64_t offset, int64_t size, const void* data) = 0;
  virtual void Enable(uint32_t cap) = 0;
  virtual void Disable(uint32_t cap) = 0;
  virtual void Flush() = 0;

  // Lights.
  virtual void Lightfv(uint32_t light, uint32_t name, const float* values) = 0;
  virtual void Lightf(uint32_t light, uint32_t name, float value) = 0;

  // Textures.
  virtual uint32_t GenTexture() = 0;
  virtual void DeleteTexture(uint32_t texture) = 0;
  virtual void BindTexture(uint32_t target, uint32_t texture) = 0;
  virtual void TexParameteri(uint32_t target, uint32_t name, int value) = 0;
  virtual void TexParameterf(uint32_t target, uint32_t name, float value) = 0;
  virtual void TexImage2D(uint32_t target, int level, int internal_format, int w, int h, int border,
                          uint32_t format, uint32_t type, const void* pixels) = 0;
  virtual void TexSubImage2D(uint32_t target, int level, int x, int y, int w, int h,
                             uint32_t format, uint32_t type, const void* pixels) = 0;
  virtual int GetInteger(uint32_t name) = 0;

  // Framebuffer objects (entry points loaded at window creation).
  virtual uint32_t GenRenderbuffer() = 0;
  virtual void DeleteRenderbuffer(uint32_t rb) = 0;
  virtual void BindRenderbuffer(uint32_t target, uint32_t rb) = 0;
  virtual void RenderbufferStorage(uint32_t target, uint32_t format, int w, int h) = 0;
  virtual uint32_t GenFramebuffer() = 0;
  virtual void DeleteFramebuffer(uint32_t fb) = 0;
  virtual void BindFramebuffer(uint32_t target, uint32_t fb) = 0;
  virtual void FramebufferRenderbuffer(uint32_t target, uint32_t attachment, uint32_t rb_target,
                                       uint32_t rb) = 0;
  virtual void FramebufferTexture2D(uint32_t target, uint32_t attachment, uint32_t tex_target,
                                    uint32_t texture, int level) = 0;
  virtual uint32_t CheckFramebufferStatus(uint32_t target) = 0;
  // Copies a rectangle from the read framebuffer to the draw framebuffer; false when the entry
  // point is missing.
  virtual bool BlitFramebuffer(int sx0, int sy0, int sx1, int sy1, int dx0, int dy0, int dx1,
                               int dy1, uint32_t mask, uint32_t filter) = 0;

  // State queries.
  virtual bool IsEnabled(uint32_t cap) = 0;
  virtual void GetFloatv(uint32_t name, float* out) = 0;
  virtual uint32_t GetError() = 0;

  // Frame state.
  virtual void Viewport(int x, int y, int w, int h) = 0;
  // The rectangle drawing and copies are kept to while SCISSOR_TEST is on.
  virtual void Scissor(int x, int y, int w, int h) = 0;
  virtual void Color4f(float r, float g, float b, float a) = 0;
  virtual void ColorMask(bool r, bool g, bool b, bool a) = 0;
  virtual void ClearColor(float r, float g, float b, float a) = 0;
  virtual void ClearDepth(double depth) = 0;
  virtual void Clear(uint32_t mask) = 0;
  virtual void BlendFunc(uint32_t src, uint32_t dst) = 0;
  virtual void LineWidth(float width) = 0;
  virtual void PointSize(float size) = 0;
  virtual void DepthFunc(uint32_t func) = 0;
  virtual void AlphaFunc(uint32_t func, float ref) = 0;
  virtual void CullFace(uint32_t mode) = 0;
  virtual void ShadeModel(uint32_t mode) = 0;
  virtual void Hint(uint32_t target, uint32_t mode) = 0;
  // Reads RGBA bytes of the bound framebuffer, rows bottom first, into out (w * h * 4 bytes).
  virtual void ReadPixels(int x, int y, int w, int h, uint8_t* out) = 0;

  // Matrices.
  virtual void MatrixMode(uint32_t mode) = 0;
  virtual void LoadIdentity() = 0;
  virtual void MultMatrixf(const float* m) = 0;
  virtual void Translatef(float x, float y, float z) = 0;
  virtual void PushMatrix() = 0;
  virtual void PopMatrix() = 0;
};

// The installed API; the real driver unless a test installed another.
GLApi& GL();
// Installs api (nullptr: the real driver again) and returns the one it replaced.
GLApi* SetGL(GLApi* api);

// Loads the framebuffer-object entry points through `lookup` (the windowing library's address
// lookup). Returns false, naming nothing, when one is missing.
using ProcLookup = void* (*)(const char* name);
bool LoadGLEntryPoints(ProcLookup lookup, const char** missing);

// Installs a GLApi for a scope.
class ScopedGL {
 public:
  explicit ScopedGL(GLApi* api) : old_(SetGL(api)) {}
  ~ScopedGL() { SetGL(old_); }
  ScopedGL(const ScopedGL&) = delete;
  ScopedGL& operator=(const ScopedGL&) = delete;

 private:
  GLApi* old_;
};

}  // namespace gq::vantor
