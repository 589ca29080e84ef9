/*
 * Renders triangle and line meshes off screen with OpenGL on a surfaceless EGL display and returns
 * the picture as RGBA bytes, top row first. DrawRaster and RasterDriverInfo lock one shared
 * Context, which loads the libraries and builds the shader program on first use and remembers
 * whether that worked. A drawing then makes the context current, gets a frame buffer of the right
 * size, sends the meshes in chunks through one vertex buffer, reads the pixels back and undoes the
 * premultiplied alpha. The float layout written by AppendDrawVertex, the attribute numbers bound
 * in BuildProgram and the pointers set in Render have to agree.
 */
#include "vantor/raster_draw.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "accelimage/image.h"
#include "core/settings/exports.h"

namespace gq::vantor {
namespace {

// Prefix for failures of the driver or its setup, so a caller can tell them from a picture size
// that was refused.
constexpr const char* kUnavailable = "software capture not available: ";
constexpr const char* kSizeMessage = "picture size out of range";

// Floats per vertex: position 3, normal 3, texture coordinate 2, colour 4.
constexpr int kStride = 12;
// Vertices sent to the driver per draw call, so that the staging buffer stays small.
constexpr size_t kChunkVertices = 3 * 65536;

// Normals pass through without uMatrix, so uLight has to be given in the same space as the mesh
// normals. The attribute names are the ones BuildProgram binds to locations 0 to 3.
constexpr const char* kVertexShader = R"(#version 120
attribute vec3 aPosition;
attribute vec3 aNormal;
attribute vec2 aTexture;
attribute vec4 aColor;
uniform mat4 uMatrix;
varying vec3 vNormal;
varying vec2 vTexture;
varying vec4 vColor;
void main() {
  gl_Position = uMatrix * vec4(aPosition, 1.0);
  vNormal = aNormal;
  vTexture = aTexture;
  vColor = aColor;
}
)";

// The image is uploaded top row first, so row v from the top is GL's t = v: the stored
// (u, -v) is turned back here.
constexpr const char* kFragmentShader = R"(#version 120
uniform vec3 uLight;
uniform vec3 uAmbient;
uniform vec3 uDiffuse;
uniform int uTextured;
uniform sampler2D uImage;
varying vec3 vNormal;
varying vec2 vTexture;
varying vec4 vColor;
void main() {
  vec4 base = uTextured != 0 ? texture2D(uImage, vec2(vTexture.x, -vTexture.y)) : vColor;
  float d = max(dot(vNormal, uLight), 0.0);
  gl_FragColor = vec4(min(base.rgb * (uAmbient + uDiffuse * d), vec3(1.0)), base.a);
}
)";

// One list drives both the fields of EglProcs and the lookups in OpenOnce, so a function added
// here is declared and loaded together. The symbol is spelled out because it can differ from the
// field name, as with the EXT suffix of GetPlatformDisplay.
#define GQ_EGL_PROCS(X)                                                              \
  X(PFNEGLGETPLATFORMDISPLAYEXTPROC, GetPlatformDisplay, "eglGetPlatformDisplayEXT") \
  X(PFNEGLINITIALIZEPROC, Initialize, "eglInitialize")                               \
  X(PFNEGLTERMINATEPROC, Terminate, "eglTerminate")                                  \
  X(PFNEGLBINDAPIPROC, BindAPI, "eglBindAPI")                                        \
  X(PFNEGLCHOOSECONFIGPROC, ChooseConfig, "eglChooseConfig")                         \
  X(PFNEGLCREATECONTEXTPROC, CreateContext, "eglCreateContext")                      \
  X(PFNEGLDESTROYCONTEXTPROC, DestroyContext, "eglDestroyContext")                   \
  X(PFNEGLMAKECURRENTPROC, MakeCurrent, "eglMakeCurrent")                            \
  X(PFNEGLGETERRORPROC, GetError, "eglGetError")                                     \
  X(PFNEGLRELEASETHREADPROC, ReleaseThread, "eglReleaseThread")

