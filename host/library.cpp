#include "host/library.h"

#include <dlfcn.h>

namespace host {

namespace {
uint64_t g_loads = 0;   // every load and unload of any Library, for the call sites' slots
}  // namespace

bool Library::Load(const std::string& path) {
  Unload();
  m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  m_load = ++g_loads;
  if (!m_handle) {
    const char* why = dlerror();
    m_error = why ? why : "dlopen failed";
    return false;
  }
  return true;
}

void Library::Unload() {
  if (m_handle) dlclose(m_handle);
  m_handle = nullptr;
  m_load = ++g_loads;
}

void* Library::Find(const char* name) const {
  return m_handle ? dlsym(m_handle, name) : nullptr;
}

}  // namespace host
