/*
 * Implements the vector, quaternion and matrix arithmetic on flat arrays. The Matrix4 calls that
 * translate, scale and rotate work on rows in place, which equals multiplying the new transform on
 * the left, so chained calls act on a point in the order they are written. Rotations by axis and
 * angle go through one shared builder, whether they edit a matrix or create one. Project and
 * UnProject both form projection times modelview, and UnProject shares its block inversion with
 * InvertProjective, reporting a failure where the latter falls back to the identity.
 */
#include "core/types/glmath/glmath.h"

#include <fmt/format.h>

#include <cmath>

namespace gq::glmath {
namespace {

// Serves both as the tolerance of comparisons and as the limit below which a determinant counts as
// zero. It is absolute, not relative to the size of the elements: a 3x3 scale by 0.02 has
// determinant 0.000008 and is treated as singular.
constexpr double kEps = 1e-5;
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

template <size_t N>
bool Near(const std::array<double, N>& a, const std::array<double, N>& b) {
  for (size_t i = 0; i < N; ++i) {
    // Written as a negated "less than" so that a NaN on either side counts as a difference; ">=
    // kEps" would let it pass as equal.
    if (!(std::fabs(a[i] - b[i]) < kEps)) return false;
  }
  return true;
}

// R (rows) times rows 0 to 2 of m, over all four columns.
void RotateRows(Matrix4& m, const double r[3][3]) {
  for (int c = 0; c < 4; ++c) {
    // The three old values are copied out first, because each new element needs all of them. Row 3
    // is left alone.
    const double a = m[4 * c], b = m[4 * c + 1], d = m[4 * c + 2];
    for (int i = 0; i < 3; ++i) m[4 * c + i] = r[i][0] * a + r[i][1] * b + r[i][2] * d;
  }
}

// Fills r, indexed [row][column], with the rotation by a radians about (x, y, z). The axis must
// have unit length, since nothing here normalises it: a quarter turn about (0, 0, 2) would give
// r[2][2] = 2 * 2 * 1 + 0 = 4 instead of 1.
void AxisRotation(double a, double x, double y, double z, double r[3][3]) {
  const double c = std::cos(a), s = std::sin(a), k = 1 - c;
  r[0][0] = x * x * k + c;
  r[0][1] = x * y * k - z * s;
  r[0][2] = x * z * k + y * s;
  r[1][0] = x * y * k + z * s;
  r[1][1] = y * y * k + c;
  r[1][2] = y * z * k - x * s;
  r[2][0] = x * z * k - y * s;
  r[2][1] = y * z * k + x * s;
  r[2][2] = z * z * k + c;
}

double Det2(const Matrix2& a) { return a[0] * a[3] - a[2] * a[1]; }

Matrix2 Neg(const Matrix2& a) { return Matrix2{{-a[0], -a[1], -a[2], -a[3]}}; }

// Inverts m by 2x2 blocks; false (m untouched) when the Schur complement is singular.
bool InvertByBlocks(Matrix4& m) {
  // The matrix is read as the blocks A B over C D, each again stored by columns. B is the top
  // right one, rows 0 and 1 of columns 2 and 3, hence elements 8, 9, 12 and 13.
  Matrix2 A{{m[0], m[1], m[4], m[5]}};
  const Matrix2 B{{m[8], m[9], m[12], m[13]}};
  const Matrix2 C{{m[2], m[3], m[6], m[7]}};
  const Matrix2 D{{m[10], m[11], m[14], m[15]}};
  Matrix2 Ai = A;
  Ai.Invert();
  const Matrix2 CAi = C.Mul(Ai);
  const Matrix2 AiB = Ai.Mul(B);
  Matrix2 S = D.Sub(CAi.Mul(B));
  // This has to be tested before S.Invert(), which would answer a singular block with the identity
  // and hide the failure. Nothing has been written to m yet.
  if (std::fabs(Det2(S)) <= kEps) return false;
  const Matrix2 Dp = S.Invert();
  // The order matters from here on: Cp and Bp are built from Dp, and Ap from Cp. In block form the
  // inverse is Dp = S^-1, Cp = -Dp C A^-1, Bp = -A^-1 B Dp and Ap = A^-1 - A^-1 B Cp.
  const Matrix2 Cp = Neg(Dp).Mul(CAi);
  const Matrix2 Bp = AiB.Mul(Neg(Dp));
  const Matrix2 Ap = Ai.Sub(AiB.Mul(Cp));
  m[0] = Ap[0], m[1] = Ap[1], m[4] = Ap[2], m[5] = Ap[3];
  m[8] = Bp[0], m[9] = Bp[1], m[12] = Bp[2], m[13] = Bp[3];
  m[2] = Cp[0], m[3] = Cp[1], m[6] = Cp[2], m[7] = Cp[3];
  m[10] = Dp[0], m[11] = Dp[1], m[14] = Dp[2], m[15] = Dp[3];
  return true;
}

// The yaw of the angle getters: asin of its sine, moved to the far half when signTest < 0.
double Yaw(double sinYaw, double signTest) {
  double yaw = std::asin(sinYaw) * kRadToDeg;
  // asin only reaches -90 to 90 degrees, so the sign test decides between an angle and its mirror
  // image: a sine of 0.5 gives 30, or 150 when signTest is negative, and -0.5 gives -30 or -150.
  if (signTest < 0) yaw = yaw >= 0 ? 180 - yaw : -180 - yaw;
  return yaw;
}

}  // namespace

bool aEquals(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!(std::fabs(a[i] - b[i]) < kEps)) return false;
  }
  return true;
}