// The same scheme for OpenGL; LoadGL forms the symbol by putting "gl" before the name. decltype
// takes just the type of a prototype and does not use the function, so these entries create no
// link dependency on a GL library.
#define GQ_GL_PROCS(X)                                           \
  X(decltype(&::glGetError), GetError)                           \
  X(decltype(&::glGetIntegerv), GetIntegerv)                     \
  X(decltype(&::glGetString), GetString)                         \
  X(decltype(&::glViewport), Viewport)                           \
  X(decltype(&::glEnable), Enable)                               \
  X(decltype(&::glDisable), Disable)                             \
  X(decltype(&::glDepthFunc), DepthFunc)                         \
  X(decltype(&::glDepthMask), DepthMask)                         \
  X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)               \
  X(decltype(&::glCullFace), CullFace)                           \
  X(decltype(&::glFrontFace), FrontFace)                         \
  X(decltype(&::glLineWidth), LineWidth)                         \
  X(decltype(&::glClearColor), ClearColor)                       \
  X(decltype(&::glClearDepth), ClearDepth)                       \
  X(decltype(&::glClear), Clear)                                 \
  X(decltype(&::glReadPixels), ReadPixels)                       \
  X(decltype(&::glPixelStorei), PixelStorei)                     \
  X(decltype(&::glFinish), Finish)                               \
  X(decltype(&::glGenTextures), GenTextures)                     \
  X(decltype(&::glDeleteTextures), DeleteTextures)               \
  X(decltype(&::glBindTexture), BindTexture)                     \
  X(decltype(&::glTexParameteri), TexParameteri)                 \
  X(decltype(&::glTexImage2D), TexImage2D)                       \
  X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                       \
  X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                   \
  X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)             \
  X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                   \
  X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                 \
  X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)           \
  X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                 \
  X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)           \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)   \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)     \
  X(PFNGLGENBUFFERSPROC, GenBuffers)                             \
  X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                       \
  X(PFNGLBINDBUFFERPROC, BindBuffer)                             \
  X(PFNGLBUFFERDATAPROC, BufferData)                             \
  X(PFNGLCREATESHADERPROC, CreateShader)                         \
  X(PFNGLSHADERSOURCEPROC, ShaderSource)                         \
  X(PFNGLCOMPILESHADERPROC, CompileShader)                       \
  X(PFNGLGETSHADERIVPROC, GetShaderiv)                           \
  X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                 \
  X(PFNGLDELETESHADERPROC, DeleteShader)                         \
  X(PFNGLCREATEPROGRAMPROC, CreateProgram)                       \
  X(PFNGLATTACHSHADERPROC, AttachShader)                         \
  X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation)             \
  X(PFNGLLINKPROGRAMPROC, LinkProgram)                           \
  X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                         \
  X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)               \
  X(PFNGLUSEPROGRAMPROC, UseProgram)                             \
  X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                       \
  X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)             \
  X(PFNGLUNIFORM1IPROC, Uniform1i)                               \
  X(PFNGLUNIFORM3FVPROC, Uniform3fv)                             \
  X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                 \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)           \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)   \
  X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray) \
  X(decltype(&::glDrawArrays), DrawArrays)

// The pointers are null until OpenOnce fills them, and loading stops at the first missing symbol,
// so after a failure the later ones can still be null.
struct EglProcs {
#define GQ_EGL_FIELD(type, name, symbol) type name = nullptr;
  GQ_EGL_PROCS(GQ_EGL_FIELD)
#undef GQ_EGL_FIELD
};

struct GlProcs {
#define GQ_FIELD(type, name) type name = nullptr;
  GQ_GL_PROCS(GQ_FIELD)
#undef GQ_FIELD
};

// Codes without a case are shown in hex. That includes EGL_SUCCESS, which appears as "EGL error
// 0x3000" when a call gave no result but raised no error.
std::string EglErrorName(EGLint e) {
  switch (e) {
    case EGL_NOT_INITIALIZED:
      return "EGL_NOT_INITIALIZED";
    case EGL_BAD_ACCESS:
      return "EGL_BAD_ACCESS";
    case EGL_BAD_ALLOC:
      return "EGL_BAD_ALLOC";
    case EGL_BAD_ATTRIBUTE:
      return "EGL_BAD_ATTRIBUTE";
    case EGL_BAD_CONFIG:
      return "EGL_BAD_CONFIG";
    case EGL_BAD_CONTEXT:
      return "EGL_BAD_CONTEXT";
    case EGL_BAD_DISPLAY:
      return "EGL_BAD_DISPLAY";
    case EGL_BAD_MATCH:
      return "EGL_BAD_MATCH";
    case EGL_BAD_PARAMETER:
      return "EGL_BAD_PARAMETER";
    case EGL_BAD_SURFACE:
      return "EGL_BAD_SURFACE";
    case EGL_CONTEXT_LOST:
      return "EGL_CONTEXT_LOST";
    default:
      return fmt::format("EGL error 0x{:04x}", e);
  }
}

