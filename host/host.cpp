#include "host/host.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>

namespace host {

std::string LogRecord::Joined() const {
  std::string all;
  for (const std::string& s : strings) all += s;
  return all;
}

std::vector<std::string> LogRecord::Lines() const {
  std::vector<std::string> lines;
  std::string all = Joined();
  size_t start = 0;
  for (size_t end; (end = all.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(all.substr(start, end - start));
  if (start < all.size()) lines.push_back(all.substr(start));
  return lines;
}

bool CallRecord::Add(const char* module, const char* operation) {
  if (!enabled) return false;
  calls.push_back(std::string(module) + "." + operation);
  return true;
}

size_t CallRecord::Count(const std::string& call) const {
  size_t n = 0;
  for (const std::string& c : calls) n += (c == call);
  return n;
}

Host& Host::Instance() {
  static Host host;
  return host;
}

void Host::ResetTables() {
  tables = Tables{};
  tables.LOG = MakeLogTable();
  tables.CARDATA = MakeCARDATATable();
  tables.CL = MakeCLTable();
  tables.CONTROL = MakeCONTROLTable();
  tables.EVENT = MakeEVENTTable();
  tables.GFX = MakeGFXTable();
  tables.GHOST = MakeGHOSTTable();
  tables.OPT = MakeOPTTable();
  tables.PITINFO = MakePITINFOTable();
  tables.PITTASKS = MakePITTASKSTable();
  tables.PX = MakePXTable();
  tables.RECORD = MakeRECORDTable();
  tables.TERRAIN = MakeTERRAINTable();
  tables.TVCAM = MakeTVCAMTable();
  tables.VF = MakeVFTable();

}

bool Host::Load(const std::string& library_path) {
  Unload();
  ResetTables();
  log.Clear();
  calls.Clear();
  calls.enabled = true;
  return m_library.Load(library_path);
}

void Host::Unload() {
  m_library.Unload();
  m_memory.reset();
}

void Host::InstallAll() {
  PHYS_CALL(m_library, InstallCallbacks_LOG)(&tables.LOG);
#define HOST_INSTALL(MOD) PHYS_CALL(m_library, InstallCallbacks_##MOD)(&tables.MOD);
  PHYS_HOST_MODULES(HOST_INSTALL)
#undef HOST_INSTALL
}

void Host::FreeMemory::operator()(unsigned char* block) const { std::free(block); }

// The library clears much of its heap at start; in 2 MiB pages that costs a dozen page faults
// instead of thousands.
void Host::MemInit(uint64_t bytes) {
  constexpr uint64_t HUGE_PAGE = 2ull << 20;
  const uint64_t rounded = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
  auto* block = static_cast<unsigned char*>(std::aligned_alloc(HUGE_PAGE, rounded));
  if (!block) {
    std::fprintf(stderr, "host: cannot allocate the library's heap of %llu bytes\n",
                 static_cast<unsigned long long>(bytes));
    std::abort();
  }
  madvise(block, rounded, MADV_HUGEPAGE);  // a hint: without huge pages the block still serves
  m_memory.reset(block);
  PHYS_CALL(m_library, PhysicsMemInit)(m_memory.get(), bytes);
}

}  // namespace host
