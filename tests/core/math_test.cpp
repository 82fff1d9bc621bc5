// Scalar helpers, checked conversions, vectors, matrices, frames and quaternions.
#include "core/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "support/unit_log.h"

namespace {

constexpr float PI = 3.14159265f;
const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

Matrix3 Rows(Vector3D r0, Vector3D r1, Vector3D r2) {
  Matrix3 m;
  m.row[0] = r0;
  m.row[1] = r1;
  m.row[2] = r2;
  return m;
}

void ExpectNear(const Vector3D& actual, const Vector3D& expected, float tolerance = 1e-6f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

void ExpectNear(const Matrix3& actual, const Matrix3& expected, float tolerance = 1e-6f) {
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(testing::Message() << "row " << i);
    ExpectNear(actual.row[i], expected.row[i], tolerance);
  }
}

void ExpectOrthonormal(const Matrix3& m, float tolerance = 1e-6f) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      EXPECT_NEAR(Vector3D::Dot(m.row[i], m.row[j]), i == j ? 1.0f : 0.0f, tolerance) << i << j;
    }
  }
  Vector3D cross;
  Vector3D::Cross(cross, m.row[0], m.row[1]);
  ExpectNear(cross, m.row[2], tolerance);  // right-handed
}

Matrix3 Identity() {
  Matrix3 m;
  Matrix3::SetIdentity(m);
  return m;
}

// ---- Scalars ------------------------------------------------------------------------------

TEST(MathScalar, ClampTakesMinForNaNAndHonoursEqualBounds) {
  EXPECT_EQ(Clamp(NaN, 0.0f, 1.0f), 0.0f);
  EXPECT_EQ(Clamp(5.0f, 1.0f, 1.0f), 1.0f);
  EXPECT_EQ(Clamp(-3.0f, -1.0f, 2.0f), -1.0f);
  EXPECT_EQ(Clamp(INF, -1.0f, 2.0f), 2.0f);
  EXPECT_EQ(Clamp(7, 1, 5), 5);
  EXPECT_EQ(Clamp(-7, 1, 5), 1);
  EXPECT_EQ(IntClamp(3, 1, 5), 3);
}

TEST(MathScalar, ClampWithReversedBoundsIsFatal) {
  EXPECT_FATAL(Clamp(0.0f, 2.0f, 1.0f), "\"min <= max\"");
  EXPECT_FATAL(Clamp(0, 2, 1), "\"min <= max\"");
  EXPECT_FATAL(IntClamp(0, 2, 1), "/util\\)(.|\\s)*\"min <= max\"");
}

TEST(MathScalar, RemapOverAnEmptyRangeSplitsAtTheRangeValue) {
  struct Case { float x, expected; };
  for (Case c : {Case{2.5f, 20.0f}, Case{100.0f, 20.0f}, Case{2.0f, 10.0f}, Case{1.0f, 10.0f}}) {
    EXPECT_EQ(Remap(2.0f, 2.0f, 10.0f, 20.0f, c.x), c.expected) << c.x;
  }
  // Ordinary and reversed input ranges, clamped at both ends.
  EXPECT_EQ(Remap(0.0f, 10.0f, 100.0f, 200.0f, 5.0f), 150.0f);
  EXPECT_EQ(Remap(0.0f, 10.0f, 100.0f, 200.0f, -5.0f), 100.0f);
  EXPECT_EQ(Remap(10.0f, 0.0f, 100.0f, 200.0f, 2.0f), 180.0f);
  EXPECT_EQ(LerpRemap(100.0f, 200.0f, 0.0f, 10.0f, 20.0f), 200.0f);
  EXPECT_EQ(Lerp(1.0f, 3.0f, 2.0f), 5.0f);  // not clamped
  EXPECT_EQ(LerpClamped(1.0f, 3.0f, 2.0f), 3.0f);
}

TEST(MathScalar, LerpFloatsDoesFourValuesInPlace) {
  float a[4] = {0, 1, 2, 3};
  const float b[4] = {4, 5, 6, 7};
  LerpFloats(a, a, b, 0.5f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a[i], 2.0f + i);
}

