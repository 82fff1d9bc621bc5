// The library's geometric vocabulary: vectors, 3x3 rotations, frames, quaternions, the unit
// factors of the value files, and the axis and sign conventions everyone follows. Plain value
// types and pure functions, no state; every module includes it.
#pragma once

#include <cstddef>
#include <type_traits>

#include "host/abi/phys_abi.h"
#include "core/util.h"

// ---- Conventions --------------------------------------------------------------------------
// World: y points up; the ground plane is x, z. A Vec2 is a ground-plane point or direction
// with Vec2.x = world x and Vec2.y = world z.
// Matrix3: row 0, 1 and 2 are the rotated object's local X, Y and Z axes in world coordinates.
//   local -> world:  x*row0 + y*row1 + z*row2      (Matrix3::LocalToWorld)
//   world -> local:  (v.row0, v.row1, v.row2)      (Matrix3::ToLocal)
// For a car, row 2 is forward (forward speed = row2 . velocity), row 1 is up, row 0 is the
// remaining axis, so that the rows form a right-handed set (row0 x row1 = row2).
// Rotations follow the right-hand rule about their axis; a rotation vector's direction is the
// axis and its length the angle in radians. Matrix3::Multiply(out, a, b) expresses a's rows
// through b's axes, so a * b applies a within the frame b.
// Quaternion (x, y, z, w), w the scalar part: the rotation that carries the world axes onto
// the rows of the matrix it was made from.
// Units: SI inside (m, s, kg, N, N*m, rad, K); a value read in another unit is converted
// where it is read, with the factors below.

// ---- Unit factors -------------------------------------------------------------------------
// The factors the whole library converts with; several differ slightly from exact SI values
// and must be used as they are, so that results match everywhere.
constexpr float METRES_PER_INCH = 0.0254f;                      // in -> m
constexpr float METRES_PER_FOOT = 0.305f;                       // ft -> m
constexpr float KG_PER_POUND = 0.4545f;                         // lb -> kg
constexpr float NEWTONS_PER_POUND_FORCE = 4.45f;                // lbf -> N
constexpr float NEWTON_METRES_PER_POUND_FOOT = 1.3515152f;      // lb*ft (torque) -> N*m
constexpr float METRES2_PER_FOOT2 = 0.09302501f;                // ft^2 -> m^2
constexpr float KG_M2_PER_POUND_FOOT2 = KG_PER_POUND * METRES2_PER_FOOT2;  // lb*ft^2 -> kg*m^2
constexpr float LITRES_PER_GALLON = 3.79f;                      // gal -> l
constexpr float FUEL_KG_PER_LITRE = 0.59960425f;                // l of fuel -> kg
constexpr float METRES_PER_MILE = 1610.4f;                      // mile -> m
constexpr float RAD_PER_SEC_PER_RPM = 0.10471976f;              // rpm -> rad/s
constexpr float RADIANS_PER_DEGREE = 0.017453292f;              // deg -> rad
constexpr float RADIANS_PER_DEGREE_SETUP = 0.0174f;             // deg -> rad, a few set-up reads
constexpr float METRES_PER_SEC_PER_MPH = 0.44444445f;           // mph -> m/s (4/9)

inline float DegToRad(float degrees) { return degrees * RADIANS_PER_DEGREE; }

// Temperatures use 272 as the kelvin offset; every conversion in the system goes through
// these two, each computed in the order written in single precision.
constexpr float KELVIN_AT_ZERO_CELSIUS = 272.0f;
inline float FahrenheitToKelvin(float fahrenheit) {
  return (fahrenheit - 32.0f) * 5.0f / 9.0f + KELVIN_AT_ZERO_CELSIUS;
}
inline float KelvinToFahrenheit(float kelvin) {
  return (kelvin - KELVIN_AT_ZERO_CELSIUS) * 9.0f / 5.0f + 32.0f;
}

inline float MulAdd2(float a, float b, float c, float d) { return a * b + c * d; }
inline float MulAdd3(float a, float b, float c, float d, float e, float f) {
  return a * b + c * d + e * f;
}

// ---- Vector3D -----------------------------------------------------------------------------
// Outputs come first; any output may also be one of the inputs.
struct Vector3D {
  float x, y, z;

  Vector3D() = default;  // leaves the components unset
  constexpr Vector3D(float x_value, float y_value, float z_value)
      : x(x_value), y(y_value), z(z_value) {}

