#include "drivers/driving-backwards.h"

#include "core/bglog.h"
#include "core/bgmem.h"
#include "core/strfunc.h"

namespace {

constexpr int SCRIPT_TEXT_SIZE = 256;
constexpr int REGISTER_COUNT = 8;

// Registers: v0 the value fed in, v1 >= 1 driving backwards, v2 >= 1 the flag the host reads.
// The script is kept as given; it is compiled to no instructions, so the registers change
// only through Update's v0.
class DrivingBackwardsDetector : public IDrivingBackwardsDetector {
 public:
  explicit DrivingBackwardsDetector(const char* script) {
    StringCopy(m_script, script, SCRIPT_TEXT_SIZE);
    Reset();
  }
  void Reset() override {
    for (float& v : m_v) v = 0.0f;
    m_update_counter = 0;
  }
  void Update(float value) override { m_v[0] = value; }
  bool IsDrivingBackwards() const override { return m_v[1] >= 1.0f; }
  bool IsRegister2Set() const override { return m_v[2] >= 1.0f; }
  void Dump() const override {
    BGLog("state:[%.1f] [%.1f] [%.1f] [%.1f]", m_v[0], m_v[1], m_v[2], m_v[3]);
  }

 private:
  char m_script[SCRIPT_TEXT_SIZE];
  float m_v[REGISTER_COUNT];
  int m_update_counter = 0;
};

}  // namespace

IDrivingBackwardsDetector* CreateDrivingBackwardsDetector(const char* script) {
  return new ("dbd", NewTag{}) DrivingBackwardsDetector(script);
}
