#include "drivers/driving-backwards.h"

#include <climits>
#include <cstdarg>

#include "core/bglog.h"
#include "core/bgmem.h"
#include "core/sarray.h"
#include "core/strfunc.h"

namespace {

constexpr int REGISTER_COUNT = 8;
constexpr int INSTRUCTION_CAPACITY = 32;
constexpr int NUMBER_RUN_LIMIT = 128;     // a run this long reads as 0 and stays unread
constexpr int DIAGNOSTIC_SIZE = 96;
constexpr const char* NUMBER_CHARACTERS = "+-.0123456789";
constexpr int CONSTANT = -1;              // Argument::reg of a constant

void DiscardDiagnostic(const char*) {}
DrivingBackwardsDiagnosticHook g_dbd_diagnostic = DiscardDiagnostic;

void Diagnose(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Diagnose(const char* format, ...) {
  char text[DIAGNOSTIC_SIZE];
  va_list args;
  va_start(args, format);
  StringVPrintf(text, sizeof text, format, args);
  va_end(args);
  g_dbd_diagnostic(text);
}

// A constant or one of the registers.
struct Argument {
  int reg;       // 0..7, or CONSTANT
  float value;   // the constant
};

enum ConditionKind : int { COND_ALWAYS, COND_LESS, COND_GREATER };
enum OperationKind : int { OP_ADD, OP_SUBTRACT, OP_ASSIGN, OP_NONE };

struct Instruction {
  ConditionKind condition;
  Argument ca, cb;
  OperationKind operation;
  Argument oa, ob;
};

// The number truncated to an int, saturated at the int range.
int TruncateToInt(float x) {
  if (x >= static_cast<float>(INT_MAX)) return INT_MAX;
  if (x <= static_cast<float>(INT_MIN)) return INT_MIN;
  return static_cast<int>(x);
}

// Reads a script from its text. Every method returns false at the first error, after handing
// its text to the diagnostic hook; the caller then adds its own.
class Compiler {
 public:
  explicit Compiler(const char* text) : m_p(text) {}

  bool AtEnd() const { return *m_p == '\0'; }
  bool Skip(char c) {
    if (*m_p != c) return false;
    ++m_p;
    return true;
  }

  float Number() {
    int run = 0;
    while (m_p[run] != '\0' && StrChr(NUMBER_CHARACTERS, m_p[run]) != nullptr &&
           run < NUMBER_RUN_LIMIT)
      ++run;
    if (run >= NUMBER_RUN_LIMIT) return 0.0f;
    char digits[NUMBER_RUN_LIMIT];
    StringCopyRange(digits, m_p, sizeof digits, m_p + run);
    m_p += run;
    return StringToFloat(digits);
  }

  bool Arg(Argument& out) {
    const char type = *m_p;
    if (type == 'c') {
      ++m_p;
      out = {CONSTANT, Number()};
      return true;
    }
    if (type == 'v') {
      ++m_p;
      const char name = *m_p;
      // The register character is due; the text's end is no register.
      if (name == '\0') {
        Diagnose("Argument: no register after v");
        return false;
      }
      ++m_p;
      out = {name >= '0' && name < '0' + REGISTER_COUNT ? name - '0' : 0, 0.0f};
      return true;
    }
    Diagnose("Argument: unknown type [%c]", type);
    return false;
  }

  bool Condition(Instruction& out) {
    if (Skip('A')) {
      out.condition = COND_ALWAYS;
      out.ca = out.cb = {CONSTANT, 0.0f};
      return true;
    }
    if (!Arg(out.ca)) {
      Diagnose("Condition: bad argument a.");
      return false;
    }
    const char compare = *m_p;
    if (compare == '<') {
      out.condition = COND_LESS;
    } else if (compare == '>') {
      out.condition = COND_GREATER;
    } else {
      Diagnose("Condition: unknown condition [%c].", compare);
      return false;
    }
    ++m_p;
    if (!Arg(out.cb)) {
      Diagnose("Condition: bad argument b.");
      return false;
    }
    return true;
  }

  bool Operation(Instruction& out) {
    if (!Arg(out.oa)) {
      Diagnose("Operation: bad argument a.");
      return false;
    }
    switch (*m_p) {
      case '+': out.operation = OP_ADD; break;
      case '-': out.operation = OP_SUBTRACT; break;
      case '=': out.operation = OP_ASSIGN; break;
      case 'z': out.operation = OP_NONE; break;
      default: Diagnose("Operation: unknown operation [%c].", *m_p); return false;
    }
    ++m_p;
    if (!Arg(out.ob)) {
      Diagnose("Operation: bad argument b.");
      return false;
    }
    return true;
  }

  bool ReadInstruction(Instruction& out) {
    if (!Condition(out)) {
      Diagnose("Instruction: bad condition");
      return false;
    }
    if (!Skip('?')) {
      Diagnose("Instruction: expected ?, got [%c].", *m_p);
      return false;
    }
    if (!Operation(out)) {
      Diagnose("Instruction: bad operation");
      return false;
    }
    return true;
  }

 private:
  const char* m_p;
};

// Registers: v0 the value fed in, v1 >= 1 driving backwards, v2 >= 1 the flag the host reads.
class DrivingBackwardsDetector : public IDrivingBackwardsDetector {
 public:
  explicit DrivingBackwardsDetector(const char* script) {
    Clear();
    if (script != nullptr && !Compile(script)) Clear();
  }
  void Reset() override {
    for (float& v : m_v) v = 0.0f;
    m_update_counter = 0;
  }
  void Update(float value) override;
  bool IsDrivingBackwards() const override { return m_v[1] >= 1.0f; }
  bool IsRegister2Set() const override { return m_v[2] >= 1.0f; }
  void Dump() const override {
    BGLog("state:[%.1f] [%.1f] [%.1f] [%.1f]", m_v[0], m_v[1], m_v[2], m_v[3]);
  }

 private:
  void Clear() {
    m_instr.Clear();
    m_update_period = 0;
    Reset();
  }
  bool Compile(const char* script);
  float Value(const Argument& arg) const { return arg.reg == CONSTANT ? arg.value : m_v[arg.reg]; }

  float m_v[REGISTER_COUNT];
  SimpleArray<Instruction, INSTRUCTION_CAPACITY> m_instr{"Script/m_instr"};
  int m_update_period = 0;    // runs on every (period + 1)-th update
  int m_update_counter = 0;
};

bool DrivingBackwardsDetector::Compile(const char* script) {
  Compiler in(script);
  while (!in.AtEnd()) {
    if (in.Skip(',')) continue;
    if (in.Skip('u')) {
      m_update_period = TruncateToInt(in.Number());
      continue;
    }
    Instruction instruction;
    if (!in.ReadInstruction(instruction)) return false;
    if (!m_instr.CanAdd(1)) {
      Diagnose("Script: more than %d instructions", INSTRUCTION_CAPACITY);
      return false;
    }
    m_instr.Add(instruction);
  }
  return true;
}

void DrivingBackwardsDetector::Update(float value) {
  m_v[0] = value;
  if (m_update_counter < m_update_period) {
    ++m_update_counter;
    return;
  }
  m_update_counter = 0;
  for (int i = 0; i < m_instr.Count(); ++i) {
    const Instruction& in = m_instr[i];
    const float ca = Value(in.ca);
    const float cb = Value(in.cb);
    const bool holds = in.condition == COND_ALWAYS || (in.condition == COND_LESS && ca < cb) ||
                       (in.condition == COND_GREATER && ca > cb);
    if (!holds || in.operation == OP_NONE || in.oa.reg == CONSTANT) continue;
    const float a = Value(in.oa);
    const float b = Value(in.ob);
    m_v[in.oa.reg] = in.operation == OP_ADD ? a + b : in.operation == OP_SUBTRACT ? a - b : b;
  }
}

}  // namespace

IDrivingBackwardsDetector* CreateDrivingBackwardsDetector(const char* script) {
  return new ("dbd", NewTag{}) DrivingBackwardsDetector(script);
}

void DrivingBackwardsSetDiagnosticHook(DrivingBackwardsDiagnosticHook hook) {
  g_dbd_diagnostic = hook != nullptr ? hook : DiscardDiagnostic;
}
