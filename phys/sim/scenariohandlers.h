// The library's own handlers of the scenario's timed events, the ones that act on a car of the
// world: blow a tyre, push, set the tyre wear, set the fuel. PhysicsBegin registers them with
// ScenarioBegin; the scenario itself (configuration, event list, dispatch) is bgscenario's.
#pragma once

#include "core/bgscenario.h"
#include "core/math.h"

// ScenarioReset, then registers the library's handlers (blow tyre, push, tyre wear, fuel).
void ScenarioBegin();

// The library's handlers, registered by ScenarioBegin.
void ScenarioOnBlowTire(const ScenarioEvent& e);
void ScenarioOnPush(const ScenarioEvent& e);
void ScenarioOnTireWear(const ScenarioEvent& e);
void ScenarioOnFuel(const ScenarioEvent& e);

// The handlers' work once the car is found, for the handlers above and their tests.
class Wheel;
using CarWheelSet = Wheel* [4];   // the car's wheels LF, RF, LR, RR
// The wheel a blow-tyre value names: the value truncated toward zero when that gives 0..3,
// else -1 (also for NaN and values beyond any int).
int ScenarioBlowTireWheel(float value);
void ScenarioBlowTireOn(const CarWheelSet& wheels, float value);
// Every tread of every wheel = value clamped to 0..1.
void ScenarioSetTireWearOn(const CarWheelSet& wheels, float value);
// The push for a car at frame: impulse (N*s, world) along the car's X axis, at the point
// (m, world) ahead of the car's origin.
void ScenarioPushOf(const Frame& frame, float value, Vector3D& impulse, Vector3D& point);