// ---- Vector3 ----

Vector3& Vector3::Set(double x, double y, double z) {
  v = {x, y, z};
  return *this;
}
Vector3& Vector3::SetX(double x) {
  v[0] = x;
  return *this;
}
Vector3& Vector3::SetY(double y) {
  v[1] = y;
  return *this;
}
Vector3& Vector3::SetZ(double z) {
  v[2] = z;
  return *this;
}
double Vector3::Len() const { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
Vector3& Vector3::Normalize() {
  // Taken once before the loop, because the division changes the components it is computed from. A
  // zero vector ends up as NaN in all three components.
  const double l = Len();
  for (auto& c : v) c /= l;
  return *this;
}
double Vector3::Dot(const Vector3& r) const { return v[0] * r[0] + v[1] * r[1] + v[2] * r[2]; }
// The order of the operands matters: swapping them negates the result. x cross y is z, which the
// look-at methods rely on for the direction of their axes.
Vector3 Vector3::Cross(const Vector3& r) const {
  return {{v[1] * r[2] - v[2] * r[1], v[2] * r[0] - v[0] * r[2], v[0] * r[1] - v[1] * r[0]}};
}
Vector3 Vector3::MulF(double l) const { return {{v[0] * l, v[1] * l, v[2] * l}}; }
Vector3 Vector3::Mul(const Vector3& r) const { return {{v[0] * r[0], v[1] * r[1], v[2] * r[2]}}; }
Vector3 Vector3::Add(const Vector3& r) const { return {{v[0] + r[0], v[1] + r[1], v[2] + r[2]}}; }
Vector3 Vector3::Sub(const Vector3& r) const { return {{v[0] - r[0], v[1] - r[1], v[2] - r[2]}}; }
bool Vector3::Equals(const Vector3& o) const { return Near(v, o.v); }
std::string Vector3::String() const {
  return fmt::format("[{:.5f}, {:.5f}, {:.5f}]", v[0], v[1], v[2]);
}

// ---- Vector4 ----

Vector4& Vector4::SetX(double x) {
  v[0] = x;
  return *this;
}
Vector4& Vector4::SetY(double y) {
  v[1] = y;
  return *this;
}
Vector4& Vector4::SetZ(double z) {
  v[2] = z;
  return *this;
}
Vector4& Vector4::SetW(double w) {
  v[3] = w;
  return *this;
}
double Vector4::Len() const {
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
}
// Unlike Vector3::Normalize this leaves the receiver alone and returns a scaled copy. For a zero
// vector the factor is infinite and the components become NaN.
Vector4 Vector4::Normal() const { return MulF(1 / Len()); }
Vector4 Vector4::MulF(double l) const { return {{v[0] * l, v[1] * l, v[2] * l, v[3] * l}}; }

// ---- Quaternion ----

void Quaternion::Set(double s, double x, double y, double z) { q = {s, x, y, z}; }
double Quaternion::Length() const {
  return std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
}
Quaternion& Quaternion::Normalize() {
  const double d = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  // The limit applies to the squared length, so quaternions shorter than about 0.0032 are left as
  // they are: {0.001, 0, 0, 0} has d = 0.000001 and stays unscaled.
  if (d < kEps) return *this;
  const double l = std::sqrt(d);
  for (auto& c : q) c /= l;
  return *this;
}
Quaternion& Quaternion::Conjugate() {
  q[1] = -q[1];
  q[2] = -q[2];
  q[3] = -q[3];
  return *this;
}
Quaternion Quaternion::MulF(double a) const { return {{q[0] * a, q[1] * a, q[2] * a, q[3] * a}}; }
Quaternion Quaternion::Invert() {
  const double d = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  if (d < kEps) return *this;
  // Must come before MulF, which reads the receiver and scales a copy. {1, 1, 0, 0} has d = 2, is
  // left as {1, -1, 0, 0}, and the caller gets {0.5, -0.5, 0, 0}.
  Conjugate();
  return MulF(1 / d);
}
// The formula yields a rotation only for a unit quaternion; {0, 2, 0, 0} would give r[5] = 1 - 2 *
// 4 = -7. Elements not assigned here keep the zero that Matrix4 starts with.
Matrix4 Quaternion::GetMatrix() const {
  const double s = q[0], x = q[1], y = q[2], z = q[3];
  Matrix4 r;
  r[0] = 1 - 2 * (y * y + z * z);
  r[1] = 2 * (x * y + s * z);
  r[2] = 2 * (x * z - s * y);
  r[4] = 2 * (x * y - s * z);
  r[5] = 1 - 2 * (x * x + z * z);
  r[6] = 2 * (y * z + s * x);
  r[8] = 2 * (x * z + s * y);
  r[9] = 2 * (y * z - s * x);
  r[10] = 1 - 2 * (x * x + y * y);
  r[15] = 1;
  return r;
}
// The scalar part is s1 * s2 minus the dot product of the vector parts; the vector part is s1 * v2
// + s2 * v1 plus v1 cross v2. The cross product makes the order count: as rotations, r acts first
// and the receiver second.
Quaternion Quaternion::Mul(const Quaternion& r) const {
  const double s1 = q[0], x1 = q[1], y1 = q[2], z1 = q[3];
  const double s2 = r.q[0], x2 = r.q[1], y2 = r.q[2], z2 = r.q[3];
  return {{s1 * s2 - (x1 * x2 + y1 * y2 + z1 * z2), s1 * x2 + s2 * x1 + (y1 * z2 - z1 * y2),
           s1 * y2 + s2 * y1 + (z1 * x2 - x1 * z2), s1 * z2 + s2 * z1 + (x1 * y2 - y1 * x2)}};
}

// ---- Matrix2 ----

Matrix2& Matrix2::Identity() {
  m = {1, 0, 0, 1};
  return *this;
}
Matrix2& Matrix2::Transpose() {
  std::swap(m[1], m[2]);
  return *this;
}
Matrix2& Matrix2::Invert() {
  const double det = Det2(*this);
  if (std::fabs(det) <= kEps) return Identity();
  // The whole list is computed from the old elements before it is assigned, so no temporary is
  // needed. Swapping the diagonal and negating the other two is the same in row and column order.
  m = {m[3] / det, -m[1] / det, -m[2] / det, m[0] / det};
  return *this;
}
Matrix2 Matrix2::Add(const Matrix2& r) const {
  Matrix2 o;
  for (size_t i = 0; i < 4; ++i) o[i] = m[i] + r[i];
  return o;
}
Matrix2 Matrix2::Sub(const Matrix2& r) const {
  Matrix2 o;
  for (size_t i = 0; i < 4; ++i) o[i] = m[i] - r[i];
  return o;
}
Matrix2 Matrix2::Mul(const Matrix2& r) const {
  Matrix2 o;
  for (int c = 0; c < 2; ++c) {
    for (int row = 0; row < 2; ++row) {
      o[2 * c + row] = m[row] * r[2 * c] + m[2 + row] * r[2 * c + 1];
    }
  }
  return o;
}
bool Matrix2::Equals(const Matrix2& o) const { return Near(m, o.m); }
// Reads the first column, the image of the x axis: (0, 1) means a turn of 90 degrees. A uniform
// positive scale does not change the answer.
double Matrix2::GetAngle() const { return std::atan2(m[1], m[0]) * kRadToDeg; }

// ---- Matrix3 ----

Matrix3& Matrix3::Identity() {
  m = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  return *this;
}
Matrix3& Matrix3::Transpose() {
  std::swap(m[1], m[3]);
  std::swap(m[2], m[6]);
  std::swap(m[5], m[7]);
  return *this;
}
Matrix3& Matrix3::Invert() {
  // Lets the formulas below use (row, column) as in textbooks while the storage runs by columns.
  auto a = [this](int r, int c) { return m[3 * c + r]; };
  // c00, c10 and c20 are the cofactors of column 0, and the determinant is expanded along that
  // column.
  const double c00 = a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1);
  const double c10 = -(a(0, 1) * a(2, 2) - a(0, 2) * a(2, 1));
  const double c20 = a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1);
  const double det = a(0, 0) * c00 + a(1, 0) * c10 + a(2, 0) * c20;
  if (std::fabs(det) <= kEps) return Identity();
  // The result is collected in a separate matrix because the lambda keeps reading this one until
  // the last element is done.
  Matrix3 o;
  // Inverse element (r, c) is the cofactor of (c, r) over the determinant.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      // Taking the other two rows and columns in cyclic order builds the cofactor's sign in, so no
      // explicit minus is needed. For r = 0, c = 1 this gives a(2,1) * a(0,2) - a(2,2) * a(0,1),
      // which is c10 above.
      const int r0 = (c + 1) % 3, r1 = (c + 2) % 3, k0 = (r + 1) % 3, k1 = (r + 2) % 3;
      o[3 * c + r] = (a(r0, k0) * a(r1, k1) - a(r0, k1) * a(r1, k0)) / det;
    }
  }
  *this = o;
  return *this;
}
Matrix3 Matrix3::Add(const Matrix3& r) const {
  Matrix3 o;
  for (size_t i = 0; i < 9; ++i) o[i] = m[i] + r[i];
  return o;
}
Matrix3 Matrix3::Sub(const Matrix3& r) const {
  Matrix3 o;
  for (size_t i = 0; i < 9; ++i) o[i] = m[i] - r[i];
  return o;
}
Matrix3 Matrix3::Mul(const Matrix3& r) const {
  Matrix3 o;
  for (int c = 0; c < 3; ++c) {
    for (int row = 0; row < 3; ++row) {
      double s = 0;
      for (int k = 0; k < 3; ++k) s += m[3 * k + row] * r[3 * c + k];
      o[3 * c + row] = s;
    }
  }
  return o;
}
Vector3 Matrix3::MulVector3(const Vector3& r) const {
  Vector3 o;
  for (int row = 0; row < 3; ++row) o[row] = m[row] * r[0] + m[3 + row] * r[1] + m[6 + row] * r[2];
  return o;
}
bool Matrix3::Equals(const Matrix3& o) const { return Near(m, o.m); }
Vector3 Matrix3::GetAngle() const {
  // The elements are read as those of pitch * yaw * roll, where roll acts first: element 6 is
  // sin(yaw) and element 8 is cos(pitch) * cos(yaw).
  Vector3 out{{0, Yaw(m[6], m[8]), 0}};
  // Element 0 is cos(yaw) * cos(roll). At a yaw of 90 degrees pitch and roll turn about the same
  // axis and only their sum can be read, from elements 1 and 4; it is reported as pitch, with roll
  // set to 0.
  if (m[0] > -kEps && m[0] < kEps) {
    out[0] = std::atan2(m[1], m[4]) * kRadToDeg;
    out[2] = 0;
  } else {
    out[2] = std::atan2(-m[3], m[0]) * kRadToDeg;
    out[0] = std::atan2(-m[7], m[8]) * kRadToDeg;
  }
  return out;
}

