// libFuzzer target over the multiplayer packet's receive path: one multiplayer race in this
// process (car 0 this machine's computer car, car 1 the network car of endpoint 2, car 2 the
// network car of endpoint 5), and every input handed to MultiReceivePacket as a received buffer,
// then a tick, so that what a state did to its car is stepped too. The input's first byte picks
// how it is framed: as the whole buffer, or as the payload of one sub-packet whose type is the
// second byte. Nothing a peer sends may end in the fatal path: a failure aborts with the log.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/host.h"
#include "support/in_process_race.h"

namespace {

constexpr int ENDPOINT_OF_CAR_1 = 2;
constexpr int ENDPOINT_OF_CAR_2 = 5;
constexpr int NET_CAR_OWNER_OFFSET = 52;
constexpr int SESSION_KIND_WORD = 4;
constexpr int SESSION_MULTIPLAYER = 3;
constexpr int RACE_MODE_PRACTICE = 0;
constexpr int RESTART_CONTINUE = 0;
constexpr size_t MAX_BUFFER = 1u << 16;
// The other players' cars send no affirmations here, so official time stands still while car 0
// keeps making events: the session begins again before their streams could fill.
constexpr int TICKS_PER_SESSION = 6000;

test_support::InProcessRace* g_race = nullptr;
int g_session_ticks = 0;

// Made once and never ended: the host's objects it would end it with are gone at exit.
void StartRace() {
  test_support::InProcessRace& race = *new test_support::InProcessRace();
  test_support::InProcessRace::Options options;
  options.cars = 3;
  options.ground = test_support::InProcessRace::Ground::TRACK;
  options.opts.words[SESSION_KIND_WORD] = SESSION_MULTIPLAYER;
  options.edit_car = [](int number, host::CarMessage& m) {
    if (number == 0) return;
    m = host::CarMessage::Make(host::HOST_PHOB_NETWORK_CAR, host::HOST_KIND_NETWORK, number);
    m.SetI32(NET_CAR_OWNER_OFFSET, number == 1 ? ENDPOINT_OF_CAR_1 : ENDPOINT_OF_CAR_2);
  };
  race.Start(options);
  ::PhysicsRestartNewRaceMode(RACE_MODE_PRACTICE, RESTART_CONTINUE);
  race.Ticks(3);
  g_race = &race;
}

[[noreturn]] void ReportFailure() {
  std::fprintf(stderr, "the library failed; its log:\n%s\n",
               test_support::InProcessRace::Log().c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_race == nullptr) StartRace();
  if (size < 2 || size > MAX_BUFFER) return 0;
  std::vector<uint8_t> buffer(sizeof(uint32_t));
  if (data[0] % 2 == 0) {
    buffer.insert(buffer.end(), data + 1, data + size);
  } else {
    // One sub-packet around the rest, its length in one byte or two.
    const size_t length = size - 2;
    buffer.push_back(data[1]);
    if (length < 128) {
      buffer.push_back(static_cast<uint8_t>(length));
    } else {
      buffer.push_back(static_cast<uint8_t>(0x80 | (length >> 8)));
      buffer.push_back(static_cast<uint8_t>(length & 0xFF));
    }
    buffer.insert(buffer.end(), data + 2, data + size);
  }
  const uint32_t length = static_cast<uint32_t>(buffer.size() - sizeof(uint32_t));
  std::memcpy(buffer.data(), &length, sizeof length);
  MultiSyncData sync{};
  ::MultiReceivePacket(buffer.data(), &sync);
  g_race->Tick();
  if (++g_session_ticks == TICKS_PER_SESSION) {
    g_session_ticks = 0;
    ::PhysicsRestartNewRaceMode(RACE_MODE_PRACTICE, RESTART_CONTINUE);
  }
  if (test_support::InProcessRace::Failed()) ReportFailure();
  // The log would only grow over a long run.
  host::Host::Instance().log.Clear();
  return 0;
}
