// racesim's check of a car's record after every tick: the first part that is no finite number
// is named (the run then stops, naming the car and the tick), and a sound record passes.
#include "host/racesim/report.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

TEST(RacesimReport, TheFirstPartOfACarsRecordThatIsNoFiniteNumberIsNamed) {
  constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float INF = std::numeric_limits<float>::infinity();
  struct Case {
    const char* part;   // null: the record is sound
    std::function<void(KZCarPacket&)> spoil;
  } cases[] = {
      {nullptr, [](KZCarPacket&) {}},
      {"position", [=](KZCarPacket& p) { p.body_frame.position[1] = -INF; }},
      {"position", [=](KZCarPacket& p) { p.body_frame.position[2] = NaN; p.velocity[0] = NaN; }},
      {"rotation", [=](KZCarPacket& p) { p.body_frame.rotation[3] = NaN; }},
      {"velocity", [=](KZCarPacket& p) { p.velocity[2] = INF; }},
      {"forward speed", [=](KZCarPacket& p) { p.forward_speed = NaN; }},
  };
  for (const Case& c : cases) {
    KZCarPacket packet{};
    packet.body_frame.rotation[3] = 1.0f;
    packet.forward_speed = 40.0f;
    c.spoil(packet);
    const char* named = racesim::NonFinitePart(packet);
    if (c.part == nullptr)
      EXPECT_EQ(named, nullptr);
    else
      EXPECT_STREQ(named, c.part);
  }
}

}  // namespace