TEST(MathScalar, SmoothStepSignAndRounding) {
  struct Case { float x, expected; };
  for (Case c : {Case{0.5f, 0.5f}, Case{-0.5f, -0.5f}, Case{3.0f, 1.0f}, Case{-3.0f, -1.0f},
                 Case{0.0f, 0.0f}, Case{1.0f, 1.0f}, Case{0.25f, 0.15625f}}) {
    EXPECT_EQ(SignedSmoothStep(c.x), c.expected) << c.x;
  }
  EXPECT_EQ(SignOf(0.0f), -1.0f);
  EXPECT_EQ(SignOf(-0.0f), -1.0f);
  EXPECT_EQ(SignOf(1e-30f), 1.0f);
  EXPECT_EQ(SignOf(NaN), -1.0f);

  struct RoundCase { float x; int expected; };
  for (RoundCase c : {RoundCase{2.5f, 3}, RoundCase{2.49f, 2}, RoundCase{-1.7f, -1},
                      RoundCase{-0.5f, 0}, RoundCase{-1.5f, -1}, RoundCase{0.0f, 0}}) {
    EXPECT_EQ(RoundToInt(c.x), c.expected) << c.x;
  }
}

TEST(MathScalar, ZeroAndFiniteTestsUseTheirTolerances) {
  EXPECT_TRUE(IS_ZERO(1.1920929e-7f));
  EXPECT_TRUE(IS_ZERO(-1.1920929e-7f));
  EXPECT_FALSE(IS_ZERO(1.2e-7f));
  EXPECT_FALSE(IS_ZERO(NaN));
  EXPECT_TRUE(IsNearZeroLoose(1.1920929e-6f));
  EXPECT_FALSE(IsNearZeroLoose(1.2e-6f));
  EXPECT_TRUE(IsReal(3.0f));
  EXPECT_FALSE(IsReal(NaN));
  EXPECT_FALSE(IsReal(INF));
  EXPECT_FALSE(IsReal(-INF));
  EXPECT_FALSE(IsReal(UnsetFloat()));
}

TEST(MathScalar, UnsetFloatIsTheSignallingNaNPattern) {
  const float unset = UnsetFloat();
  EXPECT_EQ(std::bit_cast<uint32_t>(unset), 0x7FBFFFFFu);
  EXPECT_TRUE(std::isnan(unset));
  EXPECT_TRUE(IsUnsetFloat(unset));
  // Copies keep the pattern; a quiet NaN is not the marker.
  volatile float stored = unset;
  EXPECT_TRUE(IsUnsetFloat(stored));
  EXPECT_FALSE(IsUnsetFloat(NaN));
  EXPECT_FALSE(IsUnsetFloat(0.0f));
}

TEST(MathScalar, PowersOfTwoAndPadding) {
  EXPECT_TRUE(IsPowerOf2(0));
  EXPECT_TRUE(IsPowerOf2(1));
  EXPECT_TRUE(IsPowerOf2(uint64_t{1} << 63));
  EXPECT_FALSE(IsPowerOf2(12));
  struct Case { uint64_t a, pad, expected; };
  for (Case c : {Case{13, 8, 16}, Case{16, 8, 16}, Case{0, 8, 0}, Case{1, 1, 1}, Case{17, 16, 32}}) {
    EXPECT_EQ(PadTo(c.a, c.pad), c.expected) << c.a << " " << c.pad;
  }
  EXPECT_FATAL(PadTo(13, 0), "\"pad_to > 0\"");
  EXPECT_FATAL(PadTo(13, 12), "\"IsPowerOf2\\(pad_to\\)\"");
}

TEST(MathScalar, QuantizeSaturatesAndRoundsToNearest) {
  struct Case { float x; int expected; };
  for (Case c : {Case{-1.2f, 0}, Case{-5.0f, 0}, Case{0.0f, 128}, Case{1.2f, 255}, Case{9.0f, 255},
                 Case{NaN, 0}}) {
    EXPECT_EQ(QuantizeU8(c.x, -1.2f, 1.2f), c.expected) << c.x;
  }
  EXPECT_EQ(QuantizeU16(0.0f, -1.0f, 1.0f), 32768);
  EXPECT_EQ(QuantizeU16(1.0f, -1.0f, 1.0f), 65535);
  EXPECT_EQ(QuantizeU16(-2.0f, -1.0f, 1.0f), 0);
}

