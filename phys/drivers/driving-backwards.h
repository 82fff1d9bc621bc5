// The driving-backwards detector: a small register machine, programmed by the script text the
// host gives PhysicsBegin, that each car feeds with its speed along the track line to decide
// whether it is driving the wrong way. The car creates its own detector and owns it.
//
// The script: statements read left to right, ',' between them optional. "u" number sets the
// update period (the script runs on every (period + 1)-th update); an instruction is
// condition '?' operation. A condition is 'A' (always) or argument '<' / '>' argument; an
// operation is argument '+', '-', '=' or 'z' (nothing) argument, stored into its first
// argument when that is a register. An argument is 'c' number or 'v' and a register digit
// 0..7 (any other character picks v0). Registers: v0 the value fed in, v1 >= 1 driving
// backwards, v2 >= 1 the flag the host reads. A script with any error runs nothing.
#pragma once

class IDrivingBackwardsDetector {
 public:
  virtual ~IDrivingBackwardsDetector() = default;
  // Clears the registers and the update counter; the program stays.
  virtual void Reset() = 0;
  // value: speed along the track line, m/s, negative when going backwards.
  virtual void Update(float value) = 0;
  virtual bool IsDrivingBackwards() const = 0;
  virtual bool IsRegister2Set() const = 0;
  // Logs the first four registers.
  virtual void Dump() const = 0;
};

// Allocates one detector ("dbd") and compiles the script; a script that does not compile
// leaves a detector without instructions.
IDrivingBackwardsDetector* CreateDrivingBackwardsDetector(const char* script);

// Where the compiler's error texts go; by default nowhere. Null restores the default.
using DrivingBackwardsDiagnosticHook = void (*)(const char* text);
void DrivingBackwardsSetDiagnosticHook(DrivingBackwardsDiagnosticHook hook);