// ---- Matrix4 ----

Matrix4& Matrix4::Identity() {
  m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  return *this;
}
Matrix4& Matrix4::Transpose() {
  std::swap(m[1], m[4]);
  std::swap(m[2], m[8]);
  std::swap(m[3], m[12]);
  std::swap(m[6], m[9]);
  std::swap(m[7], m[13]);
  std::swap(m[11], m[14]);
  return *this;
}
Matrix4& Matrix4::Translate(double x, double y, double z) {
  for (int c = 0; c < 4; ++c) {
    // Multiplying by a translation on the left adds x, y and z times row 3 to the rows above. In
    // an affine matrix only column 3 has a nonzero w, so just the translation moves; in a matrix
    // from Perspective, column 2 has w = -1 and changes instead.
    const double w = m[4 * c + 3];
    m[4 * c] += x * w;
    m[4 * c + 1] += y * w;
    m[4 * c + 2] += z * w;
  }
  return *this;
}
Matrix4& Matrix4::TranslateV(const Vector3& v) { return Translate(v[0], v[1], v[2]); }
// Column 3 is scaled along with the others, so an earlier translation grows too: Translate(1, 2,
// 3) followed by ScaleF(2) leaves (2, 4, 6) there.
Matrix4& Matrix4::Scale(double x, double y, double z) {
  for (int c = 0; c < 4; ++c) {
    m[4 * c] *= x;
    m[4 * c + 1] *= y;
    m[4 * c + 2] *= z;
  }
  return *this;
}
Matrix4& Matrix4::ScaleV(const Vector3& v) { return Scale(v[0], v[1], v[2]); }
Matrix4& Matrix4::ScaleF(double f) { return Scale(f, f, f); }
// The axis is passed on as given and must already have unit length. Since all four columns are
// turned, an earlier translation is rotated about the origin as well.
Matrix4& Matrix4::Rotate(double angle, double x, double y, double z) {
  double r[3][3];
  AxisRotation(angle * kDegToRad, x, y, z, r);
  RotateRows(*this, r);
  return *this;
}
Matrix4& Matrix4::RotateV(double angle, const Vector3& axis) {
  return Rotate(angle, axis[0], axis[1], axis[2]);
}
Matrix4& Matrix4::RotateX(double angle) { return Rotate(angle, 1, 0, 0); }
Matrix4& Matrix4::RotateY(double angle) { return Rotate(angle, 0, 1, 0); }
Matrix4& Matrix4::RotateZ(double angle) { return Rotate(angle, 0, 0, 1); }

