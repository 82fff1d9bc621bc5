// The driving-backwards detector: scripts compiled from their text and run on the values fed
// in, the update period, and every syntax error leaving a detector that never fires (with the
// compiler's texts, innermost first).
#include "drivers/driving-backwards.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bgmem.h"
#include "support/unit_heap.h"

namespace {

std::vector<std::string>& Diagnostics() {
  static std::vector<std::string> texts;
  return texts;
}

void RecordDiagnostic(const char* text) { Diagnostics().push_back(text); }

// A detector for the script, the compiler's texts kept; the hook is put back afterwards.
class Detector {
 public:
  explicit Detector(const char* script) {
    Diagnostics().clear();
    DrivingBackwardsSetDiagnosticHook(RecordDiagnostic);
    GuardedExport([&] { m_detector = CreateDrivingBackwardsDetector(script); });
    DrivingBackwardsSetDiagnosticHook(nullptr);
  }
  ~Detector() {
    GuardedExport([&] { BGDelete(m_detector); });
  }
  IDrivingBackwardsDetector* operator->() const { return m_detector; }
  // The four registers Dump shows, as it shows them.
  std::string Registers() const {
    test_support::LogLines().clear();
    m_detector->Dump();
    for (const std::string& line : test_support::LogLines()) {
      if (line.rfind("state:", 0) == 0) return line;
    }
    return "";
  }

