/*
 * Checks the matrix, vector and quaternion code in three ways: against numbers worked out by hand,
 * by round trips such as an inverse times its original, and against glm as an independent oracle.
 * glm matrices are copied element by element, which works because both libraries store columns one
 * after another. Tests compare exactly where the arithmetic is exact and with a tolerance where
 * sines, cosines or roots are involved.
 */
#include "core/types/glmath/glmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>

namespace gq::glmath {
namespace {

constexpr const char* kSingular =
    "Could not find matrix inverse (projection times modelview is probably non-singular)";

// A default Matrix4 is all zeros, and rotating or scaling it would leave it so; chains therefore
// start here. Returning by value copies the result before the temporary behind the reference is
// gone.
Matrix4 Ident() { return Matrix4{}.Identity(); }

Matrix4 FromGlm(const glm::dmat4& g) {
  Matrix4 m;
  const double* p = glm::value_ptr(g);
  for (size_t i = 0; i < 16; ++i) m[i] = p[i];
  return m;
}

TEST(GlMath, AEqualsUsesAStrictTolerance) {
  // The difference equals the tolerance here, and the comparison is a strict "less than".
  EXPECT_FALSE(aEquals({0}, {0.00001}));
  EXPECT_TRUE(aEquals({0}, {0.0000099}));
  EXPECT_FALSE(aEquals({0, 0}, {0}));
  EXPECT_TRUE(aEquals({}, {}));
  EXPECT_TRUE((Vector3{{1, 2, 3}}.Equals(Vector3{{1.000001, 2, 3}})));
  EXPECT_FALSE((Vector3{{1, 2, 3}}.Equals(Vector3{{1.1, 2, 3}})));
}

TEST(GlMath, TranslateAndRotateCompose) {
  Matrix4 t = Ident().Translate(1, 2, 3);
  EXPECT_EQ(t[12], 1);
  EXPECT_EQ(t[13], 2);
  EXPECT_EQ(t[14], 3);
  Vector4 p = t.MulV4(Vector4{{0, 0, 0, 1}});
  EXPECT_EQ(p.v, (std::array<double, 4>{1, 2, 3, 1}));

  Matrix4 r = Ident().Rotate(90, 0, 0, 1);
  Vector4 x = r.MulV4(Vector4{{1, 0, 0, 0}});
  EXPECT_TRUE(aEquals({x[0], x[1], x[2], x[3]}, {0, 1, 0, 0}));
  EXPECT_TRUE(r.Equals(HomogRotate3D(M_PI / 2, Vector3{{0, 0, 1}})));

  // Translate acts after the rotation: the rotation part stays.
  Matrix4 rt = r;
  rt.Translate(4, 5, 6);
  // Exact comparison is fine: these columns have w = 0, so Translate adds only zeros to them.
  for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) EXPECT_EQ(rt[i], r[i]) << i;
  // Rotate acts after the translation: it turns the translation column too.
  Matrix4 tr = Ident().Translate(1, 0, 0).Rotate(90, 0, 0, 1);
  // The cosine of 90 degrees is not exactly 0 in doubles, hence the small tolerance.
  EXPECT_NEAR(tr[12], 0, 1e-12);
  EXPECT_NEAR(tr[13], 1, 1e-12);

