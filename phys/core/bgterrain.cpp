#include "core/bgterrain.h"

BRIDGE_DEFINE_TABLE(TERRAIN)
BRIDGE_DEFINE_SLOT_INSTALLER(TERRAIN, TerrainInvalidateCookie)
BRIDGE_DEFINE_SLOT_INSTALLER(TERRAIN, TerrainQuery)
BRIDGE_DEFINE_SLOT_INSTALLER(TERRAIN, TerrainGetSphereIntersection)

void TERRAINTerrainInvalidateCookie(int* cookie) {
  BRIDGE_CALL(TERRAIN, TerrainInvalidateCookie, cookie);
}

bool TERRAINTerrainQuery(TerrainResult* answer, const TerrainQuery* request) {
  return BRIDGE_CALL(TERRAIN, TerrainQuery, answer, request);
}

bool BGTerrainQueryImpl(int cookie_value, float x, float z, int* cookie_out, float* height,
                        Vector3D* normal, int* surface) {
  TerrainQuery request{};
  request.flags = (cookie_out ? TERRAIN_QUERY_COOKIE : 0) | (height ? TERRAIN_QUERY_HEIGHT : 0) |
                  (normal ? TERRAIN_QUERY_NORMAL : 0) | (surface ? TERRAIN_QUERY_SURFACE : 0);
  request.cookie = cookie_value;
  request.x = x;
  request.z = z;
  TerrainResult answer{};
  if (!TERRAINTerrainQuery(&answer, &request)) return false;
  if (cookie_out) *cookie_out = answer.cookie;
  if (height) *height = answer.height;
  if (normal) normal->Set(answer.normal[0], answer.normal[1], answer.normal[2]);
  if (surface) *surface = answer.surface;
  return true;
}

bool BGTerrainSnapPoint(int* cookie, Vector3D* p) {
  BG_ASSERT_TEXT(cookie != nullptr, "cookie != NULL");
  BG_ASSERT_TEXT(p != nullptr, "p != NULL");
  return BGTerrainQueryImpl(*cookie, p->x, p->z, cookie, &p->y, nullptr, nullptr);
}

bool BGTerrainProbe(int* cookie, float x, float z, Vector3D* point, Vector3D* normal, int* surface) {
  BG_ASSERT_TEXT(cookie != nullptr, "cookie != NULL");
  float* height = nullptr;
  if (point) {
    point->x = x;
    point->z = z;
    height = &point->y;
  }
  return BGTerrainQueryImpl(*cookie, x, z, cookie, height, normal, surface);
}

bool BGTerrainProbePoint(int* cookie, Vector3D* p, Vector3D* normal, int* surface) {
  BG_ASSERT_TEXT(p != nullptr, "p != NULL");
  return BGTerrainProbe(cookie, p->x, p->z, p, normal, surface);
}

float BGTerrainHeightHint(int cookie, float x, float z) {
  float height = 0.0f;
  BGTerrainQueryImpl(cookie, x, z, nullptr, &height, nullptr, nullptr);
  return height;
}

bool BGTerrainSnapPointNew(Vector3D* p) { return BGTerrainSnapPointNewEx(p, nullptr, nullptr); }

bool BGTerrainSnapPointNewEx(Vector3D* p, Vector3D* normal, int* surface) {
  BG_ASSERT_TEXT(p != nullptr, "p != NULL");
  int cookie = 0;
  TERRAINTerrainInvalidateCookie(&cookie);
  return BGTerrainQueryImpl(cookie, p->x, p->z, nullptr, &p->y, normal, surface);
}

bool BGTerrainUpdateCookie(int* cookie, float x, float z) {
  BG_ASSERT_TEXT(cookie != nullptr, "cookie != NULL");
  return BGTerrainQueryImpl(*cookie, x, z, cookie, nullptr, nullptr, nullptr);
}
