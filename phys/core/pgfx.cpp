#include "core/pgfx.h"

BRIDGE_DEFINE_TABLE(GFX)
BRIDGE_DEFINE_SLOT_INSTALLER(GFX, AddTriangle)
BRIDGE_DEFINE_SLOT_INSTALLER(GFX, AddSphere)
BRIDGE_DEFINE_SLOT_INSTALLER(GFX, Clear)

namespace {

// A basis direction counts as vertical when both horizontal components are below this.
constexpr float VERTICAL_TOLERANCE = 0.01f;
constexpr float PYRAMID_BASE_HALF_WIDTH = 0.5f;   // m
constexpr int BEAM_CORNERS = 8;

// One triangle of a shape: its colour and three indices into the shape's points.
struct ShapeTriangle {
  uint32_t colour;
  int a, b, c;
};

// Sends a shape's triangles under one register guard and one slot check.
void AddShapeTriangles(const Vector3D* points, const ShapeTriangle* triangles, int count) {
  BridgeCallGuard _xmmreg;
  (void)_xmmreg;
  BRIDGE_CHECK(GFX, AddTriangle);
  for (int i = 0; i < count; ++i) {
    const ShapeTriangle& t = triangles[i];
    GFXPreCall();
    BRIDGE_FPTR(GFX, AddTriangle)(t.colour, AsPhysVec3(&points[t.a]), AsPhysVec3(&points[t.b]),
                                  AsPhysVec3(&points[t.c]));
  }
}

// The basis of dir with rows 0 and 1 of the given length.
void BuildScaledBasis(const Vector3D& dir, float half_width, Matrix3& basis) {
  BuildBasisFromDirection(dir, basis);
  Vector3D::SetLength(basis.row[0], half_width);
  Vector3D::SetLength(basis.row[1], half_width);
}

}  // namespace

void GFXAddTriangle(uint32_t colour, const Vector3D& a, const Vector3D& b, const Vector3D& c) {
  BRIDGE_CALL(GFX, AddTriangle, colour, AsPhysVec3(&a), AsPhysVec3(&b), AsPhysVec3(&c));
}

void GFXAddSphere(uint32_t colour, const Vector3D& centre, float radius) {
  BRIDGE_CALL(GFX, AddSphere, colour, AsPhysVec3(&centre), radius);
}

void GFXClear() { BRIDGE_CALL(GFX, Clear); }

void PGFXBegin() {}
void PGFXEnd() {}

void BuildBasisFromDirection(const Vector3D& dir, Matrix3& basis) {
  Vector3D up(0.0f, 1.0f, 0.0f);
  if (Abs(dir.x) < VERTICAL_TOLERANCE && Abs(dir.z) < VERTICAL_TOLERANCE) up.Set(0.0f, 0.0f, 1.0f);
  // dir is read before row 2 is written, in case the caller passed a row of basis itself.
  const Vector3D forward = dir;
  Vector3D::Cross(basis.row[0], up, forward);
  Vector3D::Cross(basis.row[1], forward, basis.row[0]);
  basis.row[2] = forward;
}

void PGFXDrawPyramid(const Vector3D& top, const Vector3D& dir, float height, uint32_t colour) {
  Matrix3 basis;
  BuildScaledBasis(dir, PYRAMID_BASE_HALF_WIDTH, basis);
  Vector3D base_centre;
  Vector3D::AddScaled(base_centre, top, dir, -height);

  Vector3D points[5];
  points[0] = top;
  Vector3D::Add(points[1], base_centre, basis.row[0]);
  Vector3D::Add(points[2], base_centre, basis.row[1]);
  Vector3D::Sub(points[3], base_centre, basis.row[0]);
  Vector3D::Sub(points[4], base_centre, basis.row[1]);

  const ShapeTriangle faces[] = {
      {colour, 0, 1, 2}, {colour, 0, 2, 3}, {colour, 0, 3, 4},
      {colour, 0, 4, 1}, {colour, 1, 3, 2}, {colour, 1, 4, 3},
  };
  AddShapeTriangles(points, faces, 6);
}

void PGFXDrawBeam(const Vector3D& a, const Vector3D& b, float width, uint32_t colour) {
  PGFXDrawBeam2(a, b, width, colour, colour);
}

void PGFXDrawBeam2(const Vector3D& a, const Vector3D& b, float width, uint32_t colour_a,
                   uint32_t colour_b) {
  Vector3D dir;
  Vector3D::Sub(dir, b, a);
  Matrix3 basis;
  BuildScaledBasis(dir, width / 2.0f, basis);

  // Corner k (and k + 4 at b): row 0 taken + when bit 0 of k is set, row 1 + when bit 1 is.
  Vector3D corners[BEAM_CORNERS];
  for (int k = 0; k < 4; ++k) {
    const float s0 = (k & 1) ? 1.0f : -1.0f;
    const float s1 = (k & 2) ? 1.0f : -1.0f;
    Vector3D::AddScaled(corners[k], a, basis.row[0], s0);
    Vector3D::AddScaled(corners[k], corners[k], basis.row[1], s1);
    Vector3D::AddScaled(corners[k + 4], b, basis.row[0], s0);
    Vector3D::AddScaled(corners[k + 4], corners[k + 4], basis.row[1], s1);
  }

  PGFXAddQuad1(colour_a, corners, 2, 3, 0, 1);
  PGFXAddQuad1(colour_b, corners, 7, 6, 5, 4);
  PGFXAddQuad(colour_a, colour_b, corners, 1, 5, 0, 4);
  PGFXAddQuad(colour_a, colour_b, corners, 3, 7, 1, 5);
  PGFXAddQuad(colour_a, colour_b, corners, 2, 6, 3, 7);
  PGFXAddQuad(colour_a, colour_b, corners, 0, 4, 2, 6);
}

void PGFXAddQuad(uint32_t colour_a, uint32_t colour_b, const Vector3D* corners, int c, int d,
                 int e, int f) {
  const ShapeTriangle halves[] = {{colour_b, c, d, f}, {colour_a, e, c, f}};
  AddShapeTriangles(corners, halves, 2);
}

void PGFXAddQuad1(uint32_t colour, const Vector3D* corners, int c, int d, int e, int f) {
  PGFXAddQuad(colour, colour, corners, c, d, e, f);
}
