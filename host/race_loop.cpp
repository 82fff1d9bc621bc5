#include "host/race_loop.h"

#include <cstring>

#include "host/host.h"

namespace host {

namespace {
constexpr int OFFSET_TYPE = 0;
constexpr int OFFSET_SIZE = 4;
constexpr int OFFSET_MASS = 12;
constexpr int OFFSET_ENTRY = 28;
constexpr int OFFSET_NUMBER = 48;

// A plain stock car's mass and inertia for objects whose layout does not give them.
constexpr float DEFAULT_MASS_LB = 3500.0f;
constexpr float DEFAULT_INERTIA_LB_FT2[3] = {14000.0f, 16000.0f, 4000.0f};

constexpr int GAMEOPTS_LAP_COUNT_WORD = 5;    // byte 20
constexpr int GAMEOPTS_WEAR_FACTOR_WORD = 9;  // byte 36
}  // namespace

void CarMessage::SetU32(int offset, uint32_t v) { std::memcpy(bytes + offset, &v, sizeof v); }
void CarMessage::SetF32(int offset, float v) { std::memcpy(bytes + offset, &v, sizeof v); }
int32_t CarMessage::GetI32(int offset) const {
  int32_t v;
  std::memcpy(&v, bytes + offset, sizeof v);
  return v;
}

CarMessage CarMessage::Make(uint32_t type, int32_t kind, int32_t number, uint32_t flags,
                            int32_t layout_kind) {
  CarMessage m;
  m.SetU32(OFFSET_TYPE, type);
  m.SetU32(OFFSET_SIZE, HOST_MESSAGE_BYTES);
  m.SetF32(OFFSET_MASS, DEFAULT_MASS_LB);
  for (int i = 0; i < 3; ++i) m.SetF32(OFFSET_MASS + 4 + 4 * i, DEFAULT_INERTIA_LB_FT2[i]);
  m.SetI32(OFFSET_ENTRY + 0, kind);
  m.SetI32(OFFSET_ENTRY + 4, number + 1);   // the painted number
  m.SetI32(OFFSET_ENTRY + 8, layout_kind);
  m.SetU32(OFFSET_ENTRY + 12, flags);
  m.SetI32(OFFSET_NUMBER, number);
  return m;
}

GameOpts MakeGameOpts(int lap_count, float wear_factor) {
  GameOpts opts{};
  opts.words[GAMEOPTS_LAP_COUNT_WORD] = lap_count;
  std::memcpy(&opts.words[GAMEOPTS_WEAR_FACTOR_WORD], &wear_factor, sizeof wear_factor);
  return opts;
}

void RaceLoop::Begin(const GameOpts& opts, int seed, const char* label, const char* script) {
  PHYS_CALL(Host::Instance().Lib(), PhysicsBegin)(&opts, label, script, seed);
}

int RaceLoop::Create(CarMessage& message) {
  int id = -1;
  PHYS_CALL(Host::Instance().Lib(), PhysicsCreate)(message.bytes, &id);
  return id;
}

void RaceLoop::Start() { PHYS_CALL(Host::Instance().Lib(), PhysicsStart)(); }

void RaceLoop::Frame() {
  Library& lib = Host::Instance().Lib();
  PHYS_CALL(lib, KZPhysicsUpdate)();
  if (camera_focus_car >= 0) PHYS_CALL(lib, CameraSetFocusCar)(camera_focus_car, 0);
  PHYS_CALL(lib, KZPhysicsGetPacket)(&packet, 1);
  if (PHYS_CALL(lib, PhysicsIsDLLFailed)()) return;
  const auto grab_phrase = PHYS_CALL(lib, SpotterGrabNextPhrase);
  for (int id = grab_phrase(); id != 0; id = grab_phrase()) spotter_phrases.push_back(id);
  // A replay is posed every frame, paused or not: a paused replay stands still where the
  // host moved it to.
  if (replay_playing) {
    last_end_tick = PHYS_CALL(lib, PhysTaskPXUpdateReplay)();
    return;
  }
  if (PHYS_CALL(lib, _PhysicsIsPaused)()) return;
  PHYS_CALL(lib, PhysTaskPXSectionA_BeginTick)();
  PHYS_CALL(lib, PhysTaskPXSectionB)();
  if (rigid_body_step) rigid_body_step();
  last_end_tick = PHYS_CALL(lib, PhysTaskPXSectionA_EndTick)();
  ++ticks_run;
}

void RaceLoop::Finish() {
  Library& lib = Host::Instance().Lib();
  PHYS_CALL(lib, PhysicsPostRace)();
  PHYS_CALL(lib, PhysicsStop)();
  PHYS_CALL(lib, PhysicsEnd)();
}

}  // namespace host
