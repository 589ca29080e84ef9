// A turtle as an eye: the projection of world points through its view into window coordinates and
// back, the visibility test of the following relations, the camera settings, the direction arrow
// and the billboard recorders.

#include <cmath>

#include "core/settings/scene.h"
#include "core/settings/settings.h"
#include "core/types/glmath/glmath.h"
#include "core/types/turtle/turtle.h"
#include "core/types/world/texture_info.h"

namespace gq::types {

namespace {

struct EyeView {
  glmath::Matrix4 Projection, View;
  double Width = 0, Height = 0;
};

glmath::Vector3 EyeG(const Vec3& v) { return glmath::Vector3{v}; }

// The look-at view from eye towards at with the up direction, as the OpenGL utility builds it.
glmath::Matrix4 EyeLookAt(const Vec3& eye, const Vec3& at, const Vec3& up) {
  glmath::Vector3 f = EyeG(at).Sub(EyeG(eye));
  f.Normalize();
  glmath::Vector3 u = EyeG(up);
  u.Normalize();
  glmath::Vector3 s = f.Cross(u);
  s.Normalize();
  const glmath::Vector3 t = s.Cross(f);
  glmath::Matrix4 m;
  m.Identity();
  for (size_t c = 0; c < 3; ++c) {
    m[4 * c] = s[c];
    m[4 * c + 1] = t[c];
    m[4 * c + 2] = -f[c];
  }
  m[12] = -s.Dot(EyeG(eye));
  m[13] = -t.Dot(EyeG(eye));
  m[14] = f.Dot(EyeG(eye));
  return m;
}

EyeView EyeViewOf(const Turtle& t) {
  EyeView v;
  v.Width = static_cast<double>(settings::WindowWidth.load());
  v.Height = static_cast<double>(settings::WindowHeight.load());
  const auto& d = settings::CameraVectorDefaults;
  v.Projection =
      glmath::Perspective(settings::WindowFOV.load(), settings::WindowAspect.load(), d.Near, d.Far);
  // perspective × diag(zoom, zoom, 1, 1): the first two columns scale.
  for (size_t i = 0; i < 8; ++i) v.Projection[i] *= t.Zoom;
  v.View = EyeLookAt(t.GetBackprojectedPos(), t.AnchorPoint, t.UpDir);
  return v;
}

// The clip coordinates of a world point.
glmath::Vector4 EyeClip(const EyeView& v, const Vec3& p) {
  return v.Projection.Mul(v.View).MulV4(glmath::Vector4{{p[0], p[1], p[2], 1}});
}

Vec3 EyeWindowOf(const EyeView& v, const glmath::Vector4& c) {
  const double x = c[0] / c[3], y = c[1] / c[3], z = c[2] / c[3];
  return {v.Width * (x + 1) / 2, v.Height * (y + 1) / 2, (z + 1) / 2};
}

}  // namespace

Vec3 Turtle::GetScreenPosition(const Vec3& point) const {
  const EyeView v = EyeViewOf(*this);
  return EyeWindowOf(v, EyeClip(v, point));
}

Vec3 Turtle::GetWorldPosition(const Vec3& point) const {
  const EyeView v = EyeViewOf(*this);
  if (!(v.Width > 0) || !(v.Height > 0)) return {0, 0, 0};
  const glmath::Matrix4 pv = v.Projection.Mul(v.View);
  glmath::Matrix4 inv = pv;
  inv.InvertGeneral();
  // A matrix that does not invert comes back as the identity: the product tells.
  const glmath::Matrix4 check = pv.Mul(inv);
  for (size_t i = 0; i < 16; ++i) {
    const double want = i % 5 == 0 ? 1 : 0;
    if (!(std::fabs(check[i] - want) < 1e-6)) return {0, 0, 0};
  }
  const auto r = inv.MulV4(glmath::Vector4{
      {2 * point[0] / v.Width - 1, 2 * point[1] / v.Height - 1, 2 * point[2] - 1, 1}});
  const Vec3 out{r[0] / r[3], r[1] / r[3], r[2] / r[3]};
  for (double e : out) {
    if (!std::isfinite(e)) return {0, 0, 0};
  }
  return out;
}

// A point behind the eye projects through the eye onto the window as well; only a positive clip
// w (the point lies in front) counts.
bool Turtle::CameraCanSeePoint(const Vec3& point) const {
  const EyeView v = EyeViewOf(*this);
  const auto c = EyeClip(v, point);
  if (!(c[3] > 0)) return false;
  const Vec3 s = EyeWindowOf(v, c);
  const double mx = std::floor(0.1 * v.Width), my = std::floor(0.1 * v.Height);
  return mx < s[0] && s[0] < v.Width - mx && my < s[1] && s[1] < v.Height - my;
}

void Turtle::SetBackProjectAdjust(double x, double y, double z) {
  BackProjectAdjust = {x, y, z};
  ForceCamera = true;
}

void Turtle::SetBackProjectLength(double f) {
  BackProjectLength = f;
  ForceCamera = true;
}

void Turtle::SetFOV(double f) {
  FOV = f;
  Rendered = false;
}

void Turtle::SetNear(double f) {
  Near = f;
  Rendered = false;
}

void Turtle::SetFar(double f) {
  Far = f;
  Rendered = false;
}

void Turtle::BuildArrow() {
  auto cmd = [](TurtleCommandType ct) {
    auto c = std::make_shared<TurtleCommand>();
    c->Type = ct;
    return c;
  };
  TurtleTrack arrow;
  arrow.push_back(cmd(TURTLE_PENUP));
  auto fd = cmd(TURTLE_FD);
  fd->FValue = static_cast<float>(ArrowDistance);
  arrow.push_back(fd);
  auto col = cmd(TURTLE_FILLCOL);
  col->IValue = static_cast<int32_t>(ArrowColor);
  arrow.push_back(col);
  auto tent = cmd(TURTLE_TENT);
  tent->MutVValue() = Vec3{ArrowSize, ArrowSize, 1};
  arrow.push_back(tent);
  ArrowModel = std::move(arrow);
}

void Turtle::UpdateArrow(double distance, double size, uint32_t color, bool enabled) {
  ArrowDistance = distance;
  ArrowSize = size;
  ArrowColor = color;
  ArrowEnabled = enabled;
  BuildArrow();
  ArrowStateChanged = true;
  ForceSync = true;
  Rendered = false;
}

namespace {

std::shared_ptr<TextureInfo> BillboardTexture(std::shared_ptr<accelimage::RGBAImage> image) {
  auto info = std::make_shared<TextureInfo>();
  info->TextureData = std::move(image);
  info->TexCoords[TCIFront] = {1, 1};
  info->Publish = true;
  return info;
}

}  // namespace

void Turtle::Billboard(uint32_t textId, std::shared_ptr<accelimage::RGBAImage> image, double x,
                       double y) {
  std::lock_guard lock(tm);
  auto c = Stamp(TURTLE_BILLBOARD);
  c->MutVValue() = Vec3{x, y, 0};
  auto info = BillboardTexture(std::move(image));
  info->TextureID = textId;
  c->SetTexture(std::move(info));
  Append(std::move(c));
}

void Turtle::BillboardWGL(const std::string& texImg, std::shared_ptr<accelimage::RGBAImage> image,
                          double x, double y) {
  std::string name = texImg;
  for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  std::lock_guard lock(tm);
  auto c = Stamp(TURTLE_BILLBOARD);
  c->MutVValue() = Vec3{x, y, 0};
  auto info = BillboardTexture(std::move(image));
  info->WGLTex = name;
  c->SetTexture(std::move(info));
  Append(std::move(c));
}

}  // namespace gq::types
