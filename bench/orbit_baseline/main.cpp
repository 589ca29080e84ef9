// The orbit benchmark's yardstick: the smallest GLFW + GL program that draws the path of
// `repeat n [fd 1 rt 1]` as two-pixel GL lines with a depth test and a 60 degree perspective,
// orbiting its camera a little every frame with the swap interval 0. It prints its frames per
// second over the measured seconds.
//
//   gq_orbit_baseline [segments] [seconds]     (defaults 200000 and 10)

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kWidth = 1024, kHeight = 576;
constexpr double kPi = 3.14159265358979323846;
constexpr double kEyeDistance = 170.8;

// The turtle's walk: from the origin heading +y, a unit step then a right turn of one degree.
std::vector<float> PathLines(long segments) {
  std::vector<float> v;
  // Six floats a segment: both end points are stored, since GL_LINES shares no vertices between
  // segments.
  v.reserve(static_cast<size_t>(segments) * 6);
  // The position is kept in double and narrowed only when stored, so float rounding does not build
  // up along the walk.
  double x = 0, y = 0, heading = 0;  // degrees clockwise from +y
  for (long i = 0; i < segments; ++i) {
    const double r = heading * kPi / 180;
    const double nx = x + std::sin(r), ny = y + std::cos(r);
    v.insert(v.end(), {float(x), float(y), 0.f, float(nx), float(ny), 0.f});
    x = nx;
    y = ny;
    // 359 + 1 wraps to 0, so the walk closes a 360-sided ring and then retraces it: 200000
    // segments make about 555 laps.
    heading = std::fmod(heading + 1, 360);
  }
  return v;
}

void Perspective(double fovy, double aspect, double zNear, double zFar) {
  // fovy is in degrees, and pi / 360 turns it into half the angle in radians: 60 gives tan 30 and
  // f = 1.732. The matrix is written column by column, as GL reads it, so the -1 puts the negated
  // eye z into w for the perspective divide.
  const double f = 1 / std::tan(fovy * kPi / 360);
  const double m[16] = {f / aspect,
                        0,
                        0,
                        0,
                        0,
                        f,
                        0,
                        0,
                        0,
                        0,
                        (zFar + zNear) / (zNear - zFar),
                        -1,
                        0,
                        0,
                        2 * zFar * zNear / (zNear - zFar),
                        0};
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixd(m);
}

// A look-at from the eye to the origin with up +y.
void LookAtOrigin(double ex, double ey, double ez) {
  // f points from the eye to the origin, s is f x up and u is s x f. The eye must not lie on the y
  // axis, or a length here is zero; main keeps ey at 0. From (0, 0, 170.8), f is (0, 0, -1), s is
  // (1, 0, 0) and u is (0, 1, 0).
  double f[3] = {-ex, -ey, -ez};
  const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  for (double& c : f) c /= fl;
  double s[3] = {f[1] * 0 - f[2] * 1, f[2] * 0 - f[0] * 0, f[0] * 1 - f[1] * 0};
  const double sl = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
  for (double& c : s) c /= sl;
  const double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2],
                       s[0] * f[1] - s[1] * f[0]};
  const double m[16] = {s[0], u[0], -f[0], 0, s[1], u[1], -f[1], 0,
                        s[2], u[2], -f[2], 0, 0,    0,    0,     1};
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixd(m);
  // Multiplied in after the rotation, so it acts on the vertices first: they move by minus the
  // eye, then turn.
  glTranslated(-ex, -ey, -ez);
}

}  // namespace

