// The GLApi that calls the OpenGL driver. Fixed-function calls come from libGL; the
// framebuffer-object calls are loaded through the window's address lookup.
#include <GL/gl.h>
#include <GL/glext.h>

#include "vantor/gl_api.h"

namespace gq::vantor {
namespace {

// Addresses of the framebuffer-object and buffer-object functions, null until LoadGLEntryPoints
// fills them. The wrappers below test a pointer before calling through it, so a call made before
// loading does nothing, or answers 0 or false.
struct FboProcs {
  PFNGLGENRENDERBUFFERSPROC GenRenderbuffers = nullptr;
  PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers = nullptr;
  PFNGLBINDRENDERBUFFERPROC BindRenderbuffer = nullptr;
  PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage = nullptr;
  PFNGLGENFRAMEBUFFERSPROC GenFramebuffers = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFERPROC BindFramebuffer = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer = nullptr;
  PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus = nullptr;
  // This and the five buffer pointers after it may stay null even when LoadGLEntryPoints succeeds.
  PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer = nullptr;
  PFNGLGENBUFFERSPROC GenBuffers = nullptr;
  PFNGLDELETEBUFFERSPROC DeleteBuffers = nullptr;
  PFNGLBINDBUFFERPROC BindBuffer = nullptr;
  PFNGLBUFFERDATAPROC BufferData = nullptr;
  PFNGLBUFFERSUBDATAPROC BufferSubData = nullptr;
};

// The one table, built on first use: the loader writes it and RealGL reads it.
FboProcs& Procs() {
  static FboProcs p;
  return p;
}

// Keeps no state of its own: the entry points live in Procs and everything else in the driver's
// current context, so one instance serves the process.
class RealGL final : public GLApi {
 public:
  void EnableClientState(uint32_t a) override { glEnableClientState(a); }
  void DisableClientState(uint32_t a) override { glDisableClientState(a); }
  void VertexPointer(int s, uint32_t t, int st, const void* d) override {
    glVertexPointer(s, t, st, d);
  }
  void NormalPointer(uint32_t t, int st, const void* d) override { glNormalPointer(t, st, d); }
  void TexCoordPointer(int s, uint32_t t, int st, const void* d) override {
    glTexCoordPointer(s, t, st, d);
  }
  void ColorPointer(int s, uint32_t t, int st, const void* d) override {
    glColorPointer(s, t, st, d);
  }
  void DrawArrays(uint32_t m, int f, int c) override { glDrawArrays(m, f, c); }
  uint32_t GenBuffer() override {
    GLuint b = 0;
    // All five or none: a buffer is handed out only when it can be filled and freed.
    const auto& p = Procs();
    if (p.GenBuffers && p.DeleteBuffers && p.BindBuffer && p.BufferData && p.BufferSubData) {
      p.GenBuffers(1, &b);
    }
    return b;
  }
  // The driver takes an array of names, hence the local copy whose address is passed as an array
  // of one. DeleteTexture, DeleteRenderbuffer and DeleteFramebuffer do the same. OpenGL ignores
  // the name 0.
  void DeleteBuffer(uint32_t b) override {
    GLuint n = b;
    if (Procs().DeleteBuffers) Procs().DeleteBuffers(1, &n);
  }
  void BindBuffer(uint32_t t, uint32_t b) override {
    if (Procs().BindBuffer) Procs().BindBuffer(t, b);
  }
  void BufferData(uint32_t t, int64_t size, const void* d, uint32_t usage) override {
    if (Procs().BufferData) Procs().BufferData(t, static_cast<GLsizeiptr>(size), d, usage);
  }
  void BufferSubData(uint32_t t, int64_t off, int64_t size, const void* d) override {
    if (Procs().BufferSubData) {
      Procs().BufferSubData(t, static_cast<GLintptr>(off), static_cast<GLsizeiptr>(size), d);
    }
  }
  void Enable(uint32_t c) override { glEnable(c); }
  void Disable(uint32_t c) override { glDisable(c); }
  void Flush() override { glFlush(); }

  void Lightfv(uint32_t l, uint32_t n, const float* v) override { glLightfv(l, n, v); }
  void Lightf(uint32_t l, uint32_t n, float v) override { glLightf(l, n, v); }

