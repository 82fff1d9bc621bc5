#include "core/bgrandom.h"

#include <cstring>

#include "core/bglog.h"
#include "core/exportutil.h"

namespace {

RanmarState g_random_state[BGRANDOM_MAX];
uint32_t g_random_seed_counter = 0;
bool g_random_deterministic = false;

// The generator's published constants, as binary fractions of 2^24 (exact in a float).
constexpr float RANMAR_SCALE = 16777216.0f;
constexpr float RANMAR_C_START = 362436.0f / RANMAR_SCALE;
constexpr float RANMAR_CD = 7654321.0f / RANMAR_SCALE;
constexpr float RANMAR_CM = 16777213.0f / RANMAR_SCALE;
constexpr int RANMAR_IJ_MODULUS = 31328;
constexpr int RANMAR_KL_MODULUS = 30081;
constexpr int RANMAR_MANTISSA_BITS = 24;

void CheckStream(int m) {
  BG_ASSERT(m >= 0);
  BG_ASSERT(m < BGRANDOM_MAX);
}

RanmarState* Stream(int m) {
  CheckStream(m);
  return &g_random_state[m];
}

}  // namespace

void RanmarInit(RanmarState* state, uint32_t seed) {
  std::memset(state, 0, sizeof *state);
  int ij = static_cast<int>((seed & 0xFFFFu) % RANMAR_IJ_MODULUS);
  int kl = static_cast<int>((seed >> 16) % RANMAR_KL_MODULUS);
  int i = (ij / 177) % 177 + 2;
  int j = ij % 177 + 2;
  int k = (kl / 169) % 178 + 1;
  int l = kl % 169;
  for (float& entry : state->u) {
    float s = 0.0f;
    float t = 0.5f;
    for (int bit = 0; bit < RANMAR_MANTISSA_BITS; ++bit) {
      int m = ((i * j) % 179) * k % 179;
      i = j;
      j = k;
      k = m;
      l = (53 * l + 1) % 169;
      if ((l * m) % 64 >= 32) s += t;
      t *= 0.5f;
    }
    entry = s;
  }
  state->c = RANMAR_C_START;
  state->cd = RANMAR_CD;
  state->cm = RANMAR_CM;
  state->i97 = RANMAR_LAGGED_COUNT - 1;
  state->j97 = 32;
  state->randomized = true;
}

float RanmarNext(RanmarState* ri) {
  BG_ASSERT(ri->randomized);
  float uni = ri->u[ri->i97] - ri->u[ri->j97];
  if (uni < 0.0f) uni += 1.0f;
  ri->u[ri->i97] = uni;
  if (--ri->i97 < 0) ri->i97 = RANMAR_LAGGED_COUNT - 1;
  if (--ri->j97 < 0) ri->j97 = RANMAR_LAGGED_COUNT - 1;
  ri->c -= ri->cd;
  if (ri->c < 0.0f) ri->c += ri->cm;
  uni -= ri->c;
  if (uni < 0.0f) uni += 1.0f;
  return uni;
}

void BGRandomInit(uint32_t seed) {
  g_random_seed_counter = seed;
  for (int m = 0; m < BGRANDOM_MAX; ++m) BGRandomReseed(m);
}

void BGRandomReseed(int m) { BGRandomSeed(m, BGRandomAdvanceSeed()); }

void BGRandomSeed(int m, uint32_t seed) {
  RanmarInit(Stream(m), g_random_deterministic ? BGRANDOM_DETERMINISTIC_SEED : seed);
}

uint32_t BGRandomAdvanceSeed() {
  g_random_seed_counter += BGRANDOM_SEED_STEP;   // unsigned: wraps modulo 2^32
  return g_random_seed_counter;
}

uint32_t BGRandomNextSeed() { return BGRandomAdvanceSeed(); }

int Random(int m, int range) {
  BG_ASSERT(range >= 0);
  if (range == 0) return 0;
  float draw = RanmarNext(Stream(m));
  int v = static_cast<int>(draw * static_cast<float>(range));
  // A draw just below 1 can round up to the whole range.
  if (v == range) v = range - 1;
  BGAssertMsg(v < range, "Random(%d) returns %d!", range, v);
  return v;
}

int BGRandomRange(int m, int min, int max) {
  BG_ASSERT(min <= max);
  // Unsigned difference: a span wider than an int wraps negative and fails "range >= 0"
  // instead of overflowing.
  int range = static_cast<int>(static_cast<uint32_t>(max) - static_cast<uint32_t>(min));
  return min + Random(m, range);
}

float BGRandomFloat(int m, float min, float max) {
  float v = min + (max - min) * RanmarNext(Stream(m));
  BG_ASSERT(v >= min && v <= max);
  return v;
}

float BGRandomFloatMean(int m, float min, float max, int n) {
  CheckStream(m);
  // A mean of no draws has no value; dividing by a count of 0 or less would give inf or NaN.
  BG_ASSERT(n > 0);
  float sum = 0.0f;
  for (int draw = 0; draw < n; ++draw) sum += BGRandomFloat(m, min, max);
  return sum / static_cast<float>(n);
}

uint32_t HashBytes(const void* data, uint32_t length) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  uint32_t h = 0;
  for (uint32_t n = 0; n < length; ++n) h = h * 37u + bytes[n];
  return h;
}

uint32_t BGRandomStateHash(int m) { return HashBytes(Stream(m), sizeof(RanmarState)); }

// Unguarded: the host may switch it at any time; it takes effect at the next seeding.
PHYS_EXPORT bool BGRandomSetDeterministic(int flag) {
  g_random_deterministic = flag != 0;
  return g_random_deterministic;
}
