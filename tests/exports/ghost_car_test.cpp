// The ghost car through the exports, as a host uses it: the ghost file handed in before the
// start comes back byte for byte; a file whose header or size is wrong is refused with a log
// line and the one kept before stays; without a lap nothing comes back and nothing is written;
// the ghost stays parked at the start of the track line and never collides.
#include <cmath>
#include <cstring>
#include <vector>

#include "host/modules/px.h"
#include "support/race_fixture.h"

namespace {

using test_support::RaceFixture;

constexpr const char* INVALID_FILE_LINE = "ghostcar: invalid GhostFile provided.";
constexpr int GHOST_NUMBER = 1;   // after the one computer car

// A ghost file of `frames` frames; every byte after the header's first three words tells
// where it stands, so a byte out of place shows.
std::vector<uint8_t> GhostFile(int32_t frames) {
  std::vector<uint8_t> file(GHOST_FILE_HEADER_SIZE +
                            GHOST_FILE_FRAME_SIZE * static_cast<size_t>(frames));
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 7 + 3);
  GhostFileHeader header;
  std::memcpy(&header, file.data(), sizeof header);
  header.magic = GHOST_FILE_MAGIC;
  header.version = GHOST_FILE_VERSION;
  header.header_size = GHOST_FILE_HEADER_SIZE;
  header.data.laptime = 512 * 1800;   // 30 s
  header.frame_count = frames;
  std::memcpy(file.data(), &header, sizeof header);
  return file;
}

GhostFileHeader HeaderOf(const std::vector<uint8_t>& file) {
  GhostFileHeader header;
  std::memcpy(&header, file.data(), sizeof header);
  return header;
}

void SetHeader(std::vector<uint8_t>& file, void (*change)(GhostFileHeader&)) {
  GhostFileHeader header = HeaderOf(file);
  change(header);
  std::memcpy(file.data(), &header, sizeof header);
}

class GhostCarTest : public RaceFixture {
 protected:
  // Car 0 a computer car; car 1 the ghost unless there is none.
  void Begin(bool with_ghost = true) {
    BeginWithCars(1);
    if (with_ghost) {
      host::CarMessage ghost =
          host::CarMessage::Make(host::HOST_PHOB_GHOST_CAR, host::HOST_KIND_GHOST, GHOST_NUMBER);
      loop.Create(ghost);
    }
  }
  void Start() {
    loop.Start();
    PHYS(PhysicsUnpause)();
    loop.Frames(3);
    ASSERT_FALSE(Failed()) << host().log.Joined();
  }
  void Hand(const std::vector<uint8_t>& file) {
    PHYS(GhostCarSetInitialGhostData)(file.data(), file.size());
  }
  // The ghost file the library hands back into a buffer of `size` bytes, or nothing.
  std::vector<uint8_t> Grab(size_t size, uint64_t* result) {
    std::vector<uint8_t> buffer(size, 0xAB);
    *result = PHYS(GhostCarGrabGhostCarData)(buffer.data(), buffer.size());
    return buffer;
  }
  int InvalidLines() const {
    int n = 0;
    for (const std::string& line : host().log.Lines()) n += line == INVALID_FILE_LINE ? 1 : 0;
    return n;
  }
};

TEST_F(GhostCarTest, TheGhostFileHandedInComesBackByteForByteIntoABufferThatHoldsIt) {
  const std::vector<uint8_t> file = GhostFile(40);
  Begin();
  Hand(file);
  Start();
  uint64_t result = 0;
  EXPECT_EQ(Grab(file.size(), &result), file);
  EXPECT_EQ(result, file.size());
  // One byte short: nothing at all.
  const std::vector<uint8_t> short_buffer = Grab(file.size() - 1, &result);
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(short_buffer, std::vector<uint8_t>(file.size() - 1, 0xAB));
  // A restart loads the same lap again.
  PHYS(PhysicsRestartNewRaceMode)(2, 0);
  loop.Frames(3);
  EXPECT_EQ(Grab(file.size() + 10, &result).size(), file.size() + 10);
  EXPECT_EQ(result, file.size());
  EXPECT_EQ(InvalidLines(), 0);
  EndRace();
  EXPECT_FALSE(Failed()) << host().log.Joined();
  EXPECT_FALSE(host().log.Contains("GhostFile")) << "the copy is freed with the race";
}

struct BadFile {
  const char* what;
  void (*spoil)(GhostFileHeader&);   // or nothing
  int64_t size_change;               // bytes added to (or taken from) the file's end
};