  // Against the oracle: a rotation about an arbitrary axis and a scale.
  Matrix4 any = Ident().Scale(2, 3, 4).Rotate(33, 0.6, 0, 0.8);
  // The glm product reads right to left, so the scale that is called first above stands last here.
  // The axis has unit length (0.36 + 0.64 = 1), which matters because glm normalises its axis and
  // Rotate does not.
  glm::dmat4 g = glm::rotate(glm::dmat4(1), glm::radians(33.0), glm::dvec3(0.6, 0, 0.8)) *
                 glm::scale(glm::dmat4(1), glm::dvec3(2, 3, 4));
  EXPECT_TRUE(any.Equals(FromGlm(g)));
  EXPECT_TRUE(
      HomogRotate3DPYR(0.1, 0.2, 0.3)
          .Equals(HomogRotate3DRoll(0.3).Mul(HomogRotate3DYaw(0.2)).Mul(HomogRotate3DPitch(0.1))));
  EXPECT_TRUE(Ident().RotateX(20).Equals(
      FromGlm(glm::rotate(glm::dmat4(1), glm::radians(20.0), glm::dvec3(1, 0, 0)))));
}

TEST(GlMath, PerspectiveAndProjection) {
  Matrix4 p = Perspective(90, 1, 1, 3);
  EXPECT_NEAR(p[0], 1, 1e-12);
  EXPECT_NEAR(p[5], 1, 1e-12);
  EXPECT_EQ(p[10], -2);
  EXPECT_EQ(p[11], -1);
  EXPECT_EQ(p[14], -3);
  for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13, 15}) EXPECT_EQ(p[i], 0) << i;
  EXPECT_TRUE(Perspective(60, 1.5, 12, 30000)
                  .Equals(FromGlm(glm::perspective(glm::radians(60.0), 1.5, 12.0, 30000.0))));

  // The point lies on the view axis at the near distance, so x and y become 0 and w is 1: (0 + 1)
  // * 640 / 2 + 10 = 330, (0 + 1) * 480 / 2 + 20 = 260, and depth is 0.
  const Vector3 win = Project(Vector3{{0, 0, -1}}, Ident(), p, 10, 20, 640, 480);
  EXPECT_NEAR(win[0], 330, 1e-9);
  EXPECT_NEAR(win[1], 260, 1e-9);
  EXPECT_NEAR(win[2], 0, 1e-9);
  auto back = UnProject(win, Ident(), p, 10, 20, 640, 480);
  // A Status that holds a value means success; the failing case further down holds an error
  // instead.
  ASSERT_TRUE(back.Err.has_value());
  EXPECT_TRUE(back.Obj.Equals(Vector3{{0, 0, -1}}));

  // Round trip through a camera that is moved and turned.
  Matrix4 view = Ident().Rotate(25, 0, 1, 0).Translate(3, -2, -50);
  Matrix4 persp = Perspective(60, 1.777777778, 12, 30000);
  const Vector3 world{{5, 7, -9}};
  auto again =
      UnProject(Project(world, view, persp, 0, 0, 1920, 1080), view, persp, 0, 0, 1920, 1080);
  ASSERT_TRUE(again.Err.has_value());
  EXPECT_TRUE(again.Obj.Equals(world)) << again.Obj.String();

  // An all-zero modelview makes the whole product zero, so it has no inverse.
  auto none = UnProject(win, Matrix4{}, p, 0, 0, 640, 480);
  ASSERT_FALSE(none.Err.has_value());
  EXPECT_EQ(none.Err.error().Message, kSingular);
  EXPECT_EQ(none.Obj.v, (std::array<double, 3>{0, 0, 0}));
}

TEST(GlMath, SingularInversionsGiveTheIdentity) {
  Matrix4 zero4;
  // Each call works on a temporary copy, because the inversions change their receiver and would
  // turn zero4 into the identity.
  EXPECT_TRUE(Matrix4{zero4}.InvertGeneral().Equals(Ident()));
  EXPECT_TRUE(Matrix4{zero4}.InvertProjective().Equals(Ident()));
  Matrix3 zero3;
  EXPECT_TRUE(zero3.Invert().Equals(Matrix3{}.Identity()));
  // The second column is twice the first, so the determinant is 0 although no column is zero.
  Matrix3 rank2{{1, 2, 3, 2, 4, 6, 0, 1, 1}};
  EXPECT_TRUE(rank2.Invert().Equals(Matrix3{}.Identity()));
  // The determinant is 0.000008: not zero, but under the limit of 0.00001.
  Matrix2 tiny{{2, 0, 0, 0.000004}};
  EXPECT_TRUE(tiny.Invert().Equals(Matrix2{}.Identity()));
  Matrix2 two{{2, 0, 0, 4}};
  EXPECT_TRUE(two.Invert().Equals(Matrix2{{0.5, 0, 0, 0.25}}));
}