// Normals that are not finite light with the ambient part only; positions that are not finite
// leave their primitive out.
bool Finite(const std::array<double, 3>& p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// Owns the EGL display, the context and the GL objects made in it. It does no locking of its own:
// callers go through Shared and hold its mutex. Between calls the context is current on no thread,
// so successive drawings may come from different threads.
class Context {
 public:
  ~Context() { Close(); }

  // Opens the library and makes the context once; the result of the first try is kept.
  Status Open() {
    // A failure is kept as well: without a driver, each later drawing returns the same error at
    // once instead of trying to load it again.
    if (tried_) return status_;
    tried_ = true;
    status_ = OpenOnce();
    // OpenOnce returns from the middle on failure, so whatever it had made by then is released
    // here.
    if (!status_) Close();
    return status_;
  }

  Result<std::vector<uint8_t>> Draw(const RasterDrawing& d) {
    // The size is checked before the driver is touched. The product is formed in 64 bits because
    // 65536 x 65536 is 4294967296, which does not fit an int.
    if (d.Width <= 0 || d.Height <= 0 ||
        static_cast<int64_t>(d.Width) * d.Height > settings::MaxCapturePixels.load()) {
      return Fail(kSizeMessage);
    }
    if (auto s = Open(); !s) return std::unexpected(s.error());
    // The driver's own limit is known only after Open has succeeded, hence a second size check. It
    // applies to each side separately.
    if (d.Width > maxSize_ || d.Height > maxSize_) return Fail(kSizeMessage);
    if (!egl_.MakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
      return Fail(std::string(kUnavailable) + "eglMakeCurrent failed (" +
                  EglErrorName(egl_.GetError()) + ")");
    }
    // Unbinds the context on each way out, including the error returns below. An EGL context can
    // be current on one thread at a time, so leaving it bound would make a later drawing from
    // another thread fail.
    struct Release {
      Context& c;
      ~Release() { c.egl_.MakeCurrent(c.display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }
    } release{*this};
    // The context has no surface and so no default frame buffer to draw to; Prepare has to bind
    // one before Render runs.
    if (auto s = Prepare(d.Width, d.Height); !s) return std::unexpected(s.error());
    return Render(d);
  }

  // Opens the context if no drawing has done so yet, so asking for the driver's name can fail with
  // the same errors as a drawing.
  Result<std::string> Info() {
    if (auto s = Open(); !s) return std::unexpected(s.error());
    return info_;
  }

 private:
  Status OpenOnce() {
    // Loading at run time turns a machine without EGL into an ordinary error result instead of a
    // program that does not start.
    lib_ = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!lib_) return Fail(std::string(kUnavailable) + "libEGL.so.1 could not be opened");
    auto getProc = reinterpret_cast<PFNEGLGETPROCADDRESSPROC>(dlsym(lib_, "eglGetProcAddress"));
    if (!getProc) return Fail(std::string(kUnavailable) + "eglGetProcAddress missing");
    // Exported symbols are tried first, since older EGL versions need not return core functions
    // from eglGetProcAddress. Extension functions may in turn not be exported, and those come from
    // getProc.
    auto lookup = [&](const char* name) -> void* {
      void* p = dlsym(lib_, name);
      return p ? p : reinterpret_cast<void*>(getProc(name));
    };
// The return inside the macro leaves OpenOnce itself, with the name of the missing symbol in the
// message.
#define GQ_LOAD(type, name, symbol)                   \
  egl_.name = reinterpret_cast<type>(lookup(symbol)); \
  if (!egl_.name) return Fail(std::string(kUnavailable) + symbol " missing");
    GQ_EGL_PROCS(GQ_LOAD)
#undef GQ_LOAD
    display_ = egl_.GetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display_ == EGL_NO_DISPLAY) return EglFail("no surfaceless display");
    EGLint major = 0, minor = 0;
    if (!egl_.Initialize(display_, &major, &minor)) {
      // Close terminates any display that is still set, so one that was not initialised is cleared
      // first. The assignment is no EGL call, so EglFail still reads the error of eglInitialize.
      display_ = EGL_NO_DISPLAY;
      return EglFail("eglInitialize failed");
    }
    if (!egl_.BindAPI(EGL_OPENGL_API)) return EglFail("eglBindAPI failed");
    const EGLint want[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint found = 0;
    // Finding no config is not an error: a null config asks for a context without one, which is
    // enough here because drawing goes to a frame buffer object and not to an EGL surface.
    if (!egl_.ChooseConfig(display_, want, &config, 1, &found) || found < 1) config = nullptr;
    // The compatibility profile accepts the version 120 shaders and lets Render set vertex
    // attributes without a vertex array object, which a core profile would demand.
    const EGLint attrs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                            EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    context_ = egl_.CreateContext(display_, config, EGL_NO_CONTEXT, attrs);
    if (context_ == EGL_NO_CONTEXT) return EglFail("eglCreateContext failed");
    if (!egl_.MakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
      return EglFail("eglMakeCurrent failed");
    }
    // Both steps need the context current, and BuildProgram calls through the pointers that LoadGL
    // fills. The result is held in s so that the context is unbound whether they succeed or not.
    Status s = LoadGL(getProc);
    if (s) s = BuildProgram();
    egl_.MakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    return s;
  }

  // Call this straight after the failing EGL call: eglGetError reports on the latest call of the
  // thread, so another one in between would replace the reason.
  Status EglFail(const char* what) {
    return Fail(std::string(kUnavailable) + what + " (" + EglErrorName(egl_.GetError()) + ")");
  }

  // Needs the context current, because the strings and limits it reads belong to that context.
  Status LoadGL(PFNEGLGETPROCADDRESSPROC getProc) {
#define GQ_LOAD(type, name)                               \
  gl_.name = reinterpret_cast<type>(getProc("gl" #name)); \
  if (!gl_.name) return Fail(std::string(kUnavailable) + "gl" #name " missing");
    GQ_GL_PROCS(GQ_LOAD)
#undef GQ_LOAD
    auto str = [&](GLenum name) {
      // glGetString returns null on an error, and a std::string must not be built from null.
      const GLubyte* s = gl_.GetString(name);
      return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
    };
    info_ = str(GL_RENDERER) + ", " + str(GL_VERSION);
    GLint rb = 0, vp[2] = {0, 0};
    gl_.GetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &rb);
    gl_.GetIntegerv(GL_MAX_VIEWPORT_DIMS, vp);
    gl_.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture_);
    // A picture has to fit both the renderbuffer and the viewport. Limits of 16384 for the
    // renderbuffer and 16384 x 8192 for the viewport give 8192 for either side.
    maxSize_ = std::min({rb, vp[0], vp[1]});
    if (maxSize_ <= 0) return Fail(std::string(kUnavailable) + "no renderbuffer size");
    return {};
  }

  // On success the caller owns the shader and has to delete it; on failure it is already deleted
  // and the driver's log is in the error.
  Result<GLuint> Compile(GLenum kind, const char* source) {
    GLuint s = gl_.CreateShader(kind);
    gl_.ShaderSource(s, 1, &source, nullptr);
    gl_.CompileShader(s);
    GLint ok = 0;
    gl_.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      // The buffer starts zeroed and the driver is told one byte less than its size, so the text
      // ends in a zero even if the driver writes nothing.
      char log[512] = {};
      gl_.GetShaderInfoLog(s, sizeof log - 1, nullptr, log);
      gl_.DeleteShader(s);
      return Fail(std::string(kUnavailable) + "shader: " + log);
    }
    return s;
  }

  Status BuildProgram() {
    auto vs = Compile(GL_VERTEX_SHADER, kVertexShader);
    if (!vs) return std::unexpected(vs.error());
    auto fs = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (!fs) {
      gl_.DeleteShader(*vs);
      return std::unexpected(fs.error());
    }
    program_ = gl_.CreateProgram();
    gl_.AttachShader(program_, *vs);
    gl_.AttachShader(program_, *fs);
    // Locations take effect at link time, so they are bound before LinkProgram. The numbers are
    // the loop index in Render.
    gl_.BindAttribLocation(program_, 0, "aPosition");
    gl_.BindAttribLocation(program_, 1, "aNormal");
    gl_.BindAttribLocation(program_, 2, "aTexture");
    gl_.BindAttribLocation(program_, 3, "aColor");
    gl_.LinkProgram(program_);
    // An attached shader is only marked for deletion here; it goes away with the program. Doing
    // this before the link check covers the failure path too.
    gl_.DeleteShader(*vs);
    gl_.DeleteShader(*fs);
    GLint ok = 0;
    gl_.GetProgramiv(program_, GL_LINK_STATUS, &ok);
    // program_ keeps its value on failure, and Close, called by Open, deletes it.
    if (!ok) {
      char log[512] = {};
      gl_.GetProgramInfoLog(program_, sizeof log - 1, nullptr, log);
      return Fail(std::string(kUnavailable) + "program: " + log);
    }
    // A uniform the driver does not know gets location -1, and setting a uniform at -1 is silently
    // ignored, so this needs no check.
    uMatrix_ = gl_.GetUniformLocation(program_, "uMatrix");
    uLight_ = gl_.GetUniformLocation(program_, "uLight");
    uAmbient_ = gl_.GetUniformLocation(program_, "uAmbient");
    uDiffuse_ = gl_.GetUniformLocation(program_, "uDiffuse");
    uTextured_ = gl_.GetUniformLocation(program_, "uTextured");
    uImage_ = gl_.GetUniformLocation(program_, "uImage");
    gl_.GenBuffers(1, &vbo_);
    return {};
  }

  // The frame buffer is kept from one drawing to the next of the same size.
  Status Prepare(int w, int h) {
    // Reuse needs no cleaning up, because Render clears colour and depth before it draws.
    if (fbo_ && w == fboW_ && h == fboH_) {
      gl_.BindFramebuffer(GL_FRAMEBUFFER, fbo_);
      return {};
    }
    DropFramebuffer();
    gl_.GenFramebuffers(1, &fbo_);
    gl_.GenRenderbuffers(1, &color_);
    gl_.GenRenderbuffers(1, &depth_);
    gl_.BindFramebuffer(GL_FRAMEBUFFER, fbo_);
    gl_.BindRenderbuffer(GL_RENDERBUFFER, color_);
    // The colour buffer needs an alpha channel: Render reads alpha back to undo the
    // premultiplication.
    gl_.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
    gl_.BindRenderbuffer(GL_RENDERBUFFER, depth_);
    gl_.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    // The incomplete buffer is dropped so that fbo_ is zero again. The size is recorded only after
    // this check, so a later call cannot take a failed buffer for a usable one.
    if (gl_.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      DropFramebuffer();
      return Fail(std::string(kUnavailable) + "frame buffer incomplete");
    }
    fboW_ = w;
    fboH_ = h;
    return {};
  }

  // Needs the context current. The three names are made together in Prepare, so a zero fbo_ means
  // there is nothing to delete, and calling this twice does no harm.
  void DropFramebuffer() {
    if (!fbo_) return;
    gl_.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl_.DeleteFramebuffers(1, &fbo_);
    gl_.DeleteRenderbuffers(1, &color_);
    gl_.DeleteRenderbuffers(1, &depth_);
    fbo_ = color_ = depth_ = 0;
    fboW_ = fboH_ = 0;
  }

  // A texture whose image does not hold what its size claims is not used.
  GLuint Upload(const RasterImageTexture& t) {
    // A result of 0 means no texture, and Render then draws the mesh with its vertex colours.
    if (!t.Image) return 0;
    const accelimage::RGBAImage& img = *t.Image;
    const int w = img.Bounds().Dx(), h = img.Bounds().Dy();
    // The last row needs no padding after its pixels. For 10 x 4 pixels with a stride of 48 the
    // image must hold 48 * 3 + 40 = 184 bytes, not 192.
    if (w <= 0 || h <= 0 || w > maxTexture_ || h > maxTexture_ || img.Stride < w * 4 ||
        img.Pix.size() < static_cast<size_t>(img.Stride) * static_cast<size_t>(h - 1) +
                             static_cast<size_t>(w) * 4) {
      return 0;
    }
    GLuint tex = 0;
    gl_.GenTextures(1, &tex);
    gl_.ActiveTexture(GL_TEXTURE0);
    gl_.BindTexture(GL_TEXTURE_2D, tex);
    // The default minifying filter expects mipmaps, and none are made here; without this setting
    // the texture would count as incomplete and not show the image.
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    // Coordinates outside 0 to 1 repeat the image in both directions.
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // GL counts the row length in pixels, not bytes: a stride of 48 gives 12. It is set back to 0
    // after the upload because it would otherwise apply to later uploads as well.
    gl_.PixelStorei(GL_UNPACK_ROW_LENGTH, img.Stride / 4);
    gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, img.Pix.data());
    gl_.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return tex;
  }

  // Expects vbo_ to be bound and the attribute pointers set, as Render does. BufferData replaces
  // the whole store of the same buffer object, so the pointers remain valid from chunk to chunk.
  void Send(const std::vector<float>& v, GLenum mode) {
    if (v.empty()) return;
    gl_.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(),
                   GL_STREAM_DRAW);
    gl_.DrawArrays(mode, 0, static_cast<GLsizei>(v.size() / kStride));
  }

  void DrawMesh(const RasterMesh& m) {
    std::vector<float> v;
    // Reserves for the larger of the two lists, capped at one chunk, since both share the vector.
    // 100 triangles and 20 lines give max(300, 40) * 12 = 3600 floats.
    v.reserve(std::min(kChunkVertices, std::max(m.Triangles.size() * 3, m.Lines.size() * 2)) *
              kStride);
    for (const auto& t : m.Triangles) {
      // A single bad corner drops the whole triangle; leaving out just that vertex would shift the
      // grouping of all that follow in the chunk.
      if (!Finite(t.V1.Position) || !Finite(t.V2.Position) || !Finite(t.V3.Position)) continue;
      AppendDrawVertex(v, t.V1);
      AppendDrawVertex(v, t.V2);
      AppendDrawVertex(v, t.V3);
      // Tested after a whole primitive, so none is split between two calls. The limit of 196608
      // vertices is met exactly by 65536 triangles or 98304 lines, and clear keeps the capacity
      // for the next chunk.
      if (v.size() >= kChunkVertices * kStride) {
        Send(v, GL_TRIANGLES);
        v.clear();
      }
    }
    // Sends the remainder, which may be empty. The vector has to be emptied before the lines, as
    // one draw call has one primitive mode.
    Send(v, GL_TRIANGLES);
    v.clear();
    for (const auto& l : m.Lines) {
      if (!Finite(l.V1.Position) || !Finite(l.V2.Position)) continue;
      AppendDrawVertex(v, l.V1);
      AppendDrawVertex(v, l.V2);
      if (v.size() >= kChunkVertices * kStride) {
        Send(v, GL_LINES);
        v.clear();
      }
    }
    Send(v, GL_LINES);
  }

  // Expects a current context with the frame buffer from Prepare bound. State is set anew for each
  // drawing, because the context keeps it from one to the next.
  Result<std::vector<uint8_t>> Render(const RasterDrawing& d) {
    gl_.Viewport(0, 0, d.Width, d.Height);
    gl_.Enable(GL_DEPTH_TEST);
    // With GL_LESS, a fragment at the same depth as an earlier one is rejected, so what is drawn
    // first wins a tie.
    gl_.DepthFunc(GL_LESS);
    // The depth mask also governs glClear: were it off, the old depth values would survive into
    // this picture.
    gl_.DepthMask(GL_TRUE);
    // The frame buffer holds premultiplied colour: a fragment is weighted by its alpha, and
    // alpha itself follows the "over" rule. Reading back divides by alpha.
    gl_.Enable(GL_BLEND);
    // Alpha has its own factors. Red at alpha 0.5 over a clear background stores red 0.5 and alpha
    // 0.5, which divides back to full red; with the colour factors alpha would become 0.25.
    gl_.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Triangles whose corners run clockwise on screen are dropped, so the winding in the meshes
    // matters. Lines are not culled.
    gl_.Enable(GL_CULL_FACE);
    gl_.CullFace(GL_BACK);
    gl_.FrontFace(GL_CCW);
    // clamp would pass NaN through, so a width that is not finite becomes 1 first.
    gl_.LineWidth(std::isfinite(d.LineWidth) ? std::clamp(d.LineWidth, 1.0f, 64.0f) : 1.0f);
    // Clearing does not blend, so the background is multiplied by its alpha here to match what the
    // blended fragments leave in the buffer.
    const float a = d.Background[3] / 255.0f;
    gl_.ClearColor(d.Background[0] / 255.0f * a, d.Background[1] / 255.0f * a,
                   d.Background[2] / 255.0f * a, a);
    gl_.ClearDepth(1.0);
    gl_.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    gl_.UseProgram(program_);
    // GL_FALSE means no transposing: the matrix has to be stored column by column.
    gl_.UniformMatrix4fv(uMatrix_, 1, GL_FALSE, d.Matrix.data());
    gl_.Uniform3fv(uLight_, 1, d.Light.data());
    gl_.Uniform3fv(uAmbient_, 1, d.Ambient.data());
    gl_.Uniform3fv(uDiffuse_, 1, d.Diffuse.data());
    gl_.Uniform1i(uImage_, 0);
    // VertexAttribPointer records the buffer bound at the time of the call, so the binding comes
    // before the loop.
    gl_.BindBuffer(GL_ARRAY_BUFFER, vbo_);
    const GLsizei stride = kStride * sizeof(float);
    // Component counts in the order of AppendDrawVertex; they add up to kStride. The byte offsets
    // come out as 0, 12, 24 and 32, with 48 bytes from vertex to vertex.
    const int sizes[4] = {3, 3, 2, 4};
    size_t offset = 0;
    for (GLuint i = 0; i < 4; ++i) {
      gl_.EnableVertexAttribArray(i);
      gl_.VertexAttribPointer(i, sizes[i], GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offset * sizeof(float)));
      offset += static_cast<size_t>(sizes[i]);
    }
    // Meshes are drawn in the order the container yields them, and with blending and depth writes
    // on, that order can show where translucent surfaces overlap.
    for (const auto& [key, mesh] : d.Meshes) {
      if (!mesh) continue;
      GLuint tex = 0;
      if (auto it = d.Textures.find(key); it != d.Textures.end() && it->second) {
        tex = Upload(*it->second);
      }
      // Set for each mesh, since a uniform keeps its value and a plain mesh would otherwise
      // inherit the texture setting of the one before.
      gl_.Uniform1i(uTextured_, tex ? 1 : 0);
      DrawMesh(*mesh);
      if (tex) {
        gl_.BindTexture(GL_TEXTURE_2D, 0);
        // Textures live for one mesh only, so an image is uploaded again in each drawing that uses
        // it.
        gl_.DeleteTextures(1, &tex);
      }
    }
    for (GLuint i = 0; i < 4; ++i) gl_.DisableVertexAttribArray(i);
    gl_.BindBuffer(GL_ARRAY_BUFFER, 0);
    gl_.UseProgram(0);

    const size_t w = static_cast<size_t>(d.Width), h = static_cast<size_t>(d.Height);
    std::vector<uint8_t> raw(w * h * 4);
    gl_.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl_.ReadPixels(0, 0, d.Width, d.Height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    // GL holds an error until it is asked for, so this one check also covers the uploads and draw
    // calls before it. It comes before the pixels are used.
    if (GLenum e = gl_.GetError(); e != GL_NO_ERROR) {
      return Fail(fmt::format("{}GL error 0x{:04x}", kUnavailable, e));
    }
    std::vector<uint8_t> out(w * h * 4);
    for (size_t y = 0; y < h; ++y) {
      // GL returns the bottom row first, so rows are turned over: with h = 3, output row 0 comes
      // from raw row 2.
      const uint8_t* src = raw.data() + (h - 1 - y) * w * 4;
      uint8_t* dst = out.data() + y * w * 4;
      for (size_t x = 0; x < w; ++x, src += 4, dst += 4) {
        const unsigned alpha = src[3];
        // Full alpha means colour and stored value are equal, so the pixel is copied without
        // dividing.
        if (alpha == 255) {
          std::memcpy(dst, src, 4);
        } else if (alpha == 0) {
          // At alpha 0 there is nothing to divide by; the pixel takes the background's colour and
          // stays transparent.
          dst[0] = d.Background[0];
          dst[1] = d.Background[1];
          dst[2] = d.Background[2];
          dst[3] = 0;
        } else {
          // Adding half of alpha rounds to the nearest value. Stored 100 at alpha 128 gives (25500
          // + 64) / 128 = 199. Rounding in the buffer can leave a colour above its alpha, so the
          // result is capped: 101 at alpha 100 would give 258.
          for (int c = 0; c < 3; ++c)
            dst[c] = static_cast<uint8_t>(std::min(255u, (src[c] * 255u + alpha / 2) / alpha));
          dst[3] = static_cast<uint8_t>(alpha);
        }
      }
    }
    return out;
  }

  // Works from any stage of a partly finished OpenOnce and can run twice, because it tests each
  // handle and resets it. GL names are non-zero only once the GL functions are loaded, so no null
  // pointer is called.
  void Close() {
    if (display_ != EGL_NO_DISPLAY) {
      // GL objects can be deleted only with their context current. If binding fails they are left
      // to go with the context, which is destroyed next, before its display is terminated.
      if (context_ != EGL_NO_CONTEXT &&
          egl_.MakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
        DropFramebuffer();
        if (vbo_) gl_.DeleteBuffers(1, &vbo_);
        if (program_) gl_.DeleteProgram(program_);
        egl_.MakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      }
      if (context_ != EGL_NO_CONTEXT) egl_.DestroyContext(display_, context_);
      egl_.Terminate(display_);
      if (egl_.ReleaseThread) egl_.ReleaseThread();
    }
    context_ = EGL_NO_CONTEXT;
    display_ = EGL_NO_DISPLAY;
    vbo_ = program_ = 0;
    // The library stays loaded: drivers do not expect to be unloaded.
  }

  // Stays set after Close, so a context that failed or was closed is not opened again.
  bool tried_ = false;
  Status status_;
  void* lib_ = nullptr;
  EglProcs egl_;
  GlProcs gl_;
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
  std::string info_;
  // Largest picture side the driver allows; 0 until LoadGL has run.
  GLint maxSize_ = 0;
  GLint maxTexture_ = 0;
  GLuint program_ = 0, vbo_ = 0;
  GLint uMatrix_ = -1, uLight_ = -1, uAmbient_ = -1, uDiffuse_ = -1, uTextured_ = -1, uImage_ = -1;
  // All three are zero or all three belong to one frame buffer of fboW_ x fboH_.
  GLuint fbo_ = 0, color_ = 0, depth_ = 0;
  int fboW_ = 0, fboH_ = 0;
};

