// The library's fixed capacities: cars, physics objects, viewports (local players), pit roads
// and lanes. Every table sized by one of them is sized from here.
#pragma once

constexpr int MAX_CARS = 48;
constexpr int MAX_PHOBS = 512;
constexpr int MAX_VIEWPORTS = 4;
constexpr int MAX_PITS = 2;
constexpr int LANE_COUNT = 3;
