// The driving-backwards detector: a small register machine, programmed by the script text the
// host gives PhysicsBegin, that each car feeds with its speed along the track line to decide
// whether it is driving the wrong way. The car creates its own detector and owns it.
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

// Allocates one detector ("dbd") for the script.
IDrivingBackwardsDetector* CreateDrivingBackwardsDetector(const char* script);
