// Loads libphys.so into the stand-in host and resolves its exports. Each load is a fresh
// library: unloading really unloads it, so a failed library can be replaced by a new one.
#pragma once

#include <string>

#include "host/abi/phys_abi.h"

namespace host {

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

 private:
  void* m_handle = nullptr;
  std::string m_error;
};

// Resolves an export by the name of its declaration in the boundary header.
#define PHYS_CALL(library, name) ((library).Get<decltype(&::name)>(#name))

}  // namespace host
