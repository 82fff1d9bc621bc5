// Bridge to the host's TERRAIN module (ground under a point): the library's copy of its
// callback table, the installers, the wrappers and the terrain functions every wheel, placement,
// camera and AI probe asks through. Each asker keeps its own cookie, the host's locality hint.
#pragma once

#include "core/exportutil.h"
#include "core/math.h"

BRIDGE_DECLARE_TABLE(TERRAIN);

void TERRAINTerrainInvalidateCookie(int* cookie);
bool TERRAINTerrainQuery(TerrainResult* answer, const TerrainQuery* request);

// The one query behind every terrain function: asks only for the outputs given (a null output
// is not asked for) and writes them only when there is ground under (x, z).
bool BGTerrainQueryImpl(int cookie_value, float x, float z, int* cookie_out, float* height,
                        Vector3D* normal, int* surface);

// p.y = the ground height under (p.x, p.z); the cookie follows the answer.
bool BGTerrainSnapPoint(int* cookie, Vector3D* p);
// point (optional) gets x and z whatever the answer and the height as y when there is ground;
// normal and surface are optional too.
bool BGTerrainProbe(int* cookie, float x, float z, Vector3D* point, Vector3D* normal, int* surface);
bool BGTerrainProbePoint(int* cookie, Vector3D* p, Vector3D* normal, int* surface);
// The height under (x, z), or 0 where there is no ground; the cookie is only a hint.
float BGTerrainHeightHint(int cookie, float x, float z);
// One-off snaps with a fresh cookie of their own.
bool BGTerrainSnapPointNew(Vector3D* p);
bool BGTerrainSnapPointNewEx(Vector3D* p, Vector3D* normal, int* surface);
// Only moves the cookie to the locality of (x, z).
bool BGTerrainUpdateCookie(int* cookie, float x, float z);