 private:
  IDrivingBackwardsDetector* m_detector = nullptr;
};

struct RunCase {
  const char* script;
  std::vector<float> fed;   // m/s, in order
  bool backwards;
  bool flag;
  const char* registers;    // v0..v3 after the last value
};

TEST(DrivingBackwards, ScriptsRunOnTheValuesFedIn) {
  test_support::UnitHeap heap;
  const RunCase cases[] = {
      {"", {-30, -30}, false, false, "state:[-30.0] [0.0] [0.0] [0.0]"},
      {"v0<c0?v1=c1", {10, 5}, false, false, "state:[5.0] [0.0] [0.0] [0.0]"},
      // Once set, v1 stays until an instruction lowers it.
      {"v0<c0?v1=c1", {10, -0.5f, 20}, true, false, "state:[20.0] [1.0] [0.0] [0.0]"},
      {"v0<c0?v1=c1,v0>c0?v1=c0", {-3, 4}, false, false, "state:[4.0] [0.0] [0.0] [0.0]"},
      // One run per three updates: the first on the third.
      {"u2,A?v3+c1", {0, 0}, false, false, "state:[0.0] [0.0] [0.0] [0.0]"},
      {"u2,A?v3+c1", {0, 0, 0}, false, false, "state:[0.0] [0.0] [0.0] [1.0]"},
      {"u2,A?v3+c1", {0, 0, 0, 0, 0, 0, 0, 0, 0}, false, false, "state:[0.0] [0.0] [0.0] [3.0]"},
      {"u2.9A?v3+c1", {0, 0, 0}, false, false, "state:[0.0] [0.0] [0.0] [1.0]"},
      // A register digit outside 0..7 is v0.
      {"v9<c0?v1=c1", {-1}, true, false, "state:[-1.0] [1.0] [0.0] [0.0]"},
      {"A?vxzc0,A?v3=v0", {7}, false, false, "state:[7.0] [0.0] [0.0] [7.0]"},
      // A constant as the target changes nothing.
      {"A?c1=c2", {3}, false, false, "state:[3.0] [0.0] [0.0] [0.0]"},
      {"A?v2=c1", {0}, false, true, "state:[0.0] [0.0] [1.0] [0.0]"},
      {"A?v1zc5", {0}, false, false, "state:[0.0] [0.0] [0.0] [0.0]"},
      // Statements may follow each other directly; comparisons are strict.
      {"A?v3=c2A?v3-c0.5v3>c1.4?v1=v3", {0}, true, false, "state:[0.0] [1.5] [0.0] [1.5]"},
      {"v0>c1?v1=c1", {1}, false, false, "state:[1.0] [0.0] [0.0] [0.0]"},
      // A number is its longest valid prefix; an empty one is 0.
      {"A?v3=c1.5.5", {0}, false, false, "state:[0.0] [0.0] [0.0] [1.5]"},
      {"A?v3=c+1", {0}, false, false, "state:[0.0] [0.0] [0.0] [1.0]"},
      {"A?v3=c,A?v3+c", {0}, false, false, "state:[0.0] [0.0] [0.0] [0.0]"},
      // A huge period saturates: the script never gets its turn.
      {"u99999999999,A?v3=c1", {0, 0, 0}, false, false, "state:[0.0] [0.0] [0.0] [0.0]"},
  };
  for (const RunCase& c : cases) {
    Detector detector(c.script);
    for (float value : c.fed) detector->Update(value);
    EXPECT_EQ(detector->IsDrivingBackwards(), c.backwards) << c.script;
    EXPECT_EQ(detector->IsRegister2Set(), c.flag) << c.script;
    EXPECT_EQ(detector.Registers(), c.registers) << c.script;
    EXPECT_TRUE(Diagnostics().empty()) << c.script << ": " << Diagnostics().front();
  }
  EXPECT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
}

TEST(DrivingBackwards, ResetClearsTheRegistersAndTheCountButKeepsTheProgram) {
  test_support::UnitHeap heap;
  Detector detector("u1,v0<c0?v1+c1,A?v2=c1");
  for (float value : {-1.0f, -1.0f, -1.0f}) detector->Update(value);   // runs once, on the 2nd
  EXPECT_TRUE(detector->IsDrivingBackwards());
  detector->Reset();
  EXPECT_FALSE(detector->IsDrivingBackwards());
  EXPECT_FALSE(detector->IsRegister2Set());
  EXPECT_EQ(detector.Registers(), "state:[0.0] [0.0] [0.0] [0.0]");
  detector->Update(-2.0f);
  EXPECT_FALSE(detector->IsDrivingBackwards()) << "the count restarts: no run on the 1st";
  detector->Update(-2.0f);
  EXPECT_TRUE(detector->IsDrivingBackwards());
  EXPECT_TRUE(detector->IsRegister2Set());
}

struct ErrorCase {
  const char* script;
  std::vector<std::string> texts;
};

TEST(DrivingBackwards, AScriptWithAnErrorRunsNothing) {
  test_support::UnitHeap heap;
  const std::string too_many = [] {
    std::string s;
    for (int i = 0; i < 33; ++i) s += "A?v1=c1,";
    return s;
  }();
  const std::string long_number = "A?v1=c" + std::string(128, '1');
  const ErrorCase cases[] = {
      // A character printed as NUL ends the text there.
      {"v0<c0", {"Instruction: expected ?, got ["}},
      {"v0<c0?v1*c1", {"Operation: unknown operation [*].", "Instruction: bad operation"}},
      {"x", {"Argument: unknown type [x]", "Condition: bad argument a.",
             "Instruction: bad condition"}},
      {"v0=c0?v1=c1", {"Condition: unknown condition [=].", "Instruction: bad condition"}},
      {"v0<q?v1=c1", {"Argument: unknown type [q]", "Condition: bad argument b.",
                      "Instruction: bad condition"}},
      {"A?c", {"Operation: unknown operation [", "Instruction: bad operation"}},
      {"A?k=c1", {"Argument: unknown type [k]", "Operation: bad argument a.",
                  "Instruction: bad operation"}},
      {"A?v1=", {"Argument: unknown type [", "Operation: bad argument b.",
                 "Instruction: bad operation"}},
      // The text's end where a register is due.
      {"A?v1=v", {"Argument: no register after v", "Operation: bad argument b.",
                  "Instruction: bad operation"}},
      {"A?v1=c1,v0<c0?v1=c1B", {"Argument: unknown type [B]", "Condition: bad argument a.",
                                "Instruction: bad condition"}},
      {too_many.c_str(), {"Script: more than 32 instructions"}},
      // A run of 128 digits reads as 0 and stays unread: the digits are the next statement.
      {long_number.c_str(), {"Argument: unknown type [1]", "Condition: bad argument a.",
                             "Instruction: bad condition"}},
  };
  for (const ErrorCase& c : cases) {
    Detector detector(c.script);
    for (int i = 0; i < 3; ++i) detector->Update(-50.0f);
    EXPECT_FALSE(detector->IsDrivingBackwards()) << c.script;
    EXPECT_FALSE(detector->IsRegister2Set()) << c.script;
    EXPECT_EQ(Diagnostics(), c.texts) << c.script;
  }
  EXPECT_FALSE(BGIsDLLFailed()) << test_support::JoinedLog();
}

}  // namespace
