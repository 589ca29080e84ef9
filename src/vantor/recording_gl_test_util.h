/*
 * Stands in for the driver in tests: calls that set state, upload or draw are written as text to
 * one ordered log, which tests search or count. Queries leave no line; they answer from fields
 * that a test can preset or that earlier calls have set. Vertex data takes a longer path: a bound
 * buffer holds the uploaded bytes, the pointer calls resolve their argument against it, and
 * DrawArrays copies the floats out and drops the pointers. Textures, buffers, renderbuffers and
 * framebuffers draw their names from one counter, so a number in the log belongs to one object
 * only.
 */
#pragma once
// A GLApi for tests: records every call as a line of text and hands out fresh object names.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "vantor/gl_api.h"

namespace gq::vantor {

// Nothing here is locked, so calls from several threads need ordering by the test.
class RecordingGL final : public GLApi {
 public:
  std::vector<std::string> calls;
  // Starts at 1 because 0 means "no object" in GL.
  uint32_t next_name = 1;
  // Set another value before the code runs to play a driver that rejects the framebuffer.
  uint32_t framebuffer_status = gl::FRAMEBUFFER_COMPLETE;
  int max_texture_size = 4096;
  // The pixels of the last texture upload, by value.
  std::vector<unsigned char> last_pixels;
  // The colour and float vertex arrays at the last DrawArrays, as many entries as were drawn.
  std::vector<float> drawn_colors;
  std::vector<float> drawn_vertices;
  // Every float vertex drawn since the last Clear, in order.
  std::vector<float> all_drawn_vertices;
  // Both pointers are set by the pointer calls and used up by the next DrawArrays. They refer to
  // the caller's memory or to a buffer's bytes, so that memory must not be freed or resized before
  // the draw.
  const float* color_pointer = nullptr;
  const float* vertex_pointer = nullptr;

