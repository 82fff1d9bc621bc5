// ILResGetCenterlinePoint as the host meets it in libphys.so: a guarded export that clears
// its record first and answers 0 for anything it cannot fill, without failing the library.
// (The answers of a built line are checked in tests/track/bgilres_test.cpp.)
#include <climits>
#include <cstring>

#include "support/host_fixture.h"

namespace {

using test_support::HostFixture;

class CenterlinePointExport : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    host().InstallAll();
    host().MemInit(8ull << 20);
  }

  // Asks for one entry with the record filled with garbage first.
  int Ask(int index) {
    std::memset(&m_point, 0x7F, sizeof m_point);
    return PHYS(ILResGetCenterlinePoint)(&m_point, index);
  }
  bool RecordIsZero() const {
    static const ILResCenterlinePoint zero{};
    return std::memcmp(&m_point, &zero, sizeof zero) == 0;
  }

  ILResCenterlinePoint m_point;
};

TEST_F(CenterlinePointExport, WithoutABuiltLineEveryIndexAnswersZeroWithAClearedRecord) {
  for (int index : {0, 1, 1000, INT_MAX, -1, INT_MIN}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(Ask(index), 0);
    EXPECT_TRUE(RecordIsZero());
  }
  EXPECT_FALSE(Failed());
}

}  // namespace
