#pragma once
// Double-precision 2x2, 3x3 and 4x4 matrices, 3- and 4-vectors and quaternions in OpenGL's
// conventions: matrices stored column by column (element (row r, column c) of a Matrix4 at index
// 4c + r), vectors multiplied as columns on the right, right-handed rotations.
//
// Operations that change their receiver return it by reference ("in place"); the others return a
// new value. Rotations of Matrix4 and Perspective take degrees, the HomogRotate3D family radians,
// and the angle getters return degrees. Comparisons use a tolerance of 1e-5. Inversions never
// fail: a matrix whose determinant is within 1e-5 of zero inverts to the identity.

#include <array>
#include <string>
#include <vector>

#include "core/errors/error.h"

namespace gq::glmath {

constexpr int qS = 0, qX = 1, qY = 2, qZ = 3;

// |a[i] - b[i]| < 1e-5 for every i; false for lists of different length.
bool aEquals(const std::vector<double>& a, const std::vector<double>& b);

struct Vector3 {
  std::array<double, 3> v{};

  double X() const { return v[0]; }
  double Y() const { return v[1]; }
  double Z() const { return v[2]; }
  double& operator[](size_t i) { return v[i]; }
  double operator[](size_t i) const { return v[i]; }
  Vector3& Set(double x, double y, double z);
  Vector3& SetX(double x);
  Vector3& SetY(double y);
  Vector3& SetZ(double z);
  double Len() const;
  Vector3& Normalize();  // no test for a zero length
  double Dot(const Vector3& r) const;
  Vector3 Cross(const Vector3& r) const;
  Vector3 MulF(double l) const;
  Vector3 Mul(const Vector3& r) const;
  Vector3 Add(const Vector3& r) const;
  Vector3 Sub(const Vector3& r) const;
  bool Equals(const Vector3& o) const;
  std::string String() const;  // "[%.5f, %.5f, %.5f]"
};

struct Vector4 {
  std::array<double, 4> v{};

  double X() const { return v[0]; }
  double Y() const { return v[1]; }
  double Z() const { return v[2]; }
  double W() const { return v[3]; }
  double& operator[](size_t i) { return v[i]; }
  double operator[](size_t i) const { return v[i]; }
  Vector4& SetX(double x);
  Vector4& SetY(double y);
  Vector4& SetZ(double z);
  Vector4& SetW(double w);
  double Len() const;
  Vector4 Normal() const;  // no test for a zero length
  Vector4 MulF(double l) const;
};

struct Matrix4;

struct Quaternion {
  std::array<double, 4> q{};  // s, x, y, z

  void Set(double s, double x, double y, double z);
  void SetS(double v) { q[qS] = v; }
  void SetX(double v) { q[qX] = v; }
  void SetY(double v) { q[qY] = v; }
  void SetZ(double v) { q[qZ] = v; }
  double S() const { return q[qS]; }
  double X() const { return q[qX]; }
  double Y() const { return q[qY]; }
  double Z() const { return q[qZ]; }
  double Length() const;
  Quaternion& Normalize();  // unchanged when the squared length is below 1e-5
  Quaternion& Conjugate();
  Quaternion MulF(double a) const;
  // Conjugates the receiver and returns that conjugate divided by the squared length; with a
  // squared length below 1e-5, returns the receiver unchanged.
  Quaternion Invert();
  Matrix4 GetMatrix() const;  // the quaternion is not normalised first
  Quaternion Mul(const Quaternion& r) const;
};

struct Matrix2 {
  std::array<double, 4> m{};

  double& operator[](size_t i) { return m[i]; }
  double operator[](size_t i) const { return m[i]; }
  Matrix2& Identity();
  Matrix2& Transpose();
  Matrix2& Invert();
  Matrix2 Add(const Matrix2& r) const;
  Matrix2 Sub(const Matrix2& r) const;
  Matrix2 Mul(const Matrix2& r) const;
  bool Equals(const Matrix2& o) const;
  double GetAngle() const;
};

struct Matrix3 {
  std::array<double, 9> m{};

