/*
 * Tests the quaternion helpers against rotation matrices, frames and axis-angle forms: each test
 * builds a rotation one way, converts it, and checks the result component by component or through
 * the matrix it maps back to. Conversions are checked as round trips, so a fault in either
 * direction shows, and the random trials use a fixed seed so a failure repeats. Quaternions are
 * indexed w, x, y, z from 0 to 3, while xyz vectors are indexed from 1 with slot 0 left at 0.
 */
#include "support/geometry_fixtures.hpp"
#include "support/linear_algebra.hpp"
#include "support/quaternion.hpp"
#include "support/ref_frame.hpp"
#include "support/rotation.hpp"
#include "support/vector3.hpp"
#include "test_util.hpp"

#include <gtest/gtest.h>

#include <random>

namespace vask {

using test::expect_rotmat;

namespace {

// Each component gets the same tolerance; a tolerance of 0.0 demands exact equality, as
// ToRotmatNormalises uses.
void expect_qtn(const qtn& q, double w, double x, double y, double z, double tol = 1e-12) {
  EXPECT_NEAR(q[0], w, tol);
  EXPECT_NEAR(q[1], x, tol);
  EXPECT_NEAR(q[2], y, tol);
  EXPECT_NEAR(q[3], z, tol);
}

}  // namespace

TEST(quaternion, FromRotmatBranches) {
  rotmat R;
  qtn q;
  identity_matrix(R);
  qtn_from_rotmat(R, q);
  expect_qtn(q, 1, 0, 0, 0);
  // Each row pairs a rotation builder with the unit axis it turns about: a half turn must give w =
  // 0 and that axis as the vector part.
  struct row { const char* name; void (*rot)(double, rotmat&); double x, y, z; };
  const row rows[] = {{"x", rotx, 1, 0, 0}, {"y", roty, 0, 1, 0}, {"z", rotz, 0, 0, 1}};
  for (const row& r : rows) {  // 180 degrees: trace -1, the diagonal branch
    SCOPED_TRACE(r.name);
    r.rot(180.0, R);
    qtn_from_rotmat(R, q);
    expect_qtn(q, 0, r.x, r.y, r.z);
  }
}

TEST(quaternion, MatrixToQuaternionToMatrixIsIdentityMap) {
  std::mt19937 gen(21);
  std::uniform_real_distribution<double> u(-1, 1), a(-180, 180);
  for (long trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(trial);
    xyz axis{0, u(gen), u(gen), u(gen)};
    rotmat R, back;
    // The first 10 trials use angles just under a half turn (180, 179.999, ... 179.991 degrees),
    // where w is near zero; the other trials draw the angle uniformly from -180 to 180.
    rot_arb_axis(axis, trial < 10 ? 180.0 - trial * 1e-3 : a(gen), R);
    qtn q;
    qtn_from_rotmat(R, q);
    qtn_to_rotmat(q, back);
    expect_rotmat(back, R, 1e-12);
    frame f;
    qtn_to_frame(q, f);
    // The frame's y axis is column 2 of R, so its third component equals R[3][2].
    EXPECT_NEAR(f.y_axis[3], R[3][2], 1e-12);
    qtn q2;
    qtn_from_frame(f, q2);
    // q and -q give the same rotation, so only |q·q2| = 1 is required, not q == q2.
    EXPECT_NEAR(std::fabs(quaternions_dot(q, q2)), 1.0, 1e-12);
  }
}

TEST(quaternion, ToRotmatNormalises) {
  qtn q{2, 0, 0, 0};
  rotmat R, I;
  identity_matrix(I);
  // qtn_to_rotmat scales its argument to unit length in place: {2, 0, 0, 0} becomes exactly {1, 0,
  // 0, 0}, as the next check shows.
  qtn_to_rotmat(q, R);
  expect_rotmat(R, I, 0.0);
  expect_qtn(q, 1, 0, 0, 0, 0.0);

  test::log_capture log;
  qtn zero{0, 0, 0, 0};
  // A zero quaternion logs its magnitude and yields the identity instead of dividing by zero.
  qtn_to_rotmat(zero, R);
  EXPECT_EQ(log.text(), "\t***magnitude: <0>***\n");
  expect_rotmat(R, I, 0.0);  // no NaN from a zero quaternion
}

TEST(quaternion, AxisAngleConversions) {
  rotmat R;
  xyz axis;
  double angle = -1;
  rotz(90.0, R);
  qtn_rotmat_to_AxisAngle(R, axis, angle);
  EXPECT_NEAR(angle, 90.0, 1e-12);
  EXPECT_NEAR(axis[3], 1.0, 1e-12);
  identity_matrix(R);
  qtn_rotmat_to_AxisAngle(R, axis, angle);
  EXPECT_EQ(angle, 0.0);
  EXPECT_EQ(axis, (xyz{0, 0, 0, 1}));

  qtn q;
  // The axis {0, 0, 0, 3} is not unit length, yet z comes out as sin(30°) = 0.5: the axis is
  // normalised and the 60-degree angle halved.
  qtn_from_AxisAngle({0, 0, 0, 3}, 60.0, q);
  expect_qtn(q, std::cos(deg2rad(30)), 0, 0, 0.5);
  // An angle of 1e-9 degrees yields the identity exactly (tolerance 0), so an angle this small is
  // taken as no rotation.
  qtn_from_AxisAngle({0, 0, 0, 3}, 1e-9, q);
  expect_qtn(q, 1, 0, 0, 0, 0.0);

  rotmat Rn;
  rotz(-40.0, Rn);
  qtn_from_dx_dy(Rn, q);
  rotmat back;
  qtn_to_rotmat(q, back);
  expect_rotmat(back, Rn, 1e-9);
}

TEST(quaternion, ProductComposesRotations) {
  qtn p, q, pq;
  qtn_from_AxisAngle({0, 1, 0, 0}, 30.0, p);
  qtn_from_AxisAngle({0, 0, 1, 0}, 50.0, q);
  // The product's matrix equals Rp times Rq, so quaternion order matches matrix order.
  quaternions_multiplication(p, q, pq);
  rotmat Rp, Rq, Rpq, prod;
  qtn_to_rotmat(p, Rp);
  qtn_to_rotmat(q, Rq);
  qtn_to_rotmat(pq, Rpq);
  multiply_matrix_3x3(Rp, Rq, prod);
  expect_rotmat(Rpq, prod, 1e-12);

  xyz out;
  qtn_rotate_one_point(q, {0, 1, 0, 0}, out);
  EXPECT_NEAR(out[3], -std::sin(deg2rad(50)), 1e-12);

  qtn a{1, 0, 0, 0}, b{0, 1, 0, 0};
  EXPECT_NEAR(quaternions_angle(a, b), 90.0, 1e-12);
  qtn c = p;
  // Conjugating then negating p gives (-w, x, y, z), which differs from p because w is not zero
  // for a 30-degree turn.
  qtn_conjugate(c);
  qtn_negate(c);
  EXPECT_FALSE(qtn_is_equal(c, p));
  // Conjugating in place (source and target the same) and negating again gives (w, x, y, z), p
  // itself.
  qtn_copy_conjugate(c, c);
  qtn_negate(c);
  EXPECT_TRUE(qtn_is_equal(c, p));
}

TEST(quaternion, PrintAndUnset) {
  qtn q;
  // qtn_init marks the components unset with DBL_MAX.
  qtn_init(q);
  EXPECT_EQ(q[2], DBL_MAX);
  qtn_by_num(q, 1, 2, 3, 4);
  FILE* fp = test::open_tmpfile();
  qtn_print(q, "q", fp);
  qtn_print(q, "q", nullptr);
  // After the name and a tab, each component is right-aligned in 16 columns with six decimals; the
  // file holds one line only, so the call with nullptr added nothing to it.
  EXPECT_EQ(test::read_stream(fp), "q\t[        1.000000         2.000000         3.000000         4.000000 ]\n");
  std::fclose(fp);
}

}  // namespace vask
