// Unit-test support: an OPT module that answers every option with the default the library
// passes, for code linked straight from the library's objects that reads options.
#pragma once

#include "host/abi/phys_abi.h"

namespace test_support {

inline void InstallDefaultOptions() {
  static OPTCallbacks table{};
  table.size = sizeof table;
  table.version = BG_CALLBACKS_VERSION;
  table.OptionsGetControllerReal = [](int, const char*, float def) { return def; };
  table.OptionsGetControllerBool = [](int, const char*, bool def) { return def; };
  table.OptionsGetPlayerBool = [](int, const char*, bool def) { return def; };
  table.OptionsGetGameBool = [](const char*, bool def) { return def; };
  InstallCallbacks_OPT(&table);
}

}  // namespace test_support
