// Loads libphys.so into the stand-in host and resolves its exports. Each load is a fresh
// library: unloading really unloads it, so a failed library can be replaced by a new one.
#pragma once

#include <cstdint>
#include <string>

#include "host/abi/phys_abi.h"

namespace host {

// An export's address as one call site resolved it, with the load it belongs to.
struct ExportSlot {
  uint64_t load = 0;   // 0: never resolved
  void* address = nullptr;
};

class Library {
 public:
  Library() = default;
  ~Library() { Unload(); }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  bool Load(const std::string& path);
  void Unload();
  bool IsLoaded() const { return m_handle != nullptr; }
  const std::string& Error() const { return m_error; }

  // The address of an export, or null when the library does not export the name.
  void* Find(const char* name) const;

  template <class Fn>
  Fn Get(const char* name) const { return reinterpret_cast<Fn>(Find(name)); }
  // The same, looked up only when the slot holds no address of this load.
  template <class Fn>
  Fn Get(const char* name, ExportSlot& slot) const {
    if (slot.load != m_load) {
      slot.address = Find(name);
      slot.load = m_load;
    }
    return reinterpret_cast<Fn>(slot.address);
  }

 private:
  void* m_handle = nullptr;
  uint64_t m_load = 0;   // unique to each load and unload in the process; 0 before the first
  std::string m_error;
};

// Resolves an export by the name of its declaration in the boundary header. Each call site
// keeps what it resolved, so the symbol is looked up once per site and load, not at every call.
#define PHYS_CALL(library, name)                                    \
  ((library).Get<decltype(&::name)>(#name, []() -> ::host::ExportSlot& { \
    static ::host::ExportSlot slot;                                 \
    return slot;                                                    \
  }()))

}  // namespace host