TEST(MathScalar, TemperaturesUseThe272Scale) {
  EXPECT_EQ(FahrenheitToKelvin(32.0f), 272.0f);
  EXPECT_EQ(FahrenheitToKelvin(68.0f), 292.0f);
  EXPECT_EQ(FahrenheitToKelvin(240.0f), 387.55554f);
  EXPECT_EQ(FahrenheitToKelvin(100.0f), 309.77777f);
  EXPECT_EQ(KelvinToFahrenheit(FahrenheitToKelvin(68.0f)), 68.0f);
  EXPECT_EQ(KelvinToFahrenheit(FahrenheitToKelvin(240.0f)), 239.99997f);
}

TEST(MathScalar, DegreesAndUnitFactors) {
  struct Case { float degrees, radians; };
  for (Case c : {Case{60.0f, 1.0471976f}, Case{82.5f, 1.4398966f}, Case{97.5f, 1.7016960f},
                 Case{45.0f, 0.7853982f}, Case{50.0f, 0.8726646f}}) {
    EXPECT_FLOAT_EQ(DegToRad(c.degrees), c.radians) << c.degrees;
  }
  EXPECT_EQ(DegToRad(1.0f), 0.017453292f);
  EXPECT_EQ(KG_M2_PER_POUND_FOOT2, 0.4545f * 0.09302501f);
}

// ---- Checked conversions ------------------------------------------------------------------

TEST(MathConversion, ValuesThatFitComeThroughUnchanged) {
  EXPECT_EQ(UnsignedCast<uint32_t>(int32_t{7}), 7u);
  EXPECT_EQ(UnsignedCast<uint64_t>(int32_t{0x7FFFFFFF}), 0x7FFFFFFFu);
  EXPECT_EQ(SizeFromInt(0), size_t{0});
  EXPECT_EQ(SignedCast(uint32_t{0x7FFFFFFF}), 0x7FFFFFFF);
  EXPECT_EQ(IntFromSize(size_t{123}), 123);
  EXPECT_EQ(NarrowUnsignedCast<uint32_t>(int64_t{0xFFFFFFFF}), 0xFFFFFFFFu);
  EXPECT_EQ(NarrowUnsignedCast<uint8_t>(255), 255);
  EXPECT_EQ(NarrowCast(int64_t{INT32_MIN}), INT32_MIN);
  EXPECT_EQ(NarrowCast(int64_t{INT32_MAX}), INT32_MAX);
  EXPECT_EQ(NarrowCast(int64_t{-1}), -1);
  EXPECT_EQ(ExactCast<short>(-32768), -32768);
  EXPECT_EQ(ExactCast<int32_t>(int64_t{-5}), -5);
  EXPECT_EQ(ExactCast<int64_t>(-5), -5);  // widening needs no test
}

TEST(MathConversion, LostBitsAreFatalWithTheCheckText) {
  EXPECT_FATAL(UnsignedCast<uint32_t>(-1), "\"s >= 0\"");
  EXPECT_FATAL(SizeFromInt(-1), "\"s >= 0\"");
  EXPECT_FATAL(SignedCast(uint32_t{0x80000000u}), "\"\\(s&mask\\) == 0\"");
  EXPECT_FATAL(SignedCast(uint64_t{1} << 40), "\"\\(s&mask\\) == 0\"");
  EXPECT_FATAL(IntFromSize(size_t{0x80000000u}), "\"\\(s&mask\\) == 0\"");
  EXPECT_FATAL(NarrowUnsignedCast<uint32_t>(int64_t{-1}), "\"s >= 0\"");
  EXPECT_FATAL(NarrowUnsignedCast<uint32_t>(int64_t{1} << 32), "\"\\(UT\\(s\\)&mask\\) == 0\"");
  EXPECT_FATAL(NarrowUnsignedCast<uint8_t>(256), "\"\\(UT\\(s\\)&mask\\) == 0\"");
  EXPECT_FATAL(NarrowCast(int64_t{INT32_MAX} + 1), "\"\\(t&mask\\) == 0\"");
  EXPECT_FATAL(NarrowCast(int64_t{INT32_MIN} - 1), "\"\\(\\(t&mask\\)\\) == mask\"");
  EXPECT_FATAL(ExactCast<short>(40000), "\"\\(\\(srcT\\)d\\) == v\"");
  EXPECT_FATAL(ExactCast<int32_t>(int64_t{1} << 33), "\"\\(\\(srcT\\)d\\) == v\"");
  // A change of sign survives the round trip but not the value comparison.
  EXPECT_FATAL(ExactCast<uint32_t>(-1), "\"\\(\\(srcT\\)d\\) == v\"");
  EXPECT_FATAL(ExactCast<int32_t>(uint32_t{0xFFFFFFFFu}), "\"\\(\\(srcT\\)d\\) == v\"");
}

