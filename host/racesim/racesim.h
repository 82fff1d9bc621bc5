// racesim's shared terms: its exit codes, the library's tick and the limits of the field and
// of the race clock that every part of the runner checks against.
#pragma once

#include <cmath>
#include <cstdint>

namespace racesim {

// Exit codes, as the README lists them.
constexpr int EXIT_LOAD_FAILED = 1;      // the library could not be loaded
constexpr int EXIT_BAD_INPUT = 2;        // options or data refused before the library starts
constexpr int EXIT_RACE_FAILED = 3;      // the library failed, or a car's state broke down
constexpr int EXIT_DATA_ERRORS = 4;      // a data file, table or key was missing
constexpr int EXIT_INTERRUPTED = 130;    // Ctrl-C: the shell's code for an end by SIGINT

constexpr double SECONDS_PER_TICK = 0.016683351;   // s of simulated time per tick
// The library's field: race cars and the pace car together.
constexpr int MAX_CARS = 48;
// The library's race clock counts ticks in fixed point and holds no tick beyond this one.
constexpr int64_t MAX_TICKS = 0x3FFFFF;
// The longest race in s of simulated time, to a tenth of a second below the limit.
inline double MaxRaceSeconds() { return std::floor(MAX_TICKS * SECONDS_PER_TICK * 10.0) / 10.0; }

}  // namespace racesim