TEST_F(GhostCarTest, AFileWithAWrongHeaderOrSizeIsRefusedAndTheOneKeptBeforeStays) {
  constexpr int FRAMES = 12;
  constexpr int64_t WHOLE = GHOST_FILE_HEADER_SIZE + GHOST_FILE_FRAME_SIZE * FRAMES;
  const BadFile bad_files[] = {
      {"another magic", [](GhostFileHeader& h) { h.magic ^= 1; }, 0},
      {"version 2", [](GhostFileHeader& h) { h.version = 2; }, 0},
      {"a header of 92 bytes", [](GhostFileHeader& h) { h.header_size = 92; }, 0},
      {"a frame more than given", [](GhostFileHeader& h) { h.frame_count += 1; }, 0},
      {"a frame less than given", [](GhostFileHeader& h) { h.frame_count -= 1; }, 0},
      {"a negative count", [](GhostFileHeader& h) { h.frame_count = -1; }, 0},
      {"the largest count", [](GhostFileHeader& h) { h.frame_count = 0x7FFFFFFF; }, 0},
      {"a byte beyond its frames", nullptr, 1},
      {"shorter than a header", nullptr, GHOST_FILE_HEADER_SIZE - 1 - WHOLE},
      {"nothing at all", nullptr, -WHOLE},
  };
  const std::vector<uint8_t> kept = GhostFile(FRAMES);
  Begin();
  Hand(kept);
  for (const BadFile& bad : bad_files) {
    SCOPED_TRACE(bad.what);
    std::vector<uint8_t> file = GhostFile(FRAMES);
    if (bad.spoil) SetHeader(file, bad.spoil);
    file.resize(static_cast<size_t>(WHOLE + bad.size_change));
    host().log.Clear();
    Hand(file);
    EXPECT_EQ(InvalidLines(), 1) << host().log.Joined();
    EXPECT_FALSE(Failed());
  }
  host().log.Clear();
  PHYS(GhostCarSetInitialGhostData)(nullptr, 200);
  EXPECT_EQ(InvalidLines(), 1);
  Start();
  uint64_t result = 0;
  EXPECT_EQ(Grab(kept.size(), &result), kept);
  EXPECT_EQ(result, kept.size());
  EndRace();
}

TEST_F(GhostCarTest, WithoutALapNothingComesBackAndNothingIsWritten) {
  struct Case {
    const char* what;
    bool with_ghost;
    std::vector<uint8_t> file;   // handed in before the start when not empty
    bool refused_at_load;        // a lap the ghost cannot hold: said in the log
  };
  std::vector<uint8_t> no_laptime = GhostFile(5);
  SetHeader(no_laptime, [](GhostFileHeader& h) { h.data.laptime = 0; });
  const Case cases[] = {
      {"no file handed in", true, {}, false},
      {"no ghost car", false, GhostFile(5), false},
      {"no lap time", true, no_laptime, false},
      {"a lap without frames", true, GhostFile(0), false},
      {"more frames than a ghost holds", true, GhostFile(2401), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reload();
    Begin(c.with_ghost);
    if (!c.file.empty()) Hand(c.file);
    Start();
    uint64_t result = 1;
    const std::vector<uint8_t> buffer = Grab(200000, &result);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(buffer, std::vector<uint8_t>(200000, 0xAB));
    EXPECT_EQ(InvalidLines(), 0);
    EXPECT_EQ(host().log.Contains("ghostcar: ghost lap of 2401 frames not used"),
              c.refused_at_load);
    EXPECT_FALSE(Failed()) << host().log.Joined();
    EndRace();
  }
}

TEST_F(GhostCarTest, TheGhostBufferMustBeGivenOnceThereIsAGhostCar) {
  Begin();
  Start();
  EXPECT_EQ(PHYS(GhostCarGrabGhostCarData)(nullptr, 100), 0u);
  EXPECT_TRUE(Failed());
  EXPECT_TRUE(host().log.Contains("\"p != NULL\""));
}

TEST_F(GhostCarTest, TheGhostStaysParkedAtTheStartOfTheTrackLineAndCollidesWithNothing) {
  RaceOnTheRigidWorld();
  Begin();
  Hand(GhostFile(3));
  Start();
  ILResCenterlinePoint start;
  ASSERT_EQ(PHYS(ILResGetCenterlinePoint)(&start, 0), 1);
  KZCarPacket first;
  PHYS(KZPhysicsGetCarPacket)(&first, GHOST_NUMBER);
  loop.Frames(120);
  KZCarPacket later;
  PHYS(KZPhysicsGetCarPacket)(&later, GHOST_NUMBER);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(later.body_frame.position[i], first.body_frame.position[i]);
    EXPECT_EQ(later.velocity[i], 0.0f);
  }
  // Standing on the (banked) ground there, lifted along its normal.
  EXPECT_LT(std::hypot(later.body_frame.position[0] - start.point.x,
                       later.body_frame.position[2] - start.point.z),
            0.5f);
  EXPECT_EQ(later.solidity, 0.0f);
  EXPECT_EQ(host::PxWorld().ghosts.size(), 1u) << "the host's ghost body, not a car body";
  EndRace();
  EXPECT_FALSE(Failed()) << host().log.Joined();
}

}  // namespace