TEST(MathMemory, MemZeroClearsOnlyItsBytes) {
  unsigned char bytes[5] = {1, 2, 3, 4, 5};
  MemZero(bytes + 1, 3);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[1] | bytes[2] | bytes[3], 0);
  EXPECT_EQ(bytes[4], 5);
}

// ---- Vectors ------------------------------------------------------------------------------

TEST(MathVector, OutputMayBeAnInput) {
  const Vector3D a(1, 2, 3);
  const Vector3D b(-4, 5, 0.5f);
  Vector3D separate;
  Vector3D::Cross(separate, a, b);
  ExpectNear(separate, Vector3D(2 * 0.5f - 3 * 5, 3 * -4 - 1 * 0.5f, 1 * 5 - 2 * -4), 0);
  Vector3D in_a = a;
  Vector3D::Cross(in_a, in_a, b);
  ExpectNear(in_a, separate, 0);
  Vector3D in_b = b;
  Vector3D::Cross(in_b, a, in_b);
  ExpectNear(in_b, separate, 0);

  Vector3D v = a;
  Vector3D::AddScaled(v, v, v, 2.0f);
  ExpectNear(v, Vector3D(3, 6, 9), 0);
  Vector3D::Lerp(v, v, ZERO_VECTOR, 0.5f);
  ExpectNear(v, Vector3D(1.5f, 3, 4.5f), 0);
  EXPECT_EQ(&Vector3D::Scale(v, a, 2.0f), &v);
}

TEST(MathVector, LengthsAndDistances) {
  const Vector3D v(3, 4, 12);
  EXPECT_EQ(VectorLengthSqr(v), 169.0f);
  EXPECT_EQ(Vector3D::Length(v), 13.0f);
  EXPECT_FLOAT_EQ(Vector3D::InvLength(v), 1.0f / 13.0f);
  EXPECT_EQ(DistanceBetween(Vector3D(1, 1, 1), Vector3D(4, 5, 13)), 13.0f);
  EXPECT_EQ(DistanceSqrBetween(Vector3D(1, 1, 1), Vector3D(4, 5, 13)), 169.0f);
  EXPECT_EQ(Vector3D::InvLength(ZERO_VECTOR), INF);

  Vector3D n = v;
  EXPECT_EQ(&n.Normalize(), &n);
  EXPECT_NEAR(Vector3D::Length(n), 1.0f, 1e-6f);
}

TEST(MathVector, SetLengthLeavesNearZeroVectorsAlone) {
  Vector3D zero = ZERO_VECTOR;
  Vector3D::SetLength(zero, 5.0f);
  ExpectNear(zero, ZERO_VECTOR, 0);
  Vector3D tiny(1e-7f, 0, 0);
  Vector3D::SetLength(tiny, 5.0f);
  EXPECT_EQ(tiny.x, 1e-7f);
  Vector3D v(0, 3, 4);
  Vector3D::SetLength(v, 10.0f);
  ExpectNear(v, Vector3D(0, 6, 8), 1e-5f);
}

