// The stand-in host: loads the library, owns its memory block, fills and installs the
// fifteen callback tables and keeps a record of what the library sent back. Callbacks are
// plain C functions, so the host is one object per process.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/abi/phys_abi.h"
#include "host/library.h"

namespace host {

struct Tables {
#define HOST_TABLE_MEMBER(MOD) MOD##Callbacks MOD{};
  PHYS_HOST_MODULES(HOST_TABLE_MEMBER)
#undef HOST_TABLE_MEMBER
};

// What the library told the host through LOG.
// Every host operation the library called, as "MODULE.Operation", in order.
// Switched off (racesim and the benchmarks: a string per call), nothing is recorded here, nor in
// the PX module's calls or the TERRAIN module's requests.
struct CallRecord {
  std::vector<std::string> calls;
  bool enabled = true;
  // Records the call while enabled, and says whether it did: the modules keep their own
  // records of what they were asked only then.
  bool Add(const char* module, const char* operation);
  size_t Count(const std::string& call) const;   // calls equal to "MODULE.Operation"
  void Clear() { calls.clear(); }
};

struct LogRecord {
  std::vector<std::string> strings;   // every LogString call, as sent
  int abnormal_terminations = 0;
  std::FILE* echo = nullptr;          // also write the strings here as they arrive

  std::string Joined() const;
  // Whole lines: the strings joined and split at "\r\n".
  std::vector<std::string> Lines() const;
  bool Contains(const std::string& text) const { return Joined().find(text) != std::string::npos; }
  void Clear() { strings.clear(); abnormal_terminations = 0; }
};

class Host {
 public:
  static Host& Instance();

  // Loads a fresh library (unloading any earlier one) and resets the host's tables to their
  // defaults and its call record to on and empty; nothing is installed yet.
  bool Load(const std::string& library_path);
  void Unload();
  Library& Lib() { return m_library; }

  // Installs every table through its InstallCallbacks_ export, LOG first.
  void InstallAll();
  // Gives the library a block of the given size through PhysicsMemInit.
  void MemInit(uint64_t bytes);
  void* MemBlock() { return m_memory.get(); }

  Tables tables;   // what InstallAll installs; tests may replace any slot first
  LogRecord log;
  CallRecord calls;

 private:
  Host() = default;
  void ResetTables();

  Library m_library;
  struct FreeMemory { void operator()(unsigned char* block) const; };
  std::unique_ptr<unsigned char[], FreeMemory> m_memory;
};

// Default tables of the host's modules, each defined in its own file under modules/.
LOGCallbacks MakeLogTable();
CARDATACallbacks MakeCARDATATable();
CLCallbacks MakeCLTable();
CONTROLCallbacks MakeCONTROLTable();
EVENTCallbacks MakeEVENTTable();
GFXCallbacks MakeGFXTable();
GHOSTCallbacks MakeGHOSTTable();
OPTCallbacks MakeOPTTable();
PITINFOCallbacks MakePITINFOTable();
PITTASKSCallbacks MakePITTASKSTable();
PXCallbacks MakePXTable();
RECORDCallbacks MakeRECORDTable();
TERRAINCallbacks MakeTERRAINTable();
TVCAMCallbacks MakeTVCAMTable();
VFCallbacks MakeVFTable();


}  // namespace host