// The mutex covers opening, drawing and the driver query, so drawings run one after another. Ctx
// has to be reached with it held.
struct Shared {
  std::mutex Mutex;
  Context Ctx;
};

// Built on the first call, and C++ guarantees that this happens once even if several threads
// arrive together. Its destructor closes the context at program exit.
Shared& TheContext() {
  static Shared s;
  return s;
}

}  // namespace

// Appends exactly kStride floats in the order position, normal, texture, colour. Send divides the
// length by kStride, so each branch has to add the same number: a normal that is not finite still
// takes three places.
void AppendDrawVertex(std::vector<float>& out, const RasterVertex& v) {
  for (double c : v.Position) out.push_back(static_cast<float>(c));
  if (Finite(v.Normal)) {
    for (double c : v.Normal) out.push_back(static_cast<float>(c));
  } else {
    out.insert(out.end(), {0.0f, 0.0f, 0.0f});
  }
  out.push_back(static_cast<float>(v.Texture[0]));
  out.push_back(static_cast<float>(v.Texture[1]));
  // A colour component that is not finite becomes 0, so NaN does not reach the blending.
  for (double c : v.Color) out.push_back(std::isfinite(c) ? static_cast<float>(c) : 0.0f);
}

// The result holds Width * Height * 4 bytes with colour not multiplied by alpha. The lock is held
// until the pixels are read back, so a large drawing makes other callers wait.
Result<std::vector<uint8_t>> DrawRaster(const RasterDrawing& d) {
  auto& s = TheContext();
  std::lock_guard lock(s.Mutex);
  return s.Ctx.Draw(d);
}

Result<std::string> RasterDriverInfo() {
  auto& s = TheContext();
  std::lock_guard lock(s.Mutex);
  return s.Ctx.Info();
}

}  // namespace gq::vantor