TEST(MathVector, GroundPlaneVec2) {
  Vector3D lifted;
  Vector3DFromVec2(lifted, Vec2(2, 3));
  ExpectNear(lifted, Vector3D(2, 0, 3), 0);
  Vec2 flat;
  Vec2FromVector3D(flat, Vector3D(2, 9, 3));
  EXPECT_EQ(flat.x, 2);
  EXPECT_EQ(flat.y, 3);

  // b to the right of a (clockwise, seen from above with y = world z) gives a positive cross.
  EXPECT_EQ(Vec2Cross(Vec2(0, 1), Vec2(1, 0)), 1.0f);
  EXPECT_EQ(Vec2Cross(Vec2(0, 1), Vec2(-1, 0)), -1.0f);
  EXPECT_EQ(Vec2Dot(Vec2(1, 2), Vec2(3, 4)), 11.0f);
  EXPECT_EQ(Vec2Length(Vec2(3, 4)), 5.0f);

  Vec2 p(1, 2);
  Vec2PerpInPlace(p);
  EXPECT_EQ(p.x, 2);
  EXPECT_EQ(p.y, -1);
  Vec2 r(1, 0);
  Rotate2D(r, PI / 2);
  EXPECT_NEAR(r.x, 0, 1e-6f);
  EXPECT_NEAR(r.y, 1, 1e-6f);
  Vec2 n(3, 4);
  Vec2Normalize(n);
  EXPECT_NEAR(Vec2Length(n), 1.0f, 1e-6f);
}

// ---- Matrices and frames ------------------------------------------------------------------

TEST(MathMatrix, SingleAxisRotationsMatchTheRotationVector) {
  const float angles[] = {PI / 2, -0.7f, 2.5f};
  for (float a : angles) {
    SCOPED_TRACE(a);
    Matrix3 axis_matrix;
    Matrix3 from_vector;
    Matrix3::SetRotationX(axis_matrix, a);
    Matrix3::FromRotationVector(from_vector, Vector3D(a, 0, 0));
    ExpectNear(axis_matrix, from_vector);
    Matrix3::SetRotationY(axis_matrix, a);
    Matrix3::FromRotationVector(from_vector, Vector3D(0, a, 0));
    ExpectNear(axis_matrix, from_vector);
    Matrix3::SetRotationZ(axis_matrix, a);
    Matrix3::FromRotationVector(from_vector, Vector3D(0, 0, a));
    ExpectNear(axis_matrix, from_vector);
  }
}

TEST(MathMatrix, RotationVectorFollowsTheRightHandRule) {
  Matrix3 m;
  Matrix3::FromRotationVector(m, Vector3D(0, PI / 2, 0));
  ExpectNear(m, Rows({0, 0, -1}, {0, 1, 0}, {1, 0, 0}));
  // Below 1e-5 rad, and for NaN, no rotation.
  Matrix3::FromRotationVector(m, Vector3D(0, 0, 1e-6f));
  ExpectNear(m, Identity(), 0);
  Matrix3::FromRotationVector(m, Vector3D(NaN, 0, 0));
  ExpectNear(m, Identity(), 0);
  // Turning about (1,1,1) by 120 degrees cycles the axes.
  const float a = 2 * PI / 3 / std::sqrt(3.0f);
  Matrix3::FromRotationVector(m, Vector3D(a, a, a));
  ExpectNear(m, Rows({0, 1, 0}, {0, 0, 1}, {1, 0, 0}));
}

TEST(MathMatrix, TransformsAndProducts) {
  Frame f;
  Matrix3::SetRotationY(f.rotation, PI / 2);  // local z (forward) points along world x
  f.origin.Set(10, 0, 5);
  Vector3D world;
  Frame::TransformPoint(world, Vector3D(0, 1, 2), f);
  ExpectNear(world, Vector3D(12, 1, 5));
  Vector3D local;
  Frame::PointToLocal(local, world, f);
  ExpectNear(local, Vector3D(0, 1, 2));
  Frame::VectorToLocal(local, Vector3D(1, 0, 0), f);
  ExpectNear(local, Vector3D(0, 0, 1));

  // In place: the output is the input.
  Vector3D v(0, 1, 2);
  Matrix3::LocalToWorld(v, v, f.rotation);
  ExpectNear(v, Vector3D(2, 1, 0));
  Matrix3::ToLocal(v, v, f.rotation);
  ExpectNear(v, Vector3D(0, 1, 2));

  // a * b: a's rows expressed through b's axes; in place on either side.
  Matrix3 a;
  Matrix3 b;
  Matrix3::SetRotationX(a, 0.3f);
  Matrix3::SetRotationX(b, 0.4f);
  Matrix3 expected;
  Matrix3::SetRotationX(expected, 0.7f);
  Matrix3 product = a;
  Matrix3::Multiply(product, product, b);
  ExpectNear(product, expected);
  product = b;
  Matrix3::Multiply(product, a, product);
  ExpectNear(product, expected);
  Matrix3 general = Rows({1, 2, 3}, {4, 5, 6}, {7, 8, 10});
  Matrix3::Multiply(product, general, Identity());
  ExpectNear(product, general, 0);
  Matrix3::Multiply(general, general, general);
  ExpectNear(general, Rows({30, 36, 45}, {66, 81, 102}, {109, 134, 169}), 0);
}