  void Set(float x_value, float y_value, float z_value) {
    x = x_value;
    y = y_value;
    z = z_value;
  }
  // Component by index 0, 1, 2.
  float& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
  float operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }

  static void Copy(Vector3D& dst, const Vector3D& src) { dst = src; }
  static void Add(Vector3D& out, const Vector3D& a, const Vector3D& b) {
    out.Set(a.x + b.x, a.y + b.y, a.z + b.z);
  }
  static void Sub(Vector3D& out, const Vector3D& a, const Vector3D& b) {
    out.Set(a.x - b.x, a.y - b.y, a.z - b.z);
  }
  static Vector3D& Scale(Vector3D& out, const Vector3D& a, float s) {
    out.Set(a.x * s, a.y * s, a.z * s);
    return out;
  }
  // a + b*s
  static void AddScaled(Vector3D& out, const Vector3D& a, const Vector3D& b, float s) {
    out.Set(a.x + b.x * s, a.y + b.y * s, a.z + b.z * s);
  }
  static void Lerp(Vector3D& out, const Vector3D& a, const Vector3D& b, float t) {
    out.Set(::Lerp(a.x, b.x, t), ::Lerp(a.y, b.y, t), ::Lerp(a.z, b.z, t));
  }
  static float Dot(const Vector3D& a, const Vector3D& b) {
    return MulAdd3(a.x, b.x, a.y, b.y, a.z, b.z);
  }
  static float Length(const Vector3D& v) { return Sqrt(Dot(v, v)); }
  // No test for zero: a zero vector gives infinity.
  static float InvLength(const Vector3D& v) { return DivideBySqrt(1.0f, Dot(v, v)); }
  static void Cross(Vector3D& out, const Vector3D& a, const Vector3D& b) {
    const float cx = a.y * b.z - a.z * b.y;
    const float cy = a.z * b.x - a.x * b.z;
    const float cz = a.x * b.y - a.y * b.x;
    out.Set(cx, cy, cz);
  }
  // Scales to unit length and returns the vector. A zero vector becomes NaN: callers that may
  // hold one use SetLength or test first. file and line name the caller for diagnostics.
  Vector3D& Normalize(const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    (void)file;
    (void)line;
    return Scale(*this, *this, InvLength(*this));
  }
  // Scales v to length len; a vector whose length IS_ZERO is left unchanged.
  static void SetLength(Vector3D& v, float len) {
    const float l = Length(v);
    if (IS_ZERO(l)) return;
    Scale(v, v, len / l);
  }
};

inline bool IsReal(const Vector3D& v) { return IsReal(v.x) && IsReal(v.y) && IsReal(v.z); }

inline constexpr Vector3D ZERO_VECTOR{0.0f, 0.0f, 0.0f};

inline float VectorLengthSqr(const Vector3D& v) { return Vector3D::Dot(v, v); }
inline float DistanceSqrBetween(const Vector3D& a, const Vector3D& b) {
  Vector3D d;
  Vector3D::Sub(d, a, b);
  return VectorLengthSqr(d);
}
inline float DistanceBetween(const Vector3D& a, const Vector3D& b) {
  Vector3D d;
  Vector3D::Sub(d, a, b);
  return Vector3D::Length(d);
}

// ---- Vec2 ---------------------------------------------------------------------------------
// A ground-plane point or direction: x = world x, y = world z.
struct Vec2 {
  float x, y;

  Vec2() = default;  // leaves both components unset
  constexpr Vec2(float x_value, float y_value) : x(x_value), y(y_value) {}
  void Set(float x_value, float y_value) {
    x = x_value;
    y = y_value;
  }
};

inline void Vec2Sub(Vec2& out, const Vec2& a, const Vec2& b) { out.Set(a.x - b.x, a.y - b.y); }
inline void Vec2AddScaled(Vec2& out, const Vec2& a, const Vec2& b, float s) {
  out.Set(a.x + b.x * s, a.y + b.y * s);
}
inline void Vec2Scale(Vec2& out, const Vec2& a, float s) { out.Set(a.x * s, a.y * s); }
inline void Vec2Lerp(Vec2& out, const Vec2& a, const Vec2& b, float t) {
  out.Set(Lerp(a.x, b.x, t), Lerp(a.y, b.y, t));
}
inline float Vec2Dot(const Vec2& a, const Vec2& b) { return MulAdd2(a.x, b.x, a.y, b.y); }
// a.y*b.x - a.x*b.y: its sign tells on which side of a the direction b lies.
inline float Vec2Cross(const Vec2& a, const Vec2& b) { return MulAdd2(a.y, b.x, -a.x, b.y); }
inline float Vec2LengthSqr(const Vec2& v) { return Vec2Dot(v, v); }
inline float Vec2Length(const Vec2& v) { return Sqrt(Vec2Dot(v, v)); }
inline float Vec2InvLength(const Vec2& v) { return DivideBySqrt(1.0f, Vec2Dot(v, v)); }
// Scales to unit length and returns the vector; a zero vector becomes NaN.
inline Vec2& Vec2Normalize(Vec2& v, const char* file = __builtin_FILE(),
                           int line = __builtin_LINE()) {
  (void)file;
  (void)line;
  Vec2Scale(v, v, Vec2InvLength(v));
  return v;
}
// (x, y) -> (y, -x)
inline void Vec2Perp(Vec2& out, const Vec2& v) { out.Set(v.y, -v.x); }
inline void Vec2PerpInPlace(Vec2& v) { Vec2Perp(v, v); }
inline void Rotate2D(Vec2& v, float angle) {
  const float c = Cos(angle);
  const float s = Sin(angle);
  v.Set(v.x * c - v.y * s, v.x * s + v.y * c);
}