TEST(GlMath, InversionsInvert) {
  const Matrix4 rigid = Ident().RotateZ(30).Translate(1, 2, 3);
  // The copy keeps rigid intact for the product that follows; the checks below do the same.
  EXPECT_TRUE(Matrix4{rigid}.InvertEuclidean().Mul(rigid).Equals(Ident()));
  const Matrix4 affine = Ident().Scale(2, 3, 0.5).RotateX(40).Translate(-4, 5, 6);
  EXPECT_TRUE(Matrix4{affine}.InvertAffine().Mul(affine).Equals(Ident()));
  // The perspective factor changes the bottom row, so only the two inversions that handle a full
  // 4x4 matrix apply.
  const Matrix4 general = Perspective(50, 1.3, 2, 100).Mul(affine);
  EXPECT_TRUE(Matrix4{general}.InvertGeneral().Mul(general).Equals(Ident()));
  EXPECT_TRUE(Matrix4{general}.InvertProjective().Mul(general).Equals(Ident()));
  EXPECT_TRUE(Matrix4{general}.InvertProjective().Equals(
      FromGlm(glm::inverse(glm::make_mat4(general.m.data())))));
  Matrix3 m3{{2, 1, 0, 0, 3, 1, 1, 0, 4}};
  EXPECT_TRUE(Matrix3{m3}.Invert().Mul(m3).Equals(Matrix3{}.Identity()));
}

TEST(GlMath, LookAtPicksItsUpNearThePoles) {
  Matrix4 above = Ident().Translate(1, 2, 3).LookAtF(1, 10, 3);
  // forward (0, 1, 0), up (0, 0, -1): left = up x forward = (1, 0, 0).
  EXPECT_TRUE(aEquals({above[0], above[1], above[2]}, {1, 0, 0}));
  EXPECT_TRUE(aEquals({above[8], above[9], above[10]}, {0, 1, 0}));
  EXPECT_TRUE(aEquals({above[4], above[5], above[6]}, {0, 0, -1}));
  // Straight down, forward is (0, -1, 0) and the replacement up is (0, 0, 1): left stays (1, 0,
  // 0), and forward cross left gives (0, 0, 1).
  Matrix4 below = Ident().LookAtF(0, -5, 0);
  EXPECT_TRUE(aEquals({below[0], below[1], below[2]}, {1, 0, 0}));
  EXPECT_TRUE(aEquals({below[4], below[5], below[6]}, {0, 0, 1}));
  EXPECT_EQ(below[15], 1);
  Matrix4 ahead = Ident().LookAtF(0, 0, 5);
  EXPECT_TRUE(aEquals({ahead[0], ahead[1], ahead[2]}, {1, 0, 0}));
  // Looking along x with z as up, left is (0, 0, 1) cross (1, 0, 0) = (0, 1, 0).
  Matrix4 withUp = Ident().LookAtWithUpF(5, 0, 0, 0, 0, 1);
  EXPECT_TRUE(aEquals({withUp[0], withUp[1], withUp[2]}, {0, 1, 0}));
}