// Keeps the position in column 3 and replaces the three axis columns, so any earlier rotation or
// scale is lost. The target must differ from the position, or forward has zero length and turns
// into NaN.
Matrix4& Matrix4::LookAt(const Vector3& target) {
  const Vector3 p{{m[12], m[13], m[14]}};
  Vector3 forward = target.Sub(p);
  forward.Normalize();
  Vector3 up{{0, 1, 0}};
  // When looking straight up or down, (0, 1, 0) is parallel to forward, the cross product vanishes
  // and left could not be normalised. Both replacement vectors make left (1, 0, 0).
  if (std::fabs(forward[0]) < kEps && std::fabs(forward[2]) < kEps) {
    up = forward[1] > 0 ? Vector3{{0, 0, -1}} : Vector3{{0, 0, 1}};
  }
  Vector3 left = up.Cross(forward);
  left.Normalize();
  // Needs no normalising, being the cross product of two perpendicular unit vectors.
  const Vector3 up2 = forward.Cross(left);
  SetColumnV3(0, left);
  SetColumnV3(1, up2);
  SetColumnV3(2, forward);
  return *this;
}
Matrix4& Matrix4::LookAtF(double tx, double ty, double tz) { return LookAt(Vector3{{tx, ty, tz}}); }
Matrix4& Matrix4::LookAtWithUp(const Vector3& target, const Vector3& upVec) {
  const Vector3 p{{m[12], m[13], m[14]}};
  Vector3 forward = target.Sub(p);
  forward.Normalize();
  // There is no fallback as in LookAt: upVec must be neither zero nor parallel to the viewing
  // direction. Its length does not matter, because left is normalised.
  Vector3 left = upVec.Cross(forward);
  left.Normalize();
  Vector3 up2 = forward.Cross(left);
  up2.Normalize();
  SetColumnV3(0, left);
  SetColumnV3(1, up2);
  SetColumnV3(2, forward);
  return *this;
}
Matrix4& Matrix4::LookAtWithUpF(double tx, double ty, double tz, double ux, double uy, double uz) {
  return LookAtWithUp(Vector3{{tx, ty, tz}}, Vector3{{ux, uy, uz}});
}