inline void Vector3DFromVec2(Vector3D& out, const Vec2& v) { out.Set(v.x, 0.0f, v.y); }
inline void Vec2FromVector3D(Vec2& out, const Vector3D& v) { out.Set(v.x, v.z); }

// ---- Matrix3 ------------------------------------------------------------------------------
// Rows are the local axes in world coordinates (see Conventions). Outputs may be inputs.
struct Matrix3 {
  Vector3D row[3];

  Matrix3() = default;  // leaves the nine values unset

  static void Copy(Matrix3& dst, const Matrix3& src) { dst = src; }
  static void SetIdentity(Matrix3& m) {
    m.row[0].Set(1.0f, 0.0f, 0.0f);
    m.row[1].Set(0.0f, 1.0f, 0.0f);
    m.row[2].Set(0.0f, 0.0f, 1.0f);
  }
  // v.x*row0 + v.y*row1 + v.z*row2
  static void LocalToWorld(Vector3D& out, const Vector3D& v, const Matrix3& m) {
    const Vector3D& r0 = m.row[0];
    const Vector3D& r1 = m.row[1];
    const Vector3D& r2 = m.row[2];
    out.Set(MulAdd3(v.x, r0.x, v.y, r1.x, v.z, r2.x), MulAdd3(v.x, r0.y, v.y, r1.y, v.z, r2.y),
            MulAdd3(v.x, r0.z, v.y, r1.z, v.z, r2.z));
  }
  // (v.row0, v.row1, v.row2)
  static void ToLocal(Vector3D& out, const Vector3D& v, const Matrix3& m) {
    out.Set(Vector3D::Dot(v, m.row[0]), Vector3D::Dot(v, m.row[1]), Vector3D::Dot(v, m.row[2]));
  }
  // out[i][j] = sum over k of a[i][k]*b[k][j]
  static void Multiply(Matrix3& out, const Matrix3& a, const Matrix3& b) {
    Matrix3 product;
    for (int i = 0; i < 3; ++i) LocalToWorld(product.row[i], a.row[i], b);
    out = product;
  }
  // Keeps row 0's direction, makes row 1 the unit vector perpendicular to the old rows 2 and
  // 0, and rebuilds row 2 from the new rows 0 and 1.
  static void Orthonormalize(Matrix3& m);
  // Identity when |v| is not above 1e-5 (or is NaN).
  static void FromRotationVector(Matrix3& m, const Vector3D& rotation_vector);
  // Right-hand rotations about one world axis; equal to FromRotationVector of that axis * a.
  static void SetRotationX(Matrix3& m, float a);
  static void SetRotationY(Matrix3& m, float a);
  static void SetRotationZ(Matrix3& m, float a);
};

// ---- Frame --------------------------------------------------------------------------------
// A rotation plus an origin: a pose in the world, or one frame placed within another.
struct Frame {
  Matrix3 rotation;
  Vector3D origin;  // m

  Frame() = default;  // leaves the twelve values unset

  static void Copy(Frame& dst, const Frame& src) { dst = src; }
  static void SetIdentity(Frame& f) {
    Matrix3::SetIdentity(f.rotation);
    f.origin = ZERO_VECTOR;
  }
  // A local point to world: LocalToWorld(p, rotation) + origin.
  static void TransformPoint(Vector3D& out, const Vector3D& p, const Frame& f) {
    Vector3D rotated;
    Matrix3::LocalToWorld(rotated, p, f.rotation);
    Vector3D::Add(out, rotated, f.origin);
  }
  // A world point to local: ToLocal(p - origin, rotation).
  static void PointToLocal(Vector3D& out, const Vector3D& p, const Frame& f) {
    Vector3D offset;
    Vector3D::Sub(offset, p, f.origin);
    Matrix3::ToLocal(out, offset, f.rotation);
  }
  // A world direction to local (no translation).
  static void VectorToLocal(Vector3D& out, const Vector3D& v, const Frame& f) {
    Matrix3::ToLocal(out, v, f.rotation);
  }
  // Moves the origin by an offset given in the frame's own axes.
  static void TranslateLocal(Frame& f, const Vector3D& offset) {
    Vector3D shift;
    Matrix3::LocalToWorld(shift, offset, f.rotation);
    Vector3D::Add(f.origin, f.origin, shift);
  }
  // The local frame placed within the parent: origin = parent's transform of the local
  // origin, rotation = local rotation * parent rotation. out may be local or parent.
  static void PlaceIn(Frame& out, const Frame& local, const Frame& parent) {
    Frame placed;
    TransformPoint(placed.origin, local.origin, parent);
    Matrix3::Multiply(placed.rotation, local.rotation, parent.rotation);
    out = placed;
  }
};