  uint32_t GenTexture() override {
    GLuint t = 0;
    glGenTextures(1, &t);
    return t;
  }
  void DeleteTexture(uint32_t t) override {
    GLuint n = t;
    glDeleteTextures(1, &n);
  }
  void BindTexture(uint32_t target, uint32_t t) override { glBindTexture(target, t); }
  void TexParameteri(uint32_t t, uint32_t n, int v) override { glTexParameteri(t, n, v); }
  void TexParameterf(uint32_t t, uint32_t n, float v) override { glTexParameterf(t, n, v); }
  void TexImage2D(uint32_t t, int l, int f, int w, int h, int b, uint32_t fmt, uint32_t ty,
                  const void* p) override {
    glTexImage2D(t, l, f, w, h, b, fmt, ty, p);
  }
  void TexSubImage2D(uint32_t t, int l, int x, int y, int w, int h, uint32_t fmt, uint32_t ty,
                     const void* p) override {
    glTexSubImage2D(t, l, x, y, w, h, fmt, ty, p);
  }
  // For names with a single value, such as MAX_TEXTURE_SIZE, because the driver writes into one
  // GLint. Starting from 0 gives a defined answer when the driver rejects the name and writes
  // nothing.
  int GetInteger(uint32_t n) override {
    GLint v = 0;
    glGetIntegerv(n, &v);
    return v;
  }

  uint32_t GenRenderbuffer() override {
    GLuint r = 0;
    if (Procs().GenRenderbuffers) Procs().GenRenderbuffers(1, &r);
    return r;
  }
  void DeleteRenderbuffer(uint32_t r) override {
    GLuint n = r;
    if (Procs().DeleteRenderbuffers) Procs().DeleteRenderbuffers(1, &n);
  }
  void BindRenderbuffer(uint32_t t, uint32_t r) override {
    if (Procs().BindRenderbuffer) Procs().BindRenderbuffer(t, r);
  }
  void RenderbufferStorage(uint32_t t, uint32_t f, int w, int h) override {
    if (Procs().RenderbufferStorage) Procs().RenderbufferStorage(t, f, w, h);
  }
  // Answers 0 without the entry point. That is also the name of the window's framebuffer, so a
  // caller must not take it for a new target.
  uint32_t GenFramebuffer() override {
    GLuint f = 0;
    if (Procs().GenFramebuffers) Procs().GenFramebuffers(1, &f);
    return f;
  }
  void DeleteFramebuffer(uint32_t f) override {
    GLuint n = f;
    if (Procs().DeleteFramebuffers) Procs().DeleteFramebuffers(1, &n);
  }
  void BindFramebuffer(uint32_t t, uint32_t f) override {
    if (Procs().BindFramebuffer) Procs().BindFramebuffer(t, f);
  }
  void FramebufferRenderbuffer(uint32_t t, uint32_t a, uint32_t rt, uint32_t r) override {
    if (Procs().FramebufferRenderbuffer) Procs().FramebufferRenderbuffer(t, a, rt, r);
  }
  void FramebufferTexture2D(uint32_t t, uint32_t a, uint32_t tt, uint32_t tex, int l) override {
    if (Procs().FramebufferTexture2D) Procs().FramebufferTexture2D(t, a, tt, tex, l);
  }
  // The fallback 0 differs from FRAMEBUFFER_COMPLETE (0x8CD5), so a caller comparing with that
  // constant sees a failure.
  uint32_t CheckFramebufferStatus(uint32_t t) override {
    // Without the entry points no framebuffer can be complete.
    return Procs().CheckFramebufferStatus ? Procs().CheckFramebufferStatus(t) : 0;
  }

  bool BlitFramebuffer(int sx0, int sy0, int sx1, int sy1, int dx0, int dy0, int dx1, int dy1,
                       uint32_t mask, uint32_t filter) override {
    if (!Procs().BlitFramebuffer) return false;
    Procs().BlitFramebuffer(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter);
    // True says the copy was issued, not that the driver accepted it; a rejected copy shows up in
    // GetError.
    return true;
  }
  bool IsEnabled(uint32_t cap) override { return glIsEnabled(cap) == GL_TRUE; }
  // out must hold as many floats as the name yields: 16 for MODELVIEW_MATRIX, 4 for CURRENT_COLOR,
  // 1 for LINE_WIDTH.
  void GetFloatv(uint32_t name, float* out) override { glGetFloatv(name, out); }
  // Reading an error also clears it, so a check on one call must first drain older errors by
  // reading until NO_ERROR.
  uint32_t GetError() override { return glGetError(); }

