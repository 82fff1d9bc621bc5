// A freshly loaded library with the stand-in host's tables installed, for tests that drive
// libphys.so through its exports as a host would.
#pragma once

#include <gtest/gtest.h>

#include "host/host.h"

namespace test_support {

class HostFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host().Load(PHYS_LIBRARY_PATH)) << host().Lib().Error();
  }
  void TearDown() override { host().Unload(); }

  static host::Host& host() { return host::Host::Instance(); }
  static host::Library& lib() { return host().Lib(); }
  static bool Failed() { return PHYS_CALL(lib(), PhysicsIsDLLFailed)() != 0; }
};

}  // namespace test_support

#define PHYS(name) PHYS_CALL(::host::Host::Instance().Lib(), name)
