// The four random-number streams behind every random decision of the simulation, each a
// Marsaglia-Zaman universal generator (RANMAR, single precision), all seeded from one seed
// counter. PhysicsBegin seeds them; the physics task reseeds streams 0 and 1 at each restart.
#pragma once

#include <cstdint>

// Which parts of the system draw from which stream.
enum RandomStream {
  RANDOM_STREAM_RACE = 0,      // AI manager and drivers, AI pit strategy, pit roads, incidents
  RANDOM_STREAM_PHYSICS = 1,   // car, drivetrain and wheels
  RANDOM_STREAM_CAMERA = 2,    // cameras and the TV-camera director
  RANDOM_STREAM_MISC = 3,      // placement, spotter, test shim, reliable-stream self-test
};

constexpr int BGRANDOM_MAX = 4;
// Added to the seed counter (modulo 2^32) for every seed handed out.
constexpr uint32_t BGRANDOM_SEED_STEP = 0x114D114Du;
// Used for every seeding in deterministic mode; it splits into the generator's reference
// seed pair 1802 (low half) and 9373 (high half).
constexpr uint32_t BGRANDOM_DETERMINISTIC_SEED = 0x249D070Au;

constexpr int RANMAR_LAGGED_COUNT = 97;

// One generator. Its bytes are hashed (BGRandomStateHash), so RanmarInit clears the padding.
struct RanmarState {
  bool randomized;
  float u[RANMAR_LAGGED_COUNT];   // lagged Fibonacci table, values in [0, 1)
  float c, cd, cm;                // arithmetic-sequence term, its step and its modulus
  int32_t i97, j97;               // zero-based indexes into u
};

// The generator itself. The seed's low 16 bits give the first reference seed (mod 31328),
// its high 16 bits the second (mod 30081).
void RanmarInit(RanmarState* state, uint32_t seed);
float RanmarNext(RanmarState* state);   // [0, 1)

void BGRandomInit(uint32_t seed);        // counter = seed, then reseeds streams 0..3
void BGRandomReseed(int m);              // stream m from the next seed of the counter
void BGRandomSeed(int m, uint32_t seed);
uint32_t BGRandomAdvanceSeed();          // counter += BGRANDOM_SEED_STEP; the new counter
uint32_t BGRandomNextSeed();             // the same, for seeds the physics task keeps

int Random(int m, int range);                            // [0, range); range 0 draws nothing
int BGRandomRange(int m, int min, int max);              // [min, max)
float BGRandomFloat(int m, float min, float max);        // [min, max]
float BGRandomFloatMean(int m, float min, float max, int n);   // mean of n draws, n > 0

uint32_t HashBytes(const void* data, uint32_t length);   // h = h*37 + byte, from 0
uint32_t BGRandomStateHash(int m);