TEST(MathMatrix, FramesPlaceAndTranslate) {
  Frame parent;
  Matrix3::SetRotationY(parent.rotation, PI / 2);
  parent.origin.Set(10, 0, 5);
  Frame local;
  Matrix3::SetRotationY(local.rotation, PI / 2);
  local.origin.Set(0, 0, 2);
  Frame placed;
  Frame::PlaceIn(placed, local, parent);
  ExpectNear(placed.origin, Vector3D(12, 0, 5));
  Matrix3 turned_twice;
  Matrix3::SetRotationY(turned_twice, PI);
  ExpectNear(placed.rotation, turned_twice);
  Frame::PlaceIn(local, local, parent);
  ExpectNear(local.origin, placed.origin, 0);
  ExpectNear(local.rotation, placed.rotation, 0);

  Frame::TranslateLocal(parent, Vector3D(0, 0, 1));  // one metre forward
  ExpectNear(parent.origin, Vector3D(11, 0, 5));
  Frame id;
  Frame::SetIdentity(id);
  ExpectNear(id.rotation, Identity(), 0);
  ExpectNear(id.origin, ZERO_VECTOR, 0);
}

TEST(MathMatrix, OrthonormalizeKeepsRowZeroAndRebuildsTheOthers) {
  Matrix3 m = Rows({2, 0.1f, 0}, {0.3f, 1.2f, 0.1f}, {0.05f, 0, 0.9f});
  const Vector3D old_row0 = m.row[0];
  const Vector3D old_row2 = m.row[2];
  Matrix3::Orthonormalize(m);
  ExpectOrthonormal(m);
  Vector3D direction = old_row0;
  direction.Normalize();
  ExpectNear(m.row[0], direction);
  EXPECT_NEAR(Vector3D::Dot(m.row[1], old_row2), 0, 1e-6f);
  Matrix3 id = Identity();
  Matrix3::Orthonormalize(id);
  ExpectNear(id, Identity(), 0);
}

TEST(MathMatrix, AnglesApplyYThenXThenZ) {
  const Vector3D angles(0.3f, -0.5f, 1.1f);
  Matrix3 m;
  MatrixFromAngles(m, angles);
  Matrix3 rz, rx, ry, zx, expected;
  Matrix3::SetRotationZ(rz, angles.z);
  Matrix3::SetRotationX(rx, angles.x);
  Matrix3::SetRotationY(ry, angles.y);
  Matrix3::Multiply(zx, rz, rx);
  Matrix3::Multiply(expected, zx, ry);
  ExpectNear(m, expected, 0);
  ExpectOrthonormal(m);

  Frame f;
  Matrix3::SetRotationX(f.rotation, 0.2f);
  f.origin.Set(1, 2, 3);
  Matrix3 before = f.rotation;
  RotateFrameByAngles(f, angles);
  Matrix3 turned;
  Matrix3::Multiply(turned, m, before);
  ExpectNear(f.rotation, turned, 0);
  ExpectNear(f.origin, Vector3D(1, 2, 3), 0);
}

// ---- Quaternions --------------------------------------------------------------------------

struct QuatCase {
  const char* name;
  Matrix3 m;
  Quaternion expected;
};

