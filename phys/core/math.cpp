// The larger rotation routines of the maths header: rotation vectors, quaternion conversion,
// angle matrices and re-orthonormalising.
#include "core/math.h"

namespace {

// Below this angle (radians) a rotation vector is taken as no rotation.
constexpr float MIN_ROTATION_ANGLE = 1e-5f;

}  // namespace

void Matrix3::Orthonormalize(Matrix3& m) {
  Vector3D x_axis = m.row[0];
  Vector3D y_axis;
  Vector3D z_axis = m.row[2];
  Vector3D::Cross(y_axis, z_axis, x_axis);
  x_axis.Normalize();
  y_axis.Normalize();
  Vector3D::Cross(z_axis, x_axis, y_axis);
  m.row[0] = x_axis;
  m.row[1] = y_axis;
  m.row[2] = z_axis;
}

void Matrix3::FromRotationVector(Matrix3& m, const Vector3D& rotation_vector) {
  const float angle = Vector3D::Length(rotation_vector);
  if (!(angle > MIN_ROTATION_ANGLE)) {  // also catches NaN
    SetIdentity(m);
    return;
  }
  Vector3D u;
  Vector3D::Scale(u, rotation_vector, 1.0f / angle);
  const float s = Sin(angle);
  const float c = Cos(angle);
  const float h = 1.0f - c;
  // Each row is the corresponding world axis turned by the angle about u.
  m.row[0].Set(h * u.x * u.x + c, h * u.x * u.y + s * u.z, h * u.x * u.z - s * u.y);
  m.row[1].Set(h * u.x * u.y - s * u.z, h * u.y * u.y + c, h * u.y * u.z + s * u.x);
  m.row[2].Set(h * u.x * u.z + s * u.y, h * u.y * u.z - s * u.x, h * u.z * u.z + c);
}

void Matrix3::SetRotationX(Matrix3& m, float a) {
  const float c = Cos(a);
  const float s = Sin(a);
  m.row[0].Set(1.0f, 0.0f, 0.0f);
  m.row[1].Set(0.0f, c, s);
  m.row[2].Set(0.0f, -s, c);
}

void Matrix3::SetRotationY(Matrix3& m, float a) {
  const float c = Cos(a);
  const float s = Sin(a);
  m.row[0].Set(c, 0.0f, -s);
  m.row[1].Set(0.0f, 1.0f, 0.0f);
  m.row[2].Set(s, 0.0f, c);
}

void Matrix3::SetRotationZ(Matrix3& m, float a) {
  const float c = Cos(a);
  const float s = Sin(a);
  m.row[0].Set(c, s, 0.0f);
  m.row[1].Set(-s, c, 0.0f);
  m.row[2].Set(0.0f, 0.0f, 1.0f);
}

void QuaternionFromMatrix(Quaternion& q, const Matrix3& m) {
  const float trace = m.row[0].x + m.row[1].y + m.row[2].z;
  if (trace > 0.0f) {
    const float r = Sqrt(trace + 1.0f);
    const float f = 0.5f / r;
    q.w = r * 0.5f;
    q.x = (m.row[1].z - m.row[2].y) * f;
    q.y = (m.row[2].x - m.row[0].z) * f;
    q.z = (m.row[0].y - m.row[1].x) * f;
    return;
  }
  // Start from the largest diagonal element, so that r stays well away from zero.
  int i = 0;
  if (m.row[0].x < m.row[1].y) i = 1;
  if (m.row[2].z > m.row[i][i]) i = 2;
  const int j = (i + 1) % 3;
  const int k = (j + 1) % 3;
  const float r = Sqrt(m.row[i][i] - (m.row[j][j] + m.row[k][k]) + 1.0f);
  const float f = 0.5f / r;
  q[i] = r * 0.5f;
  q.w = (m.row[j][k] - m.row[k][j]) * f;
  q[j] = (m.row[i][j] + m.row[j][i]) * f;
  q[k] = (m.row[i][k] + m.row[k][i]) * f;
}

void MatrixFromQuaternion(Matrix3& m, const Quaternion& q) {
  const float x2 = 2.0f * q.x;
  const float y2 = 2.0f * q.y;
  const float z2 = 2.0f * q.z;
  m.row[0].Set(1.0f - (q.y * y2 + q.z * z2), q.x * y2 + q.w * z2, q.x * z2 - q.w * y2);
  m.row[1].Set(q.x * y2 - q.w * z2, 1.0f - (q.x * x2 + q.z * z2), q.y * z2 + q.w * x2);
  m.row[2].Set(q.x * z2 + q.w * y2, q.y * z2 - q.w * x2, 1.0f - (q.x * x2 + q.y * y2));
}

void RotationVectorFromQuaternion(Vector3D& out, const Quaternion& q) {
  const float half_angle = ArcCos(q.w);
  const float s = Sin(half_angle);
  if (Abs(s) > ZERO_TOLERANCE) {
    Vector3D::Scale(out, Vector3D(q.x, q.y, q.z), 2.0f * half_angle / s);
  } else {
    out = ZERO_VECTOR;
  }
}

void RotationVectorFromMatrix(Vector3D& out, const Matrix3& m) {
  Quaternion q;
  QuaternionFromMatrix(q, m);
  RotationVectorFromQuaternion(out, q);
}

void MatrixFromAngles(Matrix3& m, const Vector3D& angles) {
  Matrix3 about_z;
  Matrix3 about_x;
  Matrix3 about_y;
  Matrix3::SetRotationZ(about_z, angles.z);
  Matrix3::SetRotationX(about_x, angles.x);
  Matrix3::SetRotationY(about_y, angles.y);
  Matrix3 zx;
  Matrix3::Multiply(zx, about_z, about_x);
  Matrix3::Multiply(m, zx, about_y);
}

void RotateFrameByAngles(Matrix3& m, const Vector3D& angles) {
  Matrix3 turn;
  MatrixFromAngles(turn, angles);
  Matrix3::Multiply(m, turn, m);
}