  // Without an argument this resets the log; Clear with a mask is the GL call. Buffers, bindings,
  // names, enabled flags and last_pixels stay, so a test can clear after set-up and look at a
  // single frame.
  void Clear() {
    calls.clear();
    all_drawn_vertices.clear();
    uploaded_bytes = 0;
  }
  // rfind from position 0 matches only at the start of a line. "Clear(" counts the clears alone,
  // while "Clear" would also count ClearColor and ClearDepth.
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const auto& c : calls) n += c.rfind(prefix, 0) == 0;
    return n;
  }

  void EnableClientState(uint32_t a) override { Add("EnableClientState({:#x})", a); }
  void DisableClientState(uint32_t a) override { Add("DisableClientState({:#x})", a); }
  void VertexPointer(int s, uint32_t t, int st, const void* d) override {
    // Positions of another type give null, which makes DrawArrays skip the capture. Size and
    // stride are only logged: the capture expects three packed floats per vertex.
    vertex_pointer = t == gl::FLOAT ? static_cast<const float*>(Resolve(d)) : nullptr;
    Add("VertexPointer({},{:#x},{})", s, t, st);
  }
  void NormalPointer(uint32_t t, int st, const void*) override {
    Add("NormalPointer({:#x},{})", t, st);
  }
  void TexCoordPointer(int s, uint32_t t, int st, const void*) override {
    Add("TexCoordPointer({},{:#x},{})", s, t, st);
  }
  void ColorPointer(int s, uint32_t t, int st, const void* d) override {
    // Read as four packed floats per vertex whatever type is named, so callers must pass float
    // colours.
    color_pointer = static_cast<const float*>(Resolve(d));
    Add("ColorPointer({},{:#x},{})", s, t, st);
  }
  void DrawArrays(uint32_t m, int f, int c) override {
    // Copied during the call, as the source may be gone afterwards. Reading starts at the pointer
    // itself and f is only logged: a draw of 6 vertices keeps 24 colour floats and 18 position
    // floats.
    if (color_pointer) drawn_colors.assign(color_pointer, color_pointer + 4 * c);
    // Dropped after use, so a later draw without a pointer of its own captures nothing rather than
    // reading stale memory; drawn_colors then keeps the earlier draw's values.
    color_pointer = nullptr;
    if (vertex_pointer) {
      drawn_vertices.assign(vertex_pointer, vertex_pointer + 3 * c);
      all_drawn_vertices.insert(all_drawn_vertices.end(), vertex_pointer, vertex_pointer + 3 * c);
    }
    vertex_pointer = nullptr;
    Add("DrawArrays({},{},{})", m, f, c);
  }

  // Buffer objects hold their bytes; a pointer given while one is bound reads from them.
  // buffers_available false makes GenBuffer answer 0, as a driver without them would.
  bool buffers_available = true;
  std::map<uint32_t, std::vector<unsigned char>> buffers;
  uint32_t bound_array_buffer = 0;
  int64_t uploaded_bytes = 0;  // by BufferData and BufferSubData since the last Clear
  uint32_t GenBuffer() override {
    // Uses up no name and leaves no line in the log.
    if (!buffers_available) return 0;
    const uint32_t n = Gen("GenBuffer");
    // Makes an empty entry, so that Resolve finds the name even before any bytes are uploaded.
    buffers[n];
    return n;
  }
  void DeleteBuffer(uint32_t b) override {
    buffers.erase(b);
    Add("DeleteBuffer({})", b);
  }
  // The target is not looked at: whatever is bound here counts as the array buffer.
  void BindBuffer(uint32_t, uint32_t b) override {
    bound_array_buffer = b;
    Add("BindBuffer({})", b);
  }
  void BufferData(uint32_t, int64_t size, const void* d, uint32_t) override {
    auto& bytes = buffers[bound_array_buffer];
    bytes.assign(static_cast<size_t>(size), 0);
    // As in GL, null data only reserves the size. The bytes are zero here and do not count as
    // uploaded.
    if (d) {
      std::copy_n(static_cast<const unsigned char*>(d), size, bytes.begin());
      uploaded_bytes += size;
    }
    Add("BufferData({},{},{})", bound_array_buffer, size, d ? "data" : "null");
  }
  void BufferSubData(uint32_t, int64_t off, int64_t size, const void* d) override {
    auto& bytes = buffers[bound_array_buffer];
    // A range past the end changes nothing and adds a line of its own before the usual one: 8
    // bytes at offset 8 of a 12-byte buffer end at 16, so they are not copied. uploaded_bytes
    // grows by the size either way.
    if (off >= 0 && size >= 0 && static_cast<size_t>(off + size) <= bytes.size()) {
      std::copy_n(static_cast<const unsigned char*>(d), size, bytes.begin() + off);
    } else {
      Add("BufferSubData out of range");
    }
    uploaded_bytes += size;
    Add("BufferSubData({},{},{})", bound_array_buffer, off, size);
  }
  void Enable(uint32_t c) override {
    enabled[c] = true;
    Add("Enable({:#x})", c);
  }
  void Disable(uint32_t c) override {
    enabled[c] = false;
    Add("Disable({:#x})", c);
  }
  void Flush() override { Add("Flush()"); }

  void Lightfv(uint32_t l, uint32_t n, const float* v) override {
    // A spot direction has three floats, and reading a fourth would run past the caller's array.
    // For any other name v must hold four.
    const int count = n == gl::SPOT_DIRECTION ? 3 : 4;
    std::string s;
    // The g format drops trailing zeros, so {0, 0.5, 1, 0} is logged as "0,0.5,1,0"; expected
    // strings must be written that way.
    for (int i = 0; i < count; ++i) s += (i ? "," : "") + fmt::format("{:g}", v[i]);
    Add("Lightfv({:#x},{:#x},{})", l, n, s);
  }
  void Lightf(uint32_t l, uint32_t n, float v) override {
    Add("Lightf({:#x},{:#x},{:g})", l, n, v);
  }

  uint32_t GenTexture() override { return Gen("GenTexture"); }
  void DeleteTexture(uint32_t t) override { Add("DeleteTexture({})", t); }
  void BindTexture(uint32_t target, uint32_t t) override {
    Add("BindTexture({:#x},{})", target, t);
  }
  void TexParameteri(uint32_t t, uint32_t n, int v) override {
    Add("TexParameteri({:#x},{:#x},{:#x})", t, n, v);
  }
  void TexParameterf(uint32_t t, uint32_t n, float v) override {
    Add("TexParameterf({:#x},{:#x},{:g})", t, n, v);
  }
  void TexImage2D(uint32_t, int l, int f, int w, int h, int, uint32_t, uint32_t,
                  const void* p) override {
    // Null reserves storage only, and last_pixels keeps the previous upload. Otherwise four bytes
    // per pixel are read, 24 for a 2 x 3 picture.
    if (p) {
      const auto* b = static_cast<const unsigned char*>(p);
      last_pixels.assign(b, b + static_cast<size_t>(w) * h * 4);
    }
    Add("TexImage2D({},{:#x},{},{},{})", l, f, w, h, p ? "data" : "null");
  }
  void TexSubImage2D(uint32_t, int l, int x, int y, int w, int h, uint32_t, uint32_t,
                     const void* p) override {
    // p must not be null here. last_pixels ends up holding just this rectangle, not the texture
    // with the rectangle merged in.
    const auto* b = static_cast<const unsigned char*>(p);
    last_pixels.assign(b, b + static_cast<size_t>(w) * h * 4);
    Add("TexSubImage2D({},{},{},{},{})", l, x, y, w, h);
  }
  int GetInteger(uint32_t name) override {
    // Any name but the texture size limit answers 0.
    return name == gl::MAX_TEXTURE_SIZE ? max_texture_size : 0;
  }

  uint32_t GenRenderbuffer() override { return Gen("GenRenderbuffer"); }
  void DeleteRenderbuffer(uint32_t r) override { Add("DeleteRenderbuffer({})", r); }
  void BindRenderbuffer(uint32_t, uint32_t r) override { Add("BindRenderbuffer({})", r); }
  void RenderbufferStorage(uint32_t, uint32_t f, int w, int h) override {
    Add("RenderbufferStorage({:#x},{},{})", f, w, h);
  }
  uint32_t GenFramebuffer() override { return Gen("GenFramebuffer"); }
  void DeleteFramebuffer(uint32_t f) override { Add("DeleteFramebuffer({})", f); }
  void BindFramebuffer(uint32_t, uint32_t f) override { Add("BindFramebuffer({})", f); }
  void FramebufferRenderbuffer(uint32_t, uint32_t a, uint32_t, uint32_t r) override {
    Add("FramebufferRenderbuffer({:#x},{})", a, r);
  }
  void FramebufferTexture2D(uint32_t, uint32_t a, uint32_t, uint32_t t, int l) override {
    Add("FramebufferTexture2D({:#x},{},{})", a, t, l);
  }
  uint32_t CheckFramebufferStatus(uint32_t) override {
    Add("CheckFramebufferStatus()");
    return framebuffer_status;
  }

  // False plays a driver that cannot copy between framebuffers; the call is logged all the same.
  bool blit_available = true;
  uint32_t error = gl::NO_ERROR;
  uint32_t blit_error = gl::NO_ERROR;  // what GetError answers after a copy
  bool BlitFramebuffer(int sx0, int sy0, int sx1, int sy1, int dx0, int dy0, int dx1, int dy1,
                       uint32_t mask, uint32_t filter) override {
    Add("BlitFramebuffer({},{},{},{},{},{},{},{},{:#x},{:#x})", sx0, sy0, sx1, sy1, dx0, dy0, dx1,
        dy1, mask, filter);
    // The error appears only once a copy has been made, so GetError calls before it still answer
    // from the earlier value.
    if (blit_error != gl::NO_ERROR) error = blit_error;
    return blit_available;
  }
  // What Enable and Disable left, as the driver would answer.
  std::map<uint32_t, bool> enabled;
  bool IsEnabled(uint32_t cap) override {
    // find, unlike the index operator, adds no entry for a capability that was never set; such a
    // one answers false.
    auto it = enabled.find(cap);
    return it != enabled.end() && it->second;
  }
  // Opaque white is also GL's initial colour. Color4f replaces it, so code that saves and restores
  // the colour gets back what it set.
  std::array<float, 4> current_color{1, 1, 1, 1};
  // What other state queries answer (matrices, the viewport), by name.
  std::map<uint32_t, std::vector<float>> float_state;
  void GetFloatv(uint32_t name, float* out) override {
    // Copies as many floats as the test stored, so out needs room for them, 16 for a matrix. The
    // two fields below are written afterwards and win over an entry of the same name; an unknown
    // name leaves out untouched.
    if (auto it = float_state.find(name); it != float_state.end()) {
      std::copy(it->second.begin(), it->second.end(), out);
    }
    if (name == gl::CURRENT_COLOR) std::copy(current_color.begin(), current_color.end(), out);
    if (name == gl::LINE_WIDTH) *out = line_width;
  }
  // Reading clears the error, as in GL, so a second call answers NO_ERROR.
  uint32_t GetError() override { return std::exchange(error, gl::NO_ERROR); }

  void Viewport(int x, int y, int w, int h) override { Add("Viewport({},{},{},{})", x, y, w, h); }
  void Scissor(int x, int y, int w, int h) override { Add("Scissor({},{},{},{})", x, y, w, h); }
  void Color4f(float r, float g, float b, float a) override {
    current_color = {r, g, b, a};
    Add("Color4f({:g},{:g},{:g},{:g})", r, g, b, a);
  }
  void ColorMask(bool r, bool g, bool b, bool a) override {
    Add("ColorMask({},{},{},{})", r, g, b, a);
  }
  void ClearColor(float r, float g, float b, float a) override {
    Add("ClearColor({:g},{:g},{:g},{:g})", r, g, b, a);
  }
  void ClearDepth(double d) override { Add("ClearDepth({:g})", d); }
  // Called at every Clear, for tests that let time pass while a frame draws.
  std::function<void(uint32_t mask)> on_clear;
  void Clear(uint32_t m) override {
    Add("Clear({:#x})", m);
    // Runs after the line is logged, so the callback finds this clear already in calls.
    if (on_clear) on_clear(m);
  }
  void BlendFunc(uint32_t s, uint32_t d) override { Add("BlendFunc({:#x},{:#x})", s, d); }
  float line_width = 1;
  void LineWidth(float w) override {
    line_width = w;
    Add("LineWidth({:g})", w);
  }
  void PointSize(float s) override { Add("PointSize({:g})", s); }
  void DepthFunc(uint32_t f) override { Add("DepthFunc({:#x})", f); }
  void AlphaFunc(uint32_t f, float r) override { Add("AlphaFunc({:#x},{:g})", f, r); }
  void CullFace(uint32_t m) override { Add("CullFace({:#x})", m); }
  void ShadeModel(uint32_t m) override { Add("ShadeModel({:#x})", m); }
  void Hint(uint32_t t, uint32_t m) override { Add("Hint({:#x},{:#x})", t, m); }
  // Fills the rectangle with read_pixel, bottom row first.
  std::array<uint8_t, 4> read_pixel{0, 0, 0, 255};
  void ReadPixels(int x, int y, int w, int h, uint8_t* out) override {
    // Writes w x h x 4 bytes, all pixels alike; x and y are only logged.
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
      for (size_t c = 0; c < 4; ++c) out[i * 4 + c] = read_pixel[c];
    }
    Add("ReadPixels({},{},{},{})", x, y, w, h);
  }

  void MatrixMode(uint32_t m) override { Add("MatrixMode({:#x})", m); }
  void LoadIdentity() override { Add("LoadIdentity()"); }
  // Reads 16 floats and logs them in the order given. No matrix stack is kept, so matrix queries
  // answer from float_state alone.
  void MultMatrixf(const float* m) override {
    std::string s;
    for (int i = 0; i < 16; ++i) s += (i ? "," : "") + fmt::format("{:g}", m[i]);
    Add("MultMatrixf({})", s);
  }
  void Translatef(float x, float y, float z) override {
    Add("Translatef({:g},{:g},{:g})", x, y, z);
  }
  void PushMatrix() override { Add("PushMatrix()"); }
  void PopMatrix() override { Add("PopMatrix()"); }

 private:
  // With a buffer bound, GL takes the pointer argument as a byte offset, so 12 becomes the address
  // 12 bytes into that buffer's data. With none bound it is a plain address. A bound name that has
  // been deleted gives null, and the draw then captures nothing.
  const void* Resolve(const void* d) const {
    if (!bound_array_buffer) return d;
    auto it = buffers.find(bound_array_buffer);
    if (it == buffers.end()) return nullptr;
    return it->second.data() + reinterpret_cast<uintptr_t>(d);
  }
  template <class... A>
  void Add(fmt::format_string<A...> f, A&&... a) {
    calls.push_back(fmt::format(f, std::forward<A>(a)...));
  }
  // The new name is part of the line, as in "GenTexture()=3", so a test can match later calls to
  // the object.
  uint32_t Gen(const char* what) {
    const uint32_t n = next_name++;
    calls.push_back(fmt::format("{}()={}", what, n));
    return n;
  }
};

}  // namespace gq::vantor
