/*
 * Turns a mesh into rasteriser triangles, a colour key and lines of JSON text. DrawToFauxGLMesh
 * picks a path by primitive kind: triangles, strips and fans are copied corner by corner with
 * their normals, while a line segment gets a frame from CrossAxis and a cylinder from
 * GetCylinderAsMesh, which goes through DrawToFauxGLMesh again. That second pass ends there, since
 * the cylinder is made of plain triangles. The JSON methods share one walk over a flat list, which
 * hands out the offset of each triangle corner in drawing order.
 */
#include "vantor/mesh_export.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "core/settings/settings.h"
#include "log/log.h"
#include "vantor/gl_api.h"
#include "vantor/raster_mesh.h"

namespace gq::vantor {
namespace {

Vec3f Sub(Vec3f a, Vec3f b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
Vec3f Add(Vec3f a, Vec3f b) { return {a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }
Vec3f Scale(Vec3f a, float s) { return {a.X * s, a.Y * s, a.Z * s}; }
float Dot(Vec3f a, Vec3f b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
Vec3f Cross(Vec3f a, Vec3f b) {
  return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}
float Len(Vec3f a) { return static_cast<float>(std::sqrt(static_cast<double>(Dot(a, a)))); }

// A negative index or one past the end gives a zero vector, so a mesh with fewer normals than
// vertices can still be read by vertex index.
Vec3f At(const std::vector<float>& list, int i) {
  const size_t k = static_cast<size_t>(i) * 3;
  if (i < 0 || k + 3 > list.size()) return {};
  return {list[k], list[k + 1], list[k + 2]};
}

std::string PointText(Vec3f p) {
  return "[" + ShortFloat(p.X) + " " + ShortFloat(p.Y) + " " + ShortFloat(p.Z) + "]";
}

// Appends one triangle of mesh vertices a, b, c.
void AddTriangle(RasterMesh& f, const Mesh& m, int a, int b, int c, float x, float y, float z) {
  RasterTriangle t;
  RasterVertex* vs[3] = {&t.V1, &t.V2, &t.V3};
  const int idx[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    const Vec3f p = At(m.Vertices(), idx[i]);
    const Vec3f n = At(m.Normals(), idx[i]);  // (0, 0, 0) when the mesh lacks one
    vs[i]->Position = {double{p.X} + double{x}, double{p.Y} + double{y}, double{p.Z} + double{z}};
    vs[i]->Normal = {n.X, n.Y, n.Z};
  }
  f.Triangles.push_back(t);
}

// A segment becomes a thin closed cylinder; a segment without length has none.
void SegmentToCylinder(RasterMesh& f, Vec3f p1, Vec3f p2) {
  const Vec3f d = Sub(p2, p1);
  const float length = Len(d);
  // Written as a negated test so that a NaN length is refused too; a zero length would divide by
  // zero on the next line.
  if (!(length > 0) || !std::isfinite(length)) return;
  const Vec3f u = Scale(d, 1.0f / length);
  const Vec3f v = CrossAxis(u);
  const Vec3f r = Cross(u, v);
  auto cyl = GetCylinderAsMesh(settings::STLLineThickness.load(), 6, length, v, u, r);
  // The cylinder is centred on its own origin and reaches length / 2 both ways, so moved to the
  // midpoint its ends meet p1 and p2.
  const Vec3f mid = Scale(Add(p2, p1), 0.5f);
  cyl->DrawToFauxGLMesh(f, mid.X, mid.Y, mid.Z);
}

std::string Line3(const std::vector<float>& l, size_t k, float x, float y, float z) {
  return fmt::format("    [{:f}, {:f}, {:f}],\n", l[k] + x, l[k + 1] + y, l[k + 2] + z);
}

std::string Line4(const std::vector<float>& l, size_t k) {
  return fmt::format("    [{:f}, {:f}, {:f}, {:f}],\n", l[k], l[k + 1], l[k + 2], l[k + 3]);
}

// The triangle corners of the list in drawing order, `width` entries per vertex.
template <class Emit>
void WalkTriangles(uint32_t thing, const std::vector<float>& list, int width, Emit emit) {
  // Signed on purpose of the bounds below: for an empty list entries - 2 * width is negative and
  // the strip loop does not run, where size_t would wrap to a huge bound. Five vertices of width 3
  // give 3 * k < 9, so three triangles.
  const int64_t entries = static_cast<int64_t>(list.size());
  const int64_t vertices = entries / width;
  switch (thing) {
    case gl::TRIANGLES:
      for (int64_t k = 0; k < vertices; ++k) emit(static_cast<size_t>(k * width));
      break;
    case gl::TRIANGLE_STRIP:
      for (int64_t k = 0; width * k < entries - 2 * width; ++k)
        for (int64_t j = k; j < k + 3; ++j) emit(static_cast<size_t>(j * width));
      break;
    case gl::TRIANGLE_FAN:
      for (int64_t k = 1; width * k < entries - width; ++k)
        for (int64_t j : {int64_t{0}, k, k + 1}) emit(static_cast<size_t>(j * width));
      break;
    default:
      break;
  }
}

}  // namespace

std::string ShortFloat(float f) {
  // NaN and infinities have no exponent part, so they must leave before the text is searched for
  // an 'e' and parsed.
  if (std::isnan(f)) return "NaN";
  if (std::isinf(f)) return f < 0 ? "-Inf" : "+Inf";
  char buf[64];
  auto sci = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
  std::string s(buf, sci.ptr);
  const auto e = s.find('e');
  // The exponent of the shortest form picks the layout: 123456 is 1.23456e+05, and 5 gives plain
  // digits, while a million has 6 and stays 1e+06.
  const int exp = std::stoi(s.substr(e + 1));
  if (exp < -4 || exp >= 6) return s;
  auto fixed = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed);
  return std::string(buf, fixed.ptr);
}

Vec3f CrossAxis(Vec3f u) {
  // The rotated components lie across u for segments along a coordinate axis.
  const Vec3f rotated{u.Y, u.Z, u.X};
  // The rotated vector is as long as u, so it needs no scaling. (1, 0, 0) gives (0, 0, 1) with
  // product 0; the diagonal gives product 1 and falls through.
  if (std::fabs(Dot(rotated, u)) < 1e-6f) return rotated;
  // Otherwise the coordinate axis least aligned with u, made perpendicular to it.
  const float ax = std::fabs(u.X), ay = std::fabs(u.Y), az = std::fabs(u.Z);
  const Vec3f e = ax <= ay && ax <= az ? Vec3f{1, 0, 0}
                  : ay <= az           ? Vec3f{0, 1, 0}
                                       : Vec3f{0, 0, 1};
  // The smallest component of a unit vector is at most about 0.577, so at least about 0.816 of e
  // is left once the part along u is gone, and the division below stays well away from zero.
  const Vec3f v = Sub(e, Scale(u, Dot(e, u)));
  return Scale(v, 1.0f / Len(v));
}

std::array<float, 16> GetWorldToLocalMatrix(Vec3f V, Vec3f U, Vec3f R, Vec3f v, Vec3f u, Vec3f r,
                                            Vec3f) {
  std::array<float, 16> m{};
  m[15] = 1;
  // With the unit axes that GetCylinderAsMesh passes as R, V and U, each product picks out one
  // component, so local x, y and z map to r, v and u.
  const Vec3f cols[3] = {r, v, u};
  for (int c = 0; c < 3; ++c) {
    m[static_cast<size_t>(c * 4 + 0)] = Dot(R, cols[c]);
    m[static_cast<size_t>(c * 4 + 1)] = Dot(V, cols[c]);
    m[static_cast<size_t>(c * 4 + 2)] = Dot(U, cols[c]);
  }
  return m;
}

// The cross product is reversed: (0, 0, 0), (1, 0, 0), (0, 1, 0) give (0, 0, -1). The corners must
// span an area, because the result is divided by the product's length.
Vec3f calcNormalForTriangle(Vec3f p1, Vec3f p2, Vec3f p3) {
  const Vec3f c = Cross(Sub(p2, p1), Sub(p3, p1));
  const float length = Len(c);
  return Scale(Scale(c, -1.0f), 1.0f / length);
}

std::shared_ptr<Mesh> GetCylinderAsMesh(float radius, int sides, float length, Vec3f v, Vec3f u,
                                        Vec3f r) {
  int step = sides >= 1 ? static_cast<int>(360.0f / static_cast<float>(sides)) : 360;
  // Caps the ring at 72 steps and keeps the step from being 0 above 360 sides, which would loop
  // for ever. 6 sides give 60; 100 sides give 3, raised to 5.
  if (step < 5) step = 5;
  const float h = 0.5f * length;
  const auto M = GetWorldToLocalMatrix({0, 1, 0}, {0, 0, 1}, {1, 0, 0}, v, u, r, {1, 1, 1});
  auto transform = [&M](Vec3f p) {
    float out[4];
    for (int row = 0; row < 4; ++row) {
      out[row] = M[static_cast<size_t>(row)] * p.X + M[static_cast<size_t>(4 + row)] * p.Y +
                 M[static_cast<size_t>(8 + row)] * p.Z + M[static_cast<size_t>(12 + row)];
    }
    return Vec3f{out[0] / out[3], out[1] / out[3], out[2] / out[3]};
  };
  auto point = [radius](int angle, float z) {
    const float rad = 3.1415927f * static_cast<float>(angle) / 180.0f;
    return Vec3f{static_cast<float>(std::cos(static_cast<double>(rad)) * radius),
                 static_cast<float>(std::sin(static_cast<double>(rad)) * radius), z};
  };
  auto mesh = NewMesh(gl::TRIANGLES);
  for (int a = 0; a < 360; a += step) {
    // Where the step divides 360, the wrap ends the last segment on angle 0 itself, so its corners
    // equal the first ones exactly instead of differing by rounding.
    const int a1 = a, a2 = (a + step) % 360;
    const Vec3f A = point(a1, h), B = point(a2, h), C = point(a2, -h), D = point(a1, -h);
    const Vec3f T{0, 0, h}, S{0, 0, -h};
    const std::array<Vec3f, 3> tris[4] = {{A, B, C}, {A, C, D}, {T, B, A}, {S, D, C}};
    for (const auto& t : tris) {
      const Vec3f p[3] = {transform(t[0]), transform(t[1]), transform(t[2])};
      // Taken from the transformed corners, so the normal is already in the target frame and needs
      // no rotation of its own.
      const Vec3f n = calcNormalForTriangle(p[0], p[1], p[2]);
      for (const auto& q : p) mesh->Vertex3f(q.X, q.Y, q.Z);
      for (int i = 0; i < 3; ++i) mesh->Color4f(1, 1, 1, 1);
      for (int i = 0; i < 3; ++i) mesh->Normal3f(n.X, n.Y, n.Z);
    }
  }
  return mesh;
}

void Mesh::DrawToFauxGLMesh(RasterMesh& f, float x, float y, float z) const {
  // Limited to the complete vertices in the float list, so a larger count cannot lead past its
  // end; a negative count becomes 0.
  const int n = static_cast<int>(
      std::min(static_cast<size_t>(std::max(vertexCount_, 0)), vertices_.size() / 3));
  const Vec3f off{x, y, z};
  switch (thing_) {
    case gl::LINES:
      for (int k = 0; 2 * k + 1 < n; ++k) {
        const Vec3f p1 = Add(At(vertices_, 2 * k), off), p2 = Add(At(vertices_, 2 * k + 1), off);
        log::Println("*** fauxgl line to cylinder for " + PointText(p1) + " - " + PointText(p2));
        SegmentToCylinder(f, p1, p2);
      }
      break;
    case gl::LINE_LOOP:
      for (int j = 0; j + 1 < n; ++j)
        SegmentToCylinder(f, Add(At(vertices_, j), off), Add(At(vertices_, j + 1), off));
      break;
    case gl::TRIANGLES:
      for (int k = 0; 3 * k + 2 < n; ++k)
        AddTriangle(f, *this, 3 * k, 3 * k + 1, 3 * k + 2, x, y, z);
      break;
    case gl::TRIANGLE_STRIP:
      for (int k = 0; k < n - 2; ++k) AddTriangle(f, *this, k, k + 1, k + 2, x, y, z);
      break;
    case gl::TRIANGLE_FAN:
      for (int k = 0; k < n - 2; ++k) AddTriangle(f, *this, 0, k + 1, k + 2, x, y, z);
      break;
    default:
      break;
  }
}

std::string Mesh::GetMeshStaticColor() const {
  if (colors_.empty()) return "ffffff";
  std::string out;
  for (size_t i = 0; i < 3; ++i) {
    // A colour list shorter than one colour counts the missing components as full.
    const float c = i < colors_.size() ? colors_[i] : 1.0f;
    // The fraction is cut off: 0.5 * 255 = 127.5 gives 7f. Nothing is clamped, so 1.5 gives 382,
    // written 17e, and a negative component gets a minus sign; the key can exceed six characters.
    const float scaled = c * 255.0f;
    const long v = std::isfinite(scaled) ? static_cast<long>(scaled) : 0;
    out += v < 0 ? fmt::format("-{:02x}", -v) : fmt::format("{:02x}", v);
  }
  return out;
}

std::string Mesh::JSONVertex(float x, float y, float z) const {
  std::string out;
  WalkTriangles(thing_, vertices_, 3, [&](size_t k) { out += Line3(vertices_, k, x, y, z); });
  return out;
}

// The normals are walked by their own length, not by the vertex count, so a mesh without normals
// yields an empty string.
std::string Mesh::JSONNormal() const {
  std::string out;
  WalkTriangles(thing_, normals_, 3, [&](size_t k) { out += Line3(normals_, k, 0, 0, 0); });
  return out;
}

std::string Mesh::JSONColor() const {
  std::string out;
  WalkTriangles(thing_, colors_, 4, [&](size_t k) { out += Line4(colors_, k); });
  return out;
}

}  // namespace gq::vantor
