// Bridge to the host's GFX module (debug drawing) and the debug shapes built from its
// triangles: pyramids (arrow heads) and square beams. Owns the library's copy of the callback
// table. The AI's debug drawing draws the shapes; the physics task clears them.
#pragma once

#include <cstdint>

#include "core/exportutil.h"
#include "core/math.h"

BRIDGE_DECLARE_TABLE(GFX);

// Colours are 0xAARRGGBB, passed to the host unchanged (0xFFFF0000 opaque red).
// One filled triangle in world coordinates, kept by the host until the next GFXClear.
void GFXAddTriangle(uint32_t colour, const Vector3D& a, const Vector3D& b, const Vector3D& c);
void GFXAddSphere(uint32_t colour, const Vector3D& centre, float radius);   // nothing draws one
void GFXClear();

void PGFXBegin();   // at PhysicsBegin; nothing to set up
void PGFXEnd();     // at PhysicsEnd

// Row 2 = dir (not normalised); row 0 = up x dir, row 1 = dir x row 0, with up = (0, 1, 0)
// unless dir is nearly vertical, then (0, 0, 1).
void BuildBasisFromDirection(const Vector3D& dir, Matrix3& basis);

// An arrow head with its apex at top, pointing along dir, height long (m when dir is a unit
// vector) over a square base of width 1 m.
void PGFXDrawPyramid(const Vector3D& top, const Vector3D& dir, float height, uint32_t colour);
// A box of square cross-section, width wide, from a to b.
void PGFXDrawBeam(const Vector3D& a, const Vector3D& b, float width, uint32_t colour);
// The same, the end at a in colour_a and the end at b in colour_b; each side is split into
// the triangle with two corners at a (colour_a) and the one with two corners at b (colour_b).
void PGFXDrawBeam2(const Vector3D& a, const Vector3D& b, float width, uint32_t colour_a,
                   uint32_t colour_b);

// Quad of four corners of the array: triangles (c, d, f) in colour_b, then (e, c, f) in colour_a.
void PGFXAddQuad(uint32_t colour_a, uint32_t colour_b, const Vector3D* corners, int c, int d,
                 int e, int f);
void PGFXAddQuad1(uint32_t colour, const Vector3D* corners, int c, int d, int e, int f);