// ---- Quaternion ---------------------------------------------------------------------------
struct Quaternion {
  float x, y, z, w;  // w the scalar part

  Quaternion() = default;
  constexpr Quaternion(float x_value, float y_value, float z_value, float w_value)
      : x(x_value), y(y_value), z(z_value), w(w_value) {}
  // Vector part by index 0, 1, 2.
  float& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
  float operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
};

// Inverse to each other for unit quaternions; a non-unit quaternion gives a matrix that is
// no rotation.
void QuaternionFromMatrix(Quaternion& q, const Matrix3& m);
void MatrixFromQuaternion(Matrix3& m, const Quaternion& q);
// Axis * angle; (0, 0, 0) when the angle's sine IS_ZERO.
void RotationVectorFromQuaternion(Vector3D& out, const Quaternion& q);
void RotationVectorFromMatrix(Vector3D& out, const Matrix3& m);

// RotZ(angles.z) * RotX(angles.x) * RotY(angles.y), angles in radians.
void MatrixFromAngles(Matrix3& m, const Vector3D& angles);
// m becomes MatrixFromAngles(angles) * m.
void RotateFrameByAngles(Matrix3& m, const Vector3D& angles);
inline void RotateFrameByAngles(Frame& f, const Vector3D& angles) {
  RotateFrameByAngles(f.rotation, angles);
}

// ---- Layout shared with the host ----------------------------------------------------------
// The bridges hand these types to the host as PhysVec3, PhysVec2 and PhysFrame.
static_assert(std::is_trivially_copyable_v<Vector3D> && std::is_standard_layout_v<Vector3D>);
static_assert(std::is_trivially_copyable_v<Frame> && std::is_standard_layout_v<Frame>);
static_assert(sizeof(Vector3D) == sizeof(PhysVec3) && sizeof(Vector3D) == 12);
static_assert(offsetof(Vector3D, x) == offsetof(PhysVec3, x));
static_assert(offsetof(Vector3D, y) == offsetof(PhysVec3, y));
static_assert(offsetof(Vector3D, z) == offsetof(PhysVec3, z));
static_assert(sizeof(Vec2) == sizeof(PhysVec2));
static_assert(offsetof(Vec2, x) == offsetof(PhysVec2, x));
static_assert(offsetof(Vec2, y) == offsetof(PhysVec2, z));
static_assert(sizeof(Matrix3) == 36);
static_assert(sizeof(Frame) == sizeof(PhysFrame) && sizeof(Frame) == 48);
static_assert(offsetof(Frame, rotation) == offsetof(PhysFrame, m));
static_assert(offsetof(Frame, origin) == offsetof(PhysFrame, origin));
static_assert(sizeof(Quaternion) == 16);

inline PhysVec3* AsPhysVec3(Vector3D* v) { return reinterpret_cast<PhysVec3*>(v); }
inline const PhysVec3* AsPhysVec3(const Vector3D* v) { return reinterpret_cast<const PhysVec3*>(v); }
inline Vector3D* AsVector3D(PhysVec3* v) { return reinterpret_cast<Vector3D*>(v); }
inline const Vector3D* AsVector3D(const PhysVec3* v) { return reinterpret_cast<const Vector3D*>(v); }
inline PhysVec2* AsPhysVec2(Vec2* v) { return reinterpret_cast<PhysVec2*>(v); }
inline Vec2* AsVec2(PhysVec2* v) { return reinterpret_cast<Vec2*>(v); }
inline PhysFrame* AsPhysFrame(Frame* f) { return reinterpret_cast<PhysFrame*>(f); }
inline const PhysFrame* AsPhysFrame(const Frame* f) { return reinterpret_cast<const PhysFrame*>(f); }
inline Frame* AsFrame(PhysFrame* f) { return reinterpret_cast<Frame*>(f); }
inline const Frame* AsFrame(const PhysFrame* f) { return reinterpret_cast<const Frame*>(f); }