// Holds only for a rotation plus a translation with bottom row 0 0 0 1. The inverse of a rotation
// is its transpose, so any scale in the matrix would make the result wrong.
Matrix4& Matrix4::InvertEuclidean() {
  const Vector3 t{{m[12], m[13], m[14]}};
  std::swap(m[1], m[4]);
  std::swap(m[2], m[8]);
  std::swap(m[6], m[9]);
  // Runs after the swaps on purpose: m[r], m[4 + r] and m[8 + r] are by now a row of the
  // transposed rotation. t holds the old translation, which this loop overwrites.
  for (int r = 0; r < 3; ++r) m[12 + r] = -(m[r] * t[0] + m[4 + r] * t[1] + m[8 + r] * t[2]);
  return *this;
}
// Inverts the upper 3x3 part by itself, so scale and shear are allowed. Row 3 is neither read nor
// written and has to be 0 0 0 1. If the 3x3 part counts as singular, R becomes the identity and
// the translation is merely negated.
Matrix4& Matrix4::InvertAffine() {
  Matrix3 R{{m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]}};
  R.Invert();
  const Vector3 t = R.MulVector3(Vector3{{m[12], m[13], m[14]}});
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) m[4 * c + r] = R[3 * c + r];
  }
  m[12] = -t[0];
  m[13] = -t[1];
  m[14] = -t[2];
  return *this;
}
Matrix4& Matrix4::InvertProjective() {
  if (!InvertByBlocks(*this)) Identity();
  return *this;
}
Matrix4& Matrix4::InvertGeneral() {
  // Collects the signed cofactors, already transposed, apart from m, because each of them reads
  // the original elements.
  std::array<double, 16> inv{};
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
           m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
            m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
           m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // Column 0 of m times row 0 of the still undivided inverse equals the determinant, which spares
  // a separate expansion.
  const double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  if (std::fabs(det) <= kEps) return Identity();
  for (size_t i = 0; i < 16; ++i) m[i] = inv[i] / det;
  return *this;
}

