#include "drivers/aiexcept.h"

#include "core/bglog.h"
#include "core/bgmem.h"
#include "core/bgvaluefile.h"
#include "core/util.h"
#include "drivers/ai.h"

namespace {

constexpr const char* EXCEPTION_FILE = "aiexcept.val";
constexpr float DEFAULT_ON_T = 3.0f;          // s
constexpr float WRAP_OFF_LON = 10000.0f;      // m: past the end of any lap
constexpr float WRAP_ON_T = 0.1f;             // s: the piece after the lap's start is in at once
// A value of the file within UNSET_TOLERANCE of UNSET_VALUE takes the default record's.
constexpr float UNSET_VALUE = -1000.0f;
constexpr float UNSET_TOLERANCE = 0.01f;

// The file's keys of the eight values, in the order they are read.
struct ValueKey {
  const char* key;
  int index;
};
const ValueKey VALUE_KEYS[] = {
    {"moveout", AIExceptionValues::MOVEOUT},
    {"passout", AIExceptionValues::PASSOUT},
    {"width", AIExceptionValues::WIDTH},
    {"push_sensitivity", AIExceptionValues::PUSH_SENSITIVITY},
    {"rightwall", AIExceptionValues::RIGHTWALL},
    {"leftwall", AIExceptionValues::LEFTWALL},
    {"lookahead_f", AIExceptionValues::LOOKAHEAD_F},
    {"checks", AIExceptionValues::CHECKS},
};

AIExceptionRecord g_default_exception = {};
AIException* g_exceptions = nullptr;   // the last loaded first

float OrDefault(float value, float default_value) {
  return Abs(value - UNSET_VALUE) <= UNSET_TOLERANCE ? default_value : value;
}

AIException* NewException() {
  AIException* node = static_cast<AIException*>(must_alloc(sizeof(AIException), "AIException"));
  MemZero(node, sizeof *node);
  return node;
}

void PushFront(AIException* node) {
  node->next = g_exceptions;
  g_exceptions = node;
}

void LoadException(BGValueTable table) {
  AIException* node = NewException();
  node->on_lon = BGValueTableMustGetReal(table, "on_lon");
  node->off_lon = BGValueTableMustGetReal(table, "off_lon");
  node->record.on_t = OrDefault(BGValueTableMustGetReal(table, "on_t"), g_default_exception.on_t);
  for (const ValueKey& k : VALUE_KEYS) {
    node->record.values[k.index] =
        OrDefault(BGValueTableMustGetReal(table, k.key), g_default_exception.values[k.index]);
  }
  PushFront(node);
  if (node->on_lon <= node->off_lon) return;
  // Past the lap's end: this node runs to the end, a copy on from the lap's start.
  AIException* rest = NewException();
  *rest = *node;
  node->off_lon = WRAP_OFF_LON;
  rest->on_lon = 0.0f;
  rest->record.on_t = WRAP_ON_T;
  PushFront(rest);
}

}  // namespace

float& AIExceptionValues::operator[](int idx) {
  BG_ASSERT(idx >= 0);
  BG_ASSERT(idx < Count());
  return v[idx];
}

float AIExceptionValues::operator[](int idx) const {
  BG_ASSERT(idx >= 0);
  BG_ASSERT(idx < Count());
  return v[idx];
}

AIExceptionValues AIExceptionValues::Blend(const AIExceptionValues& a, const AIExceptionValues& b,
                                           float t) {
  AIExceptionValues out;
  for (int i = 0; i < Count(); ++i) out[i] = Lerp(a[i], b[i], t);
  return out;
}

void AILoadExceptions() {
  AIExceptionRecord& d = g_default_exception;
  d.on_t = DEFAULT_ON_T;
  d.values[AIExceptionValues::MOVEOUT] = AIGetReal("moveout_factor", 1.0f);
  d.values[AIExceptionValues::PASSOUT] = AIGetReal("pushpass_factor", 1.0f);
  d.values[AIExceptionValues::WIDTH] = 1.0f;
  d.values[AIExceptionValues::PUSH_SENSITIVITY] = AIGetReal("push_sensitivity", 1.0f);
  d.values[AIExceptionValues::RIGHTWALL] = AIGetReal("rightwall", 0.0f);
  d.values[AIExceptionValues::LOOKAHEAD_F] = 1.0f;
  d.values[AIExceptionValues::CHECKS] = AIGetReal("checks", 10.0f);
  d.values[AIExceptionValues::LEFTWALL] = AIGetReal("leftwall", 0.0f);
  AIFreeExceptions();
  BGValueFile file = BGValueFileTry(EXCEPTION_FILE);
  if (file == nullptr) return;
  for (int index = 0;; ++index) {
    BGValueTable table = BGValueFileGetTableByIndex(file, index);
    if (table == nullptr) break;
    LoadException(table);
  }
  BGValueFileForget(file);
}

void AIFreeExceptions() {
  while (g_exceptions != nullptr) {
    AIException* next = g_exceptions->next;
    BGMemFree(g_exceptions);
    g_exceptions = next;
  }
}

const AIExceptionRecord* AIGetException(float lon) {
  if (!IsReal(lon)) return &g_default_exception;
  for (const AIException* e = g_exceptions; e != nullptr; e = e->next)
    if (e->ContainsLon(lon)) return &e->record;
  return &g_default_exception;
}

const AIExceptionRecord* AIGetDefaultException() { return &g_default_exception; }
