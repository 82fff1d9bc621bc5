// The export guard, the host-bridge call pattern and the callback-table machinery shared by
// every bridge module. Owns the library-failed flag and the one non-local return point; every
// exported entry point and every bridge wrapper goes through what is declared here.
#pragma once

#include <csetjmp>
#include <cstring>

#include "host/abi/phys_abi.h"
#include "core/bglog.h"

#define PHYS_EXPORT extern "C" __attribute__((visibility("default")))

extern bool g_dll_failed;
extern bool g_longjmp_valid;
extern std::jmp_buf g_dll_jmp_buf;
extern float g_bridge_float_result;

inline bool BGIsDLLFailed() { return g_dll_failed; }
inline void BGSetLongjmpValid() { g_longjmp_valid = true; }
inline void BGClearLongjmpValid() { g_longjmp_valid = false; }

// Marks the running guarded export. It has no destructor work: nothing with a non-trivial
// destructor may stand across the fatal path's jump, so the guard is closed explicitly.
struct ExportGuard {
  void Close() { BGClearLongjmpValid(); }
};

// Runs the body of a guarded export. The return point lives in this frame, so a fatal error
// anywhere below the body comes back here, finds the library failed and returns the default.
// Bodies must not keep objects with non-trivial destructors alive across calls that may fail.
template <class Body>
__attribute__((noinline)) void GuardedExport(Body&& body) {
  BGSetLongjmpValid();
  setjmp(g_dll_jmp_buf);
  ExportGuard _dll_epm;
  if (!BGIsDLLFailed()) body();
  _dll_epm.Close();
}

template <class Result, class Body>
Result GuardedExport(Result default_result, Body&& body) {
  // The result lives outside the frame that holds the return point, so the jump cannot
  // clobber it; after a failure the default is returned whatever the body wrote.
  Result result = default_result;
  GuardedExport([&] { result = body(); });
  return BGIsDLLFailed() ? default_result : result;
}

// Wraps one host call. The host platform's calling convention keeps XMM6-XMM15 across calls
// and the host may not; on this platform every vector register is caller-saved already, so
// the save area is kept for the layout's sake and the copies have nothing to do.
struct BridgeCallGuard {
  unsigned char m_xmm_save[160];
};

// A module's callback table: the host's layout, checked against its size and the version.
template <class Table>
bool BGCallbacksValid(const Table* t) {
  return t->size == sizeof(Table) && t->version == BG_CALLBACKS_VERSION;
}

// The library's copy of each host module's table, and the call pattern every wrapper uses.
#define BRIDGE_TABLE(MOD) g_callbacks_##MOD
#define BRIDGE_FPTR(MOD, OP) (BRIDGE_TABLE(MOD).OP)
#define BRIDGE_CHECK(MOD, OP) \
  BG_ASSERT_TEXT(BRIDGE_FPTR(MOD, OP) != nullptr, "BRIDGE_FPTR(" #MOD "," #OP ") != NULL")

// One host call: register guard, slot check, the module's pre-call hook, the call.
#define BRIDGE_CALL(MOD, OP, ...)          \
  ([&]() {                                 \
    BridgeCallGuard _xmmreg;               \
    (void)_xmmreg;                         \
    BRIDGE_CHECK(MOD, OP);                 \
    MOD##PreCall();                        \
    return BRIDGE_FPTR(MOD, OP)(__VA_ARGS__); \
  }())

// A host operation that returns a float keeps it in g_bridge_float_result across the guard.
#define BRIDGE_CALL_FLOAT(MOD, OP, ...)                        \
  ([&]() {                                                     \
    BridgeCallGuard _xmmreg;                                   \
    (void)_xmmreg;                                             \
    BRIDGE_CHECK(MOD, OP);                                     \
    MOD##PreCall();                                            \
    g_bridge_float_result = BRIDGE_FPTR(MOD, OP)(__VA_ARGS__); \
    return g_bridge_float_result;                              \
  }())

// Declares a module's table for its wrappers.
#define BRIDGE_DECLARE_TABLE(MOD) extern MOD##Callbacks BRIDGE_TABLE(MOD)

// Defines a module's table (empty at load), its pre-call hook and its whole-table installer.
// The installers run outside the export guard.
#define BRIDGE_DEFINE_TABLE(MOD)                                                        \
  MOD##Callbacks BRIDGE_TABLE(MOD) = {};                                                \
  static inline void MOD##PreCall() {}                                                  \
  PHYS_EXPORT const MOD##Callbacks* InstallCallbacks_##MOD(const MOD##Callbacks* pStruct) { \
    BG_ASSERT_TEXT(pStruct != nullptr, "pStruct != NULL");                              \
    BG_ASSERT_TEXT(BGCallbacksValid(pStruct), "pStruct->IsValid()");                    \
    std::memcpy(&BRIDGE_TABLE(MOD), pStruct, sizeof(MOD##Callbacks));                   \
    return &BRIDGE_TABLE(MOD);                                                          \
  }

// One single-slot installer: stores the pointer (null empties the slot), checks nothing.
#define BRIDGE_DEFINE_SLOT_INSTALLER(MOD, OP)                                       \
  PHYS_EXPORT decltype(MOD##Callbacks::OP) BG##MOD##Install##OP##Fn(decltype(MOD##Callbacks::OP) fn) { \
    BRIDGE_FPTR(MOD, OP) = fn;                                                      \
    return fn;                                                                      \
  }