Matrix4& Matrix4::SetColumnV3(int index, const Vector3& v) {
  for (int i = 0; i < 3; ++i) m[4 * index + i] = v[i];
  return *this;
}
Matrix4& Matrix4::SetColumnV4(int index, const Vector4& v) {
  for (int i = 0; i < 4; ++i) m[4 * index + i] = v[i];
  return *this;
}
Matrix4& Matrix4::SetColumn4(int index, double a, double b, double c, double d) {
  return SetColumnV4(index, Vector4{{a, b, c, d}});
}
Matrix4& Matrix4::SetRowV3(int index, const Vector3& v) {
  for (int i = 0; i < 3; ++i) m[index + 4 * i] = v[i];
  return *this;
}
Matrix4& Matrix4::SetRowV4(int index, const Vector4& v) {
  for (int i = 0; i < 4; ++i) m[index + 4 * i] = v[i];
  return *this;
}
Matrix4& Matrix4::SetRow4(int index, double a, double b, double c, double d) {
  return SetRowV4(index, Vector4{{a, b, c, d}});
}
// Set and Get take their indices in opposite order: Set(0, 3, v) writes element 3, and Get(3, 0)
// reads it back.
void Matrix4::Set(int r, int c, double v) { m[4 * r + c] = v; }
double Matrix4::Get(int c, int r) const { return m[4 * r + c]; }

