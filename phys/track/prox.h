// The proximity table: for every pair of the race's cars, where each stands relative to the
// other along the track. One table for the library (g_proxer); the AI manager creates it at
// its begin, relinks it at every restart, refreshes it each tick and destroys it at its end.
#pragma once

struct Proxer {
  int max_objs;   // objects, car numbers 0..max_objs-1
};

extern Proxer* g_proxer;

// n = the race's cars, less a trailing ghost car.
Proxer* ProxerCreate(int n);
void ProxerDestroy();
// Relinks every pair (every restart).
void ProxerReset();
// A car placed afresh: its entry starts over from the car's position.
void ProxerResetObj(int car);
// A car's entry follows the car's position (each tick).
void ProxerUpdateObj(int car);
// Recomputes every pair from the entries (each tick, after the entries).
void ProxerUpdateDeltas();
// Refills every entry from the cars' world positions (replay playback).
void ProxerUpdateWorld();