  void Viewport(int x, int y, int w, int h) override { glViewport(x, y, w, h); }
  void Scissor(int x, int y, int w, int h) override { glScissor(x, y, w, h); }
  void Color4f(float r, float g, float b, float a) override { glColor4f(r, g, b, a); }
  void ColorMask(bool r, bool g, bool b, bool a) override { glColorMask(r, g, b, a); }
  void ClearColor(float r, float g, float b, float a) override { glClearColor(r, g, b, a); }
  void ClearDepth(double d) override { glClearDepth(d); }
  void Clear(uint32_t m) override { glClear(m); }
  void BlendFunc(uint32_t s, uint32_t d) override { glBlendFunc(s, d); }
  void LineWidth(float w) override { glLineWidth(w); }
  void PointSize(float s) override { glPointSize(s); }
  void DepthFunc(uint32_t f) override { glDepthFunc(f); }
  void AlphaFunc(uint32_t f, float ref) override { glAlphaFunc(f, ref); }
  void CullFace(uint32_t m) override { glCullFace(m); }
  void ShadeModel(uint32_t m) override { glShadeModel(m); }
  void Hint(uint32_t t, uint32_t m) override { glHint(t, m); }
  void ReadPixels(int x, int y, int w, int h, uint8_t* out) override {
    // Alignment 1 packs rows without padding, as the w * h * 4 size of out requires. Under an
    // alignment of 8, a row of three pixels (12 bytes) would be padded to 16 and a second row
    // would run past the buffer. The setting stays in the context after the call.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out);
  }

  void MatrixMode(uint32_t m) override { glMatrixMode(m); }
  void LoadIdentity() override { glLoadIdentity(); }
  void MultMatrixf(const float* m) override { glMultMatrixf(m); }
  void Translatef(float x, float y, float z) override { glTranslatef(x, y, z); }
  void PushMatrix() override { glPushMatrix(); }
  void PopMatrix() override { glPopMatrix(); }
};

RealGL& Real() {
  static RealGL real;
  return real;
}

// Returns a reference to the pointer itself so that SetGL can assign through it. Null stands for
// the real driver, so nothing has to be installed at start-up.
GLApi*& Installed() {
  static GLApi* api = nullptr;
  return api;
}

// Stores the looked-up address even when it is null, so a failed lookup clears an older pointer.
// missing is written only on failure, and may be null when the caller does not need the name.
template <class P>
bool Load(ProcLookup lookup, const char* name, P& out, const char** missing) {
  out = reinterpret_cast<P>(lookup(name));
  if (!out && missing) *missing = name;
  return out != nullptr;
}

}  // namespace

// Reads the installed pointer on each call. A reference kept across SetGL goes on calling the
// earlier API.
GLApi& GL() {
  GLApi* api = Installed();
  return api ? *api : Real();
}

// Swaps the pointer and takes no ownership: api must outlive its installation. A returned null
// means the real driver was in use, and passing it back restores that, which lets ScopedGL objects
// nest.
GLApi* SetGL(GLApi* api) {
  GLApi* old = Installed();
  Installed() = api;
  return old;
}

// The && chain stops at the first required name that fails, so missing holds that one and the
// later pointers keep their earlier values. An optional lookup is followed by a comma and true,
// which drops its result. If glGenBuffers loads but glBufferData does not, this still returns true
// and GenBuffer then answers 0.
bool LoadGLEntryPoints(ProcLookup lookup, const char** missing) {
  auto& p = Procs();
  return Load(lookup, "glGenRenderbuffers", p.GenRenderbuffers, missing) &&
         Load(lookup, "glDeleteRenderbuffers", p.DeleteRenderbuffers, missing) &&
         Load(lookup, "glBindRenderbuffer", p.BindRenderbuffer, missing) &&
         Load(lookup, "glRenderbufferStorage", p.RenderbufferStorage, missing) &&
         Load(lookup, "glGenFramebuffers", p.GenFramebuffers, missing) &&
         Load(lookup, "glDeleteFramebuffers", p.DeleteFramebuffers, missing) &&
         Load(lookup, "glBindFramebuffer", p.BindFramebuffer, missing) &&
         Load(lookup, "glFramebufferRenderbuffer", p.FramebufferRenderbuffer, missing) &&
         Load(lookup, "glFramebufferTexture2D", p.FramebufferTexture2D, missing) &&
         Load(lookup, "glCheckFramebufferStatus", p.CheckFramebufferStatus, missing) &&
         // Optional: without it the window draws every frame in full.
         (Load(lookup, "glBlitFramebuffer", p.BlitFramebuffer, nullptr), true) &&
         // Optional: without them the kept scene is drawn from client memory.
         (Load(lookup, "glGenBuffers", p.GenBuffers, nullptr), true) &&
         (Load(lookup, "glDeleteBuffers", p.DeleteBuffers, nullptr), true) &&
         (Load(lookup, "glBindBuffer", p.BindBuffer, nullptr), true) &&
         (Load(lookup, "glBufferData", p.BufferData, nullptr), true) &&
         (Load(lookup, "glBufferSubData", p.BufferSubData, nullptr), true);
}

}  // namespace gq::vantor