// In the product r acts on a vector first and the receiver second, so Mul appends on the right
// where Rotate and Translate add on the left.
Matrix4 Matrix4::Mul(const Matrix4& r) const {
  Matrix4 o;
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 4; ++row) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += m[4 * k + row] * r[4 * c + k];
      o[4 * c + row] = s;
    }
  }
  return o;
}
Vector4 Matrix4::MulV4(const Vector4& v) const {
  Vector4 o;
  for (int row = 0; row < 4; ++row) {
    o[row] = m[row] * v[0] + m[4 + row] * v[1] + m[8 + row] * v[2] + m[12 + row] * v[3];
  }
  return o;
}
std::array<float, 16> Matrix4::ToGLFloat() const {
  std::array<float, 16> out{};
  for (size_t i = 0; i < 16; ++i) out[i] = static_cast<float>(m[i]);
  return out;
}
std::vector<double> Matrix4::ToClayGL() const { return {m.begin(), m.end()}; }

Vector3 Matrix4::GetAngle() const {
  Vector3 out = GetAngleNoE();
  // Yaw is kept from GetAngleNoE; pitch and roll are replaced by the same rule as in
  // Matrix3::GetAngle, where element 4 of the 3x3 matrix corresponds to element 5 here.
  if (m[0] > -kEps && m[0] < kEps) {
    out[0] = std::atan2(m[1], m[5]) * kRadToDeg;
    out[2] = 0;
  }
  return out;
}
Vector3 Matrix4::GetAngleNoE() const {
  Vector3 out{{0, Yaw(m[8], m[10]), 0}};
  out[2] = std::atan2(-m[4], m[0]) * kRadToDeg;
  out[0] = std::atan2(-m[9], m[10]) * kRadToDeg;
  return out;
}
// Reads the matrix as z * y * x, with x acting first, the order HomogRotate3DPYR builds. GetAngle
// assumes the reverse order, so the two differ once more than one axis is involved.
Vector3 Matrix4::GetEulerAngles() const {
  const double sy = std::sqrt(m[0] * m[0] + m[1] * m[1]);
  double x, y, z;
  // sy is the absolute cosine of the y angle. Near zero, the x and z turns share an axis and
  // cannot be told apart, so z is set to 0 and x carries the whole turn.
  if (sy < 1e-6) {
    x = std::atan2(-m[9], m[5]);
    y = std::atan2(-m[2], sy);
    z = 0;
  } else {
    x = std::atan2(m[6], m[10]);
    y = std::atan2(-m[2], sy);
    z = std::atan2(m[1], m[0]);
  }
  return {{x * kRadToDeg, y * kRadToDeg, z * kRadToDeg}};
}
bool Matrix4::Equals(const Matrix4& o) const { return Near(m, o.m); }
std::string Matrix4::String() const {
  std::string out;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) out += fmt::format(" {:.6f}", m[4 * c + r]);
    out += "\r\n";
  }
  return out;
}

// ---- free functions ----

Vector3 TransformNormal(const Vector3& v, const Matrix4& m) {
  const Vector4 r = m.MulV4(Vector4{{v[0], v[1], v[2], 0}});
  return {{r[0], r[1], r[2]}};
}