TEST(GlMath, AngleGetters) {
  EXPECT_TRUE(Ident().GetAngle().Equals(Vector3{}));
  EXPECT_TRUE(Ident().RotateY(30).GetAngle().Equals(Vector3{{0, 30, 0}}));
  EXPECT_TRUE(Ident().RotateX(20).GetAngle().Equals(Vector3{{20, 0, 0}}));
  EXPECT_TRUE(Ident().RotateZ(15).GetAngleNoE().Equals(Vector3{{0, 0, 15}}));
  // Past 90 degrees the yaw moves to the far half, and pitch and roll flip to a half turn.
  const Vector3 far = Ident().RotateY(150).GetAngle();
  EXPECT_NEAR(far[1], 150, 1e-9);
  // atan2 of a zero with a negative second argument gives 180 or -180 depending on the sign of
  // that zero, so only the size is checked.
  EXPECT_NEAR(std::fabs(far[0]), 180, 1e-9);
  EXPECT_NEAR(std::fabs(far[2]), 180, 1e-9);
  EXPECT_TRUE(Ident().RotateZ(40).GetEulerAngles().Equals(Vector3{{0, 0, 40}}));
  EXPECT_NEAR((Matrix2{{0, 1, -1, 0}}.GetAngle()), 90, 1e-12);
  Matrix3 m3{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  EXPECT_TRUE(m3.GetAngle().Equals(Vector3{}));
}

TEST(GlMath, Quaternions) {
  // The squared length is 0.000001, below the limit, so nothing is scaled.
  Quaternion small{{0.001, 0, 0, 0}};
  small.Normalize();
  EXPECT_EQ(small.q, (std::array<double, 4>{0.001, 0, 0, 0}));
  Quaternion q{{1, 1, 0, 0}};
  Quaternion inv = q.Invert();
  // The squared length is 2, so the conjugate is halved.
  EXPECT_EQ(inv.q, (std::array<double, 4>{0.5, -0.5, 0, 0}));
  EXPECT_EQ(q.q, (std::array<double, 4>{1, -1, 0, 0}));  // the receiver is conjugated
  Quaternion tiny{{0.001, 0, 0, 0}};
  EXPECT_EQ(tiny.Invert().q, tiny.q);
  EXPECT_EQ(tiny.q, (std::array<double, 4>{0.001, 0, 0, 0}));

  // A quarter turn about z as a quaternion and as a matrix.
  const double h = std::sqrt(0.5);
  // A quaternion holds half the angle: the cosine and sine of 45 degrees are both h.
  Quaternion z90{{h, 0, 0, h}};
  EXPECT_TRUE(z90.GetMatrix().Equals(Ident().RotateZ(90)));
  Quaternion twice = z90.Mul(z90);
  // Two quarter turns make a half turn, with cos(90) = 0 as scalar part and sin(90) = 1 along z.
  EXPECT_TRUE(aEquals({twice.S(), twice.X(), twice.Y(), twice.Z()}, {0, 0, 0, 1}));
  EXPECT_NEAR(z90.Length(), 1, 1e-15);
}

TEST(GlMath, TextsAndSmallOperations) {
  EXPECT_EQ(Ident().String(),
            " 1.000000 0.000000 0.000000 0.000000\r\n"
            " 0.000000 1.000000 0.000000 0.000000\r\n"
            " 0.000000 0.000000 1.000000 0.000000\r\n"
            " 0.000000 0.000000 0.000000 1.000000\r\n");
  // One row takes 38 characters: four elements of nine, then CR and LF. The translation's x shows
  // up at the end of the first row, as the text is written by rows.
  EXPECT_EQ(Ident().Translate(1, 2, 3).String().substr(0, 38),
            " 1.000000 0.000000 0.000000 1.000000\r\n");
  EXPECT_EQ((Vector3{{1, -2.5, 1.0 / 3}}.String()), "[1.00000, -2.50000, 0.33333]");
  Matrix4 m = Ident();
  m.Set(0, 3, 7);  // element 3: row 3 of column 0
  EXPECT_EQ(m[3], 7);
  EXPECT_EQ(m.Get(3, 0), 7);
  m.Transpose();
  EXPECT_EQ(m[12], 7);
  EXPECT_EQ(m.ToGLFloat()[12], 7.0f);
  EXPECT_EQ(m.ToClayGL().size(), 16u);
  // The translation comes first, then the scale: (1, 1, 1) moves to (2, 3, 4) and doubles to (4,
  // 6, 8).
  EXPECT_TRUE((TransformVector3(Vector3{{1, 1, 1}}, Ident().Translate(1, 2, 3).ScaleF(2))
                   .Equals(Vector3{{4, 6, 8}})));
  EXPECT_TRUE(
      (TransformNormal(Vector3{{1, 1, 1}}, Ident().Translate(1, 2, 3)).Equals(Vector3{{1, 1, 1}})));
  EXPECT_TRUE((Vector3{{1, 0, 0}}.Cross(Vector3{{0, 1, 0}}).Equals(Vector3{{0, 0, 1}})));
  EXPECT_NEAR((Vector4{{1, 1, 1, 1}}.Normal().Len()), 1, 1e-15);
  EXPECT_TRUE(std::isnan((Vector3{}.Normalize().X())));  // zero length is not tested
  Matrix4 rows;
  // The row fills elements 1, 5, 9 and 13; the column then writes 12 to 14, replacing the 4 at
  // element 13 with 9. Element 15 stays 0.
  rows.SetRow4(1, 1, 2, 3, 4).SetColumnV3(3, Vector3{{9, 9, 9}});
  EXPECT_EQ(rows.m, (std::array<double, 16>{0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 9, 9, 9, 0}));
}

}  // namespace
}  // namespace gq::glmath