int main(int argc, char** argv) {
  const long segments = argc > 1 ? std::atol(argv[1]) : 200000;
  const double seconds = argc > 2 ? std::atof(argv[2]) : 10;
  // Text that is not a number reads as 0 and ends here too.
  if (segments < 1 || seconds <= 0) {
    std::fprintf(stderr, "usage: %s [segments >= 1] [seconds > 0]\n", argv[0]);
    return 2;
  }
  if (!glfwInit()) {
    std::fprintf(stderr, "glfw init failed\n");
    return 1;
  }
  // GL 2.1 has both the buffer objects and the fixed-function matrices and vertex arrays used
  // below.
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
  // The viewport and projection are set once, before the loop, so the size must not change.
  glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
  GLFWwindow* window = glfwCreateWindow(kWidth, kHeight, "orbit baseline", nullptr, nullptr);
  if (window == nullptr) {
    std::fprintf(stderr, "no window\n");
    glfwTerminate();
    return 1;
  }
  // The swap interval and all GL calls below act on the current context, so this comes first.
  glfwMakeContextCurrent(window);
  glfwSwapInterval(0);

  const std::vector<float> lines = PathLines(segments);
  const auto vertices = static_cast<GLsizei>(lines.size() / 3);
  const char* chunkText = std::getenv("GQ_BASELINE_CHUNK");
  // Vertices per draw call, rounded down to even so that no segment is split between calls: 1001
  // becomes 1000. Unset or below 2, one call draws everything.
  const GLsizei chunk =
      chunkText && std::atoi(chunkText) >= 2 ? std::atoi(chunkText) & ~1 : vertices;
  // A buffer object by default; GQ_BASELINE_CLIENT=1 draws from client memory instead.
  GLuint buffer = 0;
  glEnableClientState(GL_VERTEX_ARRAY);
  if (const char* client = std::getenv("GQ_BASELINE_CLIENT"); client && std::atoi(client) == 1) {
    // GL reads this memory at each draw, so lines must outlive the loop.
    glVertexPointer(3, GL_FLOAT, 0, lines.data());
  } else {
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(lines.size() * sizeof(float)),
                 lines.data(), GL_STATIC_DRAW);
    // With a buffer bound, the pointer is an offset into it, so the bind must come first.
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
  }

  int fbw = kWidth, fbh = kHeight;
  glfwGetFramebufferSize(window, &fbw, &fbh);
  glViewport(0, 0, fbw, fbh);
  glEnable(GL_DEPTH_TEST);
  // Later laps lie on top of the first; GL_LESS would reject their fragments at equal depth.
  glDepthFunc(GL_LEQUAL);
  const char* widthText = std::getenv("GQ_BASELINE_WIDTH");
  glLineWidth(widthText ? static_cast<float>(std::atof(widthText)) : 2.f);
  glClearColor(0, 0, 0, 1);
  // The cast avoids integer division, which would make 1024 / 576 equal 1 instead of 1.78.
  Perspective(60, double(fbw) / fbh, 0.1, 10000);

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto warm = start + std::chrono::milliseconds(1000);
  const auto end =
      warm + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  long frames = 0;
  double angle = 0;
  bool measuring = false;
  Clock::time_point from{};
  while (!glfwWindowShouldClose(window)) {
    const auto now = Clock::now();
    // The first second is drawn but not counted: the count restarts at the first frame past it.
    if (!measuring && now >= warm) {
      measuring = true;
      from = now;
      frames = 0;
    }
    if (measuring && now >= end) break;
    // A full orbit takes about 628 frames, whatever the frame rate.
    angle += 0.01;  // radians a frame, about the y axis
    LookAtOrigin(kEyeDistance * std::sin(angle), 0, kEyeDistance * std::cos(angle));
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor3f(1, 1, 1);
    for (GLsizei first = 0; first < vertices; first += chunk) {
      // The last call takes what is left: 400000 vertices in chunks of 150000 draw as 150000,
      // 150000 and 100000.
      glDrawArrays(GL_LINES, first, std::min(chunk, vertices - first));
    }
    glfwSwapBuffers(window);
    glfwPollEvents();
    ++frames;
  }
  // Uses the time really taken, as the last frame may finish after end.
  const double took = std::chrono::duration<double>(Clock::now() - from).count();
  std::printf("baseline segments %ld frames %ld seconds %.3f fps %.3f\n", segments, frames, took,
              took > 0 ? frames / took : 0.0);
  // Done while the window's context still exists; buffer stays 0 when drawing from client memory.
  if (buffer != 0) glDeleteBuffers(1, &buffer);
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}