  double& operator[](size_t i) { return m[i]; }
  double operator[](size_t i) const { return m[i]; }
  Matrix3& Identity();
  Matrix3& Transpose();
  Matrix3& Invert();
  Matrix3 Add(const Matrix3& r) const;
  Matrix3 Sub(const Matrix3& r) const;
  Matrix3 Mul(const Matrix3& r) const;
  Vector3 MulVector3(const Vector3& r) const;
  bool Equals(const Matrix3& o) const;
  Vector3 GetAngle() const;  // (pitch, yaw, roll)
};

struct Matrix4 {
  std::array<double, 16> m{};

  double& operator[](size_t i) { return m[i]; }
  double operator[](size_t i) const { return m[i]; }

  Matrix4& Identity();
  Matrix4& Transpose();
  Matrix4& Translate(double x, double y, double z);
  Matrix4& TranslateV(const Vector3& v);
  Matrix4& Scale(double x, double y, double z);
  Matrix4& ScaleV(const Vector3& v);
  Matrix4& ScaleF(double f);
  Matrix4& Rotate(double angle, double x, double y, double z);
  Matrix4& RotateV(double angle, const Vector3& axis);
  Matrix4& RotateX(double angle);
  Matrix4& RotateY(double angle);
  Matrix4& RotateZ(double angle);
  Matrix4& LookAt(const Vector3& target);
  Matrix4& LookAtF(double tx, double ty, double tz);
  Matrix4& LookAtWithUp(const Vector3& target, const Vector3& upVec);
  Matrix4& LookAtWithUpF(double tx, double ty, double tz, double ux, double uy, double uz);
  Matrix4& InvertEuclidean();
  Matrix4& InvertAffine();
  Matrix4& InvertProjective();
  Matrix4& InvertGeneral();
  Matrix4& SetColumnV3(int index, const Vector3& v);
  Matrix4& SetColumnV4(int index, const Vector4& v);
  Matrix4& SetColumn4(int index, double a, double b, double c, double d);
  Matrix4& SetRowV3(int index, const Vector3& v);
  Matrix4& SetRowV4(int index, const Vector4& v);
  Matrix4& SetRow4(int index, double a, double b, double c, double d);
  void Set(int r, int c, double v);  // element 4r + c

  double Get(int c, int r) const;  // element 4r + c
  Matrix4 Mul(const Matrix4& r) const;
  Vector4 MulV4(const Vector4& v) const;
  std::array<float, 16> ToGLFloat() const;
  std::vector<double> ToClayGL() const;
  Vector3 GetAngle() const;  // (pitch, yaw, roll)
  Vector3 GetAngleNoE() const;
  Vector3 GetEulerAngles() const;
  bool Equals(const Matrix4& o) const;
  std::string String() const;  // one row per line, " %.6f" per element, lines ended by CR LF
};

// The x, y, z of m * (v, 0): a direction, no division.
Vector3 TransformNormal(const Vector3& v, const Matrix4& m);
// m * (v, 1) divided by its w.
Vector3 TransformVector3(const Vector3& v, const Matrix4& m);

Matrix4 HomogRotate3D(double angle, const Vector3& axis);
Matrix4 HomogRotate3DPitch(double angle);
Matrix4 HomogRotate3DYaw(double angle);
Matrix4 HomogRotate3DRoll(double angle);
// Roll(roll) * Yaw(yaw) * Pitch(pitch): pitch acts first.
Matrix4 HomogRotate3DPYR(double pitch, double yaw, double roll);

// The OpenGL perspective matrix for a vertical field of view in degrees.
Matrix4 Perspective(double fovy, double aspect, double near, double far);

Vector3 Project(const Vector3& obj, const Matrix4& modelview, const Matrix4& projection,
                int initialX, int initialY, int width, int height);
// The world point at a window position; a zero vector and "Could not find matrix inverse
// (projection times modelview is probably non-singular)" when projection * modelview does not
// invert.
struct UnProjected {
  Vector3 Obj;
  Status Err;
};
UnProjected UnProject(const Vector3& win, const Matrix4& modelview, const Matrix4& projection,
                      int initialX, int initialY, int width, int height);

}  // namespace gq::glmath