Vector3 TransformVector3(const Vector3& v, const Matrix4& m) {
  const Vector4 r = m.MulV4(Vector4{{v[0], v[1], v[2], 1}});
  const double i = 1 / r[3];
  return {{r[0] * i, r[1] * i, r[2] * i}};
}

Matrix4 HomogRotate3D(double angle, const Vector3& axis) {
  double r[3][3];
  // Takes the angle in radians without conversion, unlike Matrix4::Rotate, and expects a unit axis
  // just the same.
  AxisRotation(angle, axis[0], axis[1], axis[2], r);
  Matrix4 o;
  for (int c = 0; c < 3; ++c) {
    for (int row = 0; row < 3; ++row) o[4 * c + row] = r[row][c];
  }
  o[15] = 1;
  return o;
}
Matrix4 HomogRotate3DPitch(double angle) { return HomogRotate3D(angle, Vector3{{1, 0, 0}}); }
Matrix4 HomogRotate3DYaw(double angle) { return HomogRotate3D(angle, Vector3{{0, 1, 0}}); }
Matrix4 HomogRotate3DRoll(double angle) { return HomogRotate3D(angle, Vector3{{0, 0, 1}}); }
Matrix4 HomogRotate3DPYR(double pitch, double yaw, double roll) {
  return HomogRotate3DRoll(roll).Mul(HomogRotate3DYaw(yaw)).Mul(HomogRotate3DPitch(pitch));
}

Matrix4 Perspective(double fovy, double aspect, double near, double far) {
  // Cotangent of half the field of view: 90 degrees gives 1, and a narrower view gives a larger
  // factor.
  const double f = 1 / std::tan(fovy * kDegToRad * 0.5);
  Matrix4 o;
  o[0] = f / aspect;
  o[5] = f;
  // Together with element 14 this maps depth so that z = -near lands on -1 and z = -far on 1 after
  // the division by w = -z. For near 1 and far 3 the elements are -2 and -3: z = -1 gives (2 - 3)
  // / 1 = -1, z = -3 gives (6 - 3) / 3 = 1. near and far must differ.
  o[10] = (far + near) / (near - far);
  o[11] = -1;
  o[14] = 2 * far * near / (near - far);
  return o;
}

Vector3 Project(const Vector3& obj, const Matrix4& modelview, const Matrix4& projection,
                int initialX, int initialY, int width, int height) {
  const Matrix4 c = projection.Mul(modelview);
  const Vector4 v = c.MulV4(Vector4{{obj[0], obj[1], obj[2], 1}});
  const double i = 1 / v[3];
  const double nx = v[0] * i, ny = v[1] * i, nz = v[2] * i;
  // Moves x and y from -1..1 into the viewport and depth into 0..1. With width 640 and initialX
  // 10, nx = 0 ends up at 330.
  return {{(nx + 1) * double(width) * 0.5 + double(initialX),
           (ny + 1) * double(height) * 0.5 + double(initialY), (nz + 1) * 0.5}};
}

UnProjected UnProject(const Vector3& win, const Matrix4& modelview, const Matrix4& projection,
                      int initialX, int initialY, int width, int height) {
  Matrix4 inv = projection.Mul(modelview);
  // Calls the block inversion directly, because InvertProjective would return the identity and the
  // failure would go unnoticed.
  if (!InvertByBlocks(inv)) {
    return {Vector3{}, Fail("Could not find matrix inverse (projection times modelview is "
                            "probably non-singular)")};
  }
  // Undoes the last step of Project: window x 330 with initialX 10 and width 640 goes back to 320
  // * 2 / 640 - 1 = 0. Width and height must not be zero.
  const Vector4 v{{(win[0] - double(initialX)) * 2 / double(width) - 1,
                   (win[1] - double(initialY)) * 2 / double(height) - 1, win[2] * 2 - 1, 1}};
  const Vector4 r = inv.MulV4(v);
  return {Vector3{{r[0] / r[3], r[1] / r[3], r[2] / r[3]}}, {}};
}

}  // namespace gq::glmath