TEST(MathQuaternion, ConversionBranchesFromMatrix) {
  Matrix3 zero;
  zero.row[0] = zero.row[1] = zero.row[2] = ZERO_VECTOR;
  const QuatCase cases[] = {
      {"identity", Identity(), {0, 0, 0, 1}},
      {"180 about x", Rows({1, 0, 0}, {0, -1, 0}, {0, 0, -1}), {1, 0, 0, 0}},
      {"180 about y", Rows({-1, 0, 0}, {0, 1, 0}, {0, 0, -1}), {0, 1, 0, 0}},
      {"180 about z", Rows({-1, 0, 0}, {0, -1, 0}, {0, 0, 1}), {0, 0, 1, 0}},
      {"120 about (1,1,1)", Rows({0, 1, 0}, {0, 0, 1}, {1, 0, 0}), {0.5f, 0.5f, 0.5f, 0.5f}},
      // Trace exactly 0 goes to the diagonal branch: the first would give w = 0.5.
      {"zero matrix", zero, {0.5f, 0, 0, 0}},
  };
  for (const QuatCase& c : cases) {
    SCOPED_TRACE(c.name);
    Quaternion q;
    QuaternionFromMatrix(q, c.m);
    EXPECT_EQ(q.x, c.expected.x);
    EXPECT_EQ(q.y, c.expected.y);
    EXPECT_EQ(q.z, c.expected.z);
    EXPECT_EQ(q.w, c.expected.w);
  }
}

TEST(MathQuaternion, RoundTripsThroughTheMatrix) {
  // Rotation vectors chosen to reach every branch: small turns (positive trace) and turns
  // near 180 degrees about each axis (largest diagonal element x, y or z).
  const Vector3D rotations[] = {{0.1f, 0.2f, -0.3f}, {1.0f, -0.5f, 0.25f}, {3.0f, 0.1f, 0.2f},
                                {0.1f, 3.0f, -0.2f}, {-0.2f, 0.1f, 3.1f},  {2.0f, 2.0f, 1.0f}};
  for (const Vector3D& rv : rotations) {
    SCOPED_TRACE(testing::Message() << rv.x << " " << rv.y << " " << rv.z);
    Matrix3 m;
    Matrix3::FromRotationVector(m, rv);
    Quaternion q;
    QuaternionFromMatrix(q, m);
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
    Matrix3 back;
    MatrixFromQuaternion(back, q);
    ExpectNear(back, m, 2e-6f);
    Vector3D rv_back;
    RotationVectorFromMatrix(rv_back, m);
    Matrix3 again;
    Matrix3::FromRotationVector(again, rv_back);
    ExpectNear(again, m, 1e-5f);
  }
}

TEST(MathQuaternion, MatrixFromQuaternionCases) {
  const float h = std::sqrt(0.5f);
  struct Case { const char* name; Quaternion q; Matrix3 expected; };
  const Case cases[] = {
      {"identity", {0, 0, 0, 1}, Identity()},
      {"90 about y", {0, h, 0, h}, Rows({0, 0, -1}, {0, 1, 0}, {1, 0, 0})},
      {"180 about z", {0, 0, 1, 0}, Rows({-1, 0, 0}, {0, -1, 0}, {0, 0, 1})},
      // Not unit: the formula does not normalise, so the result is no rotation.
      {"half-length 180 about z", {0, 0, 0.5f, 0}, Rows({0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 1})},
      {"scalar only", {0, 0, 0, 2}, Identity()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Matrix3 m;
    MatrixFromQuaternion(m, c.q);
    ExpectNear(m, c.expected);
  }
}

TEST(MathQuaternion, RotationVectorFromQuaternion) {
  const float h = std::sqrt(0.5f);
  Vector3D out;
  RotationVectorFromQuaternion(out, Quaternion(0, h, 0, h));
  ExpectNear(out, Vector3D(0, PI / 2, 0));
  RotationVectorFromQuaternion(out, Quaternion(0, 0, 0, 1));
  ExpectNear(out, ZERO_VECTOR, 0);
  RotationVectorFromQuaternion(out, Quaternion(1, 0, 0, 0));
  ExpectNear(out, Vector3D(PI, 0, 0), 1e-6f);
}

TEST(MathLayout, HostRecordsShareTheLayout) {
  Frame f;
  Matrix3::SetRotationZ(f.rotation, 0.5f);
  f.origin.Set(1, 2, 3);
  const PhysFrame* p = AsPhysFrame(&f);
  EXPECT_EQ(p->m[1][0], f.rotation.row[1].x);
  EXPECT_EQ(p->m[0][1], f.rotation.row[0].y);
  EXPECT_EQ(p->origin.z, 3.0f);
  EXPECT_EQ(AsVector3D(&p->origin), &f.origin);
}

}  // namespace
